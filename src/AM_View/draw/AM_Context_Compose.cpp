// Context-to-context compositing of AM_Context: one context's whole buffer drawn into a rectangle of
// another, unscaled or scaled, under a blend mode, inside the target's clip.
#include <algorithm>
#include <cmath>
#include <emmintrin.h>

#include "AM_View/draw/AM_Context.h"

namespace {

// A value clamped into [low, high] and made an integer; NaN gives `low`.
int32_t clampToIntRange(double value, int32_t low, int32_t high) {
    if (!(value >= low)) return low;
    if (value >= high) return high;
    return static_cast<int32_t>(value);
}

// The source pixel at (x, y) as a premultiplied word; outside the source 0.
uint32_t sourceAt(const Pixel32* pixels, int32_t w, int32_t h, int32_t stride, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return pixels[y * stride + x].toWord();
}

// Four source words mixed with 8-bit bilinear weights, each channel product rounded before summing.
uint32_t bilinear(const uint32_t corner[4], int32_t fx, int32_t fy) {
    const int32_t weights[4] = {((255 - fx) * (255 - fy)) >> 8, (fx * (255 - fy)) >> 8,
                                ((255 - fx) * fy) >> 8, (fx * fy) >> 8};
    uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int32_t sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += ((static_cast<int32_t>((corner[k] >> shift) & 0xFFu) * weights[k]) + 127) >> 8;
        word |= static_cast<uint32_t>(std::min(sum, 255)) << shift;
    }
    return word;
}

// Source-over of one premultiplied pixel: a transparent source leaves the destination exactly as it was,
// an opaque one replaces it (the common pixels of a composed pane, and no rounding creeps in however often
// it is composited).
void sourceOver(Pixel32& q, Pixel32 p) {
    if (p.alpha == 0) return;
    if (p.alpha == 255) {
        q = p;
        return;
    }
    const int32_t keep = 255 - p.alpha;
    q.blue = static_cast<uint8_t>(std::min(255, ((q.blue * keep + 127) >> 8) + p.blue));
    q.green = static_cast<uint8_t>(std::min(255, ((q.green * keep + 127) >> 8) + p.green));
    q.red = static_cast<uint8_t>(std::min(255, ((q.red * keep + 127) >> 8) + p.red));
    q.alpha = static_cast<uint8_t>(std::min(255, ((q.alpha * keep + 127) >> 8) + p.alpha));
}

// sourceOver on four pixels in 16-bit lanes (SSE2, present on every x86-64): the same arithmetic, an opaque
// source giving itself since its kept part is 0, and a transparent one selected away. Four opaque pixels
// are stored as they are and four clear ones skipped, without reading the destination or mixing.
inline void sourceOverFour(Pixel32* d, __m128i src) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i alpha = _mm_and_si128(src, alphaBits);
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBits));
    if (opaque == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), src);
        return;
    }
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
    if (opaque == 0 && _mm_movemask_epi8(clear) == 0xFFFF) return;
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(127);
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i srcLo = _mm_unpacklo_epi8(src, zero), srcHi = _mm_unpackhi_epi8(src, zero);
    const __m128i keepLo = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(srcLo, 0xFF), 0xFF));
    const __m128i keepHi = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(srcHi, 0xFF), 0xFF));
    __m128i lo = _mm_unpacklo_epi8(dst, zero), hi = _mm_unpackhi_epi8(dst, zero);
    lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, keepLo), half), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, keepHi), half), 8);
    const __m128i over = _mm_adds_epu8(_mm_packus_epi16(lo, hi), src);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_or_si128(_mm_and_si128(clear, dst), _mm_andnot_si128(clear, over)));
}

// sourceOver on `count` pixels. A layer is mostly opaque or clear in long runs (a background filled under
// everything, the empty space around a shape): sixteen pixels are tested at once, their alphas combined,
// and copied or passed over whole; only a mixed block is looked at four pixels at a time.
void sourceOverRow(Pixel32* d, const Pixel32* s, int64_t count) {
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const auto* from = reinterpret_cast<const __m128i*>(s + i);
        const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1);
        const __m128i c = _mm_loadu_si128(from + 2), e = _mm_loadu_si128(from + 3);
        const __m128i all = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, e));
        auto* to = reinterpret_cast<__m128i*>(d + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alphaBits), alphaBits)) == 0xFFFF) {
            _mm_storeu_si128(to, a);
            _mm_storeu_si128(to + 1, b);
            _mm_storeu_si128(to + 2, c);
            _mm_storeu_si128(to + 3, e);
            continue;
        }
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alphaBits), zero)) == 0xFFFF) continue;
        sourceOverFour(d + i, a);
        sourceOverFour(d + i + 4, b);
        sourceOverFour(d + i + 8, c);
        sourceOverFour(d + i + 12, e);
    }
    for (; i + 4 <= count; i += 4)
        sourceOverFour(d + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    for (; i < count; ++i)
        sourceOver(d[i], s[i]);
}

} // namespace

void AM_Context::drawContext(AM_Context* target, const AM_Rect* rect, int32_t mode) {
    if (target == nullptr || rect == nullptr) return;
    if (mode == 0) mode = target->getBlendMode();
    if (pixels != nullptr && target->getPixels() != nullptr) blendContext(target, rect, mode);
}

void AM_Context::blendContext(AM_Context* target, const AM_Rect* rect, int32_t mode) {
    if (target == nullptr || rect == nullptr || pixels == nullptr || target->getPixels() == nullptr) return;
    const AM_Rect& tc = target->clip;
    const double ts = target->scale;
    const double x0 = double{target->origin.x} + rect->x;
    const double y0 = double{target->origin.y} + rect->y;
    const double left = std::floor(std::max(x0, ts * tc.x));
    const double top = std::floor(std::max(y0, ts * tc.y));
    const double right = std::ceil(std::min(x0 + rect->width, (double{tc.x} + tc.width) * ts));
    const double bottom = std::ceil(std::min(y0 + rect->height, (double{tc.y} + tc.height) * ts));
    // The covered area, limited to the target's buffer.
    const int32_t tw = target->width, th = target->height;
    const int32_t cx0 = clampToIntRange(left, 0, tw), cy0 = clampToIntRange(top, 0, th);
    const int32_t cx1 = clampToIntRange(right, 0, tw), cy1 = clampToIntRange(bottom, 0, th);
    if (cx0 >= cx1 || cy0 >= cy1 || !(rect->width > 0) || !(rect->height > 0)) return;

    const double sx = width / double{rect->width};
    const double sy = height / double{rect->height};
    // A rectangle far below a pixel in size, or far away, shows nothing of the source.
    if (!(sx < 1e6 && sy < 1e6 && std::abs(x0) < 1e9 && std::abs(y0) < 1e9)) return;
    // Where the target's pixel (cx0, cy0) lies inside the rectangle.
    const auto offsetX = static_cast<int64_t>(cx0) - static_cast<int64_t>(x0);
    const auto offsetY = static_cast<int64_t>(cy0) - static_cast<int64_t>(y0);
    Pixel32* dest = target->getPixel32();
    const Pixel32* src = getPixel32();
    const bool unscaled = std::abs(rect->width - width) <= 0.2f && std::abs(rect->height - height) <= 0.2f;

    if (unscaled && std::abs(sx - 1) < 0.01 && std::abs(sy - 1) < 0.01 && mode == 1) {
        // Every layer of every repaint comes here: the columns inside the source worked out once a row.
        const int64_t fromX = std::max<int64_t>(cx0, cx0 - offsetX);
        const int64_t toX = std::min<int64_t>(cx1, cx0 - offsetX + width);
        for (int32_t y = cy0; y < cy1 && fromX < toX; ++y) {
            const int64_t row = offsetY + (y - cy0);
            if (row < 0 || row >= height) continue;
            sourceOverRow(dest + int64_t{y} * target->stride + fromX,
                          src + row * stride + offsetX + (fromX - cx0), toX - fromX);
        }
        return;
    }
    for (int32_t y = cy0; y < cy1; ++y) {
        Pixel32* d = dest + int64_t{y} * target->stride;
        const double rowOffset = static_cast<double>(offsetY + (y - cy0));
        for (int32_t x = cx0; x < cx1; ++x) {
            const double columnOffset = static_cast<double>(offsetX + (x - cx0));
            uint32_t word;
            if (unscaled) {
                word = sourceAt(src, width, height, stride, static_cast<int64_t>(columnOffset * sx + 0.5),
                                static_cast<int64_t>(rowOffset * sy + 0.5));
            } else {
                const double px = columnOffset * sx, py = rowOffset * sy;
                const double fx = std::floor(px), fy = std::floor(py);
                const auto ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
                const uint32_t corner[4] = {sourceAt(src, width, height, stride, ix, iy),
                                            sourceAt(src, width, height, stride, ix + 1, iy),
                                            sourceAt(src, width, height, stride, ix, iy + 1),
                                            sourceAt(src, width, height, stride, ix + 1, iy + 1)};
                word = bilinear(corner, static_cast<int32_t>((px - fx) * 255),
                                static_cast<int32_t>((py - fy) * 255));
            }
            d[x].blend(word, mode);
        }
    }
}
