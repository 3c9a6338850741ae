/*
 * Drives two lists on the same preset file, one on the database object that opened it first and
 * one on a second object that follows it. A change written through the first must reach its own
 * list at once and the other list on its next timer tick. The order of calls matters: attach,
 * open, wait for the scan, then tick, which takes the reported state from rebuilding to ready.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"

namespace {

using AM_Presets::DatabaseState;

struct CountingOwner : AM_PresetListOwner {
    void requestInterfaceUpdate() override { ++updates; }
    int updates = 0;
};

TEST(ModulePresetList, AListFollowsItsDatabaseAndAChangeMadeThroughAnotherObject) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/A.h2p", "Bank:\n'B'\n");
    auto holder = rig.make();
    CountingOwner owner;
    ModulePresetList mine(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin);
    EXPECT_FALSE(mine.hasDatabase());
    mine.attachDatabase(holder);
    EXPECT_TRUE(mine.hasDatabase());
    EXPECT_EQ(mine.getDatabaseState(), static_cast<int>(DatabaseState::rebuilding)) << "told at once";
    ASSERT_TRUE(rig.open(*holder));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
    for (int tick = 0; tick < 10; ++tick)
        mine.onTimer();
    EXPECT_EQ(mine.getDatabaseState(), static_cast<int>(DatabaseState::ready));

    // A second object on the file, as another plug-in instance in another process has it.
    auto follower = rig.make();
    ModulePresetList theirs(nullptr, "Wendelgram", "Presets", "P", PresetListKind::plugin);
    theirs.attachDatabase(follower);
    EXPECT_FALSE(rig.open(*follower));
    theirs.onTimer();
    // Taking a request clears it, so both lists start without one and the checks below see nothing
    // but the field change.
    theirs.takeRefreshRequest();
    mine.takeRefreshRequest();

    EXPECT_EQ(mine.metaValues().setMetaField({rig.presets / "Pads" / "A.h2p"}, 1, "Ann"), 1);
    EXPECT_TRUE(mine.takeRefreshRequest()) << "the holder's lists are told at once";
    EXPECT_FALSE(theirs.takeRefreshRequest());
    theirs.onTimer();
    EXPECT_TRUE(theirs.takeRefreshRequest()) << "the follower's lists on its next tick";
    theirs.onTimer();
    EXPECT_FALSE(theirs.takeRefreshRequest()) << "once";

    // Read before the detach, so an update sent by the detach itself would fail the comparison
    // too.
    const int updates = owner.updates;
    mine.detachDatabase(*holder);
    EXPECT_FALSE(mine.hasDatabase());
    holder->getImpl().notifyPresetsChanged();
    EXPECT_EQ(owner.updates, updates) << "a detached list is not told any more";
}

} // namespace
