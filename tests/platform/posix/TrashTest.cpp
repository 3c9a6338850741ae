/*
 * Moves files, folders and links into a trash folder and checks both halves of the result: the
 * entry under files and its description under info. TempHome gives the tests a home of their own,
 * and one test uses a second volume whose trash lies at its top. The file contents are chosen so
 * that they tell which entry ended up under which name. Failures are checked too: the entry has to
 * stay and no info file may remain.
 */
#include "platform/posix/Trash.h"

#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/FileAccess.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// The info file's lines, checked against the freedesktop.org format.
void expectInfo(const fs::path& info, const std::string& recordedPath) {
    const std::string text = readFileBytes(info);
    const std::regex format(
        "\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch match;
    // Matches the whole text, so extra lines or a missing last line break fail as well. The
    // assertion leaves just this helper, and the calling test goes on.
    ASSERT_TRUE(std::regex_match(text, match, format)) << text;
    EXPECT_EQ(match[1].str(), recordedPath);
}

std::string repeatedPiece(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(Trash, FilesFoldersAndLinksMoveIntoTheHomeTrashWithTheirInfo) {
    TempHome home;
    const fs::path work = home.path() / "work";
    fs::create_directories(work / "folder/inner");
    std::ofstream(work / "plain.txt") << "text";
    std::ofstream(work / "folder/inner/x") << "x";
    // Its target is trashed first, so the link dangles by the time it is moved. It has to be moved
    // as a link, without being followed.
    fs::create_symlink(work / "plain.txt", work / "link");
    std::ofstream(work / "name with 100% ü") << "odd";

    platform::moveToTrash(work / "plain.txt");
    platform::moveToTrash(work / "folder");
    platform::moveToTrash(work / "link");
    platform::moveToTrash(work / "name with 100% ü");

    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(readFileBytes(home.trash() / "files/plain.txt"), "text");
    EXPECT_EQ(readFileBytes(home.trash() / "files/folder/inner/x"), "x");
    EXPECT_TRUE(fs::is_symlink(home.trash() / "files/link"));
    expectInfo(home.trash() / "info/plain.txt.trashinfo", (work / "plain.txt").string());
    expectInfo(home.trash() / "info/folder.trashinfo", (work / "folder").string());
    // The recorded path is percent-encoded: a blank becomes %20, the percent sign %25 and the two
    // UTF-8 bytes of ü %C3%BC, while the slashes stay. The file names in the trash keep their
    // plain form.
    expectInfo(home.trash() / "info/name with 100% ü.trashinfo",
               work.string() + "/name%20with%20100%25%20%C3%BC");
    // Only the owner may look into the trash.
    EXPECT_EQ(fs::status(home.trash()).permissions(), fs::perms(0700));
}

TEST(Trash, ANameTakenInTheTrashGetsANumber) {
    TempHome home;
    fs::create_directories(home.path() / "a");
    fs::create_directories(home.path() / "b");
    fs::create_directories(home.path() / "c");
    // Each file holds its folder's letter. The first keeps its name, and the next two get .2 and
    // .3 after the extension.
    for (const char* folder : {"a", "b", "c"}) {
        std::ofstream(home.path() / folder / "take.h2p") << folder;
        platform::moveToTrash(home.path() / folder / "take.h2p");
    }
    EXPECT_EQ(readFileBytes(home.trash() / "files/take.h2p"), "a");
    EXPECT_EQ(readFileBytes(home.trash() / "files/take.h2p.2"), "b");
    EXPECT_EQ(readFileBytes(home.trash() / "files/take.h2p.3"), "c");
    expectInfo(home.trash() / "info/take.h2p.3.trashinfo", (home.path() / "c/take.h2p").string());
}

// Names the file system takes (up to 255 bytes) whose info file's name would not fit: the trash names are
// shortened at a character's boundary, keep the extension and stay unique; the info files keep the whole
// original path.
TEST(Trash, ALongNameIsShortenedInTheTrashAndItsInfoKeepsThePath) {
    TempHome home;
    const std::string cjk = "\xE9\x9F\xB3"; // one character, three bytes
    // The ending .trashinfo takes 10 of the 255 bytes, which leaves 245 for the trash name. With
    // .h2p that is 241 letters, and with .h2p.2 it is 239. Three-byte characters do not fill it:
    // 80 of them and .h2p make 244 bytes, since 81 would make 247; with .h2p.2 just 79 fit, for
    // 243.
    const struct {
        std::string name;
        std::string recorded; // the name as the info file's Path ends
        std::string first;    // its name in the trash
        std::string second;   // the name of a second entry of that name
    } cases[] = {
        {std::string(250, 'p') + ".h2p", std::string(250, 'p') + ".h2p", std::string(241, 'p') + ".h2p",
         std::string(239, 'p') + ".h2p.2"},
        {std::string(251, 'q'), std::string(251, 'q'), std::string(245, 'q'), std::string(243, 'q') + ".2"},
        {repeatedPiece(cjk, 83) + ".h2p", repeatedPiece("%E9%9F%B3", 83) + ".h2p",
         repeatedPiece(cjk, 80) + ".h2p", repeatedPiece(cjk, 79) + ".h2p.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        for (const char* folder : {"a", "b"}) {
            fs::create_directories(home.path() / folder);
            std::ofstream(home.path() / folder / c.name) << folder;
            platform::moveToTrash(home.path() / folder / c.name);
            EXPECT_FALSE(fs::exists(home.path() / folder / c.name));
        }
        EXPECT_EQ(readFileBytes(home.trash() / "files" / c.first), "a");
        EXPECT_EQ(readFileBytes(home.trash() / "files" / c.second), "b");
        expectInfo(home.trash() / "info" / (c.first + ".trashinfo"),
                   (home.path() / "a").string() + "/" + c.recorded);
        expectInfo(home.trash() / "info" / (c.second + ".trashinfo"),
                   (home.path() / "b").string() + "/" + c.recorded);
        // Empties the trash so that the next case starts with all names free again.
        fs::remove_all(home.trash());
    }
}

TEST(Trash, AFailedMoveLeavesTheEntryAndNoInfoBehind) {
    TempHome home;
    // The folder that holds the trash cannot move into its own trash.
    const fs::path share = home.path() / ".local/share";
    fs::create_directories(share);
    std::ofstream(share / "keep") << "keep";
    // A folder cannot be renamed into one of its own subfolders, so the move fails after the trash
    // has been set up.
    EXPECT_THROW(platform::moveToTrash(share), std::system_error);
    EXPECT_EQ(readFileBytes(share / "keep"), "keep");
    // is_empty throws for a missing folder, so this also shows that the info folder was made and
    // the failed entry's file taken out again.
    EXPECT_TRUE(fs::is_empty(home.trash() / "info"));
    EXPECT_THROW(platform::moveToTrash(home.path() / "missing"), std::system_error);
    // A path that ends in .. has no name of its own to use in the trash.
    EXPECT_THROW(platform::moveToTrash(home.path() / ".."), std::system_error);
}

TEST(Trash, ManyEntriesGoAtOnceAndThoseThatCannotStayWithTheirErrors) {
    TempHome home;
    const fs::path share = home.path() / ".local/share";
    fs::create_directories(share);
    fs::create_directories(home.path() / "a");
    fs::create_directories(home.path() / "b");
    std::ofstream(home.path() / "a/take.h2p") << "a";
    std::ofstream(home.path() / "b/take.h2p") << "b";
    // The two entries that must fail stand between two that can move, so a failure may not stop
    // the rest. The errors come back in the order of the paths.
    const std::vector<std::error_code> errors = platform::moveAllToTrash(
        {home.path() / "a/take.h2p", home.path() / "missing", share, home.path() / "b/take.h2p"});
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_FALSE(errors[0]);
    EXPECT_EQ(errors[1], std::errc::no_such_file_or_directory);
    EXPECT_TRUE(errors[2]) << "the folder that holds the trash stays";
    EXPECT_FALSE(errors[3]);
    EXPECT_TRUE(fs::is_directory(share));
    EXPECT_EQ(readFileBytes(home.trash() / "files/take.h2p"), "a");
    // The second file of that name gets .2: the failed entries between them use up no number.
    EXPECT_EQ(readFileBytes(home.trash() / "files/take.h2p.2"), "b");
    expectInfo(home.trash() / "info/take.h2p.2.trashinfo", (home.path() / "b/take.h2p").string());
    EXPECT_FALSE(fs::exists(home.trash() / "info/share.trashinfo")) << "no info without its entry";
}

TEST(Trash, AnEntryOnAnotherVolumeGoesToTheTrashAtTheTopOfThatVolume) {
    const fs::path volume = "/dev/shm";
    TempHome home;
    const auto homeVolume = platform::volumeOf(home.path());
    const auto otherVolume = platform::volumeOf(volume);
    // Skips where the volume is unknown, is the home's own or cannot be written, since the entry
    // would then not go to another volume's trash.
    if (!otherVolume || otherVolume == homeVolume || ::access(volume.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no second writable volume";
    // The volume is shared with other programs, so the process id keeps the name from meeting
    // theirs.
    const std::string name = "wendelgram-trash-" + std::to_string(::getpid());
    std::ofstream(volume / name) << "elsewhere";
    const fs::path trash = volume / (".Trash-" + std::to_string(::getuid()));
    platform::moveToTrash(volume / name);
    EXPECT_FALSE(fs::exists(volume / name));
    EXPECT_EQ(readFileBytes(trash / "files" / name), "elsewhere");
    // On such a volume the path is recorded relative to the volume's top, so just the name is left
    // here.
    expectInfo(trash / "info" / (name + ".trashinfo"), name);
    EXPECT_FALSE(fs::exists(home.trash() / "files" / name));
    // Removes just the test's own two files, because the trash there may hold other entries of the
    // user.
    fs::remove(trash / "files" / name);
    fs::remove(trash / "info" / (name + ".trashinfo"));
}
