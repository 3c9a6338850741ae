// A pane composing its children offscreen with a surface and a filter matches its reference image: the
// children before the surface on the pane's background, those after it multiplied in from the surface's
// buffer until a second surface ends it, a filter tinting everything composed so far, and a child after the
// filter painted untinted on the target.
#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/Controls/panes/AM_View_Surface.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/PaintProbe.h"

namespace {

constexpr int32_t kPanesImageWidth = 160;
constexpr int32_t kPanesImageHeight = 100;

} // namespace

TEST(PanesCompose, APaneWithASurfaceAndAFilterMatchesItsReferenceImage) {
    ControlRig rig;
    AM_Colour background{nullptr, "background", 0xE0D8C8FFu};
    AM_Colour border{nullptr, "border", 0x404040FFu};
    const AM_Rect paneBounds{10, 10, 140, 80};
    auto* pane = static_cast<AM_View_Pane*>(AM_View_Pane::create(&rig.host, &paneBounds));
    rig.root->addChildControl(pane, 0xFFFFFFFFu, false);
    pane->setColour(&background, 0);
    pane->setColour(&border, 1);
    pane->setProperty("useOffscreen", 0, "YES");

    const auto add = [&](AM_ViewControl* child) { pane->addChildControl(child, 0xFFFFFFFFu, false); };
    add(new PaintProbe(&rig.host, {20, 20, 50, 30}, 0xC03020FFu));
    auto* surface = new AM_View_Surface(&rig.host, {0, 0, 8, 8});
    add(surface);
    surface->setProperty("compositing", 0, "offscreen buffer");
    surface->setProperty("BlendMode", 0, "multiply");
    add(new PaintProbe(&rig.host, {50, 35, 50, 30}, 0x3080E0FFu));
    // A second surface ends the first one's buffer: the children after it paint on the pane's buffer again.
    auto* back = new AM_View_Surface(&rig.host, {0, 0, 8, 8});
    add(back);
    back->setProperty("BlendMode", 0, "normal");
    auto* filter = new PaintProbe(&rig.host, paneBounds, 0, kGuiFilterBit);
    filter->onDraw = [](AM_Context* pixels) { pixels->colourize(120, 0.6f); };
    add(filter);
    add(new PaintProbe(&rig.host, {110, 60, 30, 20}, 0xF0C000FFu));
    rig.root->setEditMode(false, false);

    AM_AGG_Context context(kPanesImageWidth, kPanesImageHeight);
    const AM_Rect all{0, 0, kPanesImageWidth, kPanesImageHeight};
    rig.root->paintTree(&context, all, true, false, false);
    expectMatchesGoldenImage("PanesCompose.png", toPng(context));

    // The cached composition gives the same pixels again, without the children painting.
    AM_AGG_Context again(kPanesImageWidth, kPanesImageHeight);
    rig.root->paintTree(&again, all, true, false, false);
    EXPECT_EQ(filter->contexts.size(), 1u);
    expectMatchesGoldenImage("PanesCompose.png", toPng(again));
}
