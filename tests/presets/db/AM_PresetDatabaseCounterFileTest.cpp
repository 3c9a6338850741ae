// The holder of a database's lock follows another process's writes whatever stands where the shared change
// counter "<database>.changes" belongs: a process of its own marks presets one by one, and the holder's
// next tick follows each mark.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/ScanPatience.h"

namespace {

namespace fs = std::filesystem;
using AM_Presets::DatabaseState;

constexpr int kMarks = 5;

// Waits until `file` exists; false on time-out or once the other process is gone.
bool waitForFile(const fs::path& file, const std::function<bool()>& partnerGone) {
    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > until || partnerGone()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whether the child `pid` has ended, leaving it to be waited for.
bool childEnded(pid_t pid) {
    siginfo_t info = {};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

bool tickUntilReady(AM_Presets::DatabaseImpl& database) {
    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (database.getLastBroadcastState() != DatabaseState::ready) {
        if (std::chrono::steady_clock::now() > until) return false;
        database.onTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The second process: once the holder is ready, opens the database without the lock and sets the mark of
// the preset `marked` kMarks times, each after the holder has looked. Answers 0 or the step that failed.
int markInTheSecondProcess(const PresetDatabaseRig& rig, const fs::path& marked) {
    const pid_t holder = ::getppid();
    const auto holderGone = [holder] { return ::getppid() != holder; };
    if (!waitForFile(rig.folder / "holder-ready", holderGone)) return 2;
    auto follower = rig.make();
    if (rig.open(*follower)) return 3;
    const auto id = follower->getImpl().presetRows().getPresetID(marked);
    if (!id) return 4;
    for (int round = 0; round < kMarks; ++round) {
        if (!follower->getImpl().favouriteMarks().setMark(follower->getImpl().writeConnection(), *id,
                                                          1 + round % 2))
            return 5;
        std::ofstream(rig.folder / ("marked-" + std::to_string(round))) << "marked";
        if (!waitForFile(rig.folder / ("seen-" + std::to_string(round)), holderGone)) return 6;
    }
    return 0;
}

// Ends the second process when a step of the holder fails before it has waited for it.
struct SecondProcess {
    ~SecondProcess() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Its exit code, or -1 when it did not exit.
    int wait() {
        int status = -1;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t pid = -1;
};

TEST(AM_PresetDatabaseCounterFile, TheHolderFollowsAnotherProcessesMarksWhateverStandsInTheCountersPlace) {
    struct Case {
        const char* kind;
        std::function<void(const fs::path& changes)> make;
    };
    std::vector<Case> cases = {
        {"the counter file itself", [](const fs::path&) {}},
        {"a folder", [](const fs::path& changes) { fs::create_directory(changes); }},
        {"a FIFO", [](const fs::path& changes) { ::mkfifo(changes.c_str(), 0644); }},
        {"a dangling link", [](const fs::path& changes) { fs::create_symlink("nowhere", changes); }},
    };
    if (::geteuid() != 0)
        cases.push_back({"a read-only file", [](const fs::path& changes) {
                             std::ofstream(changes) << "12345678";
                             fs::permissions(changes, fs::perms::owner_read);
                         }});
    for (const Case& each : cases) {
        SCOPED_TRACE(each.kind);
        PresetDatabaseRig rig;
        const fs::path marked = rig.writePreset("a.h2p", "Bank:\n'B'\n");
        each.make(rig.databaseFile.string() + ".changes");

        // Forked before the holder opens anything, so that it inherits neither a connection nor the lock.
        SecondProcess second;
        second.pid = ::fork();
        ASSERT_GE(second.pid, 0);
        if (second.pid == 0) ::_exit(markInTheSecondProcess(rig, marked));
        const pid_t child = second.pid;

        auto holder = rig.make();
        ASSERT_TRUE(rig.open(*holder));
        AM_Presets::DatabaseImpl& held = holder->getImpl();
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*holder));
        ASSERT_TRUE(tickUntilReady(held));
        held.onTimer();
        held.takeForeignChange();
        std::ofstream(rig.folder / "holder-ready") << "ready";

        int followed = 0;
        for (int round = 0; round < kMarks; ++round) {
            if (!waitForFile(rig.folder / ("marked-" + std::to_string(round)),
                             [child] { return childEnded(child); }))
                break;
            held.onTimer();
            followed += held.takeForeignChange() ? 1 : 0;
            std::ofstream(rig.folder / ("seen-" + std::to_string(round))) << "seen";
        }
        EXPECT_EQ(second.wait(), 0) << "the step of the second process that failed";
        EXPECT_EQ(followed, kMarks) << "marks of the other process followed on the holder's tick";
    }
}

} // namespace
