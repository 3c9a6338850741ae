#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "platform/posix/FileLock.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

// The carry-over of an older data folder while its lock is taken: lookups on any thread go on at once, and
// the carry-over follows on a thread of its own once the lock is free.

namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path) {
    return readFileBytes(path);
}

void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A process of its own that holds the carry-over lock of `user` until release() (or its end).
class LockHolder {
public:
    explicit LockHolder(const fs::path& user) {
        fs::create_directories(user);
        int toChild[2], toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) return;
        child = ::fork();
        if (child == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            platform::FileLock lock(user / ".carry-over.lock");
            const char held = lock.lock() ? 'y' : 'n';
            (void)!::write(toParent[1], &held, 1);
            char end = 0;
            (void)!::read(toChild[0], &end, 1);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        release_ = toChild[1];
        char held = 0;
        holding = ::read(toParent[0], &held, 1) == 1 && held == 'y';
        ::close(toParent[0]);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    void release() {
        if (child <= 0) return;
        ::close(release_);
        ::waitpid(child, nullptr, 0);
        child = -1;
    }
    bool holding = false;

private:
    pid_t child = -1;
    int release_ = -1;
};

template <typename Condition> bool within(std::chrono::seconds limit, Condition condition) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

double secondsOf(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class CarryOverThreads : public ::testing::Test {
protected:
    void SetUp() override { AM_DataFolder::takeUserNotice(); }
    fs::path old() const { return home.pluginFolder() / "Wendelgram.data"; }
    fs::path user() const { return home.userContent(); }
    std::optional<fs::path> find(int32_t type) {
        return SFindDirectory(type, 0, "zivo", "Wendelgram", "", AM_LookupMode::kCreate);
    }
    void makeOld() { TempHome::makeDataFolder(old()); }
    // The carry-over's thread notes the folder as carried after its last move: a test that ends before
    // that would take the folder away under the note.
    void expectNotedAsCarried() {
        EXPECT_TRUE(within(std::chrono::seconds(5), [&] { return fs::exists(user() / ".carried-over"); }));
    }

    TempHome home;
};

} // namespace

// While another process holds the carry-over, a lookup (on a host's thread) does not wait for it: it answers
// the new place at once, and the carry-over follows off that thread once the lock is free.
TEST_F(CarryOverThreads, ALookupNeverWaitsForTheCarryOverLock) {
    makeOld();
    put(old() / "Support/Own.txt", "own");
    put(old() / "UserPresets/Wendelgram/Own.h2p", "preset");
    LockHolder other(user());
    ASSERT_TRUE(other.holding);

    std::optional<fs::path> support;
    EXPECT_LT(secondsOf([&] { support = find(AM_FolderType::kSupport); }), 1.0);
    EXPECT_EQ(support, user() / "Support");
    EXPECT_LT(secondsOf([&] { find(AM_FolderType::kPresets); }), 1.0);
    EXPECT_EQ(textOf(old() / "Support/Own.txt"), "own") << "nothing carried while the lock is held";

    other.release();
    EXPECT_TRUE(within(std::chrono::seconds(20), [&] {
        return textOf(user() / "Support/Own.txt") == "own" &&
               textOf(user() / "UserPresets/Wendelgram/Own.h2p") == "preset";
    }));
    EXPECT_TRUE(within(std::chrono::seconds(5), [&] { return !fs::exists(old() / "Support"); }));
    expectNotedAsCarried();
}

// Lookups on several threads at once while another process holds the lock: none waits, and once the lock is
// free the folder is carried once, whole.
TEST_F(CarryOverThreads, LookupsOnManyThreadsWhileTheLockIsTakenCarryOnce) {
    makeOld();
    for (int i = 0; i < 30; ++i)
        put(old() / ("UserPresets/Wendelgram/P" + std::to_string(i) + ".h2p"), "preset " + std::to_string(i));
    put(old() / "Support/Own.txt", "own");
    LockHolder other(user());
    ASSERT_TRUE(other.holding);
    LogCapture log;

    std::atomic<int> slow{0};
    std::vector<std::thread> lookups;
    for (int t = 0; t < 4; ++t)
        lookups.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                for (const int32_t type : {AM_FolderType::kSupport, AM_FolderType::kPresets})
                    if (secondsOf([&] { find(type); }) > 1.0) ++slow;
        });
    for (std::thread& lookup : lookups)
        lookup.join();
    EXPECT_EQ(slow.load(), 0);

    other.release();
    EXPECT_TRUE(within(std::chrono::seconds(20), [&] { return !fs::exists(old() / "UserPresets"); }));
    EXPECT_TRUE(within(std::chrono::seconds(5), [&] { return !fs::exists(old() / "Support"); }));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(textOf(user() / ("UserPresets/Wendelgram/P" + std::to_string(i) + ".h2p")),
                  "preset " + std::to_string(i));
    EXPECT_EQ(textOf(user() / "Support/Own.txt"), "own");
    expectNotedAsCarried();
    const std::string text = log.text();
    int walks = 0;
    for (std::size_t at = text.find("Carrying the user's folders"); at != std::string::npos;
         at = text.find("Carrying the user's folders", at + 1))
        ++walks;
    EXPECT_EQ(walks, 1) << text;
    EXPECT_EQ(AM_DataFolder::takeUserNotice(), "");
}
