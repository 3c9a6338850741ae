// Layout containers: weighted sharing in a stack, spacing and margins, line flows singly and in pairs,
// hidden children, lazy layout on paint and spacers that take no clicks outside edit mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AM_View/Controls/panes/AM_Layout.h"
#include "support/ControlRig.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

// Creates a container under the rig's root. Visibility is left to the caller, and so is marking or
// running the layout.
template <class Container> Container* addContainer(ControlRig& rig, const AM_Rect& bounds) {
    auto* container = static_cast<Container*>(Container::create(&rig.host, &bounds));
    rig.root->addChildControl(container, kAll, false);
    return container;
}

// A flexible child: a spacer with a weight along the stack's direction.
AM_Layout::Spacer* addFlexible(ControlRig& rig, AM_ViewControl& parent, float weight, bool vertical) {
    const AM_Rect bounds{0, 0, 20, 20};
    auto* spacer = static_cast<AM_Layout::Spacer*>(AM_Layout::Spacer::create(&rig.host, &bounds));
    // Just the direction asked for becomes flexible. The other keeps its default resize type, so a
    // test that wants the spacer to fill both ways must set the second one itself.
    if (vertical) {
        spacer->setResizeTypeV(1);
        spacer->setWeightV(weight);
    } else {
        spacer->setResizeTypeH(1);
        spacer->setWeightH(weight);
    }
    parent.addChildControl(spacer, kAll, false);
    return spacer;
}

// Starts at 0, 0 with no weight set, so a position other than the origin in a test comes from the
// container.
TestControl* addFixed(ControlRig& rig, AM_ViewControl& parent, float w, float h) {
    auto* child = new TestControl(rig.host, {0, 0, w, h});
    parent.addChildControl(child, kAll, false);
    return child;
}

// The tests that fill a container call this after the last child is in, and do not show the
// children one by one.
void show(AM_ViewControl* control) {
    control->setVisible(true, kAll, false);
}

} // namespace

TEST(Layout, FlexibleChildrenShareTheFreeSpaceByWeight) {
    struct Case {
        std::vector<float> weights;
        // The stack's length in its own direction. No spacing, margin or fixed child is set, so
        // all of it is shared out.
        float free;
        std::vector<float> sizes;
    };
    // Shares are cut to whole pixels before the remainder is given out. In the first case 301 / 3
    // is 100.33, so each child gets 100 and the odd pixel makes the last one 101. In the third,
    // 401 splits into 300.75 and 100.25, cut to 300 and 100, and the first child, being the
    // heaviest, ends at 301. A lone child in 77.4 gets 77, so a fraction of a pixel stays unused.
    const Case cases[] = {
        {{100, 100, 100}, 301, {100, 100, 101}}, // the remainder goes to the last of the heaviest
        {{100, 300}, 400, {100, 300}},
        {{300, 100}, 401, {301, 100}},
        {{50}, 77.4f, {77}},
    };
    for (const Case& c : cases) {
        // Both orientations must give the same sizes along the stack; the 50 across it plays no
        // part in the check.
        for (const bool vertical : {true, false}) {
            ControlRig rig;
            const AM_Rect bounds = vertical ? AM_Rect{0, 0, 50, c.free} : AM_Rect{0, 0, c.free, 50};
            auto* stack = addContainer<AM_Layout::Stack>(rig, bounds);
            stack->orientation = vertical ? 0 : 1;
            std::vector<AM_ViewControl*> children;
            for (const float weight : c.weights)
                children.push_back(addFlexible(rig, *stack, weight, vertical));
            show(stack);
            stack->layout(nullptr, nullptr);
            for (size_t i = 0; i < children.size(); ++i) {
                const AM_Rect& b = children[i]->getBounds();
                EXPECT_EQ(vertical ? b.height : b.width, c.sizes[i]) << c.free << " child " << i;
            }
        }
    }
}

TEST(Layout, AVerticalStackPlacesChildrenWithSpacingAndMargins) {
    ControlRig rig;
    // The origin is away from 0, 0 because child bounds share the container's coordinate space: a
    // layout that placed children relative to the stack would miss every expected y below.
    auto* stack = addContainer<AM_Layout::Stack>(rig, {10, 20, 100, 200});
    stack->spacing = 4;
    stack->marginV = 10;
    stack->marginH = 5;
    const float heights[] = {30, 12, 25};
    std::vector<TestControl*> children;
    for (const float h : heights)
        children.push_back(addFixed(rig, *stack, 40, h));
    auto* flexible = addFlexible(rig, *stack, 100, true);
    flexible->setResizeTypeH(1); // fills the width inside the margins
    show(stack);
    stack->layout(nullptr, nullptr);

    EXPECT_EQ(children[0]->getBounds().y, 30);          // y + margin
    EXPECT_EQ(children[1]->getBounds().y, 30 + 30 + 4); // below the first plus the spacing
    EXPECT_EQ(children[2]->getBounds().y, 64 + 12 + 4);
    EXPECT_EQ(flexible->getBounds().y, 80 + 25 + 4);
    // Works out as 200 - 32 - 67 = 101. From y 109 the spacer ends at 210, exactly the bottom
    // margin short of the stack's end at 220.
    EXPECT_EQ(flexible->getBounds().height, 200 - (3 * 4 + 2 * 10) - (30 + 12 + 25));
    for (TestControl* child : children) // centred across: 10 + 5 + (90 - 40) / 2
        EXPECT_EQ(child->getBounds().x, 40);
    EXPECT_EQ(flexible->getBounds().x, 15);
    EXPECT_EQ(flexible->getBounds().width, 90);

    // A changed align needs no second layout: place alone moves the child from x 40 to 65, so that
    // its right edge meets the margin at 105.
    stack->align = 2;
    stack->place();
    EXPECT_EQ(children[0]->getBounds().x, 10 + 5 + 90 - 40);
}

TEST(Layout, AFittingStackTakesTheSizeOfItsContent) {
    ControlRig rig;
    // Starts much wider than its content, so the expected 108 can come only from shrinking to fit.
    auto* stack = addContainer<AM_Layout::Stack>(rig, {0, 0, 300, 50});
    stack->orientation = 1;
    stack->spacing = 2;
    stack->marginH = 3;
    // Works with children of known width: the result is their sum plus one gap and both horizontal
    // margins.
    stack->setFitToContent(true);
    addFixed(rig, *stack, 40, 10);
    addFixed(rig, *stack, 60, 10);
    show(stack);
    stack->layout(nullptr, nullptr);
    EXPECT_EQ(stack->getBounds().width, 3 + 40 + 2 + 60 + 3);
}

TEST(Layout, ALineFlowFillsLinesAndSkipsHiddenChildren) {
    ControlRig rig;
    auto* flow = addContainer<AM_Layout::LineFlow>(rig, {0, 0, 100, 10});
    flow->itemSpacing = 10;
    // Both alignments are set to 0 to pack items at the start of their line and the line at the
    // left; left alone they centre, as the test with the wide child shows.
    flow->alignLine = 0;
    flow->alignItem = 0;
    flow->lineHeight = 20;
    std::vector<TestControl*> children;
    for (int32_t i = 0; i < 5; ++i)
        children.push_back(addFixed(rig, *flow, 40, 12));
    show(flow);
    flow->layout(nullptr, nullptr);
    // Two children and a gap take 40 + 10 + 40 = 90 of the 100. A third would end at 140, so it
    // opens a new line, 20 lower because lineHeight and not the child's height of 12 sets the
    // step.
    const float expected[][2] = {{0, 0}, {50, 0}, {0, 20}, {50, 20}, {0, 40}};
    for (size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i]->getBounds().x, expected[i][0]) << i;
        EXPECT_EQ(children[i]->getBounds().y, expected[i][1]) << i;
    }
    EXPECT_EQ(flow->getBounds().height, 60); // three lines
    EXPECT_EQ(flow->getBounds().width, 100);

    // A hidden child leaves no hole. The third moves up to x 50 of the first line, and the four
    // that remain need two lines, so the height drops to 40.
    children[1]->setVisible(false, kAll, false);
    flow->layout(nullptr, nullptr);
    EXPECT_EQ(children[2]->getBounds().x, 50);
    EXPECT_EQ(children[2]->getBounds().y, 0);
    EXPECT_EQ(flow->getBounds().height, 40);

    // With nothing visible there is no line at all, and the height becomes 0 instead of keeping
    // one lineHeight.
    for (TestControl* child : children)
        child->setVisible(false, kAll, false);
    flow->layout(nullptr, nullptr);
    EXPECT_EQ(flow->getBounds().height, 0);
}

TEST(Layout, ALineFlowCentresAndNeverStallsOnAWideChild) {
    ControlRig rig;
    auto* flow = addContainer<AM_Layout::LineFlow>(rig, {0, 0, 100, 10});
    flow->lineHeight = 20;
    // Wider than the flow, so it fits in no line. It is still given a line of its own, since a
    // flow that kept waiting for room would never get past it. Centring then yields (100 - 150) /
    // 2 = -25, an overhang of 25 on each side.
    auto* wide = addFixed(rig, *flow, 150, 10);
    auto* small = addFixed(rig, *flow, 30, 10);
    show(flow);
    flow->layout(nullptr, nullptr);
    EXPECT_EQ(wide->getBounds().y, 5); // centred in its line
    EXPECT_EQ(wide->getBounds().x, -25);
    // The second line starts at 20, and (20 - 10) / 2 adds 5. Across, (100 - 30) / 2 gives 35.
    EXPECT_EQ(small->getBounds().y, 25);
    EXPECT_EQ(small->getBounds().x, 35);
    EXPECT_EQ(flow->getBounds().height, 40);
}

TEST(Layout, ALineFlowInPairsKeepsPartnersTogether) {
    ControlRig rig;
    auto* flow = addContainer<AM_Layout::LineFlow>(rig, {0, 0, 100, 10});
    // Mode 1 is the one the property text "pairs" selects. Children are then taken two at a time
    // in the order they were added.
    flow->flowMode = 1;
    flow->alignLine = 0;
    flow->itemSpacing = 10;
    std::vector<TestControl*> children;
    // An odd number on purpose, to leave one child without a partner.
    for (int32_t i = 0; i < 5; ++i)
        children.push_back(addFixed(rig, *flow, 20, 16));
    show(flow);
    flow->layout(nullptr, nullptr);
    // Pairs of 40: two per line (40 + 10 + 40); the fifth child has no partner and is not placed.
    const float xs[] = {0, 20, 50, 70};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(children[i]->getBounds().x, xs[i]) << i;
        EXPECT_EQ(children[i]->getBounds().y, 0) << i;
    }
    // No lineHeight is set, so the line is as high as its children. The fifth child adds no second
    // line.
    EXPECT_EQ(flow->getBounds().height, 16);
}

TEST(Layout, PaintLaysOutOnlyWhenMarkedOrInEditMode) {
    ControlRig rig;
    auto* stack = addContainer<AM_Layout::Stack>(rig, {0, 0, 100, 100});
    const AM_Rect nestedBounds{0, 0, 50, 50};
    // Made by hand because addContainer would put it directly under the root, while this test
    // needs a stack within a stack.
    auto* nested = static_cast<AM_Layout::Stack*>(AM_Layout::Stack::create(&rig.host, &nestedBounds));
    stack->addChildControl(nested, kAll, false);
    auto* child = addFixed(rig, *nested, 10, 10);
    show(stack);
    // Edit mode must be off here, since in it each paint lays out anew and the mark would make no
    // difference.
    rig.root->setEditMode(false, true);
    AM_Context context;
    context.setSize(100, 100);
    const AM_Rect clip{0, 0, 100, 100};
    EXPECT_TRUE(stack->getNeedsLayout());
    // One paint of the outer stack lays out the nested one as well and clears the mark on both.
    stack->paintTree(&context, clip, true, false, false);
    EXPECT_FALSE(stack->getNeedsLayout());
    EXPECT_FALSE(nested->getNeedsLayout());
    EXPECT_EQ(child->getBounds().y, nested->getBounds().y);

    // A moved child stays where it was put until the container is marked again.
    child->moveBy(0, 7, false, false);
    stack->paintTree(&context, clip, true, false, false);
    EXPECT_EQ(child->getBounds().y, nested->getBounds().y + 7);
    // The mark travels down to nested containers. Without that the outer stack would be laid out
    // again while the child inside the nested one kept its shift of 7.
    stack->setNeedsLayout();
    EXPECT_TRUE(nested->getNeedsLayout());
    stack->paintTree(&context, clip, true, false, false);
    EXPECT_EQ(child->getBounds().y, nested->getBounds().y);
}

TEST(Layout, ASpacerIsNeverHitOutsideEditMode) {
    ControlRig rig;
    auto* stack = addContainer<AM_Layout::Stack>(rig, {0, 0, 100, 100});
    auto* spacer = addFlexible(rig, *stack, 100, true);
    show(stack);
    stack->layout(nullptr, nullptr);
    const AM_Point inside{spacer->getBounds().x + 5, spacer->getBounds().y + 5};
    // Hitting the spacer here first proves that the point lies on it, so the miss that follows is
    // due to the mode and not to a wrong point.
    rig.root->setEditMode(true, true);
    EXPECT_EQ(rig.root->getControlInPoint(inside, false, nullptr), spacer);
    rig.root->setEditMode(false, true);
    spacer->setEditMode(false, false);
    // What does lie under the point does not matter, as long as it is not the spacer.
    EXPECT_NE(rig.root->getControlInPoint(inside, false, nullptr), spacer);
}

TEST(Layout, PropertiesAreListedAndSetByName) {
    ControlRig rig;
    auto* flow = addContainer<AM_Layout::LineFlow>(rig, {0, 0, 100, 10});
    // Values arrive as text. An enumeration takes the text of its option, so "pairs" and
    // "Flexible" both become 1, while numbers are parsed.
    flow->setProperty("line flow mode", 0, "pairs");
    flow->setProperty("line height", 0, "24");
    flow->setProperty("Resize Type V", 0, "Flexible");
    flow->setProperty("Weight V", 0, "250");
    EXPECT_EQ(flow->flowMode, 1);
    EXPECT_EQ(flow->lineHeight, 24);
    EXPECT_EQ(flow->getResizeTypeV(), 1);
    EXPECT_EQ(flow->getWeightV(), 250);
    // The number is read from the control itself, so the check does not depend on how many
    // containers were made before.
    EXPECT_STREQ(flow->getName(),
                 (std::string("Layout-LineFlow ") + std::to_string(flow->getInstanceNumber())).c_str());
}

TEST(Layout, PlacingALineFlowMovesItsChildrenToTheMargins) {
    ControlRig rig;
    auto* flow = addContainer<AM_Layout::LineFlow>(rig, {20, 30, 100, 10});
    flow->alignLine = 0;
    flow->alignItem = 0;
    flow->marginH = 4;
    flow->marginV = 6;
    auto* first = addFixed(rig, *flow, 40, 10);
    auto* second = addFixed(rig, *flow, 40, 10);
    show(flow);
    // The layout has to come first: it sorts the children into lines, and place then shifts them
    // to the margins, here from 20, 30 to 24, 36.
    flow->layout(nullptr, nullptr);
    EXPECT_EQ(first->getBounds().x, 20); // the margins are not used by the layout itself
    flow->place();
    EXPECT_EQ(first->getBounds().x, 24);
    EXPECT_EQ(first->getBounds().y, 36);
    // Starts where the first child ends, 24 + 40, as no item spacing is set.
    EXPECT_EQ(second->getBounds().x, 64);
    EXPECT_EQ(second->getBounds().y, 36);
}

TEST(Layout, AWeightedRowSharesTheFreeWidthAndHidesWeightZero) {
    struct Case {
        std::vector<int32_t> weights;
        float gap;
        float margin;
        std::vector<float> widths; // -1: hidden
        // A hidden item's left edge is a filler; the loop moves on before reading it.
        std::vector<float> lefts;
    };
    // Widths are rounded down; a weight of k spans k columns with the gaps between them.
    const Case cases[] = {
        {{1, 1, 2}, 4, 0, {47, 47, 98}, {10, 61, 112}},
        {{1, 0, 1}, 4, 0, {98, -1, 98}, {10, 0, 112}},
        {{1, 2}, 10, 5, {56, 123}, {15, 81}},
        {{1, -3, 1}, 4, 0, {98, -1, 98}, {10, 0, 112}},
    };
    for (const Case& c : cases) {
        ControlRig rig;
        std::vector<HorizontalWeightLayout::Item> items;
        std::vector<AM_Layout::Stack*> stacks;
        for (const int32_t weight : c.weights) {
            // The 5 by 5 start differs from every expected size, which makes an untouched item
            // easy to tell.
            stacks.push_back(addContainer<AM_Layout::Stack>(rig, {0, 0, 5, 5}));
            show(stacks.back());
            items.emplace_back(weight, stacks.back());
        }
        // The gap and side margin come from the case; the last value, 6, is the margin above and
        // below, hence y 20 + 6 and height 100 - 12.
        const HorizontalWeightLayout row{3, c.gap, c.margin, 6};
        row.arrange(items, {10, 20, 200, 100});
        for (std::size_t i = 0; i < stacks.size(); ++i) {
            const AM_Rect& b = stacks[i]->getBounds();
            if (c.widths[i] < 0) {
                EXPECT_FALSE(stacks[i]->isVisible(false)) << "item " << i;
                EXPECT_EQ(b.width, 5) << "a hidden item keeps its bounds";
                continue;
            }
            EXPECT_TRUE(stacks[i]->isVisible(false)) << "item " << i;
            EXPECT_EQ(b.width, c.widths[i]) << "item " << i;
            EXPECT_EQ(b.x, c.lefts[i]) << "item " << i;
            EXPECT_EQ(b.y, 26);
            EXPECT_EQ(b.height, 88) << "every item is as high as the row less the margins";
            // New bounds alone do not move what is inside a stack, so arrange also marks it for
            // layout at the next paint.
            EXPECT_TRUE(stacks[i]->getNeedsLayout());
        }
    }
}

TEST(Layout, AWeightedRowWhoseWeightsAddUpToZeroChangesNothing) {
    ControlRig rig;
    auto* stack = addContainer<AM_Layout::Stack>(rig, {1, 2, 30, 40});
    stack->setDisplayEnabled(true);
    const HorizontalWeightLayout row{};
    // A sum of zero leaves nothing to divide the width by, so arrange must stop before touching an
    // item, even one that its weight would otherwise hide.
    row.arrange({{0, stack}}, {0, 0, 300, 100});
    EXPECT_EQ(stack->getBounds().x, 1);
    EXPECT_EQ(stack->getBounds().width, 30);
    EXPECT_EQ(stack->getBounds().height, 40);
}

TEST(Layout, AWeightedRowNarrowerThanItsGapsAndMarginsGivesEmptyRectanglesNeverNegativeOnes) {
    ControlRig rig;
    auto* first = addContainer<AM_Layout::Stack>(rig, {0, 0, 5, 5});
    auto* second = addContainer<AM_Layout::Stack>(rig, {0, 0, 5, 5});
    const HorizontalWeightLayout row{2, 10, 5, 6};
    // The margins leave 12 - 10 = 2 and the gap takes 10, which would make the columns negative;
    // they are held at 0. The height, 8 - 12, is held likewise. Unlike items of weight zero, these
    // stay visible.
    row.arrange({{1, first}, {1, second}}, {0, 0, 12, 8});
    for (const AM_Layout::Stack* stack : {first, second}) {
        EXPECT_TRUE(stack->isVisible(false));
        EXPECT_EQ(stack->getBounds().width, 0);
        EXPECT_EQ(stack->getBounds().height, 0);
    }
    // Left margin 5, a width of 0, then the gap of 10.
    EXPECT_EQ(second->getBounds().x, 15) << "the next item still starts one gap further on";
}
