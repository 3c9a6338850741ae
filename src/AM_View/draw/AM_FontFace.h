#pragma once

#include <cstdint>

class AM_Context;

// What the drawing context needs of a typeface: measuring and drawing UTF-8 text at a pixel size. The
// FreeType faces of the skin implement it; AM_BoxFontFace is a stand-in with fixed-width boxes.
// Sizes and positions are device pixels of the context's buffer; the pen position is the start of the
// baseline. [GUI thread]
class AM_FontFace {
public:
    virtual ~AM_FontFace() = default;
    // The advance width of `text` at `pixelSize`; 0 for a null or empty text.
    virtual float measure(const char* text, float pixelSize) = 0;
    // Draws `text` from the pen position in the context's paint colour, inside its current clip.
    virtual void draw(AM_Context& context, const char* text, float penX, float penY, float pixelSize) = 0;
};

// A face without glyph shapes, for tests and for an editor whose fonts are missing: every code point
// advances by 0.6 x the pixel size (rounded down to whole pixels, at least 1) and, unless it is a blank,
// is drawn as a filled box one pixel narrower than its advance, 0.7 x the pixel size high, standing on
// the baseline. Invalid UTF-8 counts one box per byte that does not decode.
class AM_BoxFontFace : public AM_FontFace {
public:
    float measure(const char* text, float pixelSize) override;
    void draw(AM_Context& context, const char* text, float penX, float penY, float pixelSize) override;

    // The advance of one code point at `pixelSize`.
    static float advance(float pixelSize);
};

// The number of bytes of the UTF-8 sequence that starts with `lead`: 1 for ASCII and for a byte that
// cannot start a sequence (a stray continuation byte is taken as one character, never split further).
int32_t utf8SequenceLength(uint8_t lead);
