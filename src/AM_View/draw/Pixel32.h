#pragma once

#include <cstdint>

// Blend modes of the drawing context, numbered like the skin's blend-mode names (AM_GraphicTables.h).
enum class BlendMode : int32_t {
    selected = 0, // composites as normal; AM_Context::setBlendMode ignores it
    normal = 1,
    multiply = 2,
    screen = 3,
    overlay = 4,
    darken = 5,
    lighten = 6,
    colourDodge = 7,
    colourBurn = 8,
    difference = 9,
    colour = 10,
    alpha = 11,
    erase = 12,
};

// One pixel of an offscreen buffer: bytes in memory order blue, green, red, alpha, the colour bytes
// premultiplied by alpha (a colour byte never exceeds the pixel's alpha).
//
// Source colours are 32-bit words 0xAARRGGBB, premultiplied in the same way. All arithmetic is integer and
// exact: the rounding terms below decide the pixels the editor shows, so they must not be "improved".
// Results are clamped to 0..255, so colours that are not premultiplied (which would otherwise wrap around)
// give saturated, not garbage, bytes; premultiplied inputs never reach the clamp.
// [any thread] No allocation, no tables, no floating point.
struct Pixel32 {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t alpha = 0;

    // Composites `colour` into this pixel by `mode` (0..12); any other mode leaves the pixel unchanged.
    void blend(uint32_t colour, int32_t mode);

    // The separable modes that need more than one line each; `blend` calls them for modes 3, 4, 7 and 8.
    // Overlay, colour dodge and colour burn leave the pixel unchanged when the source alpha is 0.
    void blendScreen(uint32_t colour);
    void blendOverlay(uint32_t colour);
    void blendColourDodge(uint32_t colour);
    void blendColourBurn(uint32_t colour);

    // The pixel as a word 0xAARRGGBB, and a pixel from such a word.
    uint32_t toWord() const;
    static Pixel32 fromWord(uint32_t word);
    // This pixel, taken as straight alpha, premultiplied: each colour the nearest of c * a / 255, so that
    // opaque pixels keep their colours exactly.
    Pixel32 premultiplied() const;

    bool operator==(const Pixel32&) const = default;
};
static_assert(sizeof(Pixel32) == 4, "Pixel32 is one 32-bit pixel of the offscreen buffer");
