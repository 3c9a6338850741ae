// The generic table over the headless view manager: a test table of N rows with an enum column dragged
// as an integer, a float bar column and a trigger column, read from setup scripts and pressed with the
// view manager's pointer entry points: scrolling, selection, hit tests below the rows, the header, pages
// of chained tables, chain loops, the property list's limit, the button actions and the column kinds.
#include "AM_View/tables/AM_View_AbstractTableControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/Controls/values/View_ButtonAction.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/tables/AM_TableColumns.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// The number of names, so their indices run from 0 to 9. The rows start at 3 and the drags tested
// below reach 6 at most.
constexpr int32_t kTableTestValues = 10;

// The array is static, so the pointer handed to the enum column stays valid for the whole run.
const AM_Name32* tableTestNames() {
    static const AM_Name32 names[kTableTestValues] = {"v0", "v1", "v2", "v3", "v4",
                                                      "v5", "v6", "v7", "v8", "v9"};
    return names;
}

// Declared ahead because the drags reach into the table's vectors while the table creates the
// drags; their accessors are defined after the class.
class TableTestTable;

// Row r's integer, kept by the table.
class TableTestIntDrag final : public DragIntValueInteraction {
public:
    // 2/17 of a step per pixel, cut towards zero: 8 pixels give 16/17 and no step, 9 give 18/17
    // and one, 30 give 60/17 and three. The result is held within 0 to 30.
    TableTestIntDrag() : DragIntValueInteraction(2.0f / 17.0f, 0, 30) {}
    int32_t getValue(int32_t row) override;
    void setValue(int32_t row, int32_t value) override;
    // The integer itself serves as the index into the names, so the value 3 is shown as v3.
    int32_t getValueIndex(int32_t row) override { return getValue(row); }
};

// Row r's level in lo..hi, default 0.
class TableTestFloatDrag final : public DragFloatValueInteraction {
public:
    TableTestFloatDrag() : DragFloatValueInteraction(1, 0) {}
    float getValue(int32_t row) override;
    void setValue(int32_t row, float value) override;
    float getMinimum(int32_t) override { return lo; }
    float getMaximum(int32_t) override { return hi; }
    float getDefault(int32_t) override { return 0; }
    // Open to the tests and read through getMinimum and getMaximum, so a test can change the range
    // after the table is built.
    float lo = -1;
    float hi = 1;
};

// One instance sits in the "Go" column and another in the toolbar button. Each keeps its own list,
// so a test can tell a press on a row from a press on the toolbar by which list grew.
class TableTestTrigger final : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(AM_Point, uint32_t, int32_t r) override {
        pressed.push_back(r);
        return false;
    }
    std::vector<int32_t> pressed;
};

// The test table: `rows` rows, columns "Value" (id 0), "Level" (id 1, a bar), "Go" (id 2, a trigger) and
// a toolbar button "Next".
class TableTestTable final : public AM_View_AbstractTableControl {
public:
    // Leaves edit mode and shows itself on all layers already here, so a table built directly,
    // without a script, is in the same state as one read from a setup.
    TableTestTable(AM_ViewControlHost* host, const AM_Rect& bounds, int32_t extraColumns = 0)
        : AM_View_AbstractTableControl(host, bounds, makeColumns(extraColumns), makeButtons()) {
        setEditMode(false, false);
        setVisible(true, kAllLayers, false);
    }
    // Has the signature the control registry expects of a factory, which is how a script line with
    // type 'TableTest' ends up creating this class.
    static AM_ViewControl* create(AM_ViewMan* viewMan, const AM_Rect* bounds) {
        return new TableTestTable(viewMan, *bounds);
    }
    const char* getTypeName() const override { return "TableTest"; }
    // Asked for anew rather than stored by this class, so a test can change rows at any time; the
    // next paint works with the new number.
    int32_t getRowCount() override { return rows; }

    int32_t rows = 0;
    // Room for 2000 rows, each starting at 3. The accessors use at(), so a row index outside this
    // range throws instead of reading stray memory.
    std::vector<int32_t> values = std::vector<int32_t>(2000, 3);
    std::vector<float> levels = std::vector<float>(2000, 0.0f);

    // This and the accessors below go by the position in the list, not by id, and so depend on the
    // order in which makeColumns and makeButtons add their entries.
    TableTestIntDrag* intDrag() const {
        return dynamic_cast<TableTestIntDrag*>(getColumns()[0]->getInteraction());
    }
    TableTestFloatDrag* floatDrag() const {
        return dynamic_cast<TableTestFloatDrag*>(getColumns()[1]->getInteraction());
    }
    TableTestTrigger* trigger() const {
        return dynamic_cast<TableTestTrigger*>(getColumns()[2]->getInteraction());
    }
    TableTestTrigger* button() const {
        return dynamic_cast<TableTestTrigger*>(getToolbarButtons()[0]->getInteraction());
    }

private:
    // Static because it runs while the base class is being constructed, before this class has any
    // members to use. New columns belong after the first three, whose positions the accessors rely
    // on.
    static std::vector<std::unique_ptr<AbstractTableColumn>> makeColumns(int32_t extra) {
        std::vector<std::unique_ptr<AbstractTableColumn>> columns;
        columns.push_back(std::make_unique<GenericTableColumn_Enum>(
            "Value", 0, tableTestNames(), kTableTestValues, std::make_unique<TableTestIntDrag>()));
        columns.push_back(std::make_unique<GenericTableColumn_FloatValueSlider>(
            "Level", std::make_unique<TableTestFloatDrag>()));
        columns.push_back(std::make_unique<GenericTableColumn_Trigger>("Go", 2, "GoGraphic",
                                                                       std::make_unique<TableTestTrigger>()));
        for (int32_t i = 0; i < extra; ++i) {
            // 37 bytes before the number is added, so every such name exceeds the 31 bytes a
            // property name keeps. The ids start at 10, clear of the fixed columns.
            const std::string name = "AVeryLongColumnNameThatIsCutAt31Bytes" + std::to_string(i);
            columns.push_back(std::make_unique<GenericTableColumn_Trigger>(
                name.c_str(), 10 + i, "G", std::make_unique<TableTestTrigger>()));
        }
        return columns;
    }
    static std::vector<std::unique_ptr<TableToolbarButton>> makeButtons() {
        std::vector<std::unique_ptr<TableToolbarButton>> buttons;
        buttons.push_back(
            std::make_unique<TableToolbarButton>("Next", false, std::make_unique<TableTestTrigger>()));
        return buttons;
    }
};

// The table pointer is inherited from the interaction's base and must already point to a
// TableTestTable, as the cast's result is used unchecked.
int32_t TableTestIntDrag::getValue(int32_t r) {
    return dynamic_cast<TableTestTable*>(table)->values.at(static_cast<std::size_t>(r));
}
// Stores the value exactly as it comes. The limits 0 and 30 are applied before this call, by the
// base class's drag handling.
void TableTestIntDrag::setValue(int32_t r, int32_t value) {
    dynamic_cast<TableTestTable*>(table)->values.at(static_cast<std::size_t>(r)) = value;
}
float TableTestFloatDrag::getValue(int32_t r) {
    return dynamic_cast<TableTestTable*>(table)->levels.at(static_cast<std::size_t>(r));
}
void TableTestFloatDrag::setValue(int32_t r, float value) {
    dynamic_cast<TableTestTable*>(table)->levels.at(static_cast<std::size_t>(r)) = value;
}

// A context that records the texts drawn, with the top of their boxes.
class TableTestTextContext final : public AM_AGG_Context {
public:
    TableTestTextContext() : AM_AGG_Context(800, 800) {}
    // Notes the text and then lets the real context draw it, so painting follows its normal
    // course.
    void drawText(const char* text, const AM_Rect* rect, int32_t alignment, bool centre) override {
        texts.emplace_back(text);
        tops.push_back(rect->y);
        AM_AGG_Context::drawText(text, rect, alignment, centre);
    }
    // Compares whole texts, so "1" is not found in "11" and row numbers can be checked safely one
    // by one. The list grows over all paints into the same context, which is why tests take a
    // fresh one for each page they inspect.
    bool drew(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::vector<std::string> texts;
    std::vector<float> tops;
};

// An editor over a real engine that knows the type "TableTest", with tables read from `script`.
struct TableTestRig {
    // The type has to be registered before the script is read, otherwise the CONTROL line would
    // name a type the view manager does not know. The default script places one table called T.
    explicit TableTestRig(const std::string& script =
                              "CONTROL type='TableTest' name='T' bounds='10 10 400 300' "
                              "parent='editRootControl'\n") {
        AM_View_ControlTypeInfo info;
        std::snprintf(info.name, sizeof info.name, "TableTest");
        info.defaultWidth = 400;
        info.defaultHeight = 300;
        info.factory = &TableTestTable::create;
        AM_View_ControlsRegistrar::instance().registerControlType(info, sizeof(TableTestTable));
        rig.read(script);
        rig.viewMan->getRootControl()->setEditMode(false, false);
    }
    // Null when there is no control of that name or it is no TableTestTable.
    TableTestTable* table(const char* name = "T") { return dynamic_cast<TableTestTable*>(rig.control(name)); }
    // Used for the effects of painting rather than the picture: a paint settles the layout and
    // brings the scroll offset back into range, so tests run it before pressing on computed
    // positions.
    void paint(TableTestTable* t) {
        TableTestTextContext context;
        t->draw(&context);
    }
    // The point at column `id`'s middle, `y` below the first row's top.
    static AM_Point at(TableTestTable* t, int32_t id, float y) {
        // Adds the header's offset to the table's top, so a y of 0 is the upper edge of the first
        // line. An unknown id yields the default point, which lies in no particular cell.
        for (const auto& column : t->getColumns())
            if (column->getId() == id)
                return {t->getBounds().x + column->getX() + column->getWidth() / 2,
                        t->getBounds().y + t->getHeaderOffsetY() + y};
        return {};
    }
    // Goes through the view manager, not straight to the table, so finding the control under the
    // pointer is part of what is tested.
    void press(AM_Point p, uint32_t modifiers = 0) { rig.viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { rig.viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { rig.viewMan->handleMouseUp(p); }

    ViewManRig rig;
};

} // namespace

// With nothing to scroll, the handle fills the inside of the track and has no travel left, which
// makes the step per row exactly 0.
TEST(TableControl, AnEmptyTableShowsNoLinesKeepsOffsetZeroAndItsHandleFillsTheTrack) {
    TableTestRig rig;
    TableTestTable* t = rig.table();
    ASSERT_NE(t, nullptr);
    TableTestTextContext context;
    t->draw(&context);
    EXPECT_EQ(t->getVisibleRowCount(), 0);
    EXPECT_EQ(t->getScrollOffset(), 0);
    EXPECT_FALSE(context.drew("1")) << "no row numbers";
    const float inner = t->getTrackLength() - 2 - 0.3f * 10;
    EXPECT_FLOAT_EQ(t->getHandleHeight(), inner);
    EXPECT_EQ(t->getHandleStep(), 0.0f);
    // A drag of the full handle takes no step and computes nothing from a zero step.
    const float x = t->getBounds().x + t->getScrollbarX() + 5;
    const float middle = t->getBounds().y + t->getHeaderOffsetY() + t->getBodyHeight() / 2;
    // Starts on the handle, halfway down the body, and pulls 40 pixels each way. Dividing that
    // distance by the zero step would give an infinite or undefined offset, so the offset must
    // still be 0 afterwards.
    rig.press({x, middle});
    rig.drag({x, middle + 40});
    rig.drag({x, middle - 40});
    rig.release({x, middle - 40});
    EXPECT_EQ(t->getScrollOffset(), 0);
    EXPECT_FALSE(std::isnan(t->getHandleStep()));
}

// The table shows 15 full lines. With 20 rows the last full screen starts at 20 - 15 = 5; while a
// row is being added there are 21 lines and it starts at 6.
TEST(TableControl, TheDownArrowScrollsOneRowAndTheNextPaintClampsToTheLastFullScreen) {
    const struct {
        bool adding;
        int32_t expected;
    } cases[] = {{false, 5}, {true, 6}};
    for (const auto& c : cases) {
        TableTestRig rig;
        TableTestTable* t = rig.table();
        t->rows = 20;
        if (c.adding) t->setAddingRow(true);
        t->setScrollOffset(5);
        // Painted before the press, so that the positions of the scrollbar and its arrow are up to
        // date.
        rig.paint(t);
        const AM_Rect& b = t->getBounds();
        // 5 pixels into the scrollbar and 3 above the body's lower edge, which is inside the down
        // arrow.
        const AM_Point arrow{b.x + t->getScrollbarX() + 5,
                             b.y + t->getHeaderOffsetY() + t->getBodyHeight() - 3};
        rig.press(arrow);
        rig.release(arrow);
        EXPECT_EQ(t->getScrollOffset(), 6) << "the arrow itself steps";
        // The arrow went to 6 without looking at the end; this paint is what pulls the offset back
        // to 5 when no row is being added.
        rig.paint(t);
        EXPECT_EQ(t->getScrollOffset(), c.expected) << (c.adding ? "adding" : "not adding");
    }
}

// Three zones follow one another downwards: the lines with their gaps, a narrow strip that still
// counts as rows but holds none, and the toolbar.
TEST(TableControl, ClicksBetweenRowsSelectTheRowAboveAndBelowTheRowsReachTheToolbar) {
    TableTestRig rig;
    TableTestTable* t = rig.table();
    t->rows = 40;
    t->setProperty("gapYRow", 0, "1");
    rig.paint(t);
    const float pitch = t->getRowPitch();
    // In the gap under row 3 (line 2): the row above.
    rig.press(TableTestRig::at(t, 2, 2 * pitch + t->getRowHeight() + 0.5f));
    EXPECT_EQ(t->getSelectedRow(), 2);
    EXPECT_EQ(t->trigger()->pressed, std::vector<int32_t>{2});
    // One to three pixels under the last line: still the rows, refused by the line test.
    for (float below : {1.0f, 2.0f, 3.0f}) {
        // Neither list may grow: the one press recorded so far is the one from the gap, and the
        // toolbar button must not answer this early.
        rig.press(TableTestRig::at(t, 2, t->getBodyHeight() + below));
        EXPECT_EQ(t->trigger()->pressed.size(), 1u) << below;
        EXPECT_TRUE(t->button()->pressed.empty()) << below;
    }
    // The toolbar button under the rows.
    const TableToolbarButton& next = *t->getToolbarButtons()[0];
    // The button's position counts from below the header, like that of the rows, so the header's
    // offset is added here too.
    rig.press(
        {t->getBounds().x + next.getX() + 2, t->getBounds().y + t->getHeaderOffsetY() + next.getY() + 2});
    EXPECT_EQ(t->button()->pressed.size(), 1u);
}

// Hiding the titles must not shift the layout: the table keeps its height, and the rows still
// begin 10 pixels down.
TEST(TableControl, AZeroHeaderFontSizeHidesTheHeaderButKeepsItsOffset) {
    TableTestRig rig;
    TableTestTable* t = rig.table();
    t->rows = 2;
    TableTestTextContext shown;
    t->draw(&shown);
    EXPECT_TRUE(shown.drew("Value"));
    const float height = t->getBounds().height;
    t->setProperty("headerFontSize", 0, "0");
    TableTestTextContext hidden;
    t->draw(&hidden);
    EXPECT_FALSE(hidden.drew("Value"));
    EXPECT_FALSE(hidden.drew("Level"));
    EXPECT_EQ(t->getBounds().height, height);
    EXPECT_FLOAT_EQ(t->getHeaderOffsetY(), 10);
    // One pixel below the header's offset is already the first row, even though nothing is drawn
    // above it any more.
    rig.press(TableTestRig::at(t, 2, 1));
    EXPECT_EQ(t->getSelectedRow(), 0) << "rows still start headerOffsetY down";
}

// The follower continues where its master ends, and one page moves both by ten rows. Page 0 shows
// rows 1 to 10 and 11 to 20, page 2 shows 21 to 30 and 31 to 35.
TEST(TableControl, TwoChainedTablesOfTenLinesPageTogetherOverThirtyFiveRows) {
    TableTestRig rig("CONTROL type='TableTest' name='A' bounds='10 10 400 300' parent='editRootControl'\n"
                     "CONTROL type='TableTest' name='B' bounds='10 400 400 300' parent='editRootControl'\n"
                     "PROPERTY control='A' name='maxDisplayedRows' id='0' value='10'\n"
                     "PROPERTY control='B' name='maxDisplayedRows' id='0' value='10'\n"
                     "PROPERTY control='B' name='masterTable' id='1' value='A'\n");
    TableTestTable* a = rig.table("A");
    TableTestTable* b = rig.table("B");
    a->rows = b->rows = 35;
    ASSERT_EQ(b->getMaster(), a);
    ASSERT_EQ(a->getFollower(), b);
    // The number of the last page, counted from 0, not how many pages there are: pages 0, 1 and 2
    // exist.
    EXPECT_EQ(a->getPageCount(), 2);
    EXPECT_EQ(b->toDataRow(0), 10);
    EXPECT_EQ(b->toDataRow(9), 19);
    TableTestTextContext page0;
    b->draw(&page0);
    // Row numbers are painted from 1, so data row 10 appears as "11" and data row 19 as "20".
    EXPECT_TRUE(page0.drew("11"));
    EXPECT_TRUE(page0.drew("20"));
    EXPECT_FALSE(page0.drew("21"));
    // Asked of the follower and beyond the end, the page is limited to 2 and set for the whole
    // chain.
    b->setPage(5);
    EXPECT_EQ(a->getPage(), 2);
    EXPECT_EQ(b->getPage(), 2);
    // The wheel does nothing on a chain.
    const int32_t offset = a->getScrollOffset();
    a->mouseWheel(0, -1);
    a->mouseWheel(0, 1);
    EXPECT_EQ(a->getScrollOffset(), offset);
    // The last page shows rows 31 to 35 in the follower and no row past them.
    TableTestTextContext last;
    b->draw(&last);
    EXPECT_TRUE(last.drew("35"));
    EXPECT_FALSE(last.drew("36"));
}

TEST(TableControl, ChainsRefuseLoopsLetGoOfAnOldMasterAndForgetADestroyedTable) {
    // Created before the rig, because the message about the missing master is logged while the
    // rig's constructor reads the script.
    LogCapture log;
    TableTestRig rig("CONTROL type='TableTest' name='A' bounds='10 10 400 300' parent='editRootControl'\n"
                     "CONTROL type='TableTest' name='B' bounds='10 400 400 300' parent='editRootControl'\n"
                     "CONTROL type='TableTest' name='C' bounds='500 10 400 300' parent='editRootControl'\n"
                     "PROPERTY control='A' name='masterTable' id='1' value='A'\n"
                     "PROPERTY control='B' name='masterTable' id='1' value='A'\n"
                     "PROPERTY control='C' name='masterTable' id='1' value='Missing'\n");
    TableTestTable* a = rig.table("A");
    TableTestTable* b = rig.table("B");
    TableTestTable* c = rig.table("C");
    EXPECT_EQ(a->getMaster(), nullptr) << "a table is not its own master";
    EXPECT_TRUE(log.contains("WOOOPS... C wants masterTable Missing, but it doesn't exist..."));
    EXPECT_EQ(c->getMaster(), nullptr);
    EXPECT_EQ(b->getMaster(), a);
    EXPECT_FALSE(b->setFollowerTable(a)) << "A under B would close the loop A -> B -> A";
    EXPECT_EQ(a->getMaster(), nullptr);
    // B takes C as its master: A no longer leads B.
    c->setFollowerTable(b);
    EXPECT_EQ(b->getMaster(), c);
    EXPECT_EQ(a->getFollower(), nullptr);
    // A destroyed follower leaves its master without a reference (message 38).
    b->detach();
    delete b;
    EXPECT_EQ(c->getFollower(), nullptr);
    TableTestTextContext context;
    // Paging and painting both follow the link to the follower, so a stale pointer to the deleted
    // table would be used here.
    c->setPage(1);
    c->draw(&context);
}

// 120 extra columns on top of the usual three offer more entries than the list can hold. Filling
// has to stop at kMaxProperties, the size of the caller's array, and log that it did.
TEST(TableControl, ThePropertyListStopsAtOneHundredEntriesWithTheNamesCut) {
    LogCapture log;
    ViewManRig rig;
    // Built directly and never added to the tree, so the unique_ptr is its owner; declared after
    // the rig, it goes before the view manager it was given.
    auto table = std::make_unique<TableTestTable>(rig.viewMan.get(), AM_Rect{0, 0, 400, 300}, 120);
    AM_View_PropertyInfo list[kMaxProperties];
    EXPECT_EQ(table->getPropertyList(list), kMaxProperties);
    EXPECT_TRUE(log.contains("ERROR: wow?! many properties?"));
    // The last slot is filled too, with a long column name cut to 31 bytes.
    EXPECT_EQ(std::string(list[kMaxProperties - 1].name.text).size(), 31u);
}

// The action is written as 'T->next Page' in the setup, and the button resolves it to the table's
// own action, known as "T:next Page".
TEST(TableControl, AButtonNamingTheNextPageActionPagesItsTable) {
    TableTestRig rig(
        "CONTROL type='TableTest' name='T' bounds='10 10 400 300' parent='editRootControl'\n"
        "PROPERTY control='T' name='maxDisplayedRows' id='0' value='10'\n"
        "CONTROL type='Button On-Off' name='Pager' bounds='500 10 30 12' parent='editRootControl'\n"
        "PROPERTY control='Pager' name='buttonAction' id='0' value='T->next Page'\n");
    TableTestTable* t = rig.table();
    auto* pager = dynamic_cast<AM_View_Button*>(rig.rig.control("Pager"));
    ASSERT_NE(pager, nullptr);
    ASSERT_EQ(pager->getButtonActions().size(), 1u);
    EXPECT_EQ(pager->getButtonActions()[0]->getQualifiedId(), "T:next Page");
    // The table's extension pointer is its action provider; comparing both as void* checks that
    // they are the same address.
    EXPECT_EQ(t->getExtension(), static_cast<void*>(t->getButtonActionProvider()));
    // Set after the button was connected, so the action has to work out the last page when it
    // runs.
    t->rows = 25;
    pager->performButtonActions();
    EXPECT_EQ(t->getPage(), 1);
    EXPECT_EQ(t->getScrollOffset(), 10);
    // From page 1 the first of these two calls reaches page 2 and the second has to stay there
    // instead of starting over.
    pager->performButtonActions();
    pager->performButtonActions();
    EXPECT_EQ(t->getPage(), 2) << "25 rows in 10 lines: pages 0 to 2";
}

// All rows begin at 3. Offsets count from the press, not from the previous move: in 4, 8, 9 no
// single move is worth a step, yet the 9 pixels in all are, which gives 4. Downwards, 9 pixels
// give 2, and 200 end at the lower limit 0.
TEST(TableControl, IntegerDragsStepAfterNinePixelsAndByThreeForThirty) {
    const struct {
        std::vector<float> moves; // successive pointer offsets from the press, upwards
        int32_t expected;
    } cases[] = {
        {{8}, 3}, {{9}, 4}, {{30}, 6}, {{4, 8, 9}, 4}, {{-9}, 2}, {{-200}, 0},
    };
    for (const auto& c : cases) {
        TableTestRig rig;
        TableTestTable* t = rig.table();
        t->rows = 3;
        const AM_Point start = TableTestRig::at(t, 0, 1);
        rig.press(start);
        for (float up : c.moves)
            rig.drag({start.x, start.y - up});
        // Released back at the starting point, which must not undo the value the last drag left.
        rig.release(start);
        EXPECT_EQ(t->values[0], c.expected) << c.moves.back();
    }
}

// Calls the interaction directly, without the view manager, so that distances below a pixel arrive
// unchanged.
TEST(TableControl, FloatDragsIgnoreATenthOfAPixelAndFineModeNeedsAHundredTimesTheTravel) {
    TableTestRig rig;
    TableTestTable* t = rig.table();
    t->rows = 1;
    TableTestFloatDrag& drag = *t->floatDrag();
    drag.lo = 0;
    drag.hi = 1;
    drag.beginPress({}, 0, 0);
    // A tenth of a pixel is still too little: the drag reports that nothing changed.
    EXPECT_FALSE(drag.onMouseDrag({}, {0, -0.1f}));
    // Over a range of 0 to 1, ten pixels upwards add a tenth; up is negative because y grows
    // downwards.
    EXPECT_TRUE(drag.onMouseDrag({}, {0, -10}));
    EXPECT_FLOAT_EQ(t->levels[0], 0.1f);
    drag.endPress(0);
    // Reset between the two presses, so the fine drag starts from 0 as the first one did.
    t->levels[0] = 0;
    // The 1 passed here in place of the 0 above is what selects fine mode.
    drag.beginPress({}, 1, 0);
    EXPECT_TRUE(drag.onMouseDrag({}, {0, -1000}));
    EXPECT_FLOAT_EQ(t->levels[0], 0.1f) << "fine: 1000 pixels for what 10 do";
    drag.endPress(0);
}

// Values outside the range stop at its ends, so 3 in 0..1 gives 1. A range without width gives 0
// instead of a division by zero. A range that ends at 0 is a case of its own: 0 in -1..0 gives 0,
// although it lies at the top.
TEST(TableControl, BarPositionsStayWithinTheCellForEveryRange) {
    const struct {
        float value, lo, hi, expected;
    } cases[] = {
        {0, -1, 1, 0.5f}, {1, -1, 1, 1}, {-1, -1, 1, 0}, {0.5f, 0, 1, 0.5f}, {0, 0, 1, 0},
        {3, 0, 1, 1},     {0, -1, 0, 0}, {1, 1, 1, 0},   {5, 5, 5, 0},       {2, -1, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GenericTableColumn_FloatValueSlider::barPosition(c.value, c.lo, c.hi), c.expected)
            << c.value << " in " << c.lo << ".." << c.hi;
}

TEST(TableControl, SetupLinesOfTheMidiPanelsReadBackUnchangedAndKeepThePlainControlsLines) {
    // Lines a skin holds for the two MIDI panels, as the plain controls that stood for them kept them.
    const std::string skin =
        "CONTROL type='Pane' name='Confirm' bounds='500 10 100 60' parent='editRootControl'\n"
        "CONTROL type='MidiAssignMenu' name='A' bounds='10 10 430 12' parent='editRootControl'\n"
        "CONTROL type='MidiAssignMenu' name='B' bounds='10 400 430 12' parent='editRootControl'\n"
        "CONTROL type='MidiLearnPane' name='MidiLearnPane' bounds='0 0 400 300' parent='editRootControl'\n"
        "PROPERTY control='A' name='maxDisplayedRows' id='0' value='12'\n"
        "PROPERTY control='A' name='deleteAllPane' id='1' value='Confirm'\n"
        "PROPERTY control='B' name='masterTable' id='1' value='A'\n"
        "PROPERTY control='MidiLearnPane' name='clickThroughAlpha' id='0' value='0.8'\n";
    // The text written after the first reading is the reference for the second, because it may
    // hold more lines, or others in form, than the skin had.
    const std::string first = writtenAfterReading(skin);
    for (const char* line :
         {"name='maxDisplayedRows' id='0' value='12'", "name='deleteAllPane' id='1' value='Confirm'",
          "control='B' name='masterTable' id='1' value='A'", "name='clickThroughAlpha'"})
        EXPECT_NE(first.find(line), std::string::npos) << line;
    // Reading the written text and writing it again must reproduce it exactly, so saving a setup
    // repeatedly never changes it.
    EXPECT_EQ(writtenAfterReading(first), first);
}
