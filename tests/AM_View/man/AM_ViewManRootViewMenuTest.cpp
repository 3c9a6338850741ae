// The root view's edit menu: the grid, its spacing, the cloning modes, the editing switches and saving.
#include <string>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/base/AM_MenuTable.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// The first item of the menu table with `text`, or null.
const AM_MenuEntry* findItem(const AM_MenuTable& table, const std::string& text) {
    // Entry 0 carries the menu's tag rather than an item and is not included in the count, so
    // items run from 1 up to and including getItemCount().
    for (int32_t i = 1; i <= table.getItemCount(); ++i) {
        const AM_MenuEntry* entry = table.getEntry(i);
        // An entry may have no text, and comparing a std::string with a null pointer is undefined,
        // so the null check comes first.
        if (entry->text != nullptr && text == entry->text) return entry;
    }
    return nullptr;
}

// Builds the root view's menu and chooses the item `text`; false when there is none.
bool choose(ViewManRig& rig, const std::string& text) {
    AM_RootView* root = rig.viewMan->getMainPane();
    // The table is filled anew for each choice, because the items depend on the current state,
    // such as whether the edit pane is visible.
    root->buildEditMenu({0, 0}, true);
    const AM_MenuEntry* entry = findItem(rig.viewMan->getMenuTable(), text);
    if (entry == nullptr) return false;
    // A copy, so the entry handed to the command does not depend on the table while the command
    // runs.
    const AM_MenuEntry chosen = *entry;
    return root->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 1, &chosen);
}

} // namespace

TEST(RootViewMenu, TheGridItemsSwitchAndSpaceTheGrid) {
    ViewManRig rig;
    AM_RootView* root = rig.viewMan->getMainPane();
    root->buildEditMenu({0, 0}, true);
    const AM_MenuTable& table = rig.viewMan->getMenuTable();
    EXPECT_EQ(table.getEntry(0)->value, AM_ViewControl::kEditMenuTag);
    for (const char* spacing : {"8px", "20px", "32px"})
        EXPECT_NE(findItem(table, spacing), nullptr) << spacing;
    EXPECT_EQ(findItem(table, "33px"), nullptr);
    EXPECT_NE(findItem(table, "back to edit"), nullptr) << "the edit pane is hidden";

    // One item both shows and hides the grid; choosing it again below turns the grid off.
    ASSERT_TRUE(choose(rig, "show Grid"));
    EXPECT_TRUE(root->isGridVisible());
    ASSERT_TRUE(choose(rig, "12px"));
    EXPECT_EQ(root->getGridSpacing(), 12);
    ASSERT_TRUE(choose(rig, "show Grid"));
    EXPECT_FALSE(root->isGridVisible());
}

TEST(RootViewMenu, ACloningModeItemSetsTheViewManagersCloneMode) {
    const struct {
        const char* item;
        // The steps 1 and 16 stand for themselves, 17 means the next module and 0 an empty
        // instance.
        int32_t mode;
    } rows[] = {{"Param +1", 1}, {"Param +16", 16}, {"next Module", 17}, {"empty instance", 0}};
    ViewManRig rig;
    // One rig serves all rows, so each choice has to replace the mode before it; the last row goes
    // from 17 back to 0.
    for (const auto& row : rows) {
        // A new capture per row keeps an earlier message from counting for this one.
        LogCapture log;
        ASSERT_TRUE(choose(rig, row.item)) << row.item;
        EXPECT_EQ(rig.viewMan->getCloneMode(), row.mode) << row.item;
        EXPECT_TRUE(log.contains(std::string("cloning mode ") + row.item));
    }
}

TEST(RootViewMenu, TheSwitchesToggleAndTheEditPaneOffersSaving) {
    ViewManRig rig;
    ASSERT_TRUE(choose(rig, "Construction History"));
    EXPECT_TRUE(rig.viewMan->isConstructionHistoryOn());
    ASSERT_TRUE(choose(rig, "Construction History"));
    EXPECT_FALSE(rig.viewMan->isConstructionHistoryOn());
    // The start value is read rather than assumed, so the test only asks that the choice flips it.
    const bool liveScale = rig.viewMan->getLiveScale();
    ASSERT_TRUE(choose(rig, "Live Scale"));
    EXPECT_NE(rig.viewMan->getLiveScale(), liveScale);
    const bool firstClick = rig.viewMan->getFirstClickEnabled();
    ASSERT_TRUE(choose(rig, "First Click"));
    EXPECT_NE(rig.viewMan->getFirstClickEnabled(), firstClick);

    ASSERT_TRUE(choose(rig, "back to edit"));
    EXPECT_TRUE(rig.viewMan->isEditPaneVisible());
    // The menu must be built again, since the table still dates from before the edit pane was
    // shown.
    rig.viewMan->getMainPane()->buildEditMenu({0, 0}, true);
    EXPECT_NE(findItem(rig.viewMan->getMenuTable(), "save changes"), nullptr);
    ASSERT_TRUE(choose(rig, "check out"));
    EXPECT_FALSE(rig.viewMan->isEditPaneVisible());
}

TEST(RootViewMenu, ANewRootViewStartsWithTheGridAndArrayCountAtTheirStartValues) {
    ViewManRig rig;
    AM_RootView* root = rig.viewMan->getMainPane();
    // Set on the old root view, so that anything carried over to the new one would show.
    root->setGridSpacing(12);
    root->setGridVisible(true);
    root->setCloneArrayCount(4);
    AM_RootView* fresh = rig.viewMan->createRootView();
    EXPECT_EQ(fresh->getGridSpacing(), AM_RootView::kDefaultGridSpacing);
    EXPECT_FALSE(fresh->isGridVisible());
    EXPECT_EQ(fresh->getCloneArrayCount(), AM_RootView::kDefaultCloneArrayCount);
}
