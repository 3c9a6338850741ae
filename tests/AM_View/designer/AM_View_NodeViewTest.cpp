// The node view over a stack's layers, driven through the view manager's mouse path: rows that scroll and
// are pulled back when the tree shrinks, folders listed down to ten levels, the eye painted over rows,
// drops before, after and into rows (never into the dragged node itself) that the saved stack keeps, and
// renames through the text input.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "support/DesignerRig.h"

namespace {

// Taken from the class under test, so the press positions and view heights below follow if either
// height changes.
constexpr float nodeViewRow = AM_View_TreeRows::kRowHeight;
constexpr float nodeViewHeader = AM_View_TreeRows::kHeaderHeight;

// The middle of row `n` as the view shows it at (0, 0).
float nodeViewRowY(int32_t n, float within = 0.5f) {
    // The row is counted from the first one shown, not from the top of the tree. Row 2 at 0.75
    // gives the header plus 2.75 row heights, which lies in the lower half of the third row shown.
    return nodeViewHeader + static_cast<float>(n) * nodeViewRow + within * nodeViewRow;
}

struct NodeViewRig : DesignerRig {
    explicit NodeViewRig(int32_t rows = 10) {
        // The height is the header plus a whole number of rows, so visibleRows() equals `rows`;
        // the scroll limits expected below depend on that.
        view = add<AM_View_NodeView>("NodeView",
                                     {0, 0, 240, nodeViewHeader + nodeViewRow * static_cast<float>(rows)});
    }
    // The names of the rows shown, with the depth of each in front when it is not 0.
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        // rowAt() measures from the lower edge of the header, unlike the mouse positions from
        // nodeViewRowY(), so no header is added here. The extra 1 puts the probe just inside the
        // row instead of on its edge.
        for (int32_t n = 0; n < view->visibleRows(); ++n) {
            const AM_View_TreeRows::Row row = view->rowAt(static_cast<float>(n) * nodeViewRow + 1);
            // Rows fill the view from the top, so the first one without a node ends the list. Rows
            // scrolled out of sight are not reported.
            if (row.node == nullptr) break;
            names.push_back((row.depth > 0 ? std::to_string(row.depth) + ":" : "") + row.node->getName());
        }
        return names;
    }
    // Presses on row `from`'s name and lets go over row `to` at `within` of its height.
    void moveRow(int32_t from, int32_t to, float within) {
        // x = 120 is on the name: the eye lies at the left and the children count at the right,
        // and a press there would act on those instead. Both row numbers count the rows as they
        // stand before the move.
        press(120, nodeViewRowY(from));
        dragTo(120, nodeViewRowY(to, within));
        release(120, nodeViewRowY(to, within));
    }

    AM_View_NodeView* view = nullptr;
};

// The images carry no graphic, as these tests need just their rows, flags and names. A test
// declares the tree after its rig, so the tree goes first and the view has to let go of it.
std::unique_ptr<AM_View_StackFolder> folderOfImages(int32_t count) {
    auto root = std::make_unique<AM_View_StackFolder>();
    for (int32_t i = 0; i < count; ++i)
        addImageLayer(root.get(), nullptr, {0, 0, 10, 10}, ("L" + std::to_string(i)).c_str());
    return root;
}

// Walks the tree itself with no view between, so closed folders are written out as well. A folder
// without children gives its bare name; E holding G1 and A gives "E(G1 A)".
std::vector<std::string> childNames(const AM_View_StackElement* folder) {
    std::vector<std::string> names;
    for (const AM_View_StackElement* e = folder->firstChildElement(); e != nullptr; e = e->nextElement()) {
        std::string name = e->getName();
        if (e->firstChildElement() != nullptr) {
            name += "(";
            for (const std::string& inner : childNames(e))
                name += inner + " ";
            // Each inner name left a space behind it, so the last character is that space and
            // becomes the bracket. The check for a first child guarantees at least one name.
            name.back() = ')';
        }
        names.push_back(name);
    }
    return names;
}

} // namespace

TEST(NodeView, RowsScrollWithTheWheelAndThePaintPullsThemBackWhenTheTreeShrinks) {
    NodeViewRig rig;
    ASSERT_NE(rig.view, nullptr);
    // 49 images and F make 50 rows; the six images inside F make 56.
    auto root = folderOfImages(49);
    AM_View_StackFolder* folder = addFolderLayer(root.get(), "F");
    for (int32_t i = 0; i < 6; ++i)
        addImageLayer(folder, nullptr, {0, 0, 10, 10});
    rig.view->setRoot(root.get());
    ASSERT_EQ(rig.view->visibleRows(), 10);

    // A negative wheel step scrolls down. The limit is 56 - 10 = 46, so 45 is reached in full,
    // while the ten steps after it stop at 46.
    rig.wheel(100, 100, -45);
    EXPECT_EQ(rig.view->getScrollRow(), 45) << "56 rows: 46 is the last first row";
    rig.wheel(100, 100, -10);
    EXPECT_EQ(rig.view->getScrollRow(), 46);
    rig.wheel(100, 100, 1);
    EXPECT_EQ(rig.view->getScrollRow(), 45);

    // Closed on the node and not through the view. Six rows go, so 45 now lies beyond the new
    // limit of 50 - 10 = 40.
    folder->setCollapsed(true);
    EXPECT_EQ(rig.view->getScrollRow(), 45) << "nothing walks the rows until the next paint";
    AM_AGG_Context context(240, 424);
    rig.view->draw(&context);
    EXPECT_EQ(rig.view->getScrollRow(), 40) << "50 rows in a view of 10";
    // Row 9 with 40 rows scrolled off is row 49 of the tree. L0 to L48 hold 0 to 48, which leaves
    // 49 to F.
    EXPECT_EQ(rig.view->rowAt(9 * nodeViewRow + 1).node, folder) << "the last row is the closed folder";
    EXPECT_EQ(rig.view->rowAt(10 * nodeViewRow + 1).node, nullptr) << "below the rows shown";

    // Without rows the limit would work out at 0 - 10, so the first row has to stop at 0.
    rig.view->setRoot(nullptr);
    rig.view->draw(&context);
    EXPECT_EQ(rig.view->getScrollRow(), 0);
    AM_View_NodeView flat(rig.viewMan.get(), {0, 0, 240, 20});
    EXPECT_EQ(flat.visibleRows(), 0) << "a view no taller than its header";
    EXPECT_EQ(flat.rowAt(0).node, nullptr);
}

TEST(NodeView, FoldersOpenInPlaceDownToTenLevelsAndCloseByTheirTriangle) {
    // Room for twelve rows, so the cut at ten comes from the depth limit and not from the height
    // of the view.
    NodeViewRig rig(12);
    AM_View_StackFolder root;
    AM_View_StackFolder* inner = &root;
    for (int32_t depth = 0; depth < 12; ++depth)
        inner = addFolderLayer(inner, ("D" + std::to_string(depth)).c_str());
    addImageLayer(inner, nullptr, {0, 0, 10, 10}, "deepest");
    rig.view->setRoot(&root);
    const std::vector<std::string> rows = rig.listed();
    ASSERT_EQ(rows.size(), 10u) << "depths 0 to 9";
    EXPECT_EQ(rows.front(), "D0");
    EXPECT_EQ(rows.back(), "9:D9");

    // The triangle lies left of the row's depth indent plus a row height and 10.
    rig.press(AM_View_NodeView::kIndent * 2 + 45, nodeViewRowY(2));
    rig.release(AM_View_NodeView::kIndent * 2 + 45, nodeViewRowY(2));
    // Row 2 is D2 at depth 2, hence the two indents in the press. Closing it leaves D0, D1 and D2
    // listed.
    EXPECT_TRUE(root.firstChildElement()->firstChildElement()->firstChildElement()->isCollapsed());
    EXPECT_EQ(rig.listed().size(), 3u);

    // The count at the right opens a node's children; the header's "up" goes back.
    rig.press(230, nodeViewRowY(0));
    EXPECT_EQ(rig.view->getShownNode(), root.firstChildElement());
    // Depth counts from the node shown, so D1, which was at depth 1, now has no number in front.
    EXPECT_EQ(rig.listed().front(), "D1");
    rig.press(10, 10);
    EXPECT_EQ(rig.view->getShownNode(), &root);
}

TEST(NodeView, AnEyeDraggedDownHidesOrUnhidesEveryRowItCrosses) {
    NodeViewRig rig;
    // Six rows of which five are crossed; the last must stay visible in both rounds.
    auto root = folderOfImages(6);
    rig.view->setRoot(root.get());
    auto hidden = [&] {
        std::string marks;
        for (const AM_View_StackElement* e = root->firstChildElement(); e != nullptr; e = e->nextElement())
            marks += e->isHidden() ? 'h' : '.';
        return marks;
    };
    // Each round presses elsewhere in the eye: two presses at one point would be a double click.
    float x = 8;
    for (const char* expected : {"hhhhh.", "......"}) {
        x += 4;
        // The press flips the first row and the drag hands its new state to the others. The second
        // round starts from the rows the first one hid, so the same gesture shows them again.
        rig.press(x, nodeViewRowY(0));
        for (int32_t n = 1; n <= 4; ++n)
            rig.dragTo(x, nodeViewRowY(n));
        rig.release(x, nodeViewRowY(4));
        EXPECT_EQ(hidden(), expected) << "the first row's state decides";
    }
}

TEST(NodeView, ADroppedRowMovesBeforeAfterOrIntoItsTargetAndTheSavedStackKeepsTheOrder) {
    NodeViewRig rig;
    // Declared before the stacks built on it, so it outlives them both.
    StackOwner owner;
    for (const char* name : {"A", "B", "C", "G1"})
        owner.addFill(name, 0x808080FFu);
    AM_View_StackGraphic stack(&owner, 0, owner.lookup());
    stack.insertElement(new AM_View_StackFolder());
    AM_View_StackFolder* root = stack.getRoot();
    for (const char* name : {"A", "B", "C"})
        addImageLayer(root, owner.find(name), {0, 0, 20, 10});
    addFolderLayer(root, "E");
    AM_View_StackFolder* g = addFolderLayer(root, "G");
    addImageLayer(g, owner.find("G1"), {0, 0, 20, 10});
    rig.view->setRoot(root);
    ASSERT_EQ(rig.listed(), (std::vector<std::string>{"A", "B", "C", "E", "G", "1:G1"}));

    struct Move {
        int32_t from;
        int32_t to;
        float within;
        std::vector<std::string> rows;
        const char* what;
    };
    // The moves build on each other: row numbers refer to the list the entry before left. In the
    // last one row 5 is G1 and row 1 is the open folder E, so G1 becomes E's first child, ahead of
    // A.
    const Move moves[] = {
        {4, 5, 0.75f, {"A", "B", "C", "E", "G", "1:G1"}, "a folder onto its own child is refused"},
        {4, 4, 0.75f, {"A", "B", "C", "E", "G", "1:G1"}, "and onto itself"},
        {0, 3, 0.75f, {"B", "C", "E", "1:A", "G", "1:G1"}, "the lower half of an empty folder takes it in"},
        {1, 0, 0.25f, {"C", "B", "E", "1:A", "G", "1:G1"}, "an upper half puts it before"},
        {0, 4, 0.75f, {"B", "E", "1:A", "G", "1:C", "1:G1"}, "a folder with children takes it first"},
        {5, 1, 0.75f, {"B", "E", "1:G1", "1:A", "G", "1:C"}, "the lower half of a row puts it after"},
    };
    for (const Move& m : moves) {
        rig.moveRow(m.from, m.to, m.within);
        EXPECT_EQ(rig.listed(), m.rows) << m.what;
        // The drag state must be cleared after a refused drop just as after one that moved
        // something.
        EXPECT_EQ(rig.view->getPaintMode(), AM_View_TreeRows::kPaintHide);
        EXPECT_EQ(rig.view->getDragNode(), nullptr);
    }

    AM_View_StackGraphic readBack(&owner, 0, owner.lookup());
    // Read with the same owner, whose lookup can find the graphics again by the names in the saved
    // lines.
    readStackLines(readBack, stackLines(stack));
    ASSERT_NE(readBack.getRoot(), nullptr);
    EXPECT_EQ(childNames(readBack.getRoot()), (std::vector<std::string>{"B", "E(G1 A)", "G(C)"}));
}

TEST(NodeView, AClickSelectsOneRowShiftAddsAndAClickBelowTheRowsClearsThem) {
    NodeViewRig rig;
    auto root = folderOfImages(4);
    rig.view->setRoot(root.get());
    auto selected = [&] {
        std::string marks;
        for (const AM_View_StackElement* e = root->firstChildElement(); e != nullptr; e = e->nextElement())
            marks += e->isEnabled() ? 's' : '.';
        return marks;
    };
    struct Click {
        int32_t row;
        uint32_t modifiers;
        const char* marks;
    };
    // Each click starts from the selection the last one left: shift on row 1 the second time takes
    // it out again. Neighbouring clicks hit different rows, so no two of them make a double click.
    const Click clicks[] = {
        {1, 0, ".s.."}, {3, AM_ViewInput::kShift, ".s.s"}, {1, AM_ViewInput::kShift, "...s"}, {2, 0, "..s."}};
    for (const Click& c : clicks) {
        rig.press(120, nodeViewRowY(c.row), c.modifiers);
        rig.release(120, nodeViewRowY(c.row));
        EXPECT_EQ(selected(), c.marks) << c.row;
    }
    // The selection is a flag on the nodes, so a second view over the same root can clear what was
    // selected through the first. Four rows are listed, so the middle of row 6 is empty space.
    AM_View_NodeView tall(rig.viewMan.get(), {0, 0, 240, 424});
    tall.setRoot(root.get());
    tall.mouseDown({120, nodeViewRowY(6)}, 0);
    EXPECT_EQ(selected(), "....");
}

TEST(NodeView, ADoubleClickRenamesThroughTheTextInputOutsideEditModeOnly) {
    NodeViewRig rig;
    auto root = folderOfImages(3);
    rig.view->setRoot(root.get());
    AM_View_StackElement* second = root->firstChildElement()->nextElement();
    AM_Point at{120, nodeViewRowY(1)};
    rig.viewMan->handleDoubleClick(at, 0);
    ASSERT_EQ(rig.viewMan->inputControl, rig.view);
    EXPECT_EQ(rig.viewMan->inputCapacity, 32) << "31 bytes and the zero";
    EXPECT_STREQ(rig.viewMan->inputBuffer, "L1");
    rig.viewMan->finishTextInput("Lead layer with a name far longer than a node keeps");
    // The kept name has 31 characters, so "longer" is cut after "long" and substr() drops nothing.
    EXPECT_EQ(std::string(second->getName()), std::string("Lead layer with a name far long").substr(0, 31));

    rig.view->doubleClick(at, 0);
    // Edit mode comes on while the input is already open, so the name that arrives afterwards must
    // still be dropped.
    rig.view->setEditMode(true, false);
    rig.viewMan->finishTextInput("Edited");
    EXPECT_STREQ(second->getName(), "Lead layer with a name far long") << "edit mode keeps the name";
    rig.view->setEditMode(false, false);

    // A node that goes while its name is typed is forgotten; so is the node shown.
    rig.view->doubleClick(at, 0);
    second->detach();
    delete second;
    EXPECT_EQ(rig.view->getRenamedNode(), nullptr);
    // The text arrives after its node was deleted, so there must be nothing left for the view to
    // write to.
    rig.viewMan->finishTextInput("Gone");
    root.reset();
    EXPECT_EQ(rig.view->getShownNode(), nullptr);
    AM_AGG_Context context(240, 424);
    // Painting after the root has gone must cope with having no node to show.
    rig.view->draw(&context);
}
