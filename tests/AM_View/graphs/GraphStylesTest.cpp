// The styles' pixel passes on small images: each palette's bytes, the wind's drift, the multi data graph's
// "Blur" colour palette, and the style lists.
#include "AM_View/graphs/AM_GraphStyles.h"

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"

namespace {

// The tests set a few known pixels in a small image, fill a palette for a style or a colour, let
// rewrite change the image in place and read the pixels back. The palette has to be filled before
// rewrite uses it, and the last argument of rewrite turns the wind's drift on. Pixels are found by
// stride, counted in whole pixels, and handed out by reference, so one helper serves for writing
// and reading.
Pixel32& graphStylesPixel(AM_Context& image, int32_t x, int32_t y) {
    return image.getPixel32()[y * image.getStride() + x];
}

} // namespace

TEST(GraphStyles, EachPalettePassRewritesAnOpaqueGreenPixel) {
    // Wind keeps the pixel green and dims it, 200 to 156, while the others add red and blue. Style
    // 7 is not in the list of five and still gets a palette, which differs from glow in its green.
    // No expected colour exceeds its alpha, as premultiplied pixels require.
    const struct {
        int32_t style;
        Pixel32 expected; // blue, green, red, alpha
    } cases[] = {
        {AM_GraphStyles::kGlow, {28, 125, 224, 224}},
        {AM_GraphStyles::kFire, {28, 140, 229, 229}},
        {AM_GraphStyles::kWind, {0, 156, 0, 229}},
        {7, {28, 132, 224, 224}},
    };
    for (const auto& c : cases) {
        AM_AGG_Context image(8, 8);
        graphStylesPixel(image, 2, 6) = {0, 200, 0, 255};
        AM_GraphStyles::Palette palette;
        AM_GraphStyles::dataGraphPalette(c.style, palette);
        EXPECT_TRUE(AM_GraphStyles::rewrite(image, palette, false));
        const Pixel32 p = graphStylesPixel(image, 2, 6);
        EXPECT_EQ(p.alpha, c.expected.alpha) << c.style;
        EXPECT_EQ(p.red, c.expected.red) << c.style;
        EXPECT_EQ(p.green, c.expected.green) << c.style;
        EXPECT_EQ(p.blue, c.expected.blue) << c.style;
    }
}

TEST(GraphStyles, WindMovesThePictureTwoRightAndTwoUpAndClearsTheBottomAndLeft) {
    AM_AGG_Context image(8, 8);
    // The image starts opaque, so an alpha of 0 afterwards can only come from the clearing at the
    // edges.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            graphStylesPixel(image, x, y) = {0, 0, 0, 255};
    graphStylesPixel(image, 3, 5) = {0, 255, 0, 255};
    AM_GraphStyles::Palette palette;
    AM_GraphStyles::dataGraphPalette(AM_GraphStyles::kWind, palette);
    AM_GraphStyles::rewrite(image, palette, true);
    // The marker goes from (3, 5) to (5, 3) and is dimmed on the way, 255 to 199. Its old place
    // takes the black pixel from (1, 7).
    EXPECT_EQ(graphStylesPixel(image, 5, 3).green, 199);
    EXPECT_EQ(graphStylesPixel(image, 3, 5).green, 0);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(graphStylesPixel(image, i, 7).alpha, 0) << "bottom row " << i;
        EXPECT_EQ(graphStylesPixel(image, i, 6).alpha, 0) << "row above it " << i;
        EXPECT_EQ(graphStylesPixel(image, 0, i).alpha, 0) << "left column " << i;
        EXPECT_EQ(graphStylesPixel(image, 1, i).alpha, 0) << "column beside it " << i;
    }
    // The top right corner is filled from (5, 2), so its alpha is the dimmed 229 and not 0: the
    // edges the picture moves towards are not cleared.
    EXPECT_EQ(graphStylesPixel(image, 7, 0).alpha, 229);
}

// Colour channels by twice the "Blur" colour's component, alpha by its own, truncated and kept
// premultiplied; no colour at all leaves nothing.
TEST(GraphStyles, TheBlurColourPaletteScalesEachChannel) {
    // The colour is given red first, the pixels blue first. In the first case red is 100 * 2 *
    // 0.25 = 50 and alpha 200 * 0.5 = 100. Blue would be 100 * 2 * 1 = 200 and is held at that
    // alpha.
    const struct {
        float rgba[4];
        Pixel32 in;
        Pixel32 expected;
        bool visible;
    } cases[] = {
        {{0.25f, 0.5f, 1, 0.5f}, {100, 100, 100, 200}, {100, 100, 50, 100}, true},
        {{1, 1, 1, 1}, {100, 150, 200, 200}, {200, 200, 200, 200}, true},
        {{0, 0, 0, 0}, {100, 150, 200, 200}, {0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        AM_AGG_Context image(4, 4);
        graphStylesPixel(image, 1, 1) = c.in;
        AM_GraphStyles::Palette palette;
        AM_GraphStyles::blurColourPalette(c.rgba, palette);
        // The result tells whether the pass left anything to see, so the colour of four zeros
        // gives false.
        EXPECT_EQ(AM_GraphStyles::rewrite(image, palette, false), c.visible);
        const Pixel32 p = graphStylesPixel(image, 1, 1);
        EXPECT_EQ(p.alpha, c.expected.alpha);
        EXPECT_EQ(p.red, c.expected.red);
        EXPECT_EQ(p.green, c.expected.green);
        EXPECT_EQ(p.blue, c.expected.blue);
    }
}

TEST(GraphStyles, EachFamilyHasItsOwnListOfTheFiveStyles) {
    const AM_Name32* list = AM_GraphStyles::dataGraphList();
    EXPECT_NE(list, AM_GraphStyles::multiDataGraphList());
    EXPECT_EQ(AM_GraphStyles::find(list, "eco"), 0);
    EXPECT_EQ(AM_GraphStyles::find(list, "wind"), 4);
    EXPECT_EQ(AM_GraphStyles::find(list, ""), -1);
    EXPECT_EQ(AM_GraphStyles::find(list, "storm"), -1);
    EXPECT_EQ(AM_GraphStyles::find(list, nullptr), -1);
    // The entry after the fifth style has an empty text and ends the list, so a loop over the
    // names can stop there without a count.
    EXPECT_EQ(list[5].text[0], '\0');
}
