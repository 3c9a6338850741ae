/*
 * Turns a context's pixels into horizontal runs: compress scans each row from left to right and
 * hands every visible stretch to the run constructor, which copies its pixels, so the runs do not
 * point into the context.
 */
#include "AM_View/graphics/AM_ViewCompressedImageData.h"

#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

AM_ViewPixelRun::AM_ViewPixelRun(int32_t column, int32_t row, const Pixel32* pixels, int32_t length)
    : x(column), y(row) {
    // kMaxPixels is the largest length the 16-bit count can hold; a refused run keeps its position
    // with a count of 0.
    if (pixels == nullptr || length <= 0 || length > kMaxPixels) {
        AM_STD::debugPrint("error: AM_ViewPixelRun::AM_ViewPixelRun -> dataLengthInPixels == 0");
        return;
    }
    count = static_cast<uint16_t>(length);
    rgba.reserve(static_cast<size_t>(length) * 4);
    for (int32_t i = 0; i < length; ++i) {
        rgba.push_back(pixels[i].red);
        rgba.push_back(pixels[i].green);
        rgba.push_back(pixels[i].blue);
        rgba.push_back(pixels[i].alpha);
    }
}

void AM_ViewCompressedImageData::compress(const AM_Context& context) {
    runs.clear();
    const Pixel32* pixels = context.getPixel32();
    const int32_t w = context.getWidth();
    const int32_t h = context.getHeight();
    const int32_t stride = context.getStride();
    for (int32_t y = 0; pixels != nullptr && y < h; ++y) {
        const Pixel32* row = pixels + static_cast<size_t>(y) * stride;
        int32_t start = -1;
        // The extra step at x == w counts as invisible, without reading row[x], and closes a run
        // that reaches the right edge.
        for (int32_t x = 0; x <= w; ++x) {
            const bool visible = x < w && row[x].alpha > 0;
            if (visible && start < 0) start = x;
            // A row of 70000 visible pixels gives a run of 65535 at column 0, then one of 4465 at
            // column 65535.
            const bool full = start >= 0 && x - start == AM_ViewPixelRun::kMaxPixels;
            if ((!visible || full) && start >= 0) {
                runs.emplace_back(start, y, row + start, x - start);
                start = visible ? x : -1;
            }
        }
    }
    ready = true;
}
