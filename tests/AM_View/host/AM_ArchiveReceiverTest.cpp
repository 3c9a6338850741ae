#include "AM_View/host/AM_ArchiveReceiver.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AM_VST3/AM_VST3_Processor.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetFolder.h"
#include "presets/library/PresetListDatabase.h"
#include "support/ArchiveDrops.h"
#include "support/BrowserEditor.h"
#include "support/FifoTrap.h"
#include "support/LogCapture.h"
#include "support/SoundSetFixture.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"

namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ArchiveReceiverChecks, CompatibilityWithTheRunningProduct) {
    SoundSetFixture sets;
    BasicViewManRig<AM_Linux_ViewMan> rig;
    AM_Linux_ViewMan& viewMan = *rig.viewMan;
    const fs::path root = sets.work.path;
    const fs::path other = makeSoundSet(root, "Other", manifestFor("Other", "Elsewhere", {"Elsewhere"}));
    const fs::path ours = makeSoundSet(root, "Ours", manifestFor("Ours", "Wendelgram", {"Wendelgram"}));
    const fs::path keyless = makeSoundSet(root, "Keyless", R"({"type": "ziv-soundset", "title": "Keyless"})");
    const fs::path newer =
        makeSoundSet(root, "Newer", manifestFor("Newer", "Wendelgram", {"Wendelgram"}, "2.0"));
    const fs::path single = makeSoundSet(root, "Single", manifestFor("Single", "Orlanth", {"Orlanth"}));
    const fs::path pair = makeSoundSet(root, "Pair", manifestFor("Pair", "Orlanth", {"Orlanth", "Other"}));
    const AM_ArchiveProduct alias{{"zivo", "Vesperine", "Vesperine", 0}, 0x10000};
    const AM_ArchiveProduct older{{"zivo", "Wendelgram", "Wendelgram", 0}, 0x10900};
    const struct {
        fs::path archive;
        AM_ArchiveProduct product;
        bool accepted;
        const char* line;
    } cases[] = {
        {ours, kWendelgram, true, ""},
        {other, kWendelgram, false,
         "soundset 'Other' product Elsewhere not compatible with product Wendelgram."},
        {keyless, kWendelgram, false, "soundset 'Keyless' hasn't required key 'main_product'."},
        {newer, older, false,
         "product version 67840 is smaller than required value 131072 in soundset 'Newer' key "
         "'min_product_version'."},
        {single, alias, true, "NOTE: found Vesperine compatible soundset"},
        {pair, alias, false,
         "can only install Orlanth only soundsets in Vesperine. Soundset 'Pair' has subproduts 'Orlanth, "
         "Other'."},
    };
    for (const auto& c : cases) {
        viewMan.setArchiveProduct(c.product);
        AM_ArchiveReceiver receiver(viewMan);
        LogCapture log;
        EXPECT_EQ(receiver.checkArchiveFiles({c.archive}), c.accepted) << c.archive;
        EXPECT_TRUE(log.contains(c.line)) << c.archive << "\n" << log.text();
    }
    viewMan.setArchiveProduct(kWendelgram);
    // The running sub-product's previews archive is the one set without a main product that is taken.
    AM_ArchiveReceiver receiver(viewMan);
    EXPECT_TRUE(receiver.checkArchiveFiles({makePreviewsArchive(root, "Wendelgram")}));
    EXPECT_FALSE(receiver.checkArchiveFiles({makePreviewsArchive(root / "other", "Elsewhere")}));
    // A folder is an unpacked archive only with its manifest.
    fs::create_directories(root / "plain");
    LogCapture log;
    EXPECT_FALSE(receiver.checkArchiveFolders({root / "plain"}));
    EXPECT_TRUE(log.contains("is not an archive.")) << log.text();
    EXPECT_TRUE(receiver.checkArchiveFolders({root / "Ours"}));
}

// Whatever is dragged over the editor or chosen to install is looked at without waiting and without
// reading what it need not: a FIFO named like an archive is refused at once, with the reason the chooser's
// box shows and the hover says; an unpacked set is judged by its names and sizes, not its bytes.
TEST(ArchiveReceiverChecks, WhatIsHandedToTheEditorIsLookedAtWithoutWaitingOrReadingItsBytes) {
    SoundSetFixture sets;
    BasicViewManRig<AM_Linux_ViewMan> rig;
    rig.viewMan->setArchiveProduct(kWendelgram);
    const FifoTrap trap(sets.work / "Trap.ziv-soundset");
    AM_ArchiveReceiver chooser(*rig.viewMan);
    bool accepted = true;
    EXPECT_FALSE(trap.blocks([&] { accepted = chooser.checkArchiveFiles({trap.path()}); }));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(chooser.getReadFailure(), "is not a plain file (a pipe, a device or a socket)");
    EXPECT_FALSE(trap.blocks([&] {
        ArchiveDrag drag(*rig.viewMan, AM_Clipboard::kTypeSoundSet, {trap.path()});
        const AM_ArchiveReceiver* receiver = rig.viewMan->getArchiveReceiver();
        ASSERT_NE(receiver, nullptr);
        EXPECT_TRUE(receiver->isIncompatible());
        EXPECT_EQ(receiver->getReadFailure(), "is not a plain file (a pipe, a device or a socket)");
        EXPECT_EQ(receiver->getDisplayName(), "Trap.ziv-soundset");
    }));

    // 256 MiB that a read would have to go through (a sparse file: no disk is spent on it).
    const fs::path set =
        makeSoundSet(sets.work.path, "Large", manifestFor("Large", "Wendelgram", {"Wendelgram"}));
    fs::create_directories(set.parent_path() / "Large/Samples");
    const fs::path samples = set.parent_path() / "Large/Samples/Long.wav";
    std::ofstream(samples).close();
    fs::resize_file(samples, std::uint64_t{256} << 20);
    // The bytes this process has read so far, from the kernel's count.
    const auto bytesRead = [] {
        std::ifstream io("/proc/self/io");
        std::string key;
        std::uint64_t value = 0;
        while (io >> key >> value)
            if (key == "rchar:") return value;
        return std::uint64_t{0};
    };
    const std::uint64_t before = bytesRead();
    {
        ArchiveDrag drag(*rig.viewMan, AM_Clipboard::kTypeFolder, {set.parent_path() / "Large"});
        EXPECT_FALSE(rig.viewMan->getArchiveReceiver()->isIncompatible());
    }
    EXPECT_LT(bytesRead() - before, std::uint64_t{16} << 20) << "the folder's files were read";
}

// A drag is evaluated once as it enters: of several archives the last one examined names the drag, and the
// title goes in as it is (a "%1" inside it is not expanded again).
TEST(ArchiveReceiverChecks, TheDragIsEvaluatedAsItEnters) {
    SoundSetFixture sets;
    BasicViewManRig<AM_Linux_ViewMan> rig;
    rig.viewMan->setArchiveProduct(kWendelgram);
    const fs::path root = sets.work.path;
    const fs::path good =
        makeSoundSet(root, "Good", manifestFor("Hover %1 Set", "Wendelgram", {"Wendelgram"}));
    const fs::path bad = makeSoundSet(root, "Bad", manifestFor("Bad Title", "Elsewhere", {"Elsewhere"}));
    const struct {
        AM_Clipboard::Type type;
        std::vector<fs::path> paths;
        bool incompatible;
        const char* name;
    } cases[] = {
        {AM_Clipboard::kTypeSoundSet, {good}, false, "Hover %1 Set"},
        {AM_Clipboard::kTypeFolder, {root / "Good"}, false, "Hover %1 Set"},
        {AM_Clipboard::kTypeSoundSet, {good, bad}, true, "Bad Title"},
    };
    for (const auto& c : cases) {
        ArchiveDrag drag(*rig.viewMan, c.type, c.paths);
        const AM_ArchiveReceiver* receiver = rig.viewMan->getArchiveReceiver();
        ASSERT_NE(receiver, nullptr);
        EXPECT_TRUE(receiver->isEvaluated());
        EXPECT_EQ(receiver->isIncompatible(), c.incompatible) << c.name;
        EXPECT_EQ(receiver->getDisplayName(), c.name);
    }
}

// An editor that closes while its install waits for an answer lets the host go on at once: the open
// question gets the closed box's answer, the task runs to its end without the editor, and the next tick
// of an editor of the process finishes it.
TEST(ArchiveReceiverClosing, AnEditorClosedMidInstallLeavesNothingHalfDone) {
    SoundSetFixture sets;
    auto rig = std::make_unique<BasicViewManRig<AM_Linux_ViewMan>>();
    rig->viewMan->setArchiveProduct(kWendelgram);
    const fs::path archive =
        makeSoundSet(sets.work.path, "Closing", manifestFor("Closing", "Wendelgram", {"Wendelgram"}),
                     {{"Presets/Wendelgram/Closing/Pad.h2p", kPadPreset}});
    const fs::path installed = sets.userPresets() / "Closing/Pad.h2p";
    DeferredDialogs dialogs;
    auto install = [&] {
        AM_Linux_ViewMan& viewMan = *rig->viewMan;
        AM_ArchiveReceiver& receiver =
            viewMan.setArchiveReceiver(std::make_unique<AM_ArchiveReceiver>(viewMan));
        return receiver.checkArchiveFiles({archive}) && receiver.startInstall({archive});
    };
    ASSERT_TRUE(install());
    ASSERT_TRUE(tickUntil(*rig->viewMan, [&] { return !rig->viewMan->isArchiveTaskRunning(); }));
    std::ofstream(installed) << "edited";
    fs::last_write_time(installed, fs::last_write_time(installed) + std::chrono::hours(1));
    ASSERT_TRUE(install());
    ASSERT_TRUE(tickUntil(*rig->viewMan, [&] { return !dialogs.waiting.empty(); }));

    rig.reset();
    EXPECT_EQ(AM_ArchiveReceiver::orphanedTaskCount(), 1u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (AM_ArchiveReceiver::orphanedTaskCount() != 0 && std::chrono::steady_clock::now() < until) {
        AM_ArchiveReceiver::finishOrphanedTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(AM_ArchiveReceiver::orphanedTaskCount(), 0u);
    // The closed box stopped the install: the edit stays. The box's late answer finds nothing to wake.
    EXPECT_EQ(contentOf(installed), "edited");
    EXPECT_TRUE(dialogs.answer(0));
}

// A receiver that finishes its task in a tick goes only once the tick has walked all timer clients: the
// client after it is called in that tick too, and nothing of the receiver runs after it went.
TEST(ArchiveReceiverClosing, AReceiverThatFinishesInATickGoesAfterTheTimerClientsWereCalled) {
    SoundSetFixture sets;
    BasicViewManRig<AM_Linux_ViewMan> rig;
    AM_Linux_ViewMan& viewMan = *rig.viewMan;
    viewMan.setArchiveProduct(kWendelgram);
    const fs::path archive =
        makeSoundSet(sets.work.path, "Ticked", manifestFor("Ticked", "Wendelgram", {"Wendelgram"}),
                     {{"Presets/Wendelgram/Ticked/Pad.h2p", kPadPreset}});
    AM_ArchiveReceiver& receiver = viewMan.setArchiveReceiver(std::make_unique<AM_ArchiveReceiver>(viewMan));
    struct Counter : AM_TimerClient {
        bool onTimer() override {
            ++calls;
            return true;
        }
        int calls = 0;
    } after;
    viewMan.addTimerClient(&after);
    ASSERT_TRUE(receiver.checkArchiveFiles({archive}) && receiver.startInstall({archive}));
    int ticks = 0;
    ASSERT_TRUE(tickUntil(viewMan, [&] {
        if (viewMan.getArchiveReceiver() == nullptr) return true;
        ++ticks;
        return false;
    }));
    EXPECT_EQ(after.calls, ticks);
    viewMan.timerTick();
    EXPECT_EQ(after.calls, ticks + 1);
    viewMan.removeTimerClient(&after);
    EXPECT_EQ(contentOf(sets.userPresets() / "Ticked/Pad.h2p"), kPadPreset);
}

// Without a preset library ready the action does nothing, not even the chooser.
TEST(ArchiveReceiverChecks, InstallSoundsetWaitsForThePresetScan) {
    BasicViewManRig<AM_Linux_ViewMan> rig;
    ScriptedDialogProvider dialogs;
    rig.viewMan->selectAndInstallSoundset();
    EXPECT_TRUE(dialogs.fileRequests.empty());
    EXPECT_FALSE(rig.viewMan->isArchiveTaskRunning());
}

// ---- Over the product's real preset library once its first scan is done: what a hover says, what a drop
// and the "Install Soundset..." chooser install, and where the list goes afterwards.

using LibraryEditor = BasicBrowserEditor<AM_Linux_ViewMan>;

// One editor and its library for the whole suite: opening them and the first scan are the costly part.
class ArchiveReceiverLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        editor = new LibraryEditor();
        editor->viewMan->setArchiveProduct(kWendelgram);
        ready = editor->tickUntilReady();
        sets = new TempFolder("receiver-library");
        const fs::path factory = fs::path(WENDELGRAM_SOURCE_DATA_FOLDER) / "FactoryPresets/Wendelgram";
        preset = contentOf(factory / "Stereo/Ping Pong Dotted.h2p");
    }
    static void TearDownTestSuite() {
        delete sets;
        delete editor;
    }
    void SetUp() override {
        ASSERT_TRUE(ready) << "the library's first scan did not end";
        ASSERT_FALSE(viewMan().isPresetScanRunning());
    }

    static AM_Linux_ViewMan& viewMan() { return *editor->viewMan; }
    static ModulePresetList& presets() { return *editor->presets(); }
    // A sound set of this product holding the preset "Pad" in its own folder.
    static fs::path soundSet(const std::string& title) {
        return makeSoundSet(sets->path, title, manifestFor(title, "Wendelgram", {"Wendelgram"}),
                            {{"Presets/Wendelgram/" + title + "/Pad.h2p", preset}});
    }
    static fs::path installed(const std::string& title) {
        return editor->placed("UserPresets/Wendelgram") / title / "Pad.h2p";
    }
    // The task ends, and the library, which the install's end has sent scanning the new content, is
    // ready again.
    static bool taskEnds() {
        return tickUntil(viewMan(), [] { return !viewMan().isArchiveTaskRunning(); }) &&
               tickUntil(viewMan(), [] { return !viewMan().isPresetScanRunning(); });
    }
    // The list ends on the installed set's folder under "User", listing its preset.
    static void expectListShows(const std::string& title) {
        PresetFolder* shown = presets().getCurrentFolder();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->getName(), title);
        std::vector<std::string> names;
        for (const PresetListItem& item : presets().getPresets())
            names.push_back(item.getListName());
        EXPECT_NE(std::find(names.begin(), names.end(), "Pad"), names.end()) << testing::PrintToString(names);
        EXPECT_FALSE(viewMan().isPresetScanRunning());
    }

    static inline LibraryEditor* editor = nullptr;
    static inline TempFolder* sets = nullptr;
    static inline bool ready = false;
    static inline std::string preset;
};

TEST_F(ArchiveReceiverLibrary, AHoverAfterTheFirstScanSaysWhatADropWouldDo) {
    const fs::path good = soundSet("Hovered");
    const fs::path other =
        makeSoundSet(sets->path, "Foreign", manifestFor("Foreign Set", "Elsewhere", {"Elsewhere"}));
    constexpr AM_Clipboard::Type kArchives = AM_Clipboard::kTypeSoundSet;
    constexpr AM_Clipboard::Type kFolders = AM_Clipboard::kTypeFolder;
    constexpr int32_t kShift = AM_DragDrop::kModifierShift;
    const struct {
        AM_Clipboard::Type type;
        std::vector<fs::path> paths;
        int32_t modifiers;
        const char* action;
        const char* name;
        bool operation;
    } cases[] = {
        {kArchives, {good}, 0, "install '%1'", "Hovered", true},
        {kArchives, {good}, kShift, "unpack '%1'", "Hovered", true},
        {kFolders, {sets->path / "Hovered"}, kShift, "pack '%1'", "Hovered", true},
        {kFolders, {sets->path / "Hovered"}, 0, "install '%1'", "Hovered", true},
        {kArchives, {good, other}, 0, "'%1' not compatible", "Foreign Set", false},
    };
    for (const auto& c : cases) {
        ArchiveDrag drag(viewMan(), c.type, c.paths);
        const AM_DragDrop::DropAction& answer = drag.over(c.modifiers).answer;
        EXPECT_EQ(answer.actionText, c.action) << c.action;
        EXPECT_EQ(answer.insertText, c.name) << c.action;
        EXPECT_EQ(answer.operation != 0, c.operation) << c.action;
    }
    EXPECT_FALSE(viewMan().isArchiveTaskRunning());
    // A refused set is not installed, whatever the window system does with the drop.
    LogCapture log;
    ArchiveDrag drag(viewMan(), kArchives, {good, other});
    drag.over(0);
    EXPECT_FALSE(drag.drop());
    EXPECT_TRUE(log.contains("ERROR: on drop archive rejected.")) << log.text();
    EXPECT_FALSE(viewMan().isArchiveTaskRunning());
}

// A drop installs the set where the user's presets live; the library is ready again at the end and shows
// the set's folder with its preset.
TEST_F(ArchiveReceiverLibrary, ADroppedSoundSetInstallsAndTheListShowsIt) {
    const fs::path archive = soundSet("Dropped");
    {
        ArchiveDrag drag(viewMan(), AM_Clipboard::kTypeSoundSet, {archive});
        drag.over(0);
        ASSERT_TRUE(drag.drop());
    }
    ASSERT_TRUE(taskEnds());
    EXPECT_EQ(contentOf(installed("Dropped")), preset);
    expectListShows("Dropped");
}

// The menu's chooser opens in the download folder on sound sets; the chosen set installs as a drop does.
TEST_F(ArchiveReceiverLibrary, TheChooserInstallsTheChosenSet) {
    const fs::path archive = soundSet("Chosen");
    ScriptedDialogProvider dialogs;
    dialogs.files.push_back(archive);
    viewMan().selectAndInstallSoundset();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    ASSERT_TRUE(dialogs.fileRequests[0].filter.has_value());
    EXPECT_EQ(dialogs.fileRequests[0].filter->name, "ziv Soundset");
    ASSERT_TRUE(taskEnds());
    EXPECT_TRUE(dialogs.questions.empty()) << dialogs.questions.front().title;
    EXPECT_EQ(contentOf(installed("Chosen")), preset);
    expectListShows("Chosen");
}

// A chosen file that is no archive, or a set of another product, is not installed: one box says so, with
// the reason when the file cannot be read (a FIFO is refused without waiting for a writer). A cancelled
// chooser does nothing.
TEST_F(ArchiveReceiverLibrary, AChosenFileThatCannotBeInstalledSaysSo) {
    const FifoTrap trap(sets->path / "Trap.ziv-soundset");
    const fs::path broken = sets->path / "Broken.ziv-soundset";
    std::ofstream(broken, std::ios::binary) << "PK\x03\x04 not really an archive";
    const fs::path foreign =
        makeSoundSet(sets->path, "Stranger", manifestFor("Stranger", "Elsewhere", {"Elsewhere"}));
    const struct {
        std::optional<fs::path> chosen;
        const char* text;
    } cases[] = {
        {broken, "Soundarchive 'Broken.ziv-soundset' cannot be read: it has no directory that can be read."},
        {trap.path(), "Soundarchive 'Trap.ziv-soundset' cannot be read: it is not a plain file (a pipe, a "
                      "device or a socket)."},
        {foreign, "Soundarchive 'Stranger' not compatible"},
        {std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        ScriptedDialogProvider dialogs;
        dialogs.files.push_back(c.chosen);
        EXPECT_FALSE(trap.blocks([&] { viewMan().selectAndInstallSoundset(); }));
        EXPECT_FALSE(viewMan().isArchiveTaskRunning());
        if (c.text == nullptr) {
            EXPECT_TRUE(dialogs.questions.empty());
            continue;
        }
        ASSERT_EQ(dialogs.questions.size(), 1u) << c.text;
        EXPECT_EQ(dialogs.questions[0].title, "Could not Install");
        EXPECT_EQ(dialogs.questions[0].text, c.text);
        EXPECT_EQ(dialogs.questions[0].options, std::vector<std::string>{"OK"});
    }
    EXPECT_FALSE(fs::exists(editor->placed("UserPresets/Wendelgram/Stranger")));
}

// With Shift an archive is unpacked into a folder beside it, and a folder holding an unpacked set is packed
// into an archive beside it that the `unzip` tool reads back whole.
TEST_F(ArchiveReceiverLibrary, ShiftUnpacksBesideTheArchiveAndPacksAFolderIntoAnArchiveUnzipReadsBack) {
    const fs::path archive = soundSet("Unpacked");
    fs::remove_all(sets->path / "Unpacked");
    {
        ArchiveDrag drag(viewMan(), AM_Clipboard::kTypeSoundSet, {archive});
        EXPECT_EQ(drag.over(AM_DragDrop::kModifierShift).answer.actionText, "unpack '%1'");
        ASSERT_TRUE(drag.drop());
    }
    ASSERT_TRUE(taskEnds());
    EXPECT_EQ(contentOf(sets->path / "Unpacked/Presets/Wendelgram/Unpacked/Pad.h2p"), preset);
    EXPECT_TRUE(fs::is_regular_file(sets->path / "Unpacked/config.json"));
    EXPECT_FALSE(fs::exists(installed("Unpacked"))) << "an unpack installs nothing";

    // A set laid out as its makers lay it out, which passes the check before the pack.
    const fs::path folder = sets->path / "Packed";
    SoundSetFixture::writeFile(
        folder, "config.json",
        SoundSetFixture::manifest("Packed", R"(, "copyright": "c", "description": "d")"));
    SoundSetFixture::writeFile(
        folder, "Presets/Wendelgram/Bank/A.h2p",
        "/*@Meta\n\nAuthor:\n'Tester'\n\nBank:\n'Bank'\n\n*/\n#AM=Wendelgram\n#cm=main\n");
    SoundSetFixture::writeFile(folder, "NKS Presets/Wendelgram/Bank/A.nksfx", "#AM=Wendelgram\n");
    SoundSetFixture::writeFile(folder, "NKS Previews/Wendelgram/Bank/A.nksfx.ogg", "ogg");
    {
        ArchiveDrag drag(viewMan(), AM_Clipboard::kTypeFolder, {folder});
        EXPECT_EQ(drag.over(AM_DragDrop::kModifierShift).answer.actionText, "pack '%1'");
        ASSERT_TRUE(drag.drop());
    }
    ASSERT_TRUE(taskEnds());
    const fs::path packed = sets->path / "Packed.ziv-soundset";
    int status = -1;
    const std::string tested = SoundSetFixture::run("unzip -tq " + SoundSetFixture::quoted(packed), &status);
    EXPECT_EQ(status, 0) << tested;
    const std::string listed = SoundSetFixture::run("unzip -Z1 " + SoundSetFixture::quoted(packed));
    for (const char* member :
         {"config.json", "Presets/Wendelgram/Bank/A.h2p", "NKS Previews/Wendelgram/Bank/A.nksfx.ogg"})
        EXPECT_NE(listed.find(member), std::string::npos) << member << "\n" << listed;
}

// An install that could not write everything says so once it has ended: how many errors, and the first.
TEST_F(ArchiveReceiverLibrary, AnInstallWithErrorsReportsTheirCountAndTheFirst) {
    const fs::path archive = soundSet("Blocked");
    fs::create_directories(installed("Blocked")); // a folder of the user's where the preset would go
    ScriptedDialogProvider dialogs;
    dialogs.optionAnswers = {0, 0}; // replace what is in the way; then OK
    {
        ArchiveDrag drag(viewMan(), AM_Clipboard::kTypeSoundSet, {archive});
        drag.over(0);
        ASSERT_TRUE(drag.drop());
    }
    ASSERT_TRUE(taskEnds());
    const auto box = std::find_if(dialogs.boxes.begin(), dialogs.boxes.end(), [](const auto& shown) {
        return shown.title == "ERROR During Installation";
    });
    ASSERT_NE(box, dialogs.boxes.end());
    EXPECT_TRUE(
        box->text.starts_with("1 errors during install, first error: 'Presets/Wendelgram/Blocked/Pad.h2p' "
                              "was not installed:"))
        << box->text;
    EXPECT_TRUE(fs::is_directory(installed("Blocked"))) << "the user's folder stays";
}

// One task at a time: while an install waits for its question, a new drag is "Not Allowed" and its drop
// refused, the menu's chooser does not open, and a chooser that was open already answers into nothing. The
// running install keeps its receiver, and the question's answer still finishes it.
TEST_F(ArchiveReceiverLibrary, WhileATaskRunsNoOtherStartsAndTheRunningOneStillFinishes) {
    const fs::path archive = soundSet("Busy");
    const fs::path other = soundSet("Waiting");
    auto drop = [](const fs::path& set) {
        ArchiveDrag drag(viewMan(), AM_Clipboard::kTypeSoundSet, {set});
        drag.over(0);
        return drag.drop();
    };
    ASSERT_TRUE(drop(archive));
    ASSERT_TRUE(taskEnds());
    std::ofstream(installed("Busy")) << "edited";
    fs::last_write_time(installed("Busy"), fs::last_write_time(installed("Busy")) + std::chrono::hours(1));

    DeferredDialogs dialogs;
    viewMan().selectAndInstallSoundset(); // its chooser stays open
    ASSERT_EQ(dialogs.waitingFiles.size(), 1u);
    ASSERT_TRUE(drop(archive));
    ASSERT_TRUE(tickUntil(viewMan(), [&] { return !dialogs.waiting.empty(); }));
    const AM_ArchiveReceiver* running = viewMan().getArchiveReceiver();
    {
        LogCapture log;
        ArchiveDrag drag(viewMan(), AM_Clipboard::kTypeSoundSet, {other});
        const AM_DragDrop::DropAction& answer = drag.over(0).answer;
        EXPECT_EQ(answer.actionText, "Not Allowed");
        EXPECT_EQ(answer.operation, 0);
        EXPECT_EQ(viewMan().getArchiveReceiver(), running);
        EXPECT_FALSE(drag.drop());
        EXPECT_TRUE(log.contains("ERROR: on drop blocked.")) << log.text();
    }
    viewMan().selectAndInstallSoundset();
    EXPECT_EQ(dialogs.fileRequests.size(), 1u) << "no second chooser";
    dialogs.answerFile(other);
    EXPECT_EQ(viewMan().getArchiveReceiver(), running);

    ASSERT_TRUE(dialogs.answer(0)); // Replace
    ASSERT_TRUE(tickUntil(viewMan(), [&] { return dialogs.questions.size() == 2; }));
    EXPECT_EQ(dialogs.questions[1].title, "Installation completed");
    ASSERT_TRUE(taskEnds());
    EXPECT_EQ(contentOf(installed("Busy")), preset);
    EXPECT_FALSE(fs::exists(installed("Waiting")));
    EXPECT_TRUE(dialogs.answer(0)); // OK
}

// The last editor closes while an install waits for an answer. With no editor left to tick, the host's
// own calls on its user-interface thread (here the VST3 controller's delivery of host calls) finish the
// install once its task has ended: the database leaves its external-change state and its folder cache is
// rebuilt. A new editor then installs as usual.
TEST_F(ArchiveReceiverLibrary, WithNoEditorLeftTheHostsCallsFinishAnInstallItsEditorLeft) {
    const fs::path archive = soundSet("Orphaned");
    auto install = [&] {
        AM_ArchiveReceiver& receiver =
            viewMan().setArchiveReceiver(std::make_unique<AM_ArchiveReceiver>(viewMan()));
        return receiver.checkArchiveFiles({archive}) && receiver.startInstall({archive});
    };
    ASSERT_TRUE(install());
    ASSERT_TRUE(taskEnds());
    std::ofstream(installed("Orphaned")) << "edited";
    fs::last_write_time(installed("Orphaned"),
                        fs::last_write_time(installed("Orphaned")) + std::chrono::hours(1));
    const std::shared_ptr<AM_Presets::Database> database = presets().getDatabase();
    ASSERT_NE(database, nullptr);
    DeferredDialogs dialogs;
    ASSERT_TRUE(install());
    ASSERT_TRUE(tickUntil(viewMan(), [&] { return !dialogs.waiting.empty(); }));
    EXPECT_NE(database->getImpl().getState(), AM_Presets::DatabaseState::ready)
        << "the install's external change";

    editor->viewMan.reset();
    ASSERT_EQ(AM_ArchiveReceiver::orphanedTaskCount(), 1u);
    AM_VST3_Processor host(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (AM_ArchiveReceiver::orphanedTaskCount() != 0 && std::chrono::steady_clock::now() < until) {
        host.deliverHostCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(AM_ArchiveReceiver::orphanedTaskCount(), 0u);
    EXPECT_EQ(database->getImpl().getState(), AM_Presets::DatabaseState::ready);
    EXPECT_EQ(contentOf(installed("Orphaned")), "edited") << "the closed box stopped the install";
    EXPECT_TRUE(dialogs.answer(0)) << "the box's late answer finds nothing to wake";

    // A new editor of the same instance installs again.
    editor->viewMan = std::make_unique<AM_Linux_ViewMan>(&editor->bridge);
    editor->bridge.connectViewMan(editor->viewMan.get());
    editor->viewMan->setPath(AM_ViewMan::kPathScripts, editor->data / "Scripts");
    editor->viewMan->setPath(AM_ViewMan::kPathImages, editor->data / "Images");
    editor->viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
    editor->viewMan->initialize(AM_Rect{0, 0, 1200, 600});
    editor->viewMan->setArchiveProduct(kWendelgram);
    ASSERT_TRUE(ready = editor->tickUntilReady());
    const fs::path next = soundSet("AfterOrphan");
    AM_ArchiveReceiver& receiver =
        viewMan().setArchiveReceiver(std::make_unique<AM_ArchiveReceiver>(viewMan()));
    ASSERT_TRUE(receiver.checkArchiveFiles({next}) && receiver.startInstall({next}));
    ASSERT_TRUE(taskEnds());
    EXPECT_TRUE(fs::exists(installed("AfterOrphan")));
}

} // namespace
