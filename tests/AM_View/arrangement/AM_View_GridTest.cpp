// The module grid: records refused as a whole, activity told to the rack and the engine's module records,
// drops (exchange, move with shifting, "same" inputs), presses on the edges, toggles and selection, the cell
// menu and the removed modules' menu, and the record sent after every edit.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ArrangementRigs.h"

namespace {

constexpr uint32_t kGridOn = AM_Grid::kActive;

// Takes the column first, as the cell lists of `makeGrid` do, while the record is indexed by row
// first.
std::string gridNameAt(const AM_GridStructure& grid, int32_t column, int32_t row) {
    return AM_Grid::nameOf(grid.cells[row][column]);
}

} // namespace

TEST(ModuleGrid, ARecordWithoutTheMagicOrWithColumnsOrRowsOutOfRangeLeavesTheGridAsItWas) {
    GridRig rig;
    const AM_GridStructure good = makeGrid(2, 2, {{0, 0, "Dly1", kGridOn}});
    rig.load(good);
    // Switched off beforehand, so that a refused record, which has "Flt1" active in its first
    // cell, would give itself away by showing the layer.
    rig.rack->setModuleState("Flt1", AM_View_Rack::kModuleOff);
    struct Case {
        const char* what;
        uint32_t magic;
        int32_t columns;
        int32_t rows;
    };
    // Each case breaks one thing only: the first has a valid size and a wrong magic, the others
    // the right magic and a single count out of range.
    const Case cases[] = {{"no magic", 0x44495247, 2, 2},
                          {"no columns", AM_GridStructure::kMagic, 0, 2},
                          {"five columns", AM_GridStructure::kMagic, 5, 2},
                          {"negative rows", AM_GridStructure::kMagic, 2, -1},
                          {"seventeen rows", AM_GridStructure::kMagic, 2, 17}};
    for (const Case& c : cases) {
        // Starts from a well-formed 4 x 16 record and then overwrites the three header fields, so
        // the cells themselves give no cause for refusal.
        AM_GridStructure bad = makeGrid(4, 16, {{0, 0, "Flt1", kGridOn}});
        bad.magic = c.magic;
        bad.columns = c.columns;
        bad.rows = c.rows;
        testing::internal::CaptureStdout();
        rig.grid->setParameterValue(0, reinterpret_cast<const float*>(&bad));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("AM_View_Grid::setParameterValue encountered non-Grid parameter structure"),
                  std::string::npos)
            << c.what;
        // Compares the whole record and not just the counts, so a partial copy made before the
        // refusal would be noticed.
        EXPECT_EQ(std::memcmp(&rig.grid->getRecord(), &good, sizeof good), 0) << c.what;
        EXPECT_FALSE(rig.layerShown("Flt1")) << c.what << ": the rack was told nothing";
    }
}

TEST(ModuleGrid, CellsBeyondTheRecordsColumnsAndRowsAreReportedInactiveWhateverTheirBit) {
    GridRig rig;
    // Only columns 0 and 1 and rows 0 and 1 are in use. "Flt1" in column 3 and "Mod1" in row 3
    // have their active bit set but lie outside, while "Chorus12" lies inside with its bit clear.
    rig.load(makeGrid(
        2, 2,
        {{0, 0, "Dly1", kGridOn}, {3, 0, "Flt1", kGridOn}, {1, 3, "Mod1", kGridOn}, {1, 1, "Chorus12", 0}}));
    const struct {
        const char* name;
        bool on;
    } expected[] = {{"Dly1", true}, {"Flt1", false}, {"Mod1", false}, {"Chorus12", false}};
    for (const auto& e : expected) {
        // Activity is told in two places, the rack's layers and the engine's module records, and
        // both have to agree.
        EXPECT_EQ(rig.layerShown(e.name), e.on) << e.name;
        EXPECT_EQ(rig.moduleOn(e.name), e.on) << e.name;
    }
    EXPECT_EQ(AM_Grid::nameOf(rig.grid->getRecord().cells[1][1]), "Chorus12")
        << "a name of eight characters without its zero is read as those eight";
}

TEST(ModuleGrid, APressOnTheRightOrBottomEdgePicksTheLastColumnOrRow) {
    GridRig rig;
    rig.load(makeGrid(3, 5, {}));
    const struct {
        AM_Point at;
        int32_t column;
        // On 200 x 160 pixels, 3 columns are about 66.67 wide and 5 rows are 32 high. So 66.7, 32
        // is just inside column 1, row 1, while 200 / 66.67 = 3 and 160 / 32 = 5 would be one too
        // many and are held at 2 and 4. Points outside are held at the nearest cell in the same
        // way: x -4 gives column 0, y 400 gives row 4.
        int32_t row;
    } cases[] = {
        {{200, 160}, 2, 4}, {{0, 0}, 0, 0}, {{199.9f, 10}, 2, 0}, {{66.7f, 32}, 1, 1}, {{-4, 400}, 0, 4}};
    for (const auto& c : cases) {
        const AM_View_Grid::Cell cell = rig.grid->cellAt(c.at);
        EXPECT_EQ(cell.column, c.column) << c.at.x << "," << c.at.y;
        EXPECT_EQ(cell.row, c.row) << c.at.x << "," << c.at.y;
    }
}

TEST(ModuleGrid, ADropExchangesCellsOverSeveralColumnsAndMovesWithShiftingInOne) {
    {
        GridRig rig;
        rig.load(makeGrid(4, 4,
                          {{0, 0, "Dly1", kGridOn | AM_Grid::inputBit(0)},
                           {2, 1, "Flt1", kGridOn | AM_Grid::kSame | AM_Grid::inputBit(2)}}));
        // The third argument is where the button is released, which makes the click a drop from
        // column 0, row 0 onto column 2, row 1.
        rig.click(GridRig::centreOf(0, 0), 0, GridRig::centreOf(2, 1));
        const AM_GridStructure sent = rig.engineRecord();
        EXPECT_EQ(gridNameAt(sent, 2, 1), "Dly1");
        EXPECT_EQ(gridNameAt(sent, 0, 0), "Flt1");
        // This cell now holds "Flt1", which had input 2 in column 2 and gets input 0 in column 0.
        EXPECT_EQ(sent.cells[0][0].flags & AM_Grid::kInputBits, AM_Grid::inputBit(0))
            << "the \"same\" module takes its input from its new column";
        EXPECT_EQ(sent.cells[1][2].flags & AM_Grid::kInputBits, AM_Grid::inputBit(0))
            << "a module without \"same\" keeps its input";
    }
    {
        GridRig rig;
        rig.load(makeGrid(1, 4, {{0, 0, "Dly1", kGridOn}, {0, 1, "Flt1", kGridOn}, {0, 2, "Mod1", kGridOn}}));
        // Four rows of 40 pixels: y 20 is row 0 and y 100 is row 2. "Dly1" goes to row 2 and the
        // two modules below it move up by one; an exchange would have left "Flt1" in row 1 and put
        // "Mod1" on top.
        rig.click({100, 20}, 0, {100, 100});
        const AM_GridStructure sent = rig.engineRecord();
        EXPECT_EQ(gridNameAt(sent, 0, 0), "Flt1");
        EXPECT_EQ(gridNameAt(sent, 0, 1), "Mod1");
        EXPECT_EQ(gridNameAt(sent, 0, 2), "Dly1");
        // The engine's copy and the grid's own record must be the same after the edit, byte for
        // byte.
        EXPECT_EQ(std::memcmp(&sent, &rig.grid->getRecord(), sizeof sent), 0);
    }
}

TEST(ModuleGrid, ToggleAndPlainClickTellTheRackAndShowTheSelectedModule) {
    GridRig rig;
    rig.load(makeGrid(
        4, 4, {{0, 0, "Dly1", kGridOn}, {1, 0, "Flt1", 0}, {2, 0, "Mod1", kGridOn | AM_Grid::kFixed}}));
    EXPECT_FALSE(rig.layerShown("Flt1"));
    rig.click(GridRig::centreOf(0, 0));
    EXPECT_EQ(rig.rack->getSelectedLayerName(), "Dly1");
    EXPECT_EQ(rig.grid->getSelectedModule(), "Dly1");

    // Cleared so that the list compared below holds only what the next click causes.
    rig.listener->shows.clear();
    rig.click(GridRig::centreOf(1, 0), 8);
    EXPECT_TRUE(rig.layerShown("Flt1"));
    // The order counts in this comparison: the layer selected before is hidden first, then the
    // module just switched on is shown.
    EXPECT_EQ(rig.listener->shows, (std::vector<std::string>{"hide Dly1", "show Flt1"}));
    EXPECT_NE(rig.engineRecord().cells[0][1].flags & kGridOn, 0u) << "the record was sent";
    EXPECT_TRUE(rig.moduleOn("Flt1"));

    // The same click a second time switches the module off again, in the rack and in the engine.
    rig.click(GridRig::centreOf(1, 0), 8);
    EXPECT_FALSE(rig.layerShown("Flt1"));
    EXPECT_FALSE(rig.moduleOn("Flt1"));

    // A plain click like the one that selected "Dly1", but here it clears the active bit, because
    // the module is fixed.
    rig.click(GridRig::centreOf(2, 0));
    EXPECT_EQ(rig.engineRecord().cells[0][2].flags & kGridOn, 0u) << "a click on a fixed module switches it";
}

TEST(ModuleGrid, TheCellMenuOffersInputsSameSideChainsAndRemoveByTheModulesFlags) {
    GridRig rig;
    rig.load(makeGrid(
        3, 4,
        {{0, 0, "Dly1", kGridOn | AM_Grid::inputBit(0)},
         {1, 2, "Flt1", kGridOn | AM_Grid::kFixed | AM_Grid::kHasSideChain | AM_Grid::inputBit(1)}}));
    rig.click(GridRig::centreOf(0, 0), 2);
    EXPECT_NE(rig.host.find("remove"), nullptr);
    EXPECT_EQ(rig.host.find("SideChain 1"), nullptr);
    // With three columns the inputs run from 1 to 3, however many modules the grid holds.
    EXPECT_NE(rig.host.find("Input 3"), nullptr);
    EXPECT_EQ(rig.host.find("Input 4"), nullptr) << "one input per column in use";

    // With columns of about 66.67 pixels and rows of 40, this point is in column 1 (83 / 66.67 =
    // 1.2) and row 2 (100 / 40 = 2.5), the cell of "Flt1".
    rig.click({83, 100}, 2);
    EXPECT_EQ(rig.host.find("remove"), nullptr) << "a fixed module cannot be removed";
    EXPECT_NE(rig.host.find("SideChain 3"), nullptr);
    rig.choose(rig.host.find("SideChain 3"));
    // Titles count from 1 and bits from 0, so "SideChain 3" sets the bit of index 2.
    EXPECT_EQ(rig.engineRecord().cells[2][1].flags & AM_Grid::kSideChainBits, AM_Grid::sideChainBit(2));
    rig.click({83, 100}, 2);
    rig.choose(rig.host.find("same"));
    // Choosing "same" adds its flag and leaves the input at the module's own column, 1.
    EXPECT_EQ(rig.engineRecord().cells[2][1].flags & (AM_Grid::kInputBits | AM_Grid::kSame),
              AM_Grid::inputBit(1) | AM_Grid::kSame);
    rig.click({83, 100}, 2);
    rig.choose(rig.host.find("Input 1"));
    // Choosing an input by hand replaces the earlier one and also ends "same": the mask covers
    // both, and only the bit of input 0 may remain.
    EXPECT_EQ(rig.engineRecord().cells[2][1].flags & (AM_Grid::kInputBits | AM_Grid::kSame),
              AM_Grid::inputBit(0));
}

TEST(ModuleGrid, ARemovedModuleChosenFromAnEmptyCellComesBackActiveSwappedInAndSelected) {
    GridRig rig;
    rig.load(makeGrid(4, 4, {{0, 0, "Dly1", kGridOn}, {3, 3, "Mod1", kGridOn}}));
    rig.click(GridRig::centreOf(3, 3), 2);
    rig.choose(rig.host.find("remove"));
    AM_GridStructure sent = rig.engineRecord();
    // Removing clears the active bit and sets the removed one, but the name stays in the record,
    // which is how the menu below can offer the module again.
    EXPECT_EQ(sent.cells[3][3].flags & (kGridOn | AM_Grid::kRemoved), AM_Grid::kRemoved);

    // This cell is empty, so a plain click opens the list of removed modules instead of selecting
    // anything.
    rig.click(GridRig::centreOf(1, 2));
    ASSERT_EQ(rig.host.items.size(), 1u);
    EXPECT_EQ(rig.host.items[0].text, "Mod1");
    rig.choose(&rig.host.items[0]);
    // `sent` is a copy, so it has to be fetched again after the choice.
    sent = rig.engineRecord();
    EXPECT_EQ(gridNameAt(sent, 1, 2), "Mod1");
    // The module stood in column 3 and comes back in column 1, so it is active, no longer removed,
    // and takes the input of its new column.
    EXPECT_EQ(sent.cells[2][1].flags & (kGridOn | AM_Grid::kRemoved | AM_Grid::kInputBits),
              kGridOn | AM_Grid::inputBit(1));
    // The two cells were exchanged: the empty one is now where "Mod1" stood.
    EXPECT_TRUE(AM_Grid::isEmpty(sent.cells[3][3]));
    EXPECT_EQ(rig.grid->getSelectedModule(), "Mod1");
    EXPECT_TRUE(rig.layerShown("Mod1"));
    EXPECT_EQ(rig.rack->getSelectedLayerName(), "Mod1");
    EXPECT_TRUE(rig.moduleOn("Mod1"));
}

TEST(ModuleGrid, ARecordSentBackUnchangedIsByteIdenticalAndAGoneRackIsDropped) {
    GridRig rig;
    AM_GridStructure record =
        makeGrid(2, 3, {{0, 0, "Dly1", kGridOn}, {1, 2, "Flt1", AM_Grid::kHideTrailingOne}});
    // Row 5, column 3 lies outside the 2 x 3 cells in use, and the eight bytes leave the name
    // without a closing zero.
    std::memset(record.cells[5][3].moduleName, 'x', 8); // bytes beyond the grid in use travel too
    rig.load(record);
    rig.grid->setProperty("clientRack", 1, "Rack"); // attaching sends the record again
    EXPECT_EQ(std::memcmp(rig.gridCell->data(), &record, sizeof record), 0);

    rig.rack->detach();
    delete rig.rack;
    // Cleared so that nothing in the rig goes on using the deleted rack.
    rig.rack = nullptr;
    EXPECT_EQ(rig.grid->getClientRack(), nullptr);
    // Without a rack to tell, switching "Dly1" off must still change the record and send it to the
    // engine.
    rig.click(GridRig::centreOf(0, 0), 8);
    EXPECT_EQ(rig.engineRecord().cells[0][0].flags & kGridOn, 0u);
}
