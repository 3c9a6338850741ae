// A view manager's construction and its overlay list.
#include "AM_View/man/AM_ViewMan.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/ViewManRig.h"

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

TEST(ViewMan, AFullRedrawAroundAPaintExclusionPaintsFourStrips) {
    ViewManRig rig;
    rig.read("CONTROL type='ScriptKnob' name='k' bounds='0 0 1200 600' parent='editRootControl'\n");
    auto* knob = dynamic_cast<ScriptControl*>(rig.control("k"));
    knob->setVisible(true, 0xFFFFFFFFu, false);
    ASSERT_TRUE(rig.viewMan->createOffscreenContext());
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
    ASSERT_TRUE(rig.viewMan->createOffscreenContext());
    rig.viewMan->setGuiScale(1.5f);
    EXPECT_EQ(rig.viewMan->getContext()->getScale(), 1.5f);
    EXPECT_EQ(rig.viewMan->getGuiScale(), 1.5f);
    rig.viewMan->setWindowOrigin(30, 40);
    EXPECT_EQ(rig.viewMan->getWindowOriginX(), 30);
    EXPECT_EQ(rig.viewMan->getWindowOriginY(), 40);
}
