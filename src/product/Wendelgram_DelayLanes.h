#pragma once

#include <cstdint>

#include <emmintrin.h>
#include <numbers>

#include "AudioModulesFrame/dsp/AM_Vec4.h"

// The four-lane (SSE2) helpers of the delay's signal path: lane moves, reciprocal and tangent estimates, the
// saturator and compander curves, the noise of the shared random sequence, and the double-precision pairs
// the tape phases are kept in. Each has a plain scalar counterpart in the tests. [any thread] Pure
// functions: no state, no allocation.
namespace Wendelgram_delay {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kSaturatorLimit = 64.0f; // |x'| beyond this saturates to +-1 in float anyway
constexpr float kSaturatorCubic = 0.16489087f;
constexpr float kSaturatorQuintic = 0.00985468f;

// Four-lane helpers. A "pair" is a stereo value in lanes 0 and 1; what lanes 2 and 3 hold then does not
// matter.

[[gnu::always_inline]] inline AM_Vec4 lowPairs(AM_Vec4 v) { // {v0, v1, v0, v1}
    return _mm_movelh_ps(v, v);
}
[[gnu::always_inline]] inline AM_Vec4 highPairs(AM_Vec4 v) { // {v2, v3, v2, v3}
    return _mm_movehl_ps(v, v);
}
[[gnu::always_inline]] inline AM_Vec4 joinPairs(AM_Vec4 low, AM_Vec4 high) { // {low0, low1, high0, high1}
    return _mm_movelh_ps(low, high);
}
[[gnu::always_inline]] inline AM_Vec4 swapWithinPairs(AM_Vec4 v) { // {v1, v0, v3, v2}
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
}
[[gnu::always_inline]] inline AM_Vec4 loadPair(const float* p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}
[[gnu::always_inline]] inline void storePair(float* p, AM_Vec4 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
}

// Whether a and b hold the same bits in every lane (a -0 differs from +0, a NaN may equal itself).
[[gnu::always_inline]] inline bool sameBits(AM_Vec4 a, AM_Vec4 b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))) == 0xFFFF;
}

// 1 / x per lane from the processor's reciprocal estimate refined by one Newton step (within 3e-7), for
// denominators that are positive and finite.
[[gnu::always_inline]] inline AM_Vec4 reciprocal(AM_Vec4 x) {
    const AM_Vec4 r = _mm_rcp_ps(x);
    return r * (2.0f - x * r);
}

// sin x for 0 <= x <= pi/2 from its Taylor series up to x^11 (error below 6e-8).
inline AM_Vec4 sinQuadrant(AM_Vec4 x) {
    const AM_Vec4 x2 = x * x;
    AM_Vec4 p = AM_vec4::splat(-2.5052108e-8f);
    p = p * x2 + 2.7557319e-6f;
    p = p * x2 - 1.9841270e-4f;
    p = p * x2 + 8.3333333e-3f;
    p = p * x2 - 1.6666667e-1f;
    return x + x * x2 * p;
}

// tan x for 0 <= x < pi/2 as sin x / sin(pi/2 - x), which keeps its relative accuracy up to pi/2.
inline AM_Vec4 tanQuadrant(AM_Vec4 x) {
    return sinQuadrant(x) / sinQuadrant(kPi / 2.0f - x);
}

// p / sqrt(p^2 + 1) from the reciprocal square-root estimate refined by one Newton step (within 3e-7).
[[gnu::always_inline]] inline AM_Vec4 softClip(AM_Vec4 p) {
    const AM_Vec4 s = p * p + 1.0f;
    const AM_Vec4 r = _mm_rsqrt_ps(s);
    return p * r * (1.5f - 0.5f * s * r * r);
}

// The soft saturator's curve y = p / sqrt(p^2 + 1), p = x + 0.16489087 x^3 + 0.00985468 x^5, per lane at
// x = in * scale + bias held to +-64. The saturators lie on the path from the tape read to the tape write
// that each sample has to run through, so the polynomial is evaluated as x + x^3 (c3 + c5 x^2), which
// needs fewer steps one after another than nested multiplication.
[[gnu::always_inline]] inline AM_Vec4 saturatorCurve(AM_Vec4 in, AM_Vec4 scale, AM_Vec4 bias) {
    const AM_Vec4 x = _mm_min_ps(_mm_max_ps(in * scale + bias, AM_vec4::splat(-kSaturatorLimit)),
                                 AM_vec4::splat(kSaturatorLimit));
    const AM_Vec4 x2 = x * x;
    return softClip(x + x * x2 * (kSaturatorCubic + x2 * kSaturatorQuintic));
}

// The playback and tap compander's gain for follower levels e: 1 + (J - 1) ((g5 + e) / (e / g6 + 1) - 1),
// written 1 + (J - 1) ((g5 + e) g6 / (e + g6) - 1) with 1 / (e + g6) given. J and g5 + 1 are lanes 2
// and 3 of `stored`.
[[gnu::always_inline]] inline AM_Vec4 expanderGain(AM_Vec4 e, AM_Vec4 inverseDenominator, AM_Vec4 stored,
                                                   float knee) {
    const AM_Vec4 depth = AM_vec4::broadcast<2>(stored);
    const AM_Vec4 threshold = AM_vec4::broadcast<3>(stored) - 1.0f;
    return 1.0f + (depth - 1.0f) * ((threshold + e) * knee * inverseDenominator - 1.0f);
}

// The compander values stored with an entry {sample, drive - 1, depth, threshold + 1}, in lanes 2 and 3;
// an entry recorded before anything was (a stored value below 1) takes the current ones.
[[gnu::always_inline]] inline AM_Vec4 storedCompander(AM_Vec4 entry, AM_Vec4 current) {
    const AM_Vec4 recorded = _mm_cmpge_ps(entry, AM_vec4::splat(1.0f));
    return _mm_or_ps(_mm_and_ps(recorded, entry), _mm_andnot_ps(recorded, current));
}

// Four numbers of the shared random sequence in [-1, 1) from the four words drawn for them, lane by lane
// the same as AM_FastRandomRun::next(-1, 1).
[[gnu::always_inline]] inline AM_Vec4 noiseOf(__m128i bits) {
    const __m128i mantissa = _mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF));
    const AM_Vec4 f = _mm_castsi128_ps(_mm_or_si128(mantissa, _mm_set1_epi32(0x3F800000)));
    return (f - 1.0f) * 2.0f + -1.0f;
}

// Two doubles, one per tape channel: {left, right}.
using DoublePair = __m128d;

// Per lane x > lo ? min(x, hi) : lo, so that a NaN gives lo.
[[gnu::always_inline]] inline DoublePair clampPair(DoublePair x, DoublePair lo, DoublePair hi) {
    const DoublePair above = _mm_cmpgt_pd(x, lo);
    return _mm_or_pd(_mm_and_pd(above, _mm_min_pd(hi, x)), _mm_andnot_pd(above, lo));
}

// The low lane of the integer pair, and the next one.
[[gnu::always_inline]] inline int lane0(__m128i v) {
    return _mm_cvtsi128_si32(v);
}
[[gnu::always_inline]] inline int lane1(__m128i v) {
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
}

} // namespace Wendelgram_delay
