#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_DatabaseIncremental.h"
#include "presets/db/AM_DatabaseSchema.h"
#include "presets/db/AM_Sqlite.h"
#include "support/TempFolder.h"

namespace {

using AM_Presets::DatabaseGlobals;
using AM_Presets::DatabaseIncremental;
using AM_Presets::IncrementalPlan;
using AM_Presets::StoredScanState;

// The tables an incremental scan reads and writes, on an in-memory file, the text index and its triggers
// made as an open makes them.
AM_Sqlite::Connection libraryFile() {
    AM_Sqlite::Connection on = AM_Sqlite::openDatabase(":memory:");
    AM_Sqlite::execute(on,
                       "CREATE TABLE main.globals(dbcc INT NOT NULL, scan INT NOT NULL);"
                       "INSERT INTO main.globals VALUES(0, 0);"
                       "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, "
                       "format INT NOT NULL, path TEXT NOT NULL, last INT NOT NULL, author TEXT, desc TEXT, "
                       "use TEXT, bank TEXT);"
                       "CREATE TABLE main.tagMap(presetID INTEGER NOT NULL, tagID INTEGER NOT NULL);");
    DatabaseIncremental::createFileStatusTable(on);
    return on;
}

std::string digestsOf(const AM_Sqlite::Connection& on) {
    const std::optional<AM_Presets::StoredFolderDigests> digests = DatabaseIncremental::readStoredDigests(on);
    if (!digests) return "none";
    std::string text;
    for (const char* path : {"User/A", "User/B", "User/C"}) {
        const auto found = digests->find(path);
        if (found == digests->end()) continue;
        text += std::string(path) + ":" + std::to_string(found->second.files) + "/" +
                std::to_string(found->second.digest) + " ";
    }
    return text;
}

// An incremental scan whose rows could not be written leaves the stored state asking for the scan again,
// told to the other objects; where even that cannot be written the failure is only logged.
TEST(AM_DatabaseIncremental, FailedWriteAsksForTheScanAgain) {
    TempFolder folder("incremental");
    DatabaseGlobals globals;
    ASSERT_TRUE(globals.openGeneration(folder / "file.changes"));
    const DatabaseIncremental incremental(globals);
    const AM_Sqlite::Connection on = libraryFile();
    const std::uint64_t before = globals.generation();

    incremental.markRescanAfterFailure(on);
    EXPECT_EQ(globals.readScanState(on), StoredScanState::rescan);
    EXPECT_EQ(globals.generation(), before + 1);

    EXPECT_NO_THROW(incremental.markRescanAfterFailure(AM_Sqlite::openDatabase(":memory:")));
}

// The folder digests are trusted only beside the triggers that mark a folder whose rows anyone writes: a
// full scan writes every folder's anew, an incremental one those it compared (a folder left without files
// is dropped), and a row written afterwards marks its folder to be compared again.
TEST(AM_DatabaseIncremental, FolderDigestsAreKeptOnlyWithTheTriggersThatMarkWrittenFolders) {
    const AM_Sqlite::Connection on = libraryFile();
    EXPECT_EQ(digestsOf(on), "none") << "no triggers mark written folders yet";
    ASSERT_TRUE(AM_Presets::buildTextIndex(on));

    IncrementalPlan full;
    full.everyFolder = true;
    full.folders = {{"User/A", 2, 11}, {"User/B", 1, 22}};
    DatabaseIncremental::writeFolderDigests(on, full);
    EXPECT_EQ(digestsOf(on), "User/A:2/11 User/B:1/22 ");

    IncrementalPlan changed;
    changed.folders = {{"User/B", 0, 0}, {"User/C", 3, 33}};
    DatabaseIncremental::writeFolderDigests(on, changed);
    EXPECT_EQ(digestsOf(on), "User/A:2/11 User/C:3/33 ");

    AM_Sqlite::execute(on, "INSERT INTO main.presets(presetID, name, format, path, last) "
                           "VALUES(1, 'Pad', 1, 'User/A', 0);");
    EXPECT_EQ(digestsOf(on).substr(0, 10), "User/A:-1/");
}

} // namespace
