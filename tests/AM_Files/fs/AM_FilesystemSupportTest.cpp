/*
 * Exercises the file operations on real temporary folders: copying and moving whole trees,
 * creating folders, permissions, links, listings, the trash and the file manager. Most of the tree
 * tests start from makeTree, whose links would give away an operation that follows them.
 * Operations must be all or nothing: after a failure the source is whole and the destination is as
 * it was before. The tests across volumes need a second writable volume, which otherVolumeFolder
 * looks for, and are skipped where there is none.
 */
#include "AM_Files/fs/AM_FilesystemSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using namespace AM_FilesystemSupport;

// A small tree: two files, a nested folder, a link to a file and a link back up to the top.
void makeTree(const fs::path& top) {
    // Makes all the folders at once, since the files and links below need their parent folders to
    // exist.
    fs::create_directories(top / "a/b/c");
    std::ofstream(top / "one.txt") << "one";
    std::ofstream(top / "a/b/c/deep.txt") << "deep";
    // The target is stored as a relative text, so a copied link leads to the "one.txt" of the copy
    // and not to that of the source.
    fs::create_symlink("one.txt", top / "link-to-file");
    // Seen from "a/b", the folder the link is in, "../.." is the top of the tree. Code that
    // followed this link would go round in a circle.
    fs::create_symlink("../..", top / "a/b/up");
}

// A writable folder on another volume than the temporary folder, when the machine has one.
std::optional<fs::path> otherVolumeFolder() {
    // Asks three things in turn: whether the volumes can be compared at all (an empty answer means
    // that a path is missing), whether they really differ, and whether the process may write
    // there. Any no gives an empty answer, and the caller skips its test.
    const fs::path shm = "/dev/shm";
    const auto same = pathsOnSameVolume(shm, fs::temp_directory_path());
    if (!same || *same || ::access(shm.c_str(), W_OK) != 0) return std::nullopt;
    return shm;
}

std::string read(const fs::path& path) {
    return readFileBytes(path);
}

} // namespace

TEST(CopyRecursive, CopiesATreeWithLinksAsLinksAndRefusesAnExistingDestination) {
    TempFolder folder;
    makeTree(folder.path / "source");
    ASSERT_TRUE(copyRecursive(folder.path / "source", folder.path / "copy"));
    EXPECT_EQ(read(folder.path / "copy/one.txt"), "one");
    EXPECT_EQ(read(folder.path / "copy/a/b/c/deep.txt"), "deep");
    EXPECT_TRUE(fs::is_symlink(folder.path / "copy/a/b/up"));
    // The text of the link is compared, not where it leads, because a rewritten absolute target
    // would lead back into the source.
    EXPECT_EQ(fs::read_symlink(folder.path / "copy/a/b/up"), "../..");
    EXPECT_EQ(fs::read_symlink(folder.path / "copy/link-to-file"), "one.txt");

    fs::create_directories(folder.path / "taken");
    // An existing folder is refused even when it is empty. The copy neither merges into it nor
    // puts the source inside it.
    EXPECT_FALSE(copyRecursive(folder.path / "source", folder.path / "taken"));
    EXPECT_TRUE(fs::is_empty(folder.path / "taken"));
    EXPECT_FALSE(copyRecursive(folder.path / "missing", folder.path / "new"));
    EXPECT_FALSE(fs::exists(folder.path / "new"));
}

TEST(CopyRecursive, ACopyIntoItsOwnSourceHoldsTheSourceAsItWas) {
    TempFolder folder;
    fs::create_directories(folder.path / "source/inner");
    folder.write("source/one.txt", "one");
    folder.write("source/inner/two.txt", "two");
    // The destination lies two levels down in the source, so the copy shows up in the tree while
    // that tree is still being read. What is to be copied has to be settled without it, or the
    // copy would go on into itself.
    ASSERT_TRUE(copyRecursive(folder.path / "source", folder.path / "source/inner/copy"));
    EXPECT_EQ(read(folder.path / "source/inner/copy/one.txt"), "one");
    EXPECT_EQ(read(folder.path / "source/inner/copy/inner/two.txt"), "two");
    EXPECT_FALSE(fs::exists(folder.path / "source/inner/copy/inner/copy")) << "never a copy of the copy";
}

TEST(CopyRecursive, CopiesASingleFileOrLink) {
    TempFolder folder;
    folder.write("file.txt", "content");
    fs::create_symlink(folder.path / "source", folder.path / "dir-link");
    fs::create_directories(folder.path / "source");
    EXPECT_TRUE(copyRecursive(folder.path / "file.txt", folder.path / "copy.txt"));
    EXPECT_EQ(read(folder.path / "copy.txt"), "content");
    // The link leads to a folder, and still the link is what gets copied, not the folder.
    EXPECT_TRUE(copyRecursive(folder.path / "dir-link", folder.path / "link-copy"));
    EXPECT_TRUE(fs::is_symlink(folder.path / "link-copy"));
    // The first copy is now in the way, so the same call that succeeded before has to fail.
    EXPECT_FALSE(copyRecursive(folder.path / "file.txt", folder.path / "copy.txt"));
}

TEST(MovePath, RenamesWithoutEverReplacing) {
    TempFolder folder;
    makeTree(folder.path / "source");
    folder.write("keep.txt", "kept");
    // The destination is taken by a file, so nothing may happen on either side: the file keeps its
    // text and the source stays in its place.
    EXPECT_FALSE(movePath(folder.path / "source", folder.path / "keep.txt"));
    EXPECT_EQ(read(folder.path / "keep.txt"), "kept");
    EXPECT_TRUE(fs::exists(folder.path / "source/one.txt"));
    ASSERT_TRUE(movePath(folder.path / "source", folder.path / "moved"));
    EXPECT_FALSE(fs::exists(folder.path / "source"));
    EXPECT_EQ(read(folder.path / "moved/a/b/c/deep.txt"), "deep");
}

TEST(MovePath, AcrossVolumesCopiesTheTreeAndRemovesTheSource) {
    const auto other = otherVolumeFolder();
    if (!other) GTEST_SKIP() << "no second writable volume";
    TempFolder folder;
    makeTree(folder.path / "source");
    // The process number keeps two test runs at the same time apart, since this folder is shared
    // and lies outside the temporary one.
    const fs::path target = *other / ("wendelgram-move-" + std::to_string(::getpid()));
    fs::remove_all(target);
    // A rename can't cross from one volume to another, so the move has to copy the tree and then
    // remove the source.
    EXPECT_TRUE(movePath(folder.path / "source", target));
    EXPECT_FALSE(fs::exists(folder.path / "source"));
    EXPECT_EQ(read(target / "a/b/c/deep.txt"), "deep");
    EXPECT_TRUE(fs::is_symlink(target / "a/b/up"));
    // The temporary folder doesn't cover the other volume, so the target has to be cleared by
    // hand.
    fs::remove_all(target);
}

// An entry that cannot be copied (a named pipe) makes a copy fail part of the way: the partial copy goes,
// the error tells why, and the source and what stood at the destination stay as they were.
TEST(CopyWhole, ACopyThatFailsRemovesWhatItMadeAndSaysWhy) {
    TempFolder folder;
    makeTree(folder.path / "source");
    // One pipe sits deep in the tree, so that the copy fails after it may have made other entries,
    // and one stands alone as the source itself.
    for (const char* pipe : {"source/a/b/pipe", "pipe"})
        ASSERT_EQ(::mkfifo((folder.path / pipe).c_str(), 0600), 0);
    EXPECT_EQ(copyWhole(folder.path / "source", folder.path / "copy"), std::errc::not_supported);
    // Asks for the status of the entry itself. A plain exists() follows links, so it would miss a
    // dangling link left at the destination.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path / "copy")));
    EXPECT_EQ(copyWhole(folder.path / "pipe", folder.path / "pipe-copy"), std::errc::not_supported);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path / "pipe-copy")));
    folder.write("taken.txt", "kept");
    // An existing destination has its own error, and the clean-up after a failure must not remove
    // a file that the copy didn't make.
    EXPECT_EQ(copyWhole(folder.path / "source/one.txt", folder.path / "taken.txt"), std::errc::file_exists);
    EXPECT_EQ(read(folder.path / "taken.txt"), "kept");
    EXPECT_EQ(read(folder.path / "source/a/b/c/deep.txt"), "deep");
    EXPECT_TRUE(fs::is_fifo(folder.path / "source/a/b/pipe"));
}

// Across volumes a move copies links as links, a dangling one too, and a failed copy leaves the source
// whole and nothing at the target.
TEST(MovePath, AcrossVolumesLinksStayLinksAndAFailedCopyLeavesNothingBehind) {
    const auto other = otherVolumeFolder();
    if (!other) GTEST_SKIP() << "no second writable volume";
    TempFolder folder;
    makeTree(folder.path / "source");
    fs::create_directories(folder.path / "outside");
    folder.write("outside/big.txt", "not copied");
    // Leads out of the tree to a folder with a file in it. Following the link would bring
    // "big.txt" along as a real file.
    fs::create_directory_symlink(folder.path / "outside", folder.path / "source/outside-link");
    fs::create_symlink(folder.path / "gone", folder.path / "source/dangling");
    const fs::path target = *other / ("wendelgram-move-links-" + std::to_string(::getpid()));
    fs::remove_all(target);
    ASSERT_EQ(moveWhole(folder.path / "source", target), std::error_code());
    EXPECT_EQ(fs::read_symlink(target / "outside-link"), folder.path / "outside");
    EXPECT_EQ(fs::read_symlink(target / "dangling"), folder.path / "gone");
    EXPECT_FALSE(fs::exists(folder.path / "source"));

    // The way back crosses the volumes too. It also frees the target, so that whatever is found
    // there after the failed move below can only come from that move.
    ASSERT_EQ(moveWhole(target, folder.path / "source"), std::error_code());
    // The pipe can't be copied, so this move has to fail although the same tree has just been
    // moved twice.
    ASSERT_EQ(::mkfifo((folder.path / "source/a/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(movePath(folder.path / "source", target));
    // Looks at the entry itself, so even a leftover link without a target would count.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_EQ(read(folder.path / "source/a/b/c/deep.txt"), "deep");
    EXPECT_TRUE(fs::is_symlink(folder.path / "source/dangling"));
    EXPECT_TRUE(fs::is_fifo(folder.path / "source/a/pipe"));
}

TEST(EnsureDirectory, CreatesMissingFoldersAndRefusesAFileInTheWay) {
    TempFolder folder;
    EXPECT_TRUE(ensureDirectory(folder.path / "x/y/z"));
    EXPECT_TRUE(fs::is_directory(folder.path / "x/y/z"));
    // A folder that is already there counts as success, so callers needn't check first.
    EXPECT_TRUE(ensureDirectory(folder.path / "x/y/z"));
    folder.write("file", "");
    EXPECT_FALSE(ensureDirectory(folder.path / "file"));
    // The file stands in the middle of the path, where a folder would be needed.
    EXPECT_FALSE(ensureDirectory(folder.path / "file/below"));
}

TEST(Permissions, BitsAreNamedInOrder) {
    // Each name is followed by a space, including the last one; only the two texts that stand for
    // the whole value have none. A full group of three is shortened: 0x1ED is octal 755, so the
    // owner's 7 becomes "owner_all", while each 5 is spelled out as read and exe.
    struct Case {
        std::uint32_t bits;
        const char* text;
    } cases[] = {
        {0x1FF, "owner_all group_all others_all "},
        {0x1B6, "owner_read owner_write group_read group_write others_read others_write "},
        {0x1ED, "owner_all group_read group_exe others_read others_exe "},
        {0, "no_perms"},
        {0xFFFF, "perms_not_known"},
        {0x4000 | 0x800 | 0x400 | 0x200 | 0x1000 | 0x2000,
         "symlink_perms set_uid_on_exe set_gid_on_exe sticky_bit add_perms remove_perms "},
    };
    // The bits are printed in hexadecimal when a case fails, as they are written in the table.
    for (const Case& c : cases)
        EXPECT_EQ(permissionsToString(c.bits), c.text) << std::hex << c.bits;
}

TEST(Permissions, FixingGivesTheOwnerWriteAccessAndLeavesUsableEntriesAlone) {
    TempFolder folder;
    const fs::path file = folder.write("readonly.txt", "x");
    fs::permissions(file, fs::perms(0444));
    EXPECT_TRUE(fixPermissions(file));
    // Only the owner's write bit is added: 0444 becomes 0644, and the group and the others get
    // nothing new.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
    fs::create_directories(folder.path / "dir");
    fs::permissions(folder.path / "dir", fs::perms(0750));
    EXPECT_TRUE(fixPermissions(folder.path / "dir"));
    // The owner can already write here, so the mode has to stay exactly 0750.
    EXPECT_EQ(fs::status(folder.path / "dir").permissions(), fs::perms(0750));
    LogCapture log;
    EXPECT_FALSE(fixPermissions(folder.path / "missing"));
    EXPECT_TRUE(log.contains("Error: Failed to fix permissions for '"));
}

TEST(ResolveLink, ALinkGivesItsTargetAndWhatItIs) {
    TempFolder folder;
    folder.write("file.txt", "");
    fs::create_directories(folder.path / "dir");
    fs::create_symlink(folder.path / "file.txt", folder.path / "to-file.lnk");
    fs::create_symlink(folder.path / "dir", folder.path / "to-dir.lnk");
    fs::create_symlink(folder.path / "gone", folder.path / "broken.lnk");
    // The last two cases aren't links. They give no target and count as not resolved, but a real
    // folder is still reported as one.
    struct Case {
        const char* name;
        std::optional<fs::path> target;
        bool resolved;
        bool isDirectory;
    } cases[] = {
        {"to-file.lnk", folder.path / "file.txt", true, false},
        {"to-dir.lnk", folder.path / "dir", true, true},
        {"broken.lnk", std::nullopt, false, false},
        {"file.txt", std::nullopt, false, false},
        {"dir", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        bool resolved = true;
        // Starts as the opposite of what is expected, so the check passes only if the function
        // sets the value in every case, even when it finds no target.
        bool isDirectory = !c.isDirectory;
        EXPECT_EQ(resolveLink(folder.path / c.name, resolved, isDirectory), c.target) << c.name;
        EXPECT_EQ(resolved, c.resolved) << c.name;
        EXPECT_EQ(isDirectory, c.isDirectory) << c.name;
    }
}

TEST(SplitFirstElement, SplitsOffTheFirstElement) {
    // The rest never ends in a slash: "a/b/c/" gives "a" and "b/c". In an absolute path the root
    // is the first element, so "/usr/share" gives "/" and "usr/share", which is relative.
    struct Case {
        fs::path path;
        fs::path first;
        fs::path rest;
    } cases[] = {
        {"Presets", "Presets", ""},
        {"Presets/", "Presets", ""},
        {"a/b/c", "a", "b/c"},
        {"a/b/c/", "a", "b/c"},
        {"/usr/share", "/", "usr/share"},
        {"", "", ""},
        {"/", "/", ""},
    };
    for (const Case& c : cases) {
        const auto [first, rest] = splitFirstElement(c.path);
        EXPECT_EQ(first, c.first) << c.path;
        EXPECT_EQ(rest, c.rest) << c.path;
    }
}

TEST(ListDirectory, ListsVisibleEntriesInNaturalOrder) {
    TempFolder folder;
    // The names differ in case and in the length of their numbers. Sorted by character, "Take 10"
    // would come before "take 9" and "B" before "a"; the natural order compares the numbers as
    // numbers and ignores case.
    for (const char* name : {"Take 10", "take 9", "Take 1", ".hidden", "B", "a"})
        folder.write(name, "");
    fs::create_directories(folder.path / "Folder 2");
    fs::create_directories(folder.path / ".cache");
    std::vector<fs::path> expected;
    for (const char* name : {"a", "B", "Folder 2", "Take 1", "take 9", "Take 10"})
        expected.push_back(folder.path / name);
    EXPECT_EQ(listDirectory(folder.path), expected);
    // A folder path that itself starts with '.' hides nothing: the filter looks at entry names.
    fs::create_directories(folder.path / ".config/x");
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow. The relative path ".config" works only from inside the
    // temporary folder.
    const fs::path workingFolder = fs::current_path();
    fs::current_path(folder.path);
    EXPECT_EQ(listDirectory(".config"), std::vector<fs::path>{fs::path(".config") / "x"});
    // Counts the five visible files. "Folder 2" is listed above but isn't a file, and the hidden
    // entries are left out.
    EXPECT_EQ(countFiles(folder.path), 5);
    // Listing a file gives an empty list, just as listing a missing folder does, so the result
    // alone can't tell these cases from an empty folder.
    EXPECT_TRUE(listDirectory(folder.path / "a").empty());
    EXPECT_EQ(countFiles(folder.path / "a"), 0);
    EXPECT_TRUE(listDirectory(folder.path / "missing").empty());
    fs::current_path(workingFolder);
}

TEST(Volumes, PathsAreComparedByTheVolumeThatHoldsThem) {
    TempFolder folder;
    fs::create_directories(folder.path / "a");
    EXPECT_EQ(pathsOnSameVolume(folder.path, folder.path / "a"), true);
    // A missing path lies on no known volume, so the answer is left open and isn't false.
    EXPECT_EQ(pathsOnSameVolume(folder.path, folder.path / "missing"), std::nullopt);
    if (const auto other = otherVolumeFolder()) {
        EXPECT_EQ(pathsOnSameVolume(folder.path, *other), false);
    }
}

TEST(RecycleBin, MovesIntoTheTrashAndReportsAFailureWithoutDeleting) {
    TempHome home;
    const fs::path file = home.path() / "work/take.h2p";
    // The folder has to be made first, as the stream that writes the preset won't create it.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "preset";
    ASSERT_TRUE(moveToRecycleBin(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read(home.trash() / "files/take.h2p"), "preset");
    // The trash keeps two entries for one item: the item in "files" and, under the same name with
    // ".trashinfo" added, the record of it in "info".
    EXPECT_TRUE(fs::exists(home.trash() / "info/take.h2p.trashinfo"));

    LogCapture log;
    const fs::path kept = home.path() / "work/kept.h2p";
    std::ofstream(kept) << "kept";
    // Replaces the folder for trashed items with a file, so the next item has nowhere to go.
    fs::remove_all(home.trash() / "files");
    std::ofstream(home.trash() / "files") << "a file where the trash's folder belongs";
    EXPECT_FALSE(moveToRecycleBin(kept));
    // When the trash can't take the item, it has to stay where it was; deleting it instead would
    // lose the user's work.
    EXPECT_EQ(read(kept), "kept");
    EXPECT_TRUE(log.contains("Error: Could not move " + kept.string() + " to the trash"));
}

TEST(Reveal, OpensTheFolderThatHoldsTheEntry) {
    TempFolder folder;
    const fs::path bin = folder.path / "bin";
    fs::create_directories(bin);
    const fs::path record = folder.path / "opened.txt";
    // Stands in for the real opener and records the path it is given. It writes to a second name
    // and then renames it, so the wait below never sees a half-written record. The rename is
    // called as /bin/mv because the PATH set below holds only this folder.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string()
                                    << ".tmp'\n/bin/mv '" << record.string() << ".tmp' '" << record.string()
                                    << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms(0755));
    // Copied into a string at once, since setenv may make the pointer from getenv invalid. A PATH
    // that wasn't set is treated as empty.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    const fs::path item = folder.write("preset.h2p", "");
    // The three results are kept in variables and checked only after the old PATH is back.
    const bool revealed = revealFileOrFolder(item);
    // Starts after the call that succeeds, so only the two failing calls can supply the error
    // message.
    LogCapture log;
    const bool missing = revealFileOrFolder(folder.path / "missing.h2p");
    ::setenv("PATH", "/nonexistent", 1);
    // The entry exists, but PATH now names no folder with an opener in it, so the call has to
    // report that nothing was started.
    const bool withoutOpener = revealFileOrFolder(item);
    ::setenv("PATH", oldPath.c_str(), 1);

    EXPECT_TRUE(revealed);
    // The opener is a process of its own and may still be running when the call returns. The loop
    // waits for its record up to 500 times 10 ms, about 5 seconds, and ends as soon as the file
    // appears.
    for (int wait = 0; wait < 500 && !fs::exists(record); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The recorded argument is the folder that holds "preset.h2p", not the path of the file.
    EXPECT_EQ(read(record), folder.path.string());
    EXPECT_FALSE(missing);
    EXPECT_FALSE(withoutOpener);
    EXPECT_TRUE(log.contains("ERROR revealing file or folder '"));
}
