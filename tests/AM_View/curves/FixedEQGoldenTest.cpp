// The six-band and four-band EQ views painted through the drawing context match their reference images at
// GUI scales 1 and 2: each view in the modes 0, 1, 2, 3, 4 and one outside them, with fixed band values,
// meter curves from live values half as strong (and a live output gain), disc handles and the output-gain
// handle. One image per view and scale holds the six modes in two rows of three.
#include <iterator>

#include <gtest/gtest.h>

#include "AM_View/curves/AM_View_FixedEQ.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ImageSheet.h"

namespace {

constexpr int32_t kFixedEQCellWidth = 241;
constexpr int32_t kFixedEQCellHeight = 137;
constexpr int32_t kFixedEQColumns = 3;
constexpr int32_t kFixedEQModes[] = {0, 1, 2, 3, 4, 7};

// A handle as a skin would draw it: a coloured disc with a light rim, 12 x 12.
class FixedEQDiscGraphic : public AM_Graphic {
public:
    explicit FixedEQDiscGraphic(uint32_t rgba) : AM_Graphic(nullptr, 0), rgba(rgba) {
        setWidth(12);
        setHeight(12);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        const AM_Point centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
        context.setPaintColourRGBA(rgba);
        context.fillCircle(&centre, 5);
        context.setPaintColourRGBA(0xF0F0F0FFu);
        context.strokeCircle(&centre, 5, 1);
    }

private:
    uint32_t rgba;
};

// The output-gain handle: a triangle pointing left into the plot, 12 x 14.
class FixedEQArrowGraphic : public AM_Graphic {
public:
    FixedEQArrowGraphic() : AM_Graphic(nullptr, 0) {
        setWidth(12);
        setHeight(14);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        const AM_Point triangle[] = {{rect.x + 1, rect.y + rect.height / 2},
                                     {rect.x + rect.width - 1, rect.y + 1},
                                     {rect.x + rect.width - 1, rect.y + rect.height - 1}};
        context.setPaintColourRGBA(0xF0C040FFu);
        context.fillPolygon(triangle, 3, nullptr);
    }
};

// One view of `make` at 10, 10 in its default size in `mode`, with a colour in every slot, a graphic for
// every handle and fixed band, output-gain and meter values.
struct PaintedFixedEQ {
    PaintedFixedEQ(AM_ViewControl* (*make)(AM_ViewControlHost*, const AM_Rect*), int32_t mode) {
        const AM_Rect bounds{10, 10, 221, 117};
        eq = static_cast<AM_View_FixedEQ*>(make(&rig.host, &bounds));
        rig.root->addChildControl(eq, 0xFFFFFFFFu, false);
        for (int32_t slot = 0; slot < 4; ++slot)
            eq->setColour(&colours[slot], slot);
        const int32_t bands = eq->getNumBands();
        for (int32_t band = 0; band < bands; ++band)
            eq->setGraphic(&handles[band], band + 1);
        eq->setGraphic(&arrow, bands + 1);
        const float freq[] = {14, 30, 46, 62, 78, 90};
        const float gain[] = {7, -9, 11, -5, 8, -6};
        const float q[] = {30, 50, 80, 20, 60, 40};
        const int32_t meterBase = eq->getOutputGainPort() + 1;
        for (int32_t band = 0; band < bands; ++band) {
            const float meterGain = gain[band] / 2;
            set(band, freq[band]);
            set(bands + band, gain[band]);
            set(2 * bands + band, q[band]);
            set(meterBase + band, freq[band]);
            set(meterBase + bands + band, meterGain);
            set(meterBase + 2 * bands + band, q[band]);
        }
        set(eq->getOutputGainPort(), 5);
        set(meterBase + 3 * bands, 3);
        set(eq->getModePort(), static_cast<float>(mode));
        rig.root->setEditMode(false, false);
    }
    void set(int32_t port, float value) { eq->setParameterValue(port, &value); }

    // The slots' colours and graphics outlive the control, which goes with the rig.
    AM_Colour colours[4] = {{nullptr, "background", 0x101418FFu},
                            {nullptr, "border", 0x606060FFu},
                            {nullptr, "value", 0xF0F0F0FFu},
                            {nullptr, "meter", 0x40C0E0FFu}};
    FixedEQDiscGraphic handles[6] = {FixedEQDiscGraphic(0xE05050FFu), FixedEQDiscGraphic(0x50C050FFu),
                                     FixedEQDiscGraphic(0x5080E0FFu), FixedEQDiscGraphic(0xE0C040FFu),
                                     FixedEQDiscGraphic(0xC050C0FFu), FixedEQDiscGraphic(0x50C0C0FFu)};
    FixedEQArrowGraphic arrow;
    ControlRig rig;
    AM_View_FixedEQ* eq = nullptr;
};

// The six modes of `make` side by side at `scale`, compared with `golden`.
void expectFixedEQModesGolden(AM_ViewControl* (*make)(AM_ViewControlHost*, const AM_Rect*), int32_t scale,
                              const char* golden) {
    const int32_t cellWidth = scale * kFixedEQCellWidth;
    const int32_t cellHeight = scale * kFixedEQCellHeight;
    const int32_t rows = static_cast<int32_t>(std::size(kFixedEQModes)) / kFixedEQColumns;
    PngImage sheet = makeImageSheet(kFixedEQColumns, rows, cellWidth, cellHeight);
    for (size_t cell = 0; cell < std::size(kFixedEQModes); ++cell) {
        PaintedFixedEQ painted(make, kFixedEQModes[cell]);
        AM_AGG_Context context(cellWidth, cellHeight);
        context.setScale(static_cast<float>(scale), 0, 0);
        painted.rig.root->paintTree(&context, {0, 0, kFixedEQCellWidth, kFixedEQCellHeight}, true, false,
                                    false);
        pasteIntoSheet(sheet, toPng(context), static_cast<int32_t>(cell));
    }
    expectMatchesGoldenImage(golden, sheet);
}

} // namespace

TEST(FixedEQPaint, TheSixBandViewInEveryModeMatchesItsReferenceImagesAtScalesOneAndTwo) {
    expectFixedEQModesGolden(&AM_View_FixedEQ::createSixBand, 1, "EQ6Modes.png");
    expectFixedEQModesGolden(&AM_View_FixedEQ::createSixBand, 2, "EQ6ModesScale2.png");
}

TEST(FixedEQPaint, TheFourBandViewInEveryModeMatchesItsReferenceImagesAtScalesOneAndTwo) {
    expectFixedEQModesGolden(&AM_View_FixedEQ::createFourBand, 1, "EQViewModes.png");
    expectFixedEQModesGolden(&AM_View_FixedEQ::createFourBand, 2, "EQViewModesScale2.png");
}
