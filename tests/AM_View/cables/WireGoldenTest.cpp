// The cable painters: a sheet of the five weights (rows) by the four transparencies (columns) over a
// patterned ground, the "natural" row as the cache renders it (the lit tube), matches its reference images
// at GUI scales 1 and 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AM_View/cables/AM_WireGeometry.h"
#include "AM_View/cables/AM_WirePainter.h"
#include "AM_View/cables/AM_WireState.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ImageSheet.h"

namespace {

// Each cell is painted into a context of its own by paintWireCell, which first writes the weight
// and transparency into the process-wide cable state. The test collects the cells into one sheet
// per scale and compares each sheet with its reference image. Because that state is shared, the
// test copies it before the first cell and puts it back after the last.
constexpr int32_t kWireCellWidth = 120;
constexpr int32_t kWireCellHeight = 80;

PngImage paintWireCell(int32_t weight, int32_t transparency, int32_t scale) {
    AM_Wires::State& state = AM_Wires::state();
    state.wireWeight = weight;
    state.wireTransparency = transparency;
    AM_AGG_Context context(kWireCellWidth * scale, kWireCellHeight * scale);
    // The buffer grows with the scale while the drawing stays in units of 120 by 80, so
    // coordinates below are the same at both scales.
    context.setScale(static_cast<float>(scale), 0, 0);
    const AM_Rect all{0, 0, kWireCellWidth, kWireCellHeight};
    context.setPaintColourRGBA(0x202428FFu);
    context.fillRect(&all);
    // Stripes under the cable show its transparency.
    for (int32_t x = 0; x < kWireCellWidth; x += 16) {
        const AM_Rect stripe{static_cast<float>(x), 0, 8, kWireCellHeight};
        context.setPaintColourRGBA(0xD0D0D0FFu);
        context.fillRect(&stripe);
    }
    // The path is written through a bare pointer, so the buffer has room for kMaxPoints; only the
    // first `count` points are then used.
    std::vector<vec2> path(AM_WireGeometry::kMaxPoints);
    const int32_t count = AM_WireGeometry::computeWirePath({14, 12}, {106, 30}, path.data());
    static AM_Colour cable(nullptr, "WireC3", 0x3080E0FFu);
    // paintFilled takes width and alpha as arguments, whereas paintWire is passed neither and
    // depends on the state set above.
    if (weight == AM_Wires::kNatural) {
        float rgba[4];
        cable.getRGBAFloat(rgba);
        AM_WirePainter::paintFilled(&context, path.data(), count, rgba, true, AM_Wires::strokeWidth(weight),
                                    AM_Wires::transparencyAlpha(transparency), nullptr);
    } else {
        AM_WirePainter::paintWire(&context, all, path.data(), count, &cable);
    }
    return toPng(context);
}

TEST(WirePaint, WeightsByTransparenciesMatchTheirReferenceImagesAtScalesOneAndTwo) {
    // A copy, not a reference, since paintWireCell overwrites the state.
    const AM_Wires::State saved = AM_Wires::state();
    for (const int32_t scale : {1, 2}) {
        PngImage sheet = makeImageSheet(AM_Wires::kNumTransparencies, AM_Wires::kNumWeights,
                                        kWireCellWidth * scale, kWireCellHeight * scale);
        for (int32_t weight = 0; weight < AM_Wires::kNumWeights; ++weight)
            for (int32_t transparency = 0; transparency < AM_Wires::kNumTransparencies; ++transparency)
                pasteIntoSheet(sheet, paintWireCell(weight, transparency, scale),
                               weight * AM_Wires::kNumTransparencies + transparency);
        expectMatchesGoldenImage(scale == 2 ? "WireSheetScale2.png" : "WireSheet.png", sheet);
    }
    AM_Wires::state() = saved;
}

} // namespace
