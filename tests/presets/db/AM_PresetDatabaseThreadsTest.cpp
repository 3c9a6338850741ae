#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/DatabaseStateRecorder.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/ScanPatience.h"

namespace {

using AM_Presets::DatabaseState;

void writeLibrary(const PresetDatabaseRig& rig, int count) {
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "F%d/p%d.h2p", i / 50, i);
        rig.writePreset(name, "Author:\n'Ada'\n\nCategories:\n'Echo:Tape Echo'\n\nCharacter:\n'Warm'\n");
    }
}

// The GUI thread polls and queries on its own read-only connection while the scan writes; every call
// answers at once (those that need the scan's lock decline), and every answer is a consistent one.
TEST(AM_PresetDatabaseThreads, TheGuiThreadQueriesWhileTheScanRuns) {
    PresetDatabaseRig rig;
    writeLibrary(rig, 1500);
    auto database = rig.make();
    auto& impl = database->getImpl();
    ASSERT_TRUE(rig.open(*database));
    auto follower = rig.make();
    EXPECT_FALSE(rig.open(*follower));

    int polls = 0;
    float lastProgress = 0;
    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (impl.isScanRunning()) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
        ++polls;
        const float progress = impl.getScanProgress();
        EXPECT_GE(progress, 0.0f);
        EXPECT_LE(progress, 1.0f);
        lastProgress = progress;
        const DatabaseState state = impl.getState();
        EXPECT_TRUE(state == DatabaseState::rebuilding || state == DatabaseState::readingFiles ||
                    state == DatabaseState::ready);
        const std::int64_t rows =
            AM_Sqlite::queryInt64(impl.readConnection(), "SELECT count(*) FROM presets;");
        EXPECT_TRUE(rows == 0 || rows == 1500) << "the rows land in one transaction: " << rows;
        if (const auto tree = impl.liveFolders()) {
            EXPECT_EQ(tree->countNodes(), 32u);
        }
        if (impl.recreateFolderCache()) {
            EXPECT_FALSE(impl.isScanRunning()) << "a rebuild runs only when no scan does";
        }
        follower->getImpl().followLockHolder();
        // A pause between polls, as between an editor's ticks: a loop that never sleeps takes the cores
        // the scan, at the lowest nice value, needs to end on a busy machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(lastProgress, 0.0f);
    EXPECT_EQ(impl.getState(), DatabaseState::ready);
    EXPECT_EQ(AM_Sqlite::queryInt64(impl.readConnection(), "SELECT count(*) FROM presets;"), 1500);
    follower->getImpl().followLockHolder();
    EXPECT_EQ(follower->getImpl().getState(), DatabaseState::ready);
    ASSERT_TRUE(follower->getImpl().publishedFolders());
    EXPECT_EQ(follower->getImpl().publishedFolders()->countNodes(), 32u);
    RecordProperty("polls", polls);
}

// The GUI tick runs while the scan moves the state on: the delegates of the holder and of an object
// without the lock are told each change once, the last one ready, and the tick joins the finished thread.
TEST(AM_PresetDatabaseThreads, TheGuiTickTellsTheScansStatesWhileItRuns) {
    PresetDatabaseRig rig;
    writeLibrary(rig, 1000);
    auto database = rig.make();
    auto follower = rig.make();
    DatabaseStateRecorder holderStates;
    DatabaseStateRecorder followerStates;
    database->getImpl().addUpdatesDelegate(holderStates);
    follower->getImpl().addUpdatesDelegate(followerStates);
    ASSERT_TRUE(rig.open(*database));
    EXPECT_FALSE(rig.open(*follower));

    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (database->getImpl().getLastBroadcastState() != DatabaseState::ready ||
           follower->getImpl().getLastBroadcastState() != DatabaseState::ready) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        database->getImpl().onTimer();
        follower->getImpl().onTimer();
    }
    for (const DatabaseStateRecorder* recorder : {&holderStates, &followerStates}) {
        ASSERT_FALSE(recorder->states.empty());
        EXPECT_EQ(recorder->states.back(), 6);
        for (std::size_t i = 1; i < recorder->states.size(); ++i)
            EXPECT_NE(recorder->states[i], recorder->states[i - 1]);
    }
    EXPECT_EQ(follower->getImpl().publishedFolders()->countNodes(), 22u);
    database->getImpl().removeUpdatesDelegate(holderStates);
    follower->getImpl().removeUpdatesDelegate(followerStates);
}

TEST(AM_PresetDatabaseThreads, AnAbortFromTheGuiThreadStopsTheScanAndMarksItAborted) {
    PresetDatabaseRig rig;
    writeLibrary(rig, 600);
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    database->getImpl().abortScan();
    EXPECT_FALSE(database->getImpl().isScanRunning());
    EXPECT_EQ(database->getImpl().getState(), DatabaseState::ready);
    const std::string stored = rig.sqlite("SELECT scan FROM globals;");
    EXPECT_TRUE(stored == "3\n" || stored == "0\n") << "aborted, or complete when the scan won the race";
    database.reset();
    auto next = rig.make();
    ASSERT_TRUE(rig.open(*next));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*next));
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals; SELECT count(*) FROM presets;"), "0\n600\n");
}

TEST(AM_PresetDatabaseThreads, DestroyingTheObjectDuringAScanJoinsIt) {
    PresetDatabaseRig rig;
    writeLibrary(rig, 300);
    for (int round = 0; round < 3; ++round) {
        auto database = rig.make();
        rig.open(*database);
    }
    EXPECT_EQ(rig.sqlite("PRAGMA integrity_check;"), "ok\n");
}

} // namespace
