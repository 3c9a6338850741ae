// The rows a popup menu shows for a menu table, and where its windows go, without an X server.
#include "AM_View/host/AM_PopupMenu.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace {

// Puts a whole menu into one string, so a single comparison checks the order, the flags and the
// submenu links together. A disabled row reads "Locked(off);" and a row that opens submenu 1 reads
// "More>1;". A submenu number of zero or below adds nothing.
std::string labels(const std::vector<AM_PopupRow>& rows) {
    std::ostringstream text;
    for (const AM_PopupRow& row : rows) {
        text << row.label << (row.disabled ? "(off)" : "") << (row.checked ? "(on)" : "");
        if (row.subMenu > 0) text << ">" << row.subMenu;
        text << ";";
    }
    return text.str();
}

TEST(PopupMenuRows, AlternatesFollowCtrlAndSeparatorsOnlyStandBetweenItems) {
    AM_MenuTable table;
    table.begin(0);
    table.addItem(0, 1, "Save & Load", nullptr, 0, nullptr);
    table.addItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    table.addItem(0, 2, "Copy", nullptr, kMenuHasAlternate, nullptr);
    table.addItem(0, 3, "Copy all", nullptr, kMenuIsAlternate, nullptr);
    table.addItem(0, 4, "Locked", nullptr, kMenuDisabled, nullptr);
    table.addItem(0, 5, "Ticked", nullptr, kMenuCheckable | kMenuChecked, nullptr);
    // The submenu has its own rows: "Deeper" is added under the returned number, which the
    // expected texts print as 1, and shows only when that number is asked for.
    const int32_t sub = table.addSubMenu(0, "More", nullptr, true);
    table.addItem(sub, 6, "Deeper", nullptr, 0, nullptr);
    // No item follows this separator, so none of the expected texts ends in "-;", while the one
    // between two items stays.
    table.addItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    // The bit 4 alone decides between the pair: with it "Copy all" takes the place of "Copy", also
    // when bit 1 is set as well, and 1 | 8 leaves "Copy". Submenu 7 is not in the table and gives
    // no rows rather than a failure.
    const struct {
        int32_t subMenu;
        uint32_t modifiers;
        std::string rows;
    } cases[] = {
        {0, 0, "Save & Load;-;Copy;Locked(off);Ticked(on);More>1;"},
        {0, 4, "Save & Load;-;Copy all;Locked(off);Ticked(on);More>1;"},
        {0, 4 | 1, "Save & Load;-;Copy all;Locked(off);Ticked(on);More>1;"},
        {0, 1 | 8, "Save & Load;-;Copy;Locked(off);Ticked(on);More>1;"},
        {sub, 0, "Deeper;"},
        {7, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels(AM_PopupMenu::collectRows(table, c.subMenu, c.modifiers)), c.rows)
            << c.subMenu << "/" << c.modifiers;
    const std::vector<AM_PopupRow> rows = AM_PopupMenu::collectRows(table, 0, 0);
    EXPECT_TRUE(rows[1].separator);
    // Row 2 is "Copy", after "Save & Load" and the separator. Its entry leads back to the table,
    // where the value given to addItem was 2.
    EXPECT_EQ(table.getEntry(rows[2].entry)->value, 2) << "a row names its table entry";
}

TEST(PopupMenuPlacement, MenusMoveOnlyAsFarAsTheyMustToStayInTheWorkArea) {
    // The area ends at x = 1000 and, because it starts at 30, at y = 730. A menu 200 high may
    // therefore start no lower than 530, which is where the point (100, 700) ends up.
    const x11::X11Rect area{0, 30, 1000, 700};
    const struct {
        int32_t x, y;
        int32_t placedX, placedY;
    } points[] = {
        {100, 100, 100, 100}, {950, 100, 800, 100}, {100, 700, 100, 530},
        {-50, 0, 0, 30},      {990, 720, 800, 530},
    };
    for (const auto& p : points) {
        const x11::X11Rect r = AM_PopupMenu::placeAtPoint(p.x, p.y, 200, 200, area);
        EXPECT_EQ(r.x, p.placedX) << p.x << "," << p.y;
        EXPECT_EQ(r.y, p.placedY) << p.x << "," << p.y;
        EXPECT_EQ(r.width, 200);
    }
    // Neither side fits here, so the left and top edges win over the right and bottom ones.
    const x11::X11Rect tooBig = AM_PopupMenu::placeAtPoint(500, 500, 2000, 900, area);
    EXPECT_EQ(tooBig.x, 0) << "a menu larger than the area starts at its top left";
    EXPECT_EQ(tooBig.y, 30);

    const x11::X11Rect parent{100, 100, 200, 300};
    // The submenu is 150 wide and 100 high, for a row at y = 150. It starts a border's width
    // inside the parent's right edge at 300, and a border above the row.
    const x11::X11Rect right = AM_PopupMenu::placeBeside(parent, 150, 150, 100, area);
    EXPECT_EQ(right.x, 300 - AM_PopupMenu::kBorder);
    EXPECT_EQ(right.y, 150 - AM_PopupMenu::kBorder);
    const x11::X11Rect nearEdge{750, 100, 200, 300};
    // On the right it would start near 950 and run past 1000. On the left its right edge overlaps
    // the parent by one border. At y = 600 a height of 200 would reach 800, so it moves up to 530.
    const x11::X11Rect left = AM_PopupMenu::placeBeside(nearEdge, 600, 150, 200, area);
    EXPECT_EQ(left.x, 750 - 150 + AM_PopupMenu::kBorder) << "no room on the right: the left side";
    EXPECT_EQ(left.y, 530) << "moved up to stay above the area's bottom";
}

TEST(PopupMenuPlacement, SizesFollowTheGuiScaleAndABadScaleCountsAsOne) {
    // Border sizes round: 3 * 1.5 = 4.5 gives 5. Zero, negative and NaN scales give the sizes of
    // scale 1, and 1000 gives those of scale 8: 20 * 8 = 160, 3 * 8 = 24, 12 * 8 = 96.
    const struct {
        float scale;
        int32_t row, border;
        float fontSize;
    } cases[] = {{1, 20, 3, 12},     {1.5f, 30, 5, 18}, {2, 40, 6, 24},
                 {0, 20, 3, 12},     {-2, 20, 3, 12},   {std::numeric_limits<float>::quiet_NaN(), 20, 3, 12},
                 {1000, 160, 24, 96}};
    for (const auto& c : cases) {
        const AM_PopupMenu::Metrics m = AM_PopupMenu::metricsFor(c.scale);
        EXPECT_EQ(m.row, c.row) << c.scale;
        EXPECT_EQ(m.border, c.border) << c.scale;
        EXPECT_FLOAT_EQ(m.fontSize, c.fontSize) << c.scale;
    }
}

} // namespace
