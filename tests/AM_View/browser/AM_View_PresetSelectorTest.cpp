// The preset list in a headless editor over a real preset library: its two layouts, hit tests and
// scrolling, clicks with Shift and Alt, arrow keys, renaming in place, the edit menu and its properties.
// One editor serves the suite; each test shows the folder it needs with nothing selected or current.
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/browser/PresetViewsEditor.h"
#include "AM_View/host/AM_FormSession.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "presets/library/ModulePresetList.h"
#include "support/LogCapture.h"
#include "support/SharedEditorSuite.h"
#include "support/StackRig.h"
#include "support/WrittenText.h"

namespace {

constexpr uint32_t kSelectorTestShift = 1;
constexpr uint32_t kSelectorTestAlt = 8;

class PresetSelectorEditor : public SharedEditorSuite<PresetViewsEditor> {
protected:
    void SetUp() override {
        ASSERT_TRUE(ready);
        selector = editor->add(new AM_View_PresetSelector(editor->viewMan.get(), kBounds));
    }
    void TearDown() override {
        delete selector;
        editor->viewMan->redrawAll();
    }
    // Lays the selector out at `size` with `columns` and paints it once; the texts painted.
    std::vector<std::string> paint(float width, float height, int32_t columns = 1) {
        selector->setSize(width, height);
        selector->setColumns(columns);
        PresetViewsTextContext context;
        selector->draw(&context);
        return context.textsOnly();
    }
    // The centre of row `row` of the first column in the vertical layout.
    AM_Point row(int32_t index) const {
        const AM_Rect& b = selector->getBounds();
        return {b.x + 40, b.y + 16.0f * static_cast<float>(index) + 8};
    }

    static inline const AM_Rect kBounds{20, 20, 400, 160};
    AM_View_PresetSelector* selector = nullptr;
};

TEST_F(PresetSelectorEditor, AnEmptyFolderAndTheVerticalLayoutOfNineAndOfFifty) {
    editor->show("Empty");
    EXPECT_EQ(paint(400, 160), std::vector<std::string>{"folder empty"});
    EXPECT_EQ(selector->getScrollUnit(), 0.0f);

    // Nine presets in two columns of five rows: preset 6 heads the second column, no scroll bar.
    editor->show("Nine");
    PresetViewsTextContext context;
    selector->setSize(400, 80);
    selector->setColumns(2);
    selector->draw(&context);
    EXPECT_FALSE(selector->isHorizontal());
    EXPECT_EQ(selector->getRowsPerColumn(), 5);
    EXPECT_EQ(context.texts.size(), 9u);
    ASSERT_GE(context.texts.size(), 6u);
    EXPECT_EQ(context.texts[5].first, "Preset 6");
    const float columnWidth = (400 - 16) / 2;
    EXPECT_EQ(context.texts[5].second.x, 20 + columnWidth + 16) << "the text right of the icon slot";
    EXPECT_EQ(context.texts[5].second.y, 20 - 2) << "the first row of its column";
    EXPECT_EQ(selector->getScrollBarRect(), AM_Rect{});
    EXPECT_EQ(selector->hitTest({20 + columnWidth + 5, 25}), 5);
    EXPECT_EQ(selector->hitTest({20 + columnWidth + 5, 20 + 4 * 16 + 3}), -1) << "no tenth preset";

    // Fifty in one column of ten rows: a bar, the wheel stops at the first row, the paint pulls the
    // first row back so that the last row ends the column.
    editor->show("Fifty");
    const std::vector<std::string> shown = paint(400, 160);
    EXPECT_EQ(shown.size(), 10u) << "only the rows on screen";
    EXPECT_GT(selector->getScrollUnit(), 0.0f);
    EXPECT_GT(selector->getScrollBarRect().height, 0.0f);
    selector->mouseWheel(0, 1);
    EXPECT_EQ(selector->getFirst(), 0);
    selector->setFirst(45);
    EXPECT_EQ(paint(400, 160).front(), "Preset 41");
    EXPECT_EQ(selector->getFirst(), 40);

    // Back to nine: the paint without a bar clears the bar's rectangles.
    editor->show("Nine");
    paint(400, 160);
    EXPECT_EQ(selector->getScrollBarRect(), AM_Rect{});
    EXPECT_EQ(selector->getScrollUnit(), 0.0f);
}

TEST_F(PresetSelectorEditor, MarksUpToEightDrawTheirIconsAndHigherMarksNone) {
    editor->show("Nine");
    ModulePresetList* list = editor->presets();
    // Junk presets are listed only while junk is shown.
    if (!list->showsJunk()) list->toggleShowJunk();
    const int marks[] = {0, 1, 8, 9};
    for (std::size_t i = 0; i < std::size(marks); ++i) {
        std::vector<PresetListItem*> item{list->findPresetItem(list->getPresets()[i].getPath())};
        list->setFavouriteMark(item, marks[i]);
    }
    editor->show("Nine");
    ASSERT_EQ(list->getPresets()[3].getEntry()->favouriteMark, 9);
    std::vector<std::string> drawn;
    std::vector<std::unique_ptr<FillGraphic>> icons;
    for (int32_t slot = 1; slot < selector->getNumGraphics(); ++slot) {
        icons.push_back(std::make_unique<FillGraphic>(editor->viewMan.get(), selector->getGraphicName(slot),
                                                      0x808080FFu, &drawn));
        selector->setGraphic(icons.back().get(), slot);
    }
    paint(400, 160);
    EXPECT_EQ(drawn, (std::vector<std::string>{"JunkIcon", "FavIcon1", "FavIcon8"}));
    for (int32_t slot = 1; slot < selector->getNumGraphics(); ++slot)
        selector->setGraphic(nullptr, slot);
    std::vector<PresetListItem*> all;
    for (const PresetListItem& item : list->getPresets())
        all.push_back(list->findPresetItem(item.getPath()));
    list->setFavouriteMark(all, -1);
    list->toggleShowJunk();
}

TEST_F(PresetSelectorEditor, HitTestsOfSelectorsTooSmallForTheirColumnsHitNothing) {
    editor->show("Fifty");
    const struct {
        float width, height;
        int32_t columns;
        AM_View_PresetSelector::ScrollType type;
    } cases[] = {
        {10, 160, 4, AM_View_PresetSelector::ScrollType::vertical},
        {400, 10, 1, AM_View_PresetSelector::ScrollType::vertical},
        {400, 10, 2, AM_View_PresetSelector::ScrollType::horizontal},
        {400, 20, 3, AM_View_PresetSelector::ScrollType::automatic},
        {0, 0, 1, AM_View_PresetSelector::ScrollType::horizontal},
    };
    for (const auto& c : cases) {
        selector->setScrollType(c.type);
        paint(c.width, c.height, c.columns);
        const AM_Rect& b = selector->getBounds();
        for (const AM_Point point :
             {AM_Point{b.x + 1, b.y + 1}, AM_Point{b.x + b.width / 2, b.y + b.height / 2}})
            EXPECT_EQ(selector->hitTest(point), -1) << c.width << " x " << c.height << ", " << c.columns;
        selector->mouseWheel(0, -1);
        EXPECT_GE(selector->getFirst(), 0);
    }
}

TEST_F(PresetSelectorEditor, ClicksWithShiftAndAltLoadSelectAndTrim) {
    // Each case: clicks on rows of "Fifty" (row, modifiers), then the current preset and the selection.
    struct Click {
        int32_t row;
        uint32_t modifiers;
    };
    const struct {
        const char* what;
        std::vector<Click> clicks;
        std::string current;
        std::vector<std::string> selected;
    } cases[] = {
        {"a click loads", {{3, 0}}, "Preset 4", {"Preset 4"}},
        {"Shift below the current preset",
         {{2, 0}, {5, kSelectorTestShift}},
         "Preset 3",
         {"Preset 3", "Preset 4", "Preset 5", "Preset 6"}},
        {"Shift above it",
         {{5, 0}, {2, kSelectorTestShift}},
         "Preset 6",
         {"Preset 6", "Preset 5", "Preset 4", "Preset 3"}},
        {"Shift on a selected preset trims",
         {{2, 0}, {5, kSelectorTestShift}, {3, kSelectorTestShift}},
         "Preset 3",
         {"Preset 3", "Preset 4"}},
        {"Shift on the current preset unselected",
         {{4, 0}, {4, kSelectorTestAlt}, {7, kSelectorTestAlt}, {4, kSelectorTestShift}},
         "Preset 5",
         {"Preset 8", "Preset 5"}},
        {"Alt toggles", {{2, 0}, {6, kSelectorTestAlt}, {2, kSelectorTestAlt}}, "Preset 3", {"Preset 7"}},
        {"Shift with no current preset", {{6, kSelectorTestShift}}, "...", {"Preset 7"}},
        {"a plain click on one of several selected keeps them",
         {{2, 0}, {4, kSelectorTestShift}, {3, 0}},
         "Preset 3",
         {"Preset 3", "Preset 4", "Preset 5"}},
        {"Shift and Alt together load",
         {{2, 0}, {4, kSelectorTestShift | kSelectorTestAlt}},
         "Preset 5",
         {"Preset 5"}},
    };
    for (const auto& c : cases) {
        editor->show("Fifty");
        paint(400, 160);
        for (const Click& click : c.clicks)
            editor->click(row(click.row), click.modifiers);
        EXPECT_EQ(editor->current(), c.current) << c.what;
        EXPECT_EQ(editor->selected(), c.selected) << c.what;
    }

    // A click on one of several selected presets is kept for a drag; a click on no row empties the
    // selection.
    editor->show("Nine");
    paint(400, 80, 2);
    editor->click({30, 28});
    editor->click({30, 28 + 16}, kSelectorTestAlt);
    EXPECT_TRUE(editor->viewMan->inputMouseDown({30, 28}, 0, static_cast<uint32_t>(editor->clockMs += 1000)));
    editor->viewMan->inputMouseUp({30, 28});
    EXPECT_EQ(editor->selected(), (std::vector<std::string>{"Preset 1", "Preset 2"}));
    const float columnWidth = (400 - 16) / 2;
    editor->click({20 + columnWidth + 30, 20 + 4 * 16 + 8});
    EXPECT_TRUE(editor->selected().empty()) << testing::PrintToString(editor->selected());
}

TEST_F(PresetSelectorEditor, TheArrowsLoadTheNeighboursAndScrollTheListAlong) {
    editor->show("Fifty");
    paint(400, 160);
    editor->click(row(8));
    const struct {
        int32_t key;
        std::string current;
        int32_t first;
    } steps[] = {{31, "Preset 10", 0}, {31, "Preset 11", 1}, {30, "Preset 10", 1}, {28, "Preset 10", 1}};
    for (const auto& step : steps) {
        const bool handled = selector->keyDown(step.key, 0);
        paint(400, 160);
        EXPECT_EQ(handled, step.key != 28) << "left and right only move between columns";
        EXPECT_EQ(editor->current(), step.current) << step.key;
        EXPECT_EQ(selector->getFirst(), step.first) << step.key;
    }

    // Three horizontal columns of nine rows: right moves by a column, to the next page at its edge.
    selector->setScrollType(AM_View_PresetSelector::ScrollType::automatic);
    paint(400, 160, 3);
    ASSERT_TRUE(selector->isHorizontal());
    EXPECT_EQ(selector->getVisibleRows(), 9);
    editor->presets()->loadPreset(editor->presets()->getPresets()[20]);
    paint(400, 160, 3);
    // The current preset's column is among the three shown.
    const auto shownColumn = [this](int32_t index) {
        const int32_t column = index / selector->getVisibleRows();
        return column >= selector->getFirst() && column < selector->getFirst() + 3;
    };
    const struct {
        int32_t key;
        std::string current;
        int32_t index;
    } moves[] = {{29, "Preset 30", 29}, {28, "Preset 21", 20}, {28, "Preset 12", 11}, {28, "Preset 3", 2}};
    for (const auto& move : moves) {
        EXPECT_TRUE(selector->keyDown(move.key, 0)) << move.current;
        EXPECT_EQ(editor->current(), move.current);
        EXPECT_TRUE(shownColumn(move.index)) << move.current << ", first " << selector->getFirst();
    }
    EXPECT_EQ(selector->getFirst(), 0);
    EXPECT_FALSE(selector->keyDown(28, 0)) << "nothing before the first column";
}

TEST_F(PresetSelectorEditor, TheWheelAndTheScrollBarMoveTheFirstRowOrColumn) {
    editor->show("Fifty");
    paint(400, 160);
    for (int i = 0; i < 3; ++i)
        editor->viewMan->inputMouseWheel(row(2), 0, -1);
    EXPECT_EQ(selector->getFirst(), 3);
    for (int i = 0; i < 5; ++i)
        editor->viewMan->inputMouseWheel(row(2), 0, 1);
    EXPECT_EQ(selector->getFirst(), 0);

    // A click below the thumb moves a page of ten rows; a drag of the thumb by two units two rows.
    paint(400, 160);
    const AM_Rect thumb = selector->getThumbRect();
    const AM_Rect bar = selector->getScrollBarRect();
    editor->click({bar.x + 5, bar.y + bar.height - 2});
    EXPECT_EQ(selector->getFirst(), 10);
    paint(400, 160);
    const AM_Rect moved = selector->getThumbRect();
    const AM_Point grip{moved.x + 5, moved.y + 2};
    ASSERT_TRUE(editor->viewMan->inputMouseDown(grip, 0, static_cast<uint32_t>(editor->clockMs += 1000)));
    editor->viewMan->inputMouseMove({grip.x, grip.y + 2.5f * selector->getScrollUnit()});
    editor->viewMan->inputMouseUp({grip.x, grip.y + 2.5f * selector->getScrollUnit()});
    EXPECT_EQ(selector->getFirst(), 12);
    EXPECT_GT(thumb.height, 0.0f);

    // Horizontal: the wheel goes the other way round with "Scroll Horizontal" "inverted".
    selector->setScrollType(AM_View_PresetSelector::ScrollType::horizontal);
    selector->setFirst(2);
    paint(400, 160, 2);
    ASSERT_TRUE(selector->isHorizontal());
    selector->mouseWheel(0, 1);
    EXPECT_EQ(selector->getFirst(), 3);
    AM_IPreferencesStorage* storage = editor->viewMan->getPreferenceStorage();
    ASSERT_NE(storage, nullptr);
    storage->setPreference("All", "Scroll Horizontal", "inverted", 0, 0, false);
    selector->mouseWheel(0, 1);
    EXPECT_EQ(selector->getFirst(), 2);
    storage->setPreference("All", "Scroll Horizontal", "standard", 0, 0, false);
}

TEST_F(PresetSelectorEditor, RenamingToTheSameNameOrToBlanksIsDiscardedAndANewNameRenames) {
    editor->show("Renames");
    paint(400, 160);
    // Each case renames the preset `from` to the text typed; the file `after` is there afterwards.
    const struct {
        const char* from;
        const char* typed;
        const char* after;
        bool discarded;
    } cases[] = {{"Keep", "Keep", "Keep", true},
                 {"Keep", "   ", "Keep", true},
                 {"Keep", "Kept", "Kept", false},
                 {"Kept", "Keep", "Keep", false}};
    for (const auto& c : cases) {
        LogCapture log;
        ModulePresetList* list = editor->presets();
        const PresetListItem* item = nullptr;
        for (const PresetListItem& each : list->getPresets())
            if (each.getEntry()->name == c.from) item = &each;
        ASSERT_NE(item, nullptr) << c.from;
        ASSERT_TRUE(selector->beginPresetRename(*item));
        auto* form = dynamic_cast<AM_TextDialogSession*>(editor->viewMan->getModalSession());
        ASSERT_NE(form, nullptr);
        const auto* title = dynamic_cast<AM_ViewControl*>(
            AM_GuiObject::findByName(editor->viewMan->getRootControl(), "ModalFormTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_STREQ(title->getText(), "Rename Preset") << "the box says what the text is for";
        // The box's field lies over the renamed row, unless the editor's top edge keeps the box's title
        // lower.
        const AM_Rect typed = form->getField(0)->getBounds();
        const AM_Rect pane = dynamic_cast<AM_ViewControl*>(
                                 AM_GuiObject::findByName(editor->viewMan->getRootControl(), "ModalFormPane"))
                                 ->getBounds();
        const AM_Rect top =
            dynamic_cast<AM_ViewControl*>(
                AM_GuiObject::findByName(editor->viewMan->getRootControl(), "ModalFormBlockerPane"))
                ->getBounds();
        const float highest = top.y + (typed.y + typed.height / 2 - pane.y);
        const AM_Point renamed = row(static_cast<int32_t>(item - list->getPresets().data()));
        EXPECT_EQ(typed.x, selector->getBounds().x) << c.from;
        EXPECT_EQ(typed.y + typed.height / 2, std::max(renamed.y, highest)) << c.from;
        form->getField(0)->setFieldText(c.typed);
        editor->viewMan->inputKeyDown(13, 0);
        editor->viewMan->timerTick();
        EXPECT_TRUE(log.contains(std::string("rename preset '") + c.typed + "'")) << c.typed;
        EXPECT_EQ(log.contains("zero length or same name - preset rename discarted"), c.discarded) << c.typed;
        EXPECT_TRUE(std::filesystem::exists(editor->local / "Renames" / (std::string(c.after) + ".h2p")))
            << c.typed;
    }
}

TEST_F(PresetSelectorEditor, TheEditMenuAndTheSetupLinesSetColumnsAndScrollType) {
    editor->show("Fifty");
    selector->setScrollType(AM_View_PresetSelector::ScrollType::automatic);
    selector->setColumns(1);
    selector->buildEditMenu({30, 30}, true);
    const AM_MenuTable& table = editor->viewMan->getMenuTable();
    const AM_MenuEntry* three = nullptr;
    for (int32_t i = 1; i <= table.getItemCount(); ++i) {
        const AM_MenuEntry* entry = table.getEntry(i);
        if (entry->text == nullptr) continue;
        if (std::string(entry->text) == "1 Column") {
            EXPECT_NE(entry->flags & kMenuChecked, 0u);
        }
        if (std::string(entry->text) == "3 Cols") three = entry;
    }
    ASSERT_NE(three, nullptr);
    EXPECT_TRUE(editor->viewMan->handleMenuCommand(selector, 0, AM_ViewControl::kEditMenuTag, 0, three));
    EXPECT_EQ(selector->getColumns(), 3);
    EXPECT_TRUE(selector->isHorizontal()) << "auto: more than one column is horizontal";
    editor->viewMan->endMenu();

    selector->setProperty("ScrollType", 1, "vertical");
    EXPECT_FALSE(selector->isHorizontal());
    selector->setProperty("Columns", 1, "40");
    EXPECT_EQ(selector->getColumns(), AM_View_PresetSelector::kMaxColumns);
    selector->setProperty("Columns", 1, "0");
    EXPECT_EQ(selector->getColumns(), 1) << "at least one column";
    selector->setProperty("Columns", 1, "2");
    selector->setProperty("ScrollType", 1, "auto");
    EXPECT_TRUE(selector->isHorizontal());
    const std::string lines = writtenText([this](std::FILE* file) { selector->outputControl(file); });
    EXPECT_NE(lines.find("name='Columns' id='1' value='2'"), std::string::npos) << lines;
    EXPECT_NE(lines.find("name='ScrollType' id='1' value='auto'"), std::string::npos) << lines;
    EXPECT_NE(lines.find("name='mLabelTextSize' id='0' value='11.00'"), std::string::npos) << lines;
}

// Before the first scan is done the list shows "updating database..." and takes no click.
TEST(PresetSelectorEditorBeforeTheScan, ShowsUpdatingDatabaseAndIgnoresClicks) {
    PresetViewsEditor editor;
    ModulePresetList* list = editor.presets();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->hasDatabase());
    auto* selector = editor.add(new AM_View_PresetSelector(editor.viewMan.get(), AM_Rect{20, 20, 400, 160}));
    PresetViewsTextContext context;
    selector->draw(&context);
    const bool clicked = editor.click({60, 28});
    const bool keyTaken = selector->keyDown(31, 0);
    // A new database is built whole before it is used, by a scan on its own thread. A fast machine may end
    // that scan before the list is drawn or within the click's tick; once usable, a list stays so: a list
    // not usable now was not usable at any step above.
    if (list->isDatabaseUsable()) GTEST_SKIP() << "the first scan ended before the steps were done";
    EXPECT_EQ(context.textsOnly(), std::vector<std::string>{"updating database..."});
    EXPECT_FALSE(clicked);
    EXPECT_FALSE(keyTaken);
    EXPECT_EQ(editor.current(), "...");
}

} // namespace
