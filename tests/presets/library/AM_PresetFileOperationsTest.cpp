/*
 * Runs preset and folder operations against a real folder tree and a real SQLite database, then
 * checks that both tell the same story. Each test writes preset files through a rig, opens the
 * database and waits for its scan, so that rows exist before an operation looks them up by ID or
 * folder. Refused or failed operations are checked by comparing rows read before with rows read
 * after; completed ones by the new file places and the new path column. Two tests need a second
 * volume and skip themselves where /dev/shm cannot serve as one.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/library/AM_PresetFileOperations.h"
#include "presets/library/PresetDatabaseView.h"
#include "support/TempHome.h"

namespace {

using AM_PresetFileOperations::Result;

// Gives back a database whose scan is over and which has had one timer tick, in that order. The
// checks are EXPECT and not ASSERT because a fatal gtest assertion can only stand in a function
// that returns void, so a failure here is reported while the calling test goes on.
std::shared_ptr<AM_Presets::Database> openReady(const PresetDatabaseRig& rig) {
    auto database = rig.make();
    EXPECT_TRUE(rig.open(*database));
    EXPECT_TRUE(PresetDatabaseRig::waitForScan(*database));
    database->getImpl().onTimer();
    return database;
}

// Reads the bytes unchanged. A file that cannot be opened yields an empty string, not an error, so
// a comparison with earlier content also notices a file that has vanished.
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
    // The C++ literal holds a single backslash, which is how the path column separates folders.
    // The output ends in a newline, where stoll stops reading; without a matching row it would
    // throw. The path condition is needed because Keys holds an A as well.
    const std::int64_t padsA =
        std::stoll(rig.sqlite("SELECT presetID FROM presets WHERE name='A' AND path='User\\Pads';"));
    const std::string rows = rig.sqlite("SELECT presetID, name, path FROM presets ORDER BY presetID;");
    const std::string counter = rig.sqlite("SELECT dbcc FROM globals;");
    const std::string keysA = contentOf(rig.presets / "Keys" / "A.h2p");

    // Pads already holds B.h2p, so the new name is taken within the same folder.
    EXPECT_EQ(AM_PresetFileOperations::renamePreset(AM_Presets::DatabaseView(*database), padsA, "B"),
              Result::targetExists);
    // A move keeps the file name, so the clash here is with Keys/A.h2p. The contents differ ('A'
    // against 'KeysA'), which lets the later content check tell a replaced file from an untouched
    // one.
    EXPECT_EQ(
        AM_PresetFileOperations::movePreset(AM_Presets::DatabaseView(*database), padsA, rig.presets / "Keys"),
        Result::targetExists);
    EXPECT_EQ(rig.sqlite("SELECT presetID, name, path FROM presets ORDER BY presetID;"), rows);
    EXPECT_EQ(rig.sqlite("SELECT dbcc FROM globals;"), counter) << "the database is unchanged";
    EXPECT_EQ(contentOf(rig.presets / "Keys" / "A.h2p"), keysA) << "the existing file is untouched";
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Pads" / "A.h2p"));

    // No C exists in Pads, so the same preset that was refused twice can now be renamed. This also
    // shows that the refusals left it usable.
    EXPECT_EQ(AM_PresetFileOperations::renamePreset(AM_Presets::DatabaseView(*database), padsA, "C"),
              Result::done);
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Pads" / "C.h2p"));
    // The ID taken before the rename still finds the preset, so callers may keep an ID across
    // operations. Keys holds only A.h2p, which leaves C.h2p free there.
    EXPECT_EQ(
        AM_PresetFileOperations::movePreset(AM_Presets::DatabaseView(*database), padsA, rig.presets / "Keys"),
        Result::done);
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Keys" / "C.h2p"));
    EXPECT_EQ(rig.sqlite("SELECT name, path FROM presets WHERE presetID=" + std::to_string(padsA) + ";"),
              "C|User\\Keys\n");
    // Only a difference is asked for, not an amount: the value has to stay equal over refused
    // operations and change over completed ones.
    EXPECT_NE(rig.sqlite("SELECT dbcc FROM globals;"), counter);
    // Three presets were scanned into a new database, so 9999 stands for an ID without a row.
    EXPECT_EQ(AM_PresetFileOperations::renamePreset(AM_Presets::DatabaseView(*database), 9999, "X"),
              Result::notFound);
}

TEST(AM_PresetFileOperations, FoldersMoveWithTheirMarksButNeverIntoThemselvesOrOntoAnotherFolder) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/A.h2p", "Bank:\n'A'\n");
    rig.writePreset("Pads/Soft/B.h2p", "Bank:\n'B'\n");
    rig.writePreset("Keys/K.h2p", "Bank:\n'K'\n");
    auto database = openReady(rig);
    // An INSERT prints no rows, so empty output means it went through. Each of the three presets
    // gets tag 1 once, which the counts further down rely on.
    EXPECT_EQ(rig.sqlite("INSERT INTO tagMap SELECT presetID, 1 FROM presets;"), "");
    const std::string rows = rig.sqlite("SELECT presetID, name, path FROM presets ORDER BY presetID;");

    // The last argument is the folder's complete new path, not the parent to put it in. Naming the
    // existing Keys is therefore a clash, and the two folders are not merged.
    EXPECT_EQ(AM_PresetFileOperations::moveFolder(AM_Presets::DatabaseView(*database), rig.presets / "Pads",
                                                  rig.presets / "Keys"),
              Result::targetExists);
    // Pads/Soft/In does not exist, so the refusal can only come from the target lying below the
    // folder being moved.
    EXPECT_EQ(AM_PresetFileOperations::moveFolder(AM_Presets::DatabaseView(*database), rig.presets / "Pads",
                                                  rig.presets / "Pads" / "Soft" / "In"),
              Result::intoOwnSubtree);
    EXPECT_EQ(rig.sqlite("SELECT presetID, name, path FROM presets ORDER BY presetID;"), rows);
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Keys" / "K.h2p"));

    // Here the new path names a free place inside Keys. The rows of the subfolder have to follow
    // too: B goes from User\Pads\Soft to User\Keys\Pads\Soft, while K stays where it was.
    EXPECT_EQ(AM_PresetFileOperations::moveFolder(AM_Presets::DatabaseView(*database), rig.presets / "Pads",
                                                  rig.presets / "Keys" / "Pads"),
              Result::done);
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Keys" / "Pads" / "Soft" / "B.h2p"));
    EXPECT_EQ(rig.sqlite("SELECT name, path FROM presets ORDER BY name;"),
              "A|User\\Keys\\Pads\nB|User\\Keys\\Pads\\Soft\nK|User\\Keys\n");
    // Three presets with one tag each: 3 shows that the move neither lost nor doubled a mark.
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap WHERE tagID=1;"), "3\n");

    // Has to exist before removeFolder runs, since the removed folder is looked for in this home's
    // trash.
    const TempHome home;
    EXPECT_EQ(AM_PresetFileOperations::removeFolder(AM_Presets::DatabaseView(*database),
                                                    rig.presets / "Keys" / "Pads"),
              Result::done);
    EXPECT_FALSE(std::filesystem::exists(rig.presets / "Keys" / "Pads"));
    EXPECT_TRUE(std::filesystem::exists(home.trash() / "files" / "Pads" / "Soft" / "B.h2p"))
        << "never erased";
    EXPECT_EQ(rig.sqlite("SELECT name FROM presets;"), "K\n");
    // The tags of A and B went with their rows; the one left belongs to K.
    EXPECT_EQ(rig.sqlite("SELECT count(*) FROM tagMap;"), "1\n");
}

} // namespace

namespace {

TEST(AM_PresetFileOperations, AMoveToAnotherVolumeCopiesThenRemoves) {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code error;
    if (!std::filesystem::is_directory(shm, error)) GTEST_SKIP() << "no second volume";
    PresetDatabaseRig rig;
    // The process ID keeps test runs going on at the same time out of each other's folders.
    const std::filesystem::path other = shm / ("wendelgram-move-" + std::to_string(::getpid()));
    std::filesystem::create_directories(other / "Pads", error);
    if (error) GTEST_SKIP() << "no second volume";
    rig.writePreset("Pads/A.h2p", "Bank:\n'A'\n");
    auto database = rig.make();
    // The second volume is made a root before the database opens, so a preset moved there still
    // has a path the database can express: Local\Pads instead of User\Pads.
    database->getImpl().addRootFolder("Local", other);
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    const std::int64_t id = std::stoll(rig.sqlite("SELECT presetID FROM presets WHERE name='A';"));
    // A plain rename cannot cross file systems, so this has to end with the file at the target and
    // none left at the source.
    EXPECT_EQ(AM_PresetFileOperations::movePreset(AM_Presets::DatabaseView(*database), id, other / "Pads"),
              Result::done);
    EXPECT_TRUE(std::filesystem::exists(other / "Pads" / "A.h2p"));
    EXPECT_FALSE(std::filesystem::exists(rig.presets / "Pads" / "A.h2p"));
    EXPECT_EQ(rig.sqlite("SELECT path FROM presets WHERE presetID=" + std::to_string(id) + ";"),
              "Local\\Pads\n");
    std::filesystem::remove_all(other, error);
}

} // namespace

namespace {

// Across volumes a folder is copied with its links as links (a link to a folder outside and a dangling one
// alike); a copy that fails is removed, the folder stays whole with its rows, and the error says why.
TEST(AM_PresetFileOperations, AFolderMovedToAnotherVolumeKeepsLinksAndAFailedMoveLeavesItWhole) {
    namespace fs = std::filesystem;
    const fs::path shm = "/dev/shm";
    PresetDatabaseRig rig;
    std::error_code error;
    // The answer may be empty when the volumes cannot be compared. Unknown, same volume and not
    // writable all lead to a skip, because the copying path would not be exercised.
    const auto sameVolume = pathsOnSameVolume(shm, rig.presets.parent_path());
    if (!sameVolume || *sameVolume || ::access(shm.c_str(), W_OK) != 0) GTEST_SKIP() << "no second volume";
    const fs::path other = shm / ("wendelgram-move-folder-" + std::to_string(::getpid()));
    fs::create_directories(other);
    rig.writePreset("Pads/A.h2p", "Bank:\n'A'\n");
    rig.writePreset("Pads/Soft/B.h2p", "Bank:\n'B'\n");
    rig.writePreset("Outside/C.h2p", "Bank:\n'C'\n");
    // The link leads out of Pads to a sibling folder. A copy that followed it would put a second
    // C.h2p into the target instead of a link.
    fs::create_directory_symlink(rig.presets / "Outside", rig.presets / "Pads" / "outside");
    fs::create_symlink(rig.presets / "gone.h2p", rig.presets / "Pads" / "dangling.h2p");
    auto database = rig.make();
    database->getImpl().addRootFolder("Local", other);
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    database->getImpl().onTimer();
    const std::string query = "SELECT name, path FROM presets WHERE name IN ('A', 'B') ORDER BY name;";

    EXPECT_EQ(AM_PresetFileOperations::moveFolder(AM_Presets::DatabaseView(*database), rig.presets / "Pads",
                                                  other / "Pads", error),
              Result::done);
    EXPECT_FALSE(error);
    EXPECT_EQ(fs::read_symlink(other / "Pads" / "outside"), rig.presets / "Outside");
    EXPECT_EQ(fs::read_symlink(other / "Pads" / "dangling.h2p"), rig.presets / "gone.h2p");
    EXPECT_TRUE(fs::exists(other / "Pads" / "Soft" / "B.h2p"));
    // symlink_status looks at the entry itself, so even a dangling link left at the old place
    // would count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(rig.presets / "Pads")));
    EXPECT_EQ(rig.sqlite(query), "A|Local\\Pads\nB|Local\\Pads\\Soft\n");

    // A pipe is neither file, folder nor link, and here it makes the move back fail. It sits in a
    // subfolder, so the failure comes from within the tree and not from its top level.
    ASSERT_EQ(::mkfifo((other / "Pads" / "Soft" / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(AM_PresetFileOperations::moveFolder(AM_Presets::DatabaseView(*database), other / "Pads",
                                                  rig.presets / "Pads", error),
              Result::failed);
    EXPECT_EQ(error, std::errc::not_supported);
    EXPECT_FALSE(fs::exists(fs::symlink_status(rig.presets / "Pads"))) << "no partial copy";
    EXPECT_TRUE(fs::exists(other / "Pads" / "Soft" / "B.h2p"));
    EXPECT_TRUE(fs::is_symlink(other / "Pads" / "dangling.h2p"));
    EXPECT_EQ(rig.sqlite(query), "A|Local\\Pads\nB|Local\\Pads\\Soft\n");
    fs::remove_all(other, error);
}

// A target whose name no file system takes is a failure with its reason, never an exception.
TEST(AM_PresetFileOperations, AFolderNameTooLongForTheFileSystemFailsWithItsReason) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/A.h2p", "Bank:\n'A'\n");
    auto database = openReady(rig);
    const std::string rows = rig.sqlite("SELECT name, path FROM presets;");
    std::string name;
    // Each turn adds three bytes, so 86 turns give 258 bytes, above the 255 that common Linux file
    // systems allow for one name, although the name has only 86 characters.
    for (int i = 0; i < 86; ++i)
        name += "\xE9\x9F\xB3";
    std::error_code error;
    EXPECT_EQ(AM_PresetFileOperations::moveFolder(AM_Presets::DatabaseView(*database), rig.presets / "Pads",
                                                  rig.presets / name, error),
              Result::failed);
    EXPECT_EQ(error, std::errc::filename_too_long);
    // The overlong name is now a parent of the target, so the failure must also be reported when
    // the last part of the path is fine.
    EXPECT_EQ(AM_PresetFileOperations::moveFolder(AM_Presets::DatabaseView(*database), rig.presets / "Pads",
                                                  rig.presets / name / "Inner", error),
              Result::failed);
    EXPECT_TRUE(std::filesystem::exists(rig.presets / "Pads" / "A.h2p"));
    EXPECT_EQ(rig.sqlite("SELECT name, path FROM presets;"), rows);
}

} // namespace
