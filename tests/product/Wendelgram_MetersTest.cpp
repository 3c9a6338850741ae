#include "product/Wendelgram_Meters.h"

#include <cmath>
#include <iterator>

#include <gtest/gtest.h>

TEST(ClipMeter, HoldsTheLargestExcessForTheHoldTime) {
    Wendelgram_ClipMeter meter;
    meter.setHoldLength(5);
    meter.process(0.5f, 1.0f);
    EXPECT_EQ(meter.heldExcess(), 0.0f);

    meter.process(-2.0f, 1.0f); // twice the threshold: excess 1
    EXPECT_NEAR(meter.heldExcess(), 1.0f, 1e-5f);
    EXPECT_NEAR(meter.displayDecibels(), AM_math::toDecibels(2.0f), 1e-4f);
    meter.process(1.5f, 1.0f);    // a smaller excess restarts the hold but keeps the larger value
    for (int n = 0; n < 4; ++n) { // the clipping sample and three more: hold length - 1 samples
        EXPECT_NEAR(meter.heldExcess(), 1.0f, 1e-5f) << n;
        meter.process(0.0f, 1.0f);
    }
    EXPECT_EQ(meter.heldExcess(), 0.0f);
    EXPECT_NEAR(meter.displayDecibels(), 0.0f, 1e-6f);
}

// The delay meters a block in runs of four samples and skips the runs none of which clips while the meter
// rests: the held excess and the rest must follow the per-sample meter exactly, through clips, holds
// running out, holds restarted and runs that end a hold.
TEST(ClipMeter, SkippingRunsBelowTheThresholdWhileRestingMatchesEverySample) {
    const float samples[] = {0.2f,  0.5f, -0.9f, 0.1f, // rests
                             0.3f,  1.5f, 0.2f,  0.1f, // clips inside a run
                             0.0f,  0.0f, 0.0f,  0.0f, // holds through a quiet run
                             0.4f,  0.1f, 0.2f,  0.3f, // the hold ends inside the run
                             0.1f,  0.1f, 0.1f,  0.1f, // rests again
                             -3.0f, 0.1f, 2.0f,  0.5f, // two clips, the larger first
                             0.2f,  0.2f, 0.2f,  0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
    for (const int hold : {1, 2, 3, 5, 9}) {
        Wendelgram_ClipMeter everySample;
        Wendelgram_ClipMeter runs;
        everySample.setHoldLength(hold);
        runs.setHoldLength(hold);
        for (std::size_t i = 0; i < std::size(samples); i += 4) {
            float excess[4];
            bool clips = false;
            for (int k = 0; k < 4; ++k) {
                everySample.process(samples[i + k], 1.0f);
                excess[k] = std::fabs(samples[i + k]) / (1.0f + 0.000001f) - 1.0f;
                clips = clips || excess[k] > 0.0f;
            }
            if (runs.resting() && !clips)
                runs.rest();
            else
                for (const float e : excess)
                    runs.processExcess(e);
            EXPECT_EQ(runs.heldExcess(), everySample.heldExcess()) << "hold " << hold << ", run " << i / 4;
            EXPECT_EQ(runs.resting(), everySample.resting()) << "hold " << hold << ", run " << i / 4;
        }
    }
}

TEST(LevelFollower, RisesWithTheAttackAndFallsWithTheRelease) {
    constexpr float kAttackSamples = 44.1f, kReleaseSamples = 22050.0f;
    Wendelgram_LevelFollower follower;
    follower.setCoefficients(AM_math::followerCoefficient(kAttackSamples),
                             AM_math::followerCoefficient(kReleaseSamples));
    for (int n = 0; n < 44; ++n)
        follower.process(n % 2 ? 1.0f : -1.0f); // the magnitude is followed
    EXPECT_NEAR(follower.value(), 0.99f, 0.001f);
    EXPECT_TRUE(follower.isRising());
    for (int n = 0; n < 22050; ++n)
        follower.process(0.0f);
    EXPECT_NEAR(follower.value(), 0.0099f, 0.0002f);
    EXPECT_FALSE(follower.isRising());
}

TEST(Smoothers, OnePoleAndFourLaneFollowerMoveTowardTheirTargets) {
    Wendelgram_OnePole<double> mute{1.0, 0.5};
    mute.process(0.0);
    EXPECT_EQ(mute.process(0.0), 0.25);

    Wendelgram_OnePole<AM_Vec4> lanes{AM_vec4::splat(0.0f), AM_vec4::pack(1.0f, 0.5f, 0.25f, 0.0f)};
    const AM_Vec4 smoothed = lanes.process(AM_vec4::splat(2.0f));
    const float expectedSmoothed[] = {2.0f, 1.0f, 0.5f, 0.0f};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(smoothed[k], expectedSmoothed[k]);

    Wendelgram_EnvelopeFollower4 follower;
    follower.setCoefficients(AM_vec4::splat(0.5f), AM_vec4::splat(0.1f));
    follower.process(AM_vec4::pack(1.0f, -1.0f, 0.0f, 0.0f));
    const AM_Vec4 state = follower.process(AM_vec4::pack(0.0f, -1.0f, -2.0f, 0.0f));
    const float expectedState[] = {0.45f, 0.75f, 1.0f, 0.0f}; // released, attacked, attacked, resting
    const bool expectedRising[] = {false, true, true, true};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(state[k], expectedState[k]) << k;
        EXPECT_EQ(std::isnan(follower.rising()[k]), expectedRising[k]) << k; // all bits set reads as NaN
    }
}
