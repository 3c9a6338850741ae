/*
 * Exercises the functions the module exports: the load and unload hooks, the check for write
 * permission, the resolving of shortcuts and two functions that write to the log. They take C
 * strings, so null is passed along with real paths. What they answer is checked against a
 * temporary folder, and what they log through a LogCapture. The permission test runs its question
 * in a child process, because the superuser would get a different answer.
 */
#include "AM_Files/folders/AM_ModuleExports.h"

#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

// The hooks are called out of order and twice in a row: leaving before entering and entering again
// both have to succeed.
TEST(ModuleExports, TheModuleHooksAlwaysSucceed) {
    EXPECT_TRUE(ExitDll());
    EXPECT_TRUE(InitDll());
    EXPECT_TRUE(InitDll());
    EXPECT_TRUE(ExitDll());
}

TEST(ModuleExports, WritePermissionIsJudgedOnTheNearestExistingFolder) {
    TempFolder folder;
    // Neither "not" nor "yet" exists, so the temporary folder above them decides the answer.
    EXPECT_TRUE(checkWritePermissions((folder.path / "not/yet").c_str()));
    EXPECT_TRUE(checkWritePermissions(folder.path.c_str()));
    const fs::path file = folder.write("file", "");
    // A file can't hold "below", yet the answer is true: the check goes up past the file to the
    // folder that contains it.
    EXPECT_TRUE(checkWritePermissions((file / "below").c_str()));
    EXPECT_FALSE(checkWritePermissions(nullptr));
    EXPECT_FALSE(checkWritePermissions(""));
}

// A folder the process may not write into answers false, and so does a path below it that does not exist
// yet. Root may write wherever the mode bits forbid it, so the question is asked by a child process that,
// when it starts as root, first becomes the user "nobody".
TEST(ModuleExports, AFolderWithoutWritePermissionAnswersFalse) {
    TempFolder folder;
    const fs::path locked = folder.path / "locked";
    fs::create_directories(locked);
    // Reading and entering for everyone but writing for no one, so the missing write permission is
    // the only thing that can make the answer false.
    const fs::perms readAndEnter = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder.path, readAndEnter | fs::perms::owner_write); // "nobody" reaches `locked`
    fs::permissions(locked, readAndEnter);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit code 2 means that the child couldn't change its user, which the parent reports
        // apart from a wrong answer (1). Leaving through _exit skips the destructors and the test
        // runner, so the child doesn't clean up the folder its parent still uses.
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
        const bool folderItself = checkWritePermissions(locked.c_str());
        const bool below = checkWritePermissions((locked / "not/yet").c_str());
        ::_exit(folderItself || below ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Undone before the assertions, since a failing one leaves the test at once.
    fs::permissions(locked, readAndEnter | fs::perms::owner_write);
    // A child that died from a signal has no exit code, so this has to hold before the code is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not become \"nobody\"";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a folder without write permission was judged writable";
}

TEST(ModuleExports, ShortcutsResolveToTheirTargetOrToAnEmptyText) {
    TempFolder folder;
    fs::create_directories(folder.path / "target");
    fs::create_symlink(folder.path / "target", folder.path / "Wendelgram.data.lnk");
    const fs::path plain = folder.write("plain.lnk", "not a link");
    LogCapture log;
    EXPECT_EQ(std::string(resolveShortcut((folder.path / "Wendelgram.data.lnk").c_str())),
              (folder.path / "target").string());
    EXPECT_TRUE(
        log.contains("Trying to resolve link called " + (folder.path / "Wendelgram.data.lnk").string()));
    // Drops the messages of the first link, so the next check sees only those for the plain file.
    log.clear();
    EXPECT_EQ(std::string(resolveShortcut(plain.c_str())), "");
    EXPECT_TRUE(log.contains("What we found was: \n") || log.contains("What we found was: ")) << log.text();
    EXPECT_EQ(std::string(resolveShortcut(nullptr)), "");
}

TEST(ModuleExports, TheTestExportsWriteToTheLog) {
    LogCapture log;
    Function1();
    Function2("installer says hi");
    // A null text has to be survived; nothing is expected in the log for it.
    Function2(nullptr);
    EXPECT_TRUE(log.contains("HELLO WORLD!"));
    EXPECT_TRUE(log.contains("Log: installer says hi"));
}
