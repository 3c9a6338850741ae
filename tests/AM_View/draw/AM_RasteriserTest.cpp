/*
 * Fills and strokes small polygons through AM_Context and compares the resulting bytes with values
 * worked out by hand or with a second fill. A test sets up the paint, clip, scale or blend mode
 * first, then fills, then reads pixels back, since these settings are context state that the fill
 * picks up. Expected colours follow from two roundings: paint times coverage is truncated to a
 * byte, and the background is weighted and shifted by 8. Three ways of filling are held against
 * each other, within one level for general shapes and byte for byte for axis-aligned ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_Stroker.h"
#include "support/LogCapture.h"

namespace {

// A base context with a buffer of its own, painted in opaque black unless a test says otherwise.
struct RasteriserCanvas {
    // The size comes first because it gives the context its pixels; the colour is only a default
    // that a test may replace before it fills.
    explicit RasteriserCanvas(int32_t w, int32_t h) {
        context.setSize(w, h);
        context.setPaintColour(0, 0, 0, 1);
    }
    // Rows are found through the stride, with no range check, so the caller must stay inside the
    // buffer.
    Pixel32 at(int32_t x, int32_t y) const { return context.getPixel32()[y * context.getStride() + x]; }
    // Writes width * height pixels as one run, which relies on rows that follow each other without
    // a gap. It bypasses paint, clip and blend mode.
    void fill(Pixel32 p) {
        for (int32_t i = 0; i < context.getWidth() * context.getHeight(); ++i)
            context.getPixel32()[i] = p;
    }
    AM_Context context;
};

// The last two arguments are the opposite corner, not a size as in AM_Rect. The points go down the
// left side first; that direction matters as soon as two contours share one list.
std::vector<AM_Point> rect(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// Turns the winding round while keeping the same outline, which is what makes an inner contour cut
// instead of merge.
std::vector<AM_Point> reversed(std::vector<AM_Point> points) {
    return {points.rbegin(), points.rend()};
}

int32_t count(const std::vector<AM_Point>& points) {
    return static_cast<int32_t>(points.size());
}

// The three fills over one polygon, for tests that must hold for each.
enum class Fill { rows, columns, coverage };
// The null passed to fillPolygon is the shader: without one the context's own paint is used, so
// the three calls paint alike.
void fillWith(Fill fill, AM_Context& c, const std::vector<AM_Point>& points) {
    switch (fill) {
    case Fill::rows:
        c.fillPolygon(points.data(), count(points), nullptr);
        return;
    case Fill::columns:
        c.fillPolygonScanline(points.data(), count(points));
        return;
    case Fill::coverage:
        c.fillPolygonCoverage(points.data(), count(points));
        return;
    }
}

// Tests on this fixture run once per way of filling, with GetParam() handed on to fillWith.
class EachFill : public ::testing::TestWithParam<Fill> {};
INSTANTIATE_TEST_SUITE_P(Fills, EachFill, ::testing::Values(Fill::rows, Fill::columns, Fill::coverage));

TEST_P(EachFill, AUnitSquareCoversExactlyItsPixelAndNoNeighbour) {
    RasteriserCanvas canvas(6, 6);
    canvas.context.setPaintColour(1.0f, 0.5f, 0.25f, 1.0f);
    fillWith(GetParam(), canvas.context, rect(2, 3, 3, 4));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // Pixel32 lists blue, green, red, alpha, so the paint (1, 0.5, 0.25) appears
            // backwards. The products are truncated: 0.25 * 255 = 63.75 gives 63 and 0.5 * 255 =
            // 127.5 gives 127.
            const Pixel32 expected = x == 2 && y == 3 ? Pixel32{63, 127, 255, 255} : Pixel32{};
            EXPECT_EQ(canvas.at(x, y), expected) << x << "," << y;
        }
}

TEST_P(EachFill, AnEdgeAtTenAndAHalfGivesHalfCoverageThenFull) {
    // Over white: dest = ((255 * (255 - A) + 127) >> 8) + int(0 * A) for black paint.
    RasteriserCanvas canvas(16, 4);
    canvas.fill(Pixel32{255, 255, 255, 255});
    fillWith(GetParam(), canvas.context, rect(10.5f, 0, 16, 4));
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(canvas.at(9, y), (Pixel32{255, 255, 255, 255}));
        EXPECT_EQ(canvas.at(10, y).blue, (255 * (255 - 127) + 127) >> 8) << "A = 127";
        // Alpha does not come back to 255 even over an opaque background: half coverage truncates
        // to 127, the old alpha keeps (255 * 128 + 127) >> 8 = 127, and the sum is 254.
        EXPECT_EQ(canvas.at(10, y).alpha, 127 + ((255 * 128 + 127) >> 8));
        for (int32_t x = 11; x < 16; ++x)
            EXPECT_EQ(canvas.at(x, y), (Pixel32{0, 0, 0, 255})) << x;
    }
}

TEST_P(EachFill, APolygonCoveringTheBufferPaintsItsLastRowAndColumn) {
    RasteriserCanvas canvas(8, 8);
    // The square overhangs the buffer by one pixel on every side, so the last row and column are
    // reached only if clipping ends at 8 and not at 7.
    fillWith(GetParam(), canvas.context, rect(-1, -1, 9, 9));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(canvas.at(x, y).alpha, 255) << x << "," << y;
}

TEST(AM_Rasteriser, NormalCompositingFollowsTheRoundedFormula) {
    struct Case {
        float k;      // red component of the paint
        float alpha;  // paint alpha
        uint8_t dest; // red and alpha bytes before
        uint8_t red;  // expected red after: ((d * (255 - A) + 127) >> 8) + int(k * A)
        uint8_t alphaOut;
    };
    // Third row: A = int(0.5 * 255) = 127, the old 100 keeps (12800 + 127) >> 8 = 50, and red and
    // alpha both become 177. Fourth row: A = 204, the old 255 keeps 51, and red becomes 51 +
    // int(40.8) = 91 while alpha returns to 51 + 204 = 255.
    const Case cases[] = {
        {1.0f, 1.0f, 0, 255, 255},
        {0.5f, 1.0f, 200, 127, 255},
        {1.0f, 0.5f, 100, ((100 * 128 + 127) >> 8) + 127, 127 + ((100 * 128 + 127) >> 8)},
        {0.2f, 0.8f, 255, ((255 * 51 + 127) >> 8) + int(0.2f * 204.0f), 255},
    };
    for (const Case& c : cases) {
        RasteriserCanvas canvas(4, 4);
        canvas.fill(Pixel32{0, 0, c.dest, c.dest});
        canvas.context.setPaintColour(c.k, 0, 0, c.alpha);
        const auto square = rect(1, 1, 2, 2);
        canvas.context.fillPolygon(square.data(), 4, nullptr);
        EXPECT_EQ(canvas.at(1, 1).red, c.red) << c.k << " " << c.alpha << " " << int(c.dest);
        EXPECT_EQ(canvas.at(1, 1).alpha, c.alphaOut);
    }
}

// The filling rule counts windings and paints where the count is not zero. At (4, 4) two contours
// of the same direction add up to 2, while opposite ones cancel to 0; (1, 1) lies in the outer one
// alone and is painted both times.
TEST(AM_Rasteriser, SameDirectionContoursMergeAndOppositeOnesCutAHole) {
    const std::vector<AM_Point> outer = rect(0, 0, 8, 8);
    for (bool opposite : {false, true}) {
        std::vector<AM_Point> points = outer;
        // The marker ends the outer contour. Without it the inner points would carry on the same
        // outline, joined to it by extra edges.
        points.push_back(kBreakMarker);
        const auto inner = rect(2, 2, 6, 6);
        for (AM_Point p : opposite ? reversed(inner) : inner)
            points.push_back(p);
        RasteriserCanvas canvas(8, 8);
        canvas.context.fillPolygon(points.data(), count(points), nullptr);
        EXPECT_EQ(canvas.at(4, 4).alpha, opposite ? 0 : 255) << opposite;
        EXPECT_EQ(canvas.at(1, 1).alpha, 255);
    }
}

TEST(AM_Rasteriser, ThePointListIsOnlyRead) {
    RasteriserCanvas canvas(8, 8);
    std::vector<AM_Point> points = rect(1, 1, 5, 5);
    points.reserve(8);
    // The copy is taken after reserve and before either call, so the comparison covers both the
    // fill and the stroke.
    const std::vector<AM_Point> before = points;
    canvas.context.fillPolygon(points.data(), count(points), nullptr);
    canvas.context.strokePolyline(points.data(), count(points), 1, true);
    EXPECT_EQ(points, before);
}

TEST(AM_Rasteriser, APaintAlphaBelowOneLevelDrawsNothing) {
    RasteriserCanvas canvas(4, 4);
    // 0.9 / 255 scaled to a byte is 0.9, which truncates to 0, so even a fully covered pixel
    // receives no paint.
    canvas.context.setPaintColour(1, 1, 1, 0.9f / 255.0f);
    const auto square = rect(0, 0, 4, 4);
    canvas.context.fillPolygon(square.data(), 4, nullptr);
    EXPECT_EQ(canvas.at(1, 1), Pixel32{});
}

TEST(AM_Rasteriser, TheClipAndTheOriginPlaceTheFill) {
    RasteriserCanvas canvas(10, 10);
    // A position and a size, so the clip spans 2 to 5 in both directions. It is set while the
    // origin is still zero, and the expected pixels show that the later setOrigin moves the
    // polygon but not the clip.
    AM_Rect clip{2, 2, 4, 4};
    canvas.context.setClipRect(&clip);
    canvas.context.setOrigin(1, 0);
    const auto square = rect(0, 0, 10, 10);
    canvas.context.fillPolygon(square.data(), 4, nullptr);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(canvas.at(x, y).alpha, x >= 2 && x < 6 && y >= 2 && y < 6 ? 255 : 0) << x << "," << y;
}

// In this mode the polygon acts as a mask on what is already there: pixels it does not cover are
// cleared, even though they lie outside the shape being filled.
TEST(AM_Rasteriser, AlphaModeKeepsTheBufferOnlyInsideThePolygon) {
    RasteriserCanvas canvas(8, 8);
    canvas.fill(Pixel32{10, 20, 30, 200});
    canvas.context.setBlendMode(static_cast<int32_t>(BlendMode::alpha));
    const auto square = rect(2, 2, 4, 4);
    canvas.context.fillPolygon(square.data(), 4, nullptr);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 4 && y >= 2 && y < 4;
            // Inside, each byte times 255: (byte * 255 + 127) >> 8.
            const Pixel32 expected = inside ? Pixel32{10, 20, 30, (200 * 255 + 127) >> 8} : Pixel32{};
            EXPECT_EQ(canvas.at(x, y), expected) << x << "," << y;
        }
}

TEST(AM_Rasteriser, OtherBlendModesGoThroughPixel32) {
    RasteriserCanvas canvas(4, 4);
    canvas.fill(Pixel32{100, 100, 100, 255});
    canvas.context.setPaintColour(0.5f, 0.5f, 0.5f, 1);
    canvas.context.setBlendMode(static_cast<int32_t>(BlendMode::multiply));
    const auto square = rect(0, 0, 4, 4);
    canvas.context.fillPolygon(square.data(), 4, nullptr);
    Pixel32 expected{100, 100, 100, 255};
    // The source is the paint as a packed pixel: 0.5 truncates to 0x7F and the top byte is the
    // full alpha. With three equal colour bytes their order has no influence on the result.
    expected.blend(0xFF7F7F7Fu, static_cast<int32_t>(BlendMode::multiply));
    EXPECT_EQ(canvas.at(2, 2), expected);
}

// Rows are coloured by their place in the polygon's height. Row 50 has its centre at 50.5 of 100,
// so red is about 0.495 * 255 = 126; the tolerance of 3 leaves room for rounding.
TEST(AM_Rasteriser, AVerticalGradientRunsFromThePolygonsTopToItsBottom) {
    RasteriserCanvas canvas(4, 100);
    AM_Colour gradient(nullptr, "g", 0xFF0000FFu);
    auto* stop = new AM_Colour(nullptr, "g2", 0x0000FFFFu);
    stop->setLocation(1);
    gradient.add(stop);
    canvas.context.setPaintColour(&gradient);
    const auto tall = rect(0, 0, 4, 100);
    canvas.context.fillPolygon(tall.data(), 4, nullptr);
    EXPECT_GT(canvas.at(1, 0).red, 250);
    EXPECT_LT(canvas.at(1, 0).blue, 5);
    EXPECT_GT(canvas.at(1, 99).blue, 250);
    EXPECT_NEAR(canvas.at(1, 50).red, 127, 3);
}

// Sampling at the centre gives column 0 the position 0.5, hence int(12.75) = 12, and column 9 the
// position 9.5, hence int(242.25) = 242. Sampling at left edges would give 0 and 229.
TEST(AM_Rasteriser, AShaderColoursEachPixelByItsCentre) {
    struct ByColumn : PathShader {
        void shade(float x, float, AM_Colour& colour) override { colour.setRGBAFloat(x / 10.0f, 0, 0, 1); }
    } shader;
    RasteriserCanvas canvas(10, 2);
    const auto strip = rect(0, 0, 10, 2);
    canvas.context.fillPolygon(strip.data(), 4, &shader);
    EXPECT_EQ(canvas.at(0, 0).red, int(0.05f * 255));
    EXPECT_EQ(canvas.at(9, 1).red, int(0.95f * 255));
}

TEST(AM_Rasteriser, ManySteepEdgesGiveTheSameImageThroughTheColumnSweep) {
    // A comb of 60 teeth: 120 steep edges, where the sweeps cross the edges at right angles to each other.
    std::vector<AM_Point> comb;
    // Each tooth side drops 37.5 rows while moving one pixel across, so its coverage changes
    // slowly from row to row. The two points after the loop close the comb along y = 39.5, which
    // leaves the last row partly covered.
    for (int32_t i = 0; i < 60; ++i) {
        comb.push_back({i * 2.0f + 0.3f, 1.0f});
        comb.push_back({i * 2.0f + 1.3f, 38.5f});
    }
    comb.push_back({120, 39.5f});
    comb.push_back({0, 39.5f});
    RasteriserCanvas byRows(124, 40);
    RasteriserCanvas byColumns(124, 40);
    byRows.context.fillPolygon(comb.data(), count(comb), nullptr);
    byColumns.context.fillPolygonScanline(comb.data(), count(comb));
    // One level of difference is allowed, because slanted edges are summed along different axes
    // and may round differently.
    for (int32_t i = 0; i < 124 * 40; ++i)
        ASSERT_NEAR(byRows.context.getPixel32()[i].alpha, byColumns.context.getPixel32()[i].alpha, 1) << i;
}

TEST(AM_Rasteriser, TheThreeFillsAgreeOnRandomPolygons) {
    // The fixed seed repeats the same polygons from run to run with a given standard library, so a
    // failing trial number can be reproduced.
    std::mt19937 random(7);
    // The range passes the 40-pixel canvas by 5 on each side, so vertices can fall outside it, and
    // seven random points can make outlines that cross themselves.
    std::uniform_real_distribution<float> coordinate(-5, 45);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<AM_Point> polygon;
        for (int i = 0; i < 7; ++i)
            polygon.push_back({coordinate(random), coordinate(random)});
        RasteriserCanvas rows(40, 40), columns(40, 40), coverage(40, 40);
        fillWith(Fill::rows, rows.context, polygon);
        fillWith(Fill::columns, columns.context, polygon);
        fillWith(Fill::coverage, coverage.context, polygon);
        for (int32_t i = 0; i < 40 * 40; ++i) {
            // The row fill is the reference for the other two, which may therefore differ from
            // each other by up to two levels.
            const int a = rows.context.getPixel32()[i].alpha;
            ASSERT_NEAR(a, columns.context.getPixel32()[i].alpha, 1) << trial << " pixel " << i;
            ASSERT_NEAR(a, coverage.context.getPixel32()[i].alpha, 1) << trial << " pixel " << i;
        }
    }
}

TEST(AM_Rasteriser, APolygonBeyondTheEdgeTableIsRefusedWithALogLine) {
    RasteriserCanvas canvas(64, 64);
    std::vector<AM_Point> zigzag;
    // The loop makes kMaxEdges + 2 points, and so kMaxEdges + 1 edges between neighbours even
    // before the closing one. Alternating y between 0 and 60 keeps those edges from being
    // horizontal.
    for (int32_t i = 0; i <= AM_Rasteriser::kMaxEdges + 1; ++i)
        zigzag.push_back({i * 0.001f, static_cast<float>(i % 2) * 60});
    // The capture has to exist before the fill to receive its message. The empty pixel afterwards
    // shows that the polygon is dropped as a whole, not drawn with the edges that fit.
    LogCapture log;
    canvas.context.fillPolygon(zigzag.data(), count(zigzag), nullptr);
    EXPECT_TRUE(log.contains("edges not drawn"));
    EXPECT_EQ(canvas.at(0, 30), Pixel32{});
}

TEST(AM_Rasteriser, ABufferWiderThanTheWorkLineIsPaintedUpToItWithALogLine) {
    RasteriserCanvas canvas(AM_Rasteriser::kMaxLine + 100, 2);
    const auto strip = rect(0, 0, AM_Rasteriser::kMaxLine + 100.0f, 2);
    LogCapture log;
    canvas.context.fillPolygon(strip.data(), 4, nullptr);
    // The message holds the limit as digits, whereas the pixel checks use kMaxLine, so a change of
    // the constant has to be carried over here.
    EXPECT_TRUE(log.contains("cut at 4096"));
    EXPECT_EQ(canvas.at(AM_Rasteriser::kMaxLine - 1, 1).alpha, 255);
    EXPECT_EQ(canvas.at(AM_Rasteriser::kMaxLine, 1).alpha, 0);
}

// Inside the loop nothing is compared: getting through each combination is the result. The 0 x 0
// canvas covers a buffer without pixels.
TEST(AM_Rasteriser, HostileCoordinatesAndSizesNeverCrash) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The values fail in different ways: 3e38 is itself a valid float, but the distance from -3e38
    // to 3e38 overflows to infinity. The last two lists hold contours with no point or a single
    // one.
    const std::vector<std::vector<AM_Point>> polygons = {
        {{nan, 0}, {5, 5}, {0, 5}},
        {{0, 0}, {1e30f, 3}, {-1e30f, 5}},
        {{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}},
        {{inf, 0}, {0, inf}, {-inf, -inf}},
        {{3e38f, 1}, {3e38f, 2}, {-3e38f, 1.5f}},
        {kBreakMarker, kBreakMarker},
        {{1, 1}, kBreakMarker},
    };
    for (auto [w, h] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{7, 3}}) {
        for (const auto& polygon : polygons)
            for (Fill fill : {Fill::rows, Fill::columns, Fill::coverage}) {
                RasteriserCanvas canvas(w, h);
                fillWith(fill, canvas.context, polygon);
                canvas.context.strokePolyline(polygon.data(), count(polygon), 2, true);
                // Set after the first fill and the stroke, so those run with a usable scale and
                // only the second fill meets one that is not a number.
                canvas.context.setScale(nan, 0, 0);
                fillWith(fill, canvas.context, polygon);
            }
    }
    RasteriserCanvas canvas(8, 8);
    // Surviving is not enough for finite coordinates: a square this large still has to cover the
    // buffer up to its last pixel.
    const auto huge = rect(-1e30f, -1e30f, 1e30f, 1e30f);
    canvas.context.fillPolygon(huge.data(), 4, nullptr);
    EXPECT_EQ(canvas.at(7, 7).alpha, 255);
}

TEST(AM_Rasteriser, PaintComponentsOutsideTheUnitRangeAreLimited) {
    RasteriserCanvas canvas(4, 4);
    canvas.context.setPaintColour(NAN, 2.0f, -1.0f, 5.0f);
    const auto square = rect(0, 0, 4, 4);
    canvas.context.fillPolygon(square.data(), 4, nullptr);
    // Not a number counts as 0, 2 is cut to 1, -1 is raised to 0 and the alpha of 5 is cut to 1,
    // which leaves opaque green.
    EXPECT_EQ(canvas.at(1, 1), (Pixel32{0, 255, 0, 255}));
    canvas.context.setPaintColour(1, 1, 1, NAN);
    // The second fill runs over the green of the first, so white paint getting through would show.
    canvas.context.fillPolygonCoverage(square.data(), 4);
    EXPECT_EQ(canvas.at(1, 1), (Pixel32{0, 255, 0, 255})) << "alpha that is not a number paints nothing";
}

} // namespace

// Rectangles, frames and the strokes of horizontal and vertical lines cover each pixel by the product of
// its overlaps, in whole 1/256ths: the row sweep (which takes such shapes by their columns, its cells and
// spans made once for each band of lines that no edge's end divides) and the column sweep (which walks
// every edge) must give the same bytes, over a background, opaque and translucent, at whole and fractional
// places and scales, inside a clip, and reaching past the buffer on every side.
TEST(AM_Rasteriser, AxisAlignedShapesGiveTheColumnSweepsPixelsExactly) {
    struct Case {
        AM_Rect box;
        float strokeWidth; // 0: the rectangle filled
        float scale;
    };
    // {10.1, 2, 0.3, 15.5} stays within one pixel column and ends halfway down row 17, where
    // coverage is 0.3 * 0.5 = 0.15. {3.3, 4.4, 12.6, 7.7} at scale 2 ends at y = 24.2, just past
    // the 24 rows of the canvas.
    const Case cases[] = {
        {{2.5f, 3.5f, 20, 13.2f}, 1, 1},
        {{2.5f, 3.5f, 20, 13.2f}, 1.2f, 1},
        {{1.3f, 2.7f, 17.4f, 9.9f}, 0.8f, 2},
        {{0.5f, 0.5f, 29, 19}, 1, 1.5f},
        {{-3.25f, 4.6f, 40, 7}, 1, 1},
        {{5.1f, -2.2f, 6, 30}, 2.5f, 1},
        {{3.3f, 4.4f, 12.6f, 7.7f}, 0, 1},
        {{3.3f, 4.4f, 12.6f, 7.7f}, 0, 2},
        {{-1, -1, 40, 30}, 0, 1.5f},
        {{10.1f, 2, 0.3f, 15.5f}, 0, 1},
        {{3, 4, 20, 12}, 0, 1},
        {{3, 4, 10, 6}, 0, 2},
        {{2.5f, 3.5f, 24, 1}, 1, 1},
        {{2.5f, 3.5f, 9, 7}, 1, 2},
        {{4, 2, 1, 1}, 0, 1},
        {{6, 5, 3, 2}, 2, 1},
        {{0, 0, 32, 24}, 0, 1},
        {{7.5f, -4.5f, 2, 40}, 1, 1},
    };
    const float colours[][4] = {{0.9f, 0.6f, 0.3f, 0.7f}, {0.2f, 0.9f, 0.5f, 1}};
    const AM_Rect clips[] = {{0, 0, 32, 24}, {6, 3, 12, 9}};
    for (const Case& c : cases)
        for (const float* colour : colours)
            for (const AM_Rect& clip : clips) {
                // The fifth corner repeats the first for the stroker, which gets a closed line; a
                // plain fill takes four, because fills close the outline themselves.
                const AM_Point corners[5] = {{c.box.x, c.box.y},
                                             {c.box.x, c.box.y + c.box.height},
                                             {c.box.x + c.box.width, c.box.y + c.box.height},
                                             {c.box.x + c.box.width, c.box.y},
                                             {c.box.x, c.box.y}};
                std::vector<AM_Point> shape(corners, corners + 4);
                if (c.strokeWidth > 0) {
                    const AM_Stroker::Outline o = AM_Stroker::outline(corners, 5, c.strokeWidth, true);
                    // Copied into shape so that both sweeps read the same points.
                    shape.assign(o.points, o.points + o.count);
                }
                // The clip in user units, on whole device pixels at every scale of the table.
                const AM_Rect userClip{clip.x / c.scale, clip.y / c.scale, clip.width / c.scale,
                                       clip.height / c.scale};
                RasteriserCanvas rows(32, 24), columns(32, 24);
                for (RasteriserCanvas* canvas : {&rows, &columns}) {
                    canvas->fill(Pixel32{40, 80, 120, 255});
                    canvas->context.setScale(c.scale, 0, 0);
                    canvas->context.setPaintColour(colour[0], colour[1], colour[2], colour[3]);
                    canvas->context.setClipRect(&userClip);
                }
                rows.context.fillPolygon(shape.data(), count(shape), nullptr);
                columns.context.fillPolygonScanline(shape.data(), count(shape));
                // The first pixel that differs, if any (one assertion a case keeps the table quick).
                int32_t i = 0;
                // The bound is tested first, so the scan stops at the end of the buffer, and i
                // reaches 32 * 24 only if whole pixels, alpha included, are identical.
                while (i < 32 * 24 && rows.context.getPixel32()[i] == columns.context.getPixel32()[i])
                    ++i;
                ASSERT_EQ(i, 32 * 24)
                    << "box " << c.box.x << "," << c.box.y << " " << c.box.width << "x" << c.box.height
                    << " width " << c.strokeWidth << " scale " << c.scale << " alpha " << colour[3]
                    << " clip " << clip.x << " pixel " << i % 32 << "," << i / 32;
            }
}
