#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "AudioModulesFrame/dsp/AM_Vec4.h"

// fastExp2 finds the integer part of its argument by letting one float addition round (ties to even) and
// reads it from the sum's bits. -ffast-math may reassociate or contract that addition and would break
// every gain of the signal path, so no file that uses these helpers may be built with it.
#if defined(__FAST_MATH__)
#error "AM_math relies on exact IEEE float rounding: do not build with -ffast-math"
#endif

// Small numeric building blocks of the signal path and the framework. [any thread] Everything here is
// free of allocation, locks and library calls unless a function says otherwise.
namespace AM_math {

// 2^x for |x| < 126 to within 1.6e-4 relative (a cubic on the fraction, the integer part put straight
// into the exponent). fastExp2(0) is exactly 1.
inline float fastExp2(float x) {
    constexpr float kRoundingBias = 12582912.0f; // 1.5 * 2^23: the sum's low mantissa bits hold an integer
    const float rounded = (x - 0.5f) + kRoundingBias;
    const int32_t i = std::bit_cast<int32_t>(rounded) - std::bit_cast<int32_t>(kRoundingBias);
    const float f = x - static_cast<float>(i);
    const float p = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1.0f;
    return std::bit_cast<float>((static_cast<uint32_t>(i) << 23) + std::bit_cast<uint32_t>(p));
}

// The four-lane fastExp2, lane by lane the same result as the scalar form.
inline AM_Vec4 fastExp2(AM_Vec4 x) {
    const AM_Vec4 bias = _mm_set1_ps(12582912.0f);
    const AM_Vec4 rounded = _mm_add_ps(_mm_sub_ps(x, _mm_set1_ps(0.5f)), bias);
    const __m128i i = _mm_sub_epi32(_mm_castps_si128(rounded), _mm_castps_si128(bias));
    const AM_Vec4 f = _mm_sub_ps(x, _mm_cvtepi32_ps(i));
    AM_Vec4 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.079440236f), f), _mm_set1_ps(0.22449434f));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(0.69606566f));
    p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(1.0f));
    return _mm_castsi128_ps(_mm_add_epi32(_mm_slli_epi32(i, 23), _mm_castps_si128(p)));
}

// log2(x) to within 0.0097 (a quadratic on the mantissa plus the exponent); 0 for x <= 0 and for NaN.
// The quadratic (2 - m/3) * m - 2/3 is evaluated as ((6 - m) * m - 2) / 3, which is the same curve and
// exact at powers of two, so fastLog2(1) is 0 and decibel values of unity gain are exactly 0.
// [audio thread] One comparison, bit operations and a few float operations.
inline float fastLog2(float x) {
    if (!(x > 0.0f)) return 0.0f;
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const int e = static_cast<int>(bits >> 23) - 128;
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
    return ((6.0f - m) * m - 2.0f) * (1.0f / 3.0f) + static_cast<float>(e);
}

// Decibels of a linear gain on the signal path's scale: 6.0377364 * fastLog2(x); -120 below 0.00001.
inline float toDecibels(float linear) {
    if (!(linear >= 0.00001f)) return -120.0f;
    return 6.0377364f * fastLog2(linear);
}

// Linear gain of a decibel value, the inverse of toDecibels: fastExp2(dB * 0.16562499); 0 below -120 dB.
// Valid up to about +760 dB.
inline float fromDecibels(float dB) {
    if (!(dB >= -120.0f)) return 0.0f;
    return fastExp2(dB * 0.16562499f);
}

// MIDI note number of a frequency in Hz: (fastLog2(f) - fastLog2(440)) * 12 + 69; the logarithm counts
// as 0 for f <= 0.
inline float fastFrequencyToNote(float hz) {
    return (fastLog2(hz) - 8.786133f) * 12.0f + 69.0f;
}

// The exact form 12 * log2(f / 440) + 69 (a library call).
float frequencyToNote(float hz);

// x > lo ? min(x, hi) : lo; a NaN gives lo.
inline float clamp(float x, float lo, float hi) {
    return x > lo ? std::min(x, hi) : lo;
}

// Ramp advance: value += increment; returns the new value.
inline float step(float& value, float increment) {
    return value += increment;
}

// Coefficient of a one-pole follower that covers 99 % of a step in `samples` samples:
// 1 - exp(ln 0.01 / samples) (a library call; for set-up, not per sample).
float followerCoefficient(float samples);

// The four-lane form, 1 - 0.01^(1 / samples) computed with fastExp2.
inline AM_Vec4 followerCoefficient(AM_Vec4 samples) {
    const AM_Vec4 log2OfHundredth = _mm_set1_ps(-6.64385619f);
    return _mm_sub_ps(_mm_set1_ps(1.0f), fastExp2(_mm_div_ps(log2OfHundredth, samples)));
}

// A float as a whole number the way value texts and selectors read it: truncated towards zero, or rounded
// to the nearest (floor(x + 0.5)); NaN gives 0 and values beyond the int32 range give its nearest end, so a
// hostile value never reaches an undefined conversion.
inline int32_t wholeTowardZero(float x) {
    if (!(x == x)) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(x);
}
inline int32_t nearestWhole(float x) {
    return wholeTowardZero(std::floor(x + 0.5f));
}

// `x`, or 0 for an infinite or NaN `x`.
template <class T> T finiteOrZero(T x) {
    return std::isfinite(x) ? x : T(0);
}

// Window functions over x in 0 ... 1, with value 1 at x = 0.5 and symmetric around it.
double window_hann(double x);
double window_hamming(double x);
double window_blackman(double x);
double window_nuttall(double x);
double window_blackmann_nuttall(double x);
double window_blackmann_harris(double x);
double window_flatTop(double x);

using WindowFunction = double (*)(double);

// Samples the window at i / 200 for i = 0 ... 200 and checks that its centre is 1 and that it is
// symmetric, each within 1e-7. Logs what it finds wrong and returns false; true for a sound window.
bool checkWindow(WindowFunction window = window_hann);

// Checks the seven windows in the order above and stops at the first broken one, logging
// "ALERT: AM_math::<name> window broken". Runs once when the library is loaded. True when all are sound.
bool selfCheckWindows();

// Replaces every zero, denormal, infinite or NaN float of `count` vectors with +0.0 in place; every other
// float keeps its value and sign. [audio thread] Branch-free per lane; `vectors` is 16-byte aligned.
void flushDenormalsAndNaNs(AM_Vec4* vectors, int count);
// The same on the way from `in` (4 * count floats, any alignment) to `out`: one pass instead of a copy and
// a flush. [audio thread]
void flushDenormalsAndNaNs(const float* in, AM_Vec4* out, int count);

} // namespace AM_math
