// The wave editors painted through the drawing context match their reference images at GUI scales 1 and
// 2: the multi-point editor in its cyclic, open and drawn modes with selected points, the blend curve and a
// rubber band, and the wave order strip with its previews and a morph range.
#include <gtest/gtest.h>

#include <cmath>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ImageSheet.h"
#include "support/WaveRigs.h"

namespace {

constexpr float kWavesGoldenMargin = 10;

// Paints `control` (placed at the margin) at `scale` into a cell of `cellWidth` x `cellHeight` (unscaled).
PngImage paintWaveControl(AM_ViewControl& control, int32_t scale, float cellWidth, float cellHeight) {
    const AM_Rect all{0, 0, cellWidth, cellHeight};
    AM_AGG_Context context(static_cast<int32_t>(all.width) * scale, static_cast<int32_t>(all.height) * scale);
    context.setScale(static_cast<float>(scale), 0, 0);
    context.setPaintColourRGBA(0x202428FFu);
    context.fillRect(&all);
    control.draw(&context);
    return toPng(context);
}

// Moves `control` so that its top left lies at (x, y).
void placeWaveControl(AM_ViewControl& control, float x, float y) {
    control.moveBy(x - control.getBounds().x, y - control.getBounds().y, false, false);
}

// Smooth waves 0 and 1 of six points that differ, so that the blend between them shows.
MultiPointCurve goldenWaves() {
    MultiPointCurve curve = AM_MultiPoint::makeDefaultCurve();
    curve.numPoints = 6;
    const float xs[] = {0, 0.15f, 0.35f, 0.5f, 0.7f, 0.85f};
    const float ys[] = {0.2f, -0.7f, 0.1f, 0.6f, -0.3f, 0.5f};
    for (int32_t w = 0; w < 16; ++w)
        for (int32_t j = 0; j < 6; ++j) {
            curve.x[w][j] = xs[j];
            curve.y[w][j] = ys[j] * (w == 1 ? -0.6f : 1.0f) * (1 - static_cast<float>(w) / 20);
            curve.shapeIn[w][j] = j % 3 == 0 ? -1 : j % 3 == 1 ? 0 : AM_MultiPoint::kSmooth;
            curve.shapeOut[w][j] = j % 2 == 0 ? AM_MultiPoint::kSmooth : 0;
        }
    return curve;
}

MultiPointWaves goldenSamples() {
    MultiPointWaves waves{};
    for (int32_t w = 0; w < 16; ++w)
        for (int32_t k = 0; k < 128; ++k)
            waves.values[w][k] = std::sin(static_cast<float>(k) * 0.049f * static_cast<float>(w + 1)) * 0.8f;
    return waves;
}

void colourWaveControls(MultiPointRig& rig) {
    static AM_Colour editor[] = {{nullptr, "background", 0x14181CFFu}, {nullptr, "border", 0x707070FFu},
                                 {nullptr, "dot", 0xE0E0E0FFu},        {nullptr, "line", 0x60C0FFFFu},
                                 {nullptr, "text", 0x404850FFu},       {nullptr, "selectdot", 0xFF8040FFu},
                                 {nullptr, "morphcurve", 0xC0FF6080u}, {nullptr, "curvefill", 0x60C0FF40u}};
    static AM_Colour strip[] = {{nullptr, "background", 0x101418FFu}, {nullptr, "border", 0x607080FFu},
                                {nullptr, "dot", 0xFFFFFFFFu},        {nullptr, "line", 0xFFFFFFFFu},
                                {nullptr, "text", 0xFFFFFFFFu},       {nullptr, "selectborder", 0xFF8040FFu},
                                {nullptr, "tweenborder", 0xE0D040FFu}};
    for (int32_t slot = 0; slot < 8; ++slot)
        rig.mp->setColour(&editor[slot], slot);
    for (int32_t slot = 0; slot < 7; ++slot)
        rig.mo->setColour(&strip[slot], slot);
}

} // namespace

TEST(WavesPaint, TheEditorInItsThreeModesAndTheStripMatchTheirReferenceImagesAtScalesOneAndTwo) {
    MultiPointRig rig(true, goldenWaves());
    colourWaveControls(rig);
    rig.setWaves(goldenSamples());
    rig.mp->setSize(200, 100);
    rig.mo->setSize(200, 16);
    const float cellWidth = 200 + 2 * kWavesGoldenMargin;
    const float cellHeight = 100 + 2 * kWavesGoldenMargin;
    // Each state painted at scale 1 into the first sheet and at scale 2 into the second.
    PngImage sheets[2] = {
        makeImageSheet(1, 4, static_cast<int32_t>(cellWidth), static_cast<int32_t>(cellHeight)),
        makeImageSheet(1, 4, static_cast<int32_t>(cellWidth) * 2, static_cast<int32_t>(cellHeight) * 2)};
    const auto paint = [&](AM_ViewControl& control, int32_t cell) {
        for (const int32_t scale : {1, 2})
            pasteIntoSheet(sheets[scale - 1], paintWaveControl(control, scale, cellWidth, cellHeight), cell);
    };
    rig.set("Select", kMpSelectMinimum + 0.4f);
    placeWaveControl(*rig.mp, kWavesGoldenMargin, kWavesGoldenMargin);
    placeWaveControl(*rig.mo, kWavesGoldenMargin, 300);
    for (int32_t mode = 0; mode < 3; ++mode) {
        rig.set("Mode", static_cast<float>(mode));
        // Points 1 and 3 selected (they stay so in the open mode), and a rubber band being drawn over the
        // lower right; in the drawn mode the same stroke draws samples.
        if (mode == 0) {
            rig.press(rig.mp->dotPosition(1), 1);
            rig.press(rig.mp->dotPosition(3), 1);
        }
        rig.press({140, 85}, 1);
        rig.drag({195, 102});
        paint(*rig.mp, mode);
        rig.release({195, 102});
    }
    // The strip after an Alt press on tile 2 and a drag to tile 6: the morph range framed.
    rig.set("Mode", 0);
    placeWaveControl(*rig.mp, kWavesGoldenMargin, 400);
    placeWaveControl(*rig.mo, kWavesGoldenMargin, kWavesGoldenMargin);
    rig.tick(20);
    rig.press(rig.tile(2), 8);
    rig.drag(rig.tile(6));
    paint(*rig.mo, 3);
    rig.release(rig.tile(6));
    expectMatchesGoldenImage("MultiPointWaves.png", sheets[0]);
    expectMatchesGoldenImage("MultiPointWavesScale2.png", sheets[1]);
}
