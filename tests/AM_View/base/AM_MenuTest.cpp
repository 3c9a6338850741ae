// The popup-menu table and the menu object model: ids, alternates, checkable and disabled actions, and
// the table's separators and limits.
#include "AM_View/base/AM_Menu.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "support/LogCapture.h"

// Fills a menu table directly, then through the menu object model, and checks the entries, flags
// and warnings that result. The table begins with entry 0 for the main menu; items and submenus
// follow and name their parent in the low bits of their flags. A menu of actions is written into
// such a table by buildItems, which also gives the actions the ids that performCommand and
// findItem search for, so building has to come before running a command. When the table is full,
// further calls reuse the last place and log a warning instead of failing.
TEST(MenuTable, SeparatorsAfterSeparatorsOrFirstInAMenuAreDropped) {
    struct Case {
        const char* what;
        std::vector<bool> separators; // in the order added: true a separator, false an item
        int32_t entries;
    };
    // The expected count leaves out entry 0, the main menu: item, separator, dropped separator,
    // item makes 3.
    const Case cases[] = {
        {"a separator first gives none", {true, false}, 1},
        {"two in a row give one", {false, true, true, false}, 3},
        {"one between items stays", {false, true, false}, 3},
        {"one first in a submenu gives none", {}, 0},
    };
    for (const Case& c : cases) {
        AM_MenuTable table;
        table.begin(0);
        for (const bool separator : c.separators)
            table.addItem(0, separator ? 0 : 7, separator ? "-" : "item", nullptr,
                          separator ? kMenuSeparator : 0, nullptr);
        // An empty list marks the submenu case, which is built by hand. The item before the
        // submenu shows that "first" is judged within the submenu and not within the table.
        if (c.separators.empty()) {
            table.addItem(0, 1, "item", nullptr, 0, nullptr);
            const int32_t sub = table.addSubMenu(0, "sub", nullptr, false);
            // A result of 0 means that nothing was added, since 0 is the main menu's own entry.
            EXPECT_EQ(table.addItem(sub, 0, "-", nullptr, kMenuSeparator, nullptr), 0) << c.what;
            EXPECT_EQ(table.getItemCount(), 2) << c.what;
            // Skips the general count below, so the 0 in this case's row is never compared.
            continue;
        }
        EXPECT_EQ(table.getItemCount(), c.entries) << c.what;
    }
}

TEST(MenuTable, The8192ndItemOverwritesTheLastEntryWithTheWarning) {
    AM_MenuTable table;
    table.begin(0);
    LogCapture log;
    // Fills the places 1 to kMaxItems - 1; place 0 is already taken by the main menu, so the table
    // is then full to the last entry.
    for (int32_t i = 1; i < AM_MenuTable::kMaxItems; ++i)
        ASSERT_EQ(table.addItem(0, i, "item", nullptr, 0, nullptr), i);
    // Filling the last free place is still allowed and must not warn; the next item is the first
    // one too many.
    EXPECT_FALSE(log.contains("more than max MenuItems"));
    // The returned index is that of the overwritten entry, so the caller gets a valid place
    // although the earlier item is lost.
    EXPECT_EQ(table.addItem(0, 99999, "last", nullptr, kMenuCopyText, nullptr), AM_MenuTable::kMaxItems - 1);
    EXPECT_TRUE(log.contains("WARNING: more than max MenuItems!"));
    EXPECT_EQ(table.getItemCount(), AM_MenuTable::kMaxItems - 1);
    EXPECT_EQ(table.getEntry(AM_MenuTable::kMaxItems - 1)->value, 99999);
    EXPECT_STREQ(table.getEntry(AM_MenuTable::kMaxItems - 1)->text, "last");
    // The item was added with kMenuCopyText, so the table holds its own copy of the text, and
    // end() has to free it.
    table.end();
    EXPECT_TRUE(log.contains("AM_ViewMan::endMenu() freeing last"));
}

TEST(MenuTable, SubmenusCarryTheirParentAndStopAt255) {
    AM_MenuTable table;
    table.begin(5);
    EXPECT_STREQ(table.getEntry(0)->text, "MainMenu");
    EXPECT_EQ(table.getEntry(0)->value, 5);
    // The final true asks for a copy of the text, which shows up below as kMenuCopyText in the
    // flags.
    const int32_t first = table.addSubMenu(0, "first", nullptr, true);
    const int32_t item = table.addItem(first, 3, "in first", nullptr, 0, nullptr);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(table.getEntry(item)->flags & kMenuParentMask, 1u);
    // An exact comparison: the parent is the main menu, number 0, so the parent bits add nothing.
    EXPECT_EQ(table.getEntry(1)->flags, kMenuSubMenu | kMenuCopyText);
    LogCapture log;
    int32_t last = 0;
    // With "first" already there, 300 more go well past the limit. From then on each call returns
    // the same last number.
    for (int32_t i = 0; i < 300; ++i)
        last = table.addSubMenu(first, "more", nullptr, false);
    EXPECT_EQ(last, AM_MenuTable::kMaxSubMenus - 1);
    EXPECT_TRUE(log.contains("WARNING: more than max SubMenus!"));
}

TEST(Menu, ActionsGetIdsInBuildOrderWithAlternatesAndSubmenus) {
    AM_Menu::Menu menu;
    std::string ran;
    AM_Menu::Action* a = menu.addAction("A", [&] { ran += "A"; });
    AM_Menu::Action* b = menu.addAction("B", [&] { ran += "B"; });
    // Keeps the returned pointer, which leads to the alternate stored in B; the action passed in
    // is a temporary.
    AM_Menu::Action* alternate = b->setAlternate(AM_Menu::Action("B'", [&] { ran += "B'"; }));
    AM_Menu::Menu sub(nullptr, std::string("Sub"));
    AM_Menu::Action* c = sub.addAction("C", [&] { ran += "C"; });
    c->setEnabled(false);
    // `c` was obtained before the move and is read afterwards, so moving a submenu must not change
    // the address of its actions.
    menu.addSubMenu(std::move(sub));

    AM_MenuTable table;
    table.begin(0);
    int32_t counter = 0;
    // The counter is passed by address so that numbering runs on into the submenu. An id is 32
    // plus the counter times 0x10000: A gets 32, B 0x10020, its alternate 0x20020 and C 0x30020.
    menu.buildItems(table, 0, 32, &counter);
    EXPECT_EQ(a->id, 32);
    EXPECT_EQ(b->id, 0x10020);
    EXPECT_EQ(alternate->id, 0x20020);
    EXPECT_EQ(c->id, 0x30020) << "a disabled action keeps its id";
    EXPECT_NE(b->flags & kMenuHasAlternate, 0u);
    EXPECT_NE(alternate->flags & kMenuIsAlternate, 0u);
    const AM_MenuEntry* built = table.findCommand(0x30020);
    ASSERT_NE(built, nullptr);
    EXPECT_NE(built->flags & kMenuDisabled, 0u);
    // The parent is 1 although A, B and the alternate were added earlier: submenus are numbered
    // separately from the entries.
    EXPECT_EQ(built->flags & kMenuParentMask, 1u) << "C sits in the submenu";

    EXPECT_TRUE(menu.performCommand(0x20020)) << "an alternate answers through its action";
    // C is disabled and still runs when its id is performed. Disabling marks the entry in the
    // table and does not block the command.
    EXPECT_TRUE(menu.performCommand(0x30020));
    EXPECT_FALSE(menu.performCommand(0x40020));
    // Neither A nor B ran, so the alternate's id started the alternate's callback and not that of
    // the action it belongs to.
    EXPECT_EQ(ran, "B'C");
    EXPECT_EQ(menu.findItem(0x20020), alternate);
    EXPECT_EQ(menu.findItem(77), nullptr);
}

TEST(Menu, ACheckableActionTogglesAndRunsItsCallback) {
    AM_Menu::Menu menu;
    int32_t runs = 0;
    AM_Menu::Action* action = menu.addAction("Snap", [&] { ++runs; });
    action->flags = kMenuCheckable;
    AM_MenuTable table;
    table.begin(0);
    int32_t counter = 0;
    // Gives the action its id; until then performCommand has nothing to find it by.
    menu.buildItems(table, 0, 32, &counter);
    EXPECT_TRUE(menu.performCommand(action->id));
    // Compared as a whole, so the toggle may change the checked bit and nothing else. The second
    // command takes the bit away again.
    EXPECT_EQ(action->flags, kMenuCheckable | kMenuChecked);
    EXPECT_TRUE(menu.performCommand(action->id));
    EXPECT_EQ(action->flags, kMenuCheckable);
    EXPECT_EQ(runs, 2);
}
