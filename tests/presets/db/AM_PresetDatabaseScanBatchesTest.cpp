#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/db/ScanRows.h"
#include "support/ScanPatience.h"
#include "support/SqliteShell.h"

namespace {

// Presets p0, p1, … in folders "Set 0", "Set 1", … of ten each.
void writeSets(PresetDatabaseRig& rig, int count) {
    for (int i = 0; i < count; ++i)
        rig.writePreset("Set " + std::to_string(i / 10) + "/p" + std::to_string(i) + ".h2p", batchHeader(i));
}

// Opens a slow scan in batches of four and waits until its walk has published the folder: slow, the scan
// then waits with every batch read (and, into an empty library, written) before it ends.
void openSlowScanPast(PresetDatabaseRig& rig, AM_Presets::Database& database,
                      const std::filesystem::path& folder) {
    database.getImpl().setScanBatchFiles(4);
    AM_Presets::OpenOptions options;
    options.slow = true;
    ASSERT_TRUE(rig.open(database, options));
    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (!database.getImpl().isCachedFolder(folder) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(database.getImpl().isCachedFolder(folder));
    ASSERT_TRUE(database.getImpl().isScanRunning());
}

TEST(AM_PresetDatabaseScanBatches, AScanInManySmallBatchesWritesWhatOneBatchWritesAndKeepsTheMarks) {
    PresetDatabaseRig rig;
    for (int i = 0; i < 60; ++i)
        rig.writePreset("Set " + std::to_string(i / 12) + "/Part " + std::to_string(i / 4 % 3) + "/p" +
                            std::to_string(i) + ".h2p",
                        batchHeader(i));
    std::ofstream(rig.presets / "Set 1" / "host.fxp", std::ios::binary) << "CcnK";
    std::ofstream(rig.presets / "Set 2" / "empty.h2p");
    auto database = rig.make();
    // The first scan of the file, in batches of 7 (the last one shorter).
    database->getImpl().setScanBatchFiles(7);
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(database->getImpl().lastScanTimings().files, 61u);
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets WHERE length(desc) = 6000;"), "12\n")
        << "headers past the first page read whole";
    EXPECT_EQ(rig.sqlite("INSERT INTO tagMap SELECT presetID, 1 FROM presets WHERE name IN ('p3', 'p40');"
                         "INSERT INTO tagMap SELECT presetID, 0 FROM presets WHERE name = 'p17';"),
              "");
    const std::string batched = everyScanRow(rig);
    ASSERT_NE(batched.find("|Dubs\n"), std::string::npos) << batched;

    // A full rescan in one batch gives the same rows under the same IDs, the marks given back.
    database->getImpl().setScanBatchFiles(100000);
    ASSERT_TRUE(database->getImpl().startRescan(false));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(everyScanRow(rig), batched);
}

TEST(AM_PresetDatabaseScanBatches,
     AFullScanLeavesTheLibraryUnlockedAndUnchangedUntilItWritesAndAStopKeepsIt) {
    PresetDatabaseRig rig;
    writeSets(rig, 30);
    {
        auto first = rig.make();
        ASSERT_TRUE(rig.open(*first));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*first));
    }
    EXPECT_EQ(rig.sqlite("INSERT INTO tagMap SELECT presetID, 2 FROM presets WHERE name = 'p5';"
                         "UPDATE globals SET scan = 2;"),
              "");
    const std::string before = everyScanRow(rig);
    rig.writePreset("Set 3/new.h2p", batchHeader(0));

    // A start after a crash scans everything again; slow, it waits before it writes the rows.
    auto database = rig.make();
    openSlowScanPast(rig, *database, rig.presets / "Set 3");
    if (HasFatalFailure()) return;
    EXPECT_EQ(rig.sqlite("PRAGMA busy_timeout = 0; BEGIN IMMEDIATE; SELECT count(*) FROM presets; ROLLBACK;"),
              "0\n30\n")
        << "another writer gets the write lock at once";
    EXPECT_EQ(everyScanRow(rig), before);

    database->getImpl().abortScan();
    EXPECT_FALSE(database->getImpl().isScanRunning());
    EXPECT_EQ(everyScanRow(rig), before) << "a stopped scan changes no row and loses no mark";
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "3\n") << "the next start scans again";
}

TEST(AM_PresetDatabaseScanBatches,
     AFirstScanWritesEachBatchIntoTheLibraryAndAStopLeavesThemIndexedAndResumable) {
    PresetDatabaseRig rig;
    writeSets(rig, 30);
    auto database = rig.make();
    openSlowScanPast(rig, *database, rig.presets / "Set 2");
    if (HasFatalFailure()) return;
    EXPECT_EQ(rig.sqlite("PRAGMA busy_timeout = 0; BEGIN IMMEDIATE; SELECT count(*), count(DISTINCT path) "
                         "FROM presets; ROLLBACK;"),
              "0\n30|3\n")
        << "the rows are in the library before the scan ends, and its write lock is free between batches";

    database->getImpl().abortScan();
    EXPECT_FALSE(database->getImpl().isScanRunning());
    EXPECT_EQ(libraryConsistency(rig), kConsistentLibrary);
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "3\n") << "the next start completes the scan";
    database.reset();

    // The next start reads nothing again and gives what a full scan gives, IDs included.
    auto next = rig.make();
    ASSERT_TRUE(rig.open(*next));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*next));
    EXPECT_EQ(next->getImpl().lastScanTimings().files, 0u);
    const std::string resumed = everyScanRow(rig);
    ASSERT_TRUE(next->getImpl().startRescan(false));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*next));
    EXPECT_EQ(everyScanRow(rig), resumed);
    EXPECT_EQ(libraryConsistency(rig), kConsistentLibrary);
}

TEST(AM_PresetDatabaseScanBatches, AFirstScanStoppedWhereverItIsLeavesAConsistentLibrary) {
    PresetDatabaseRig rig;
    writeSets(rig, 80);
    // Stopped after a few files each time, at once, and after a while: in the walk, between batches or
    // after them. Each start goes on from the rows the stop left.
    for (const int stopAfterMilliseconds : {0, 3, 15}) {
        SCOPED_TRACE(stopAfterMilliseconds);
        auto database = rig.make();
        database->getImpl().setScanBatchFiles(6);
        ASSERT_TRUE(rig.open(*database));
        std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMilliseconds));
        database->getImpl().abortScan();
        EXPECT_EQ(libraryConsistency(rig), kConsistentLibrary);
    }
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(rig.sqlite("SELECT count(*), scan FROM presets, globals;"), "80|0\n");
    EXPECT_EQ(libraryConsistency(rig), kConsistentLibrary);
}

// The scan's last writes reach the database file itself once the scan has ended, not only its journal:
// the file alone, copied without the journal, holds every row (for a first scan and for a rescan).
TEST(AM_PresetDatabaseScanBatches, TheScanCopiesItsJournalIntoTheFileOnceItHasEnded) {
    PresetDatabaseRig rig;
    writeSets(rig, 30);
    auto database = rig.make();
    const auto rowsInTheFileAlone = [&] {
        database->getImpl().abortScan(); // joins the ended scan's thread
        const std::filesystem::path alone = rig.folder / "alone.db";
        std::filesystem::copy_file(rig.databaseFile, alone,
                                   std::filesystem::copy_options::overwrite_existing);
        return sqliteDump(alone, "SELECT count(*), count(DISTINCT path) FROM presets;");
    };
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(rowsInTheFileAlone(), "30|3\n");

    rig.writePreset("Set 3/p30.h2p", batchHeader(30));
    ASSERT_TRUE(database->getImpl().startRescan(false));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(rowsInTheFileAlone(), "31|4\n");
}

} // namespace

namespace {

// A preset's tags are written several to an insert: counts around an insert's size (16) must lose,
// repeat or reorder none, in the first scan's writes into the library and a rescan's staging alike.
TEST(AM_PresetDatabaseScanBatches, PresetsWithManyTagsKeepEveryTag) {
    const std::string categories =
        "Categories:\n'Echo:Tape Echo, Echo:Slapback, Echo:Ping-Pong, Echo:Dub Echo, "
        "Echo:Multi-Tap, Space:Ambient Wash, Space:Shimmer, Space:Reverse Echo, "
        "Rhythm:Quarter Note, Rhythm:Dotted Eighth, Rhythm:Triplet, Rhythm:Free Time, "
        "Modulation:Chorused, Modulation:Wow & Flutter, Modulation:Pitch Drift'\n\n";
    const std::string features =
        "Features:\n'Vocals, Guitar, Drums, Keys, Synth, Bass, Mix Bus, Sound Design'\n\n";
    const std::string character = "Character:\n'Warm, Dark, Bright, Clean, Saturated, Lo-Fi, Wide, Subtle'\n";
    PresetDatabaseRig rig;
    // 31 tags (16 + 15), 17 (16 + 1), 16 and 1.
    rig.writePreset("many.h2p", categories + features + character);
    rig.writePreset("seventeen.h2p", categories + "Features:\n'Vocals, Guitar'\n");
    rig.writePreset("sixteen.h2p", categories + "Features:\n'Vocals'\n");
    rig.writePreset("one.h2p", "Character:\n'Warm'\n");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    constexpr const char* kTagCounts =
        "SELECT name, count(tagID), count(DISTINCT tagID) FROM presets JOIN tagMap USING (presetID) "
        "GROUP BY name ORDER BY name;";
    EXPECT_EQ(rig.sqlite(kTagCounts), "many|31|31\none|1|1\nseventeen|17|17\nsixteen|16|16\n");
    const std::string firstScan = everyScanRow(rig);

    ASSERT_TRUE(database->getImpl().startRescan(false));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(everyScanRow(rig), firstScan);
}

} // namespace
