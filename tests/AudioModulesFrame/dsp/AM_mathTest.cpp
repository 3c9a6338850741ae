/*
 * Holds the math helpers against exact references: the fast exponential and logarithm against the
 * standard library, the decibel and note conversions against worked values, the four-lane forms
 * against the scalar ones or expected lanes. Where results must be identical the tests compare
 * values or bits; where a form approximates, they sweep its range and bound the worst error.
 * Bounds found for the logarithm and exponential return as tolerances in the decibel and note
 * tests built on them, so loosening one means recalculating the others.
 */
#include "AudioModulesFrame/dsp/AM_math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/NonFinite.h"

namespace {} // namespace

TEST(FastExp2, StaysWithinItsErrorOfExp2AndTheFourLaneFormAgrees) {
    EXPECT_EQ(AM_math::fastExp2(0.0f), 1.0f);
    double worst = 0.0;
    // Counting in integers keeps rounding from piling up in x. The sweep covers -120 to 120, where
    // x, -x and half of x all give powers of two inside the normal float range.
    for (int k = -12000; k <= 12000; ++k) {
        const float x = static_cast<float>(k) * 0.01f;
        const float fast = AM_math::fastExp2(x);
        // The error is relative, because results run from 2^-120 to 2^120 and an absolute error
        // would only show at the top.
        worst = std::max(worst, std::fabs(fast / std::exp2(static_cast<double>(x)) - 1.0));
        const AM_Vec4 lanes = AM_math::fastExp2(AM_vec4::pack(x, -x, x * 0.5f, 0.0f));
        // Each lane gets another argument, so a result that leaked from a neighbouring lane would
        // differ in its bits.
        ASSERT_EQ(std::bit_cast<uint32_t>(lanes[0]), std::bit_cast<uint32_t>(fast)) << x;
        ASSERT_EQ(std::bit_cast<uint32_t>(lanes[1]), std::bit_cast<uint32_t>(AM_math::fastExp2(-x))) << x;
        ASSERT_EQ(std::bit_cast<uint32_t>(lanes[2]), std::bit_cast<uint32_t>(AM_math::fastExp2(x * 0.5f)))
            << x;
    }
    EXPECT_LT(worst, 1.6e-4);
}

TEST(FastLog2, StaysWithinItsErrorOfLog2AndGivesZeroOutsideItsDomain) {
    double worst = 0.0;
    for (int k = -2000; k <= 2000; ++k) {
        // The added 0.003 moves x off the exact powers of two, which are checked separately below:
        // k = 100 gives 2^1.003, not 2.
        const float x = std::exp2(static_cast<float>(k) * 0.01f + 0.003f);
        worst = std::max(worst, std::fabs(AM_math::fastLog2(x) - std::log2(static_cast<double>(x))));
    }
    EXPECT_LT(worst, 0.0098);
    for (int e = -20; e <= 20; ++e)
        EXPECT_EQ(AM_math::fastLog2(std::ldexp(1.0f, e)), static_cast<float>(e)) << e;
    for (float x : {0.0f, -0.0f, -1.0f, -1e30f, -kFloatInf, kFloatNaN})
        EXPECT_EQ(AM_math::fastLog2(x), 0.0f) << x;
}

TEST(Decibels, UseTheSignalPathScaleAndItsLimits) {
    // One doubling is 6.0377364 dB on this scale, so 6 dB is about 0.99375 octaves and the gain
    // stays just short of 2.
    EXPECT_NEAR(AM_math::fromDecibels(6.0f), 1.99137f, 1e-5f);
    EXPECT_NEAR(AM_math::toDecibels(0.5f), -6.0377f, 1e-4f);
    EXPECT_EQ(AM_math::fromDecibels(0.0f), 1.0f);
    EXPECT_EQ(AM_math::toDecibels(1.0f), 0.0f);
    for (float tiny : {0.0f, 0.0000099f, -1.0f, kFloatNaN})
        EXPECT_EQ(AM_math::toDecibels(tiny), -120.0f) << tiny;
    // The cut to exact silence lies below -120 dB: -120.01 gives 0, while -120 itself still gives
    // a small positive gain.
    EXPECT_EQ(AM_math::fromDecibels(-120.01f), 0.0f);
    EXPECT_EQ(AM_math::fromDecibels(kFloatNaN), 0.0f);
    EXPECT_GT(AM_math::fromDecibels(-120.0f), 0.0f);
    // The scale is 6.0377364 dB per octave both ways, so a round trip returns the gain.
    for (float gain : {0.001f, 0.1f, 0.7f, 1.0f, 3.0f, 250.0f}) {
        // The tolerance is fastLog2's bound in octaves turned into decibels, 6.0377364 * 0.0098,
        // or about 0.059 dB.
        EXPECT_NEAR(AM_math::toDecibels(gain), 6.0377364 * std::log2(gain), 6.0377364 * 0.0098) << gain;
        // An error of 0.0098 octaves is a factor of 2^0.0098, about 1.0068; with fastExp2's own
        // 1.6e-4 on top the ratio still fits in 0.007.
        EXPECT_NEAR(AM_math::fromDecibels(AM_math::toDecibels(gain)) / gain, 1.0f, 0.007f) << gain;
    }
}

TEST(FrequencyToNote, FastFormFollowsTheExactForm) {
    EXPECT_NEAR(AM_math::frequencyToNote(440.0f), 69.0f, 1e-5f);
    EXPECT_NEAR(AM_math::frequencyToNote(261.6256f), 60.0f, 1e-4f);
    // The fast form subtracts fastLog2(440), so it is exact at 440 Hz and elsewhere off by at most the log's
    // error there (0.0048) plus its error at f, in octaves.
    EXPECT_NEAR(AM_math::fastFrequencyToNote(440.0f), 69.0f, 1e-4f);
    // Twelve semitones per octave turn the two summed log errors into a tolerance of about 0.175
    // semitones.
    for (float hz : {8.18f, 27.5f, 100.0f, 440.0f, 1000.0f, 12543.85f, 20000.0f})
        EXPECT_NEAR(AM_math::fastFrequencyToNote(hz), AM_math::frequencyToNote(hz), 12 * (0.0098 + 0.0048))
            << hz;
    // fastLog2 gives 0 for 0 Hz, so the note comes out finite, about -36.43, instead of minus
    // infinity.
    EXPECT_NEAR(AM_math::fastFrequencyToNote(0.0f), (0.0f - 8.786133f) * 12.0f + 69.0f, 1e-4f);
}

TEST(Clamp, ScalarAndFourLaneFormsFollowTheSameRule) {
    struct Case {
        float x, lo, hi, expected;
    };
    // NaN has no place between the bounds; the rule is that it becomes the lower one, here -1.
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 0.5f}, {-2.0f, 0.0f, 1.0f, 0.0f},       {7.0f, 0.0f, 1.0f, 1.0f},
        {0.0f, 0.0f, 1.0f, 0.0f}, {kFloatNaN, -1.0f, 1.0f, -1.0f}, {kFloatInf, -1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AM_math::clamp(c.x, c.lo, c.hi), c.expected) << c.x;
        const AM_Vec4 lanes = AM_vec4::clamp(AM_vec4::splat(c.x), AM_vec4::splat(c.lo), AM_vec4::splat(c.hi));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(lanes[k], c.expected) << c.x;
    }
}

TEST(FourLaneOperations, KeepTheirLanesApart) {
    const AM_Vec4 v = AM_vec4::pack(1.0f, -2.0f, 3.0f, -4.0f);
    const AM_Vec4 swapped = AM_vec4::swapHalves(v);
    const AM_Vec4 broadcast = AM_vec4::broadcast<2>(v);
    const AM_Vec4 magnitude = AM_vec4::abs(v);
    const AM_Vec4 lower = AM_vec4::min(v, AM_vec4::splat(0.0f));
    AM_Vec4 accumulated = v;
    AM_vec4::addInPlace(accumulated, AM_vec4::splat(1.0f));
    // Adding 1 first gives 2, -1, 4, -3; multiplying by 1, 2, 3, 4 then gives 2, -2, 12, -12.
    AM_vec4::mulInPlace(accumulated, AM_vec4::pack(1.0f, 2.0f, 3.0f, 4.0f));
    const float expectedSwapped[] = {3.0f, -4.0f, 1.0f, -2.0f};
    const float expectedMagnitude[] = {1.0f, 2.0f, 3.0f, 4.0f};
    const float expectedLower[] = {0.0f, -2.0f, 0.0f, -4.0f};
    const float expectedAccumulated[] = {2.0f, -2.0f, 12.0f, -12.0f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(swapped[k], expectedSwapped[k]);
        EXPECT_EQ(broadcast[k], 3.0f);
        EXPECT_EQ(magnitude[k], expectedMagnitude[k]);
        EXPECT_EQ(lower[k], expectedLower[k]);
        EXPECT_EQ(accumulated[k], expectedAccumulated[k]);
    }
    EXPECT_EQ(AM_vec4::sqrt(AM_vec4::splat(9.0f))[3], 3.0f);
}

TEST(FollowerCoefficient, CoversNinetyNinePercentOfAStepInTheGivenTime) {
    for (float samples : {10.0f, 44.1f, 480.0f, 22050.0f}) {
        const float coefficient = AM_math::followerCoefficient(samples);
        double state = 0.0;
        const int steps = static_cast<int>(std::lround(samples));
        // Each step closes the same share of the remaining distance to 1, so after n steps (1 -
        // coefficient)^n of it is left, which should be 0.01.
        for (int n = 0; n < steps; ++n)
            state += (1.0 - state) * coefficient;
        // Only whole steps can be run: 44.1 samples become 44, and the first term of the tolerance
        // allows for that 0.1 sample.
        EXPECT_NEAR(state, 0.99, 0.01 * std::fabs(steps - samples) / samples + 1e-4) << samples;
        // The four-lane form rests on fastExp2: what is left of the step after `samples` samples is still
        // within a few percent of 1 %.
        const AM_Vec4 lanes = AM_math::followerCoefficient(AM_vec4::splat(samples));
        EXPECT_NEAR(std::pow(1.0 - lanes[0], samples), 0.01, 3e-4) << samples;
    }
}

TEST(Windows, HaveTheirKnownValues) {
    struct Case {
        AM_math::WindowFunction window;
        double x, expected;
    };
    // Values of the textbook window definitions.
    const Case cases[] = {
        {AM_math::window_hann, 0.0, 0.0},
        {AM_math::window_hann, 0.25, 0.5},
        {AM_math::window_hamming, 0.0, 0.08},
        {AM_math::window_hamming, 0.25, 0.54},
        {AM_math::window_blackman, 0.0, 0.0},
        {AM_math::window_blackman, 0.25, 0.34},
        {AM_math::window_nuttall, 0.0, 0.0},
        {AM_math::window_blackmann_nuttall, 0.0, 0.0003628},
        {AM_math::window_blackmann_harris, 0.0, 0.00006},
        {AM_math::window_flatTop, 0.0, 0.0},
        {AM_math::window_flatTop, 0.25, (1.0 - 1.29 + 0.028) / 4.636},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.window(c.x), c.expected, 1e-12) << c.x;
}

TEST(Windows, SelfCheckPassesAndTheCheckReportsBrokenWindows) {
    LogCapture log;
    EXPECT_TRUE(AM_math::selfCheckWindows());
    EXPECT_EQ(log.text(), "");

    // Scaling keeps the window symmetric, so only the centre check can fail.
    EXPECT_FALSE(AM_math::checkWindow([](double x) { return 0.9 * AM_math::window_hann(x); }));
    EXPECT_TRUE(log.contains("Window center not 1, but 0.9000000000 instead"));
    log.clear();
    // Here the centre is still 1, but the right half is flat: position 0 reads 0 and its mirror
    // reads 1.
    EXPECT_FALSE(AM_math::checkWindow([](double x) { return x < 0.5 ? AM_math::window_hann(x) : 1.0; }));
    EXPECT_TRUE(log.contains("Window not symmetric - pos 0 is 0.0000000 vs 1.0000000"));
}

TEST(FlushDenormalsAndNaNs, ZeroesEveryFloatThatIsNotNormal) {
    // The first vector holds only values to be flushed. In the second, -0 must lose its sign bit,
    // while 1e-37 and 3.0e38 lie just inside the two ends of the normal range and must survive.
    alignas(16) AM_Vec4 vectors[2] = {
        AM_vec4::pack(1e-40f, kFloatInf, -kFloatInf, kFloatNaN),
        AM_vec4::pack(-0.0f, 1e-37f, -0.5f, 3.0e38f),
    };
    // The copying form, from a source that is not 16-byte aligned, flushes the same.
    float unaligned[9];
    // The raw values have to be copied out before the in-place call below overwrites them.
    std::memcpy(unaligned + 1, vectors, sizeof(vectors));
    alignas(16) AM_Vec4 copied[2];
    AM_math::flushDenormalsAndNaNs(unaligned + 1, copied, 2);
    AM_math::flushDenormalsAndNaNs(vectors, 2);
    // Comparing bytes also tells -0 from 0, which a float comparison would not.
    EXPECT_EQ(std::memcmp(copied, vectors, sizeof(vectors)), 0);
    const uint32_t expected[8] = {0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  std::bit_cast<uint32_t>(1e-37f),
                                  std::bit_cast<uint32_t>(-0.5f),
                                  std::bit_cast<uint32_t>(3.0e38f)};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(std::bit_cast<uint32_t>(vectors[k / 4][k % 4]), expected[k]) << k;

    AM_math::flushDenormalsAndNaNs(vectors, 0);
    EXPECT_EQ(vectors[1][2], -0.5f);
}
