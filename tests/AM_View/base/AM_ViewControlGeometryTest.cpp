// A control's place in the window: resizing, scaling, hit tests, edit handles and the timer chain.
#include "AM_View/base/AM_ViewControl.h"

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "support/ControlRig.h"
#include "support/LogCapture.h"

// Places test controls under a root and checks how their rectangles, hit tests, visibility, edit
// handles and timers behave. Bounds are absolute window coordinates, so moving or scaling a parent
// has to rewrite those of its children. Much depends on edit mode, in which the rig starts: there
// a mouse drag moves or resizes a control and no timer runs, and a test that needs normal
// behaviour switches it off first. The timers form a linked chain through the controls, collected
// from the root and then run from its head.
TEST(ViewControlGeometry, ResizingNeverGoesBelowSixPixels) {
    ControlRig rig;
    const struct {
        AM_Rect start;
        float left, top, right, bottom;
        AM_Rect expected;
    } cases[] = {
        {{10, 10, 10, 10}, 0, 0, -8, 0, {10, 10, 6, 10}},
        {{10, 10, 10, 10}, 0, 0, 0, -20, {10, 10, 10, 6}},
        {{10, 10, 10, 10}, 5, 2, 0, 0, {5, 8, 15, 12}},
        {{10, 10, 10, 10}, 2, 2, 2, 2, {8, 8, 14, 14}},
    };
    for (const auto& c : cases) {
        TestControl* control = rig.add(c.start);
        // The four amounts push the edges outwards. Left 5 and top 2 turn 10, 10, 10, 10 into 5,
        // 8, 15, 12, while right -8 would leave a width of 2 and is stopped at 6.
        control->resizeBy(c.left, c.top, c.right, c.bottom, false);
        EXPECT_EQ(control->getBounds(), c.expected);
    }
}

TEST(ViewControlGeometry, ScalingAContainerScalesItsChildsOffsetAndSize) {
    ControlRig rig;
    TestControl* container = rig.add({100, 100, 50, 40});
    auto* child = new TestControl(rig.host, {120, 110, 10, 8});
    // The closing false says that the child's bounds are already absolute; with true they would be
    // taken relative to the container.
    container->addChildControl(child, 0xFFFFFFFFu, false);
    container->scaleBy(2, 2, false, false);
    EXPECT_EQ(container->getBounds(), (AM_Rect{100, 100, 100, 80}));
    // The child starts 20, 10 away from the container's corner. Doubled, that is 40, 20, which
    // added to the fixed corner 100, 100 gives 140, 120.
    EXPECT_EQ(child->getBounds(), (AM_Rect{140, 120, 20, 16}));
}

TEST(ViewControlGeometry, HitTestsTakeEdgesLaterSiblingsAndOverlaysAndSkipHiddenControls) {
    ControlRig rig;
    TestControl* lower = rig.add({10, 10, 50, 50});
    TestControl* upper = rig.add({40, 40, 50, 50});
    TestControl* hidden = rig.add({200, 10, 50, 50});
    // Adds the hidden bit to the flags already set, so the control differs from its siblings in
    // nothing else.
    hidden->setEditFlags(hidden->getEditFlags() | kEditHidden);
    rig.root->setEditMode(false, true);

    // `lower` spans 10 to 60 both ways and `upper` 40 to 90, so 45, 45 lies in both. The point
    // over the hidden control falls through to the root and does not come back as null.
    const struct {
        AM_Point point;
        AM_ViewControl* expected;
    } cases[] = {
        {{60, 20}, lower},     // the right edge belongs to the control
        {{20, 60}, lower},     // and so does the bottom edge
        {{45, 45}, upper},     // the later of two overlapping siblings
        {{220, 20}, rig.root}, // a hidden control is never hit
        {{500, 20}, nullptr},  // outside the window
    };
    for (const auto& c : cases)
        EXPECT_EQ(rig.root->getControlInPoint(c.point, false, nullptr), c.expected)
            << c.point.x << "," << c.point.y;

    lower->setZOrder(1);
    // The host's list of overlays is consulted too. `lower` was added first and would lose to
    // `upper` at this point without it.
    rig.host.overlays = {lower};
    EXPECT_EQ(rig.root->getControlInPoint({45, 45}, false, nullptr), lower) << "an overlay lies above";
}

TEST(ViewControlGeometry, EditModeHitsAChildOutsideItsContainer) {
    ControlRig rig;
    TestControl* container = rig.add({100, 100, 50, 50});
    auto* child = new TestControl(rig.host, {160, 100, 20, 20});
    container->addChildControl(child, 0xFFFFFFFFu, false);
    // The container ends at x 150 and the point is at 170, so the search must go on into the
    // children even though their container itself is missed.
    EXPECT_EQ(rig.root->getControlInPoint({170, 110}, false, nullptr), child);
}

// The selected control's handles, measured in the painted frame: 5 pixels on 14 x 14, 7 on 15 x 15.
TEST(ViewControlGeometry, EditHandlesMatchTheSizeTheHitTestUses) {
    // The two sides lie on either side of the size at which the handles grow.
    for (const auto& [side, handle] : {std::pair{14.0f, 5}, std::pair{15.0f, 7}}) {
        ControlRig rig;
        TestControl* control = rig.add({20, 20, side, side});
        // The handles belong to the selected state, so the flag has to be set before the frame is
        // drawn.
        control->setEditFlags(control->getEditFlags() | kEditSelected);
        // The count below relies on a new context being fully transparent: a pixel with alpha 0 is
        // one the frame did not touch.
        AM_AGG_Context context(64, 64);
        control->drawEditFrame(&context);
        // Along the diagonal from the corner: the top-left handle, then the frame's empty inside.
        int32_t run = 0;
        // The limit of 32 keeps the walk inside the 64 by 64 bitmap, as it reaches row and column
        // 51 at most. A handle of 5 covers pixels 20 to 24, so the walk stops after 5 steps.
        while (run < 32 && context.getPixel32()[(20 + run) * 64 + 20 + run].alpha != 0)
            ++run;
        EXPECT_EQ(run, handle) << side;
        // The hit test's size is compared with the same number as the painted one, so the two
        // cannot drift apart unnoticed.
        EXPECT_EQ(control->getBounds().handleSize(), float(handle)) << side;
    }
}

TEST(ViewControlGeometry, TimersTickOnlyOutsideEditModeAndARentryWaitsForTheNextTick) {
    LogCapture log;
    ControlRig rig;
    TestControl* first = rig.add({0, 0, 10, 10});
    TestControl* second = rig.add({20, 0, 10, 10});
    first->setTimerEnabled(true);
    second->setTimerEnabled(true);

    AM_ViewControl* chain = nullptr;
    AM_ViewControl** tail = &chain;
    AM_ViewControl::collectTimerChain(rig.root, tail);
    EXPECT_EQ(chain, nullptr) << "no timer runs in edit mode";

    rig.root->setEditMode(false, false);
    // Set back to the head, because collecting appends at the place `tail` points to.
    tail = &chain;
    AM_ViewControl::collectTimerChain(rig.root, tail);
    ASSERT_EQ(chain, first);
    EXPECT_EQ(first->getTimerNext(), second);

    // Makes the first control's tick start the chain again from inside the running one.
    first->onTimer = [first] { first->runTimerChain(); };
    chain->runTimerChain();
    EXPECT_TRUE(log.contains("circular timer!"));
    EXPECT_EQ(first->ticks, 1);
    // The first control is still marked as running when the inner run reaches it, so that run logs
    // the loop and gives up before the second control. The second is then ticked once, by the
    // outer run.
    EXPECT_EQ(second->ticks, 1) << "the outer run goes on; the re-entered one stopped";

    first->onTimer = nullptr;
    // A mark left over from the previous tick would stop this run at the first control.
    chain->runTimerChain();
    EXPECT_EQ(first->ticks, 2) << "the marks are cleared for the next tick";
    EXPECT_EQ(second->ticks, 2);
}

// A page's controls whose timers serve only what is shown (the browser's) leave the tick's chain while the
// page is hidden and come back once it is shown; other timers run on, hidden or not.
TEST(ViewControlGeometry, ATimerOnlyWhileShownLeavesTheChainWhileItsControlIsHidden) {
    ControlRig rig;
    TestControl* page = rig.add({0, 0, 100, 100});
    auto* browser = new TestControl(rig.host, {0, 0, 50, 50});
    page->addChildControl(browser, 0xFFFFFFFFu, false);
    TestControl* meter = rig.add({200, 0, 10, 10});
    browser->setTimerEnabled(true);
    // The timer remains enabled; this only ties its place in the chain to being shown.
    browser->setTimerOnlyWhileShown();
    meter->setTimerEnabled(true);
    rig.root->setEditMode(false, false);
    // Collects the chain afresh on every call, so the result reflects the visibility at that
    // moment and not an earlier list.
    const auto chain = [&] {
        std::vector<AM_ViewControl*> listed;
        AM_ViewControl* head = nullptr;
        AM_ViewControl** tail = &head;
        AM_ViewControl::collectTimerChain(rig.root, tail);
        for (AM_ViewControl* c = head; c != nullptr; c = c->getTimerNext())
            listed.push_back(c);
        return listed;
    };
    ASSERT_TRUE(browser->isVisible(false));
    EXPECT_EQ(chain(), (std::vector<AM_ViewControl*>{browser, meter}));

    const struct {
        TestControl* hidden;
        bool rebuildAsked;
        std::vector<AM_ViewControl*> whileHidden;
    } cases[] = {
        {page, true, {meter}},            // its page hidden: the browser leaves the chain
        {meter, false, {browser, meter}}, // an ordinary timer runs on while its control is hidden
    };
    for (const auto& c : cases) {
        const int32_t beforeHidden = rig.host.timerRebuilds;
        // In the first case it is the page that is hidden and not the browser itself, so the
        // change has to reach the child's timer through the parent.
        c.hidden->setVisible(false, 0xFFFFFFFFu, false);
        // Checks that the count went up, not by how much. Hiding the meter must not ask for a
        // rebuild, since its place in the chain does not change.
        EXPECT_EQ(rig.host.timerRebuilds > beforeHidden, c.rebuildAsked);
        EXPECT_EQ(chain(), c.whileHidden);
        const int32_t beforeShown = rig.host.timerRebuilds;
        c.hidden->setVisible(true, 0xFFFFFFFFu, false);
        EXPECT_EQ(rig.host.timerRebuilds > beforeShown, c.rebuildAsked)
            << "shown again, the chain is rebuilt";
        // The browser returns to its old place before the meter, as the chain is collected in the
        // order of the control tree.
        EXPECT_EQ(chain(), (std::vector<AM_ViewControl*>{browser, meter}));
    }
}

TEST(ViewControlGeometry, ADeletedControlLeavesNoLinkInTheTimerChain) {
    ControlRig rig;
    TestControl* first = rig.add({0, 0, 10, 10});
    TestControl* second = rig.add({20, 0, 10, 10});
    first->setTimerEnabled(true);
    second->setTimerEnabled(true);
    rig.root->setEditMode(false, false);
    AM_ViewControl* chain = nullptr;
    AM_ViewControl** tail = &chain;
    AM_ViewControl::collectTimerChain(rig.root, tail);
    ASSERT_EQ(chain, first);
    // Deleted while it is still linked behind `first`, so its destructor has to take it out of the
    // chain.
    delete second;
    EXPECT_EQ(first->getTimerNext(), nullptr);
    // Runs the chain without collecting it again; a link left behind would lead into freed memory
    // here.
    chain->runTimerChain();
    EXPECT_EQ(first->ticks, 1);
}

TEST(ViewControlGeometry, AnEditModeDragMovesTheControlAndAHandleDragResizesIt) {
    ControlRig rig;
    TestControl* control = rig.add({100, 100, 40, 30});
    // The point is the middle of the control, away from the handles, so the drag moves it. The
    // mouse goes by 10, -10, and so does the corner, from 100, 100 to 110, 90.
    EXPECT_TRUE(control->handleMouseDown({120, 115}, 0));
    control->handleMouseDrag(0, {130, 105});
    EXPECT_EQ(control->getBounds(), (AM_Rect{110, 90, 40, 30}));
    control->handleMouseUp({130, 105});

    // After the move the control ends at 150, 120, so this point lies in the 7-pixel corner
    // handle. Dragging by 10, 5 turns 40 by 30 into 50 by 35 and leaves the top-left corner in
    // place.
    EXPECT_TRUE(control->handleMouseDown({149, 119}, 0)) << "the bottom-right handle";
    control->handleMouseDrag(0, {159, 124});
    EXPECT_EQ(control->getBounds(), (AM_Rect{110, 90, 50, 35}));
    control->handleMouseUp({159, 124});
    // The bounds are also published as text, and the last text has to match the final rectangle.
    EXPECT_EQ(rig.host.published.back(), "Bounds:x/y 110/90 w/h 50x35");
}

TEST(ViewControlGeometry, ChildrenGivenRelativeToTheirParentBecomeAbsoluteAndFollowItsLayers) {
    ControlRig rig;
    TestControl* panel = rig.add({100, 50, 200, 100});
    auto* child = new TestControl(rig.host, {10, 20, 30, 30});
    auto* grandChild = new TestControl(rig.host, {5, 5, 10, 10});
    // Added while the child itself is not yet in the panel, so the grandchild is placed twice: 5 +
    // 10 gives 15 here, and the panel's 100 makes it 115 in the next step.
    child->addChildControl(grandChild, 0xFFFFFFFFu, true);
    // The mask 0x2 puts the child on the second layer bit alone, which the visibility calls below
    // depend on.
    panel->addChildControl(child, 0x2u, true);
    EXPECT_EQ(child->getBounds(), (AM_Rect{110, 70, 30, 30}));
    EXPECT_EQ(grandChild->getBounds(), (AM_Rect{115, 75, 10, 10}));
    EXPECT_EQ(child->getRelativeX(), 10.0f);
    EXPECT_TRUE(child->isVisible(false)) << "a child takes its parent's visibility";

    // The mask given is 0x1, which the child is not on. Hiding the parent takes the subtree along
    // all the same.
    panel->setVisible(false, 0x1u, false);
    EXPECT_FALSE(panel->isVisible(false));
    EXPECT_FALSE(child->isVisible(false)) << "the subtree follows on all layers";
    // 0x1 and the child's 0x2 have no bit in common, so the call changes nothing.
    child->setVisible(true, 0x1u, false);
    EXPECT_FALSE(child->isVisible(false)) << "a call for a layer the control is not on leaves it";
    child->setVisible(true, 0x2u, false);
    // The panel is still hidden at this point, so isVisible(false) reports the control's own state
    // and not that of its parents.
    EXPECT_TRUE(child->isVisible(false));
    EXPECT_TRUE(grandChild->isVisible(false));
}

TEST(ViewControlGeometry, RectangleQueriesFindTheFirstOverlappingControl) {
    ControlRig rig;
    TestControl* left = rig.add({10, 10, 50, 50});
    TestControl* right = rig.add({100, 10, 50, 50});
    rig.root->setEditMode(false, false);
    // The rectangle covers x 55 to 65 and `left` ends at 60, so a partial overlap is enough.
    EXPECT_EQ(rig.root->getControlInRect({55, 20, 10, 10}, false), left);
    EXPECT_EQ(rig.root->getControlInRect({90, 20, 10, 10}, false), right) << "edges touch inclusively";
    // Lies in the gap between the two controls, so the root is the answer.
    EXPECT_EQ(rig.root->getControlInRect({70, 20, 5, 5}, false), rig.root);

    std::vector<AM_ViewControl*> topmost;
    // Lists the controls that are hit at their own centre, the root before its children. `left`
    // and `right` leave the root's centre free, so it is listed as well.
    rig.root->collectTopmost(topmost, 0);
    EXPECT_EQ(topmost, (std::vector<AM_ViewControl*>{rig.root, left, right}))
        << "the root is hit at its centre too";
}

namespace {

// A painting context that also keeps every text drawn, with the font size and the place it was drawn at.
class TextRecordingContext : public AM_AGG_Context {
public:
    TextRecordingContext() : AM_AGG_Context(64, 64) {}
    // Notes the text before passing it on, with the font size in force at that moment. The
    // rectangle is copied through its pointer, so it must not be null.
    void drawText(const char* text, const AM_Rect* rect, int32_t alignment, bool centreVertically) override {
        texts.push_back({text, getFontSize(), *rect});
        AM_AGG_Context::drawText(text, rect, alignment, centreVertically);
    }

    // Keeps copies of text and rectangle, since the pointers passed to drawText belong to the
    // caller and need not outlive the call.
    struct Drawn {
        std::string text;
        float fontSize;
        AM_Rect rect;
    };
    std::vector<Drawn> texts;
};

// A test control with the kind bits of a surface, a pane or a shape view.
class KindControl : public TestControl {
public:
    KindControl(TestViewHost& host, int32_t kindBits) : TestControl(host, {10, 10, 40, 30}) {
        // Adds the kind bits to the flags set by the base constructor instead of replacing them.
        flags |= kindBits;
    }
};

} // namespace

TEST(ViewControlGeometry, SurfacesPanesAndShapeViewsShowTheirNameInTheEditFrame) {
    const struct {
        int32_t kindBits;
        bool editMode;
        bool named;
    } cases[] = {
        {0x4000, true, true},   // surface
        {0x8000, true, true},   // pane
        {0x10000, true, true},  // shape view
        {0, true, false},       // any other control
        {0x4000, false, false}, // outside edit mode
    };
    for (const auto& c : cases) {
        ControlRig rig;
        auto* control = new KindControl(rig.host, c.kindBits);
        rig.root->addChildControl(control, 0xFFFFFFFFu, false);
        control->setName("Panel");
        rig.root->setEditMode(c.editMode, false);
        TextRecordingContext context;
        // Different from the 10 used for the name, so a size that was not put back afterwards
        // would show.
        context.setFontSize(14);
        control->drawEditFrame(&context);
        // Stops the test on a wrong count, because the checks below read the first text without
        // looking again.
        ASSERT_EQ(context.texts.size(), c.named ? 1u : 0u) << c.kindBits << " " << c.editMode;
        EXPECT_EQ(context.getFontSize(), 14.0f) << "the name's size does not leak into later texts";
        if (!c.named) continue;
        EXPECT_EQ(context.texts[0].text, "Panel");
        EXPECT_EQ(context.texts[0].fontSize, 10.0f);
        // The control starts at 10, 10, so the name is placed half a pixel in from its corner both
        // ways.
        EXPECT_EQ(context.texts[0].rect.x, 10.5f);
        EXPECT_EQ(context.texts[0].rect.y, 10.5f);
    }
}
