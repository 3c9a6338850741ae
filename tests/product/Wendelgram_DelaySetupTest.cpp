#include "product/Wendelgram_DelaySetup.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "AudioModulesFrame/dsp/AM_math.h"

// The delay's per-block set-up, without rendering audio.
namespace {

using namespace Wendelgram_delay;

Wendelgram_Color colourRecord(int colour) {
    Wendelgram_ColorTable table;
    setupColorTable(table);
    return table[colour - 1];
}

} // namespace

// Every value the signal path reads is held to the range its declaration gives; a NaN reads as the minimum,
// and a range is the declaration's, not a copy of it.
TEST(DelaySetup, SettingsAreHeldToTheDeclaredRanges) {
    const DelayVoice voice(kMinTapeCapacity);
    struct Case {
        DelayKey key;
        float DelayParamBlock::*cell;
        float Settings::*setting;
        float scale; // setting per parameter unit
    };
    const Case cases[] = {
        {DelayKey::DelayRate, &DelayParamBlock::delayRate, &Settings::delayRate, 1.0f},
        {DelayKey::TapLeft, &DelayParamBlock::tapLeft, &Settings::tapLeft, 0.01f},
        {DelayKey::TapRight, &DelayParamBlock::tapRight, &Settings::tapRight, 0.01f},
        {DelayKey::LfoDepth, &DelayParamBlock::lfoDepth, &Settings::lfoDepth, 0.01f},
        {DelayKey::LfoDepthDynamics, &DelayParamBlock::lfoDepthDynamics, &Settings::lfoDepthDynamics, 0.01f},
        {DelayKey::Regeneration, &DelayParamBlock::regeneration, &Settings::regeneration, 0.01f},
        {DelayKey::Brightness, &DelayParamBlock::brightness, &Settings::brightness, 0.01f},
        {DelayKey::Saturation, &DelayParamBlock::saturation, &Settings::saturation, 0.01f},
        {DelayKey::DuckingThreshold, &DelayParamBlock::duckingThreshold, &Settings::duckingThreshold, 1.0f},
        {DelayKey::StereoWidth, &DelayParamBlock::stereoWidth, &Settings::width, 0.01f},
        {DelayKey::Mix, &DelayParamBlock::mix, &Settings::mix, 0.01f},
        {DelayKey::InputGain, &DelayParamBlock::inputGain, &Settings::inputGain, 1.0f},
        {DelayKey::OutputGain, &DelayParamBlock::outputGain, &Settings::outputGain, 1.0f},
    };
    for (const Case& c : cases) {
        const ParamInfo* info = delayParameterInfo(c.key);
        const float middle = 0.5f * (info->minValue + info->maxValue);
        struct Value {
            float in, want;
        };
        for (const Value& v : {Value{middle, middle}, Value{info->maxValue + 1000.0f, info->maxValue},
                               Value{info->minValue - 1000.0f, info->minValue},
                               Value{std::numeric_limits<float>::quiet_NaN(), info->minValue}}) {
            DelayParamBlock block{};
            block.*c.cell = v.in;
            EXPECT_FLOAT_EQ(readSettings(block, voice).*c.setting, v.want * c.scale)
                << info->longName << " at " << v.in;
        }
    }
    DelayParamBlock block{};
    block.colour = 4.0f;
    block.lfoTarget = 99;
    block.routingIn = -3;
    block.routingFeedback = 2;
    const Settings s = readSettings(block, voice);
    EXPECT_FLOAT_EQ(s.colourPosition, 0.75f);
    EXPECT_EQ(s.lfoTarget, LfoTarget::Amplitude); // the last option
    EXPECT_EQ(s.routingIn, RoutingIn::Stereo);
    EXPECT_EQ(s.routingFeedback, RoutingFeedback::Mix);
}

TEST(DelaySetup, TapeTimingFollowsTheTimeBaseTempoAndPitch) {
    const TimeBaseEntry& eighthDotted = kTimeBaseTable[8]; // "1/8 dot", 16384 units
    const TapeTiming t = tapeTiming(eighthDotted, 120.0, 0.0f, 2);
    EXPECT_EQ(t.ringLength, 16384 * 4 * 2);
    EXPECT_FLOAT_EQ(t.baseTime, 0.375f); // 3/16 of a 2 s whole note
    EXPECT_FLOAT_EQ(t.delayTime, 0.375f);
    EXPECT_FLOAT_EQ(t.writingSpeed, 16384.0f / 0.375f * 8.0f);
    const TapeTiming octaveUp = tapeTiming(eighthDotted, 120.0, 1.0f, 2);
    EXPECT_FLOAT_EQ(octaveUp.delayTime, 0.1875f);
    EXPECT_FLOAT_EQ(octaveUp.baseTime, 0.375f);
    // Seconds entries ignore the tempo; the speed is held to its cap.
    EXPECT_FLOAT_EQ(tapeTiming(kTimeBaseTable[18], 60.0, 0.0f, 1).delayTime, 0.1f);
    EXPECT_FLOAT_EQ(tapeTiming(kTimeBaseTable[20], 120.0, 4.0f, 1).speed, 1000000.0f);
    EXPECT_EQ(usableTempo(std::numeric_limits<double>::quiet_NaN()), 120.0);
    EXPECT_EQ(usableTempo(-5.0), 120.0);
    EXPECT_EQ(usableTempo(90.0), 90.0);
}

TEST(DelaySetup, ColourStageFromTheRecordAndTheSaturation) {
    const Wendelgram_Color colour = colourRecord(3);
    // No saturation: unity drive, the plain playback blend, no record saturation.
    const ColourStage dry = colourStage(colour, 0.0f, 96000.0f, 0.375f, 0.375f, 0.5f, false);
    EXPECT_FLOAT_EQ(dry.drive, 1.0f);
    EXPECT_FLOAT_EQ(dry.playbackBlend, 0.2f);
    EXPECT_FLOAT_EQ(dry.recordBlend, 0.0f);
    // Full saturation: the record's drive, its offsets and blends.
    const ColourStage hot = colourStage(colour, 1.0f, 96000.0f, 0.375f, 0.375f, 0.5f, false);
    EXPECT_NEAR(hot.drive, AM_math::fromDecibels(colour.drive), 1e-6f);
    EXPECT_FLOAT_EQ(hot.playbackBlend, 0.2f + 0.008f * colour.playbackSaturatorBlend);
    EXPECT_FLOAT_EQ(hot.saturatorOffset, colour.saturatorOffset);
    EXPECT_FLOAT_EQ(hot.newInputFiltered, colour.newInputFiltered / 100.0f);
    // The floor "Low" lowers both noises by 36 dB.
    const ColourStage low = colourStage(colour, 1.0f, 96000.0f, 0.375f, 0.375f, 0.5f, true);
    EXPECT_NEAR(low.hissLevel / hot.hissLevel, 0.015848933f, 1e-6f);
    // Regeneration is boosted by the colour's curve at the delay time.
    EXPECT_FLOAT_EQ(hot.regeneration, 0.5f * (1.0f + regenerationBoost(colour, 0.375f) / 100.0f));
}

TEST(DelaySetup, RegenerationBoostRunsThroughTheColoursPoints) {
    const Wendelgram_Color c = colourRecord(5);
    struct Case {
        float seconds, want;
    };
    for (const Case& k : {Case{0.0001f, c.regenerationBoost1ms}, Case{0.001f, c.regenerationBoost1ms},
                          Case{0.01f, c.regenerationBoost10ms}, Case{0.1f, c.regenerationBoost100ms},
                          Case{1.0f / std::pow(10.0f, 1.0f - 1.0f / 1.41f), c.regenerationBoost1s},
                          Case{10.0f, c.regenerationBoost1s}})
        EXPECT_NEAR(regenerationBoost(c, k.seconds), k.want, 1e-3f) << k.seconds;
}

TEST(DelaySetup, MixLawIsSymmetricAndMeetsItsEnds) {
    EXPECT_FLOAT_EQ(mixCurve(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(mixCurve(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(mixCurve(1.0f), 1.0f);
    for (float m : {0.1f, 0.25f, 0.4f})
        EXPECT_NEAR(mixCurve(m) + mixCurve(1.0f - m), 1.0f, 1e-6f) << m;
    EXPECT_NEAR(mixCurve(0.25f), 0.5f * std::pow(0.5f, 1.414f), 1e-6f);
}

// At the tape's own speed and brightness 0, filter A sits at the colour's cutoff and filter B at its own;
// brightness moves them, and a slower writing speed pulls every cutoff under its ceiling.
TEST(DelaySetup, PlaybackTunerTunesTheFiltersAtControlRate) {
    const Wendelgram_Color colour = colourRecord(1);
    const float rate = 96000.0f;
    const ColourStage c = colourStage(colour, 0.5f, rate, 0.375f, 0.375f, 0.5f, false);
    PlaybackTuner t{};
    t.filterA = c.filterA;
    t.tracking = c.tracking;
    t.lambda = c.lambda;
    t.resonanceA = c.resonanceA;
    t.filterB = c.filterB;
    t.sigma = c.sigma;
    t.kB = 2.0f - 2.0f * c.resonanceB;
    t.shelfFrequency = c.shelfFrequency;
    t.shelfScale = std::sqrt(c.shelfAmplitude);
    t.shelfK = c.shelfK;
    t.ceiling = 0.49f * rate;
    t.piOverRate = kPi / rate;
    t.resonanceTracking = 20000.0f;
    const AM_Vec4 fast = AM_vec4::splat(1e6f);
    const PlaybackFilters level = t.tune(AM_vec4::splat(1.0f), fast, 0.0f);
    EXPECT_NEAR(level.lowpassA.g[0], std::tan(kPi * c.filterA / rate), 1e-5f);
    EXPECT_EQ(level.lowpassA.g[0], level.lowpassA.g[1]);
    EXPECT_NEAR(level.highpassB.g[0], std::tan(kPi * c.filterB / rate), 1e-6f);
    EXPECT_NEAR(level.shelf.g[0], std::tan(kPi * c.shelfFrequency / rate) * t.shelfScale, 1e-5f);

    const PlaybackFilters dark = t.tune(AM_vec4::splat(1.0f), fast, -1.0f);
    EXPECT_LT(dark.lowpassA.g[0], level.lowpassA.g[0]);
    const PlaybackFilters bright = t.tune(AM_vec4::splat(1.0f), fast, 1.0f);
    EXPECT_GE(bright.highpassB.g[0], level.highpassB.g[0]);

    // Writing at 800 entries per second caps every cutoff at 0.99 * 800 / 4 = 198 Hz.
    const PlaybackFilters slow = t.tune(AM_vec4::splat(1.0f), AM_vec4::splat(800.0f), 0.0f);
    EXPECT_NEAR(slow.lowpassA.g[0], std::tan(kPi * 198.0f / rate), 1e-6f);
}
