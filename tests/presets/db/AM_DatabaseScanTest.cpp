#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "presets/db/DatabaseSeamsRig.h"
#include "support/LogCapture.h"
#include "support/ScanPatience.h"

namespace {

using AM_Presets::DatabaseState;
using AM_Presets::StoredScanState;

// A full scan on its thread, in batches of one file, writes a row for every preset file under the roots,
// gives the dumped marks back, hands out the walked tree, leaves the stored state complete and the object
// ready, and takes the file's change counter as its own.
TEST(AM_DatabaseScan, AFullScanWritesEveryFileAndEndsReady) {
    LogCapture log;
    DatabaseSeamsRig rig;
    rig.loadProductTags();
    const std::int64_t old = rig.rows.addPresetFile(rig.writePreset("Pads/A.h2p", "Bank:\n'Old'\n")).first;
    ASSERT_TRUE(rig.favourites.setMark(rig.connection, old, 2));
    ASSERT_TRUE(rig.favourites.dump(false));
    rig.writePreset("Pads/A.h2p", "Bank:\n'New'\n");
    rig.writePreset("Pads/Soft/B.h2p", "");
    rig.writePreset("C.h2p", "");
    rig.writePreset("notes.txt", "");
    rig.globals.writeScanState(rig.connection, StoredScanState::rescan);
    rig.state = DatabaseState::rescanning;
    rig.scanner.setBatchFiles(1);

    rig.scanner.start({});
    EXPECT_TRUE(rig.scanner.isRunning()) << "running from the start on";
    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (rig.scanner.isRunning() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rig.scanner.joinFinished();
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 3);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets WHERE name = 'A' AND bank = 'New';"), 1);
    EXPECT_EQ(rig.count("SELECT tagID FROM tagMap JOIN presets USING (presetID) WHERE name = 'A';"), 2);
    EXPECT_EQ(rig.globals.readScanState(rig.connection), StoredScanState::complete);
    EXPECT_EQ(rig.state.load(), DatabaseState::ready);
    EXPECT_EQ(rig.globals.cachedChangeCounter(), rig.count("SELECT dbcc FROM globals;"));
    EXPECT_EQ(rig.count("SELECT tagCreate FROM globals;"), AM_Tags::catalogueStamp(rig.connection));
    ASSERT_NE(rig.liveTree, nullptr);
    EXPECT_TRUE(rig.liveTree->containsFileSystemPath(rig.presets / "Pads" / "Soft"));
}

// The single-file path writes for the holder at any time but during its own scan, and for a follower only
// while the holder's stored state says complete, read again inside the write's transaction.
TEST(AM_DatabaseScan, TheSingleFilePathWaitsForNoHoldersScan) {
    LogCapture log;
    DatabaseSeamsRig rig;
    const auto file = rig.writePreset("A.h2p", "");
    const AM_Presets::RootFolder& root = rig.roots.front();
    rig.lockHeld = false;
    rig.globals.writeScanState(rig.connection, StoredScanState::rebuild);
    EXPECT_FALSE(rig.singleFile.scanPresetFile(file, root, std::nullopt).second);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 0);

    rig.lockHeld = true;
    const auto [id, written] = rig.singleFile.scanPresetFile(file, root, std::nullopt);
    EXPECT_TRUE(written);
    // Written again (a row another object wrote meanwhile): replaced under its ID.
    EXPECT_EQ(rig.singleFile.scanPresetFile(file, root, std::nullopt).first, id);
    EXPECT_EQ(rig.count("SELECT count(*) FROM presets;"), 1);
    EXPECT_FALSE(rig.singleFile.scanPresetFile(rig.presets / "missing.h2p", root, std::nullopt).second);
}

} // namespace
