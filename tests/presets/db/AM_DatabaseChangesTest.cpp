#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/DatabaseSeamsRig.h"
#include "support/LogCapture.h"

namespace {

// An installation reads its updated files again under their IDs, numbers its new ones above every ID the
// object handed out (deleted ones too), tells the progress once per file and raises "dbcc" once.
TEST(AM_DatabaseChanges, UpdatedFilesKeepTheirIdsAndAddedOnesComeAfterEveryIdGiven) {
    LogCapture log;
    DatabaseSeamsRig rig;
    const auto kept = rig.writePreset("A.h2p", "Bank:\n'Old'\n");
    const auto [keptID, written] = rig.rows.addPresetFile(kept);
    ASSERT_TRUE(written);
    rig.highestRemovedID = keptID + 10;
    const std::int64_t counter = rig.count("SELECT dbcc FROM globals;");

    rig.writePreset("A.h2p", "Bank:\n'New'\n");
    const auto added = rig.writePreset("B.h2p", "");
    const auto gone = rig.presets / "Gone.h2p"; // updated, but without a row: left out, not counted
    std::vector<std::pair<int, int>> progress;
    rig.changes.applyFileChanges({kept, gone}, {added, rig.presets / "._B.h2p"},
                                 [&](int last, int index) { progress.emplace_back(last, index); });

    EXPECT_EQ(rig.count("SELECT presetID FROM presets WHERE name = 'A';"), keptID);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets WHERE name = 'A' AND bank = 'New';"), 1);
    EXPECT_EQ(rig.count("SELECT presetID FROM presets WHERE name = 'B';"), keptID + 11);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 2);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{3, 0}, {3, 1}, {3, 2}}));
    EXPECT_EQ(rig.count("SELECT dbcc FROM globals;"), counter + 1);
}

} // namespace
