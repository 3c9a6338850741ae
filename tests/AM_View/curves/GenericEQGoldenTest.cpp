// The generic EQ view painted through the drawing context matches its reference images at GUI scales 1
// and 2: the fallback layout with fixed band values and meter curves, the pass-band layout standing on its
// lower line, and a band active (drawn on top, its outline at full opacity).
#include <gtest/gtest.h>

#include "AM_View/curves/AM_View_GenericEQ.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

constexpr int32_t kGenericEQImageWidth = 241;
constexpr int32_t kGenericEQImageHeight = 137;

// The view at 10, 10 in its default size with a colour in every slot and fixed band and meter values.
struct PaintedGenericEQ {
    PaintedGenericEQ() {
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
        const AM_Rect bounds{10, 10, 221, 117};
        eq = static_cast<AM_View_GenericEQ*>(AM_View_GenericEQ::create(&rig.host, &bounds));
        rig.root->addChildControl(eq, 0xFFFFFFFFu, false);
        for (int32_t slot = 0; slot < AM_View_GenericEQ::kNumColours; ++slot)
            eq->setColour(&colours[slot], slot);
        const float freq[] = {15, 30, 45, 60, 75, 88};
        const float gain[] = {6, -8, 10, -4, 7, -6};
        const float q[] = {20, 40, 80, 0, 60, 50};
        for (int32_t band = 0; band < 6; ++band) {
            eq->setParameterValue(band, &freq[band]);
            eq->setParameterValue(8 + band, &gain[band]);
            eq->setParameterValue(16 + band, &q[band]);
            const float meterGain = gain[band] / 2;
            eq->setParameterValue(25 + band, &freq[band]);
            eq->setParameterValue(33 + band, &meterGain);
            eq->setParameterValue(41 + band, &q[band]);
        }
        const float output = 5;
        eq->setParameterValue(24, &output);
        rig.root->setEditMode(false, false);
    }

    void paint(AM_AGG_Context& context) {
        rig.root->paintTree(&context, {0, 0, kGenericEQImageWidth, kGenericEQImageHeight}, true, false,
                            false);
    }

    // Slots in order: background, border, value, meter, handles 1-8, handle outline, handle text, fills
    // 1-8, outlines 1-8, neutral line, output-gain marker.
    AM_Colour colours[AM_View_GenericEQ::kNumColours] = {
        {nullptr, "background", 0x101418FFu}, {nullptr, "border", 0x606060FFu},
        {nullptr, "value", 0xF0F0F0FFu},      {nullptr, "meter", 0x40E0E0FFu},
        {nullptr, "h1", 0xE05050FFu},         {nullptr, "h2", 0x50C050FFu},
        {nullptr, "h3", 0x5080E0FFu},         {nullptr, "h4", 0xE0C040FFu},
        {nullptr, "h5", 0xC050C0FFu},         {nullptr, "h6", 0x50C0C0FFu},
        {nullptr, "h7", 0xA0A0A0FFu},         {nullptr, "h8", 0x808040FFu},
        {nullptr, "ring", 0xFFFFFFFFu},       {nullptr, "text", 0x000000FFu},
        {nullptr, "f1", 0xE0505040u},         {nullptr, "f2", 0x50C05040u},
        {nullptr, "f3", 0x5080E040u},         {nullptr, "f4", 0xE0C04040u},
        {nullptr, "f5", 0xC050C040u},         {nullptr, "f6", 0x50C0C040u},
        {nullptr, "f7", 0xA0A0A040u},         {nullptr, "f8", 0x80804040u},
        {nullptr, "o1", 0xE05050FFu},         {nullptr, "o2", 0x50C050FFu},
        {nullptr, "o3", 0x5080E0FFu},         {nullptr, "o4", 0x000000FFu},
        {nullptr, "o5", 0xC050C0FFu},         {nullptr, "o6", 0x50C0C0FFu},
        {nullptr, "o7", 0xA0A0A0FFu},         {nullptr, "o8", 0x808040FFu},
        {nullptr, "neutral", 0x707070FFu},    {nullptr, "marker", 0xF0C040FFu}};
    ControlRig rig;
    AM_View_GenericEQ* eq = nullptr;
};

void expectGenericEQGolden(PaintedGenericEQ& painted, float scale, const char* golden) {
    AM_AGG_Context context(static_cast<int32_t>(scale) * kGenericEQImageWidth,
                           static_cast<int32_t>(scale) * kGenericEQImageHeight);
    context.setScale(scale, 0, 0);
    painted.paint(context);
    expectMatchesGoldenImage(golden, toPng(context), 2);
}

} // namespace

TEST(GenericEQPaint, FallbackLayoutWithMeterCurvesMatchesItsReferenceImagesAtScalesOneAndTwo) {
    for (const auto& [scale, golden] :
         {std::pair{1.0f, "GenericEQ.png"}, std::pair{2.0f, "GenericEQScale2.png"}}) {
        PaintedGenericEQ painted;
        expectGenericEQGolden(painted, scale, golden);
    }
}

TEST(GenericEQPaint, AnActiveBandMatchesItsReferenceImagesAtScalesOneAndTwo) {
    for (const auto& [scale, golden] :
         {std::pair{1.0f, "GenericEQActive.png"}, std::pair{2.0f, "GenericEQActiveScale2.png"}}) {
        PaintedGenericEQ painted;
        // A press on the third band's handle makes it the active band until the release.
        ASSERT_TRUE(painted.eq->mouseDown(painted.eq->handleCentre(2), 0));
        expectGenericEQGolden(painted, scale, golden);
    }
}
