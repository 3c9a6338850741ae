#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_ScanHandOff.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/db/ScanRows.h"
#include "support/LogCapture.h"

namespace {

using AM_Presets::ScanHandOff;
using AM_Presets::ScanRecord;

std::vector<ScanRecord> batchOf(const std::string& file) {
    std::vector<ScanRecord> batch(1);
    batch.front().file = file;
    return batch;
}

TEST(AM_ScanHandOffThreads, TheWriterTakesEveryBatchInOrderWithTheReaderAtMostTwoAhead) {
    constexpr int kBatches = 60;
    ScanHandOff handOff(2);
    std::atomic<int> put{0};
    std::thread reader([&] {
        for (int i = 0; i < kBatches; ++i) {
            auto batch = batchOf(std::to_string(i));
            if (!handOff.put(batch)) {
                ADD_FAILURE() << "refused without a stop";
                break;
            }
            EXPECT_TRUE(batch.empty()) << "a batch handed on is the writer's";
            ++put;
        }
        handOff.close();
    });
    int taken = 0;
    for (std::vector<ScanRecord> batch; handOff.take(batch); ++taken) {
        ASSERT_EQ(batch.size(), 1u);
        EXPECT_EQ(batch.front().file, std::to_string(taken));
        EXPECT_LE(put.load(), taken + 1 + 2) << "the reader waits with two batches waiting";
        if (taken % 10 == 0) std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(taken, kBatches);
    std::vector<ScanRecord> after;
    EXPECT_FALSE(handOff.take(after)) << "closed and drained";
}

TEST(AM_ScanHandOffThreads, AStopLetsAWaitingReaderGoWithItsBatchAndEndsTheTakes) {
    ScanHandOff handOff(1);
    auto first = batchOf("first");
    ASSERT_TRUE(handOff.put(first));
    std::atomic<bool> refused{false};
    std::vector<ScanRecord> second = batchOf("second");
    std::thread reader([&] { refused = !handOff.put(second); });
    // The reader waits for room that never comes, until the writer stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(refused.load());
    handOff.stop();
    reader.join();
    EXPECT_TRUE(refused.load());
    ASSERT_EQ(second.size(), 1u) << "a refused batch stays the reader's";
    EXPECT_EQ(second.front().file, "second");
    std::vector<ScanRecord> batch;
    EXPECT_FALSE(handOff.take(batch)) << "the waiting batch is dropped";
    auto third = batchOf("third");
    EXPECT_FALSE(handOff.put(third));
}

// Presets p0, p1, … in folders "Set 0/Part 0", … of five each, two parts to a set.
void writeNested(const PresetDatabaseRig& rig, int count) {
    for (int i = 0; i < count; ++i)
        rig.writePreset("Set " + std::to_string(i / 10) + "/Part " + std::to_string(i / 5 % 2) + "/p" +
                            std::to_string(i) + ".h2p",
                        batchHeader(i));
}

void removeDatabase(const PresetDatabaseRig& rig) {
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(rig.databaseFile.string() + suffix);
}

// The walk and the reads run a few batches ahead of the writes, on a thread of their own: the rows are
// the same as those of a scan that reads every file before it writes.
TEST(AM_PresetDatabaseScanPipelineThreads, AFirstScanInManySmallBatchesWritesWhatOneBatchWrites) {
    PresetDatabaseRig rig;
    writeNested(rig, 60);
    std::string inOneBatch;
    {
        auto database = rig.make();
        database->getImpl().setScanBatchFiles(100000);
        ASSERT_TRUE(rig.open(*database));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
        inOneBatch = everyScanRow(rig);
    }
    ASSERT_EQ(rig.sqlite("SELECT count(*), count(DISTINCT path) FROM presets;"), "60|12\n");
    removeDatabase(rig);
    // Two threads read each batch, a half each: the tags they drop are counted over both.
    LogCapture log;
    auto database = rig.make();
    database->getImpl().setScanBatchFiles(3);
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(database->getImpl().lastScanTimings().files, 60u);
    EXPECT_EQ(everyScanRow(rig), inOneBatch);
    EXPECT_EQ(libraryConsistency(rig), std::string(kConsistentLibrary));
    EXPECT_TRUE(log.contains("Dropping tag 'Categories:Echo:Nowhere' 12 times.")) << log.text();
}

// A stop from the GUI thread while batches are on their way, at once or later: the scan ends at its next
// look, the library holds whole batches, and the next start completes it.
TEST(AM_PresetDatabaseScanPipelineThreads, AStopWhileBatchesAreHandedOnEndsPromptlyAndConsistently) {
    PresetDatabaseRig rig;
    writeNested(rig, 60);
    for (const int stopAfterMilliseconds : {0, 2, 10, 30}) {
        SCOPED_TRACE(stopAfterMilliseconds);
        auto database = rig.make();
        database->getImpl().setScanBatchFiles(2);
        ASSERT_TRUE(rig.open(*database));
        std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMilliseconds));
        // No time limit on the stop: at the lowest nice value on a busy machine the scan may need a
        // minute to reach its next look; what it leaves tells that it stopped there.
        database->getImpl().abortScan();
        EXPECT_FALSE(database->getImpl().isScanRunning());
        const std::string stored = rig.sqlite("SELECT scan FROM globals;");
        EXPECT_TRUE(stored == "3\n" || stored == "0\n") << "aborted, or complete when the scan won the race";
        EXPECT_EQ(libraryConsistency(rig), std::string(kConsistentLibrary));
    }
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(rig.sqlite("SELECT count(*), scan FROM presets, globals;"), "60|0\n");
}

} // namespace
