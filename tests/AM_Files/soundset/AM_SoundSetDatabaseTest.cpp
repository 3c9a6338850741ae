// The install task's completion brings the real preset database up to date with what it installed.
#include "AM_Files/soundset/AM_SoundSetDatabase.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/PresetDatabaseRig.h"

namespace {

// The install owes a rescan from its beginning to its end, and its files reach the rows in between.
TEST(AM_SoundSetDatabase, InstalledPresetsReachTheDatabaseWithTheirIdsKept) {
    PresetDatabaseRig rig;
    rig.writePreset("Set/A.h2p", "Bank:\n'Old'\n");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    // The first scan must be over before the id is read, or A might have no row yet.
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    const std::string id = rig.sqlite("SELECT presetID FROM presets WHERE name='A';");
    ASSERT_FALSE(id.empty());

    // A is overwritten under its old path, so its row should change its bank but not its id; B has
    // no row yet.
    rig.writePreset("Set/A.h2p", "Bank:\n'New'\n");
    rig.writePreset("Set/B.h2p", "Bank:\n'Set'\n");
    AM_SoundSetDatabase hook(database);
    hook.beginInstall();
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "2\n");
    std::vector<std::pair<int, int>> steps;
    hook.applyFileChanges({(rig.presets / "Set" / "A.h2p").string()},
                          {(rig.presets / "Set" / "B.h2p").string()},
                          [&](int last, int index) { steps.emplace_back(last, index); });

    // The callback gets the index of the last file, not the count, and numbers both lists as one
    // run: two files give {1, 0} and {1, 1}.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}}));
    // The query output ends in a newline, which is cut from the saved id before the bank is
    // appended: "7\n" becomes "7|New\n".
    EXPECT_EQ(rig.sqlite("SELECT presetID || '|' || bank FROM presets WHERE name='A';"),
              id.substr(0, id.size() - 1) + "|New\n");
    EXPECT_EQ(rig.sqlite("SELECT bank FROM presets WHERE name='B';"), "Set\n");
    // Applying the files leaves the mark at 2; it is cleared by endInstall.
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "2\n");
    hook.endInstall(nullptr);
    EXPECT_EQ(rig.sqlite("SELECT scan FROM globals;"), "0\n");
}

TEST(AM_SoundSetDatabase, WithoutADatabaseTheHookDoesNothing) {
    AM_SoundSetDatabase hook(nullptr);
    int calls = 0;
    hook.beginInstall();
    // One path is passed so that a count of zero means no progress was reported, not that there
    // was nothing to do.
    hook.applyFileChanges({"/nowhere/A.h2p"}, {}, [&](int, int) { ++calls; });
    hook.endInstall(nullptr);
    EXPECT_EQ(calls, 0);
}

} // namespace
