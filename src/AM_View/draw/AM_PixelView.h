#pragma once

#include <cstdint>

#include "AM_View/draw/Pixel32.h"

// A view of a premultiplied Pixel32 drawing surface that the text renderer paints into: `width` x `height`
// pixels, rows `strideBytes` apart, a clip rectangle in device pixels (x0, y0 inclusive; x1, y1
// exclusive) and the GUI scale that turns GUI units into device pixels. The view owns nothing: the
// drawing context (or a test) owns the pixels and keeps them alive while the view is used.
// [GUI thread] Plain value.
struct AM_PixelView {
    Pixel32* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t strideBytes = 0;
    int32_t clipX0 = 0;
    int32_t clipY0 = 0;
    int32_t clipX1 = 0;
    int32_t clipY1 = 0;
    float scale = 1;

    // A view of the whole buffer, clipped to its bounds.
    static AM_PixelView whole(Pixel32* pixels, int32_t width, int32_t height, float scale = 1) {
        return {pixels, width, height, width * 4, 0, 0, width, height, scale};
    }
    Pixel32* row(int32_t y) const {
        return reinterpret_cast<Pixel32*>(reinterpret_cast<uint8_t*>(pixels) +
                                          static_cast<intptr_t>(y) * strideBytes);
    }
};
