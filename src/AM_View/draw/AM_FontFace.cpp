/*
 * Measures and draws text as plain boxes, one per code point. Measuring and drawing share the same
 * walk over the bytes and the same advance, so a text's drawn cells span its measured width.
 */
#include "AM_View/draw/AM_FontFace.h"

#include <algorithm>
#include <cmath>

#include "AM_View/draw/AM_Context.h"

// 0xC0, 0xC1 and bytes above 0xF4 start no valid sequence, so they count as single bytes.
int32_t utf8SequenceLength(uint8_t lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

namespace {

// Calls `each(isBlank)` once per code point of the text; a sequence cut short by the end of the text is
// one code point.
template <class Each> void forEachCodePoint(const char* text, Each each) {
    if (text == nullptr) return;
    for (const char* p = text; *p != 0;) {
        const int32_t length = utf8SequenceLength(static_cast<uint8_t>(*p));
        each(*p == ' ');
        // Testing for the terminator at each byte keeps a truncated sequence from stepping past
        // the end.
        for (int32_t i = 0; i < length && *p != 0; ++i)
            ++p;
    }
}

} // namespace

float AM_BoxFontFace::advance(float pixelSize) {
    return std::max(1.0f, std::floor(0.6f * pixelSize));
}

float AM_BoxFontFace::measure(const char* text, float pixelSize) {
    float width = 0;
    forEachCodePoint(text, [&](bool) { width += advance(pixelSize); });
    return width;
}

void AM_BoxFontFace::draw(AM_Context& context, const char* text, float penX, float penY, float pixelSize) {
    const float step = advance(pixelSize);
    const float boxHeight = std::floor(0.7f * pixelSize);
    const float s = context.getScale();
    const vec2 o = context.getOrigin();
    // The negated comparisons also turn away NaN, and a zero scale never reaches the division in
    // `user`.
    if (!(s > 0) || !(boxHeight >= 1)) return;
    // Device pixels back to the user units the fills take.
    auto user = [&](float x, float y) { return AM_Point{(x - o.x) / s, (y - o.y) / s}; };
    float x = penX;
    forEachCodePoint(text, [&](bool blank) {
        // A one-pixel advance leaves no width for a box, yet the pen still moves.
        if (!blank && step > 1) {
            const AM_Point box[4] = {user(x, penY - boxHeight), user(x, penY), user(x + step - 1, penY),
                                     user(x + step - 1, penY - boxHeight)};
            context.fillPolygon(box, 4, nullptr);
        }
        x += step;
    });
}
