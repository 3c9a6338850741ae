/*
 * Replaces the colours of a pixel region with fractal noise while its alpha keeps the shapes.
 * paintNoise makes two passes: the first sums octaves through fractalNoise and noise and tracks
 * the extremes, the second stretches the stored values to 0..1 and turns them into grey or
 * gradient colours. Two passes are needed because no pixel can be scaled before the extremes of
 * all are known. The lattice tables are built once and shared by all controls.
 */
#include "AM_View/Controls/lights/AM_View_PNoise.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "AM_View/AM_View_Property.h"
#include "AM_View/draw/AM_Colour.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

const AM_Name32 kNoiseColourNames[] = {"NoiseGradient"};
constexpr int32_t kCells = 256;
constexpr int32_t kCellMask = kCells - 1;
constexpr float kOffset = 4096;

// The lattice tables, extended by their first entries so that sums of two indices stay inside. Every
// gradient points the same way, so the noise is a smooth ridge pattern that repeats every 256 cells.
struct NoiseTables {
    std::array<int32_t, kCells + kCells + 2> p{};
    std::array<float, (kCells + kCells + 2) * 2> g{};

    NoiseTables() {
        const float diagonal = -1 / std::sqrt(2.0f);
        for (int32_t i = 0; i < kCells; ++i) {
            p[i] = i;
            g[2 * i] = diagonal;
            g[2 * i + 1] = diagonal;
        }
        // Swapping each entry with the first, from the top down, rotates the table by one: p[255]
        // becomes 0, p[254] becomes 255 and p[0] ends as 1. The order is fixed, so the noise is
        // the same on every run.
        for (int32_t i = kCells - 1; i > 0; --i)
            std::swap(p[i], p[0]);
        // Must run upwards: turns 256 and 257 read entries that turns 0 and 1 have just written.
        for (int32_t i = 0; i < kCells + 2; ++i) {
            p[kCells + i] = p[i];
            g[2 * (kCells + i)] = g[2 * i];
            g[2 * (kCells + i) + 1] = g[2 * i + 1];
        }
    }
};

const NoiseTables& tables() {
    static const NoiseTables instance;
    return instance;
}

float sCurve(float t) {
    return t * t * (3 - 2 * t);
}

float lerpNoise(float t, float a, float b) {
    return a + t * (b - a);
}

// Approximates c * by / 255 with a shift. A factor of 255 keeps values up to 127 and lowers larger
// ones by one, so 255 by 255 gives 254.
uint8_t scaleNoiseByte(int32_t c, int32_t by) {
    return static_cast<uint8_t>((c * by + 127) >> 8);
}

} // namespace

AM_View_PNoise::AM_View_PNoise(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_ImageFilter(host, bounds, "PNoise") {
    setup({.guiFlags = kGuiFilterBit, .numColours = 1, .colourNames = kNoiseColourNames});
}

AM_ViewControl* AM_View_PNoise::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_PNoise(host, *bounds);
}

int32_t AM_View_PNoise::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // The records follow the base's own, and the returned count must cover both. They point at the
    // fields themselves, so paintNoise limits the values again before using them.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::integer, "Octaves", nullptr, &octaves, 1, 9, 8, 1, 0};
    own[1] = {PropertyType::floatValue, "Alpha", nullptr, &alpha, 0, 9, 2, 0.1f, 0};
    own[2] = {PropertyType::floatValue, "Beta", nullptr, &beta, 0, 9, 2, 0.1f, 0};
    own[3] = {PropertyType::floatValue, "zoomX", nullptr, &zoomX, 0, 100, 1, 0.1f, 0};
    own[4] = {PropertyType::floatValue, "zoomY", nullptr, &zoomY, 0, 100, 1, 0.1f, 0};
    own[5] = {PropertyType::boolean, "ParentBounds", nullptr, &parentBounds, 0, 1, 1, 1, 0};
    return count + 6;
}

float AM_View_PNoise::noise(float x, float y) {
    const NoiseTables& t = tables();
    // The offset makes coordinates above -4096 positive, where the casts below round down as the
    // lattice needs.
    const float tx = x + kOffset;
    const float ty = y + kOffset;
    // Large settings do get here: zoom 100 and beta 9 bring the ninth octave near 100 * 9^8, about
    // 4.3e9. Such points add 0.
    if (!std::isfinite(tx) || !std::isfinite(ty) || std::fabs(tx) > 1e9f || std::fabs(ty) > 1e9f) return 0;
    const auto ix = static_cast<int64_t>(tx);
    const auto iy = static_cast<int64_t>(ty);
    const int32_t bx0 = static_cast<int32_t>(ix & kCellMask);
    const int32_t bx1 = (bx0 + 1) & kCellMask;
    const int32_t by0 = static_cast<int32_t>(iy & kCellMask);
    const int32_t by1 = (by0 + 1) & kCellMask;
    const float rx0 = tx - static_cast<float>(ix);
    const float rx1 = rx0 - 1;
    const float ry0 = ty - static_cast<float>(iy);
    const float ry1 = ry0 - 1;
    // i and j are at most 255 and so are by0 and by1, so the sums used as indices below reach 510
    // at most, inside the extended table.
    const int32_t i = t.p[bx0];
    const int32_t j = t.p[bx1];
    const auto at = [&t](int32_t b, float rx, float ry) { return rx * t.g[2 * b] + ry * t.g[2 * b + 1]; };
    const float sx = sCurve(rx0);
    const float sy = sCurve(ry0);
    // Blends the four corners, first along x and then along y. For x 0.25 and y 0 the upper
    // corners give -0.177 and 0.530, and the weight 0.156 makes about -0.066. At whole coordinates
    // the result is 0.
    const float a = lerpNoise(sx, at(t.p[i + by0], rx0, ry0), at(t.p[j + by0], rx1, ry0));
    const float b = lerpNoise(sx, at(t.p[i + by1], rx0, ry1), at(t.p[j + by1], rx1, ry1));
    return lerpNoise(sy, a, b);
}

float AM_View_PNoise::fractalNoise(float x, float y, float amplitudeRatio, float frequencyRatio,
                                   int32_t count) {
    float sum = 0;
    float scale = 1;
    // With both ratios at 2, three octaves give noise(x, y) + noise(2x, 2y) / 2 + noise(4x, 4y) /
    // 4. A ratio below 1 makes later octaves stronger instead.
    for (int32_t k = 0; k < count; ++k) {
        // An alpha of 0 would divide by zero from the second octave on; such octaves add nothing.
        if (scale != 0) sum += noise(x, y) / scale;
        scale *= amplitudeRatio;
        x *= frequencyRatio;
        y *= frequencyRatio;
    }
    return sum;
}

void AM_View_PNoise::paintNoise(AM_Context& region) {
    Pixel32* pixels = region.getPixel32();
    if (pixels == nullptr) return;
    AM_STD::debugPrint("start perlin");
    const int32_t w = region.getWidth();
    const int32_t h = region.getHeight();
    const int32_t stride = region.getStride();
    const int32_t count = std::clamp(octaves, 1, 9);
    // One factor for both axes keeps the pattern's proportions: at zoom 1 an 800 by 400 region
    // spans one cell across and half a cell down in the first octave.
    const float r = 1.0f / static_cast<float>(std::max(1, std::max(w, h)));
    const float zx = inRange(zoomX, 0, 100, 1);
    const float zy = inRange(zoomY, 0, 100, 1);
    const float amplitude = inRange(alpha, 0, 9, 2);
    const float frequency = inRange(beta, 0, 9, 2);
    const auto valueAt = [&](int32_t x, int32_t y) {
        return fractalNoise(static_cast<float>(x) * r * zx, static_cast<float>(y) * r * zy, amplitude,
                            frequency, count);
    };
    // The values of the first pass are kept for the second instead of being computed again.
    values.resize(static_cast<size_t>(w) * h);
    // Noise that is negative everywhere is measured against 0, not against its own maximum: values
    // from -0.3 to -0.1 map to 0..0.67. A NaN changes neither extreme, since its comparisons are
    // false.
    float lowest = 1;
    float highest = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const float v = valueAt(x, y);
            values[static_cast<size_t>(y) * w + x] = v;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    const float range = highest - lowest;
    const AM_Colour* gradient = getColour(0);
    AM_Colour sample;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Equal extremes, or values that are not numbers (from amplitude ratios no skin should hold),
            // give 0.
            const float ratio = range > 0 ? (values[static_cast<size_t>(y) * w + x] - lowest) / range : 0.0f;
            const float m = ratio >= 0 ? std::min(ratio, 1.0f) : 0.0f;
            Pixel32& p = pixels[static_cast<size_t>(y) * stride + x];
            if (gradient == nullptr) {
                // Grey is at most the pixel's alpha, so the colour stays valid as a premultiplied
                // one; the alpha is not touched.
                const auto grey = static_cast<uint8_t>(static_cast<float>(p.alpha) * m);
                p.blue = grey;
                p.green = grey;
                p.red = grey;
                continue;
            }
            sample.setFromGradient(*gradient, m);
            uint8_t bgra[4];
            sample.getPremultipliedBGRA(bgra);
            // All four bytes are computed from the old alpha before the pixel is assigned, so the
            // new alpha cannot affect the colours.
            p = {scaleNoiseByte(bgra[0], p.alpha), scaleNoiseByte(bgra[1], p.alpha),
                 scaleNoiseByte(bgra[2], p.alpha), scaleNoiseByte(bgra[3], p.alpha)};
        }
    AM_STD::debugPrint("finish perlin");
}
