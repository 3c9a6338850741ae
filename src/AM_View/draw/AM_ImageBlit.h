#pragma once

#include <cstdint>

#include "AM_View/draw/AM_PixelView.h"
#include "AM_View/draw/AM_PngImage.h"

// Drawing images into a premultiplied surface: the blits that bitmap graphics need. Sources are pixel maps
// (straight alpha, as decoded) or premultiplied copies; everything is clipped to the view's clip rectangle
// and composited "normal" (source over destination). [GUI thread] No shared state.
namespace AM_ImageBlit {

// Composites the pixels of `source` 1:1 with their top-left corner at device pixel (x, y).
// `sourcePremultiplied` tells whether the source's colours are already premultiplied.
void composite(const AM_PixelView& target, const AM_PixelMap& source, bool sourcePremultiplied, int32_t x,
               int32_t y);

// Draws the whole straight-alpha `source`, stretched to the device rectangle (x, y, width, height), turned
// by `rotation` degrees (clockwise on screen) about the rectangle's centre and faded by `alpha` (0..1),
// with bilinear filtering and anti-aliased edges.
void drawTransformed(const AM_PixelView& target, const AM_PixelMap& source, double x, double y, double width,
                     double height, double rotation, double alpha);

// The premultiplied word 0xAARRGGBB of a straight pixel, each colour rounded to the nearest of c * a / 255,
// so that opaque pixels keep their colours exactly.
uint32_t premultipliedWord(const Pixel32& p);

// `source` resampled (bilinear) to `width` x `height` pixels, premultiplied, for compositing 1:1 later.
AM_PixelMap scaledCopy(const AM_PixelMap& source, int32_t width, int32_t height);

} // namespace AM_ImageBlit
