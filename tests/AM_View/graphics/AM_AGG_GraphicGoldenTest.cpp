/*
 * Draws one generated picture into three rectangles at scales 1, 1.5 and 2, both through the
 * graphic's scaled copies and straight through the context, and checks that each way covers
 * exactly the rounded device rectangle. The picture is written to a temporary folder and loaded by
 * the first draw, so drawPlain has to run before the pixels are handed to the second context. The
 * renderings made through copies are then padded to one width, stacked and compared with a single
 * reference image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_AGG_Graphic.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/PngFile.h"
#include "support/TempFolder.h"

namespace {

class Owner : public AM_ViewOwner {
public:
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char*) override { return nullptr; }
    int32_t lastId = 0;
};

// A 40 x 20 opaque image that shows its orientation: colour gradients, a red top-left corner and a
// white frame.
std::filesystem::path writeImage(const TempFolder& folder) {
    std::vector<Pixel32> pixels;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // The frame is tested first and wins over the corner, so the red area is the 7 x 7
            // pixels from 1 to 7.
            const bool frame = x == 0 || y == 0 || x == 39 || y == 19;
            const bool corner = x < 8 && y < 8;
            // The channel order is blue, green, red, alpha. The gradients stay within a byte: at
            // most 18 * 12 = 216 and 38 * 6 = 228 inside the frame.
            pixels.push_back(frame    ? Pixel32{255, 255, 255, 255}
                             : corner ? Pixel32{0, 0, 255, 255}
                                      : Pixel32{200, uint8_t(y * 12), uint8_t(x * 6), 255});
        }
    const std::filesystem::path path = folder / "strip.png";
    EXPECT_TRUE(writePngFile(path, pixels, 40, 20));
    return path;
}

// Rectangles of the 2:1 image: wider, taller and of the same aspect.
constexpr AM_Rect kRects[] = {{5, 5, 80, 20}, {90, 5, 30, 40}, {125, 5, 60, 30}};
constexpr float kScales[] = {1, 1.5f, 2};
constexpr int32_t kViewWidth = 190;
constexpr int32_t kViewHeight = 50;

// The device box of the pixels with any alpha, right and bottom exclusive.
AM_IntRect inkedBox(const AM_Context& c, const AM_IntRect& within) {
    // The box starts inside out so that the first inked pixel sets all four sides. If nothing is
    // inked it stays that way and matches no real rectangle.
    AM_IntRect box{within.right, within.bottom, within.left, within.top};
    for (int32_t y = within.top; y < within.bottom; ++y)
        for (int32_t x = within.left; x < within.right; ++x)
            if (c.getPixel32()[y * c.getStride() + x].alpha != 0)
                box = AM_IntRect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                                 std::max(box.bottom, y + 1)};
    return box;
}

AM_IntRect deviceBox(const AM_Rect& r, float scale) {
    // Halves round up, and position and size are rounded separately. At 1.5 the first rectangle
    // starts at 7.5, which gives 8, and is 120 x 30, so its box is 8, 8, 128, 38.
    auto round = [scale](float v) { return int32_t(std::floor(double{v} * scale + 0.5)); };
    const int32_t x = round(r.x), y = round(r.y);
    return AM_IntRect{x, y, x + round(r.width), y + round(r.height)};
}

} // namespace

// One image into three rectangles at three scales, through its scaled copies: each rectangle is filled
// exactly, whatever its aspect, and the rendering matches the reference image (the three scales stacked).
TEST(AM_AGG_GraphicGolden, AScaledImageFillsRectanglesOfAnyAspectAtEveryScale) {
    Owner owner;
    TempFolder folder("scaled");
    AM_AGG_Graphic graphic(&owner, writeImage(folder), "strip.png", 0);
    // As wide as the largest scale needs, 380 pixels; the height grows with each part.
    PngImage sheet{int32_t(kViewWidth * 2), 0, {}};
    for (const float scale : kScales) {
        SCOPED_TRACE(scale);
        const auto w = int32_t(kViewWidth * scale), h = int32_t(kViewHeight * scale);
        AM_AGG_Context copies(w, h);
        copies.setScale(scale, 0, 0);
        AM_AGG_Context direct(w, h);
        direct.setScale(scale, 0, 0);
        for (const AM_Rect& rect : kRects) {
            graphic.drawPlain(copies, rect, 0);
            AM_PixelImage image{graphic.getPixels()->pixels.data(), 40, 20, 40, false};
            direct.drawGraphic(image, &rect);
            const AM_IntRect expected = deviceBox(rect, scale);
            // Three extra pixels on each side reveal ink that spills over. The rectangles are at
            // least 5 units apart, so the margin does not reach a neighbour even at scale 1.
            const AM_IntRect around{std::max(0, expected.left - 3), std::max(0, expected.top - 3),
                                    std::min(w, expected.right + 3), std::min(h, expected.bottom + 3)};
            EXPECT_EQ(inkedBox(copies, around), expected) << rect.x << " through a copy";
            EXPECT_EQ(inkedBox(direct, around), expected) << rect.x << " by the context itself";
        }
        EXPECT_GE(graphic.getScaledCopyCount(), 1);
        // Emptied so that the count at the next scale cannot be met by copies left from this one.
        graphic.clearSizeCache();
        const PngImage part = toPng(copies);
        for (int32_t y = 0; y < part.height; ++y) {
            const auto row = part.bgra.begin() + y * part.width * 4;
            sheet.bgra.insert(sheet.bgra.end(), row, row + part.width * 4);
            // Fills the row to the sheet's width with transparent pixels: 190 at scale 1, 95 at
            // 1.5 and none at 2.
            sheet.bgra.insert(sheet.bgra.end(), size_t(sheet.width - part.width) * 4, uint8_t{0});
        }
        sheet.height += part.height;
    }
    expectMatchesGoldenImage("ScaledBitmaps.png", sheet);
}
