#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/DatabaseSeamsRig.h"
#include "support/LogCapture.h"

namespace {

// A preset whose rows were deleted leaves its ID behind: the next file indexed gets a higher one, so a copy
// that replaces it is never taken for it; each change raises "dbcc" and is told.
TEST(AM_DatabaseRows, DeletedIdsAreNeverGivenAgain) {
    DatabaseSeamsRig rig;
    const auto first = rig.rows.addPresetFile(rig.writePreset("A.h2p", ""));
    const auto second = rig.rows.addPresetFile(rig.writePreset("B.h2p", ""));
    ASSERT_TRUE(first.second && second.second);
    EXPECT_EQ(rig.presetsTold, 2);
    EXPECT_EQ(rig.foldersTold, 2);
    const std::int64_t counter = rig.globals.cachedChangeCounter();

    EXPECT_TRUE(rig.rows.deletePreset(second.first, false));
    EXPECT_EQ(rig.highestRemovedID.load(), second.first);
    EXPECT_EQ(rig.globals.cachedChangeCounter(), counter + 1);
    EXPECT_EQ(rig.count("SELECT dbcc FROM globals;"), counter + 1);

    const auto third = rig.rows.addPresetFile(rig.writePreset("C.h2p", ""));
    EXPECT_GT(third.first, second.first);
    EXPECT_FALSE(rig.rows.addPresetFile(rig.presets / "._D.h2p").second) << "an AppleDouble file";
}

// A follower writes files only while the holder's stored scan state says complete: the holder's scan
// would replace what it writes. Written or not, the whole list is answered for.
TEST(AM_DatabaseRows, AFollowerAddsFilesOnlyWhileTheHolderIsIdle) {
    LogCapture log;
    DatabaseSeamsRig rig;
    const std::vector<std::filesystem::path> files = {rig.writePreset("A.h2p", ""), rig.presets / "._A.h2p",
                                                      rig.writePreset("B.h2p", "")};
    rig.lockHeld = false;
    AM_Sqlite::execute(rig.connection, "UPDATE globals SET scan = 2;");
    for (const auto& [id, written] : rig.rows.addPresetFiles(files))
        EXPECT_FALSE(written) << id;
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 0);

    AM_Sqlite::execute(rig.connection, "UPDATE globals SET scan = 0;");
    const auto added = rig.rows.addPresetFiles(files);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_TRUE(added[0].second);
    EXPECT_FALSE(added[1].second);
    EXPECT_TRUE(added[2].second);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 2);
    EXPECT_EQ(rig.count("SELECT dbcc FROM globals;"), 1) << "one change for the whole list";
}

// A folder moved or removed moves or removes every preset at or below it; the folder trees are rebuilt
// (when asked) or read again.
TEST(AM_DatabaseRows, FolderMovesReachEveryPresetBelowAndTheTrees) {
    DatabaseSeamsRig rig;
    rig.rows.addPresetFile(rig.writePreset("Pads/A.h2p", ""));
    rig.rows.addPresetFile(rig.writePreset("Pads/Soft/B.h2p", ""));
    rig.rows.addPresetFile(rig.writePreset("Padsx/C.h2p", ""));
    EXPECT_EQ(rig.rows.toDatabasePath(rig.presets / "Pads"), "User\\Pads");
    EXPECT_EQ(rig.rows.toFileSystemPath("User\\Pads\\Soft"), rig.presets / "Pads" / "Soft");

    rig.rows.renameFolder("User\\Pads", "User\\Keys", true);
    EXPECT_EQ(rig.treesRebuilt, 1);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets WHERE path LIKE 'User\\Keys%';"), 2);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets WHERE path = 'User\\Padsx';"), 1);

    rig.rows.removeFolder("User\\Keys");
    EXPECT_EQ(rig.treesReloaded, 1);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 1);
}

} // namespace
