/*
 * Runs an installation's applyFileChanges on a worker thread against renames, marks and timer
 * ticks made on the test's own thread, with both threads sharing one database object. The first
 * test lets the threads run freely and checks the totals afterwards. The second holds the worker
 * inside its progress callback with two atomic flags, so that the edits surely fall in the middle
 * of the batch. Both need the database opened, its first scan ended and one tick done before the
 * threads start, and they query the rig for the stored rows only after the worker has been joined.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"

namespace {

using AM_Presets::DatabaseState;

// "<folder>/<prefix><index>.h2p"
std::string presetName(const char* folder, const char* prefix, int index) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/%s%d.h2p", folder, prefix, index);
    return name;
}

// An installation's file changes run on a worker thread while the GUI thread renames and marks presets:
// every change of both threads lands, none throws, and the change counter counts them all.
TEST(AM_PresetDatabaseChangesThreads, AnInstallationsFileChangesAndGuiEditsAllLand) {
    PresetDatabaseRig rig;
    constexpr int kExisting = 40;
    constexpr int kAdded = 150;
    for (int i = 0; i < kExisting; ++i)
        rig.writePreset(presetName("Mine", "m", i), "Bank:\n'Mine'\n");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    database->getImpl().onTimer();
    ASSERT_EQ(database->getImpl().getState(), DatabaseState::ready);

    // Written once the first scan has ended, so that scan cannot have indexed them and the batch
    // itself has to add them.
    std::vector<std::filesystem::path> added;
    for (int i = 0; i < kAdded; ++i)
        added.push_back(rig.writePreset(presetName("Set", "s", i), "Bank:\n'Set'\n"));
    // The IDs are looked up by path before the renames change the names; the loop below then
    // addresses the presets by ID alone.
    std::vector<std::int64_t> mine;
    for (int i = 0; i < kExisting; ++i)
        mine.push_back(
            *database->getImpl().presetRows().getPresetID(rig.presets / presetName("Mine", "m", i)));
    // Read before the worker starts, so that the difference at the end covers just the changes of
    // the two threads.
    const std::int64_t counterBefore = std::stoll(rig.sqlite("SELECT dbcc FROM globals;"));

    std::atomic<int> progressCalls{0};
    std::thread worker(
        [&] { database->getImpl().applyFileChanges({}, added, [&](int, int) { ++progressCalls; }); });
    for (std::size_t i = 0; i < mine.size(); ++i) {
        // presetName gives "x/renamed3.h2p" for i = 3, and substr(2) cuts the "x/" off, since a
        // rename takes a bare name without a folder.
        database->getImpl().presetRows().renamePreset(
            mine[i], presetName("x", "renamed", static_cast<int>(i)).substr(2));
        // i % 5 spreads the marks 0 to 4 evenly, eight presets each. They all lie below 10000, the
        // bound by which the query below tells marks from other tags.
        database->getImpl().favouriteMarks().setMark(database->getImpl().writeConnection(), mine[i],
                                                     static_cast<int>(i % 5));
        // Ticking inside the loop lets the timer's work run against the batch as well.
        database->getImpl().onTimer();
    }
    // The worker's lambda refers to locals of this test, and the counts below are final only once
    // it has ended.
    worker.join();

    EXPECT_EQ(progressCalls.load(), kAdded);
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets WHERE path='User\\Set';"),
              std::to_string(kAdded) + "\n");
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets WHERE name LIKE 'renamed%';"),
              std::to_string(kExisting) + "\n");
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap WHERE tagID < 10000;"),
              std::to_string(kExisting) + "\n");
    EXPECT_EQ(rig.sqlite("SELECT count(DISTINCT presetID) FROM presets;"),
              std::to_string(kExisting + kAdded) + "\n")
        << "no two presets share an ID";
    // One step for each rename, one for each mark and a single one for the whole batch of files: 2
    // * 40 + 1 = 81, however the threads interleave.
    EXPECT_EQ(std::stoll(rig.sqlite("SELECT dbcc FROM globals;")), counterBefore + 2 * kExisting + 1);
    EXPECT_EQ(rig.sqlite("PRAGMA integrity_check;"), "ok\n");
}

// Waits until `flag` is set; false after 60 s.
bool waitFor(const std::atomic<bool>& flag) {
    // A steady clock keeps the limit right even if the system time is set meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A mark and a rename the GUI thread makes while an installation is halfway (held at its first progress
// step) land at once, while the installation has still to go on; none of its files is lost either.
TEST(AM_PresetDatabaseChangesThreads, GuiEditsLandWhileAnInstallationIsHalfway) {
    PresetDatabaseRig rig;
    rig.writePreset("Mine/m.h2p", "Bank:\n'Mine'\n");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    database->getImpl().onTimer();
    const std::int64_t id = *database->getImpl().presetRows().getPresetID(rig.presets / "Mine" / "m.h2p");
    constexpr int kAdded = 600;
    std::vector<std::filesystem::path> added;
    for (int i = 0; i < kAdded; ++i)
        added.push_back(rig.writePreset(presetName("Set", "s", i), "Bank:\n'Set'\n"));

    std::atomic<bool> halfway{false};
    std::atomic<bool> edited{false};
    std::atomic<int> progressCalls{0};
    std::thread worker([&] {
        // Only the call for index 0 blocks; the later ones count and return. The time limit in
        // waitFor lets the worker go on even if the edits are not reported.
        database->getImpl().applyFileChanges({}, added, [&](int, int index) {
            ++progressCalls;
            if (index != 0) return;
            // Has to be set before the wait: the other thread makes its edits only after seeing
            // it, so in the reverse order both would sit until the time limit.
            halfway = true;
            waitFor(edited);
        });
    });
    ASSERT_TRUE(waitFor(halfway));
    database->getImpl().favouriteMarks().setMark(database->getImpl().writeConnection(), id, 3);
    database->getImpl().presetRows().renamePreset(id, "edited");
    // Both values are taken while the worker is still held. Once `edited` is set it runs on, and
    // the progress count could be anything up to 600.
    const int progressAtEdit = progressCalls.load();
    const std::optional<std::int64_t> markAtEdit = database->getImpl().favouriteMarks().markOf(id);
    edited = true;
    worker.join();

    EXPECT_EQ(progressAtEdit, 1) << "the edits did not wait for the installation's end";
    EXPECT_EQ(markAtEdit, 3);
    EXPECT_EQ(progressCalls.load(), kAdded);
    EXPECT_EQ(rig.sqlite("SELECT name FROM presets WHERE presetID=" + std::to_string(id) + ";"), "edited\n");
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM presets WHERE path='User\\Set';"),
              std::to_string(kAdded) + "\n");
}

} // namespace
