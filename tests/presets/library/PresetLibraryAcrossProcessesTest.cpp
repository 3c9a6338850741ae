// Two processes share one preset library, as hosts that run plug-ins in processes of their own do: the
// first holds the database's lock, the second saves a preset into "User". The second writes the preset's
// rows itself, and the holder's list shows the preset on its next tick and after a Refresh. Each save of
// the other process shows at once in a list with a selected preset, whichever process holds the lock. The
// second process is forked before the first opens anything, so that it inherits neither a connection nor
// the lock.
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
    if (!list->saving().savePreset(kSavedName, true, false, user)) return 6;
    const fs::path file = user->getDirectory() / (std::string(kSavedName) + ".h2p");
    if (!list->getDatabase()->getImpl().presetRows().getPresetID(file)) return 7;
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
    EXPECT_TRUE(list->getDatabase()->getImpl().presetRows().getPresetID(file).has_value());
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

// ---- Every save at once in a list with a selection, in either role

// The steps of the two processes, told by files in the data folder.
struct Handshake {
    fs::path folder;
    fs::path at(const std::string& step) const { return folder / step; }
    void tell(const std::string& step) const { std::ofstream(at(step)) << step; }
    bool await(const std::string& step, const std::function<void()>& tick) const {
        return tickUntil([&] { return fs::exists(at(step)); }, tick);
    }
};

constexpr const char* kSaves[] = {"Other One", "Other Two"};

// The other process: opens the library (first, when it is to hold the lock), then saves kSaves into "User"
// one by one, each once the first process has seen the one before. Answers 0, or the step that failed.
int saveEachInTheOtherProcess(PresetLibraryRig& rig, const Handshake& steps, bool holds) {
    if (!holds && !steps.await("first-open", [] {})) return 2;
    std::unique_ptr<ModulePresetList> list = rig.create("Presets", "main");
    if (!PresetLibraryRig::tickUntilReady(*list)) return 3;
    if (list->getDatabase()->getImpl().holdsLock() != holds) return 4;
    if (holds) steps.tell("other-open");
    const auto tick = [&] { list->onTimer(); };
    if (!steps.await("first-ready", tick)) return 5;
    for (const char* name : kSaves) {
        PresetFileFolder* user = userFolder(*list);
        if (user == nullptr) return 6;
        if (!list->saving().savePreset(name, true, true, user)) return 7;
        steps.tell(std::string("saved ") + name);
        if (!steps.await(std::string("seen ") + name, tick)) return 8;
    }
    return 0;
}

// The first process's list shows "User" with its own preset loaded and selected, and the inspector reads
// that preset's tags, as the editor does (the last time before the other process saves); each preset the
// other process saves is listed on the first tick after the save.
void expectEachSaveListedAtOnce(bool firstHolds) {
    PresetLibraryRig rig;
    rig.engineState = {'#', 'A', 'M', '=', 'W', 'e', 'n', 'd', 'e', 'l', 'g', 'r', 'a', 'm', '\n'};
    for (const char* text : {"MetaCat", "MetaF", "MetaCha", "MetaB"})
        rig.coreTexts[text] = "";
    rig.writePreset("Presets/Wendelgram/Pads/Pad.h2p");
    const Handshake steps{rig.data};

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(saveEachInTheOtherProcess(rig, steps, !firstHolds));
    struct Reaper {
        pid_t child;
        ~Reaper() {
            if (child <= 0) return;
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == 0) ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
    } reaper{child};

    // The holder opens first.
    if (!firstHolds) {
        ASSERT_TRUE(steps.await("other-open", [] {}));
    }
    std::unique_ptr<ModulePresetList> list = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    AM_Presets::DatabaseImpl& impl = list->getDatabase()->getImpl();
    ASSERT_EQ(impl.holdsLock(), firstHolds);
    if (firstHolds) steps.tell("first-open");
    PresetFileFolder* user = userFolder(*list);
    ASSERT_NE(user, nullptr);
    list->showFolder(user, true);
    ASSERT_TRUE(list->saving().savePreset("Mine", true, true, user));
    const fs::path mine = user->getDirectory() / "Mine.h2p";
    list->loadPresetFile(mine);
    ASSERT_EQ(list->getSelection(), std::vector<fs::path>{mine});
    ASSERT_TRUE(list->getCurrentPresetId().has_value());
    const auto inspect = [&] { impl.presetRows().getPresetMeta(*list->getCurrentPresetId()); };
    inspect();
    steps.tell("first-ready");

    for (const char* name : kSaves) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(steps.await(std::string("saved ") + name, [] {}));
        const fs::path file = user->getDirectory() / (std::string(name) + ".h2p");
        // A tick that finds the database busy (the other process's write lock) follows on the next one.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool listed = false;
        while (!listed && std::chrono::steady_clock::now() < until) {
            list->onTimer();
            inspect();
            listed = list->findPresetItem(file) != nullptr;
            if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(listed) << "listed before the next save";
        EXPECT_EQ(list->getSelection(), std::vector<fs::path>{mine}) << "the selection kept";
        steps.tell(std::string("seen ") + name);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    reaper.child = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step of the other process that failed";
}

TEST(PresetLibraryAcrossProcesses, EachSaveOfAFollowerShowsAtOnceInTheHoldersListWithASelection) {
    expectEachSaveListedAtOnce(true);
}

TEST(PresetLibraryAcrossProcesses, EachSaveOfTheHolderShowsAtOnceInAFollowersListWithASelection) {
    expectEachSaveListedAtOnce(false);
}

} // namespace
