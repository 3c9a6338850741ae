#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"

// A preset database of a few hundred generated presets with known names, authors, descriptions, usages,
// banks and tags in a handful of folders, indexed by the database's own scan. Every 17th preset is marked
// junk and every 13th carries the favourite mark 1. Names include the hard cases of a search: quotes,
// "%" and "_", accents stored in NFC and in NFD.
struct SearchFixture {
    static constexpr int kGenerated = 300;

    SearchFixture() {
        const char* first[] = {"Warm", "Dark",   "Lead",  "Pad",  "Dub",
                               "Tape", "Bright", "Space", "Wash", "Ping"};
        const char* second[] = {"Echo", "Slap",  "Bass",   "Line", "Drift",
                                "Pad",  "Delay", "Wobble", "Keys", "Loop"};
        const char* authors[] = {"smith", "Smithson", "Jones", "Ada", "Zo\xC3\xAB"};
        const char* descriptions[] = {"warm tape slap", "bright ping pong", "dark dub wash", "",
                                      "lead for solos"};
        const char* usages[] = {"vocals", "guitar", "mix bus", "drums", ""};
        const char* banks[] = {"Factory", "Artist", "User"};
        const char* categories[] = {"Echo:Tape Echo", "Echo:Slapback",       "Space:Shimmer",
                                    "Rhythm:Triplet", "Modulation:Chorused", "Echo:Dub Echo"};
        const char* characters[] = {"Warm", "Dark", "Bright", "Clean", "Lo-Fi", ""};
        const char* features[] = {"Vocals", "Guitar", "Vocals, Guitar", "", "Drums"};
        const char* folders[] = {"Bank A", "Bank B", "Bank B/Sub", "Odd [x]*", "Bob's"};
        for (int i = 0; i < kGenerated; ++i) {
            const std::string name =
                std::string(first[i % 10]) + " " + second[(i / 10 + i) % 10] + " " + std::to_string(i);
            write(std::string(folders[i % 5]) + "/" + name + ".h2p", authors[i % 5],
                  descriptions[(i / 3) % 5], usages[(i / 7) % 5], banks[i % 3], categories[(i / 2) % 6],
                  characters[(i / 5) % 6], features[(i / 11) % 5]);
        }
        // The hard names.
        const char* special[] = {"O'Neil Echo",      "50%_off Delay",     "50 off Delay",
                                 "Caf\xC3\xA9 Wash", "Cafe\xCC\x81 Noir", "Leader",
                                 "lead line",        "Mislead",           "Under_score"};
        for (const char* name : special)
            write(std::string("Bank A/") + name + ".h2p", "smith", "", "", "User", "Echo:Tape Echo", "Warm",
                  "");

        database = rig.make();
        rig.open(*database);
        PresetDatabaseRig::waitForScan(*database);
        impl().onTimer();
        const auto ids =
            impl().presetRows().queryStrings("SELECT presetID FROM main.presets ORDER BY presetID;");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::int64_t id = std::stoll(ids[i]);
            if (i % 17 == 3)
                impl().favouriteMarks().setMark(impl().writeConnection(), id, 0);
            else if (i % 13 == 5)
                impl().favouriteMarks().setMark(impl().writeConnection(), id, 1);
        }
    }

    AM_Presets::DatabaseImpl& impl() { return database->getImpl(); }
    const AM_Tags::Description& catalogue() { return impl().tagCatalogue(); }

    // The presetID column of every row of `sql`, as the sqlite3 tool gives it.
    std::vector<std::int64_t> idsOf(const std::string& sql) const { return idsIn(rig.sqlite(sql)); }
    // The presetID column of the rows the sqlite3 tool printed, the first of each line's columns.
    static std::vector<std::int64_t> idsIn(const std::string& out) {
        std::vector<std::int64_t> ids;
        std::size_t at = 0;
        while (at < out.size()) {
            const std::size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end - at);
            ids.push_back(std::stoll(line.substr(0, line.find('|'))));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return ids;
    }

    PresetDatabaseRig rig;
    std::shared_ptr<AM_Presets::Database> database;

private:
    void write(const std::string& relative, const char* author, const char* description, const char* usage,
               const char* bank, const char* category, const char* character, const char* feature) {
        std::string meta = "Author:\n'" + std::string(author) + "'\n\nBank:\n'" + bank + "'\n\n";
        if (*description != '\0') meta += "Description:\n'" + std::string(description) + "'\n\n";
        if (*usage != '\0') meta += "Usage:\n'" + std::string(usage) + "'\n\n";
        meta += "Categories:\n'" + std::string(category) + "'\n\n";
        if (*character != '\0') meta += "Character:\n'" + std::string(character) + "'\n\n";
        if (*feature != '\0') meta += "Features:\n'" + std::string(feature) + "'\n";
        rig.writePreset(relative, meta);
    }
};
