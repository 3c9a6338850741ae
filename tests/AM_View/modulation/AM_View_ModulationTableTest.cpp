// The modulation table over an engine with slot selectors in several modules: the rows of the watched
// source follow the selectors, the pending row's menu offers the grouped modules' free slots, deletes
// page back, and the depth columns drag along their axes as one undo step per press.
#include "AM_View/modulation/AM_View_ModulationTable.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "support/MatrixEditor.h"

namespace {

const char* const kTableSkin =
    "CONTROL type='ModulationTable' name='Slots' bounds='10 10 430 160' parent='editRootControl'\n"
    "PROPERTY control='Slots' name='maxDisplayedRows' id='0' value='4'\n"
    "PROPERTY control='Slots' name='headerOffsetY' id='0' value='20'\n"
    "PROPERTY control='Slots' name='watchedModSource' id='1' value='LFO1'\n";

struct TableRig {
    TableRig() : editor(support.identity) {
        // Slots of LFO1 (index 1) in both slot modules, one of ADSR1.
        editor.set("Mod", "Src1", 1);
        editor.set("Fx", "Src2", 1);
        editor.set("Fx", "Src1", 2);
        editor.read(kTableSkin);
        table = editor.control<AM_View_ModulationTable>("Slots");
    }

    std::vector<std::string> rows() {
        std::vector<std::string> texts;
        for (int32_t r = 0; r < table->getRowCount(); ++r)
            texts.push_back(table->parameterText(r));
        return texts;
    }
    // A point in the cell of column `id` on visible line `line`.
    AM_Point cell(int32_t id, int32_t line) {
        const AM_Rect& b = table->getBounds();
        for (const auto& column : table->getColumns())
            if (column->getId() == id)
                return {b.x + column->getX() + column->getWidth() / 2,
                        b.y + table->getHeaderOffsetY() + table->getRowPitch() * static_cast<float>(line) +
                            2};
        return {};
    }
    void press(AM_Point p, uint32_t modifiers = 0) { editor.viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { editor.viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { editor.viewMan->handleMouseUp(p); }

    PreferencesSupport support;
    MatrixEditor editor;
    AM_View_ModulationTable* table = nullptr;
};

} // namespace

TEST(ModulationTable, ListsEverySlotOfTheWatchedSourceAndFollowsTheSelectors) {
    TableRig rig;
    ASSERT_NE(rig.table, nullptr);
    EXPECT_EQ(rig.table->getWatchedSource(), 1);
    ASSERT_GE(rig.table->getSourceNames().size(), 4u);
    EXPECT_STREQ(rig.table->getSourceNames()[1].text, "LFO1");
    EXPECT_EQ(rig.rows(), (std::vector<std::string>{"Modulated:Slot One", "Effect:Slot Two"}));
    for (const AM_View_ModulationTable::Slot& candidate : rig.table->getCandidates())
        EXPECT_STRNE(candidate.selector->shortName, "Src3")
            << "its maximum is the watched source: no candidate";

    // A selector changed elsewhere: the row leaves within 16 ticks, a new one comes.
    rig.editor.set("Fx", "Src2", 0);
    rig.editor.set("Mod", "Src2", 1);
    for (int32_t i = 0; i < AM_View_ModulationTable::kRefreshTicks; ++i)
        rig.editor.tick();
    EXPECT_EQ(rig.rows(), (std::vector<std::string>{"Modulated:Slot One", "Modulated:Slot Two"}));

    rig.table->setProperty("watchedModSource", 1, "Nowhere");
    EXPECT_EQ(rig.table->getWatchedSource(), 1) << "a name that is no source changes nothing";
}

TEST(ModulationTable, ThePendingRowOffersTheFreeSlotsOfGroupedModules) {
    TableRig rig;
    EXPECT_TRUE(AM_View_Interface::isModuleFlagged(
        rig.editor.engine.getModuleInfo(rig.editor.parameter("Mod", "Src1")->moduleIndex)));
    EXPECT_FALSE(AM_View_Interface::isModuleFlagged(
        rig.editor.engine.getModuleInfo(rig.editor.parameter("Fx", "Src1")->moduleIndex)));
    EXPECT_FALSE(AM_View_Interface::isModuleFlagged(nullptr));

    rig.editor.set("Mod", "Src1", 2);
    rig.editor.tick();
    rig.table->refreshRows();
    rig.table->setAddingRow(true);
    const AM_ControlMenu menu = rig.table->buildAssignMenu();
    std::vector<std::string> lines;
    for (const AM_ControlMenuEntry& entry : menu)
        lines.push_back(entry.title + ((entry.flags & kMenuDisabled) != 0 ? " [disabled]" : ""));
    EXPECT_EQ(lines, (std::vector<std::string>{"Modulated", "Slot One (ADSR1) [disabled]", "Slot Two", ""}))
        << "only the grouped module; a busy selector names its source";

    AM_MenuEntry chosen;
    chosen.value = menu[2].command;
    EXPECT_TRUE(rig.table->performMenuCommand(0, 0, 0, &chosen));
    EXPECT_EQ(rig.editor.value("Mod", "Src2"), 1);
    EXPECT_FALSE(rig.table->isAddingRow());
    EXPECT_EQ(rig.rows(), (std::vector<std::string>{"Effect:Slot Two", "Modulated:Slot Two"}));
    rig.editor.viewMan->undo();
    EXPECT_EQ(rig.editor.value("Mod", "Src2"), 0);
}

TEST(ModulationTable, DeletingTheOnlyRowOfTheLastPageMovesBackAPage) {
    TableRig rig;
    rig.table->setProperty("maxDisplayedRows", 0, "1");
    rig.table->updateLayout();
    ASSERT_EQ(rig.table->getRowCount(), 2);
    ASSERT_EQ(rig.table->getPageCount(), 1);
    rig.table->setPage(1);
    rig.table->deleteRow(1);
    EXPECT_EQ(rig.editor.value("Fx", "Src2"), 0) << "the selector is freed";
    EXPECT_EQ(rig.table->getRowCount(), 1);
    EXPECT_EQ(rig.table->getPage(), 0);
    rig.editor.viewMan->undo();
    EXPECT_EQ(rig.editor.value("Fx", "Src2"), 1);
}

TEST(ModulationTable, TheDepthColumnsDragAlongTheirAxesAsOneUndoStepPerPress) {
    // Amount One runs from -1 to 1: a pixel moves it by 2 / 100 x 0.25 = 0.005, a hundredth of that fine.
    const struct {
        int32_t column;
        AM_Point move;
        uint32_t modifiers;
        float expected;
    } cases[] = {{AM_View_ModulationTable::kDepthColumn, {20, 0}, 0, 0.1f},
                 {AM_View_ModulationTable::kDepthColumn, {-20, 0}, 0, -0.1f},
                 {AM_View_ModulationTable::kDepthColumn, {0, -20}, 0, 0.0f},
                 {AM_View_ModulationTable::kDepthColumn, {20, 0}, AM_ViewInput::kShift, 0.001f},
                 {AM_View_ModulationTable::kDepth2Column, {0, -20}, 0, 0.1f},
                 {AM_View_ModulationTable::kDepth2Column, {20, 0}, 0, 0.0f}};
    for (const auto& c : cases) {
        TableRig rig;
        const AM_Point start = rig.cell(c.column, 0);
        rig.press(start, c.modifiers);
        rig.drag({start.x + c.move.x / 2, start.y + c.move.y / 2});
        rig.drag({start.x + c.move.x, start.y + c.move.y});
        rig.release({start.x + c.move.x, start.y + c.move.y});
        EXPECT_NEAR(rig.editor.value("Mod", "Amt1"), c.expected, 1e-5f) << c.column << " " << c.move.x;
        rig.editor.viewMan->undo();
        EXPECT_EQ(rig.editor.value("Mod", "Amt1"), 0) << "one undo per press";
    }
}

TEST(ModulationTable, APressThatIsNeverReleasedLeavesNoOpenUndoRecord) {
    TableRig rig;
    const AM_Point start = rig.cell(AM_View_ModulationTable::kDepthColumn, 0);
    rig.press(start);
    rig.drag({start.x + 20, start.y});
    // The pointer comes back pressing elsewhere: the first press's record is closed as it stood.
    rig.press({350, 250});
    rig.release({350, 250});
    EXPECT_NEAR(rig.editor.value("Mod", "Amt1"), 0.1f, 1e-5f);
    rig.editor.viewMan->undo();
    EXPECT_EQ(rig.editor.value("Mod", "Amt1"), 0);

    // The table goes in the middle of a drag: the editor forgets its record, nothing refers to it.
    rig.press(start);
    rig.drag({start.x + 20, start.y});
    // Taken out of the tree first: a control deletes the siblings after it.
    rig.table->detach();
    delete rig.table;
    rig.press({350, 250});
    rig.release({350, 250});
    rig.editor.viewMan->undo();
    rig.editor.viewMan->redo();
}
