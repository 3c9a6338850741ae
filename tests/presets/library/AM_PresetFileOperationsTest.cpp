#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/library/AM_PresetFileOperations.h"
#include "support/TempHome.h"

namespace {

using AM_PresetFileOperations::Result;

std::shared_ptr<AM_Presets::Database> openReady(const PresetDatabaseRig& rig) {
    auto database = rig.make();
    EXPECT_TRUE(rig.open(*database));
    EXPECT_TRUE(PresetDatabaseRig::waitForScan(*database));
    database->getImpl().onTimer();
    return database;
}

std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AM_PresetFileOperations, RenamesAndMovesChangeDiskAndDatabaseAndNeverReplaceAFile) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/A.h2p", "Bank:\n'A'\n");
    rig.writePreset("Pads/B.h2p", "Bank:\n'B'\n");
    rig.writePreset("Keys/A.h2p", "Bank:\n'KeysA'\n");
    auto database = openReady(rig);
    const std::int64_t padsA =
        std::stoll(rig.sqlite("SELECT presetID FROM presets WHERE name='A' AND path='User\\Pads';"));
    const std::string rows = rig.sqlite("SELECT presetID, name, path FROM presets ORDER BY presetID;");
    const std::string counter = rig.sqlite("SELECT dbcc FROM globals;");
    const std::string keysA = contentOf(rig.presets / "Keys" / "A.h2p");

    EXPECT_EQ(AM_PresetFileOperations::renamePreset(*database, padsA, "B"), Result::targetExists);
    EXPECT_EQ(AM_PresetFileOperations::movePreset(*database, padsA, rig.presets / "Keys"),
              Result::targetExists);
    EXPECT_EQ(rig.sqlite("SELECT presetID, name, path FROM presets ORDER BY presetID;"), rows);
    EXPECT_EQ(rig.sqlite("SELECT dbcc FROM globals;"), counter) << "the database is unchanged";
    EXPECT_EQ(contentOf(rig.presets / "Keys" / "A.h2p"), keysA) << "the existing file is untouched";
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Pads" / "A.h2p"));

    EXPECT_EQ(AM_PresetFileOperations::renamePreset(*database, padsA, "C"), Result::done);
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Pads" / "C.h2p"));
    EXPECT_EQ(AM_PresetFileOperations::movePreset(*database, padsA, rig.presets / "Keys"), Result::done);
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Keys" / "C.h2p"));
    EXPECT_EQ(rig.sqlite("SELECT name, path FROM presets WHERE presetID=" + std::to_string(padsA) + ";"),
              "C|User\\Keys\n");
    EXPECT_NE(rig.sqlite("SELECT dbcc FROM globals;"), counter);
    EXPECT_EQ(AM_PresetFileOperations::renamePreset(*database, 9999, "X"), Result::notFound);
}

TEST(AM_PresetFileOperations, FoldersMoveWithTheirMarksButNeverIntoThemselvesOrOntoAnotherFolder) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/A.h2p", "Bank:\n'A'\n");
    rig.writePreset("Pads/Soft/B.h2p", "Bank:\n'B'\n");
    rig.writePreset("Keys/K.h2p", "Bank:\n'K'\n");
    auto database = openReady(rig);
    EXPECT_EQ(rig.sqlite("INSERT INTO tagMap SELECT presetID, 1 FROM presets;"), "");
    const std::string rows = rig.sqlite("SELECT presetID, name, path FROM presets ORDER BY presetID;");

    EXPECT_EQ(AM_PresetFileOperations::moveFolder(*database, rig.presets / "Pads", rig.presets / "Keys"),
              Result::targetExists);
    EXPECT_EQ(AM_PresetFileOperations::moveFolder(*database, rig.presets / "Pads",
                                                  rig.presets / "Pads" / "Soft" / "In"),
              Result::intoOwnSubtree);
    EXPECT_EQ(rig.sqlite("SELECT presetID, name, path FROM presets ORDER BY presetID;"), rows);
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Keys" / "K.h2p"));

    EXPECT_EQ(
        AM_PresetFileOperations::moveFolder(*database, rig.presets / "Pads", rig.presets / "Keys" / "Pads"),
        Result::done);
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Keys" / "Pads" / "Soft" / "B.h2p"));
    EXPECT_EQ(rig.sqlite("SELECT name, path FROM presets ORDER BY name;"),
              "A|User\\Keys\\Pads\nB|User\\Keys\\Pads\\Soft\nK|User\\Keys\n");
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap WHERE tagID=1;"), "3\n");

    const TempHome home;
    EXPECT_EQ(AM_PresetFileOperations::removeFolder(*database, rig.presets / "Keys" / "Pads"), Result::done);
    EXPECT_FALSE(std::filesystem::exists(rig.presets / "Keys" / "Pads"));
    EXPECT_TRUE(std::filesystem::exists(home.trash() / "files" / "Pads" / "Soft" / "B.h2p"))
        << "never erased";
    EXPECT_EQ(rig.sqlite("SELECT name FROM presets;"), "K\n");
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap;"), "1\n");
}

} // namespace

namespace {

TEST(AM_PresetFileOperations, AMoveToAnotherVolumeCopiesThenRemoves) {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code error;
    if (!std::filesystem::is_directory(shm, error)) GTEST_SKIP() << "no second volume";
    PresetDatabaseRig rig;
    const std::filesystem::path other = shm / ("wendelgram-move-" + std::to_string(::getpid()));
    std::filesystem::create_directories(other / "Pads", error);
    if (error) GTEST_SKIP() << "no second volume";
    rig.writePreset("Pads/A.h2p", "Bank:\n'A'\n");
    auto database = rig.make();
    database->addRootFolder("Local", other);
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    const std::int64_t id = std::stoll(rig.sqlite("SELECT presetID FROM presets WHERE name='A';"));
    EXPECT_EQ(AM_PresetFileOperations::movePreset(*database, id, other / "Pads"), Result::done);
    EXPECT_TRUE(std::filesystem::exists(other / "Pads" / "A.h2p"));
    EXPECT_FALSE(std::filesystem::exists(rig.presets / "Pads" / "A.h2p"));
    EXPECT_EQ(rig.sqlite("SELECT path FROM presets WHERE presetID=" + std::to_string(id) + ";"),
              "Local\\Pads\n");
    std::filesystem::remove_all(other, error);
}

} // namespace
