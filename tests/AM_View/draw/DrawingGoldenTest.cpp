/*
 * Paints one fixed scene and checks it in two ways: against a stored reference image, and against
 * itself after a region has been wiped and repainted under a clip. Both tests depend on paintScene
 * giving the same pixels whenever it is called, so it sets its own colours and text modes and
 * leaves neither a clip nor a font behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

constexpr int32_t kDrawingWidth = 240;
constexpr int32_t kDrawingHeight = 160;

// A small scene of every kind of drawing: fills with holes and gradients, strokes, circles and arcs, AGG
// lines and frames, clipping, a blended layer, a resampled image and text, shortened to its rectangle, in
// both antialiasing modes.
void paintScene(AM_AGG_Context& c) {
    // The opaque background comes first and hides whatever the buffer held, which lets the scene
    // be painted again over old or wiped pixels.
    c.setPaintColourRGBA(0x20304AFFu);
    const AM_Rect all{0, 0, kDrawingWidth, kDrawingHeight};
    c.fillRect(&all);

    AM_Colour gradient(nullptr, "scene gradient", 0xE8A040FFu);
    auto* lower = new AM_Colour(nullptr, "scene gradient end", 0x4080E0C0u);
    lower->setLocation(1);
    gradient.add(lower);
    c.setPaintColour(&gradient);
    // The outer contour starts downwards and the inner one to the right, so they wind in opposite
    // directions and the inner 40 x 20 rectangle stays open.
    const std::vector<AM_Point> ring = {{10, 10}, {10, 70}, {90, 70}, {90, 10}, kBreakMarker,
                                        {30, 30}, {70, 30}, {70, 50}, {30, 50}};
    c.fillPolygon(ring.data(), static_cast<int32_t>(ring.size()), nullptr);

    c.setPaintColour(0.9f, 0.9f, 0.2f, 1);
    const AM_Point centre{140, 40};
    c.strokeCircle(&centre, 25.5f, 3);
    c.setPaintColour(0.2f, 0.8f, 0.4f, 0.7f);
    c.fillCircle(&centre, 12.3f);
    const std::vector<AM_Point> zigzag = {{100, 100}, {120, 75}, {140, 110}, {160, 80}, {175, 105}};
    c.setPaintColour(1, 1, 1, 1);
    c.strokePolyline(zigzag.data(), static_cast<int32_t>(zigzag.size()), 2.5f, false);

    c.setPaintColour(1, 0.3f, 0.3f, 0.85f);
    const AM_Point arcCentre{205, 45};
    c.fillArc(&arcCentre, 10, 28, 20, 250);
    const AM_Point a{182, 90}, b{232, 150};
    c.drawLine(&a, &b, 1.5f);
    const AM_Rect frame{180, 85, 55, 70};
    c.frameRectPixels(&frame);

    c.pushClip();
    const AM_Rect clip{15, 90, 60, 40};
    // Intersecting, unlike setting, keeps a clip that the caller already has. The circle spans 10
    // to 80 by 75 to 145 and so is cut on all four sides.
    c.intersectClipRect(&clip);
    c.setPaintColour(0.3f, 0.9f, 0.9f, 0.8f);
    const AM_Point big{45, 110};
    c.fillCircle(&big, 35);
    c.popClip();

    AM_AGG_Context layer(40, 30);
    layer.setPaintColour(0.8f, 0.2f, 0.9f, 0.6f);
    const AM_Rect layerRect{0, 0, 40, 30};
    layer.fillRect(&layerRect);
    layer.setPaintColour(1, 1, 1, 1);
    const AM_Point lc{20, 15};
    layer.fillCircle(&lc, 9);
    const AM_Rect placed{80, 120, 40, 30};
    // The layer is the source and c the destination. The target rectangle has the layer's own 40 x
    // 30 size, so nothing is resampled here.
    layer.drawContext(&c, &placed, 1);

    std::vector<Pixel32> image(8 * 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            image[size_t(y * 8 + x)] = Pixel32{uint8_t(x * 32), uint8_t(y * 32), 200, 255};
    // Four times the image's 8 x 8 pixels in each direction, so this step does exercise
    // resampling.
    const AM_Rect imageRect{130, 120, 32, 32};
    c.drawGraphic(AM_PixelImage{image.data(), 8, 8, 8, true}, &imageRect);

    AM_Font vera(nullptr, "Vera", std::filesystem::path(WENDELGRAM_TEST_FONTS) / "Vera.ttf");
    c.setFont(&vera);
    c.setFontSize(9);
    c.setPaintColour(1, 1, 1, 1);
    c.setTextAntialiasing(false);
    const AM_Rect label{6, 138, 70, 12};
    c.drawText("a label text that is too long", &label, 0, true);
    c.setTextAntialiasing(true);
    c.setPaintColour(1, 0.85f, 0.4f, 1);
    const AM_Rect value{6, 76, 90, 12};
    c.drawText("375 ms \xc2\xb7 1/4", &value, 2, true);
    // The font is a local object and c outlives this function, so the context must let go of it
    // before the return.
    c.setFont(nullptr);
}

} // namespace

TEST(DrawingGolden, TheSceneMatchesItsReferenceImage) {
    AM_AGG_Context c(kDrawingWidth, kDrawingHeight);
    paintScene(c);
    expectMatchesGoldenImage("DrawingScene.png", toPng(c));
}

// Pixels must match exactly over the whole image. Inside the region this shows that clipping does
// not alter shapes crossing its border; outside it, translucent paint applied a second time would
// show.
TEST(DrawingGolden, APartialRepaintEqualsTheFullRepaint) {
    AM_AGG_Context full(kDrawingWidth, kDrawingHeight);
    paintScene(full);
    AM_AGG_Context partial(kDrawingWidth, kDrawingHeight);
    paintScene(partial);
    // Wipe a region and repaint the scene inside a clip of just that region.
    const AM_Rect region{60, 30, 90, 80};
    // The loops cover the same pixels as region: 60 + 90 = 150 and 30 + 80 = 110.
    for (int32_t y = 30; y < 110; ++y)
        for (int32_t x = 60; x < 150; ++x)
            partial.getPixel32()[y * kDrawingWidth + x] = Pixel32{};
    partial.setClipRect(&region);
    // The scene pushes and pops a clip of its own within this one. Its {15, 90, 60, 40} then
    // shrinks to x 60 to 74 and y 90 to 109, the part shared with the region.
    partial.pushClip();
    paintScene(partial);
    for (int32_t i = 0; i < kDrawingWidth * kDrawingHeight; ++i)
        ASSERT_EQ(full.getPixel32()[i], partial.getPixel32()[i])
            << "pixel " << i % kDrawingWidth << "," << i / kDrawingWidth;
}
