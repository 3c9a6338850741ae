// The browser page of our skin, headless at GUI scales 1 and 2: over the factory bank the display folder's
// path, the "RESTORE" pair, the presets of the folder with the current one and one with a favourite mark,
// the view switches and the database's state, then a search's result; over a user folder with more presets
// than the page's columns hold, the list with its scroll bar; the folder column with its frames and bar on
// its own; the tag pane.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/browser/AM_View_PresetBrowser.h"
#include "AM_View/browser/AM_View_PresetManager.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/browser/AM_View_PresetTagger.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetFolder.h"
#include "support/BrowserEditor.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

TEST(PresetBrowserGolden, TheBrowserPageAtGuiScalesOneAndTwo) {
    BrowserEditor editor;
    ModulePresetList* list = editor.presets();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(editor.tickUntilReady());
    editor.click("NextPresetButton");
    ASSERT_GE(list->getPresets().size(), 3u);
    list->loadPreset(list->getPresets()[1]);
    list->setFavouriteMark({list->findPresetItem(list->getPresets()[2].getPath())}, 1);
    editor.click("PresetsButton");
    editor.tickUntilCounted();
    editor.viewMan->redrawAll();
    const AM_Context* context = editor.viewMan->getContext();
    ASSERT_NE(context, nullptr);
    expectMatchesGoldenImage("EditorBrowser.png", toPng(*context));
    editor.viewMan->setGuiScale(2);
    editor.viewMan->redrawAll();
    expectMatchesGoldenImage("EditorBrowserScale2.png", toPng(*editor.viewMan->getContext()));

    // "dub" typed into the search field: the result listed, the search entered under "Search History" and
    // shown in the folder column, the text in the field.
    editor.viewMan->setGuiScale(1);
    auto* browser = editor.control<AM_View_PresetBrowser>("PresetBrowser");
    const AM_ViewControl* field = editor.control("_SearchTextInput");
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(field, nullptr);
    browser->textInputChanged(field, "dub", false);
    ASSERT_NE(browser->getCurrentSearch(), nullptr);
    editor.tickUntilCounted();
    editor.viewMan->redrawAll();
    expectMatchesGoldenImage("EditorBrowserSearch.png", toPng(*editor.viewMan->getContext()));
    editor.viewMan->setGuiScale(2);
    editor.viewMan->redrawAll();
    expectMatchesGoldenImage("EditorBrowserSearchScale2.png", toPng(*editor.viewMan->getContext()));
}

// 75 presets in "User\Echoes": more than the page's three columns of rows hold, so the columns scroll by
// rows with a bar at their right; the current preset, loaded while the page was hidden, is scrolled into
// view when the page shows.
TEST(PresetBrowserGolden, AFolderLargerThanThePagesColumnsShowsTheScrollBar) {
    BrowserEditor editor([](const std::filesystem::path& data, const TempHome& home) {
        const std::filesystem::path folder = home.place(data, "UserPresets/Wendelgram/Echoes");
        std::filesystem::create_directories(folder);
        const std::filesystem::path source = data / "FactoryPresets/Wendelgram/Dub & Tape/Cassette Echo.h2p";
        for (int i = 1; i <= 75; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Echo %02d.h2p", i);
            std::filesystem::copy_file(source, folder / name);
        }
    });
    ModulePresetList* list = editor.presets();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(editor.tickUntilReady());
    PresetFolder* echoes = list->getRootFolder()->findFolderByPath("\\User\\Echoes", true);
    ASSERT_NE(echoes, nullptr);
    list->showFolder(echoes, true);
    ASSERT_EQ(list->getPresets().size(), 75u);
    list->loadPreset(list->getPresets()[24]);
    editor.click("PresetsButton");
    editor.tickUntilCounted();
    editor.viewMan->redrawAll();
    const auto* selector = editor.control<AM_View_PresetSelector>("_PresetSelectorView");
    ASSERT_NE(selector, nullptr);
    EXPECT_FALSE(selector->isHorizontal());
    EXPECT_GT(selector->getScrollBarRect().height, 0.0f) << "the bar right of the columns";
    EXPECT_GT(selector->getFirst(), 0) << "the 25th of 25 rows of the first column in view";
    expectMatchesGoldenImage("EditorBrowserScrolled.png", toPng(*editor.viewMan->getContext()));
    editor.viewMan->setGuiScale(2);
    editor.viewMan->redrawAll();
    expectMatchesGoldenImage("EditorBrowserScrolledScale2.png", toPng(*editor.viewMan->getContext()));
}

namespace {

// The part of `image` under `bounds` (unscaled pixels) at GUI scale `scale`.
PngImage cropped(const PngImage& image, const AM_Rect& bounds, int32_t scale) {
    const auto x0 = static_cast<int32_t>(bounds.x) * scale;
    const auto y0 = static_cast<int32_t>(bounds.y) * scale;
    PngImage part{
        static_cast<int32_t>(bounds.width) * scale, static_cast<int32_t>(bounds.height) * scale, {}};
    for (int32_t y = y0; y < y0 + part.height; ++y) {
        const auto row = image.bgra.begin() + 4 * (static_cast<std::ptrdiff_t>(y) * image.width + x0);
        part.bgra.insert(part.bgra.end(), row, row + 4 * part.width);
    }
    return part;
}

} // namespace

// The folder column with the factory bank expanded: counts, the folder shown lit, the frame of a folder
// whose menu is open, the thin frame of a folder under a drag, and the bar of rows that do not all fit.
TEST(PresetBrowserGolden, TheFolderColumnWithItsFramesAtGuiScalesOneAndTwo) {
    BrowserEditor editor;
    ModulePresetList* list = editor.presets();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(editor.tickUntilReady());
    editor.click("PresetsButton");
    auto* view = editor.control<AM_View_PresetManager>("_PresetManagerView");
    ASSERT_NE(view, nullptr);
    PresetFolder* factory = list->getRootFolder()->findFolderByName("Factory", true);
    ASSERT_NE(factory, nullptr);
    factory->setExpanded(true);
    for (const char* name : {"Favourites", "Bank"})
        list->getRootFolder()->findFolderByPath(std::string("\\") + name, false)->setExpanded(true);
    PresetFolder* shown = factory->firstChild();
    ASSERT_NE(shown, nullptr);
    list->showFolder(shown, true);
    editor.tickUntilCounted(20);
    editor.viewMan->redrawAll();
    const AM_Rect& b = view->getBounds();
    const auto rowPoint = [&b](int32_t row) { return AM_Point{b.x + 40.0f, b.y + 8.0f + 16.0f * row}; };
    view->showContextMenu(rowPoint(1), 2, view->folderAtPoint(rowPoint(1)));
    AM_DragDrop::SessionCore core;
    core.getClipboard().allowedOperations = PresetFolder::kDefaultOperations;
    core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(
        AM_Clipboard::kTypeFolder,
        AM_Clipboard::PathList{dynamic_cast<PresetFileFolder&>(*shown).getDirectory()}));
    AM_DragDrop::Session session(core);
    const int32_t favourite = view->getVisibleRows() - 3;
    core.pointerX = rowPoint(favourite).x;
    core.pointerY = rowPoint(favourite).y;
    view->dragOver(session);
    editor.viewMan->redrawAll();
    EXPECT_GT(view->getRowCount(), view->getVisibleRows()) << "more rows than fit: a bar";
    EXPECT_NE(view->getDropTarget(), nullptr);
    expectMatchesGoldenImage("EditorFolderColumn.png", cropped(toPng(*editor.viewMan->getContext()), b, 1));
    editor.viewMan->setGuiScale(2);
    editor.viewMan->redrawAll();
    expectMatchesGoldenImage("EditorFolderColumnScale2.png",
                             cropped(toPng(*editor.viewMan->getContext()), b, 2));
    view->dragLeave(session);
}

// The tag pane over the list's right end, shown by the "Tags" pill after "Cassette Echo" was loaded: the
// categories in two levels with "Echo" expanded and "Tape Echo" lit, the features in one column, the
// character's pairs side by side.
TEST(PresetBrowserGolden, TheTagPaneWithItsThreeTaggersAtGuiScalesOneAndTwo) {
    BrowserEditor editor;
    ModulePresetList* list = editor.presets();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(editor.tickUntilReady());
    list->loadPresetFile(editor.data / "FactoryPresets/Wendelgram/Dub & Tape/Cassette Echo.h2p");
    editor.click("PresetsButton");
    editor.click("TagsButton");
    editor.tickUntilCounted();
    const AM_ViewControl* pane = editor.control("TagPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible(true));
    const auto* categories = editor.control<AM_View_PresetTagger>("MetaCatTagger");
    ASSERT_NE(categories, nullptr);
    EXPECT_TRUE(categories->isTwoLevel());
    EXPECT_EQ(categories->getExpandedSubGroup(), 0) << "the sub-group of the preset's category";
    const auto* character = editor.control<AM_View_PresetTagger>("MetaChaTagger");
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->getSelectedTags().size(), 2u) << "Lo-Fi, Saturated";
    editor.viewMan->redrawAll();
    expectMatchesGoldenImage("EditorBrowserTags.png", toPng(*editor.viewMan->getContext()));
    editor.viewMan->setGuiScale(2);
    editor.viewMan->redrawAll();
    expectMatchesGoldenImage("EditorBrowserTagsScale2.png", toPng(*editor.viewMan->getContext()));
}
