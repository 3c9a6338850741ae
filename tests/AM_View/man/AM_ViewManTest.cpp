// A view manager: construction, overlays, broadcasts, painting, scaling and the window context.
#include "AM_View/man/AM_ViewMan.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/man/AM_WindowPresenter.h"
#include "support/ViewManRig.h"

// Both managers share one engine through rig.bridge, so the count carries on from one to the next.
// A manager keeps the count it found and leaves the engine's parameter one higher: if the first
// found 0, the parameter reads 1, the second keeps 1 and the parameter ends at 2.
TEST(ViewMan, EachConstructionCountsTheEnginesEditorOpeningsUp) {
    ViewManRig rig;
    const ParamInfo* opens = rig.engine.findParameter("PCore", "UI_op");
    ASSERT_NE(opens, nullptr);
    const float afterFirst = rig.engine.getParameterValue(opens->ParamID, false);
    EXPECT_EQ(afterFirst, static_cast<float>(rig.viewMan->getUiOpCount() + 1));
    AM_ViewMan second(&rig.bridge);
    EXPECT_EQ(second.getUiOpCount(), static_cast<int32_t>(afterFirst));
    EXPECT_EQ(rig.engine.getParameterValue(opens->ParamID, false), afterFirst + 1);
}

// The list holds plain pointers in rising z order while the controls belong to the test, which
// lets it destroy them and watch the list follow.
TEST(ViewMan, OverlaysKeepTheirZOrderAndAFullListDropsTheHighest) {
    ViewManRig rig;
    std::vector<std::unique_ptr<AM_ViewControl>> controls;
    for (int i = 0; i < AM_ViewMan::kMaxOverlays; ++i) {
        controls.emplace_back(rig.viewMan->createControl("Knob", nullptr));
        controls.back()->setZOrder(10 + i);
        rig.viewMan->addOverlay(controls.back().get(), true);
    }
    ASSERT_EQ(rig.viewMan->getNumOverlays(), AM_ViewMan::kMaxOverlays);
    AM_ViewControl* highest = controls.back().get();

    std::unique_ptr<AM_ViewControl> low(rig.viewMan->createControl("Knob", nullptr));
    // Zero sorts below the starting 10, so the newcomer takes index 0 and moves the others up one:
    // controls[0] goes from 0 to 1 and the last one passes the end.
    low->setZOrder(0);
    rig.viewMan->addOverlay(low.get(), true);
    EXPECT_EQ(rig.viewMan->getNumOverlays(), AM_ViewMan::kMaxOverlays);
    EXPECT_EQ(rig.viewMan->indexOfOverlay(low.get()), 0);
    EXPECT_EQ(rig.viewMan->indexOfOverlay(highest), -1) << "the highest fell off the end";
    EXPECT_EQ(rig.viewMan->indexOfOverlay(controls[0].get()), 1);

    rig.viewMan->addOverlay(low.get(), true);
    EXPECT_EQ(rig.viewMan->getNumOverlays(), AM_ViewMan::kMaxOverlays)
        << "listing again moves, never doubles";
    EXPECT_TRUE(rig.viewMan->removeOverlay(low.get()));
    EXPECT_FALSE(rig.viewMan->removeOverlay(low.get()));
    low.reset();
    controls.clear();
    EXPECT_EQ(rig.viewMan->getNumOverlays(), 0) << "a destroyed control leaves the list";
}

// A knob as large as the 1200 by 600 window is drawn once for each piece of the window painted, so
// its draw count tells the number of pieces. The excluded rectangle leaves 500 pixels free at its
// left and right and 250 above and below, hence four pieces.
TEST(ViewMan, AFullRedrawAroundAPaintExclusionPaintsFourStrips) {
    ViewManRig rig;
    rig.read("CONTROL type='ScriptKnob' name='k' bounds='0 0 1200 600' parent='editRootControl'\n");
    auto* knob = dynamic_cast<ScriptControl*>(rig.control("k"));
    knob->setVisible(true, 0xFFFFFFFFu, false);
    const AM_Rect exclusion{500, 250, 200, 100};
    rig.viewMan->setPaintExclusionRect(&exclusion);
    knob->draws = 0;
    rig.viewMan->redrawAll();
    EXPECT_EQ(knob->draws, 4);
    rig.viewMan->setPaintExclusionRect(nullptr);
    knob->draws = 0;
    rig.viewMan->redrawAll();
    EXPECT_EQ(knob->draws, 1);
}

TEST(ViewMan, TheGuiScaleSizesTheContextAndTheOriginOffsetsIt) {
    ViewManRig rig;
    rig.viewMan->setGuiScale(1.5f);
    EXPECT_EQ(rig.viewMan->getContext()->getScale(), 1.5f);
    EXPECT_EQ(rig.viewMan->getGuiScale(), 1.5f);
    // The origin reads back as it was set, not multiplied by the 1.5 scale.
    rig.viewMan->setWindowOrigin(30, 40);
    EXPECT_EQ(rig.viewMan->getWindowOriginX(), 30);
    EXPECT_EQ(rig.viewMan->getWindowOriginY(), 40);
}

namespace {

// The window side of the tests: what each paint pass hands over.
struct RecordingPresenter : AM_WindowPresenter {
    void present(const PixelMap& pixels, const std::vector<AM_IntRect>& rects) override {
        width = pixels.getWidth();
        height = pixels.getHeight();
        painted.insert(painted.end(), rects.begin(), rects.end());
        ++passes;
    }
    int32_t width = 0;
    int32_t height = 0;
    int32_t passes = 0;
    std::vector<AM_IntRect> painted;
};

} // namespace

// Logical pixel 10 to 11 becomes 15 to 16.5 in device pixels. Rounded outward that is 15 to 17,
// and one more pixel on each side gives the expected 14 to 18. The rectangle's last two numbers
// are its right and bottom edges, not a size.
TEST(ViewMan, AtScaleOneAndAHalfOnePixelPaintsDevicePixelsFourteenToEighteen) {
    ViewManRig rig;
    RecordingPresenter window;
    rig.viewMan->setPresenter(&window);
    rig.viewMan->setGuiScale(1.5f);
    // The recorder starts at 0, so reading 1200 times 1.5 here, before any tick, means a pass was
    // already handed over.
    EXPECT_EQ(window.width, 1800);
    EXPECT_EQ(window.height, 900);
    // The first tick paints the window the editor opened with.
    rig.viewMan->timerTick();
    window.painted.clear();
    window.passes = 0;

    rig.viewMan->invalidateRect({10, 10, 1, 1});
    rig.viewMan->invalidateRect({10, 10, 1, 1});
    rig.viewMan->timerTick();
    EXPECT_EQ(window.passes, 1);
    EXPECT_EQ(window.painted, (std::vector<AM_IntRect>{{14, 14, 18, 18}}));
    rig.viewMan->timerTick();
    EXPECT_EQ(window.passes, 1) << "a pass that painted nothing hands nothing over";
    // The window is destroyed before the rig, being declared after it, so the manager has to let
    // go of it first.
    rig.viewMan->setPresenter(nullptr);
}

TEST(ViewMan, TheWindowBoundsSizeTheContextAndOffscreenContextsAreTheCallers) {
    ViewManRig rig;
    // The context is fetched anew after the scale changes, because a resize may replace the pixel
    // map this reference names.
    const auto& pixels = rig.viewMan->getOffscreenContext()->getPixelMap();
    EXPECT_EQ(pixels.getWidth(), 1200);
    EXPECT_EQ(pixels.getHeight(), 600);
    rig.viewMan->setGuiScale(2);
    rig.viewMan->applyWindowBounds();
    EXPECT_EQ(rig.viewMan->getOffscreenContext()->getPixelMap().getWidth(), 2400);
    EXPECT_EQ(rig.viewMan->getOffscreenContext()->getPixelMap().getHeight(), 1200);

    // The call is static, so the rig's scale of 2 has no part in it: the size comes from the 100
    // by 50 given, and the position 5, 5 adds nothing.
    const std::unique_ptr<AM_AGG_Context> offscreen = AM_AGG_ViewMan::createOffscreenContext({5, 5, 100, 50});
    EXPECT_EQ(offscreen->getPixelMap().getWidth(), 100);
    EXPECT_EQ(offscreen->getPixelMap().getHeight(), 50);
}

TEST(ViewMan, OverlaysPaintAboveTheTreeAndACoveringOneSparesItsPainting) {
    ViewManRig rig;
    rig.read("CONTROL type='ScriptKnob' name='under' bounds='0 0 400 300' parent='editRootControl'\n"
             "CONTROL type='ScriptKnob' name='over' bounds='100 100 200 100' parent='editRootControl'\n");
    auto* under = dynamic_cast<ScriptControl*>(rig.control("under"));
    auto* over = dynamic_cast<ScriptControl*>(rig.control("over"));
    over->setZOrder(5);
    // The control stays a child of the root while it is listed as an overlay, so one drawRect can
    // paint it both ways.
    rig.viewMan->addOverlay(over, true);
    rig.viewMan->timerTick();

    under->draws = over->draws = 0;
    rig.viewMan->drawRect({150, 120, 10, 10});
    EXPECT_EQ(under->draws, 1);
    EXPECT_EQ(over->draws, 2) << "once in the tree, once more above it as an overlay";

    // With the covering flag set the whole tree pass is skipped, which also removes the overlay's
    // own drawing in the tree, so its count falls from 2 to 1.
    over->covers = true;
    under->draws = over->draws = 0;
    rig.viewMan->drawRect({150, 120, 10, 10});
    EXPECT_EQ(under->draws, 0) << "the tree under a covering overlay is not painted";
    EXPECT_EQ(over->draws, 1);
    EXPECT_TRUE(rig.viewMan->isCoveredByOverlay({150, 120, 10, 10}));
    // The point 350, 250 lies within the lower control but beyond the overlay's right edge at 300
    // and bottom edge at 200.
    EXPECT_FALSE(rig.viewMan->isCoveredByOverlay({350, 250, 10, 10}));

    rig.viewMan->suspendOverlays(true);
    EXPECT_FALSE(rig.viewMan->isCoveredByOverlay({150, 120, 10, 10})) << "suspended overlays cover nothing";
    under->draws = over->draws = 0;
    rig.viewMan->drawRect({150, 120, 10, 10});
    EXPECT_EQ(under->draws, 1);
    EXPECT_EQ(over->draws, 1);
    rig.viewMan->suspendOverlays(false);
}

TEST(ViewMan, ReadControlsShowAsTheyJoinAShownParent) {
    ViewManRig rig;
    rig.read("CONTROL type='Pane' name='p' bounds='0 0 200 200' parent='editRootControl'\n"
             "CONTROL type='ScriptKnob' name='k' bounds='10 10 40 40' parent='p'\n"
             "CONTROL type='ScriptKnob' name='elsewhere' bounds='60 10 40 40' parent='p' layerMask='2'\n");
    auto* knob = dynamic_cast<ScriptControl*>(rig.control("k"));
    EXPECT_TRUE(knob->isVisible(true)) << "the top pane is shown from the start";
    EXPECT_FALSE(rig.control("elsewhere")->isVisible(true)) << "a pane shows its current layer only";
    rig.viewMan->timerTick();
    EXPECT_EQ(knob->draws, 1) << "the next tick paints it";

    // The pane is hidden before the new line is read, so the late control joins a parent that is
    // not shown; showing the pane later has to reach it.
    rig.control("p")->setVisible(false, 0xFFFFFFFFu, false);
    rig.read("CONTROL type='ScriptKnob' name='late' bounds='110 10 40 40' parent='p'\n");
    auto* late = dynamic_cast<ScriptControl*>(rig.control("late"));
    EXPECT_FALSE(late->isVisible(true)) << "a hidden parent keeps it hidden";
    rig.control("p")->setVisible(true, 0xFFFFFFFFu, false);
    EXPECT_TRUE(late->isVisible(true)) << "until the parent shows";
}

TEST(ViewMan, BroadcastsReachTheEditorsControlsByKind) {
    ViewManRig rig;
    rig.read("CONTROL type='ScriptKnob' name='k' parent='editRootControl'\n");
    auto* knob = dynamic_cast<ScriptControl*>(rig.control("k"));
    constexpr int32_t kModulatorLight = 35;
    char name[] = "LFO 1";
    rig.viewMan->broadcast(kGuiControlBit, kModulatorLight, 1, name);
    EXPECT_EQ(std::count(knob->messages.begin(), knob->messages.end(), kModulatorLight), 1);
    rig.viewMan->broadcast(kGuiColourBit, kModulatorLight, 1, name);
    EXPECT_EQ(std::count(knob->messages.begin(), knob->messages.end(), kModulatorLight), 1)
        << "a control is no colour";
}

TEST(ViewMan, TheFifthTickAppliesTheScaleOnceMoreAndRedrawsEverything) {
    ViewManRig rig;
    RecordingPresenter window;
    rig.viewMan->setPresenter(&window);
    // Starting at 1 stops the loop one tick short, so the next call is the fifth.
    for (int tick = 1; tick < AM_ViewMan::kScaleReapplyTicks; ++tick)
        rig.viewMan->timerTick();
    window.painted.clear();
    rig.viewMan->timerTick();
    EXPECT_EQ(window.painted, (std::vector<AM_IntRect>{{0, 0, 1200, 600}}));
    window.painted.clear();
    // Ten more ticks are twice the span, enough for a repeating countdown to show itself.
    for (int tick = 0; tick < 10; ++tick)
        rig.viewMan->timerTick();
    EXPECT_TRUE(window.painted.empty()) << "once only";
    rig.viewMan->setPresenter(nullptr);
}
