// The palette over a test client: cells from the first slot's items only (16 at most, no gap for
// invisible ones, no reading past the client's span, texts cut within their 64 bytes), clicks by item
// kind, either side destroyed, and the client lines.
#include "AM_View/range/AM_View_Palette.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/ControlFamiliesRig.h"
#include "support/RangeClients.h"
#include "support/WrittenText.h"

namespace {

AM_PaletteItem paletteItem(int32_t id, bool visible = true, int32_t kind = 1, bool on = false) {
    AM_PaletteItem item;
    item.id = id;
    std::snprintf(item.text, sizeof item.text, "%d", id);
    item.visible = visible ? 1 : 0;
    item.itemKind = kind;
    item.on = on ? 1 : 0;
    return item;
}

// The palette at 20, 20, 24 x 103 (cells of 24 downwards) with one client connected.
struct PaletteRig {
    PaletteRig() : rig("Palette", "20 20 24 103") {
        palette = dynamic_cast<AM_View_Palette*>(rig.control);
        client = RangeTestClient::add(rig.viewMan->getRootControl(), "Offer");
        palette->connectClient(client, true);
    }
    FamilyRig rig;
    AM_View_Palette* palette = nullptr;
    RangeTestClient* client = nullptr;
};

std::vector<int32_t> paletteCellIds(const AM_View_Palette& palette) {
    std::vector<int32_t> ids;
    for (const AM_View_Palette::Cell& cell : palette.getCells())
        ids.push_back(cell.item.id);
    return ids;
}

} // namespace

TEST(Palette, CellsComeFromTheVisibleItemsOfTheFirstClientWithinItsSpan) {
    PaletteRig p;
    for (int32_t id = 1; id <= 20; ++id)
        p.client->items.push_back(paletteItem(id));
    p.palette->layoutCells();
    ASSERT_EQ(p.palette->getCells().size(), 16u);
    EXPECT_EQ(p.palette->getCells()[15].item.id, 16);
    const AM_Rect last = p.palette->getCells()[15].rect;
    EXPECT_EQ((std::vector<float>{last.x, last.y, last.width, last.height}),
              (std::vector<float>{20, 20 + 15 * 24, 24, 24}));

    // Invisible items leave no gap; an id of 0 ends the list; the span's end ends it too (the client's
    // vector holds no terminator, which the sanitizer build would catch being read).
    p.client->items = {paletteItem(1), paletteItem(2, false), paletteItem(3), paletteItem(0), paletteItem(5)};
    p.palette->layoutCells();
    EXPECT_EQ(paletteCellIds(*p.palette), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(p.palette->getCells()[1].rect.y, 44);
    p.client->items = {paletteItem(7)};
    p.client->items.shrink_to_fit();
    p.palette->layoutCells();
    EXPECT_EQ(paletteCellIds(*p.palette), (std::vector<int32_t>{7}));

    // A text that fills all 64 bytes is cut to 63 and terminated.
    AM_PaletteItem full = paletteItem(9);
    std::memset(full.text, 'x', sizeof full.text);
    p.client->items = {full};
    p.palette->layoutCells();
    EXPECT_EQ(std::strlen(p.palette->getCells()[0].item.text), 63u);

    // Horizontal: cells of the height, to the right.
    p.palette->setProperty("Vertical", 0, "NO");
    p.client->items = {paletteItem(1), paletteItem(2)};
    p.palette->layoutCells();
    EXPECT_EQ(p.palette->getCells()[1].rect.x, 20 + 103);
}

TEST(Palette, ClicksOnKindsOneAndTwoAskTheClientToSwitchTheItemOver) {
    const struct {
        int32_t kind;
        bool on;
        std::vector<std::pair<int32_t, bool>> selected;
    } cases[] = {
        {0, false, {}},
        {3, true, {}},
        {1, false, {{4, true}}},
        {2, true, {{4, false}}},
    };
    for (const auto& c : cases) {
        PaletteRig p;
        p.client->items = {paletteItem(3), paletteItem(4, true, c.kind, c.on)};
        p.rig.press({32, 56}); // the second cell
        p.rig.release({32, 56});
        EXPECT_EQ(p.client->selected, c.selected) << c.kind;
    }
}

TEST(Palette, TheSecondClickOfAQuickPairSwitchesTheItemAgain) {
    PaletteRig p;
    p.client->items = {paletteItem(3), paletteItem(4, true, 1, false)};
    p.rig.press({32, 56});
    p.rig.release({32, 56});
    p.client->items[1].on = 1; // as the client switched it
    p.palette->doubleClick({32, 56}, 0);
    const std::vector<std::pair<int32_t, bool>> both = {{4, true}, {4, false}};
    EXPECT_EQ(p.client->selected, both);
}

TEST(Palette, WithTheFirstSlotEmptyAClientInTheSecondShowsNothing) {
    PaletteRig p;
    RangeTestClient* second = RangeTestClient::add(p.rig.viewMan->getRootControl(), "Second");
    second->items = {paletteItem(1)};
    p.palette->connectClient(second, true);
    EXPECT_EQ(p.palette->getClient(1), second);
    p.palette->connectClient(p.client, false);
    p.palette->layoutCells();
    EXPECT_TRUE(p.palette->getCells().empty());
    EXPECT_FALSE(p.palette->mouseDown({32, 32}, 0));
    EXPECT_TRUE(second->selected.empty());
}

TEST(Palette, DestroyingEitherSideLeavesTheOtherWithoutAReference) {
    {
        PaletteRig p;
        p.client->detach();
        delete p.client;
        EXPECT_EQ(p.palette->getClient(0), nullptr);
        p.palette->layoutCells(); // would ask the freed client
        EXPECT_FALSE(p.palette->mouseDown({32, 32}, 0));
    }
    PaletteRig p;
    p.palette->detach();
    delete p.palette;
    EXPECT_EQ(p.client->getPalette(), nullptr);
}

TEST(Palette, ClientLinesReadBackAndReconnect) {
    PaletteRig p;
    const std::string lines = linesOf(*p.palette);
    EXPECT_NE(lines.find("PROPERTY control='Ctl' name='client' id='0' value='Offer'"), std::string::npos)
        << lines;
    p.palette->connectClient(p.client, false);
    EXPECT_EQ(p.client->getPalette(), nullptr);
    p.rig.read("PROPERTY control='Ctl' name='client' id='0' value='Offer'\n");
    EXPECT_EQ(p.client->getPalette(), p.palette);
    p.palette->buildEditMenu({30, 30}, true);
    ASSERT_TRUE(p.rig.choose("Offer", AM_ViewControl::kEditMenuTag));
    EXPECT_EQ(p.client->getPalette(), nullptr);
}
