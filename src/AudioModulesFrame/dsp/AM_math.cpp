/*
 * Holds the numeric helpers that need library calls or a loop: exact logarithm conversions, the
 * cosine-sum windows and the flush of unusable floats. The windows share harmonic(), and
 * selfCheckWindows() hands them one by one to checkWindow(). The initialiser of windowsSound
 * starts that check while the library loads; a broken window is logged and stops nothing.
 */
#include "AudioModulesFrame/dsp/AM_math.h"

#include <cmath>
#include <numbers>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace AM_math {

float frequencyToNote(float hz) {
    return 12.0f * std::log2(hz / 440.0f) + 69.0f;
}

// For 100 samples the exponent is -4.605 / 100 = -0.04605 and the result 0.045; 0.955^100 leaves 1
// % of the step. Long times put the exponential close to 1, so the subtraction is done in double.
float followerCoefficient(float samples) {
    return static_cast<float>(1.0 - std::exp(std::log(0.01) / static_cast<double>(samples)));
}

namespace {

// cos(2 pi k x)
double harmonic(int k, double x) {
    return std::cos(2.0 * std::numbers::pi * k * x);
}

double flatTopRaw(double x) {
    return 1.0 - 1.93 * harmonic(1, x) + 1.29 * harmonic(2, x) - 0.388 * harmonic(3, x) +
           0.028 * harmonic(4, x);
}

} // namespace

double window_hann(double x) {
    return 0.5 * (1.0 - harmonic(1, x));
}

double window_hamming(double x) {
    return 0.54 - 0.46 * harmonic(1, x);
}

// At x = 0.5 odd harmonics are -1 and even ones +1, so the coefficient magnitudes must add up to
// 1: 0.42 + 0.5 + 0.08.
double window_blackman(double x) {
    return 0.42 - 0.5 * harmonic(1, x) + 0.08 * harmonic(2, x);
}

double window_nuttall(double x) {
    return 0.355768 - 0.487396 * harmonic(1, x) + 0.144232 * harmonic(2, x) - 0.012604 * harmonic(3, x);
}

double window_blackmann_nuttall(double x) {
    return 0.3635819 - 0.4891775 * harmonic(1, x) + 0.1365995 * harmonic(2, x) - 0.0106411 * harmonic(3, x);
}

double window_blackmann_harris(double x) {
    return 0.35875 - 0.48829 * harmonic(1, x) + 0.14128 * harmonic(2, x) - 0.01168 * harmonic(3, x);
}

// The raw sum peaks at 1 + 1.93 + 1.29 + 0.388 + 0.028 = 4.636, so it is scaled by its centre,
// worked out once on the first call.
double window_flatTop(double x) {
    static const double centre = flatTopRaw(0.5);
    return flatTopRaw(x) / centre;
}

bool checkWindow(WindowFunction window) {
    constexpr int kPoints = 200;
    constexpr double kTolerance = 1e-7;
    const double centre = window(0.5);
    // Written as a negated comparison so that a NaN fails too.
    if (!(std::fabs(centre - 1.0) < kTolerance)) {
        AM_STD::debugPrintf("Window center not 1, but %.10f instead", centre);
        return false;
    }
    for (int i = 0; i < kPoints / 2; ++i) {
        const double left = window(static_cast<double>(i) / kPoints);
        const double right = window(static_cast<double>(kPoints - i) / kPoints);
        if (!(std::fabs(left - right) < kTolerance)) {
            AM_STD::debugPrintf("Window not symmetric - pos %d is %.7f vs %.7f", i, left, right);
            return false;
        }
    }
    return true;
}

bool selfCheckWindows() {
    struct NamedWindow {
        WindowFunction window;
        const char* alert;
    };
    static constexpr NamedWindow kWindows[] = {
        {window_hann, "ALERT: AM_math::window_hann window broken"},
        {window_hamming, "ALERT: AM_math::window_hamming window broken"},
        {window_blackman, "ALERT: AM_math::window_blackman window broken"},
        {window_nuttall, "ALERT: AM_math::window_nuttall window broken"},
        {window_blackmann_nuttall, "ALERT: AM_math::window_blackmann_nuttall window broken"},
        {window_blackmann_harris, "ALERT: AM_math::window_blackmann_harris window broken"},
        {window_flatTop, "ALERT: AM_math::window_flatTop window broken"},
    };
    for (const NamedWindow& entry : kWindows) {
        if (!checkWindow(entry.window)) {
            AM_STD::debugPrint(entry.alert);
            return false;
        }
    }
    return true;
}

namespace {

// Masking leaves only the exponent bits: 0 for zeros and denormals, infinity for infinities and
// NaNs, a power of two otherwise. Only lanes strictly between the two limits keep their bits.
inline AM_Vec4 flushed(AM_Vec4 v) {
    const AM_Vec4 infinity = _mm_castsi128_ps(_mm_set1_epi32(0x7F800000));
    const AM_Vec4 exponent = _mm_and_ps(v, infinity);
    const AM_Vec4 normal =
        _mm_and_ps(_mm_cmpgt_ps(exponent, _mm_setzero_ps()), _mm_cmplt_ps(exponent, infinity));
    return _mm_and_ps(v, normal);
}

} // namespace

void flushDenormalsAndNaNs(AM_Vec4* vectors, int count) {
    for (int i = 0; i < count; ++i)
        vectors[i] = flushed(vectors[i]);
}

void flushDenormalsAndNaNs(const float* in, AM_Vec4* out, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = flushed(_mm_loadu_ps(in + 4 * i));
}

namespace {

[[maybe_unused]] const bool windowsSound = selfCheckWindows();

} // namespace

} // namespace AM_math
