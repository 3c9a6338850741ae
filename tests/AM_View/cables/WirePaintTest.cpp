// The vector painter's reach: a dirty rectangle near a few points of a cable paints the whole cable with its
// end caps, one near many points paints only the nearby part; the hair line's alpha when ghosted; the
// tube shader where the light sits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AM_View/cables/AM_WirePainter.h"
#include "AM_View/cables/AM_WireState.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"

namespace {

constexpr float kWireY = 50.5f;

// Keeps the process-wide display choice of the test to the test.
struct DisplayChoice {
    DisplayChoice(int32_t weight, int32_t transparency) {
        AM_Wires::state().wireWeight = weight;
        AM_Wires::state().wireTransparency = transparency;
    }
    ~DisplayChoice() { AM_Wires::state() = saved; }
    AM_Wires::State saved = AM_Wires::state();
};

// A straight cable from x = 40 to x = 440 with its points `spacing` apart.
std::vector<vec2> straightCable(float spacing) {
    std::vector<vec2> points;
    for (float x = 40; x <= 440; x += spacing)
        points.push_back({x, kWireY});
    return points;
}

uint8_t alphaAt(const AM_Context& context, int32_t x, int32_t y) {
    return context.getPixel32()[static_cast<int64_t>(y) * context.getBufferStride() + x].alpha;
}

TEST(WirePaint, ADirtyRectangleNearFewPointsPaintsTheWholeCableWithCaps) {
    const DisplayChoice thick(AM_Wires::kThick, AM_Wires::kSolid);
    static AM_Colour cable(nullptr, "WireC1", 0x3080E0FFu);
    // A small dirty rectangle in the middle of the cable (x 240).
    const AM_Rect dirty{239, 49, 2, 2};
    struct Case {
        float spacing;
        bool whole;
    };
    // 40 pixels apart: 5 points near the rectangle (with one on each side), the whole cable. 4 pixels
    // apart: a dozen points, only those.
    for (const Case& c : {Case{40, true}, Case{4, false}}) {
        AM_AGG_Context context(480, 100);
        context.clear();
        const std::vector<vec2> points = straightCable(c.spacing);
        AM_WirePainter::paintWire(&context, dirty, points.data(), static_cast<int32_t>(points.size()),
                                  &cable);
        EXPECT_GT(alphaAt(context, 240, 50), 0) << c.spacing;
        EXPECT_EQ(alphaAt(context, 60, 50) > 0, c.whole) << "far from the rectangle, spacing " << c.spacing;
        // The caps reach past the ends of the strip.
        EXPECT_EQ(alphaAt(context, 37, 50) > 0, c.whole) << "cap at the start, spacing " << c.spacing;
        EXPECT_EQ(alphaAt(context, 443, 50) > 0, c.whole) << "cap at the end, spacing " << c.spacing;
    }
}

TEST(WirePaint, GhostedHairLineHasTheSquareRootOfItsAlpha) {
    const DisplayChoice hair(AM_Wires::kHair, AM_Wires::kGhosted);
    static AM_Colour cable(nullptr, "WireC2", 0xFFFFFFFFu);
    AM_AGG_Context context(480, 100);
    context.clear();
    // A hair line along the middle of pixel row 50 covers it fully.
    const std::vector<vec2> points{{20, kWireY}, {460, kWireY}};
    AM_WirePainter::paintWire(&context, {0, 0, 480, 100}, points.data(), 2, &cable);
    EXPECT_NEAR(alphaAt(context, 240, 50), std::sqrt(0.2f) * 255, 3);
}

TEST(WirePaint, TheTubeShaderIsContinuousAtTheLightsOwnPoint) {
    // A cable through the light's point (500, 1240): there the direction to the light has no length.
    const vec2 path[3] = {{480, 1240}, {500, 1240}, {520, 1240}};
    AM_WirePainter::WireShader shader(path, 3, 3, 1, AM_WirePainter::Shading{});
    float red[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        AM_Colour colour(nullptr, "tube", 0x808080FFu);
        shader.shade(500.0f + static_cast<float>(i), 1240, colour);
        red[i] = colour.getRed();
    }
    EXPECT_TRUE(std::isfinite(red[0]));
    EXPECT_NEAR(red[0], red[1], 0.02f) << "as on the centre line one pixel away";
}

} // namespace
