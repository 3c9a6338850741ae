// The spline editors painted through the drawing context match their reference images at GUI scales 1 and
// 2: the spline wave editor with a knot dragged past its neighbour, selected knots and its free handles;
// the unordered editor with selected points whose handles show and the curve piece under a held press
// highlighted.
#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/splines/AM_SplineBezier.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ImageSheet.h"
#include "support/SplineRigs.h"

namespace {

constexpr float kSplineGoldenMargin = 10;

// Paints `control` alone at `scale`, moved to the top left with a margin around it.
PngImage paintSplineControl(AM_ViewControl& control, int32_t scale) {
    control.moveBy(kSplineGoldenMargin - control.getBounds().x, kSplineGoldenMargin - control.getBounds().y,
                   false, false);
    const AM_Rect& b = control.getBounds();
    const AM_Rect all{0, 0, b.width + 2 * kSplineGoldenMargin, b.height + 2 * kSplineGoldenMargin};
    AM_AGG_Context context(static_cast<int32_t>(all.width) * scale, static_cast<int32_t>(all.height) * scale);
    context.setScale(static_cast<float>(scale), 0, 0);
    context.setPaintColourRGBA(0x202428FFu);
    context.fillRect(&all);
    control.draw(&context);
    return toPng(context);
}

} // namespace

TEST(SplinesPaint, BothSplineEditorsWithSelectionsHandlesAndAHighlightedPieceMatchTheirReferenceImages) {
    AM_Colour wave[] = {{nullptr, "background", 0x14181CFFu}, {nullptr, "border", 0x707070FFu},
                        {nullptr, "grid", 0x404850FFu},       {nullptr, "loop", 0x305060FFu},
                        {nullptr, "line", 0x60C0FFFFu},       {nullptr, "dot", 0xE0E0E0FFu},
                        {nullptr, "lineselect", 0xFFFFFFFFu}, {nullptr, "dotselect", 0xFF8040FFu}};
    AM_Colour uno[] = {{nullptr, "background", 0x181C20FFu}, {nullptr, "border", 0x606060FFu},
                       {nullptr, "grid", 0x404850FFu},       {nullptr, "loop", 0x305060FFu},
                       {nullptr, "dot", 0x70D0A0FFu},        {nullptr, "dotselect", 0xFF8040FFu},
                       {nullptr, "line", 0x70D0A0FFu},       {nullptr, "lineselect", 0xFFC040FFu},
                       {nullptr, "linehilite", 0xFFFFFFFFu}, {nullptr, "knots", 0xB0B0B0C0u},
                       {nullptr, "selectrect", 0x40A0FF40u}};
    for (const int32_t scale : {1, 2}) {
        SplineEditorsRig rig;
        for (int32_t slot = 0; slot < 8; ++slot)
            rig.wave->setColour(&wave[slot], slot);
        for (int32_t slot = 0; slot < 11; ++slot)
            rig.uno->setColour(&uno[slot], slot);
        // Knot 2 dragged up and left past knot 1; knot 3 selected as well.
        rig.dragFromTo(rig.waveAt(2, 0), rig.waveAt(0.6f, 0.6f));
        rig.click(rig.waveAt(3, 0), AM_ViewInput::kShift);
        // The middle point selected with its handles shown, a fourth point, the first piece pressed.
        rig.click(rig.unoAt(0.5f, 1));
        SplinePoint extra;
        extra.x = 0.8f;
        extra.y = 0.4f;
        extra.inX = extra.outX = 0.3f;
        extra.inY = extra.outY = 0.8f;
        extra.selected = 1;
        rig.uno->editPoints().addPoint(extra);
        ASSERT_TRUE(rig.clickPalette("HS"));
        rig.press(bezierPointAt(rig.uno->segmentBetween(0, 1, true), 0.5f));
        ASSERT_EQ(rig.uno->getCurveTo(), 1);
        PngImage sheet = makeImageSheet(1, 2, scale * (276 + 20), scale * (124 + 20));
        pasteIntoSheet(sheet, paintSplineControl(*rig.wave, scale), 0);
        pasteIntoSheet(sheet, paintSplineControl(*rig.uno, scale), 1);
        expectMatchesGoldenImage(scale == 1 ? "SplineEditors.png" : "SplineEditorsScale2.png", sheet);
    }
}
