// Sound sets dragged onto the editor's window by another X client, as a user drags them from the file
// manager: the editor answers the hover, installs on the drop while it ticks and paints, its status panel
// follows the task, and at the end the preset library lists and shows the new set.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AM_View/host/AM_ArchiveReceiver.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AM_View/host/AM_WindowsWindow.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "platform/posix/ShellOpen.h"
#include "platform/x11/X11UriList.h"
#include "presets/library/PresetFolder.h"
#include "support/ArchiveDrops.h"
#include "support/BrowserEditor.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"
#include "support/XdndPeer.h"
#include "support/XvfbServer.h"

namespace {

namespace fs = std::filesystem;
using LibraryEditor = BasicBrowserEditor<AM_Linux_ViewMan>;

// The message that names a module whose content an install changed.
constexpr int32_t kModuleContentChanged = 73;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A control that notes the preset lists' "content installed" notice and the modules an install changed.
class MessageProbe : public ScriptControl {
public:
    using ScriptControl::ScriptControl;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == AM_PresetListMessage::kContentInstalled) ++contentInstalled;
        if (message == kModuleContentChanged) modules.emplace_back(static_cast<const char*>(data));
        ScriptControl::receiveMessage(sender, message, argument, data);
    }
    int contentInstalled = 0;
    std::vector<std::string> modules;
};

// One editor in a window of the test's X server for the whole suite, over the product's real preset
// library: opening it and the library's first scan are the costly part.
class ArchiveDropGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new XvfbServer();
        editor = new LibraryEditor();
        editor->viewMan->setArchiveProduct(kWendelgram);
        ready = server->running() && editor->tickUntilReady();
        host = new X11TestHost(1200, 600);
        window = AM_WindowsWindow::create(1200, 600, host->window, editor->viewMan.get()).release();
        // The editor ticks once per step of the pump, however fast the machine.
        if (window != nullptr) window->setClock([] { return now; });
        probe = new MessageProbe(editor->viewMan.get(), {0, 0, 1, 1});
        editor->viewMan->getRootControl()->addChildControl(probe, 0xFFFFFFFFu, false);
        // A finished task's progress stays on the panel while its clock stands still.
        if (AM_View_InfoDisplay* shown = panel()) shown->setClock([] { return 0.0; });
        sets = new TempFolder("archive-drops");
        preset = contentOf(fs::path(WENDELGRAM_SOURCE_DATA_FOLDER) /
                           "FactoryPresets/Wendelgram/Stereo/Ping Pong Dotted.h2p");
    }
    static void TearDownTestSuite() {
        delete sets;
        delete window;
        delete editor;
        delete host;
        delete server;
    }
    void SetUp() override {
        ASSERT_TRUE(ready) << "no X server, or the library's first scan did not end";
        ASSERT_NE(window, nullptr);
        ASSERT_NE(panel(), nullptr);
    }

    static AM_Linux_ViewMan& viewMan() { return *editor->viewMan; }
    static ModulePresetList& presets() { return *editor->presets(); }
    static AM_View_InfoDisplay* panel() { return editor->control<AM_View_InfoDisplay>("InfoDisplay"); }
    // A sound set of this product: the preset "Pad" in its own folder, and content for two modules.
    static fs::path soundSet(const std::string& title) {
        return makeSoundSet(sets->path, title, manifestFor(title, "Wendelgram", {"Wendelgram"}),
                            {{"Presets/Wendelgram/" + title + "/Pad.h2p", preset},
                             {"Modules/Delay/" + title + " A.h2p", kPadPreset},
                             {"Modules/Delay/" + title + " B.h2p", kPadPreset},
                             {"Modules/Tape/" + title + ".h2p", kPadPreset}});
    }
    static fs::path installed(const std::string& title) {
        return editor->placed("UserPresets/Wendelgram") / title / "Pad.h2p";
    }
    // The host's idle calls (each one tick of the editor and its present) and `peer`'s messages, until
    // `done` holds (at most a minute: the task runs on its own thread).
    static bool pump(const std::function<bool()>& done, XdndPeer* peer = nullptr) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            now += AM_WindowsWindow::kTickPeriod;
            window->idle();
            if (peer != nullptr) peer->pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The task ends and the library, sent scanning the new content, is ready again.
    static bool taskEnds() {
        return pump([] { return !viewMan().isArchiveTaskRunning() && !viewMan().isPresetScanRunning(); });
    }

    // What the editor answered an XDND drag of `archive` hovering over it, and whether it took the drop.
    struct Drop {
        std::string action;
        std::string name;
        bool accepted = false;
    };
    static Drop dragAndDrop(const fs::path& archive) {
        XdndPeer source(0, 0, false);
        source.list = x11::buildUriList({archive.string()});
        XSetSelectionOwner(source.display, source.atoms.selection, source.window, CurrentTime);
        const Window target = window->getHandle();
        const long self = static_cast<long>(source.window);
        const long copy = static_cast<long>(source.atoms.copy);
        source.send(target, source.atoms.enter, self, 5L << 24, static_cast<long>(source.atoms.uriList), 0,
                    0);
        source.send(target, source.atoms.position, self, 0, (600 << 16) | 300, CurrentTime, copy);
        Drop drop;
        // The editor answers once it has read the file list the source hands over.
        if (!pump([&] { return !source.statuses.empty() && source.statuses.back() != None; }, &source))
            return drop;
        drop.action = viewMan().getSessionCore().answer.actionText;
        drop.name = viewMan().getSessionCore().answer.insertText;
        source.send(target, source.atoms.drop, self, 0, CurrentTime, 0, 0);
        if (pump([&] { return source.finished; }, &source)) drop.accepted = source.finishedAccepted;
        return drop;
    }

    static inline XvfbServer* server = nullptr;
    static inline LibraryEditor* editor = nullptr;
    static inline X11TestHost* host = nullptr;
    static inline AM_WindowsWindow* window = nullptr;
    static inline MessageProbe* probe = nullptr;
    static inline TempFolder* sets = nullptr;
    static inline bool ready = false;
    static inline std::string preset;
    static inline AM_WindowsWindow::TimePoint now{std::chrono::seconds(1000)};
};

TEST_F(ArchiveDropGui, ADroppedSetInstallsTheLibraryShowsItAndASecondDropFindsItInstalled) {
    const fs::path archive = soundSet("Dropped");
    const int noticed = probe->contentInstalled;
    probe->modules.clear();
    const Drop first = dragAndDrop(archive);
    EXPECT_EQ(first.action, "install '%1'");
    EXPECT_EQ(first.name, "Dropped");
    ASSERT_TRUE(first.accepted);
    ASSERT_TRUE(taskEnds());
    EXPECT_EQ(contentOf(installed("Dropped")), preset);
    EXPECT_EQ(contentOf(editor->data / "Modules/Tape/Dropped.h2p"), kPadPreset);

    // The status panel showed the task to its end.
    pump([] { return panel()->getDrawnTexts().size() == 2; });
    EXPECT_EQ(panel()->getView(), AM_View_InfoDisplay::View::progress);
    ASSERT_EQ(panel()->getDrawnTexts().size(), 2u);
    EXPECT_TRUE(panel()->getDrawnTexts()[0].starts_with("soundsets installed (copied 4,"))
        << panel()->getDrawnTexts()[0];
    EXPECT_EQ(panel()->getDrawnTexts()[1], "100%");

    // The library is ready again, lists the new preset and shows the set's folder under "User".
    PresetFolder* shown = presets().getCurrentFolder();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getName(), "Dropped");
    ASSERT_NE(shown->getParent(), nullptr);
    EXPECT_EQ(shown->getParent()->getName(), "User");
    std::vector<std::string> names;
    for (const PresetListItem& item : presets().getPresets())
        names.push_back(item.getListName());
    EXPECT_EQ(names, std::vector<std::string>{"Pad"});
    EXPECT_GT(probe->contentInstalled, noticed);
    EXPECT_EQ(probe->modules, (std::vector<std::string>{"Delay", "Tape"})) << "once per changed module";

    const Drop again = dragAndDrop(archive);
    ASSERT_TRUE(again.accepted);
    ASSERT_TRUE(taskEnds());
    pump([] {
        return panel()->getDrawnTexts().size() == 2 && panel()->getDrawnTexts()[0].starts_with("soundset ");
    });
    ASSERT_FALSE(panel()->getDrawnTexts().empty());
    EXPECT_TRUE(panel()->getDrawnTexts()[0].starts_with("soundset already installed"))
        << panel()->getDrawnTexts()[0];
}

// The conflict question of a second drop shows while the editor goes on ticking and painting and the
// host's idle calls return; its answer resumes the install, which backs the user's edit up and ends with
// "Installation completed", whose "OK" does nothing more.
TEST_F(ArchiveDropGui, AConflictIsAskedInTheRunningEditorAndItsAnswerResumesTheInstall) {
    const fs::path archive = soundSet("Edited");
    ASSERT_TRUE(dragAndDrop(archive).accepted);
    ASSERT_TRUE(taskEnds());
    std::ofstream(installed("Edited")) << "edited";
    fs::last_write_time(installed("Edited"),
                        fs::last_write_time(installed("Edited")) + std::chrono::hours(1));

    DeferredDialogs dialogs;
    ASSERT_TRUE(dragAndDrop(archive).accepted);
    ASSERT_TRUE(pump([&] { return !dialogs.waiting.empty(); }));
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0].options, (std::vector<std::string>{"Replace", "Skip", "Stop"}));
    const int64_t ticks = window->getTickCount();
    const int64_t presents = window->getPresentCount();
    for (int step = 0; step < 10; ++step) {
        panel()->redraw();
        now += AM_WindowsWindow::kTickPeriod;
        window->idle();
    }
    EXPECT_EQ(window->getTickCount(), ticks + 10);
    EXPECT_GT(window->getPresentCount(), presents);
    EXPECT_TRUE(viewMan().isArchiveTaskRunning());
    EXPECT_EQ(contentOf(installed("Edited")), "edited");

    ASSERT_TRUE(dialogs.answer(0)); // Replace
    ASSERT_TRUE(pump([&] { return dialogs.questions.size() == 2; }));
    EXPECT_EQ(dialogs.questions[1].title, "Installation completed");
    EXPECT_EQ(dialogs.questions[1].options, (std::vector<std::string>{"OK", "Show..."}));
    ASSERT_TRUE(taskEnds());
    EXPECT_EQ(contentOf(installed("Edited")), preset);
    bool backedUp = false;
    for (const auto& entry : fs::recursive_directory_iterator(editor->data / "Backups"))
        backedUp = backedUp || (entry.path().filename() == "Pad.h2p" && contentOf(entry.path()) == "edited");
    EXPECT_TRUE(backedUp);

    // An opener that cannot start would say so in the log: "OK" starts none.
    platform::setDesktopOpener((sets->path / "no-opener").string());
    LogCapture log;
    ASSERT_TRUE(dialogs.answer(0)); // OK
    pump([] { return true; });
    platform::setDesktopOpener("");
    EXPECT_FALSE(log.contains("revealing")) << log.text();
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
