// The tree graph over the editor's main pane, driven through the view manager's mouse path: clicks select
// through the view manager's selection, the eye flips the hidden edit flag, the count opens a control's
// children, and a dragged row reorders the siblings, which the saved skin keeps.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/DesignerRig.h"

namespace {

constexpr float treeGraphRow = AM_View_TreeRows::kRowHeight;
constexpr float treeGraphHeader = AM_View_TreeRows::kHeaderHeight;

// Three knobs and a pane with two children in the main pane; the tree graph lies to their right.
const char* const kTreeSkin = "CONTROL type='ScriptKnob' name='A' parent='root' bounds='10 10 40 40'\n"
                              "CONTROL type='ScriptKnob' name='B' parent='root' bounds='60 10 40 40'\n"
                              "CONTROL type='ScriptKnob' name='C' parent='root' bounds='110 10 40 40'\n"
                              "CONTROL type='Pane' name='P' parent='root' bounds='10 100 200 100'\n"
                              "CONTROL type='ScriptKnob' name='P1' parent='P' bounds='10 10 40 40'\n"
                              "CONTROL type='ScriptKnob' name='P2' parent='P' bounds='60 10 40 40'\n";

// The graph's top is at y = 0, so a position in the graph is one in the main pane as well; across,
// x() has to add the graph's left edge.
float treeGraphRowY(int32_t n, float within = 0.5f) {
    return treeGraphHeader + static_cast<float>(n) * treeGraphRow + within * treeGraphRow;
}

struct TreeGraphRig : DesignerRig {
    TreeGraphRig() : DesignerRig(kTreeSkin) {
        // The graph is added to the main pane whose children it lists, so it appears as the last
        // row of its own list. Eight rows leave room for these five.
        graph = add<AM_View_TreeGraph>("TreeGraph", {800, 0, 300, treeGraphHeader + 8 * treeGraphRow});
    }
    float x(float at) const { return 800 + at; }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        // Lists direct children without their depth, since the graph shows one level at a time: P
        // has a row, while P1 and P2 get theirs once P is opened.
        for (int32_t n = 0; n < graph->visibleRows(); ++n)
            if (AM_Tree* node = graph->rowAt(static_cast<float>(n) * treeGraphRow + 1).node)
                names.push_back(node->getName());
        return names;
    }
    std::vector<std::string> selection() {
        std::vector<std::string> names;
        // Follows the view manager's own chain of selected controls, so the graph's clicks are
        // checked where the rest of the editor would see them.
        for (AM_ViewControl* c = viewMan->getSelectionRoot(); c != nullptr; c = c->getNextSelected())
            names.push_back(c->getName());
        return names;
    }

    AM_View_TreeGraph* graph = nullptr;
};

} // namespace

TEST(TreeGraph, ListsTheMainPanesVisibleChildrenAndSelectsThroughTheViewManager) {
    TreeGraphRig rig;
    ASSERT_NE(rig.graph, nullptr);
    // No control has been set on the graph; the main pane is what it shows by default.
    EXPECT_EQ(rig.graph->getShownControl(), rig.viewMan->getMainPane());
    rig.control("C")->setVisible(false, kAllLayers, false);
    EXPECT_EQ(rig.listed(), (std::vector<std::string>{"A", "B", "P", rig.graph->getName()}));
    // C has to be back before the presses, which count A, B, C and P as rows 0 to 3.
    rig.control("C")->setVisible(true, kAllLayers, false);

    rig.press(rig.x(150), treeGraphRowY(1));
    rig.release(rig.x(150), treeGraphRowY(1));
    EXPECT_EQ(rig.selection(), std::vector<std::string>{"B"});
    rig.press(rig.x(150), treeGraphRowY(2), AM_ViewInput::kShift);
    rig.release(rig.x(150), treeGraphRowY(2));
    EXPECT_EQ(rig.selection(), (std::vector<std::string>{"B", "C"}));
    rig.press(rig.x(150), treeGraphRowY(0));
    rig.release(rig.x(150), treeGraphRowY(0));
    EXPECT_EQ(rig.selection(), std::vector<std::string>{"A"}) << "a click alone selects alone";

    // The eye flips the hidden edit flag; the count opens a child's children; the header goes up.
    rig.press(rig.x(10), treeGraphRowY(1));
    rig.release(rig.x(10), treeGraphRowY(1));
    // B keeps its row while the eye hides it, unlike C after setVisible(false), so the next press
    // on row 1 finds B again and clears the flag. That press is 4 pixels aside so that it is not
    // taken for a double click.
    EXPECT_NE(rig.control("B")->getEditFlags() & kEditHidden, 0u);
    EXPECT_FALSE(rig.control("B")->isVisible(true));
    rig.press(rig.x(14), treeGraphRowY(1));
    rig.release(rig.x(14), treeGraphRowY(1));
    EXPECT_EQ(rig.control("B")->getEditFlags() & kEditHidden, 0u);

    rig.press(rig.x(290), treeGraphRowY(3));
    EXPECT_EQ(rig.graph->getShownControl(), rig.control("P"));
    EXPECT_EQ(rig.listed(), (std::vector<std::string>{"P1", "P2"}));
    rig.press(rig.x(100), 5);
    EXPECT_EQ(rig.graph->getShownControl(), rig.viewMan->getMainPane());

    // A shown control that goes is forgotten.
    rig.press(rig.x(290), treeGraphRowY(3));
    // P is the control shown when it is deleted. The graph must then fall back to the main pane
    // and not hold on to the dead pointer.
    AM_ViewControl* pane = rig.control("P");
    pane->detach();
    delete pane;
    EXPECT_EQ(rig.graph->getShownControl(), rig.viewMan->getMainPane());
}

TEST(TreeGraph, ADraggedRowReordersTheSiblingsAndTheSavedSkinKeepsTheOrder) {
    std::string saved;
    {
        // The first editor is gone before the second is built, so the order can reach it through
        // the saved text alone.
        TreeGraphRig rig;
        rig.press(rig.x(150), treeGraphRowY(0));
        // The lower half of row 2 puts A after C. The next drag takes P from row 3 to the upper
        // half of row 0 and so before B.
        rig.dragTo(rig.x(150), treeGraphRowY(2, 0.75f));
        rig.release(rig.x(150), treeGraphRowY(2, 0.75f));
        EXPECT_EQ(rig.listed(), (std::vector<std::string>{"B", "C", "A", "P", rig.graph->getName()}));
        rig.press(rig.x(150), treeGraphRowY(3));
        rig.dragTo(rig.x(150), treeGraphRowY(0, 0.25f));
        rig.release(rig.x(150), treeGraphRowY(0, 0.25f));
        EXPECT_EQ(rig.listed(), (std::vector<std::string>{"P", "B", "C", "A", rig.graph->getName()}));
        rig.press(rig.x(150), treeGraphRowY(1));
        // The release is in the lower half of the pressed row itself, where "after B" would mean B
        // after itself; the order must not change.
        rig.release(rig.x(150), treeGraphRowY(1, 0.9f));
        EXPECT_EQ(rig.listed(), (std::vector<std::string>{"P", "B", "C", "A", rig.graph->getName()}))
            << "dropped on itself";
        saved = rig.write();
    }
    // The quotes are part of the search, so looking for P does not stop at P1 or P2.
    const auto at = [&](const char* name) { return saved.find(std::string("name='") + name + "'"); };
    EXPECT_LT(at("P"), at("B"));
    EXPECT_LT(at("B"), at("C"));
    EXPECT_LT(at("C"), at("A"));
    DesignerRig readBack(saved);
    std::vector<std::string> order;
    for (AM_ViewControl* c = readBack.viewMan->getMainPane()->getFirstChildControl(); c != nullptr;
         c = c->getNextSiblingControl())
        order.push_back(c->getName());
    // Siblings come back in the order of their lines in the skin. The graph, added by the test
    // rig, is not expected among them.
    EXPECT_EQ(order, (std::vector<std::string>{"P", "B", "C", "A"}));
}
