// The modulation assigner painted through the drawing context matches its reference images at GUI scales
// 1 and 2: a beam dragged from an assigner onto a knob with the target highlighted and the large
// crosshair, the spots and rings of an attached knob and slider, an assigner under the pointer with its
// small crosshair, and one whose source the editor does not know, tinted. A repaint of the beam's area
// equals the full paint there.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/AM_View_Knob.h"
#include "AM_View/Controls/values/AM_View_Slider.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/Pixel32.h"
#include "AM_View/modulation/AM_View_ModAssigner.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/MatrixEditor.h"

namespace {

constexpr int32_t kModGoldenWidth = 300;
constexpr int32_t kModGoldenHeight = 160;

const char* const kModGoldenSkin =
    "CONTROL type='ModAssigner' name='LFO' bounds='10 10 80 18' parent='editRootControl'\n"
    "PROPERTY control='LFO' name='ModSource' id='0' value='LFO1'\n"
    "PROPERTY control='LFO' name='Display Text' id='0' value='LFO 1'\n"
    "PROPERTY control='LFO' name='FontSize' id='0' value='11'\n"
    "CONTROL type='ModAssigner' name='Env' bounds='10 40 80 18' parent='editRootControl'\n"
    "PROPERTY control='Env' name='ModSource' id='0' value='ADSR1'\n"
    "PROPERTY control='Env' name='Display Text' id='0' value='Env'\n"
    "PROPERTY control='Env' name='mouseOverAlign' id='0' value='left'\n"
    "CONTROL type='ModAssigner' name='Bad' bounds='10 70 80 18' parent='editRootControl'\n"
    "PROPERTY control='Bad' name='ModSource' id='0' value='Nowhere'\n"
    "PROPERTY control='Bad' name='Display Text' id='0' value='Odd'\n"
    "CONTROL type='Knob' name='Cut' bounds='120 60 48 48' parent='editRootControl'\n"
    "PARAMETER control='Cut' port='Knob Value' module='Knobs' parameter='Cont' valuestring='generic'\n"
    "CONTROL type='Slider' name='Level' bounds='230 30 24 103' parent='editRootControl'\n"
    "PARAMETER control='Level' port='Slider Value' module='Knobs' parameter='Plain' valuestring='generic'\n";

struct ModGoldenRig {
    ModGoldenRig() : editor(support.identity) {
        editor.set("MM1", "Source", 1);
        editor.set("MM1", "Dest1", static_cast<float>(editor.parameter("Knobs", "Cont")->ParamID));
        editor.set("MM1", "Depth1", 40);
        editor.set("MM2", "Source", 1);
        editor.set("MM2", "Dest2", static_cast<float>(editor.parameter("Knobs", "Plain")->ParamID));
        editor.set("MM2", "Depth2", -30);
        editor.read(kModGoldenSkin);
        editor.tick();
        for (const char* name : {"LFO", "Env", "Bad"}) {
            auto* assigner = editor.control<AM_View_ModAssigner>(name);
            assigner->setColour(&background, AM_View_ModAssigner::kBackgroundColour);
            assigner->setColour(&text, AM_View_ModAssigner::kTextColour);
            assigner->setColour(&hilite, AM_View_ModAssigner::kTextHilite);
            assigner->setColour(&outer, AM_View_ModAssigner::kModColour);
            assigner->setColour(&inner, AM_View_ModAssigner::kBeamHighlight);
        }
        assigner = editor.control<AM_View_ModAssigner>("LFO");
        // The editor of the tests has no skin: the pane that says so is not part of the pictures.
        AM_ViewControl* label = editor.viewMan->getMissingResourcesLabel();
        AM_ViewControl* pane = label != nullptr ? label->getParentControl() : nullptr;
        if (pane != nullptr && pane != editor.viewMan->getRootControl())
            pane->setVisible(false, kAllLayers, false);
        editor.control<AM_View_ModAssigner>("Env")->hoverEnter({}, {20, 45});
        // A beam from "LFO" held over the knob.
        AM_Point press{50, 19};
        editor.viewMan->handleMouseDown(press, 0);
        AM_Point over{150, 90};
        editor.viewMan->handleMouseDrag(over);
    }
    // The window's background under the clip, the tree, then the beam above it.
    void paint(AM_AGG_Context& context, const AM_Rect& clip) {
        context.setPaintColourRGBA(0x0A0C0EFFu);
        context.fillRect(&clip);
        editor.viewMan->getRootControl()->paintTree(&context, clip, true, false, false);
        context.pushClip();
        context.intersectClipRect(&clip);
        assigner->drawOverlay(&context, clip);
        context.popClip();
    }

    PreferencesSupport support;
    MatrixEditor editor;
    AM_View_ModAssigner* assigner = nullptr;
    AM_Colour background{nullptr, "bg", 0x263038FFu};
    AM_Colour text{nullptr, "text", 0xD8E0E8FFu};
    AM_Colour hilite{nullptr, "hilite", 0xFFD070FFu};
    AM_Colour outer{nullptr, "outer", 0xF08030FFu};
    AM_Colour inner{nullptr, "inner", 0xFFF0C0FFu};
};

} // namespace

TEST(ModulationGolden, TheBeamSpotsAndCrosshairsMatchTheirReferencesAtBothScales) {
    for (const float scale : {1.0f, 2.0f}) {
        ModGoldenRig rig;
        ASSERT_NE(rig.assigner->getTarget(), nullptr) << "the knob takes the source";
        AM_AGG_Context context(static_cast<int32_t>(scale) * kModGoldenWidth,
                               static_cast<int32_t>(scale) * kModGoldenHeight);
        context.setScale(scale, 0, 0);
        rig.paint(context, {0, 0, kModGoldenWidth, kModGoldenHeight});
        expectMatchesGoldenImage(scale == 1 ? "ModAssignerBeam.png" : "ModAssignerBeamScale2.png",
                                 toPng(context));
    }
}

TEST(ModulationGolden, ARepaintOfTheBeamsAreaEqualsTheFullPaint) {
    ModGoldenRig rig;
    AM_AGG_Context context(kModGoldenWidth, kModGoldenHeight);
    rig.paint(context, {0, 0, kModGoldenWidth, kModGoldenHeight});
    const std::vector<Pixel32> full(context.getPixel32(),
                                    context.getPixel32() + context.getStride() * context.getHeight());
    // The editor repaints whole pixels.
    AM_Rect part;
    rig.assigner->getDrawBounds().toWholePixels(part);
    ASSERT_GT(part.width, 0);
    context.setPaintColourRGBA(0xFF00FFFFu);
    context.fillRect(&part);
    context.pushClip();
    context.setClipRect(&part);
    rig.paint(context, part);
    context.popClip();
    EXPECT_EQ(std::memcmp(full.data(), context.getPixel32(), full.size() * sizeof(Pixel32)), 0);
}
