/*
 * Checks the AGG drawing context by the pixels it leaves behind: a test sets scale, clip and
 * colour, draws, and reads the buffer back. Where the expected pixels are hard to write down, the
 * same shape is rendered straight through the engine into a second buffer and the two are
 * compared. Image copies are checked against small patterns in which neighbouring pixels differ,
 * and text by the columns that carry ink. Several tests also pass NaN or huge rectangles and
 * radii, which must not reach an integer conversion unguarded. The font size is shared between
 * contexts, so the text fixture sets it anew for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_primitives.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "support/LogCapture.h"
#include "support/RecordingSink.h"

namespace {

// Rows are found through the stride, counted in pixels. There is no range check, so x and y must
// lie inside the buffer.
Pixel32 at(const AM_Context& c, int32_t x, int32_t y) {
    return c.getPixel32()[y * c.getStride() + x];
}

// The engine drawing straight into a buffer of its own, as the back end is expected to.
struct DirectAgg {
    // The buffer keeps a pointer into the vector, so the vector must be declared, and thereby
    // initialised, first. A copy of this struct would still draw into the original's pixels.
    DirectAgg(int32_t w, int32_t h) : pixels(size_t(w) * h * 4, 0), buffer(pixels.data(), w, h, w * 4) {}
    // A stroke width of 0 fills the path itself; a positive one fills the outline that the stroke
    // converter builds around it.
    void render(agg::path_storage& path, double strokeWidth, agg::rgba8 colour) {
        agg::pixfmt_bgra32 format(buffer);
        agg::renderer_base<agg::pixfmt_bgra32> renderer(format);
        agg::rasterizer_scanline_aa<> rasteriser;
        agg::scanline_u8 scanline;
        if (strokeWidth > 0) {
            agg::conv_stroke<agg::path_storage> stroke(path);
            stroke.width(strokeWidth);
            rasteriser.add_path(stroke);
        } else {
            rasteriser.add_path(path);
        }
        agg::render_scanlines_aa_solid(rasteriser, scanline, renderer, colour);
    }
    std::vector<uint8_t> pixels;
    agg::rendering_buffer buffer;
};

// A straight-alpha test image whose pixel (x, y) is (x, y, 100 + x, alpha).
std::vector<Pixel32> pattern(int32_t w, int32_t h, uint8_t alpha) {
    // Rows are stored without gaps, so the stride of the image is w. Pixel32 lists blue, green,
    // red, alpha, which makes x the blue and 100 + x the red value.
    std::vector<Pixel32> image;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.push_back(Pixel32{uint8_t(x), uint8_t(y), uint8_t(100 + x), alpha});
    return image;
}

} // namespace

TEST(AM_AGG_Context, AnOffscreenContextStartsTransparentWithItsWholeClip) {
    AM_AGG_Context c(100, 50);
    EXPECT_EQ(c.getWidth(), 100);
    EXPECT_EQ(c.getHeight(), 50);
    EXPECT_EQ(c.getScale(), 1.0f);
    AM_Rect clip;
    EXPECT_EQ(*c.getClipRect(&clip), (AM_Rect{0, 0, 100, 50}));
    for (int32_t i = 0; i < 100 * 50; ++i)
        ASSERT_EQ(c.getPixel32()[i], Pixel32{});
    EXPECT_TRUE(c.isValid());
    EXPECT_EQ(c.getKind(), 4);
}

TEST(AM_AGG_Context, ResizingClearsAndReplacesTheMapOnlyForAnotherSize) {
    AM_AGG_Context c(10, 10);
    const uint8_t* before = c.getPixelMap().getPixels();
    // A marked pixel shows whether the buffer was cleared: setting the same size must wipe it but
    // keep the allocation.
    c.getPixel32()[0] = Pixel32{1, 1, 1, 1};
    c.setSize(10, 10);
    EXPECT_EQ(c.getPixelMap().getPixels(), before);
    EXPECT_EQ(at(c, 0, 0), Pixel32{});
    c.setSize(20, 5);
    EXPECT_EQ(c.getWidth(), 20);
    EXPECT_EQ(c.getPixels(), c.getPixelMap().getPixels());
    LogCapture log;
    // Neither a NaN nor a billion pixels can be a width; both calls must leave the 20 pixel wide
    // buffer in place.
    c.setBufferRect(0, 0, NAN, 4);
    c.setBufferRect(0, 0, 1e9f, 4);
    EXPECT_EQ(c.getWidth(), 20);
    EXPECT_TRUE(log.contains("refused"));
}

// A view's buffer reaches from the view's corner to the far corner of its bounds at the scale; a buffer
// that already does is kept with its pixels, one that cannot exist leaves the old buffer as it was.
TEST(AM_AGG_Context, ABufferReachesToTheFarCornerOfTheBounds) {
    using Reach = AM_AGG_Context::Reach;
    AM_AGG_Context c(1, 1);
    struct Case {
        AM_Rect bounds;
        float scale;
        Reach reach;
        int32_t width, height;
    };
    // The cases share one context and depend on their order: an Unchanged or Unreachable row
    // expects the size left by the row before. The far corner is scaled and rounded up, so (10 +
    // 30.2) * 2 = 80.4 gives 81 columns and (20 + 40) * 2 gives 120 rows. Bounds from -5 with
    // width 4 end at -1, where no buffer can reach.
    const Case cases[] = {
        {{10, 20, 30, 40}, 1, Reach::Resized, 40, 60},
        {{10, 20, 30, 40}, 1, Reach::Unchanged, 40, 60},
        {{10, 20, 30.2f, 40}, 2, Reach::Resized, 81, 120},
        {{10, 20, 30.2f, 40}, 2, Reach::Unchanged, 81, 120},
        {{10, 20, NAN, 40}, 2, Reach::Unreachable, 81, 120},
        {{10, 20, 1e9f, 40}, 1, Reach::Unreachable, 81, 120},
        {{-5, 0, 4, 10}, 1, Reach::Unreachable, 81, 120},
    };
    for (const Case& k : cases) {
        // The mark is set again for each case, since only a resize may clear it.
        c.getPixel32()[0] = Pixel32{1, 1, 1, 1};
        EXPECT_EQ(c.reachTo(k.bounds, k.scale), k.reach) << k.bounds.width << " at " << k.scale;
        EXPECT_EQ(c.getWidth(), k.width);
        EXPECT_EQ(c.getHeight(), k.height);
        EXPECT_EQ(at(c, 0, 0) == Pixel32{}, k.reach == Reach::Resized);
    }
}

TEST(AM_AGG_Context, DrawLineMatchesADirectEngineRender) {
    AM_AGG_Context c(40, 30);
    // The buffer's corner is taken off before scaling, so x = 7.3 lands at (7.3 - 5) * 1.5 = 3.45.
    // The line width scales as well, 2.5 * 1.5 = 3.75.
    c.setBufferRect(5, 0, 40, 30);
    c.setScale(1.5f, 0, 0);
    c.setPaintColour(0.8f, 0.2f, 0.4f, 0.9f);
    const AM_Rect all{-100, -100, 1000, 1000};
    c.setClipRect(&all);
    const AM_Point a{7.3f, 3.1f}, b{26.2f, 17.7f};
    c.drawLine(&a, &b, 2.5f);

    DirectAgg direct(40, 30);
    agg::path_storage path;
    path.move_to((7.3f - 5) * 1.5f, 3.1f * 1.5f);
    path.line_to((26.2f - 5) * 1.5f, 17.7f * 1.5f);
    // The paint components times 255: 0.8 gives 204, 0.2 gives 51, 0.4 gives 102, and 0.9 gives
    // 229.5, rounded up to 230.
    direct.render(path, 2.5f * 1.5f, agg::rgba8(204, 51, 102, 230));
    // The same engine calls; the coverage of a few edge pixels may round one level apart.
    for (size_t i = 0; i < direct.pixels.size(); ++i)
        ASSERT_NEAR(c.getPixels()[i], direct.pixels[i], 1) << "byte " << i;
}

TEST(AM_AGG_Context, FillArcMatchesADirectEngineRenderAndAFullDiscIsAliased) {
    AM_AGG_Context c(40, 40);
    c.setPaintColour(0, 0, 1, 1);
    const AM_Point centre{20, 20};
    c.fillArc(&centre, 4, 15, 30, 100);

    DirectAgg direct(40, 40);
    agg::path_storage path;
    // The sweep from 30 to 100 degrees is cut into 35 steps of 2 degrees. The comparison is byte
    // for byte, so the context has to place its points at the same angles.
    const int m = 35;
    const double start = 30 * M_PI / 180, step = 70 * M_PI / 180 / m;
    // Angles run counter-clockwise from the right; the sine is subtracted because y grows
    // downwards.
    path.move_to(20 + 4 * std::cos(start), 20 - 4 * std::sin(start));
    for (int k = 0; k <= m; ++k)
        path.line_to(20 + 15 * std::cos(start + k * step), 20 - 15 * std::sin(start + k * step));
    // The inner arc runs back to k = 1 only, because the point for k = 0 is where the path began.
    for (int k = m; k >= 1; --k)
        path.line_to(20 + 4 * std::cos(start + k * step), 20 - 4 * std::sin(start + k * step));
    path.close_polygon();
    direct.render(path, 0, agg::rgba8(0, 0, 255, 255));
    EXPECT_EQ(0, std::memcmp(c.getPixels(), direct.pixels.data(), direct.pixels.size()));

    AM_AGG_Context disc(40, 40);
    disc.setPaintColour(1, 1, 1, 1);
    // An inner radius of 0 with a full turn takes the aliased disc route. The tiny inner radius of
    // 0.001 further down makes nearly the same shape a ring, which has to come out anti-aliased.
    disc.fillArc(&centre, 0, 10, 0, 360);
    for (int32_t i = 0; i < 40 * 40; ++i) {
        const uint8_t a = disc.getPixel32()[i].alpha;
        ASSERT_TRUE(a == 0 || a == 255) << "aliased: " << int(a);
    }
    AM_AGG_Context sector(40, 40);
    sector.setPaintColour(1, 1, 1, 1);
    sector.fillArc(&centre, 0.001f, 10, 0, 360);
    int partial = 0;
    // Counts the pixels whose alpha is neither 0 nor 255, the partly covered ones.
    for (int32_t i = 0; i < 40 * 40; ++i)
        partial += sector.getPixel32()[i].alpha % 255 != 0;
    EXPECT_GT(partial, 0) << "anti-aliased";
}

TEST(AM_AGG_Context, AFullDiscMatchesTheEnginesEllipseWhereItsArithmeticHolds) {
    // The engine's own ellipse is right below 1024 pixels; from there its 32-bit terms overflow.
    for (const int radius : {0, 1, 2, 3, 7, 30, 99, 250}) {
        AM_AGG_Context c(520, 520);
        c.setPaintColour(1, 1, 1, 1);
        const AM_Point centre{260, 260};
        // The extra quarter pixel must not change the result: a radius of 7.25 draws the same disc
        // as the engine's ellipse of radius 7. The largest radius, 250, still fits whole around
        // the centre 260 of the 520 pixel buffer.
        c.fillArc(&centre, 0, float(radius) + 0.25f, 0, 360);
        std::vector<uint8_t> direct(520 * 520 * 4, 0);
        agg::rendering_buffer buffer(direct.data(), 520, 520, 520 * 4);
        agg::pixfmt_bgra32 format(buffer);
        agg::renderer_base<agg::pixfmt_bgra32> renderer(format);
        agg::renderer_primitives<agg::renderer_base<agg::pixfmt_bgra32>> primitives(renderer);
        primitives.fill_color(agg::rgba8(255, 255, 255, 255));
        primitives.solid_ellipse(260, 260, radius, radius);
        EXPECT_EQ(0, std::memcmp(c.getPixels(), direct.data(), direct.size())) << "radius " << radius;
    }
}

TEST(AM_AGG_Context, FullDiscsOfAnyRadiusDrawTheirEdgeOrNothing) {
    // The circle's right edge crosses a 64 x 64 buffer: each row must be lit from the left up to the
    // circle's edge (within a pixel), however large the radius.
    const struct {
        float radius;
        bool drawn;
    } cases[] = {{1023, true}, {1024, true}, {5000, true}, {75854, true},
                 {1e6f, true}, {NAN, false}, {-20, false}, {1.5e6f, false}};
    for (const auto& k : cases) {
        AM_AGG_Context c(64, 64);
        c.setPaintColour(1, 1, 1, 1);
        // Moving the centre left by the radius keeps the right edge at x = 40 in row 32 for each
        // radius. For 1.5e6 this puts the centre itself beyond the coordinate limit, and nothing
        // is drawn.
        const AM_Point centre{40 - k.radius, 32};
        c.fillArc(&centre, 0, k.radius, 0, 360);
        for (int32_t y = 0; y < 64; ++y) {
            int32_t lit = 0;
            for (int32_t x = 0; x < 64; ++x)
                lit += at(c, x, y).alpha == 255;
            if (!k.drawn) {
                ASSERT_EQ(0, lit) << "radius " << k.radius << " row " << y;
                continue;
            }
            const double dy = y - 32;
            // Computed in double because the squares of large radii swamp a float: near 1e12
            // neighbouring floats are 65536 apart, so a dy * dy of at most 1024 would vanish.
            const double edge = double{centre.x} + std::sqrt(double{k.radius} * k.radius - dy * dy);
            // An edge at x = 40 lights the columns 0 to 40, which is 41 pixels, hence the added
            // one.
            EXPECT_NEAR(edge + 1, lit, 1.5) << "radius " << k.radius << " row " << y;
            EXPECT_EQ(255, at(c, 0, y).alpha) << "radius " << k.radius << " row " << y;
        }
    }
    // Beyond the coordinate limit a disc about a point inside covers the whole buffer.
    for (const float radius : {1.5e6f, 1e30f, INFINITY}) {
        AM_AGG_Context c(64, 64);
        c.setPaintColour(1, 1, 1, 1);
        // Same radius of 1.5e6 as in the table above, but with the centre inside the buffer, where
        // the whole of it lies within the disc.
        const AM_Point centre{10, 50};
        c.fillArc(&centre, 0, radius, 0, 360);
        for (int32_t i = 0; i < 64 * 64; ++i)
            ASSERT_EQ(255, c.getPixel32()[i].alpha) << "radius " << radius << " pixel " << i;
    }
}

TEST(AM_AGG_Context, ASectorOfManyTurnsIsTheRing) {
    // Under the nonzero fill many turns cover what one does; drawn turn by turn, a large ring over a large
    // buffer kept the editor busy for seconds.
    auto ring = [](float sweep) {
        auto c = std::make_unique<AM_AGG_Context>(64, 64);
        c->setPaintColour(1, 1, 1, 1);
        const AM_Point centre{32, 32};
        c->fillArc(&centre, 10, 25, 45, 45 + sweep);
        return c;
    };
    const auto once = ring(360);
    for (const float sweep : {720.0f, 36000.0f, 1e9f}) {
        const auto many = ring(sweep);
        EXPECT_EQ(0, std::memcmp(once->getPixels(), many->getPixels(), 64 * 64 * 4)) << sweep;
    }
    // This pixel is 20 above the centre and so between the two radii, while the centre lies in the
    // hole. Without these two checks, equal but empty buffers would pass.
    EXPECT_EQ(255, at(*once, 32, 12).alpha);
    EXPECT_EQ(0, at(*once, 32, 32).alpha);
}

TEST(AM_AGG_Context, FrameRectPixelsDrawsAOnePixelOutline) {
    AM_AGG_Context c(10, 10);
    c.setPaintColour(1, 1, 1, 1);
    const AM_Rect r{2, 2, 5, 4};
    c.frameRectPixels(&r);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            // The far edges are inclusive: x = 2 with width 5 puts the right side in column 7, and
            // y = 2 with height 4 puts the bottom in row 6. The outline therefore spans 6 x 5
            // pixels.
            const bool edge =
                ((y == 2 || y == 6) && x >= 2 && x <= 7) || ((x == 2 || x == 7) && y >= 2 && y <= 6);
            EXPECT_EQ(at(c, x, y).alpha, edge ? 255 : 0) << x << "," << y;
        }
}

TEST(AM_AGG_Context, RendererClipTable) {
    AM_AGG_Context c(100, 50);
    struct Case {
        AM_Rect r;
        bool inside;
    };
    // The result tells whether any of the rectangle overlaps the buffer. One from -50 with size 60
    // still reaches to 10, one from -30 with height 10 ends at -20. The 3e30 wide one covers
    // everything, so it has to be cut to the buffer before it becomes integers.
    for (const Case& k : {Case{{10, 10, 20, 20}, true}, Case{{-50, -50, 60, 60}, true},
                          Case{{200, 0, 10, 10}, false}, Case{{0, -30, 10, 10}, false},
                          Case{{NAN, 0, 10, 10}, false}, Case{{-1e30f, -1e30f, 3e30f, 3e30f}, true}})
        EXPECT_EQ(c.setRendererClip(&k.r), k.inside) << k.r.x << "," << k.r.y;
    // Outside: nothing the engine draws lands.
    const AM_Rect away{200, 200, 10, 10};
    // A clip wholly outside must block drawing, not be dropped in favour of the whole buffer; the
    // thick diagonal below would show that at once.
    c.setClipRect(&away);
    c.setPaintColour(1, 1, 1, 1);
    const AM_Point a{0, 0}, b{100, 50};
    c.drawLine(&a, &b, 5);
    for (int32_t i = 0; i < 100 * 50; ++i)
        ASSERT_EQ(c.getPixel32()[i], Pixel32{});
}

TEST(AM_AGG_Context, PresentCopiesTheInsidePartCountedFromTheBitmapsBottom) {
    AM_AGG_Context c;
    RecordingSink sink;
    c.setWindow(&sink);
    c.setBufferRect(0, 0, 100, 80);
    AM_Rect r{10, 20, 30, 15};
    c.present(&r, false);
    EXPECT_EQ(sink.calls, 0) << "no window taken before beginDraw";
    // The window is only taken over here, so presenting before it must not reach the sink.
    c.beginDraw();
    c.present(&r, false);
    ASSERT_EQ(sink.calls, 1);
    // The integer rectangles hold left, top, right and bottom, so 10 + 30 = 40 and 20 + 15 = 35.
    EXPECT_EQ(sink.device, (AM_IntRect{10, 20, 40, 35}));
    EXPECT_EQ(sink.source, (AM_IntRect{10, 20, 40, 35})) << "bitmap top = 80 - 20 - 15, turned top-down";
    // Reaches to 120 x 100 in a buffer of 100 x 80; both rectangles must be cut by the same
    // amount, or the picture would shift or stretch.
    AM_Rect partly{90, 70, 30, 30};
    c.present(&partly, true);
    EXPECT_EQ(sink.device, (AM_IntRect{90, 70, 100, 80}));
    EXPECT_EQ(sink.source, (AM_IntRect{90, 70, 100, 80}));
    // Converting a NaN or 1e30 to an integer is undefined in C++, so such rectangles have to be
    // handled before the conversion.
    for (AM_Rect hostile : {AM_Rect{NAN, 0, 10, 10}, AM_Rect{0, 0, 1e30f, 1e30f}, AM_Rect{200, 200, 5, 5}})
        c.present(&hostile, false);
}

TEST(AM_AGG_Context, DrawGraphicCopiesOrBlendsWhenTheSizeAgreesWithinAPixel) {
    const std::vector<Pixel32> opaque = pattern(6, 5, 255);
    AM_AGG_Context c(20, 20);
    const AM_PixelImage image{opaque.data(), 6, 5, 6, false};
    // One pixel larger than the 6 x 5 image each way, which still counts as the same size: the
    // pixels are copied one to one from the corner, not resampled.
    const AM_Rect oneLarger{3, 4, 7, 6};
    c.drawGraphic(image, &oneLarger);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            ASSERT_EQ(at(c, 3 + x, 4 + y), opaque[size_t(y * 6 + x)]);
    // Column 9 belongs to the rectangle but lies beyond the image, 3 + 6 = 9, and stays untouched.
    EXPECT_EQ(at(c, 9, 4), Pixel32{});

    // Blending: dest.k := ((A * src.k + 127) >> 8) + ((dest.k * (255 - A) + 127) >> 8).
    const std::vector<Pixel32> half = pattern(6, 5, 128);
    AM_AGG_Context b(20, 20);
    for (int32_t i = 0; i < 400; ++i)
        b.getPixel32()[i] = Pixel32{200, 200, 200, 255};
    b.drawGraphic(AM_PixelImage{half.data(), 6, 5, 6, true}, &oneLarger);
    // Source pixel (4, 2) has blue 4 and red 104 at alpha 128. Blue becomes (639 >> 8) + (25527 >>
    // 8) = 2 + 99 = 101, and red 52 + 99 = 151.
    const Pixel32 p = at(b, 3 + 4, 4 + 2);
    EXPECT_EQ(p.blue, ((128 * 4 + 127) >> 8) + ((200 * 127 + 127) >> 8));
    EXPECT_EQ(p.red, ((128 * 104 + 127) >> 8) + ((200 * 127 + 127) >> 8));
    // The source alpha is added whole, not weighted by itself: 128 + (32512 >> 8) = 128 + 127 =
    // 255, so an opaque background stays opaque.
    EXPECT_EQ(p.alpha, 128 + ((255 * 127 + 127) >> 8));

    LogCapture log;
    c.drawGraphic(AM_PixelImage{}, &oneLarger);
    EXPECT_TRUE(log.contains("Graphic is NULL"));
}

TEST(AM_AGG_Context, CopiesAreCutByTheClipAndTheBuffer) {
    const std::vector<Pixel32> opaque = pattern(6, 6, 255);
    const AM_PixelImage image{opaque.data(), 6, 6, 6, false};
    AM_AGG_Context c(10, 10);
    const AM_Rect clip{4, 4, 10, 10};
    c.setClipRect(&clip);
    // The clip starts two pixels further in than the image, so the first pixel shown at (4, 4) is
    // source (2, 2). Cutting must skip source pixels too, not slide the image along.
    const AM_Rect at2{2, 2, 6, 6};
    c.copyGraphic(image, &at2);
    EXPECT_EQ(at(c, 3, 3), Pixel32{});
    EXPECT_EQ(at(c, 4, 4), opaque[2 * 6 + 2]);
    EXPECT_EQ(at(c, 7, 7), opaque[5 * 6 + 5]);
    const AM_Rect outside{8, 8, 6, 6};
    c.copyGraphic(image, &outside); // mostly beyond the buffer
    EXPECT_EQ(at(c, 9, 9), opaque[1 * 6 + 1]);
    // Each drawing route does its own placing, so each gets the NaN, far-off and oversized
    // rectangles.
    for (AM_Rect hostile : {AM_Rect{NAN, NAN, 6, 6}, AM_Rect{-1e30f, 0, 6, 6}, AM_Rect{0, 0, 1e30f, 1e30f}}) {
        c.copyGraphic(image, &hostile);
        c.blendGraphic(image, &hostile);
        c.copyGraphic2x(image, &hostile);
        c.copyGraphic2_5x(image, &hostile);
        c.drawGraphic(image, &hostile);
        c.drawGraphicTransformed(image, &hostile, 30, 0.5f);
    }
}

TEST(AM_AGG_Context, TheEnlargedCopiesRepeatPixelsInTheirPatterns) {
    const std::vector<Pixel32> image = pattern(4, 4, 255);
    const AM_PixelImage source{image.data(), 4, 4, 4, false};
    AM_AGG_Context twice(20, 20);
    // The position is doubled along with the size: the image starts at (2, 2), each pixel fills a
    // 2 x 2 block, and the last one ends at (9, 9).
    const AM_Rect r{1, 1, 4, 4};
    twice.copyGraphic2x(source, &r);
    EXPECT_EQ(at(twice, 2, 2), image[0]);
    EXPECT_EQ(at(twice, 3, 3), image[0]);
    EXPECT_EQ(at(twice, 4, 2), image[1]);
    EXPECT_EQ(at(twice, 9, 9), image[15]);
    EXPECT_EQ(at(twice, 10, 10), Pixel32{});

    AM_AGG_Context c(20, 20);
    const AM_Rect origin{0, 0, 4, 4};
    c.copyGraphic2_5x(source, &origin);
    // Each 2 x 2 source block becomes 5 x 5 pixels. A and B are its upper pixels, C and D the
    // lower ones; image[4] starts the second row because the image is 4 wide. The middle row and
    // column are shared between neighbours.
    const char* rows[5] = {"AAABB", "AABBB", "ACADB", "CCDDD", "CCCDD"};
    const Pixel32 named[4] = {image[0], image[1], image[4], image[5]};
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(at(c, x, y), named[rows[y][x] - 'A']) << x << "," << y;
    EXPECT_EQ(at(c, 5, 0), image[2]) << "the next block starts at 2.5 times its position";
}

TEST(AM_AGG_Context, ResampledDrawingKeepsAUniformImageAndRotationTurnsIt) {
    std::vector<Pixel32> image(16 * 16, Pixel32{0, 0, 255, 255});
    for (int32_t x = 0; x < 16; ++x)
        image[size_t(x)] = Pixel32{255, 0, 0, 255}; // the top row blue
    const AM_PixelImage source{image.data(), 16, 16, 16, true};
    AM_AGG_Context c(60, 60);
    // Twice the size of the 16 x 16 image, too far off for a plain copy, so this goes through the
    // resampling.
    const AM_Rect r{10, 10, 32, 32};
    c.drawGraphic(source, &r);
    EXPECT_EQ(at(c, 26, 26), (Pixel32{0, 0, 255, 255}));
    EXPECT_GT(at(c, 26, 10).blue, 100);

    AM_AGG_Context turned(60, 60);
    turned.drawGraphicTransformed(source, &r, 90, 1);
    // A quarter turn moves the blue top row to a side column; the top centre turns red.
    EXPECT_GT(at(turned, 26, 12).red, 200);
    // Either side is accepted, so the direction of the turn is left open here.
    EXPECT_TRUE(at(turned, 11, 26).blue > 100 || at(turned, 40, 26).blue > 100);
    AM_AGG_Context faded(60, 60);
    faded.drawGraphicTransformed(source, &r, 0, 0.5f);
    // Half opacity acts as a weight of 128 out of 256, so a full alpha of 255 over an empty buffer
    // ends near 127.
    EXPECT_NEAR(at(faded, 26, 26).alpha, (128 * 255) >> 8, 2);
}

// A red disc with a soft edge on transparent black: resampled onto white, every pixel must lie between
// red and white (red full, green and blue equal). Filtering straight colours mixed the transparent
// pixels' black into the edge, a dark ring.
TEST(AM_AGG_Context, ResampledImagesHaveNoDarkFringe) {
    std::vector<Pixel32> disc(20 * 20, Pixel32{0, 0, 0, 0});
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const double d = std::hypot(x + 0.5 - 10, y + 0.5 - 10);
            // Full cover up to 7 pixels from the centre, falling to none at 8. At a distance of
            // 7.5 the cover is 0.5, stored as alpha 128.
            const double cover = std::clamp(8 - d, 0.0, 1.0);
            if (cover > 0) disc[size_t(y * 20 + x)] = Pixel32{0, 0, 255, uint8_t(cover * 255 + 0.5)};
        }
    const AM_PixelImage image{disc.data(), 20, 20, 20, true};
    const struct {
        const char* what;
        float scale, angle, opacity;
    } cases[] = {
        {"enlarged", 1.5f, 0, 1}, {"reduced", 0.7f, 0, 1}, {"turned", 1.5f, 30, 1}, {"faded", 1.5f, 0, 0.5f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        AM_AGG_Context c(40, 40);
        std::fill_n(c.getPixel32(), 40 * 40, Pixel32{255, 255, 255, 255});
        const AM_Rect rect{2, 2, 20 * k.scale, 20 * k.scale};
        // Without a turn or fading the plain drawing call is used, so the resampling is checked
        // through both entry points.
        if (k.angle == 0 && k.opacity == 1)
            c.drawGraphic(image, &rect);
        else
            c.drawGraphicTransformed(image, &rect, k.angle, k.opacity);
        int32_t touched = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const Pixel32 p = at(c, x, y);
                // Red and white both have full red, so any mix of them does too. Black blended in
                // from transparent pixels would pull it down.
                ASSERT_GE(p.red, 254) << x << ", " << y;
                ASSERT_LE(std::abs(int(p.green) - int(p.blue)), 1) << x << ", " << y;
                ASSERT_EQ(p.alpha, 255);
                // Counts the pixels visibly tinted by the disc; an untouched white buffer would
                // satisfy the checks above as well.
                touched += p.green < 250;
            }
        EXPECT_GT(touched, 20) << "the disc is drawn";
    }
    // An opacity that is not a number, or none, leaves the buffer as it is.
    for (const float opacity : {NAN, 0.0f, -1.0f}) {
        AM_AGG_Context c(40, 40);
        const AM_Rect rect{2, 2, 30, 30};
        c.drawGraphicTransformed(image, &rect, 10, opacity);
        for (int32_t i = 0; i < 40 * 40; ++i)
            ASSERT_EQ(c.getPixel32()[i], Pixel32{}) << opacity;
    }
}

TEST(AM_AGG_Context, DrawContextMapsTheRectangleIntoTheTargetsDevicePixels) {
    AM_AGG_Context layer(4, 4), target(20, 20);
    for (int32_t i = 0; i < 16; ++i)
        layer.getPixel32()[i] = Pixel32{10, 20, 30, 255};
    target.setScale(2, 0, 0);
    const AM_Rect r{1, 1, 2, 2}; // 2 x 2 user units = 4 x 4 device pixels at (2, 2)
    // The layer's own scale stays 1; the rectangle is read in the target's user units, so the 4 x
    // 4 layer fits its place exactly, covering device pixels 2 to 5.
    layer.drawContext(&target, &r, 1);
    EXPECT_EQ(at(target, 2, 2), (Pixel32{10, 20, 30, 255}));
    EXPECT_EQ(at(target, 5, 5), (Pixel32{10, 20, 30, 255}));
    EXPECT_EQ(at(target, 6, 6), Pixel32{});
}

// Text through the context: the real face (Vera, selected as the skin's font), monochrome unless asked.
class AM_AGG_ContextText : public testing::Test {
protected:
    // The size is set for each test because it outlives a context: another test may have left it
    // at 24.
    AM_AGG_ContextText() {
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
        context.setFont(&vera);
        context.setFontSize(12);
        context.setPaintColour(1, 1, 1, 1);
    }
    // The first and last columns with ink, or -1 / -1.
    static std::pair<int32_t, int32_t> inkedColumns(const AM_Context& c) {
        int32_t first = -1, last = -1;
        for (int32_t y = 0; y < c.getHeight(); ++y)
            for (int32_t x = 0; x < c.getWidth(); ++x)
                if (at(c, x, y).alpha != 0) {
                    first = first < 0 ? x : std::min(first, x);
                    last = std::max(last, x);
                }
        return {first, last};
    }
    // Declared before the context, which is given its address, so the font is destroyed after it.
    AM_Font vera{nullptr, "Vera", std::filesystem::path(WENDELGRAM_TEST_FONTS) / "Vera.ttf"};
    AM_AGG_Context context{240, 60};
};

TEST_F(AM_AGG_ContextText, AlignmentPlacesTheInkInTheRectangle) {
    const auto width = static_cast<int32_t>(context.getTextWidth("Feedback"));
    ASSERT_GT(width, 30);
    struct Case {
        int32_t alignment;
        int32_t start;
    };
    const AM_Rect box{10, 5, 200, 20};
    // Alignment 0 starts at the left edge 10, 1 centres the text in the 200 units, and 2 ends it
    // at the right edge, 10 + 200 = 210.
    for (const Case& k : {Case{0, 10}, Case{1, 10 + (200 - width) / 2}, Case{2, 210 - width}}) {
        // Ink left from the case before would widen the measured columns.
        context.clear();
        context.drawText("Feedback", &box, k.alignment, false);
        const auto [first, last] = inkedColumns(context);
        // Glyphs have side bearings of a pixel or two inside their advance.
        EXPECT_GE(first, k.start - 1) << k.alignment;
        EXPECT_LE(first, k.start + 3) << k.alignment;
        EXPECT_LE(last, k.start + width) << k.alignment;
    }
}

TEST_F(AM_AGG_ContextText, TheScaleMovesAndEnlargesTheText) {
    const float atOne = context.getTextWidth("Mix");
    AM_AGG_Context scaled;
    // No font size is set on this context; it uses the shared 12 from the fixture, which makes the
    // two widths comparable.
    scaled.setScale(2, 120, 40);
    scaled.setFont(&vera);
    scaled.setPaintColour(1, 1, 1, 1);
    EXPECT_NEAR(scaled.getTextWidth("Mix"), 2 * atOne, 2) << "device pixels";
    const AM_Rect box{10, 2, 40, 10};
    scaled.drawText("Mix", &box, 0, false);
    const auto [first, last] = inkedColumns(scaled);
    EXPECT_GE(first, 19) << "10 units in at scale 2";
    EXPECT_LE(first, 24);
    EXPECT_GT(last - first, atOne) << "glyphs drawn at twice the size";
}

TEST_F(AM_AGG_ContextText, ALongTextIsShortenedInTheMiddleToItsRectangle) {
    const char* longText = "Regeneration with inverted feedback";
    const AM_Rect narrow{10, 5, 80, 20};
    context.drawText(longText, &narrow, 0, false);
    const auto [first, last] = inkedColumns(context);
    EXPECT_GE(first, 9);
    // The shortening estimates from the average character and leaves the measuring margin of 8 pixels.
    EXPECT_LE(last, 10 + 80 + 8);
    // The beginning has to survive the shortening, since the dots replace characters in the
    // middle.
    const std::string fitted = context.fitText(longText, 80);
    EXPECT_NE(fitted.find("..."), std::string::npos);
    EXPECT_EQ(fitted.substr(0, 3), "Reg");
}

TEST_F(AM_AGG_ContextText, TheFontSizeIsSharedByEveryContext) {
    AM_AGG_Context other(100, 20);
    other.setFont(&vera);
    // Measured at the size 12 that the fixture set through a different context; the change to 24
    // below also goes through that one.
    const float at12 = other.getTextWidth("Wendelgram");
    context.setFontSize(24);
    EXPECT_NEAR(other.getTextWidth("Wendelgram"), 2 * at12, at12 * 0.05);
}

TEST_F(AM_AGG_ContextText, MonochromeTextTakesThePaintColourAndAntialiasingBlends) {
    context.setPaintColour(1, 0, 0, 1);
    const AM_Rect box{4, 4, 200, 30};
    // Inked pixels, and those among them that are not the opaque paint colour.
    auto count = [this] {
        std::pair<int32_t, int32_t> inked{0, 0};
        for (int32_t i = 0; i < context.getWidth() * context.getHeight(); ++i) {
            const Pixel32 p = context.getPixel32()[i];
            inked.first += p.alpha != 0;
            // Opaque red in the blue, green, red, alpha order. Any other inked pixel was blended.
            inked.second += p.alpha != 0 && p != Pixel32{0, 0, 255, 255};
        }
        return inked;
    };
    context.drawText("Hl", &box, 0, false);
    const auto mono = count();
    EXPECT_GT(mono.first, 20);
    EXPECT_EQ(mono.second, 0) << "monochrome glyphs cover whole pixels in the paint colour";
    context.clear();
    context.setTextAntialiasing(true);
    context.drawText("Hl", &box, 0, false);
    EXPECT_GT(count().second, 0) << "anti-aliased edges blend";
}

TEST_F(AM_AGG_ContextText, OutsideTheClipNothingIsDrawnNorLoadedAndAMissingFaceFallsBackToTheSystems) {
    AM_Font missing(nullptr, "Missing", std::filesystem::path(WENDELGRAM_TEST_FONTS) / "none.ttf");
    AM_AGG_Context c(60, 20);
    c.setFont(&missing);
    const AM_Rect outside{100, 0, 20, 20};
    // The capture has to begin before the first drawing call, as an attempt to load the missing
    // face would report on standard output.
    testing::internal::CaptureStdout();
    c.drawText("Hidden", &outside, 0, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no face is even tried";
    const AM_Rect inside{0, 0, 60, 20};
    // The same font inside the clip now needs a face, and ink in the buffer proves that a
    // substitute was found.
    c.drawText("Text", &inside, 0, false);
    EXPECT_NE(inkedColumns(c).first, -1) << "drawn with the system's face";
    EXPECT_GT(c.getTextWidth("Text"), 0);
    AM_Context base;
    EXPECT_EQ(base.getTextWidth("abc"), 0);
}

TEST(AM_AGG_Context, ToDeviceRectRoundsScaledValues) {
    AM_AGG_Context c(10, 10);
    // The offset is added before the scale applies, and only to the position. At scale 1 the
    // values keep their fractions.
    c.setDeviceOffset(1, 2);
    AM_Rect out;
    const AM_Rect in{1.2f, 2.2f, 3.3f, 4.4f};
    c.toDeviceRect(&in, &out);
    EXPECT_EQ(out, (AM_Rect{2.2f, 4.2f, 3.3f, 4.4f}));
    c.setScale(2, 0, 0);
    c.toDeviceRect(&in, &out);
    // At scale 2, (1.2 + 1) * 2 = 4.4 rounds to 4 and (2.2 + 2) * 2 = 8.4 to 8, while the size 6.6
    // x 8.8 rounds to 7 x 9.
    EXPECT_EQ(out, (AM_Rect{4, 8, 7, 9}));
}
