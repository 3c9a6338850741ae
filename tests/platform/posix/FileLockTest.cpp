#include "platform/posix/FileLock.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempFolder.h"

namespace {

TEST(FileLock, TwoLocksOnOneFileConflictInsideOneProcessAndTheFileStays) {
    TempFolder folder("lock");
    const auto path = folder / "db.lock";
    platform::FileLock first(path);
    platform::FileLock second(path);
    ASSERT_TRUE(first.lock());
    EXPECT_FALSE(first.lock()) << "already held";
    EXPECT_FALSE(second.lock());
    EXPECT_TRUE(platform::FileLock::isLockedByAnyone(path));
    first.unlock();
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
        if (child == 0) ::_exit(platform::FileLock(path).lock() ? 0 : 1);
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

} // namespace
