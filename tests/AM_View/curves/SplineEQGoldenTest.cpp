// The spline EQ display painted through the drawing context matches its reference images at GUI scales 1
// and 2: four bands at +6 and -6 dB with the mixed curve, and the same with a hovered band and its label.
#include <gtest/gtest.h>

#include "AM_View/curves/AM_View_SplineEQ.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

constexpr int32_t kSplineEQImageWidth = 241;
constexpr int32_t kSplineEQImageHeight = 137;

// The display at 10, 10 in its default size with a colour in every slot, its bands at +6, -6, +6 and
// -6 dB, the bells' Q at 30 % and 70 %.
struct PaintedSplineEQ {
    PaintedSplineEQ() {
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
        const AM_Rect bounds{10, 10, 221, 117};
        eq = static_cast<AM_View_SplineEQ*>(AM_View_SplineEQ::create(&rig.host, &bounds));
        rig.root->addChildControl(eq, 0xFFFFFFFFu, false);
        for (int32_t slot = 0; slot < AM_View_SplineEQ::kNumColours; ++slot)
            eq->setColour(&colours[slot], slot);
        const float gains[] = {6, -6, 6, -6};
        for (int32_t band = 0; band < 4; ++band)
            eq->setParameterValue(AM_View_SplineEQ::kPortsPerKind + band, &gains[band]);
        const float q[] = {30, 70};
        eq->setParameterValue(2 * AM_View_SplineEQ::kPortsPerKind + 1, &q[0]);
        eq->setParameterValue(2 * AM_View_SplineEQ::kPortsPerKind + 2, &q[1]);
        rig.root->setEditMode(false, false);
    }

    void paint(AM_AGG_Context& context) {
        rig.root->paintTree(&context, {0, 0, kSplineEQImageWidth, kSplineEQImageHeight}, true, false, false);
    }

    // Slots in order: background, zero line, mixed curve, handles, curves, fills, then the hovered ones.
    AM_Colour colours[AM_View_SplineEQ::kNumColours] = {
        {nullptr, "background", 0x000000FFu},     {nullptr, "zero", 0x707070FFu},
        {nullptr, "mixed", 0xF0F0F0FFu},          {nullptr, "handle1", 0xE05050FFu},
        {nullptr, "handle2", 0x50C050FFu},        {nullptr, "handle3", 0x5080E0FFu},
        {nullptr, "handle4", 0xE0C040FFu},        {nullptr, "curve1", 0xE05050FFu},
        {nullptr, "curve2", 0x50C050FFu},         {nullptr, "curve3", 0x5080E0FFu},
        {nullptr, "curve4", 0xE0C040FFu},         {nullptr, "fill1", 0xE0505050u},
        {nullptr, "fill2", 0x50C05050u},          {nullptr, "fill3", 0x5080E050u},
        {nullptr, "fill4", 0xE0C04050u},          {nullptr, "hoveredHandle1", 0xFF9090FFu},
        {nullptr, "hoveredHandle2", 0x90FF90FFu}, {nullptr, "hoveredHandle3", 0x90B0FFFFu},
        {nullptr, "hoveredHandle4", 0xFFE080FFu}, {nullptr, "hoveredCurve1", 0xFF9090FFu},
        {nullptr, "hoveredCurve2", 0x90FF90FFu},  {nullptr, "hoveredCurve3", 0x90B0FFFFu},
        {nullptr, "hoveredCurve4", 0xFFE080FFu},  {nullptr, "hoveredFill1", 0xFF909090u},
        {nullptr, "hoveredFill2", 0x90FF9090u},   {nullptr, "hoveredFill3", 0x90B0FF90u},
        {nullptr, "hoveredFill4", 0xFFE08090u}};
    ControlRig rig;
    AM_View_SplineEQ* eq = nullptr;
};

void paintSplineEQAtScale(PaintedSplineEQ& painted, float scale, const char* golden, bool hovered) {
    const auto w = static_cast<int32_t>(scale) * kSplineEQImageWidth;
    const auto h = static_cast<int32_t>(scale) * kSplineEQImageHeight;
    AM_AGG_Context context(w, h);
    context.setScale(scale, 0, 0);
    painted.paint(context);
    if (hovered) {
        // The handles are placed by a paint; the hover then marks the second band.
        const AM_Point handle = painted.eq->getHandles().at(1);
        EXPECT_TRUE(painted.eq->hoverEnter(handle, handle));
        AM_AGG_Context hoveredContext(w, h);
        hoveredContext.setScale(scale, 0, 0);
        painted.paint(hoveredContext);
        EXPECT_STREQ(painted.eq->getHoverLabelText(), "500 Hz");
        expectMatchesGoldenImage(golden, toPng(hoveredContext));
        return;
    }
    expectMatchesGoldenImage(golden, toPng(context));
}

} // namespace

TEST(SplineEQPaint, FourBandsAndTheMixedCurveMatchTheirReferenceImagesAtScalesOneAndTwo) {
    for (const auto& [scale, golden] :
         {std::pair{1.0f, "SplineEQ.png"}, std::pair{2.0f, "SplineEQScale2.png"}}) {
        PaintedSplineEQ painted;
        paintSplineEQAtScale(painted, scale, golden, false);
    }
}

TEST(SplineEQPaint, AHoveredBandWithItsLabelMatchesItsReferenceImagesAtScalesOneAndTwo) {
    for (const auto& [scale, golden] :
         {std::pair{1.0f, "SplineEQHovered.png"}, std::pair{2.0f, "SplineEQHoveredScale2.png"}}) {
        PaintedSplineEQ painted;
        paintSplineEQAtScale(painted, scale, golden, true);
    }
}
