// Value displays painted through the drawing context match their reference images at GUI scales 1 and 2:
// a value text on its background and border, an inactive value in its dimmed colour, a matrix target's
// module and parameter, and a beam dragged from a target onto a knob with the knob highlighted.
#include <string>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "DisplayRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

constexpr int32_t kValueDisplayGoldenWidth = 220;
constexpr int32_t kValueDisplayGoldenHeight = 192;

// Construction does the whole setup and leaves the drag unfinished, so a test only has to paint.
// The colours are handed out by address and declared before the rig, so they are destroyed after
// it.
struct PaintedValueDisplays {
    PaintedValueDisplays() {
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
        mode = rig.add("Display", "Mode", "10 10 100 16", "integer", "Vals", "Mode");
        // The inactive value 2 is also the value set below, so this display has to paint in its
        // dimmed colour.
        curve = rig.add("Display", "Curve", "10 40 100 16", "integer", "MM1", "Curve",
                        "PROPERTY control='Curve' name='inactiveValue' id='0' value='2'\n");
        target = rig.add("Display", "Target", "10 70 120 16", "integer", "MM1", "Dest1");
        beamer = rig.add("Display", "Beamer", "10 140 100 16", "integer", "MM1", "Dest2");
        knob = rig.add<AM_ViewControl>("Knob", "Knob", "150 120 48 48", "Knob Value", "Knobs", "Cutoff");
        for (AM_View_Display* display : {mode, curve, target, beamer}) {
            display->setColour(&panel, 0);
            display->setColour(&frame, 1);
            display->setColour(&ink, 2);
            display->setColour(&dim, 3);
            display->setFontSize(11);
        }
        rig.set("Vals", "Mode", 1);
        rig.set("MM1", "Curve", 2);
        // A matrix target holds the ParamID of its parameter as its value, and values travel as
        // floats.
        rig.set("MM1", "Dest1", static_cast<float>(rig.parameter("Knobs", "Cutoff")->ParamID));
        // The press lands on the display's centre, 10 + 100 / 2 = 60 and 140 + 16 / 2 = 148. The
        // drag ends at (170, 140), inside the knob's 150 to 198 by 120 to 168. No release follows,
        // so the beam is still up when painted.
        AM_Point from = DisplayRig::centreOf(beamer);
        rig.press(from);
        AM_Point to{170, 140};
        rig.drag(to);
    }

    AM_Colour panel{nullptr, "panel", 0x1B1E24FFu};
    AM_Colour frame{nullptr, "frame", 0x5A6270FFu};
    AM_Colour ink{nullptr, "ink", 0xE8E8E8FFu};
    AM_Colour dim{nullptr, "dim", 0x6E7480FFu};
    DisplayRig rig;
    AM_View_Display* mode = nullptr;
    AM_View_Display* curve = nullptr;
    AM_View_Display* target = nullptr;
    AM_View_Display* beamer = nullptr;
    AM_ViewControl* knob = nullptr;
};

// The buffer grows with the scale while the clip stays in user units, so both images show the same
// scene: scale 2 gives 440 x 384 pixels.
void expectValueDisplayGolden(int32_t scale, const char* golden) {
    PaintedValueDisplays painted;
    ASSERT_TRUE(painted.beamer->isBeamActive());
    AM_AGG_Context context(scale * kValueDisplayGoldenWidth, scale * kValueDisplayGoldenHeight);
    context.setScale(static_cast<float>(scale), 0, 0);
    const AM_Rect all{0, 0, kValueDisplayGoldenWidth, kValueDisplayGoldenHeight};
    painted.rig.viewMan->getRootControl()->paintTree(&context, all, true, false, false);
    // The overlay is drawn after the tree so that the beam lies over the knob.
    painted.beamer->drawOverlay(&context, all);
    expectMatchesGoldenImage(golden, toPng(context));
}

TEST(DisplayGolden, TextsTargetAndBeamAtScaleOne) {
    expectValueDisplayGolden(1, "value_display_scale1.png");
}

TEST(DisplayGolden, TextsTargetAndBeamAtScaleTwo) {
    expectValueDisplayGolden(2, "value_display_scale2.png");
}

} // namespace
