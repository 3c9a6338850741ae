// The engine's context-menu description built into menu items: submenus, separators and closing levels,
// the command record an item sends, and descriptions that are cut, unterminated or nest too deep.
#include "AM_View/xy/AM_MultiXYMenu.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A description written entry by entry.
struct MultiXYMenuDescription {
    void add(uint32_t word, const char* text) {
        std::vector<uint8_t> entry(AM_MultiXYMenu::kEntrySize, 0);
        AM_MultiXYMenu::writeWord(word, entry.data());
        std::memcpy(entry.data() + 4, text, std::min<std::size_t>(std::strlen(text), 28));
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    int32_t build(AM_Menu::Menu& menu) {
        return AM_MultiXYMenu::build(menu, bytes.data(), static_cast<int32_t>(bytes.size()),
                                     [this](uint32_t word, const std::string& text) {
                                         uint8_t record[4];
                                         AM_MultiXYMenu::writeWord(word, record);
                                         sent.emplace_back(record, record + 4);
                                         sentTexts.push_back(text);
                                     });
    }

    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> sentTexts;
};

AM_Menu::Menu* multiXYSubMenuAt(const AM_Menu::Menu& menu, std::size_t index) {
    return dynamic_cast<AM_Menu::Menu*>(menu.getItems().at(index).get());
}

AM_Menu::Action* multiXYActionAt(const AM_Menu::Menu& menu, std::size_t index) {
    return dynamic_cast<AM_Menu::Action*>(menu.getItems().at(index).get());
}

} // namespace

TEST(MultiXYMenu, AnItemClosingItsSubmenuLeavesTheNextOneInTheMainMenuAndSendsItsRecord) {
    MultiXYMenuDescription description;
    description.add(0x800, "A");
    description.add(0x00070105, "x");
    description.add(0x00080005, "y");
    description.add(0x2000, "-");
    description.add(0x8000, "");
    description.add(0x00090005, "after the end");
    AM_Menu::Menu menu;
    EXPECT_EQ(description.build(menu), 2);
    ASSERT_EQ(menu.getItems().size(), 3u);
    AM_Menu::Menu* a = multiXYSubMenuAt(menu, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->title, "A");
    ASSERT_EQ(a->getItems().size(), 1u);
    EXPECT_EQ(multiXYActionAt(*a, 0)->title, "x");
    EXPECT_EQ(multiXYActionAt(menu, 1)->title, "y");
    EXPECT_NE(dynamic_cast<AM_Menu::Separator*>(menu.getItems().at(2).get()), nullptr);

    multiXYActionAt(*a, 0)->callback();
    ASSERT_EQ(description.sent.size(), 1u);
    EXPECT_EQ(description.sent[0], (std::vector<uint8_t>{0x05, 0x01, 0x07, 0x00}));
    EXPECT_EQ(description.sentTexts[0], "x");
}

TEST(MultiXYMenu, UntrustedDescriptionsAreReadWithinTheirBytes) {
    // A text of 28 bytes without its zero is read whole and no further.
    MultiXYMenuDescription full;
    full.add(0x00010005, "abcdefghijklmnopqrstuvwxyz0123");
    AM_Menu::Menu fullMenu;
    ASSERT_EQ(full.build(fullMenu), 1);
    EXPECT_EQ(multiXYActionAt(fullMenu, 0)->title, "abcdefghijklmnopqrstuvwxyz01");

    // Closing seven levels with none open stays in the top menu; a cut last entry is not read.
    MultiXYMenuDescription closing;
    closing.add(0x0700, "x");
    closing.add(0x0005, "y");
    closing.bytes.resize(closing.bytes.size() + 31, 0x41);
    AM_Menu::Menu closingMenu;
    EXPECT_EQ(closing.build(closingMenu), 2);
    EXPECT_EQ(closingMenu.getItems().size(), 2u);

    // Submenus nest at most eight deep; the entries of deeper ones stay in the deepest open menu, and
    // closing the unopened ones pops nothing.
    MultiXYMenuDescription deep;
    for (int32_t i = 0; i < 12; ++i)
        deep.add(0x800, "sub");
    deep.add(0x0405, "inner");
    deep.add(0x0005, "still inner");
    AM_Menu::Menu deepMenu;
    EXPECT_EQ(deep.build(deepMenu), 2);
    const AM_Menu::Menu* level = &deepMenu;
    for (int32_t depth = 0; depth < AM_MultiXYMenu::kMaxDepth; ++depth) {
        ASSERT_EQ(level->getItems().size(), 1u) << depth;
        level = multiXYSubMenuAt(*level, 0);
        ASSERT_NE(level, nullptr);
    }
    ASSERT_EQ(level->getItems().size(), 2u);
    EXPECT_EQ(multiXYActionAt(*level, 1)->title, "still inner");

    AM_Menu::Menu empty;
    EXPECT_EQ(AM_MultiXYMenu::build(empty, nullptr, 64, {}), 0);
    EXPECT_EQ(AM_MultiXYMenu::build(empty, full.bytes.data(), 31, {}), 0);
}
