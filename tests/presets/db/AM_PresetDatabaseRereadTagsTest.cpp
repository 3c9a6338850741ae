#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_TagsDatabase.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/LogCapture.h"

namespace {

using AM_Presets::Database;

// A shipped preset: a bank, a category and a character in its header.
const char* kShipped = "Bank:\n'Tape'\n\nCategories:\n'Echo:Tape Echo'\n\nCharacter:\n'Warm'\n";

// A library with one shipped preset, "Factory/Cassette Echo", given in the library alone a feature (Keys)
// and a mark, and with the header's Warm taken off.
struct TaggedFactoryPreset {
    TaggedFactoryPreset() {
        file = rig.writePreset("Factory/Cassette Echo.h2p", kShipped);
        rig.writePreset("Factory/Ballad Space.h2p", kShipped);
        open();
        id = database->getImpl().presetRows().getPresetID(file).value_or(-1);
        EXPECT_TRUE(database->getImpl().presetRows().addTag(id, tag("Keys")));
        EXPECT_TRUE(database->getImpl().presetRows().removeTag(id, tag("Warm")));
        database->getImpl().favouriteMarks().setMark(database->getImpl().writeConnection(), id, 1);
    }

    void open() {
        database = rig.make();
        ASSERT_TRUE(rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    }

    std::int64_t tag(const std::string& name) const {
        return std::stoll(
            sqliteDump(rig.tagList.string() + "db", "SELECT tagID FROM tags WHERE name = '" + name + "';"));
    }

    // The preset's tags and marks by name, in the catalogue's order.
    std::string tagsOfPreset() const {
        std::string names = rig.sqlite("ATTACH '" + rig.tagList.string() +
                                       "db' AS t; SELECT group_concat(name, ',') FROM (SELECT t.tags.name "
                                       "FROM tagMap JOIN presets USING (presetID) JOIN t.tags USING (tagID) "
                                       "WHERE presets.name = 'Cassette Echo' ORDER BY tagID);");
        if (!names.empty()) names.pop_back();
        return names;
    }

    // The file written anew with `meta`, an hour later.
    void writeAgain(const std::string& meta) const {
        const auto before = std::filesystem::last_write_time(file);
        rig.writePreset("Factory/Cassette Echo.h2p", meta);
        std::filesystem::last_write_time(file, before + std::chrono::hours(1));
    }

    PresetDatabaseRig rig;
    std::filesystem::path file;
    std::shared_ptr<Database> database;
    std::int64_t id = -1;
};

// An installation or an update writes a shipped preset anew: with the same header (only a new time), every
// tag and mark the library holds stays; a header that changed takes off only what it no longer gives (and
// the user is told which), adds what it gained, and leaves the tags of the library alone and the header tags
// the user took off as they are. So whichever scan finds the file: the next start's, the Refresh's, or a
// full rescan.
TEST(AM_PresetDatabaseRereadTags, AFileWrittenAnewKeepsTheLibrarysTagsAndLosesOnlyWhatItsHeaderDropped) {
    struct Edit {
        const char* name;
        const char* meta;
        const char* tags;   // after the scan, by name
        const char* notice; // a part of the user's notice; "" for none
    };
    const Edit edits[] = {
        {"same bytes, a new time", kShipped, "Favourite 1,Tape Echo,Keys", ""},
        {"a category dropped", "Bank:\n'Tape'\n\nCharacter:\n'Warm'\n", "Favourite 1,Keys",
         "Cassette Echo (Tape Echo)"},
        {"a character gained", "Bank:\n'Tape'\n\nCategories:\n'Echo:Tape Echo'\n\nCharacter:\n'Warm, Dark'\n",
         "Favourite 1,Tape Echo,Keys,Dark", ""},
        {"another bank", "Bank:\n'Reels'\n\nCategories:\n'Echo:Tape Echo'\n\nCharacter:\n'Warm'\n",
         "Favourite 1,Tape Echo,Keys", ""},
    };
    const std::pair<const char*, std::function<void(TaggedFactoryPreset&)>> scans[] = {
        {"the next start", [](TaggedFactoryPreset& library) { library.open(); }},
        {"Refresh",
         [](TaggedFactoryPreset& library) {
             ASSERT_TRUE(library.database->getImpl().startScan({.incremental = true, .everyFile = true}));
             ASSERT_TRUE(PresetDatabaseRig::waitForScan(*library.database));
         }},
        {"a full rescan",
         [](TaggedFactoryPreset& library) {
             ASSERT_TRUE(library.database->getImpl().startRescan(false));
             ASSERT_TRUE(PresetDatabaseRig::waitForScan(*library.database));
         }},
    };
    for (const auto& [scanName, scan] : scans) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(scanName) + ", " + edit.name);
            LogCapture log;
            TaggedFactoryPreset library;
            ASSERT_EQ(library.tagsOfPreset(), "Favourite 1,Tape Echo,Keys");
            library.database->getImpl().takeDroppedTagsNotice();
            if (std::string(scanName) == "the next start") library.database.reset();
            library.writeAgain(edit.meta);
            scan(library);
            EXPECT_EQ(library.tagsOfPreset(), edit.tags);
            const std::string notice = library.database->getImpl().takeDroppedTagsNotice();
            if (*edit.notice == '\0')
                EXPECT_EQ(notice, "");
            else
                EXPECT_NE(notice.find(edit.notice), std::string::npos) << notice << log.text();
        }
    }
}

// Each plug-in format builds its own tags database from its own copy of the tag list, and an installation
// builds it anew: one built from the same list at another time numbers the tags alike, and opening the
// library with it reads no file again (the library's tags stay, and nothing is written). A list that
// numbers its tags otherwise still has every file read again.
TEST(AM_PresetDatabaseRereadTags, ATagsDatabaseBuiltAnewFromTheSameListLeavesTheLibraryAsItIs) {
    TaggedFactoryPreset library;
    library.database.reset();
    const std::string rows = library.rig.sqlite("SELECT * FROM presets; SELECT * FROM tagMap;");
    const std::string dbcc = library.rig.sqlite("SELECT dbcc FROM globals;");

    // The other format's copy of the same list, its tags database built an hour later.
    PresetDatabaseRig other;
    AM_Tags::createTagsDatabase(other.tagList.string() + "db", other.tagList, other.mapping);
    AM_Sqlite::execute(AM_Sqlite::openDatabase(other.tagList.string() + "db"),
                       "UPDATE tagGlobals SET creation = creation + 3600;");
    library.rig.tagList = other.tagList;
    library.rig.mapping = other.mapping;
    {
        LogCapture log;
        library.open();
        EXPECT_EQ(log.text().find("out of sync"), std::string::npos) << log.text();
    }
    EXPECT_EQ(library.tagsOfPreset(), "Favourite 1,Tape Echo,Keys");
    EXPECT_EQ(library.rig.sqlite("SELECT * FROM presets; SELECT * FROM tagMap;"), rows);
    EXPECT_EQ(library.rig.sqlite("SELECT dbcc FROM globals;"), dbcc) << "nothing written";
    library.database.reset();

    // A tag list with a feature more numbers the features after it otherwise.
    std::filesystem::remove(other.tagList.string() + "db");
    std::string list;
    {
        std::ifstream in(other.tagList);
        list.assign(std::istreambuf_iterator<char>(in), {});
    }
    list.replace(list.find("'Vocals"), 1, "'Choir, ");
    std::ofstream(other.tagList, std::ios::trunc) << list;
    LogCapture log;
    library.open();
    EXPECT_NE(log.text().find("out of sync"), std::string::npos) << log.text();
}

// A scan's journal is copied into the file and cut when the scan ends: it takes no room on the disk while
// the library stays open (a first scan's journal is tens to hundreds of MiB).
TEST(AM_PresetDatabaseRereadTags, AScansJournalIsCutWhenTheScanEnds) {
    PresetDatabaseRig rig;
    for (int i = 0; i < 300; ++i)
        rig.writePreset("Bank " + std::to_string(i / 30) + "/Preset " + std::to_string(i) + ".h2p", kShipped);
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    const std::filesystem::path journal = rig.databaseFile.string() + "-wal";
    EXPECT_EQ(std::filesystem::exists(journal) ? std::filesystem::file_size(journal) : 0u, 0u);

    ASSERT_TRUE(database->getImpl().startRescan(false));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(std::filesystem::exists(journal) ? std::filesystem::file_size(journal) : 0u, 0u);
}

} // namespace
