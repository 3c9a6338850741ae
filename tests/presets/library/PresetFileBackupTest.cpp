// The backups a save keeps of the file it replaces.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/PresetFileBackup.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A backup is a second name of the file, which stays in place; a save then renames a new file over it.
TEST(PresetFileBackup, BackupsTakeTurnsAndAFileKeepsAtMostTwo) {
    TempFolder disk("backup");
    const fs::path file = disk / "Pad.h2p";
    const auto save = [&](const std::string& text) {
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << text;
    };
    const auto content = [&](const std::string& name) { return readFileBytes(disk / name); };
    save("1");
    backupPresetFile(file);
    EXPECT_EQ(disk.listing(), (std::vector<std::string>{"Pad.h2p", "Pad.h2p.bak"}));
    save("2");
    backupPresetFile(file);
    EXPECT_EQ(disk.listing(), (std::vector<std::string>{"Pad.h2p", "Pad.h2p.bak", "Pad.h2p.bak1"}));
    EXPECT_EQ(content("Pad.h2p.bak") + content("Pad.h2p.bak1"), "12");
    save("3");
    disk.write("Pad.h2p.bak2", "old");
    backupPresetFile(file);
    EXPECT_EQ(disk.listing(), (std::vector<std::string>{"Pad.h2p", "Pad.h2p.bak"}));
    EXPECT_EQ(content("Pad.h2p.bak"), "3");
    // Backups of a file not saved since: ".bak1", then ".bak" again, which is that file already.
    backupPresetFile(file);
    backupPresetFile(file);
    EXPECT_EQ(disk.listing(), (std::vector<std::string>{"Pad.h2p", "Pad.h2p.bak"})) << "no temporary stays";
    EXPECT_EQ(content("Pad.h2p") + content("Pad.h2p.bak"), "33");

    EXPECT_THROW(backupPresetFile(disk / "Missing.h2p"), std::system_error);
}

} // namespace
