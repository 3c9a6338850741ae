// The pixel filters of AM_Context: fades, masks, grey and alpha conversions, the one-pole and Gaussian
// blurs, colour corrections and noise, all in place on the premultiplied B, G, R, A buffer.
//
// Every filter keeps the buffer premultiplied: a colour byte it writes is limited to 0..the pixel's alpha,
// so values that a filter's arithmetic takes out of range are clamped instead of wrapped, and a pixel with
// alpha 0 is never divided by.
#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "platform/posix/ThreadScratch.h"

namespace {

constexpr int32_t kChannels = 4;
constexpr int32_t kAlpha = 3;

// A float made a byte in 0..limit (truncated); NaN gives 0.
uint8_t clampedByte(float value, int32_t limit) {
    if (!(value > 0)) return 0;
    if (value >= static_cast<float>(limit)) return static_cast<uint8_t>(limit);
    return static_cast<uint8_t>(value);
}

// The straight colour byte of premultiplied `component` at `alpha` (> 0), rounded the way the graphics'
// un-premultiply table rounds.
int32_t unpremultiplied(int32_t component, int32_t alpha) {
    const int32_t k = std::min(component, alpha);
    return (255 * k + k / 2) / alpha;
}

// A straight colour 0..1 premultiplied by the byte `alpha`, rounded to the nearest byte so that an
// unchanged colour comes back unchanged.
uint8_t premultipliedByte(float straight, int32_t alpha) {
    return clampedByte(straight * static_cast<float>(alpha) + 0.5f, alpha);
}

// One pixel's step of a one-pole pass on all four channels at once: s := s + (p - s) * k, then p := s
// truncated within 0..255. The same float operations in the same order as one channel at a time, so the
// bytes are those of the scalar steps; a transparent pixel met while the lane's state is still 0 stays as it
// is (0 + (0 - 0) * k is 0) and is skipped. SSE2, which every x86-64 processor has.
inline __m128 onePoleStepOn(uint8_t* p, __m128 state, __m128 k) {
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    const __m128 zero = _mm_setzero_ps();
    if (word == 0 && _mm_movemask_ps(_mm_cmpneq_ps(state, zero)) == 0) return state;
    const __m128i none = _mm_setzero_si128();
    const __m128i wide =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), none), none);
    state = _mm_add_ps(state, _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(wide), state), k));
    // max with 0 first: a state that is not a number becomes 0, as clampedByte makes it.
    const __m128i whole = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(state, zero), _mm_set1_ps(255.0f)));
    const __m128i words = _mm_packs_epi32(whole, whole);
    word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    std::memcpy(p, &word, sizeof word);
    return state;
}

// The same step with the lane's state in memory.
inline void onePoleStep(uint8_t* p, float* s, __m128 k) {
    _mm_storeu_ps(s, onePoleStepOn(p, _mm_loadu_ps(s), k));
}

// The running states of the one-pole passes of the calling thread, reused from call to call: the
// data graphs blur their picture on every frame and allocate nothing for it.
struct FilterPassState {
    std::vector<float> values;
};
std::vector<float>& filterPassState() {
    return platform::ThreadScratch<FilterPassState>::mine().values;
}

// One-pole smoothing passes along `count` positions `step` bytes apart, over `lanes` neighbouring lines at
// once whose pixels lie next to each other in memory (one line for a row, every column for the column
// passes, which then walk the buffer in memory order): per channel s := s + (p - s) * c, p := int(s),
// with s starting at 0 and c moving by `cStep` per position (kept within 0..1, where the pass stays
// within the byte range).
void onePolePass(uint8_t* first, ptrdiff_t step, int32_t count, int32_t lanes, float c, float cStep,
                 std::vector<float>& state) {
    const size_t bytes = size_t(lanes) * kChannels;
    state.assign(bytes, 0.0f);
    uint8_t* p = first;
    for (int32_t i = 0; i < count; ++i, p += step) {
        const __m128 k = _mm_set1_ps(std::clamp(c, 0.0f, 1.0f));
        for (size_t j = 0; j < bytes; j += kChannels)
            onePoleStep(p + j, &state[j], k);
        c += cStep;
    }
}

// The four pixels of `v` (16 bytes) as four lanes of floats, one pixel each.
struct FourPixels {
    __m128 f[4];
};
inline FourPixels widenFour(__m128i v) {
    const __m128i none = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(v, none), hi = _mm_unpackhi_epi8(v, none);
    return {{_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, none)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, none)),
             _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, none)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, none))}};
}

// One step of onePoleStepOn's arithmetic on a widened pixel; its truncated bytes as four 32-bit lanes.
inline __m128i onePoleMix(__m128& state, __m128 pixel, __m128 k) {
    state = _mm_add_ps(state, _mm_mul_ps(_mm_sub_ps(pixel, state), k));
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(state, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

inline __m128i narrowFour(__m128i a, __m128i b, __m128i c, __m128i d) {
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

// True when no state of the four is other than +0.
inline bool statesClear(const __m128 s[4]) {
    const __m128 any = _mm_or_ps(_mm_or_ps(s[0], s[1]), _mm_or_ps(s[2], s[3]));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(any), _mm_setzero_si128())) == 0xFFFF;
}

inline bool pixelsClear(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_setzero_si128())) == 0xFFFF;
}

// Coefficients that stay finite over the whole line: then every clamped coefficient lies in 0..1 and every
// state stays finite, so that a step on a clear pixel with a clear state gives exactly what skipping it
// gives (a state of +0, a byte of 0), and the block passes below may skip only whole clear blocks.
bool steadyCoefficients(float c, float cStep, int32_t count) {
    return std::isfinite(c) && std::isfinite(cStep) && std::abs(c) < 1e30f &&
           std::abs(cStep) * static_cast<float>(count) < 1e30f;
}

// onePolePass on four neighbouring lines whose pixels lie next to each other (the column passes): one load
// and one store of the four pixels a step.
void onePoleFourAdjacent(uint8_t* p, ptrdiff_t step, int32_t count, float c, float cStep) {
    __m128 s[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (int32_t i = 0; i < count; ++i, p += step, c += cStep) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (pixelsClear(v) && statesClear(s)) continue;
        const __m128 k = _mm_set1_ps(std::clamp(c, 0.0f, 1.0f));
        const FourPixels f = widenFour(v);
        const __m128i w0 = onePoleMix(s[0], f.f[0], k), w1 = onePoleMix(s[1], f.f[1], k);
        const __m128i w2 = onePoleMix(s[2], f.f[2], k), w3 = onePoleMix(s[3], f.f[3], k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), narrowFour(w0, w1, w2, w3));
    }
}

// onePolePass on four lines `laneBytes` apart whose pixels follow each other `step` = +-4 bytes apart (the
// row passes): four steps of the four lines from four loads of 16 bytes, the lines' states in registers.
void onePoleFourRows(uint8_t* first, ptrdiff_t laneBytes, ptrdiff_t step, int32_t count, float c,
                     float cStep) {
    __m128 s[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    const bool backwards = step < 0;
    uint8_t* p = first;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4, p += 4 * step) {
        // The block's 16 bytes of each line start at its lowest address.
        uint8_t* block = backwards ? p + 3 * step : p;
        __m128i v[4];
        for (int32_t j = 0; j < 4; ++j)
            v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + laneBytes * j));
        if (pixelsClear(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]))) && statesClear(s)) {
            for (int32_t t = 0; t < 4; ++t)
                c += cStep; // step by step, as the coefficient moves everywhere else
            continue;
        }
        __m128i out[4][4]; // by line, then by pixel in memory order
        FourPixels f[4];
        for (int32_t j = 0; j < 4; ++j)
            f[j] = widenFour(v[j]);
        for (int32_t t = 0; t < 4; ++t, c += cStep) {
            const __m128 k = _mm_set1_ps(std::clamp(c, 0.0f, 1.0f));
            const int32_t at = backwards ? 3 - t : t;
            for (int32_t j = 0; j < 4; ++j)
                out[j][at] = onePoleMix(s[j], f[j].f[at], k);
        }
        for (int32_t j = 0; j < 4; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(block + laneBytes * j),
                             narrowFour(out[j][0], out[j][1], out[j][2], out[j][3]));
    }
    for (; i < count; ++i, p += step, c += cStep) {
        const __m128 k = _mm_set1_ps(std::clamp(c, 0.0f, 1.0f));
        for (int32_t j = 0; j < 4; ++j)
            s[j] = onePoleStepOn(p + laneBytes * j, s[j], k);
    }
}

// onePolePass on `lanes` separate lines whose starts lie `laneBytes` apart (rows a row apart, columns a
// pixel apart), four at a time with their states in registers: each step of a line depends on the one
// before, so four lines in flight keep the processor busy where one would wait for every step's result.
// Every line sees the same coefficients and the same operations as alone.
void onePoleLanes(uint8_t* first, ptrdiff_t laneBytes, ptrdiff_t step, int32_t count, int32_t lanes, float c,
                  float cStep, std::vector<float>& state) {
    int32_t lane = 0;
    if (steadyCoefficients(c, cStep, count)) {
        const bool adjacent = laneBytes == kChannels;
        for (; lane + 4 <= lanes; lane += 4) {
            if (adjacent)
                onePoleFourAdjacent(first + laneBytes * lane, step, count, c, cStep);
            else if (step == kChannels || step == -kChannels)
                onePoleFourRows(first + laneBytes * lane, laneBytes, step, count, c, cStep);
            else
                break;
        }
    }
    for (; lane + 4 <= lanes; lane += 4) {
        uint8_t* p = first + laneBytes * lane;
        __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
        float ci = c;
        for (int32_t i = 0; i < count; ++i, p += step) {
            const __m128 k = _mm_set1_ps(std::clamp(ci, 0.0f, 1.0f));
            s0 = onePoleStepOn(p, s0, k);
            s1 = onePoleStepOn(p + laneBytes, s1, k);
            s2 = onePoleStepOn(p + 2 * laneBytes, s2, k);
            s3 = onePoleStepOn(p + 3 * laneBytes, s3, k);
            ci += cStep;
        }
    }
    for (; lane < lanes; ++lane)
        onePolePass(first + laneBytes * lane, step, count, 1, c, cStep, state);
}

// The two-way filter of smooth along lines as onePolePass walks them: colour channels only, each limited
// to its pixel's alpha.
void smoothPass(uint8_t* first, ptrdiff_t step, int32_t count, int32_t lanes, float amount,
                std::vector<float>& state) {
    const size_t bytes = size_t(lanes) * kChannels;
    state.assign(bytes, 0.0f);
    uint8_t* p = first;
    for (int32_t i = 0; i < count; ++i, p += step)
        for (size_t j = 0; j < bytes; ++j) {
            if (j % kChannels == kAlpha) continue;
            state[j] = state[j] * -amount + static_cast<float>(p[j]) * (1 - amount);
            p[j] = clampedByte(state[j], p[j - j % kChannels + kAlpha]);
        }
}

// The noise word's mantissa as a float in [1, 2).
float mantissaValue(uint32_t bits) {
    return std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
}

// A float seed as the generator's unsigned start word (negative seeds wrap, NaN gives 0).
uint32_t seedWord(float seed) {
    if (!(seed == seed)) return 0;
    const double limited = std::clamp(static_cast<double>(seed), -2147483648.0, 4294967295.0);
    return static_cast<uint32_t>(static_cast<int64_t>(limited));
}

// Straight r, g, b (0..1) of a visible pixel.
struct Straight {
    float r, g, b;
};
Straight straightOf(const uint8_t* p) {
    const int32_t a = p[kAlpha];
    return {static_cast<float>(unpremultiplied(p[2], a)) / 255,
            static_cast<float>(unpremultiplied(p[1], a)) / 255,
            static_cast<float>(unpremultiplied(p[0], a)) / 255};
}
void storeStraight(uint8_t* p, float r, float g, float b) {
    const int32_t a = p[kAlpha];
    p[0] = premultipliedByte(b, a);
    p[1] = premultipliedByte(g, a);
    p[2] = premultipliedByte(r, a);
}

} // namespace

void AM_Context::fade(float amount) {
    if (pixels == nullptr) return;
    const float scaled = amount * 255;
    if (!(scaled >= 1)) { // also NaN
        clear();
        return;
    }
    if (scaled >= 255) return;
    const auto n = static_cast<uint32_t>(scaled);
    const size_t bytes = size_t(stride) * size_t(height) * kChannels;
    // Through a local pointer: a store through the member's bytes could change the member as far as the
    // compiler knows, which keeps the loop from being vectorised (the data graphs fade every frame).
    uint8_t* const p = pixels;
    for (size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>((p[i] * n) >> 8);
}

void AM_Context::maskWith(const AM_Context* mask, float amount, bool inverted) {
    if (pixels == nullptr || mask == nullptr || mask->pixels == nullptr) return;
    const float scaled = amount * 255;
    const int32_t n = scaled == scaled ? static_cast<int32_t>(std::clamp(scaled, -1e9f, 1e9f)) & 255 : 0;
    const int32_t w = std::min(width, mask->width), h = std::min(height, mask->height);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = pixels + size_t(y) * size_t(stride) * kChannels;
        const uint8_t* m = mask->pixels + size_t(y) * size_t(mask->stride) * kChannels;
        for (int32_t x = 0; x < w; ++x, p += kChannels, m += kChannels) {
            const uint32_t a = m[kAlpha];
            for (int32_t ch = 0; ch < kChannels; ++ch) {
                if (inverted)
                    p[ch] = static_cast<uint8_t>((p[ch] * ((255 - a) * n + 255) + 255) >> 16);
                else if (n == 255)
                    p[ch] = static_cast<uint8_t>((p[ch] * a + 255) >> 8);
                else
                    p[ch] = static_cast<uint8_t>((p[ch] * (a * n + 255) + 255) >> 16);
            }
        }
    }
}

void AM_Context::alphaToGrey(const AM_Context* source) {
    if (pixels == nullptr || source == nullptr || source->pixels == nullptr) return;
    const int32_t w = std::min(width, source->width), h = std::min(height, source->height);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = pixels + size_t(y) * size_t(stride) * kChannels;
        const uint8_t* s = source->pixels + size_t(y) * size_t(source->stride) * kChannels;
        for (int32_t x = 0; x < w; ++x, p += kChannels, s += kChannels)
            std::fill(p, p + kChannels, s[kAlpha]);
    }
}

void AM_Context::toMagnitudeGrey() {
    if (pixels == nullptr) return;
    const size_t count = size_t(stride) * size_t(height);
    for (uint8_t* p = pixels; p < pixels + count * kChannels; p += kChannels) {
        if (p[kAlpha] == 0) continue;
        const float magnitude = std::sqrt(static_cast<float>(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
        p[0] = p[1] = p[2] = clampedByte(magnitude, p[kAlpha]);
    }
}

void AM_Context::alphaFromFirstChannel() {
    if (pixels == nullptr) return;
    const size_t count = size_t(stride) * size_t(height);
    for (uint8_t* p = pixels; p < pixels + count * kChannels; p += kChannels) {
        if (p[kAlpha] == 0) continue;
        p[kAlpha] = p[0];
        // The pixel stays premultiplied: no colour byte above its new alpha.
        p[1] = std::min(p[1], p[0]);
        p[2] = std::min(p[2], p[0]);
    }
}

void AM_Context::rampBlur(const float start[4], const float end[4]) {
    if (pixels == nullptr || start == nullptr || end == nullptr || width < 1 || height < 1) return;
    const ptrdiff_t pixel = kChannels, row = ptrdiff_t(stride) * kChannels;
    std::vector<float>& state = filterPassState();
    for (int32_t pass = 0; pass < 4; ++pass) {
        if (!(start[pass] > 0) && !(end[pass] > 0)) continue;
        const bool rows = pass < 2;
        const bool backwards = pass % 2 == 1;
        const int32_t length = rows ? width : height;
        const float c0 = 1 - start[pass];
        const float cStep = ((1 - end[pass]) - c0) / static_cast<float>(length);
        const ptrdiff_t along = rows ? pixel : row;
        uint8_t* first = pixels + (backwards ? along * (length - 1) : 0);
        onePoleLanes(first, rows ? row : pixel, backwards ? -along : along, length, rows ? height : width, c0,
                     cStep, state);
    }
}

void AM_Context::directionalBlur(float right, float left, float down, float up) {
    const float amounts[4] = {right, left, down, up};
    rampBlur(amounts, amounts);
}

void AM_Context::blur(float amount, float direction) {
    const int32_t d =
        static_cast<int32_t>(std::clamp(direction == direction ? direction : 0.0f, 0.0f, 1.0f) * 3);
    const bool horizontal = d != 1, vertical = d <= 1;
    const float a = amount > 0 ? amount : 0; // a blur of 0 leaves the buffer unchanged
    const float h = horizontal ? a : 0, v = vertical ? a : 0;
    directionalBlur(h, h, v, v);
}

void AM_Context::smooth(float amount) {
    if (pixels == nullptr || !(std::abs(amount) <= 1) || width < 1 || height < 1) return;
    const ptrdiff_t pixel = kChannels, row = ptrdiff_t(stride) * kChannels;
    std::vector<float>& state = filterPassState();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* first = pixels + row * y;
        smoothPass(first, pixel, width, 1, amount, state);
        smoothPass(first + pixel * (width - 1), -pixel, width, 1, amount, state);
    }
    smoothPass(pixels, row, height, width, amount, state);
    smoothPass(pixels + row * (height - 1), -row, height, width, amount, state);
}

void AM_Context::brightnessContrast(float brightness, float contrast) {
    if (pixels == nullptr) return;
    const size_t count = size_t(stride) * size_t(height);
    const auto adjust = [&](float k) {
        return std::clamp((k - 0.5f) * (contrast + 1) + brightness + 0.5f, 0.0f, 1.0f);
    };
    for (uint8_t* p = pixels; p < pixels + count * kChannels; p += kChannels) {
        if (p[kAlpha] == 0) continue;
        const Straight c = straightOf(p);
        storeStraight(p, adjust(c.r), adjust(c.g), adjust(c.b));
    }
}

// Colours are premultiplied again dividing by 255 (a shift by 8 would darken every pixel by up to one
// step, so that a gamma of 1 would not leave the buffer unchanged).
void AM_Context::gamma(float g) {
    if (pixels == nullptr || !(g > 0) || !std::isfinite(g)) return;
    int32_t table[256];
    for (int32_t i = 0; i < 256; ++i)
        table[i] = std::clamp(static_cast<int32_t>(std::pow(i / 255.0f, 1 / g) * 255 + 0.5f), 0, 255);
    const size_t count = size_t(stride) * size_t(height);
    for (uint8_t* p = pixels; p < pixels + count * kChannels; p += kChannels) {
        const int32_t a = p[kAlpha];
        if (a == 0) continue;
        for (int32_t ch = 0; ch < 3; ++ch)
            p[ch] = static_cast<uint8_t>(std::min(a, (table[unpremultiplied(p[ch], a)] * a + 127) / 255));
    }
}

void AM_Context::gaussianBlur(float radius) {
    if (pixels == nullptr || width < 1 || height < 1) return;
    const float r = std::min(std::max(1.0f, radius), static_cast<float>(kFilterLine));
    const int32_t half = static_cast<int32_t>(r + 0.5f);
    const int32_t size = 2 * half + 1;
    const float sigma = r / 3;
    std::vector<float> weights(size_t(size), 0.0f);
    float sum = 0;
    for (int32_t i = 0; i < size; ++i) {
        const auto d = static_cast<float>(i - half);
        weights[size_t(i)] = std::exp(-(d * d) / (2 * sigma * sigma)) / std::sqrt(6.2831855f * sigma * sigma);
        sum += weights[size_t(i)];
    }
    for (float& w : weights)
        w /= sum;

    // `lanes` neighbouring lines of `length` pixels, `step` bytes apart (as onePolePass walks them): each
    // output pixel sums the weighted pixels around it (those outside the line count as 0) into the work
    // buffer, which is then written back. The sums go through plain pointers: an unoptimised build (the
    // sanitizers') calls a function for each element a vector's operator[] reaches.
    std::vector<uint8_t> work;
    std::vector<float> acc;
    const auto blurLines = [&](uint8_t* first, ptrdiff_t step, int32_t length, int32_t lanes) {
        length = std::min(length, kFilterLine);
        const size_t bytes = size_t(lanes) * kChannels;
        work.resize(size_t(length) * bytes);
        for (int32_t c = 0; c < length; ++c) {
            acc.assign(bytes, 0.0f);
            float* const sums = acc.data();
            const int32_t from = std::max(0, half - c), to = std::min(size, length - c + half);
            for (int32_t i = from; i < to; ++i) {
                const uint8_t* p = first + step * (c - half + i);
                const float w = weights.data()[i];
                for (size_t j = 0; j < bytes; ++j)
                    sums[j] += w * static_cast<float>(p[j]);
            }
            uint8_t* out = &work[size_t(c) * bytes];
            for (size_t q = 0; q < bytes; q += kChannels) {
                out[q + kAlpha] = clampedByte(acc[q + kAlpha], 255);
                for (size_t ch = 0; ch < 3; ++ch)
                    out[q + ch] = clampedByte(acc[q + ch], out[q + kAlpha]);
            }
        }
        for (int32_t c = 0; c < length; ++c)
            std::copy_n(&work[size_t(c) * bytes], bytes, first + step * c);
    };
    const ptrdiff_t pixel = kChannels, row = ptrdiff_t(stride) * kChannels;
    for (int32_t y = 0; y < height; ++y)
        blurLines(pixels + row * y, pixel, width, 1);
    blurLines(pixels, row, height, std::min(width, kFilterLine));
}

void AM_Context::addNoise(float amount, float seed) {
    if (pixels == nullptr) return;
    const float q = (amount * 0.6f) * (amount * 0.6f);
    uint32_t b = seedWord(seed) * 286734u;
    uint32_t f = 0;
    const size_t count = size_t(stride) * size_t(height);
    for (uint8_t* p = pixels; p < pixels + count * kChannels; p += kChannels) {
        b += 859219139u;
        f = (f ^ 0x8C52Fu) + b;
        const float g = (mantissaValue(f) - 1.5f) * q * static_cast<float>(p[kAlpha]);
        for (int32_t ch = 0; ch < 3; ++ch)
            p[ch] = clampedByte(static_cast<float>(p[ch]) + g, p[kAlpha]);
    }
}

void AM_Context::addNoise(float amount) {
    if (pixels == nullptr) return;
    const size_t count = size_t(stride) * size_t(height);
    AM_FastRandomRun run(static_cast<uint32_t>(count));
    for (uint8_t* p = pixels; p < pixels + count * kChannels; p += kChannels) {
        const float u = mantissaValue(run.nextBits()) - 1.0f;
        const float g = (amount * 2 * u - amount) * static_cast<float>(p[kAlpha]);
        for (int32_t ch = 0; ch < 3; ++ch)
            p[ch] = clampedByte(static_cast<float>(p[ch]) + g, p[kAlpha]);
    }
}

void AM_Context::colourize(float hue, float saturation) {
    if (pixels == nullptr) return;
    AM_Colour colour;
    const size_t count = size_t(stride) * size_t(height);
    for (uint8_t* p = pixels; p < pixels + count * kChannels; p += kChannels) {
        if (p[kAlpha] == 0) continue;
        const Straight c = straightOf(p);
        colour.setHSV(hue, saturation, std::max({c.r, c.g, c.b}));
        colour.hsvToRgb();
        storeStraight(p, colour.getRed(), colour.getGreen(), colour.getBlue());
    }
}

void AM_Context::adjustHSV(float deltaHue, float deltaSaturation, float deltaValue) {
    if (pixels == nullptr) return;
    AM_Colour colour;
    const size_t count = size_t(stride) * size_t(height);
    for (uint8_t* p = pixels; p < pixels + count * kChannels; p += kChannels) {
        if (p[kAlpha] == 0) continue;
        const Straight c = straightOf(p);
        const float max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
        const float delta = max - min;
        const float s = max > 0 ? delta / max : 0;
        float h = 0;
        if (delta > 0) {
            if (c.r >= max)
                h = (c.g - c.b) / delta;
            else if (c.g >= max)
                h = (c.b - c.r) / delta + 2;
            else
                h = (c.r - c.g) / delta + 4;
        }
        h *= 60;
        if (h < 0) h += 360;
        h = std::fmod(h + deltaHue, 360.0f);
        if (h < 0) h += 360;
        if (!(h >= 0 && h < 360)) h = 0;
        colour.setHSV(h, std::clamp(s + deltaSaturation, 0.0f, 1.0f),
                      std::clamp(max + deltaValue, 0.0f, 1.0f));
        colour.hsvToRgb();
        storeStraight(p, colour.getRed(), colour.getGreen(), colour.getBlue());
    }
}
