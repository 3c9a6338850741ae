// The generic EQ view painted through the drawing context matches its reference images at GUI scales 1
// and 2: the fallback layout with fixed band values and meter curves, a band active (drawn on top, its
// outline at full opacity), and the six layouts an "EQ Mode" parameter names, the pass and hump layouts
// standing on their lower line.
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/curves/AM_View_GenericEQ.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ImageSheet.h"

namespace {

constexpr int32_t kGenericEQImageWidth = 241;
constexpr int32_t kGenericEQImageHeight = 137;

// Slots in order: background, border, value, meter, handles 1-8, handle outline, handle text, fills 1-8,
// outlines 1-8, neutral line, output-gain marker.
struct GenericEQPalette {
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

    // Every slot coloured, six bands and their meter copies at fixed values, the output gain at 5.
    void dress(AM_View_GenericEQ* eq) {
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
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
    }
};

// The view at 10, 10 in its default size, dressed, without a mode parameter.
struct PaintedGenericEQ {
    PaintedGenericEQ() {
        const AM_Rect bounds{10, 10, 221, 117};
        eq = static_cast<AM_View_GenericEQ*>(AM_View_GenericEQ::create(&rig.host, &bounds));
        rig.root->addChildControl(eq, 0xFFFFFFFFu, false);
        palette.dress(eq);
        rig.root->setEditMode(false, false);
    }

    void paint(AM_AGG_Context& context) {
        rig.root->paintTree(&context, {0, 0, kGenericEQImageWidth, kGenericEQImageHeight}, true, false,
                            false);
    }

    GenericEQPalette palette;
    ControlRig rig;
    AM_View_GenericEQ* eq = nullptr;
};

// The view dressed the same way over an engine whose "Mode" parameter names the layouts by its value texts,
// in `mode`: the first paint loads the layouts, the mode comes after it.
struct GenericEQInMode {
    static constexpr const char* kTexts[] = {"LS-P-P-P-P-HS", "LS-Peak-Peak-HS", "LP-BP-BP-HP",
                                             "4 Peaks",       "4 Bandpasses",    "Panned Bandpasses"};

    explicit GenericEQInMode(int32_t mode) : bridge(engine) {
        auto* module = new RecordingModule(&engine, "EQ: EQ");
        std::vector<AM_Name32> texts;
        for (const char* text : kTexts)
            texts.emplace_back(text);
        module->declareList(ParamInfo("Mode", "Mode", ParamKind::Integer, 0, 5, 0), texts, 0x4);
        engine.engageWith({module});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, kGenericEQImageWidth, kGenericEQImageHeight}, nullptr, 0,
                               0x202020FFu);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
        const AM_Rect bounds{10, 10, 221, 117};
        eq = static_cast<AM_View_GenericEQ*>(AM_View_GenericEQ::create(&host, &bounds));
        root->addChildControl(eq, 0xFFFFFFFFu, false);
        palette.dress(eq);
        eq->connectParameter("EQ Mode", "EQ", "Mode", nullptr);
        root->setEditMode(false, false);
        AM_AGG_Context loading(kGenericEQImageWidth, kGenericEQImageHeight);
        eq->draw(&loading);
        const auto value = static_cast<float>(mode);
        eq->setParameterValue(AM_View_GenericEQ::kModePort, &value);
    }
    ~GenericEQInMode() { delete host.root; }

    GenericEQPalette palette;
    TestAudioMan engine;
    RecordingBridge bridge;
    TestViewHost host;
    TestControl* root = nullptr;
    AM_View_GenericEQ* eq = nullptr;
};

void expectGenericEQGolden(PaintedGenericEQ& painted, float scale, const char* golden) {
    AM_AGG_Context context(static_cast<int32_t>(scale) * kGenericEQImageWidth,
                           static_cast<int32_t>(scale) * kGenericEQImageHeight);
    context.setScale(scale, 0, 0);
    painted.paint(context);
    expectMatchesGoldenImage(golden, toPng(context));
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

TEST(GenericEQPaint, EveryModeLayoutMatchesItsReferenceImagesAtScalesOneAndTwo) {
    constexpr int32_t columns = 3;
    const int32_t modes = static_cast<int32_t>(std::size(GenericEQInMode::kTexts));
    for (const auto& [scale, golden] :
         {std::pair{1, "GenericEQModes.png"}, std::pair{2, "GenericEQModesScale2.png"}}) {
        const int32_t cellWidth = scale * kGenericEQImageWidth;
        const int32_t cellHeight = scale * kGenericEQImageHeight;
        PngImage sheet = makeImageSheet(columns, modes / columns, cellWidth, cellHeight);
        for (int32_t mode = 0; mode < modes; ++mode) {
            GenericEQInMode painted(mode);
            ASSERT_EQ(painted.eq->getEQMode(), mode);
            AM_AGG_Context context(cellWidth, cellHeight);
            context.setScale(static_cast<float>(scale), 0, 0);
            painted.root->paintTree(&context, {0, 0, kGenericEQImageWidth, kGenericEQImageHeight}, true,
                                    false, false);
            pasteIntoSheet(sheet, toPng(context), mode);
        }
        expectMatchesGoldenImage(golden, sheet);
    }
}
