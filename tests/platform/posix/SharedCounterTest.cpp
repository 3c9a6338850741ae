/*
 * Checks a count kept in a file that several processes share, while other processes truncate,
 * replace, rename or remove that file. The steps run in forked children, because a fault on a
 * mapped page would otherwise end the whole test program. A child reports through its exit status,
 * which the parent turns back into expectations. bump() answers the count before its own step, so
 * a bump that returns 41 leaves 42 in the file.
 */
#include "platform/posix/SharedCounter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs `body` in a process of its own and answers its wait status: a failed expectation there exits 1, a
// signal (SIGBUS from a mapped page past the file's end) shows as such.
int statusOfProcess(const std::function<void()>& body) {
    // The child gets a copy of the test's state, so failures recorded there do not reach the
    // parent and have to travel in the exit code. It leaves by _exit, which runs no exit handlers
    // and no destructors of objects copied from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // If waitpid fails, this stays -1, which expectEndedWell does not take for a normal exit.
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

// Both expectations are needed: the first names the signal, the second also catches an exit code
// other than 0.
void expectEndedWell(int status) {
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a step of the process failed";
}

// What another process does to the file: waited for, so the next step sees it done.
void inAnotherProcess(const std::function<void()>& change) {
    expectEndedWell(statusOfProcess(change));
}

// Writes the eight bytes in the machine's own order. The stream is a temporary, so the file is
// closed and complete when the function returns.
void writeCount(const fs::path& file, std::uint64_t count) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&count), sizeof count);
}

// Puts a new file holding `count` in the counter's place, as a rename does.
void replaceWith(const fs::path& path, std::uint64_t count) {
    // The new file lies in the same folder, so the rename stays within one file system and swaps
    // the files in one step.
    const fs::path beside = path.string() + ".new";
    writeCount(beside, count);
    fs::rename(beside, path);
}

// A new counter opens the path itself, so it reads the file the path names now, even if the
// counter under test still held an older one.
std::uint64_t countSeenAfresh(const fs::path& path) {
    platform::SharedCounter fresh;
    EXPECT_TRUE(fresh.open(path));
    return fresh.load();
}

TEST(SharedCounter, AFileCutShortReplacedOrRemovedByAnotherProcessIsCountedOnWithoutACrash) {
    TempFolder folder("counter");
    const fs::path path = folder / "presets.db.changes";
    // ASSERT_TRUE leaves just this lambda. The failure it recorded then makes the child exit with
    // 1.
    expectEndedWell(statusOfProcess([&] {
        platform::SharedCounter counter;
        ASSERT_TRUE(counter.open(path));
        counter.bump();
        counter.bump();
        EXPECT_EQ(counter.load(), 2u);

        inAnotherProcess([&] { ::truncate(path.c_str(), 0); });
        EXPECT_EQ(counter.load(), 0u) << "an empty file counts as zero";
        // The bump has to give the empty file room for a count again: it starts from 0 and leaves
        // 1, which the fresh counter confirms.
        EXPECT_EQ(counter.bump(), 0u);
        EXPECT_EQ(countSeenAfresh(path), 1u);

        inAnotherProcess([&] { replaceWith(path, 41); });
        EXPECT_EQ(counter.load(), 41u) << "the file the path names now";
        EXPECT_EQ(counter.bump(), 41u);
        EXPECT_EQ(countSeenAfresh(path), 42u) << "seen by the processes that open the new file";

        inAnotherProcess([&] { fs::remove(path); });
        // After the removal the path names nothing, so the bump creates the file and counts from 0
        // once more.
        EXPECT_EQ(counter.bump(), 0u) << "made again";
        EXPECT_EQ(countSeenAfresh(path), 1u);
        EXPECT_TRUE(counter.isOpen());
    }));
}

// A file renamed away keeps a name, so the open file alone does not tell that the path names another one
// now: the path is looked at again within a second.
TEST(SharedCounter, AFileRenamedAwayIsLeftForTheOneThePathNamesWithinTheLookInterval) {
    TempFolder folder("counter");
    const fs::path path = folder / "presets.db.changes";
    platform::SharedCounter counter;
    ASSERT_TRUE(counter.open(path));
    counter.bump();
    inAnotherProcess([&] {
        fs::rename(path, folder / "presets.db.changes.old");
        writeCount(path, 7);
    });
    // The extra 50 ms put the next call past the interval, so it has to look at the path again and
    // find the 7.
    std::this_thread::sleep_for(platform::SharedCounter::kPathLookInterval + std::chrono::milliseconds(50));
    EXPECT_EQ(counter.load(), 7u);
    EXPECT_EQ(counter.bump(), 7u);
    EXPECT_EQ(countSeenAfresh(path), 8u);
}

TEST(SharedCounter, AProcessCountsOnWhileAnotherCutsAndReplacesTheFileOverAndOver) {
    TempFolder folder("counter");
    const fs::path path = folder / "presets.db.changes";
    const fs::path done = folder / "done";
    writeCount(path, 0);
    const pid_t vandal = ::fork();
    if (vandal == 0) {
        // Each round leaves the file empty for about 200 microseconds, then either grows it to
        // eight zero bytes or, in rounds 49, 99 and so on up to 299, renames a new file over it.
        // The counter can thus meet a file that is too short, zeroed or exchanged.
        for (int round = 0; round < 300; ++round) {
            ::truncate(path.c_str(), 0);
            ::usleep(200);
            if (round % 50 == 49)
                replaceWith(path, static_cast<std::uint64_t>(round));
            else
                ::truncate(path.c_str(), sizeof(std::uint64_t));
        }
        std::ofstream(done) << "done";
        ::_exit(0);
    }
    expectEndedWell(statusOfProcess([&] {
        platform::SharedCounter counter;
        counter.open(path);
        // The count cannot be foretold while the file keeps changing, so the values are ignored
        // and what matters is that the process ends well. The upper bound ends the loop even if
        // the done file does not appear.
        for (int i = 0; i < 1000000 && !fs::exists(done); ++i) {
            counter.bump();
            counter.load();
        }
    }));
    int status = -1;
    ::waitpid(vandal, &status, 0);
}

TEST(SharedCounter, BumpsOfTwoProcessesAtOnceAreAllCounted) {
    TempFolder folder("counter");
    const fs::path path = folder / "presets.db.changes";
    constexpr int kBumps = 2000;
    const auto bumper = [&] {
        platform::SharedCounter counter;
        ASSERT_TRUE(counter.open(path));
        for (int i = 0; i < kBumps; ++i)
            counter.bump();
    };
    // Opened before the fork, so the counter's file is already there when both processes start to
    // bump it.
    platform::SharedCounter watcher;
    ASSERT_TRUE(watcher.open(path));
    // Forked by hand because statusOfProcess waits for its child: the two bumpers would otherwise
    // run one after the other.
    const pid_t other = ::fork();
    if (other == 0) {
        bumper();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    expectEndedWell(statusOfProcess(bumper));
    int status = -1;
    ::waitpid(other, &status, 0);
    expectEndedWell(status);
    // Two processes with 2000 bumps each make 4000. A lost update would leave less.
    EXPECT_EQ(watcher.load(), 2u * kBumps);
}

// Whatever stands at the counter's path that is not a regular file of its own: no count, nothing written
// and nothing made through it, and no wait.
TEST(SharedCounter, APathThatNamesNoRegularFileOfItsOwnGivesNoCountAndIsLeftAsItIs) {
    struct Case {
        const char* kind;
        std::function<void(const fs::path& path, const fs::path& other)> make;
        std::string otherBytes; // what `other` holds before and after, when it is a file
    };
    std::vector<Case> cases = {
        {"a link to a two-byte file",
         [](const fs::path& path, const fs::path& other) {
             // Two bytes are fewer than a count needs, so a counter that followed the link and
             // made room would show in the file's size.
             std::ofstream(other) << "ab";
             fs::create_symlink(other, path);
         },
         "ab"},
        {"a link to a longer file",
         [](const fs::path& path, const fs::path& other) {
             // Longer than the eight bytes of a count: writing through the link would keep the
             // size, and just the comparison of the text would show it.
             std::ofstream(other) << "the user's own text";
             fs::create_symlink(other, path);
         },
         "the user's own text"},
        {"a dangling link",
         [](const fs::path& path, const fs::path& other) { fs::create_symlink(other, path); }, ""},
        {"a link to a folder",
         [](const fs::path& path, const fs::path& other) {
             fs::create_directory(other);
             fs::create_directory_symlink(other, path);
         },
         ""},
        {"a folder", [](const fs::path& path, const fs::path&) { fs::create_directory(path); }, ""},
        {"a FIFO", [](const fs::path& path, const fs::path&) { ::mkfifo(path.c_str(), 0644); }, ""},
    };
    // Root may write the file whatever its permission bits say, so opening would succeed and the
    // case would prove nothing.
    if (::geteuid() != 0)
        cases.push_back({"a read-only file",
                         [](const fs::path& path, const fs::path&) {
                             writeCount(path, 7);
                             fs::permissions(path, fs::perms::owner_read);
                         },
                         ""});
    for (const Case& each : cases) {
        SCOPED_TRACE(each.kind);
        TempFolder folder("counter");
        const fs::path path = folder / "presets.db.changes";
        const fs::path other = folder / "elsewhere";
        each.make(path, other);
        platform::SharedCounter counter;
        EXPECT_FALSE(counter.open(path));
        EXPECT_FALSE(counter.isOpen());
        EXPECT_EQ(counter.bump(), 0u);
        EXPECT_EQ(counter.load(), 0u);
        // Neither bump() nor load() may open the path later on, after open() has refused it.
        EXPECT_FALSE(counter.isOpen());
        if (!each.otherBytes.empty()) {
            EXPECT_EQ(fs::file_size(other), each.otherBytes.size()) << "not grown";
            std::string bytes;
            std::getline(std::ifstream(other), bytes);
            EXPECT_EQ(bytes, each.otherBytes);
        } else if (fs::is_symlink(path) && !fs::exists(path)) {
            // exists(path) follows the link and fails for the dangling one. symlink_status looks
            // at the target's own name, so it would find anything created there.
            EXPECT_FALSE(fs::exists(fs::symlink_status(other))) << "nothing made where the link points";
        }
    }
}

} // namespace
