/*
 * Plays the part of a file system watcher: the tests change files on disk, report the changes by
 * hand between beginChanges and endChanges, and compare the presets table and the delegates'
 * counters with what is expected. EventRig supplies a scanned, ready database that holds the lock.
 * Passing false to endChanges closes an ordinary batch, while true marks it as inconclusive, which
 * rebuilds the folder cache instead. The later tests cover batches that come during a scan, where
 * the next timer tick catches up, and an object without the lock.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/DatabaseStateRecorder.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/LogCapture.h"

namespace {

using AM_Presets::DatabaseState;
// The kind that goes with each reported event. A value that is neither of these two, such as the 7
// used further down, has no effect.
constexpr int kFile = 0;
constexpr int kFolder = 1;

// A ready holder with two delegates.
struct EventRig {
    // The delegates are added before the open, so their counters take in whatever the open and the
    // first scan tell them. EXPECT is used because the ASSERT macros return from the function,
    // which a constructor does not allow.
    EventRig() {
        rig.writePreset("Pads/A.h2p", "Bank:\n'B'\n");
        rig.writePreset("Pads/Soft/B.h2p", "Bank:\n'B'\n");
        database = rig.make();
        database->getImpl().addUpdatesDelegate(first);
        database->getImpl().addUpdatesDelegate(second);
        EXPECT_TRUE(rig.open(*database));
        EXPECT_TRUE(PresetDatabaseRig::waitForScan(*database));
        tick();
    }
    // Unregisters the recorders while the database and both recorders still exist; the members are
    // destroyed only after this body.
    ~EventRig() {
        database->getImpl().removeUpdatesDelegate(first);
        database->getImpl().removeUpdatesDelegate(second);
    }
    // Runs the timer until the state last told to the delegates is the current one. The limit of
    // 100 ticks keeps a state that is not broadcast from hanging the test.
    void tick() {
        for (int i = 0; i < 100 && impl().getLastBroadcastState() != impl().getState(); ++i)
            impl().onTimer();
    }
    AM_Presets::DatabaseImpl& impl() { return database->getImpl(); }

    PresetDatabaseRig rig;
    DatabaseStateRecorder first;
    DatabaseStateRecorder second;
    // Declared last and so destroyed first: the database goes before the recorders it was given
    // and before the rig whose folder it uses.
    std::shared_ptr<AM_Presets::Database> database;
};

TEST(AM_PresetDatabaseEvents, AFileCopiedInIsAddedAndEveryDelegateIsToldAtTheEndOfTheBatch) {
    EventRig events;
    ASSERT_EQ(events.impl().getLastBroadcastState(), DatabaseState::ready);
    const auto file = events.rig.writePreset("Pads/New.h2p", "Bank:\n'B'\n");
    events.impl().fileSystemEvents().beginChanges();
    events.impl().fileSystemEvents().fileCreated(file, kFile);
    // This file is not written to disk and has no preset extension. The count of 3 below (A, B and
    // New) shows that the event added no row.
    events.impl().fileSystemEvents().fileCreated(events.rig.presets / "Pads" / "notes.txt", kFile);
    EXPECT_EQ(events.first.presets, 0) << "told at the end of the batch";
    events.impl().fileSystemEvents().endChanges(false);
    EXPECT_EQ(events.rig.sqlite("SELECT path FROM presets WHERE name='New';"), "User\\Pads\n");
    EXPECT_EQ(events.rig.sqlite("SELECT count(*) FROM presets;"), "3\n");
    for (const DatabaseStateRecorder* delegate : {&events.first, &events.second}) {
        // Two events were reported, but the batch tells each delegate once.
        EXPECT_EQ(delegate->presets, 1);
        EXPECT_EQ(delegate->folders, 1);
    }

    // Renamed, moved, modified and removed, as a watcher reports them.
    events.impl().fileSystemEvents().beginChanges();
    // Each change is made on disk before its event is sent, the order in which a watcher would see
    // it. The steps build on one another: New becomes Pads/Renamed, then Renamed in the root, then
    // gets another bank, and a single row has to follow through all of them.
    std::filesystem::rename(file, events.rig.presets / "Pads" / "Renamed.h2p");
    events.impl().fileSystemEvents().fileRenamed(file, events.rig.presets / "Pads" / "Renamed.h2p", kFile);
    std::filesystem::rename(events.rig.presets / "Pads" / "Renamed.h2p", events.rig.presets / "Renamed.h2p");
    events.impl().fileSystemEvents().fileMoved(events.rig.presets / "Pads" / "Renamed.h2p",
                                               events.rig.presets / "Renamed.h2p", kFile);
    events.rig.writePreset("Renamed.h2p", "Bank:\n'Changed'\n");
    events.impl().fileSystemEvents().fileModified(events.rig.presets / "Renamed.h2p", kFile);
    events.impl().fileSystemEvents().endChanges(false);
    EXPECT_EQ(events.rig.sqlite("SELECT name, path, bank FROM presets WHERE name='Renamed';"),
              "Renamed|User|Changed\n");

    events.impl().fileSystemEvents().beginChanges();
    std::filesystem::remove_all(events.rig.presets / "Pads");
    // One event for the folder, here with a trailing slash, has to remove the rows of A and also
    // of B in its subfolder Soft. With Renamed removed too, no row is left.
    events.impl().fileSystemEvents().fileRemoved(events.rig.presets / "Pads/", kFolder);
    events.impl().fileSystemEvents().fileRemoved(events.rig.presets / "Renamed.h2p", kFile);
    events.impl().fileSystemEvents().endChanges(false);
    EXPECT_EQ(events.rig.sqlite("SELECT count(*) FROM presets;"), "0\n");
    // The recorder has counted since before the open, so 1 is the total for the open and all three
    // batches.
    EXPECT_EQ(events.first.folderCaches, 1);
}

TEST(AM_PresetDatabaseEvents, EventsDuringAScanAreBlockedAndTheTimerRescansOnceItEnds) {
    EventRig events;
    ASSERT_TRUE(events.impl().startScan({.slow = true})) << "a slow scan: it runs until aborted";
    LogCapture log;
    events.impl().fileSystemEvents().beginChanges();
    std::filesystem::rename(events.rig.presets / "Pads", events.rig.presets / "Keys");
    // The rename is real on disk but cannot be applied now, so the rows still name the old folder
    // until the rescan.
    events.impl().fileSystemEvents().fileRenamed(events.rig.presets / "Pads", events.rig.presets / "Keys",
                                                 kFolder);
    events.impl().fileSystemEvents().endChanges(false);
    EXPECT_TRUE(log.contains("-renaming of '" + (events.rig.presets / "Pads").string() + "' to '" +
                             (events.rig.presets / "Keys").string() + "' blocked."));
    EXPECT_TRUE(log.contains("NOTE: file system changes blocked by database scan."));

    events.impl().abortScan();
    // Read after the abort, so that the step of one below belongs to the tick alone.
    const int cachesBefore = events.first.folderCaches;
    events.impl().onTimer();
    EXPECT_EQ(events.first.folderCaches, cachesBefore + 1) << "the folder cache was rebuilt and told";
    EXPECT_TRUE(events.impl().isScanRunning()) << "and a full rescan started";
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*events.database));
    events.tick();
    // The rows of A and B carry the new folder although no event was applied: the rescan read it
    // from disk.
    EXPECT_EQ(events.rig.sqlite("SELECT path FROM presets ORDER BY path;"), "User\\Keys\nUser\\Keys\\Soft\n");
}

TEST(AM_PresetDatabaseEvents, AnInconclusiveBatchRebuildsTheFolderCacheAndIgnoresItsFlags) {
    EventRig events;
    LogCapture log;
    const auto file = events.rig.writePreset("C.h2p", "Bank:\n'B'\n");
    // No event reports this folder, so finding it in the cache below shows that the cache was read
    // anew from disk.
    std::filesystem::create_directories(events.rig.presets / "Fresh");
    events.impl().fileSystemEvents().beginChanges();
    events.impl().fileSystemEvents().fileCreated(file, kFile);
    events.impl().fileSystemEvents().endChanges(true);
    EXPECT_TRUE(log.contains("NOTE: Encountered inconclusive filesystem event, rescan is required."));
    EXPECT_EQ(events.first.presets, 0);
    EXPECT_TRUE(events.database->getImpl().isCachedFolder(events.rig.presets / "Fresh"));
    events.impl().fileSystemEvents().fileCreated(file, 7);
    EXPECT_EQ(events.first.presets, 0) << "an unknown kind does nothing";
}

TEST(AM_PresetDatabaseEvents, AnObjectWithoutTheLockIgnoresEveryEvent) {
    // This rig's database keeps the lock for the whole test, which is why the second object's open
    // answers false.
    EventRig events;
    auto follower = events.rig.make();
    EXPECT_FALSE(events.rig.open(*follower));
    const auto file = events.rig.writePreset("New.h2p", "Bank:\n'B'\n");
    AM_Presets::DatabaseImpl& impl = follower->getImpl();
    impl.fileSystemEvents().beginChanges();
    impl.fileSystemEvents().fileCreated(file, kFile);
    impl.fileSystemEvents().fileRemoved(events.rig.presets / "Pads", kFolder);
    impl.fileSystemEvents().endChanges(false);
    // Still A and B: the new file was not added, and the reported removal of Pads, which is in
    // fact still on disk, took nothing away.
    EXPECT_EQ(events.rig.sqlite("SELECT count(*) FROM presets;"), "2\n");
}

} // namespace
