// The browser page of our skin in the product's editor, shown in a window of an X server of the test's own
// and used as a user does (XTest presses, moves and wheel steps), with another X client that speaks XDND as
// a file manager does: a folder dragged out arrives as a directory and a preset as its file, files dropped
// onto a folder row are copied there and indexed, a preset dragged onto a favourite folder gets its mark,
// a bank dropped onto a folder that holds its name asks first, and the list's menu moves a preset to the
// Trash. One editor and window serve the suite; each test shows the folders it needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AM_View/browser/AM_View_PresetManager.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/host/AM_LinuxDragDrop.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AM_View/host/AM_PopupMenu.h"
#include "AM_View/host/AM_WindowsWindow.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/PresetFileFolder.h"
#include "support/BrowserEditor.h"
#include "support/DeferredDialogs.h"
#include "support/SqliteShell.h"
#include "support/XdndPeer.h"
#include "support/XvfbServer.h"

namespace {

namespace fs = std::filesystem;

using LibraryEditor = BasicBrowserEditor<AM_Linux_ViewMan>;

// Our presets in "User" › "Drops", one per test that drags or deletes one.
constexpr const char* kDropsPresets[] = {"Dragged Out", "Favoured", "Trash Me"};
// The file manager's window lies right of the editor (960 units wide), so that a drag there leaves the
// editor's root and starts at once.
constexpr int32_t kPeerX = 1300;

class BrowserDragDropGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new XvfbServer();
        if (!server->running()) return;
        editor = new LibraryEditor([](const fs::path& data, const TempHome& home) {
            const fs::path factory = data / "FactoryPresets/Wendelgram/Stereo/Ping Pong Dotted.h2p";
            const fs::path drops = home.place(data, "UserPresets/Wendelgram/Drops");
            fs::create_directories(drops);
            for (const char* name : kDropsPresets)
                fs::copy_file(factory, drops / (std::string(name) + ".h2p"));
        });
        ready = editor->tickUntilReady();
        const AM_Rect& root = editor->viewMan->getRootControl()->getBounds();
        width = static_cast<int32_t>(root.width);
        height = static_cast<int32_t>(root.height);
        host = new X11TestHost(width, height);
        window = AM_WindowsWindow::create(width, height, host->window, editor->viewMan.get()).release();
        if (window == nullptr) return;
        editor->click("PresetsButton");
    }
    static void TearDownTestSuite() {
        delete window;
        delete host;
        delete editor;
        delete server;
        window = nullptr;
        editor = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server->running()) << "Xvfb did not start";
        ASSERT_TRUE(ready) << "the library's first scan did not end";
        ASSERT_NE(window, nullptr);
        ASSERT_NE(folders(), nullptr);
        ASSERT_NE(selector(), nullptr);
        ASSERT_TRUE(folders()->isVisible(false)) << "the browser page shows";
    }
    void TearDown() override {
        if (window == nullptr) return;
        host->button(1, false);
        pump([] { return !window->getDragDrop().isDragging(); });
    }

    static ModulePresetList& presets() { return *editor->presets(); }
    static AM_View_PresetManager* folders() {
        return editor->control<AM_View_PresetManager>("_PresetManagerView");
    }
    static AM_View_PresetSelector* selector() {
        return editor->control<AM_View_PresetSelector>("_PresetSelectorView");
    }
    static fs::path userFolder() { return editor->placed("UserPresets/Wendelgram"); }

    // Runs the window (and the peer) until `done` holds; false after ten seconds (a loaded machine under
    // AddressSanitizer takes a while for a drop and the library's work after it).
    static bool pump(const std::function<bool()>& done, XdndPeer* peer = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            window->idle();
            if (peer != nullptr) peer->pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // A few turns of the window, so that what the last input changed is painted.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            window->forceTick();
            window->processEvents();
        }
    }
    static AM_Point centreOf(const AM_Rect& b) { return {b.x + b.width / 2, b.y + b.height / 2}; }

    // Shows the tree folder `path` in the list, as a click on its row does, and paints.
    static void showFolder(const std::string& path) {
        PresetFolder* folder = presets().getRootFolder()->findFolderByPath(path, true);
        ASSERT_NE(folder, nullptr) << path;
        presets().showFolder(folder, true);
        presets().selectOnlyPreset(nullptr);
        settle();
    }
    // The centre of the folder view's row of the tree folder `path` where it is in view now.
    static std::optional<AM_Point> rowInView(const std::string& path) {
        AM_View_PresetManager* view = folders();
        const AM_Rect b = view->getBounds();
        for (float y = b.y + 2; y < b.y + b.height; y += 4) {
            PresetFolder* folder = view->folderAtPoint({b.x + 60, y});
            if (folder == nullptr || folder->getPath() != path) continue;
            const int32_t top = static_cast<int32_t>(y);
            float bottom = y;
            while (bottom < b.y + b.height && view->folderAtPoint({b.x + 60, bottom + 1}) == folder)
                bottom += 1;
            return AM_Point{b.x + 60, (static_cast<float>(top) + bottom) / 2};
        }
        return std::nullopt;
    }
    // The centre of the folder view's row of the tree folder `path`, scrolled into view by the wheel.
    static std::optional<AM_Point> folderRow(const std::string& path) {
        AM_View_PresetManager* view = folders();
        const AM_Rect b = view->getBounds();
        const auto find = [&] { return rowInView(path); };
        const AM_Point wheelAt = centreOf(b);
        for (int step = 0; step < 40 && view->getFirstRow() > 0; ++step)
            wheel(wheelAt, Button4);
        for (int step = 0; step < 80; ++step) {
            std::optional<AM_Point> found = find();
            // A drag near the view's lower edge scrolls it: the row is brought up from there first.
            if (found && found->y > b.y + b.height - 40) {
                wheel(wheelAt, Button5);
                wheel(wheelAt, Button5);
                found = find();
            }
            if (found) return found;
            const int32_t before = view->getFirstRow();
            wheel(wheelAt, Button5);
            if (view->getFirstRow() == before) break;
        }
        return std::nullopt;
    }
    static void wheel(AM_Point at, unsigned button) {
        host->moveTo(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
        host->button(button, true);
        host->button(button, false);
        settle();
    }
    // The centre of the list's row of the preset file `file`.
    static std::optional<AM_Point> presetRow(const fs::path& file) {
        AM_View_PresetSelector* list = selector();
        const int32_t index = presets().navigation().findPresetIndexByPath(file).second;
        const AM_Rect b = list->getBounds();
        for (float y = b.y + 2; index >= 0 && y < b.y + b.height; y += 2)
            if (list->hitTest({b.x + 40, y}) == index) return AM_Point{b.x + 40, y + 5};
        return std::nullopt;
    }
    // Presses at `from` and moves right of the editor, where the drag leaves the root and starts: the
    // session is offered to the window system.
    static bool pressAndLeave(AM_Point from, XdndPeer& peer) {
        host->moveTo(static_cast<int32_t>(from.x), static_cast<int32_t>(from.y));
        host->button(1, true);
        if (!pump([] { return editor->viewMan->getSessionCore().state != AM_DragDrop::SessionCore::idle; },
                  &peer))
            return false;
        host->moveTo(width + 40, 100);
        return pump([] { return window->getDragDrop().isDragging(); }, &peer);
    }
    // Drags from `from` onto the file manager's window and drops there; the peer's received paths.
    static std::vector<std::string> dragOut(AM_Point from, XdndPeer& target) {
        if (!pressAndLeave(from, target)) return {};
        host->moveTo(kPeerX + 60, 60);
        EXPECT_TRUE(pump([&] { return target.messages.find("position") != std::string::npos; }, &target));
        host->moveTo(kPeerX + 70, 70);
        host->button(1, false);
        EXPECT_TRUE(pump([&] { return !window->getDragDrop().isDragging(); }, &target));
        return target.received;
    }
    static std::optional<fs::path> findDatabase() {
        for (const auto& entry : fs::recursive_directory_iterator(editor->home.path()))
            if (entry.path().extension() == ".presetsdb") return entry.path();
        return std::nullopt;
    }
    static int markOf(const fs::path& file) {
        const PresetListItem* item = presets().findPresetItem(file);
        return item != nullptr ? item->getEntry()->favouriteMark : -2;
    }

    static inline XvfbServer* server = nullptr;
    static inline LibraryEditor* editor = nullptr;
    static inline X11TestHost* host = nullptr;
    static inline AM_WindowsWindow* window = nullptr;
    static inline bool ready = false;
    static inline int32_t width = 0, height = 0;
};

TEST_F(BrowserDragDropGui, AFolderDraggedOutArrivesAsADirectoryWithItsPresets) {
    const std::optional<AM_Point> row = folderRow("\\Bank\\Dub & Tape");
    ASSERT_TRUE(row) << "the bank's folder is in the view";
    XdndPeer target(kPeerX, 0, true);
    std::vector<std::string> arrived;
    target.onReceived = [&](const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            arrived.push_back(fs::path(path).filename().string() + (fs::is_directory(path) ? "/" : ""));
            if (!fs::is_directory(path)) continue;
            for (const auto& entry : fs::directory_iterator(path))
                arrived.push_back(entry.path().filename().string());
        }
    };
    const std::vector<std::string> received = dragOut(*row, target);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_FALSE(arrived.empty());
    EXPECT_EQ(arrived.front(), "Dub & Tape/");
    std::sort(arrived.begin() + 1, arrived.end());
    EXPECT_EQ(arrived.size(), 8u) << "the bank's seven presets: " << testing::PrintToString(arrived);
    EXPECT_NE(std::find(arrived.begin(), arrived.end(), "Dub Feedback.h2p"), arrived.end());
    EXPECT_FALSE(fs::exists(received.front())) << "the promised folder goes when the drag ends";
    EXPECT_EQ(editor->viewMan->getSessionCore().state, AM_DragDrop::SessionCore::idle);
}

TEST_F(BrowserDragDropGui, APresetDraggedOutOfTheListArrivesAsItsFile) {
    showFolder("\\User\\Drops");
    const fs::path preset = userFolder() / "Drops/Dragged Out.h2p";
    const std::optional<AM_Point> row = presetRow(preset);
    ASSERT_TRUE(row);
    XdndPeer target(kPeerX, 0, true);
    EXPECT_EQ(dragOut(*row, target), std::vector<std::string>{preset.string()});
    EXPECT_TRUE(fs::exists(preset)) << "the file manager copied it";
    EXPECT_GE(presets().navigation().findPresetIndexByPath(preset).second, 0);
}

TEST_F(BrowserDragDropGui, APresetDraggedOntoAFavouriteFolderGetsItsMark) {
    const std::optional<AM_Point> favourite = folderRow("\\Favourites\\Favourite 1");
    ASSERT_TRUE(favourite) << "the first favourite folder is in the view";
    showFolder("\\User\\Drops");
    const fs::path preset = userFolder() / "Drops/Favoured.h2p";
    ASSERT_EQ(markOf(preset), -1);
    const std::optional<AM_Point> row = presetRow(preset);
    ASSERT_TRUE(row);
    XdndPeer nobody(0, 0, false);
    host->moveTo(static_cast<int32_t>(row->x), static_cast<int32_t>(row->y));
    host->button(1, true);
    ASSERT_TRUE(
        pump([] { return editor->viewMan->getSessionCore().state == AM_DragDrop::SessionCore::offered; },
             &nobody));
    // Inside the editor a drag starts once the press is held long enough.
    std::this_thread::sleep_for(AM_Linux_ViewMan::kDragDelay + std::chrono::milliseconds(50));
    host->moveTo(static_cast<int32_t>(favourite->x), static_cast<int32_t>(favourite->y));
    ASSERT_TRUE(pump([] { return folders()->getDropTarget() != nullptr; }, &nobody));
    EXPECT_EQ(folders()->getDropTarget()->getPath(), "\\Favourites\\Favourite 1");
    host->moveTo(static_cast<int32_t>(favourite->x) + 1, static_cast<int32_t>(favourite->y));
    host->button(1, false);
    ASSERT_TRUE(pump([] { return !window->getDragDrop().isDragging(); }, &nobody));
    EXPECT_TRUE(pump([&] { return markOf(preset) == 1; })) << "mark " << markOf(preset);
    EXPECT_TRUE(fs::exists(preset)) << "a mark moves no file";
}

TEST_F(BrowserDragDropGui, FilesDroppedOntoAFolderRowArriveInItInTheDatabaseAndInTheList) {
    const std::optional<AM_Point> user = folderRow("\\User");
    ASSERT_TRUE(user) << "the user folder is in the view";
    // Two presets of ours as a file manager offers them: from a folder outside the library.
    const fs::path outside = editor->home.path() / "Downloads";
    fs::create_directories(outside);
    const fs::path factory = editor->data / "FactoryPresets/Wendelgram/Stereo/Ping Pong Dotted.h2p";
    std::vector<std::string> offered;
    for (const char* name : {"Arrived One.h2p", "Arrived Two.h2p"}) {
        fs::copy_file(factory, outside / name);
        offered.push_back((outside / name).string());
    }
    XdndPeer source(0, 0, false);
    source.offer(offered);
    const auto target = static_cast<Window>(window->getHandle());
    source.enter(target);
    // The editor asks for the file list at the enter; a position is answered once it has it.
    ASSERT_TRUE(pump([] { return editor->viewMan->getSessionCore().state != AM_DragDrop::SessionCore::idle; },
                     &source));
    source.position(target, static_cast<int>(user->x), static_cast<int>(user->y));
    ASSERT_TRUE(pump([&] { return !source.statuses.empty(); }, &source));
    EXPECT_EQ(source.statuses.back(), source.atoms.copy) << "the folder row takes a copy of the files";
    ASSERT_NE(folders()->getDropTarget(), nullptr);
    EXPECT_EQ(folders()->getDropTarget()->getPath(), "\\User");
    source.drop(target);
    ASSERT_TRUE(pump([&] { return source.finished; }, &source));
    EXPECT_TRUE(source.finishedAccepted);
    const std::optional<fs::path> database = findDatabase();
    ASSERT_TRUE(database);
    for (const char* name : {"Arrived One", "Arrived Two"}) {
        const fs::path arrived = userFolder() / (std::string(name) + ".h2p");
        EXPECT_TRUE(fs::exists(arrived)) << name;
        EXPECT_TRUE(fs::exists(outside / (std::string(name) + ".h2p"))) << "a copy: the original stays";
        EXPECT_TRUE(pump([&] {
            return sqliteDump(*database, "SELECT COUNT(*) FROM presets WHERE name = '" + std::string(name) +
                                             "';") == "1\n";
        })) << name
            << " in the database";
    }
    showFolder("\\User");
    for (const char* name : {"Arrived One", "Arrived Two"})
        EXPECT_GE(
            presets().navigation().findPresetIndexByPath(userFolder() / (std::string(name) + ".h2p")).second,
            0)
            << name << " is listed";
    EXPECT_EQ(editor->viewMan->getSessionCore().state, AM_DragDrop::SessionCore::idle);
}

TEST_F(BrowserDragDropGui, ABankDroppedOntoAFolderHoldingItsNameAsksAndTheLaterAnswerWritesACopy) {
    fs::create_directories(userFolder() / "Sound Design"); // the bank's name is taken in "User"
    // The view scrolled to its top shows both rows; the press starts the drag near its lower edge.
    const std::optional<AM_Point> user = folderRow("\\User");
    const std::optional<AM_Point> bank = rowInView("\\Bank\\Sound Design");
    ASSERT_TRUE(user && bank) << "both rows in view";
    // Another bank than the one the folder test drags out: the copies join their bank.
    const std::size_t bankPresets = folders()->folderAtPoint(*bank)->getPresetPaths().size();
    ASSERT_GT(bankPresets, 0u);
    // The question waits in the test, as a box of the editor's would until the user clicks it.
    platform::DialogProvider& editorDialogs = platform::dialogProvider();
    auto dialogs = std::make_unique<DeferredDialogs>();
    XdndPeer nobody(0, 0, false);
    host->moveTo(static_cast<int32_t>(bank->x), static_cast<int32_t>(bank->y));
    host->button(1, true);
    ASSERT_TRUE(
        pump([] { return editor->viewMan->getSessionCore().state == AM_DragDrop::SessionCore::offered; },
             &nobody));
    std::this_thread::sleep_for(AM_Linux_ViewMan::kDragDelay + std::chrono::milliseconds(50));
    host->moveTo(static_cast<int32_t>(user->x), static_cast<int32_t>(user->y));
    ASSERT_TRUE(pump(
        [] {
            return folders()->getDropTarget() != nullptr && folders()->getDropTarget()->getPath() == "\\User";
        },
        &nobody));
    host->moveTo(static_cast<int32_t>(user->x) + 1, static_cast<int32_t>(user->y));
    host->button(1, false);
    ASSERT_TRUE(pump([&] { return !dialogs->waiting.empty(); }, &nobody)) << "the question";
    EXPECT_EQ(dialogs->questions.back().title,
              "At '" + userFolder().string() + "' Folder 'Sound Design' already exists.");
    EXPECT_EQ(dialogs->questions.back().options, (std::vector<std::string>{"Replace", "Keep Both", "Stop"}));
    ASSERT_TRUE(pump([] { return editor->viewMan->getSessionCore().state == AM_DragDrop::SessionCore::idle; },
                     &nobody))
        << "the drag ends before the answer";
    EXPECT_FALSE(fs::exists(userFolder() / "Sound Design 2"));

    ASSERT_TRUE(dialogs->answer(1)); // "Keep Both"
    dialogs.reset();
    platform::setDialogProvider(&editorDialogs);
    ASSERT_TRUE(fs::is_directory(userFolder() / "Sound Design 2"));
    std::size_t copies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(userFolder() / "Sound Design 2"))
        copies += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(copies, bankPresets);
    EXPECT_TRUE(fs::is_empty(userFolder() / "Sound Design")) << "what was there stays as it was";
    EXPECT_TRUE(pump([] {
        return presets().getRootFolder()->findFolderByPath("\\User\\Sound Design 2", true) != nullptr;
    })) << "the folder view shows the copy";
}

TEST_F(BrowserDragDropGui, TheListsMenuMovesAPresetToTheTrashAndItsRowGoes) {
    showFolder("\\User\\Drops");
    const fs::path preset = userFolder() / "Drops/Trash Me.h2p";
    const std::optional<AM_Point> row = presetRow(preset);
    ASSERT_TRUE(row);
    host->moveTo(static_cast<int32_t>(row->x), static_cast<int32_t>(row->y));
    host->button(3, true);
    // The menu takes the pointer once the press's own grab ends with the release.
    ASSERT_TRUE(pump([] { return editor->viewMan->getPopupMenu() != nullptr; }));
    host->button(3, false);
    AM_PopupMenu* menu = nullptr;
    ASSERT_TRUE(pump([&] {
        menu = editor->viewMan->getPopupMenu();
        return menu != nullptr && menu->getWindows().isGrabbed();
    })) << "the release of the opening press chooses nothing";
    const AM_PopupMenu::Metrics& m = menu->getMetrics();
    int32_t top = m.border;
    bool found = false;
    for (const AM_PopupRow& each : menu->getLevelRows(0)) {
        if (each.label == "Move to Trash") {
            found = true;
            EXPECT_FALSE(each.disabled);
            break;
        }
        top += each.separator ? m.separator : m.row;
    }
    ASSERT_TRUE(found);
    const x11::X11Rect level = menu->getLevelRect(0);
    host->click(level.x + level.width / 2, level.y + top + m.row / 2);
    ASSERT_TRUE(pump([] { return editor->viewMan->getPopupMenu() == nullptr; }));
    EXPECT_TRUE(pump([&] { return !fs::exists(preset); }));
    EXPECT_TRUE(fs::exists(editor->home.path() / ".local/share/Trash/files/Trash Me.h2p"));
    EXPECT_TRUE(pump([&] { return presets().navigation().findPresetIndexByPath(preset).second < 0; }));
    EXPECT_TRUE(fs::exists(userFolder() / "Drops/Favoured.h2p")) << "only the clicked preset";
}

} // namespace
