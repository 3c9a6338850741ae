#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/FileStatus.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/db/ScanRows.h"

namespace {

using AM_Presets::DatabaseState;

const char* kWarmTape = "Bank:\n'Tape'\n\nCategories:\n'Echo:Tape Echo'\n\nCharacter:\n'Warm'\n";
const char* kDarkDub = "Bank:\n'Dubs'\n\nCategories:\n'Echo:Dub Echo'\n\nCharacter:\n'Dark'\n";

// Every row as the browser sees it, identified by folder, name and type (the IDs aside): its columns, its
// tags and marks in order, and its name's and bank's trigrams in the text index; the index holds the
// texts of every row and no others.
std::string incrementalLibraryRows(const PresetDatabaseRig& rig) {
    const std::string rows = rig.sqlite(
        std::string(kTextIndexBesideRows) +
        "SELECT p.path, p.name, p.format, p.last, p.author, p.desc, p.use, p.bank, "
        "(SELECT group_concat(tagID) FROM (SELECT tagID FROM tagMap m WHERE m.presetID = p.presetID ORDER "
        "BY tagID)), (SELECT group_concat(term, '') FROM (SELECT term FROM temp.kept k WHERE k.doc = "
        "p.presetID AND k.col IN ('name', 'bank') ORDER BY k.col, k.offset)) FROM presets p "
        "ORDER BY p.path, p.name, p.format; SELECT count(*) FROM tagMap WHERE presetID NOT IN (SELECT "
        "presetID FROM presets); SELECT " +
        kTextIndexMismatches + ";");
    EXPECT_TRUE(rows.ends_with("\n0\n")) << rows;
    return rows;
}

std::map<std::string, std::string> incrementalIDsByName(const PresetDatabaseRig& rig) {
    std::map<std::string, std::string> ids;
    std::istringstream rows(rig.sqlite("SELECT path || '\\' || name, presetID FROM presets;"));
    for (std::string line; std::getline(rows, line);)
        ids[line.substr(0, line.find('|'))] = line.substr(line.find('|') + 1);
    return ids;
}

// The preset's tags and marks in order, by commas.
std::string incrementalTagsOf(const PresetDatabaseRig& rig, const std::string& name) {
    std::string tags =
        rig.sqlite("SELECT group_concat(tagID) FROM (SELECT tagID FROM tagMap JOIN presets USING "
                   "(presetID) WHERE name = '" +
                   name + "' ORDER BY tagID);");
    if (!tags.empty()) tags.pop_back();
    return tags;
}

// Moves the file's modification time by `step`, keeping everything else.
void touchBy(const std::filesystem::path& file, std::chrono::nanoseconds step) {
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + step);
}

TEST(AM_PresetDatabaseIncremental, AnAddOnlyRescanReadsEveryEditedPresetAgainAndDropsTheRowsOfDeletedFiles) {
    // Each edit changes one thing the comparison looks at; the last two keep the whole second of the
    // modification time, which the rows alone store.
    struct Edit {
        const char* name;
        const char* meta;
        std::chrono::nanoseconds step;
    };
    const Edit edits[] = {
        {"later", kDarkDub, std::chrono::hours(1)},
        {"sameSizeWithinTheSecond", "Bank:\n'Tapf'\n\nCategories:\n'Echo:Tape Echo'\n\nCharacter:\n'Warm'\n",
         std::chrono::nanoseconds(1)},
        {"largerWithTheOldTime", "Bank:\n'Tape Two'\n", std::chrono::nanoseconds(0)},
        // Saved again with the same header (new parameters): only its time changes in the row.
        {"savedAgain", kWarmTape, std::chrono::hours(2)},
    };
    PresetDatabaseRig rig;
    for (const Edit& edit : edits)
        rig.writePreset(std::string("Edited/") + edit.name + ".h2p", kWarmTape);
    rig.writePreset("kept.h2p", kWarmTape);
    rig.writePreset("reference.h2p", kDarkDub);
    const auto gone = rig.writePreset("Gone/gone.h2p", kWarmTape);
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(
        rig.sqlite("INSERT INTO tagMap SELECT presetID, 1 FROM presets WHERE name IN ('later', 'gone');"),
        "");
    const auto idsBefore = incrementalIDsByName(rig);

    for (const Edit& edit : edits) {
        const auto file = rig.presets / "Edited" / (std::string(edit.name) + ".h2p");
        const auto time = std::filesystem::last_write_time(file);
        rig.writePreset(file.lexically_relative(rig.presets), edit.meta);
        std::filesystem::last_write_time(file, time + edit.step);
    }
    std::filesystem::remove(gone);
    ASSERT_TRUE(database->getImpl().startRescan(true));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));

    const std::string warm = incrementalTagsOf(rig, "kept");
    const std::string dub = incrementalTagsOf(rig, "reference");
    ASSERT_NE(warm, "");
    ASSERT_NE(dub, "");
    EXPECT_EQ(
        rig.sqlite("SELECT p.name, p.bank, (SELECT group_concat(tagID) FROM (SELECT tagID FROM tagMap m "
                   "WHERE m.presetID = p.presetID ORDER BY tagID)) FROM presets p ORDER BY p.name;"),
        "kept|Tape|" + warm + "\nlargerWithTheOldTime|Tape Two|\nlater|Dubs|1," + dub + "\nreference|Dubs|" +
            dub + "\nsameSizeWithinTheSecond|Tapf|" + warm + "\nsavedAgain|Tape|" + warm + "\n")
        << "the edited presets read again, the mark of 'later' kept, nothing left of 'gone'";
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap WHERE presetID NOT IN (SELECT presetID FROM presets);"),
              "0\n");
    const auto idsAfter = incrementalIDsByName(rig);
    for (const char* kept : {"User\\kept", "User\\Edited\\later", "User\\Edited\\sameSizeWithinTheSecond"})
        EXPECT_EQ(idsAfter.at(kept), idsBefore.at(kept)) << kept;
    EXPECT_EQ(database->getImpl().lastScanTimings().files, 4u) << "only the edited files were read";
    for (const Edit& edit : edits) {
        const auto file = rig.presets / "Edited" / (std::string(edit.name) + ".h2p");
        EXPECT_EQ(rig.sqlite(std::string("SELECT last FROM presets WHERE name='") + edit.name + "';"),
                  std::to_string(platform::statPath(file).modifiedSeconds) + "\n")
            << edit.name;
    }
}

TEST(AM_PresetDatabaseIncremental, AStartAfterAddsEditsRenamesAndDeletesHoldsWhatAFullRescanGives) {
    PresetDatabaseRig rig;
    for (int i = 0; i < 24; ++i)
        rig.writePreset("Set " + std::to_string(i / 6) + "/p" + std::to_string(i) + ".h2p",
                        i % 2 == 0 ? kWarmTape : kDarkDub);
    std::ofstream(rig.presets / "Set 0" / "host.fxp", std::ios::binary) << "CcnK";
    {
        auto first = rig.make();
        ASSERT_TRUE(rig.open(*first));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*first));
    }
    // Marks: on an edited preset (kept by both scans), on a renamed and on a deleted one (lost by both).
    EXPECT_EQ(
        rig.sqlite("INSERT INTO tagMap SELECT presetID, 2 FROM presets WHERE name IN ('p1', 'p2', 'p3');"
                   "INSERT INTO tagMap SELECT presetID, 0 FROM presets WHERE name = 'p8';"),
        "");
    const auto idsBefore = incrementalIDsByName(rig);
    rig.writePreset("Set 0/p1.h2p", kWarmTape);
    touchBy(rig.presets / "Set 0" / "p1.h2p", std::chrono::seconds(5));
    rig.writePreset("Set 1/p7.h2p", "Author:\n'Someone'\n");
    touchBy(rig.presets / "Set 1" / "p7.h2p", std::chrono::seconds(5));
    std::filesystem::rename(rig.presets / "Set 0" / "p2.h2p", rig.presets / "Set 0" / "p2 renamed.h2p");
    std::filesystem::rename(rig.presets / "Set 2", rig.presets / "Set 2 moved");
    std::filesystem::remove(rig.presets / "Set 0" / "p3.h2p");
    std::filesystem::remove(rig.presets / "Set 0" / "host.fxp");
    rig.writePreset("Set 3/new.h2p", kDarkDub);
    rig.writePreset("New/Deep/new.h2p", kWarmTape);

    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    EXPECT_EQ(database->getImpl().getState(), DatabaseState::rescanning);
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    const std::string incremental = incrementalLibraryRows(rig);
    EXPECT_EQ(database->getImpl().lastScanTimings().files, 2u + 1u + 6u + 2u)
        << "only the edited, renamed, moved and new files were read";
    const auto idsAfter = incrementalIDsByName(rig);
    EXPECT_EQ(idsAfter.at("User\\Set 0\\p0"), idsBefore.at("User\\Set 0\\p0"));
    EXPECT_EQ(idsAfter.at("User\\Set 0\\p1"), idsBefore.at("User\\Set 0\\p1"));

    ASSERT_TRUE(database->getImpl().startRescan(false));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(incremental, incrementalLibraryRows(rig));
    EXPECT_NE(incremental.find("User\\Set 2 moved|p12|"), std::string::npos) << incremental;
    EXPECT_EQ(
        rig.sqlite("SELECT p.name, m.tagID FROM presets p JOIN tagMap m USING (presetID) WHERE m.tagID < "
                   "10000 ORDER BY p.name;"),
        "p1|2\np8|0\n");
}

// A file's size, modification time (to the nanosecond) and bytes, or "missing".
std::string fileStamp(const std::filesystem::path& file) {
    const platform::FileStatus status = platform::statPath(file);
    if (!status.exists) return "missing";
    std::ifstream in(file, std::ios::binary);
    return std::to_string(status.byteSize) + " " + std::to_string(status.modifiedSeconds) + "." +
           std::to_string(status.modifiedNanoseconds) + " " +
           std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AM_PresetDatabaseIncremental, AStartOverAnUnchangedLibraryWritesNothingToTheFileOrItsJournal) {
    PresetDatabaseRig rig;
    for (int i = 0; i < 300; ++i)
        rig.writePreset("Set " + std::to_string(i / 30) + "/Part " + std::to_string(i % 2) + "/p" +
                            std::to_string(i) + ".h2p",
                        kWarmTape);
    {
        auto first = rig.make();
        ASSERT_TRUE(rig.open(*first));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*first));
    }
    const std::string rows = incrementalLibraryRows(rig);
    const std::string file = fileStamp(rig.databaseFile);
    const std::filesystem::path wal = rig.databaseFile.string() + "-wal";
    // Emptied at the object's close, deleted at the sqlite3 tool's (which does not keep it).
    const std::string journal = fileStamp(wal);
    ASSERT_TRUE(journal == "missing" || journal.starts_with("0 ")) << "checkpointed at the close";

    for (int start = 0; start < 2; ++start) {
        auto database = rig.make();
        ASSERT_TRUE(rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        EXPECT_EQ(database->getImpl().getState(), DatabaseState::ready);
        EXPECT_EQ(database->getImpl().lastScanTimings().files, 0u);
        ASSERT_TRUE(database->getImpl().publishedFolders());
        EXPECT_EQ(database->getImpl().publishedFolders()->countNodes(), 2u + 10u + 20u);
        // While the object keeps the file open, its journal would hold every page written since the open.
        EXPECT_EQ(std::filesystem::file_size(wal), 0u) << "start " << start;
        EXPECT_EQ(fileStamp(rig.databaseFile), file) << "start " << start;
        database.reset();
        EXPECT_EQ(fileStamp(rig.databaseFile), file) << "start " << start;
        EXPECT_EQ(std::filesystem::file_size(wal), 0u) << "start " << start;
        EXPECT_EQ(fileStamp(rig.databaseFile.string() + "-journal"), "missing");
    }
    EXPECT_EQ(incrementalLibraryRows(rig), rows);
}

// A file's size, modification time (to the nanosecond) and checksum, or "missing", read by another
// process: closing a file this process opened would drop every lock SQLite holds on it here (POSIX
// record locks are the process's), and another connection could take itself for the last one.
std::string fileStampFromOutside(const std::string& file) {
    const std::string quoted = shellQuoted(file);
    const std::string command = "if [ -e " + quoted + " ]; then stat -c '%s %y' " + quoted + " && cksum < " +
                                quoted + "; else echo missing; fi";
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, read);
        ::pclose(pipe);
    }
    return output;
}

// A rescan the user asks for, or a start, over a library that did not change, while the holder keeps the
// file open (and another connection too, so that no close copies or removes the journal): the file, its
// journal and its shared index keep their bytes, sizes and times, and the other connection sees no new
// version of the content. Also when the journal holds what the holder wrote before (a mark): the scan
// copies none of it into the file.
TEST(AM_PresetDatabaseIncremental, ARescanOrStartThatFindsNothingChangedWritesNothingAtAll) {
    PresetDatabaseRig rig;
    for (int i = 0; i < 60; ++i)
        rig.writePreset("Set " + std::to_string(i / 20) + "/p" + std::to_string(i) + ".h2p", kWarmTape);
    auto holder = rig.make();
    ASSERT_TRUE(rig.open(*holder));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
    const AM_Sqlite::Connection other = AM_Sqlite::openDatabaseReadOnly(rig.databaseFile);
    const auto version = [&] { return AM_Sqlite::queryInt64(other, "PRAGMA data_version;"); };
    std::string rows = incrementalLibraryRows(rig);
    const auto anyID = [&] {
        return *holder->getImpl().presetRows().getPresetID(rig.presets / "Set 1" / "p21.h2p");
    };

    const struct {
        const char* scan;
        std::function<void()> before; // outside what is compared
        std::function<bool()> run;
    } scans[] = {
        {"an explicit rescan", [] {},
         [&] { return holder->getImpl().startRescan(true) && PresetDatabaseRig::waitForScan(*holder); }},
        {"an explicit rescan after a mark was set",
         [&] {
             ASSERT_TRUE(
                 holder->getImpl().favouriteMarks().setMark(holder->getImpl().writeConnection(), anyID(), 2));
             rows = incrementalLibraryRows(rig);
         },
         [&] { return holder->getImpl().startRescan(true) && PresetDatabaseRig::waitForScan(*holder); }},
        {"a start", [&] { holder.reset(); },
         [&] {
             holder = rig.make();
             return rig.open(*holder) && PresetDatabaseRig::waitForScan(*holder);
         }},
    };
    const std::string files[] = {rig.databaseFile.string(), rig.databaseFile.string() + "-wal",
                                 rig.databaseFile.string() + "-shm", rig.databaseFile.string() + "-journal"};
    for (const auto& scan : scans) {
        SCOPED_TRACE(scan.scan);
        scan.before();
        const std::int64_t versionBefore = version();
        std::vector<std::string> stamps;
        for (const std::string& file : files)
            stamps.push_back(fileStampFromOutside(file));
        ASSERT_NE(stamps[1], "missing\n");
        ASSERT_TRUE(scan.run());
        EXPECT_EQ(holder->getImpl().getState(), DatabaseState::ready);
        EXPECT_EQ(holder->getImpl().lastScanTimings().files, 0u);
        for (std::size_t i = 0; i < std::size(files); ++i)
            EXPECT_EQ(fileStampFromOutside(files[i]), stamps[i]) << files[i];
        EXPECT_EQ(version(), versionBefore);
    }
    EXPECT_EQ(incrementalLibraryRows(rig), rows);
}

// What searches of the text index answer for words common and rare, each answer by folder and name.
std::string textSearchAnswers(const PresetDatabaseRig& rig) {
    std::string answers;
    for (const char* word : {"tape", "dub", "slap back", "ada", "rhythms", "p17", "added", "dark"})
        answers +=
            word + std::string(": ") +
            rig.sqlite("SELECT group_concat(path || '\\' || name, ',') FROM (SELECT path, name FROM "
                       "presets WHERE presetID IN (SELECT rowid FROM presetText WHERE presetText MATCH "
                       "'\"" +
                       std::string(word) + "\"') ORDER BY path, name);");
    return answers;
}

// The first incremental scan after a first scan, its changes spread over every folder: the rows, the text
// index and the searches' answers are those of a first scan of the same tree, and the journal takes about
// what changed, not a rewrite of the text index the first scan built.
TEST(AM_PresetDatabaseIncremental, TheFirstRescanAfterAFirstScanHoldsWhatAFirstScanOfTheSameTreeGives) {
    const char* const metas[] = {
        kWarmTape, kDarkDub, "Author:\n'Ada'\n\nBank:\n'Rhythms'\n\nDescription:\n'A slap back of tape.'\n"};
    const auto preset = [](int i) {
        return "Set " + std::to_string(i / 50) + "/p" + std::to_string(i) + ".h2p";
    };
    PresetDatabaseRig rig;
    for (int i = 0; i < 2000; ++i)
        rig.writePreset(preset(i), metas[i % 3]);
    {
        auto first = rig.make();
        ASSERT_TRUE(rig.open(*first));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*first));
    }
    const auto firstScanBytes = std::filesystem::file_size(rig.databaseFile);
    // In every folder: an edit (another header, a second later), an addition and a deletion.
    for (int i = 0; i < 2000; i += 50) {
        rig.writePreset(preset(i + 1), metas[(i + 2) % 3]);
        touchBy(rig.presets / preset(i + 1), std::chrono::seconds(1));
        rig.writePreset("Set " + std::to_string(i / 50) + "/added" + std::to_string(i) + ".h2p",
                        metas[i % 3]);
        std::filesystem::remove(rig.presets / preset(i + 7));
    }
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(database->getImpl().lastScanTimings().files, 80u);
    const auto journalBytes = std::filesystem::file_size(rig.databaseFile.string() + "-wal");
    // Row by row, the text index's merges rewrote more pages than the whole file holds, and left the
    // file a fifth larger, mostly free pages, for as many rows as before.
    EXPECT_LT(journalBytes, firstScanBytes) << "the first scan's file: " << firstScanBytes << " bytes";
    const std::string rows = incrementalLibraryRows(rig);
    const std::string answers = textSearchAnswers(rig);
    database.reset();
    EXPECT_LE(std::filesystem::file_size(rig.databaseFile), firstScanBytes + firstScanBytes / 20);

    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(rig.databaseFile.string() + suffix);
    database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(incrementalLibraryRows(rig), rows);
    EXPECT_EQ(textSearchAnswers(rig), answers);
    EXPECT_NE(answers.find("User\\Set 39\\added1950"), std::string::npos) << answers;
}

} // namespace

// A library of three folders, one nested, its first scan done.
struct ChangedLibrary {
    ChangedLibrary() {
        for (int i = 0; i < 4; ++i) {
            rig.writePreset("A/a" + std::to_string(i) + ".h2p", kWarmTape);
            rig.writePreset("B/b" + std::to_string(i) + ".h2p", kDarkDub);
            rig.writePreset("B/Deep/d" + std::to_string(i) + ".h2p", kWarmTape);
        }
        auto first = rig.make();
        rig.open(*first);
        PresetDatabaseRig::waitForScan(*first);
    }
    std::filesystem::path file(const std::string& relative) const { return rig.presets / relative; }

    PresetDatabaseRig rig;
};

TEST(AM_PresetDatabaseIncremental, AStartCatchesEveryKindOfChangeAsAFullRescanDoes) {
    struct Change {
        const char* what;
        std::function<void(const ChangedLibrary&)> make;
        const char* shows; // a text the changed rows hold
    };
    // Rewritten in place: the folder's own modification time stays; only the file's status tells.
    const auto rewrite = [](const ChangedLibrary& library, const std::string& relative, const char* meta,
                            std::chrono::nanoseconds step) {
        const auto file = library.file(relative);
        const auto time = std::filesystem::last_write_time(file);
        library.rig.writePreset(relative, meta);
        std::filesystem::last_write_time(file, time + step);
    };
    const Change changes[] = {
        {"an edit in place keeping the size, a nanosecond later",
         [&](const ChangedLibrary& l) {
             rewrite(l, "A/a1.h2p", "Bank:\n'Tapf'\n\nCategories:\n'Echo:Tape Echo'\n\nCharacter:\n'Warm'\n",
                     std::chrono::nanoseconds(1));
         },
         "a1|Tapf"},
        {"an edit changing the size, with the old time",
         [&](const ChangedLibrary& l) { rewrite(l, "A/a2.h2p", "Bank:\n'Longer Bank'\n", {}); },
         "a2|Longer Bank"},
        {"an edit in a nested folder",
         [&](const ChangedLibrary& l) { rewrite(l, "B/Deep/d3.h2p", kDarkDub, std::chrono::seconds(3)); },
         "d3|Dubs"},
        {"an addition", [](const ChangedLibrary& l) { l.rig.writePreset("B/new.h2p", kWarmTape); },
         "new|Tape"},
        {"an addition in a new nested folder",
         [](const ChangedLibrary& l) { l.rig.writePreset("B/Deep/Deeper/new.h2p", kWarmTape); },
         "User\\B\\Deep\\Deeper|new"},
        {"a link to a preset of another folder",
         [](const ChangedLibrary& l) {
             std::filesystem::create_symlink(l.file("A/a1.h2p"), l.file("B/linked.h2p"));
         },
         "User\\B|linked"},
        {"a deletion", [](const ChangedLibrary& l) { std::filesystem::remove(l.file("A/a0.h2p")); }, ""},
        {"a rename",
         [](const ChangedLibrary& l) {
             std::filesystem::rename(l.file("A/a3.h2p"), l.file("A/renamed.h2p"));
         },
         "renamed|Tape"},
        {"a move to another folder",
         [](const ChangedLibrary& l) { std::filesystem::rename(l.file("A/a3.h2p"), l.file("B/a3.h2p")); },
         "User\\B|a3"},
        {"a folder renamed",
         [](const ChangedLibrary& l) { std::filesystem::rename(l.file("B/Deep"), l.file("B/Renamed")); },
         "User\\B\\Renamed|d0"},
        {"a folder deleted", [](const ChangedLibrary& l) { std::filesystem::remove_all(l.file("B/Deep")); },
         ""},
    };
    const std::string rowsQuery = "SELECT path, name, bank FROM presets ORDER BY path, name;";
    for (const Change& change : changes) {
        ChangedLibrary library;
        const std::string before = library.rig.sqlite(rowsQuery);
        change.make(library);
        auto database = library.rig.make();
        ASSERT_TRUE(library.rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        const std::string incremental = incrementalLibraryRows(library.rig);
        const std::string rows = library.rig.sqlite(rowsQuery);
        EXPECT_NE(rows, before) << change.what;
        EXPECT_NE(rows.find(change.shows), std::string::npos) << change.what << "\n" << rows;
        ASSERT_TRUE(database->getImpl().startRescan(false));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        EXPECT_EQ(incrementalLibraryRows(library.rig), incremental) << change.what;
    }
}

// Rows written behind the scan's back, by another writer of the file: the folder they belong to is
// compared again even though its files did not change, with the triggers in place or without them.
TEST(AM_PresetDatabaseIncremental, RowsAnotherWriterChangedAreComparedWithTheFilesAtTheNextStart) {
    // The text index's delete trigger as a version without the folder digests makes it.
    const std::string olderTrigger =
        "DROP TRIGGER presetTextDelete; CREATE TRIGGER presetTextDelete AFTER DELETE ON presets BEGIN "
        "INSERT INTO presetText(presetText, rowid, name, author, desc, use, bank) VALUES('delete', "
        "old.presetID, lower(old.name) || char(1), lower(old.author) || char(1), lower(old.desc) || char(1), "
        "lower(old.use) || char(1), lower(old.bank) || char(1)); END; ";
    const std::string deleteB2 =
        "DELETE FROM tagMap WHERE presetID IN (SELECT presetID FROM presets WHERE name = "
        "'b2'); DELETE FROM presets WHERE name = 'b2';";
    const std::string writes[] = {
        deleteB2,
        "UPDATE presets SET path = 'User\\Elsewhere' WHERE name = 'b2';",
        olderTrigger + deleteB2,
        olderTrigger + "DROP TABLE folderFiles; " + deleteB2,
    };
    for (const std::string& write : writes) {
        ChangedLibrary library;
        const std::string rows = incrementalLibraryRows(library.rig);
        EXPECT_EQ(library.rig.sqlite(write), "") << write;
        auto database = library.rig.make();
        ASSERT_TRUE(library.rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        EXPECT_EQ(database->getImpl().lastScanTimings().files, 1u) << write;
        const std::string after = incrementalLibraryRows(library.rig);
        // The row comes back under a new ID: its columns and tags are those of before.
        EXPECT_EQ(after, rows) << write;
    }
}
