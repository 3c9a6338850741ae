// The merge of an older database read on a thread of its own while the GUI thread ticks: its result is
// handed over whole, and a library closed during the read stops it and leaves the older file for the next
// open.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/ScanPatience.h"

namespace {

namespace fs = std::filesystem;

// A library of one preset "A" in "Pads", scanned, and beside it an older database that marks "A" among
// `others` presets the library lacks.
struct OlderBeside : PresetDatabaseRig {
    explicit OlderBeside(int others) {
        writePreset("Pads/A.h2p", "Bank:\n'B'\n");
        {
            auto database = make();
            EXPECT_TRUE(open(*database));
            EXPECT_TRUE(waitForScan(*database));
        }
        const std::string type = std::to_string(AM_Presets::presetTypeFromExtension(".h2p"));
        EXPECT_EQ(
            sqliteDump(older, "CREATE TABLE presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,"
                              "format INT NOT NULL,path TEXT NOT NULL);"
                              "CREATE TABLE tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i <= " +
                                  std::to_string(others) +
                                  ") INSERT INTO presets SELECT i, CASE i WHEN 1 THEN 'A' "
                                  "ELSE 'P' || i END, " +
                                  type +
                                  ", 'User\\Pads' FROM n;"
                                  "INSERT INTO tagMap SELECT presetID, 2 FROM presets;"),
            "");
    }

    std::string markOfA() const {
        return sqlite("SELECT m.tagID FROM presets p JOIN tagMap m USING (presetID) WHERE p.name='A';");
    }

    fs::path older = folder / "Wendelgram_Presets (2).db";
};

// Ticks until the merge ended (at most kScanPatience).
bool tickUntilMerged(AM_Presets::DatabaseImpl& impl) {
    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (impl.getState() != AM_Presets::DatabaseState::ready || impl.isScanRunning() ||
           impl.isMergingCarried()) {
        if (std::chrono::steady_clock::now() > until) return false;
        impl.onTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

// The read's result reaches the GUI thread's ticks whole: the mark is written and the older file set aside.
TEST(AM_DatabaseMergeThreads, TheReadsResultReachesTheTicks) {
    OlderBeside rig(2000);
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(tickUntilMerged(database->getImpl()));
    EXPECT_EQ(rig.markOfA(), "2\n");
    EXPECT_TRUE(fs::exists(rig.older.string() + ".merged"));
}

// A library closed while its older database is read (at spread moments) waits for the read to stop, and
// the older file stays under its name until a later open merges it.
TEST(AM_DatabaseMergeThreads, ALibraryClosedDuringTheReadLeavesTheOlderFileForTheNextOpen) {
    OlderBeside rig(50000);
    for (const int ticks : {1, 2, 5, 20}) {
        SCOPED_TRACE(ticks);
        auto database = rig.make();
        ASSERT_TRUE(rig.open(*database));
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        for (int tick = 0; tick < ticks; ++tick)
            impl.onTimer();
        const bool stillMerging = impl.isMergingCarried();
        database.reset();
        if (!stillMerging) break;
        EXPECT_TRUE(fs::exists(rig.older)) << "set aside before its merge ended";
    }
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(tickUntilMerged(database->getImpl()));
    EXPECT_EQ(rig.markOfA(), "2\n");
    EXPECT_FALSE(fs::exists(rig.older));
}
