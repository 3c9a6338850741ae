/*
 * Compares vector helpers with expected values worked out one lane at a time. For the continuous
 * curves, samples() or a purpose-built list supplies the inputs, vec packs them in fours, and
 * expectLanesNear holds each lane to a double-precision formula within a tolerance. Lane moves,
 * stored-value selection, noise and pair clamping are compared exactly instead. The noise test
 * resets the shared random generator itself, so it does not depend on which test ran before it.
 */
#include "product/Wendelgram_DelayLanes.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/dsp/AM_FastRandom.h"

// Every four-lane helper of the delay against a plain scalar version of what it stands for, lane by lane.
namespace {

using namespace Wendelgram_delay;

AM_Vec4 vec(float a, float b, float c, float d) {
    return AM_Vec4{a, b, c, d};
}

// A spread of magnitudes, both signs, to feed the helpers four at a time.
std::vector<float> samples() {
    std::vector<float> x;
    for (float v = -70.0f; v <= 70.0f; v += 0.37f)
        x.push_back(v);
    // The sweep steps over zero, from about -0.07 to 0.30, so zero and the tiny values have to be
    // listed by hand, as do the magnitudes beyond 70.
    for (float v : {0.0f, 1e-6f, -1e-6f, 0.01f, -0.5f, 0.5f, 1.0f, -1.0f, 3.0f, 64.0f, -64.0f, 1e4f, -1e4f})
        x.push_back(v);
    // expectLanesNear reads four inputs per step, so the list is padded to a multiple of four.
    while (x.size() % 4 != 0)
        x.push_back(0.25f);
    return x;
}

// The size of inputs must be a multiple of four, or the last step reads past the end. The allowed
// error is absolute + relative * |want|: with 1e-5 and 1e-7, a wanted 32 may be off by about
// 3.2e-4, while a wanted 0 leaves only the absolute part.
template <class Vector, class Scalar>
void expectLanesNear(const char* what, Vector vectorOf, Scalar scalarOf, const std::vector<float>& inputs,
                     double relative, double absolute) {
    for (std::size_t i = 0; i < inputs.size(); i += 4) {
        const AM_Vec4 out = vectorOf(vec(inputs[i], inputs[i + 1], inputs[i + 2], inputs[i + 3]));
        for (int lane = 0; lane < 4; ++lane) {
            const double want = scalarOf(static_cast<double>(inputs[i + lane]));
            EXPECT_NEAR(out[lane], want, absolute + relative * std::fabs(want))
                << what << " at " << inputs[i + lane] << ", lane " << lane;
        }
    }
}

} // namespace

TEST(DelayLanes, LaneMovesPickTheDocumentedLanes) {
    const AM_Vec4 a = vec(1, 2, 3, 4);
    const AM_Vec4 b = vec(5, 6, 7, 8);
    struct Case {
        const char* name;
        AM_Vec4 got;
        AM_Vec4 want;
    };
    for (const Case& c :
         {Case{"lowPairs", lowPairs(a), vec(1, 2, 1, 2)}, Case{"highPairs", highPairs(a), vec(3, 4, 3, 4)},
          Case{"joinPairs", joinPairs(a, b), vec(1, 2, 5, 6)},
          Case{"swapWithinPairs", swapWithinPairs(a), vec(2, 1, 4, 3)}}) {
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(c.got[lane], c.want[lane]) << c.name << " lane " << lane;
    }
    const float pair[2] = {9.0f, -9.0f};
    const AM_Vec4 loaded = loadPair(pair);
    EXPECT_EQ(loaded[0], 9.0f);
    EXPECT_EQ(loaded[1], -9.0f);
    EXPECT_EQ(loaded[2], 0.0f);
    float stored[3] = {0.0f, 0.0f, 7.0f};
    storePair(stored, b);
    EXPECT_EQ(stored[0], 5.0f);
    EXPECT_EQ(stored[1], 6.0f);
    EXPECT_EQ(stored[2], 7.0f); // only the pair is written
}

TEST(DelayLanes, EstimatesMatchTheirScalarFunctions) {
    std::vector<float> positive;
    for (float v : samples())
        if (v > 0.0f) positive.push_back(v);
    // Dropping the values at or below zero can break the multiple of four, so it is restored here
    // with 1, whose reciprocal is finite.
    while (positive.size() % 4 != 0)
        positive.push_back(1.0f);
    expectLanesNear(
        "reciprocal", reciprocal, [](double x) { return 1.0 / x; }, positive, 5e-7, 0.0);

    // Up to the filters' ceiling, 0.49 of the rate: tan(0.49 pi) is about 32, where the float argument's own
    // rounding already moves the result by a few parts in a million.
    std::vector<float> quadrant;
    // 400 inputs need no padding. They run from 0, where only the absolute tolerance applies, to
    // 399/400 of the ceiling.
    for (int i = 0; i < 400; ++i)
        quadrant.push_back(static_cast<float>(i) / 400.0f * kPi * 0.49f);
    expectLanesNear(
        "sinQuadrant", sinQuadrant, [](double x) { return std::sin(x); }, quadrant, 0.0, 2e-7);
    expectLanesNear(
        "tanQuadrant", tanQuadrant, [](double x) { return std::tan(x); }, quadrant, 1e-5, 1e-7);

    expectLanesNear(
        "softClip", softClip, [](double p) { return p / std::sqrt(p * p + 1.0); }, samples(), 1e-6, 1e-7);
}

TEST(DelayLanes, SaturatorCurveIsTheClampedPolynomialThroughTheSoftClip) {
    // The clamp comes before the polynomial: an input of 20 with scale 4 and bias -0.15 gives
    // 79.85, which enters the polynomial as 64.
    const auto scalar = [](double in, double scale, double bias) {
        const double x = std::clamp(in * scale + bias, -64.0, 64.0);
        const double p = x + 0.16489087 * x * x * x + 0.00985468 * x * x * x * x * x;
        return p / std::sqrt(p * p + 1.0);
    };
    for (const auto& setting : {std::pair{1.0f, 0.0f}, std::pair{0.3f, 0.01f}, std::pair{4.0f, -0.15f}}) {
        const float scale = setting.first, bias = setting.second; // lambdas capture variables, not bindings
        expectLanesNear(
            "saturatorCurve",
            [&](AM_Vec4 x) { return saturatorCurve(x, AM_vec4::splat(scale), AM_vec4::splat(bias)); },
            [&](double x) { return scalar(x, scale, bias); }, samples(), 2e-6, 2e-7);
    }
}

TEST(DelayLanes, CompanderCurvesFollowTheirFormulas) {
    // expanderGain: 1 + (J - 1) ((g5 + e) g6 / (e + g6) - 1), J and g5 + 1 in lanes 2 and 3 of `stored`.
    const float depth = 1.6f;
    const float threshold = 0.02f;
    const float knee = 40.0f;
    const AM_Vec4 stored = vec(0.1f, 0.3f, depth, threshold + 1.0f);
    for (float e : {0.0f, 0.001f, 0.05f, 0.5f, 2.0f}) {
        const AM_Vec4 levels = AM_vec4::splat(e);
        // The caller passes in the reciprocal of e + knee. At e = 0 the wanted gain is 1 + 0.6 *
        // (0.02 - 1) = 0.412.
        const AM_Vec4 gain = expanderGain(levels, reciprocal(levels + knee), stored, knee);
        const double want = 1.0 + (depth - 1.0) * ((threshold + e) * knee / (e + knee) - 1.0);
        EXPECT_NEAR(gain[0], want, 1e-6) << e;
    }
    // storedCompander: an entry's lanes at or above 1 are taken, lower ones (nothing recorded) the current.
    const AM_Vec4 chosen = storedCompander(vec(0.5f, 1.0f, 0.99f, 3.0f), vec(7, 8, 9, 10));
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(chosen[lane], (std::array<float, 4>{7, 1, 9, 3}[lane])) << lane;
}

TEST(DelayLanes, NoiseIsTheSharedRandomSequence) {
    fastRandomReset();
    std::array<uint32_t, 8> bits{};
    fastRandomClaimWords(bits.data(), 8);
    // Claiming the words advanced the shared generator, so it is reset again to make the scalar
    // run start from the same state.
    fastRandomReset();
    AM_FastRandomRun numbers(8);
    for (int i = 0; i < 8; i += 4) {
        // An array of uint32_t is not guaranteed 16-byte alignment, hence the unaligned load.
        const AM_Vec4 noise = noiseOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bits.data() + i)));
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(noise[lane], numbers.next(-1.0f, 1.0f)) << i + lane;
    }
}

TEST(DelayLanes, DoublePairsClampWithNaNToTheLowEndAndSplitIntoLanes) {
    const DoublePair lo = _mm_set1_pd(1.0);
    const DoublePair hi = _mm_set1_pd(9.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in, want;
    };
    for (const Case& c :
         {Case{5.0, 5.0}, Case{0.5, 1.0}, Case{12.0, 9.0}, Case{nan, 1.0}, Case{-1e300, 1.0}}) {
        // The second lane stays at 4, inside the range, to show that clamping one lane leaves its
        // neighbour alone.
        const DoublePair out = clampPair(DoublePair{c.in, 4.0}, lo, hi);
        EXPECT_EQ(out[0], c.want) << c.in;
        EXPECT_EQ(out[1], 4.0);
    }
    const __m128i counts = _mm_setr_epi32(3, -7, 11, 13);
    EXPECT_EQ(lane0(counts), 3);
    EXPECT_EQ(lane1(counts), -7);
}
