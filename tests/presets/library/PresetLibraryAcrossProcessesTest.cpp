// Two processes share one preset library, as hosts that run plug-ins in processes of their own do: the
// first holds the database's lock, the second saves a preset into "User". The second writes the preset's
// rows itself, and the holder's list shows the preset on its next tick and after a Refresh. The second
// process is forked before the holder opens anything, so that it inherits neither a connection nor the
// lock.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/library/PresetLibraryRig.h"
#include "support/ScanPatience.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSavedName = "From The Other Process";

// Calls `tick` until `done` answers true (at most kScanPatience); false on time-out.
bool tickUntil(const std::function<bool()>& done, const std::function<void()>& tick) {
    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

PresetFileFolder* userFolder(ModulePresetList& list) {
    return dynamic_cast<PresetFileFolder*>(list.getRootFolder()->findFolderByPath("\\User", false));
}

// The second process: once the holder is ready, opens the same library without the lock, saves a preset
// into "User" and finds it listed there. Answers its exit code: 0, or the step that failed.
int saveInTheSecondProcess(PresetLibraryRig& rig, const fs::path& holderReady, const fs::path& saved) {
    if (!tickUntil([&] { return fs::exists(holderReady); }, [] {})) return 2;
    std::unique_ptr<ModulePresetList> list = rig.create("Presets", "main");
    if (!PresetLibraryRig::tickUntilReady(*list)) return 3;
    if (list->getDatabase()->getImpl().holdsLock()) return 4;
    PresetFileFolder* user = userFolder(*list);
    if (user == nullptr) return 5;
    list->showFolder(user, true);
    if (!list->savePreset(kSavedName, true, false, user)) return 6;
    const fs::path file = user->getDirectory() / (std::string(kSavedName) + ".h2p");
    if (!list->getDatabase()->getImpl().getPresetID(file)) return 7;
    list->onTimer();
    if (list->findPresetItem(file) == nullptr) return 8;
    std::ofstream(saved) << "saved";
    return 0;
}

TEST(PresetLibraryAcrossProcesses, APresetSavedWithoutTheLockIsListedByTheHolderOnTheTickAndAfterRefresh) {
    AM_Sqlite::countStatements();
    PresetLibraryRig rig;
    rig.engineState = {'#', 'A', 'M', '=', 'W', 'e', 'n', 'd', 'e', 'l', 'g', 'r', 'a', 'm', '\n'};
    rig.writePreset("Presets/Wendelgram/Pads/Pad.h2p");
    const fs::path holderReady = rig.data / "holder-ready";
    const fs::path saved = rig.data / "saved";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(saveInTheSecondProcess(rig, holderReady, saved));

    std::unique_ptr<ModulePresetList> list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    ASSERT_TRUE(list->getDatabase()->getImpl().holdsLock());
    PresetFileFolder* user = userFolder(*list);
    ASSERT_NE(user, nullptr);
    list->showFolder(user, true);
    ASSERT_TRUE(list->getPresets().empty()) << "\"User\" starts empty";
    std::ofstream(holderReady) << "ready";

    int status = -1;
    const bool ended =
        tickUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, [&] { list->onTimer(); });
    if (!ended) ::kill(child, SIGKILL);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the step of the second process that failed";
    ASSERT_TRUE(fs::exists(saved));

    const fs::path file = user->getDirectory() / (std::string(kSavedName) + ".h2p");
    ASSERT_TRUE(fs::exists(file));
    list->onTimer();
    EXPECT_TRUE(list->getDatabase()->getImpl().getPresetID(file).has_value());
    EXPECT_NE(list->findPresetItem(file), nullptr) << "listed in the shown \"User\" after the tick";

    list->refreshLibrary();
    ASSERT_TRUE(
        tickUntil([&] { return !list->getDatabase()->getImpl().isScanRunning(); }, [&] { list->onTimer(); }));
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    list->showFolder(userFolder(*list), true);
    EXPECT_NE(list->findPresetItem(file), nullptr) << "and after a Refresh";

    // Once nothing changes, the holder's ticks ask the database nothing.
    list->onTimer();
    const std::uint64_t before = AM_Sqlite::statementsRun();
    for (int i = 0; i < 40; ++i)
        list->onTimer();
    EXPECT_EQ(AM_Sqlite::statementsRun(), before);
}

} // namespace
