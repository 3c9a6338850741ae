/*
 * Builds lookup tables and blur factors from a style index or a colour, then applies them to an
 * image's pixels in place. A caller fills a Palette with dataGraphPalette or blurColourPalette and
 * passes it to decay, which runs rewrite and, if something visible is left, blurs the result. The
 * tables turn the work per pixel into plain lookups, so a palette can be reused for as long as its
 * style or colour stays the same.
 */
#include "AM_View/graphs/AM_GraphStyles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "AM_View/draw/AM_Context.h"

namespace {

const AM_Name32 kGraphStyleNames[AM_GraphStyles::kStyleCount] = {"eco", "fast", "glow", "fire", "wind"};

// The constructor fills the first five slots; the rest keep their default value, which find takes
// as the end of the list.
struct GraphStyleList {
    GraphStyleList() {
        for (int32_t i = 0; i < AM_GraphStyles::kStyleCount; ++i)
            slots[i] = kGraphStyleNames[i];
    }
    AM_Name32 slots[AM_GraphStyles::kListSlots];
};

// Per style from "glow" on: the alpha factor, the green factor, and the eight ramp factors.
struct GraphStyleRow {
    int32_t alpha;
    int32_t green;
    float ramp[8];
};
constexpr GraphStyleRow kGraphStyleRows[] = {
    {225, 160, {0.2f, 0.2f, 0.8f, 0.8f, 0.2f, 0.2f, 0.1f, 0.1f}}, // glow
    {230, 180, {0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f}}, // fire
    {230, 200, {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f}}, // wind
    {225, 170, {0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.8f, 0.8f}}, // any higher index
};

const GraphStyleRow& graphStyleRow(int32_t style) {
    // Style 2 gives row 0, style 4 row 2, and 5 or more row 3. The clamp also sends styles below 2
    // to row 0, so the index stays inside the table.
    const int32_t row = std::clamp(style - AM_GraphStyles::kGlow, 0, 3);
    return kGraphStyleRows[row];
}

// The factor is in 256ths: 256 keeps a value, while a smaller one lowers each non-zero value by at
// least 1 (255 * 225 >> 8 = 224, 1 * 225 >> 8 = 0), so repeated passes end at 0.
void graphStyleScale(uint8_t table[256], int32_t factor) {
    for (int32_t v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(std::min(255, (v * factor) >> 8));
}

// v * k truncated, k from a colour component; a component that is not a number counts as 0.
void graphStyleScaleBy(uint8_t table[256], float k) {
    // The check comes before the conversion to a byte, which is undefined for NaN.
    const double factor = std::isfinite(k) ? std::clamp(static_cast<double>(k), 0.0, 2.0) : 0.0;
    for (int32_t v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(std::min(255.0, std::floor(v * factor)));
}

inline Pixel32 graphStylePixel(Pixel32 p, const AM_GraphStyles::Palette& palette) {
    Pixel32 out;
    // Alpha comes first because the other channels depend on the new value. With the glow palette,
    // a pixel of 200 in all channels becomes alpha 175, red 175, green 125 and blue 175 >> 3 = 21.
    out.alpha = palette.alpha[p.alpha];
    out.red = std::min(palette.redFromAlpha ? out.alpha : palette.red[p.red], out.alpha);
    out.green = std::min(palette.green[p.green], out.alpha);
    out.blue = std::min(palette.blueFromAlpha ? static_cast<uint8_t>(out.alpha >> 3) : palette.blue[p.blue],
                        out.alpha);
    return out;
}

} // namespace

const AM_Name32* AM_GraphStyles::dataGraphList() {
    static const GraphStyleList list;
    return list.slots;
}

const AM_Name32* AM_GraphStyles::multiDataGraphList() {
    static const GraphStyleList list;
    return list.slots;
}

int32_t AM_GraphStyles::find(const AM_Name32* list, const char* text) {
    if (list == nullptr || text == nullptr) return -1;
    for (int32_t i = 0; i < kListSlots && list[i].text[0] != '\0'; ++i)
        if (std::strcmp(list[i].text, text) == 0) return i;
    return -1;
}

void AM_GraphStyles::dataGraphPalette(int32_t style, Palette& out) {
    const GraphStyleRow& row = graphStyleRow(style);
    graphStyleScale(out.alpha, row.alpha);
    graphStyleScale(out.green, row.green);
    // Wind reads red from its own table and blue from an all-zero one, so blue is gone after one
    // pass. The other styles derive both from alpha and don't read these two tables.
    const bool wind = style == kWind;
    graphStyleScale(out.red, wind ? 230 : 256);
    graphStyleScale(out.blue, 0);
    out.redFromAlpha = !wind;
    out.blueFromAlpha = !wind;
}

void AM_GraphStyles::blurColourPalette(const float rgba[4], Palette& out) {
    // A component of 0.5 leaves its colour channel unchanged and 1 doubles it, up to 255.
    graphStyleScaleBy(out.red, 2 * rgba[0]);
    graphStyleScaleBy(out.green, 2 * rgba[1]);
    graphStyleScaleBy(out.blue, 2 * rgba[2]);
    graphStyleScaleBy(out.alpha, rgba[3]);
    out.redFromAlpha = false;
    out.blueFromAlpha = false;
}

void AM_GraphStyles::rampFactors(int32_t style, float start[4], float end[4]) {
    const GraphStyleRow& row = graphStyleRow(style);
    for (int32_t k = 0; k < 4; ++k) {
        start[k] = row.ramp[k];
        end[k] = row.ramp[4 + k];
    }
}

bool AM_GraphStyles::rewrite(AM_Context& image, const Palette& palette, bool wind) {
    Pixel32* pixels = image.getPixel32();
    const int32_t w = image.getWidth();
    const int32_t h = image.getHeight();
    const int32_t stride = image.getStride();
    if (pixels == nullptr || w <= 0 || h <= 0) return false;
    uint8_t seen = 0;
    // With wind, rows from the top and columns from the right: every source (two left, two down) is still
    // unmoved when it is read.
    for (int32_t y = 0; y < h; ++y) {
        Pixel32* row = pixels + static_cast<ptrdiff_t>(y) * stride;
        if (!wind) {
            // Every palette keeps a transparent pixel transparent (alpha 0 limits each colour to 0), and
            // most of a decaying picture is: those pixels are passed over.
            for (int32_t x = 0; x < w; ++x) {
                // A pixel with alpha 0 but leftover colour is not skipped, so the palette clears
                // it.
                if (row[x].alpha == 0 && (row[x].red | row[x].green | row[x].blue) == 0) continue;
                row[x] = graphStylePixel(row[x], palette);
                seen |= row[x].alpha;
            }
            continue;
        }
        const Pixel32* source = y + 2 < h ? pixels + static_cast<ptrdiff_t>(y + 2) * stride : nullptr;
        for (int32_t x = w - 1; x >= 0; --x) {
            // The two leftmost columns and the two bottom rows have no source and become
            // transparent.
            row[x] = source != nullptr && x >= 2 ? graphStylePixel(source[x - 2], palette) : Pixel32{};
            seen |= row[x].alpha;
        }
    }
    return seen != 0;
}

bool AM_GraphStyles::decay(AM_Context& image, int32_t style, const Palette& palette) {
    // An image with no visible pixel skips the blur.
    if (!rewrite(image, palette, style == kWind)) return false;
    float start[4];
    float end[4];
    rampFactors(style, start, end);
    image.rampBlur(start, end);
    return true;
}
