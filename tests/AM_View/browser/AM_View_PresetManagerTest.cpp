// The folder view over a real preset library, driven by the headless view manager's mouse and keys: rows
// with counts, expansion, the scroll bar and the wheel, the folder menu and the text inputs it opens, and
// drops onto folders while the tree is rebuilt underneath. One editor serves the suite; the report of a
// failed update of the index is tried on a small library of its own.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "AM_View/Controls/labels/AM_View_TextField.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/browser/AM_View_PresetManager.h"
#include "AM_View/browser/PresetViewsEditor.h"
#include "AM_View/host/AM_FormSession.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetBrowserPreferences.h"
#include "presets/library/PresetLibraryRig.h"
#include "support/ControlRig.h"
#include "support/LogCapture.h"
#include "support/ScanPatience.h"
#include "support/SharedEditorSuite.h"
#include "support/WrittenText.h"

namespace {

constexpr uint32_t kRightButton = 2;
constexpr uint32_t kControl = 4;

class PresetManagerView : public SharedEditorSuite<PresetViewsEditor> {
protected:
    void SetUp() override {
        ASSERT_TRUE(ready);
        list = editor->presets();
        list->selectFolder(list->getRootFolder());
        list->applyFolderExpansionLevel();
        view = editor->add(new AM_View_PresetManager(editor->viewMan.get(), {20, 20, 300, 1000}));
        ASSERT_EQ(view->getList(), list) << "shown, it binds the list \"Presets\"";
        paint();
    }
    void TearDown() override {
        editor->viewMan->endMenu();
        delete view;
    }

    // The folder tree rebuilt as the database's notice of new folders makes it: every file folder below
    // the domains new, no count known.
    void rebuildTree() { list->folderCacheChanged(*list->getDatabase(), true); }
    // The author folders made anew.
    PresetFolder* rebuildAuthors() {
        PresetFolder* authors = list->getRootFolder()->findFolderByPath("\\Author", false);
        authors->removeChildren();
        for (int field = 0; field < 8; ++field)
            authors->onPresetFieldChanged(field);
        return authors;
    }
    // Paints the view and answers the row texts.
    std::vector<std::string> paint() {
        PresetViewsTextContext context;
        view->draw(&context);
        return context.textsOnly();
    }
    // The row of the folder whose display name starts with `name`: its index on screen, -1 when not shown.
    int32_t rowOf(const std::string& name) {
        const std::vector<std::string> texts = paint();
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i].rfind(name, 0) == 0) return static_cast<int32_t>(i);
        return -1;
    }
    // A point on the row `row` on screen, `dx` from the view's left edge.
    AM_Point at(int32_t row, float dx) const {
        return {view->getBounds().x + dx, view->getBounds().y + 8.0f + 16.0f * static_cast<float>(row)};
    }
    AM_Point textOf(const std::string& name, int level) {
        return at(rowOf(name), 16.0f * static_cast<float>(level - 1) + 12.0f + 20.0f);
    }
    std::vector<std::string> menuTitles() const {
        std::vector<std::string> titles;
        const AM_MenuTable& table = editor->viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if ((table.getEntry(i)->flags & kMenuSeparator) == 0 && table.getEntry(i)->text != nullptr)
                titles.emplace_back(table.getEntry(i)->text);
        return titles;
    }
    const AM_MenuEntry* menuEntry(const std::string& title) const {
        const AM_MenuTable& table = editor->viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (table.getEntry(i)->text != nullptr && title == table.getEntry(i)->text)
                return table.getEntry(i);
        return nullptr;
    }
    // Chooses `title` of the open folder menu as the window's menu does: the command with the table's entry
    // (whose text the table owns), then the table ends.
    void choose(const std::string& title) {
        const AM_MenuEntry* entry = menuEntry(title);
        ASSERT_NE(entry, nullptr) << title;
        view->performMenuCommand(0, 0x464D, 0, entry);
        editor->viewMan->endMenu();
    }
    // Types `text` into the open text input and ends it with Enter (13) or Escape (27).
    void type(const std::string& text, int32_t key = 13) {
        auto* form = dynamic_cast<AM_TextDialogSession*>(editor->viewMan->getModalSession());
        ASSERT_NE(form, nullptr);
        form->getField(0)->setFieldText(text);
        editor->viewMan->inputKeyDown(key, 0);
        editor->viewMan->timerTick();
    }
    AM_IPreferencesStorage& preferences() const { return *editor->viewMan->getPreferenceStorage(); }

    AM_View_PresetManager* view = nullptr;
    ModulePresetList* list = nullptr;
};

TEST_F(PresetManagerView, RowsShowTheirCountsOnceTheTimerCountedThem) {
    rebuildTree();
    const std::vector<std::string> first = paint();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "Local");
    EXPECT_GE(rowOf("Nine"), 0) << "\"Local\" is expanded one level";
    EXPECT_NE(std::find(first.begin(), first.end(), "[no Bank] (*)"), first.end()) << "not counted yet";
    for (int tick = 0; tick < 20; ++tick)
        view->timer();
    const std::string counted = paint()[static_cast<std::size_t>(rowOf("[no Bank]"))];
    EXPECT_EQ(counted,
              "[no Bank] (" +
                  std::to_string(
                      list->getRootFolder()->findFolderByPath("\\Bank\\[no Bank]", false)->getPresetCount()) +
                  ")");
}

TEST_F(PresetManagerView, AShortViewScrollsByWheelAndThumbAndClipsItsRowsShortOfTheBar) {
    view->setSize(300, 64);
    paint();
    ASSERT_GT(view->getRowCount(), view->getVisibleRows());
    EXPECT_EQ(view->getVisibleRows(), 4);
    EXPECT_GT(view->getTrackRect().width, 0.0f) << "a bar when the rows do not all fit";
    EXPECT_GT(view->getPixelsPerRow(), 0.0f);
    view->mouseWheel(0, -3.0f);
    EXPECT_EQ(view->getFirstRow(), 3);
    view->mouseWheel(0, 100.0f);
    EXPECT_EQ(view->getFirstRow(), 0);
    view->mouseWheel(0, -1000.0f);
    EXPECT_EQ(view->getFirstRow(), view->getRowCount() - view->getVisibleRows()) << "stops at the last row";

    // A press on the track below the thumb moves its middle there; a thumb drag follows the pointer.
    view->mouseWheel(0, 1000.0f);
    paint();
    const AM_Rect track = view->getTrackRect();
    editor->click({track.x + 5.0f, track.y + track.height - 2.0f});
    EXPECT_GT(view->getFirstRow(), 0);
    view->mouseWheel(0, 1000.0f);
    paint();
    const AM_Rect thumb = view->getThumbRect();
    AM_Point grab{thumb.x + 5.0f, thumb.y + 2.0f};
    EXPECT_TRUE(view->mouseDown(grab, 0));
    view->mouseDrag(0, 0, 0, {grab.x, grab.y + 3.0f * view->getPixelsPerRow() + 0.5f});
    EXPECT_EQ(view->getFirstRow(), 3);
    view->mouseUp(grab);

    // Tall enough for every row: no bar, and a press in its column does nothing.
    view->setSize(300, 1000);
    paint();
    EXPECT_EQ(view->getTrackRect().width, 0.0f);
    EXPECT_EQ(view->getPixelsPerRow(), 0.0f);
    EXPECT_FALSE(view->mouseDown({20 + 300 - 4.0f, 40}, 0));
    // A drag before any bar was drawn moves nothing and divides by nothing.
    view->mouseDrag(0, 0, 0, {20 + 300 - 4.0f, 400});
    EXPECT_EQ(view->getFirstRow(), 0);
}

TEST_F(PresetManagerView, ClicksShowExpandAndCollapseByWhereTheyLand) {
    const int32_t nine = rowOf("Nine");
    ASSERT_GE(nine, 0);
    // Left of the row's indentation (level 2): nothing.
    const std::string before = list->getCurrentFolderPath();
    EXPECT_FALSE(editor->click(at(nine, 8.0f)));
    EXPECT_EQ(list->getCurrentFolderPath(), before);
    // On the text: the folder is shown.
    editor->click(textOf("Nine", 2));
    EXPECT_EQ(list->getCurrentFolderPath(), "\\Local\\Nine");
    // The triangle of "Local" (level 1) collapses it; it held the current folder, so it becomes current.
    editor->click(at(rowOf("Local"), 4.0f));
    EXPECT_FALSE(editor->folder("Nine")->getParent()->isExpanded());
    EXPECT_EQ(list->getCurrentFolderPath(), "\\Local");
    EXPECT_EQ(rowOf("Nine"), -1);
    editor->click(at(rowOf("Local"), 4.0f));
    EXPECT_TRUE(list->getRootFolder()->findFolderByPath("\\Local", true)->isExpanded());
    EXPECT_GE(rowOf("Nine"), 0);
}

TEST_F(PresetManagerView, TheMenuFollowsControlAndThePreferencesAndMarksTheStoredLevel) {
    list->getPreferences()[PresetBrowserPreference::consolidateLibrary].set(true);
    view->showContextMenu(textOf("Nine", 2), kRightButton, editor->folder("Nine"));
    std::vector<std::string> titles = menuTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Refresh"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Open in File Manager"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Consolidate Library"), titles.end());
    editor->viewMan->endMenu();

    view->showContextMenu(textOf("Nine", 2), kRightButton | kControl, editor->folder("Nine"));
    titles = menuTitles();
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Refresh"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Consolidate Library"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Show in File Manager"), titles.end());
    EXPECT_NE(menuEntry("top level only")->flags & kMenuChecked, 0u) << "the level when none is stored";
    choose("all levels");
    list->getPreferences()[PresetBrowserPreference::consolidateLibrary].set(false);

    view->showContextMenu(textOf("Nine", 2), kRightButton | kControl, editor->folder("Nine"));
    titles = menuTitles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Refresh"), titles.end()) << "without the preference";
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Consolidate Library"), titles.end());
    EXPECT_NE(menuEntry("all levels")->flags & kMenuChecked, 0u);
    EXPECT_EQ(menuEntry("top level only")->flags & kMenuChecked, 0u);
    EXPECT_EQ(menuEntry("Create New...")->flags & kMenuDisabled, 0u);
    choose("top level only");
    EXPECT_STREQ(preferences().getPreference("PresetManager", "Folder Expansion Level", 0), "top level only");
}

TEST_F(PresetManagerView, CreateRenameAndDeleteActOnDiskThroughTheMenu) {
    LogCapture log;
    // A right click on a row opens its menu with the row framed; "Create New..." asks for a name.
    EXPECT_FALSE(editor->click(textOf("Empty", 2), kRightButton));
    ASSERT_NE(view->getMenuTarget(), nullptr);
    EXPECT_EQ(view->getMenuTarget()->getPath(), "\\Local\\Empty");
    choose("Create New...");
    EXPECT_EQ(view->getMenuTarget(), nullptr);
    type("  Dub Chords ");
    EXPECT_TRUE(log.contains("New folder '  Dub Chords '"));
    EXPECT_TRUE(std::filesystem::is_directory(editor->local / "Empty" / "Dub Chords"));

    // The delete entry moves the folder to the desktop's Trash.
    PresetFolder* made = editor->folder("Empty\\Dub Chords");
    ASSERT_NE(made, nullptr);
    const char* label = made->getDeleteLabel();
    const std::string deleteLabel = label != nullptr && *label != '\0' ? label : PresetFolder::kDeleteLabel;
    view->showContextMenu(textOf("Empty", 2), kRightButton, made);
    choose(deleteLabel);
    EXPECT_FALSE(std::filesystem::exists(editor->local / "Empty" / "Dub Chords"));
    editor->viewMan->timerTick();

    // Escape creates nothing.
    view->showContextMenu(textOf("Empty", 2), kRightButton, editor->folder("Empty"));
    choose("Create New...");
    type("Never", 27);
    EXPECT_FALSE(std::filesystem::exists(editor->local / "Empty" / "Never"));

    // A rename left as it was only logs; another name renames the directory.
    view->showContextMenu(textOf("Renames", 2), kRightButton, editor->folder("Renames"));
    choose("Rename ...");
    type("Renames");
    EXPECT_TRUE(log.contains("zero length - preset folder rename discarted"));
    EXPECT_TRUE(std::filesystem::is_directory(editor->local / "Renames"));
    view->showContextMenu(textOf("Renames", 2), kRightButton, editor->folder("Renames"));
    choose("Rename ...");
    type("Renamed");
    EXPECT_TRUE(std::filesystem::is_directory(editor->local / "Renamed"));
    editor->viewMan->timerTick();
    view->showContextMenu(textOf("Renamed", 2), kRightButton, editor->folder("Renamed"));
    choose("Rename ...");
    type("Renames");
    EXPECT_TRUE(std::filesystem::is_directory(editor->local / "Renames"));
}

// The folder under a drag, the dragged folder and the folder of an open menu are kept by path: a rebuild
// of the folders between the drag and the drop (or the menu and its command) leaves nothing that points at
// a folder gone.
TEST_F(PresetManagerView, ARebuildBetweenDragOverAndDropLeavesNothingDangling) {
    AM_DragDrop::SessionCore core;
    core.getClipboard().allowedOperations = PresetFolder::kDefaultOperations;
    core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(
        AM_Clipboard::kTypeFolder, AM_Clipboard::PathList{editor->local / "Saves"}));
    AM_DragDrop::Session session(core);
    const auto pointAt = [&core](AM_Point point) {
        core.pointerX = point.x;
        core.pointerY = point.y;
    };
    rebuildAuthors()->setExpanded(true);
    ASSERT_GE(rowOf("[no Author]"), 0);
    pointAt(textOf("[no Author]", 2));
    EXPECT_NE(view->dragOver(session).operation, 0);
    ASSERT_NE(view->getDropTarget(), nullptr);
    const std::string target = view->getDropTarget()->getPath();
    EXPECT_EQ(target.rfind("\\Author\\", 0), 0u) << target;
    // The dragged folder and the menu's folder below a domain, the drop target below "Author".
    editor->click(textOf("Nine", 2));
    ASSERT_NE(view->getDraggedFolder(), nullptr);
    view->showContextMenu(textOf("Fifty", 2), kRightButton, editor->folder("Fifty"));
    rebuildTree();
    rebuildAuthors()->setExpanded(true);
    paint();
    ASSERT_NE(view->getDropTarget(), nullptr) << "found again in the new tree";
    EXPECT_EQ(view->getDropTarget()->getPath(), target);
    EXPECT_EQ(view->getDraggedFolder(), editor->folder("Nine"));
    EXPECT_NE(view->getAllowedOperations(), 0);
    choose("Create New...");
    type("After The Rebuild");
    EXPECT_TRUE(std::filesystem::is_directory(editor->local / "Fifty" / "After The Rebuild"));
    view->dragLeave(session);
    EXPECT_EQ(view->getDropTarget(), nullptr);

    // A drop onto "Author" asks for the new author; cancelling assigns nothing, a name assigns it.
    pointAt(textOf("Author", 1));
    EXPECT_NE(view->dragOver(session).operation, 0);
    ASSERT_TRUE(view->drop(session));
    EXPECT_EQ(view->getPendingInput(), AM_View_PresetManager::kInputNewValue);
    auto* form = dynamic_cast<AM_TextDialogSession*>(editor->viewMan->getModalSession());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->getField(0)->getFieldText(), "new");
    type("Nobody", 27);
    EXPECT_EQ(view->getPendingInput(), AM_View_PresetManager::kInputNone);
    editor->viewMan->timerTick();
    EXPECT_EQ(list->getRootFolder()->findFolderByPath("\\Author\\Nobody", false), nullptr);
    ASSERT_TRUE(view->drop(session));
    type("Somebody");
    editor->viewMan->timerTick();
    EXPECT_NE(list->getRootFolder()->findFolderByPath("\\Author\\Somebody", false), nullptr);
}

TEST_F(PresetManagerView, TheLabelKeepsWholeCharactersAndTheSetupLinesRoundTrip) {
    std::string label(61, 'a');
    label += "\xC3\xA9\xC3\xA9"; // two two-byte characters: the 62-byte cut falls inside the second
    view->setLabelText(label.c_str());
    EXPECT_EQ(std::string(view->getLabelText()), std::string(61, 'a'));
    view->setProperty("labelTextSize", 0, "13");
    view->setProperty("labelTextVOffset", 0, "-1");
    const std::string lines = writtenText([this](std::FILE* file) { view->outputControl(file); });
    EXPECT_NE(lines.find("name='labelTextSize' id='0' value='13.00'"), std::string::npos) << lines;
    EXPECT_NE(lines.find("name='labelTextVOffset' id='0' value='-1.00'"), std::string::npos) << lines;
}

// A view host that keeps the message boxes it is asked to show ("title|text").
class BoxKeepingHost : public TestViewHost {
public:
    void showPresetListMessageBox(const char* title, const char* text) override {
        boxes.push_back(std::string(title) + "|" + text);
    }
    std::vector<std::string> boxes;
};

// A scan whose rows cannot be written (here: past a file-size limit) leaves the earlier index; the folder
// view's timer tells the user once, however often it runs afterwards.
TEST(PresetManagerViewUpdate, AFailedUpdateOfTheIndexIsToldOnce) {
    PresetLibraryRig rig;
    // Rows larger than the limit below leaves room for, in a few files (a header text keeps up to 16 kB);
    // the empty index and the tags fit.
    const std::string description(12000, 'x');
    for (int i = 0; i < 40; ++i) {
        const std::filesystem::path file =
            rig.data / "Presets/Wendelgram/More" / ("p" + std::to_string(i) + ".h2p");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            << "/*@Meta\nDescription:\n'" << description << "'\n*/\n#AM=Wendelgram\n#cm=main\n";
    }

    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = 512 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    std::unique_ptr<ModulePresetList> made = rig.create("Presets", "main");
    bool settled = PresetLibraryRig::tickUntilReady(*made);
    const auto until = std::chrono::steady_clock::now() + kScanPatience;
    while (settled && made->getDatabase()->getImpl().isScanRunning() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(settled);
    ASSERT_FALSE(made->getDatabase()->getImpl().isScanRunning());

    ControlRig controls;
    ModulePresetList* list = controls.bridge.adoptModulePresetList(std::move(made));
    BoxKeepingHost host;
    host.bridge = &controls.bridge;
    AM_View_PresetManager view(&host, {0, 0, 300, 400});
    view.setVisible(true, 0xFFFFFFFFu, false);
    ASSERT_EQ(view.getList(), list);
    for (int tick = 0; tick < 3; ++tick)
        view.timer();
    EXPECT_EQ(host.boxes, std::vector<std::string>{std::string(AM_View_PresetManager::kRefreshFailedTitle) +
                                                   "|" + AM_View_PresetManager::kRefreshFailedText});
}

} // namespace
