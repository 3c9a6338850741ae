#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/DatabaseSeamsRig.h"
#include "support/LogCapture.h"

namespace {

using AM_Presets::DatabaseState;
constexpr int kFileEvent = 0;
constexpr int kFolderEvent = 1;

// The file events apply to the rows only in the lock holder, only while it is ready, only for files and
// folders; what they change is told when the batch ends.
TEST(AM_DatabaseFileEvents, FileEventsChangeTheRowsAndAreToldAtTheEndOfTheBatch) {
    DatabaseSeamsRig rig;
    const auto file = rig.writePreset("Pads/A.h2p", "Bank:\n'B'\n");
    rig.fileEvents.beginChanges();
    rig.fileEvents.fileCreated(file, kFileEvent);
    rig.fileEvents.fileCreated(rig.presets / "Pads" / "notes.txt", kFileEvent);
    rig.fileEvents.fileCreated(file, 7);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets WHERE name = 'A' AND path = 'User\\Pads';"), 1);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 1);
    EXPECT_EQ(rig.presetsTold, 0) << "told at the end of the batch";
    rig.fileEvents.endChanges(false);
    EXPECT_EQ(rig.presetsTold, 1);
    EXPECT_EQ(rig.foldersTold, 1);
    EXPECT_EQ(rig.treesRebuilt, 0);
    EXPECT_TRUE(rig.scansStarted.empty());

    rig.fileEvents.beginChanges();
    rig.fileEvents.fileRenamed(file, rig.presets / "Pads" / "Soft.h2p", kFileEvent);
    rig.fileEvents.endChanges(false);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets WHERE name = 'Soft';"), 1);

    rig.fileEvents.beginChanges();
    rig.fileEvents.fileRemoved(rig.presets / "Pads" / "Soft.h2p", kFileEvent);
    rig.fileEvents.endChanges(false);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 0);
    EXPECT_EQ(rig.presetsTold, 3);

    // Another object of the file holds the lock: it applies the events.
    rig.lockHeld = false;
    rig.fileEvents.beginChanges();
    rig.fileEvents.fileCreated(file, kFileEvent);
    rig.fileEvents.endChanges(false);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 0);
    EXPECT_EQ(rig.presetsTold, 3);
}

// A new folder is walked by the incremental scan after the folder tree is rebuilt; an inconclusive batch
// only rebuilds the tree.
TEST(AM_DatabaseFileEvents, FolderEventsRebuildTheTreeAndScanWhatTheyBrought) {
    LogCapture log;
    DatabaseSeamsRig rig;
    rig.fileEvents.beginChanges();
    rig.fileEvents.fileCreated(rig.presets / "Leads", kFolderEvent);
    rig.fileEvents.endChanges(false);
    EXPECT_EQ(rig.treesRebuilt, 1);
    EXPECT_EQ(rig.folderCacheTold, 1);
    EXPECT_EQ(rig.scansStarted, std::vector<std::string>{"incremental"});

    rig.fileEvents.beginChanges();
    rig.fileEvents.fileCreated(rig.presets / "Bass", kFolderEvent);
    rig.fileEvents.endChanges(true);
    EXPECT_EQ(rig.treesRebuilt, 2);
    EXPECT_EQ(rig.folderCacheTold, 1);
    EXPECT_EQ(rig.scansStarted.size(), 1u);
}

// Events that come while the database is not ready are left out and noted: once it is ready, the end of
// a batch starts the full rescan that finds what they changed, and the note stays until one started.
TEST(AM_DatabaseFileEvents, EventsLeftOutWhileNotReadyAskForAFullRescan) {
    LogCapture log;
    DatabaseSeamsRig rig;
    const auto file = rig.writePreset("A.h2p", "");
    rig.state = DatabaseState::rescanning;
    rig.fileEvents.beginChanges();
    rig.fileEvents.fileCreated(file, kFileEvent);
    rig.fileEvents.endChanges(false);
    EXPECT_TRUE(rig.fileEvents.isBlocked());
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 0);
    EXPECT_TRUE(rig.scansStarted.empty());
    EXPECT_EQ(rig.presetsTold, 0);

    rig.state = DatabaseState::ready;
    rig.scanStarts = false;
    rig.fileEvents.endChanges(false);
    EXPECT_TRUE(rig.fileEvents.isBlocked()) << "no scan started";
    rig.scanStarts = true;
    rig.fileEvents.endChanges(false);
    EXPECT_FALSE(rig.fileEvents.isBlocked());
    EXPECT_EQ(rig.scansStarted, (std::vector<std::string>{"full", "full"}));
}

} // namespace
