/*
 * Checks a lock tied to a file path, between two objects in one process, between processes, and
 * where the path cannot serve as a lock file. Constructing a FileLock takes nothing; tryLock tells
 * taken, busy and unusable apart, while lock answers only yes or no. The lock ends with unlock or
 * with the object, and the file itself stays.
 */
#include "platform/posix/FileLock.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempFolder.h"

namespace {

// Two objects conflict even within one process, which fcntl record locks would not give, as those
// belong to the process as a whole.
TEST(FileLock, TwoLocksOnOneFileConflictInsideOneProcessAndTheFileStays) {
    TempFolder folder("lock");
    const auto path = folder / "db.lock";
    platform::FileLock first(path);
    platform::FileLock second(path);
    ASSERT_TRUE(first.lock());
    // The lock is not recursive. The failed second call must not release it either, which the
    // refusal of the other object below shows.
    EXPECT_FALSE(first.lock()) << "already held";
    EXPECT_FALSE(second.lock());
    EXPECT_TRUE(platform::FileLock::isLockedByAnyone(path));
    first.unlock();
    // If unlocking deleted the file, one process could hold a lock on the removed file while
    // another locked a new one of the same name.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(second.lock());
}

TEST(FileLock, AnotherProcessCannotTakeAHeldLockAndGetsItWhenTheHolderEnds) {
    TempFolder folder("lock");
    const auto path = folder / "db.lock";
    platform::FileLock holder(path);
    ASSERT_TRUE(holder.lock());
    const auto childTries = [&] {
        const pid_t child = ::fork();
        // The exit status carries the answer, 0 for a lock taken. _exit skips the exit handlers
        // and buffered output that the child copied from the test program.
        if (child == 0) ::_exit(platform::FileLock(path).lock() ? 0 : 1);
        // Should waitpid fail, -1 remains, which WIFEXITED does not take for a normal exit, so the
        // answer is false.
        int status = -1;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(childTries());
    holder.unlock();
    EXPECT_TRUE(childTries());
}

TEST(FileLock, AFileThatCannotBeOpenedIsNotLocked) {
    platform::FileLock lock("/nonexistent-folder-for-a-lock/db.lock");
    EXPECT_FALSE(lock.lock());
    EXPECT_FALSE(lock.isHeld());
    EXPECT_FALSE(platform::FileLock::isLockedByAnyone("/nonexistent-folder-for-a-lock/db.lock"));
}

// Whatever stands in place of the lock file other than a regular file is refused at once, named, and left
// as it is: a dangling link does not create its target, a link to a file does not lock that file, and a
// FIFO does not hold the caller.
TEST(FileLock, OnlyARegularFileOfItsOwnIsEverALockFile) {
    const struct Case {
        const char* name;
        void (*make)(const std::filesystem::path& lock, const std::filesystem::path& elsewhere);
        const char* failure;
    } cases[] = {
        {"a dangling link",
         [](const auto& lock, const auto& elsewhere) { std::filesystem::create_symlink(elsewhere, lock); },
         "a symbolic link"},
        {"a link to a file",
         [](const auto& lock, const auto& elsewhere) {
             // The temporary object creates the file and gives the lock up at the end of the
             // statement, so the link gets an existing, unlocked target.
             platform::FileLock(elsewhere).lock();
             std::filesystem::create_symlink(elsewhere, lock);
         },
         "a symbolic link"},
        {"a FIFO", [](const auto& lock, const auto&) { ::mkfifo(lock.c_str(), 0644); }, "not a regular file"},
        {"a folder", [](const auto& lock, const auto&) { std::filesystem::create_directory(lock); },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("lock");
        const auto path = folder / "db.lock";
        const auto elsewhere = folder / "elsewhere";
        c.make(path, elsewhere);
        // Taken after make has run, since only the row with a link to a file has a target by then;
        // the later check shows that tryLock did not change this.
        const bool elsewhereExisted = std::filesystem::exists(elsewhere);
        platform::FileLock lock(path);
        EXPECT_EQ(lock.tryLock(), platform::FileLock::Attempt::unusable);
        EXPECT_EQ(lock.failure(), c.failure);
        EXPECT_FALSE(lock.isHeld());
        EXPECT_EQ(std::filesystem::exists(elsewhere), elsewhereExisted) << "nothing created through a link";
        EXPECT_FALSE(platform::FileLock::isLockedByAnyone(path));
        if (elsewhereExisted) {
            EXPECT_TRUE(platform::FileLock(elsewhere).lock()) << "the linked file stays free";
        }
    }
}

TEST(FileLock, AHeldLockIsBusyNotUnusable) {
    TempFolder folder("lock");
    platform::FileLock first(folder / "db.lock");
    platform::FileLock second(folder / "db.lock");
    EXPECT_EQ(first.tryLock(), platform::FileLock::Attempt::taken);
    EXPECT_EQ(second.tryLock(), platform::FileLock::Attempt::busy);
    // Busy is an ordinary outcome, so it leaves no failure text; the unusable cases above do.
    EXPECT_EQ(second.failure(), "");
}

} // namespace
