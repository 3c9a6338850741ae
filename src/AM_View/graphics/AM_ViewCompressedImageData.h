#pragma once

#include <cstdint>
#include <vector>

#include "AM_View/draw/Pixel32.h"

class AM_Context;

// One run of non-transparent pixels of a row: the column of its first pixel, the row, and the pixels as
// bytes red, green, blue, alpha. [any thread] Plain value.
class AM_ViewPixelRun {
public:
    static constexpr int32_t kMaxPixels = 0xFFFF;

    // Copies `count` pixels (1 .. kMaxPixels); no pixels are refused (logged) and leave the run empty.
    AM_ViewPixelRun(int32_t x, int32_t y, const Pixel32* pixels, int32_t count);

    int32_t x = 0;
    int32_t y = 0;
    uint16_t count = 0;
    std::vector<uint8_t> rgba;
};

// The non-transparent pixels of an image as runs (the patch-cable painter's form). [GUI thread]
class AM_ViewCompressedImageData {
public:
    // Replaces the runs by those of the context's pixels, rows from the top, and sets the ready flag. A
    // run never crosses a row and holds at most kMaxPixels pixels.
    void compress(const AM_Context& context);

    const std::vector<AM_ViewPixelRun>& getRuns() const { return runs; }
    bool isReady() const { return ready; }

private:
    std::vector<AM_ViewPixelRun> runs;
    bool ready = false;
};
