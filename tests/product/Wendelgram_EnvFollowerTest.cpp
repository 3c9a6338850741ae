/*
 * Drives an envelope follower through a ModulatorRig and checks its declared interface, level
 * scale, timing, row writes and reset. The signal tests fill the rig's two input rows, let
 * process() run the module chunk by chunk, and read the result from row 1, where the module's
 * single source lands. Input stays in place between process() calls, so one fill feeds a whole
 * run. Time is counted in row values instead of being read from a clock, which keeps the timing
 * checks repeatable.
 */
#include "product/Wendelgram_EnvFollower.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_Types.h"
#include "support/ModulatorRig.h"

namespace {

// The helpers turn seconds into chunks with this rate, so each rig has to be built with the same
// one or the measured times would be off.
constexpr float kFollowerRate = 48000.0f;

// Fills one chunk of both input rows with `value` at every frame.
void fillInput(ModulatorRig& rig, float left, float right) {
    // Left goes to input row 0 and right to row 1; giving them different values is how the
    // averaging test tells the channels apart.
    for (int frame = 0; frame < kAudioRowFrames; ++frame) {
        rig.input(0)[frame] = left;
        rig.input(1)[frame] = right;
    }
}

// Runs whole chunks for about `seconds` and returns the last "Env" value.
float runFor(ModulatorRig& rig, double seconds) {
    // The cast rounds down to whole chunks: 4 s is 192,000 frames, or 3,000 chunks of 64 frames
    // (16 values of four frames each).
    const int chunks = static_cast<int>(seconds * kFollowerRate / kAudioRowFrames);
    for (int chunk = 0; chunk < chunks; ++chunk)
        rig.process();
    return rig.row(1)[15];
}

// Seconds until the "Env" row first meets `reached`, chunk by chunk, one value per four frames.
template <class Predicate> double secondsUntil(ModulatorRig& rig, Predicate reached) {
    // The bound keeps a level that never arrives from hanging the test: 10,000 chunks are about
    // 13.3 s. The -1 returned then lies far outside the tolerance of both callers, so it shows up
    // as a failed comparison.
    for (int chunk = 0; chunk < 10000; ++chunk) {
        rig.process();
        // The condition is tried on each value, not once per chunk, so the time resolves to four
        // frames, about 0.083 ms. The + 1 counts the matching value's own frames.
        for (int step = 0; step < kModRowValues; ++step)
            if (reached(rig.row(1)[step]))
                return ((chunk * kModRowValues + step + 1) * kModulationStepFrames) /
                       static_cast<double>(kFollowerRate);
    }
    return -1.0;
}

} // namespace

TEST(EnvFollower, DeclaresAmplitudeAndMeterAndOneSource) {
    Wendelgram_EnvFollower env(nullptr);
    EXPECT_STREQ(env.getName(), "ENV: ENV");
    EXPECT_EQ(env.numParameters, 2);
    EXPECT_EQ(env.numChannels, 2);
    EXPECT_EQ(env.numModSources, 1);
    EXPECT_EQ(env.numModRows, 1);
    EXPECT_NE(env.flags & kFlagModulationDependent, 0);

    const ParamInfo* ampl = env.getParameterInfo(0);
    ASSERT_NE(ampl, nullptr);
    EXPECT_STREQ(ampl->shortName, "Ampl");
    EXPECT_STREQ(ampl->longName, "Amplitude");
    EXPECT_EQ(ampl->type, 1);
    EXPECT_EQ(ampl->minValue, -100.0f);
    EXPECT_EQ(ampl->maxValue, 100.0f);
    EXPECT_EQ(ampl->defaultValue, 100.0f);
    EXPECT_EQ(ampl->flags, 0x10000100u);
    const ParamInfo* meter = env.getParameterInfo(1);
    ASSERT_NE(meter, nullptr);
    EXPECT_STREQ(meter->shortName, "Meter");
    EXPECT_STREQ(meter->longName, "Meter");
    EXPECT_EQ(meter->type, 3);
    EXPECT_EQ(meter->maxValue, 1.0f);
    EXPECT_EQ(meter->flags, 0u);
    EXPECT_EQ(env.getParameterInfo(2), nullptr);
    EXPECT_EQ(env.getParameterPointer(1), &env.meter);
    EXPECT_EQ(env.getParameterPointer(2), nullptr);

    ModSourceName name{};
    env.getModSourceName(0, &name);
    EXPECT_STREQ(name.name, "Env");
    EXPECT_EQ(name.descriptor, 0x90000);
    EXPECT_EQ(name.size, 1);
    // Index 3 lies past the single declared source; the name then falls back to the module name
    // plus the index, with a different descriptor.
    env.getModSourceName(3, &name);
    EXPECT_STREQ(name.name, "ENV: ENV 3");
    EXPECT_EQ(name.descriptor, 0xA0000);
}

TEST(EnvFollower, LevelsOverSixtyDecibelsOfOneHalfWave) {
    // The framework's decibels are 6.0377364 per octave; the level counts them above -60.
    const auto level = [](double x) { return std::max(0.0, (6.0377364 * std::log2(x) + 60) / 60); };
    struct Case {
        float ampl;
        float input;
        double expected; // Env after settling
    };
    // Worked example: 0.5 is one octave down, so -6.04 dB and (60 - 6.04) / 60 = 0.899. An input
    // of 0.0001 comes to about -80 dB, which the max() in level holds at 0.
    const Case cases[] = {
        {100, 1.0f, 1.0},                               // full scale reads 0 dB
        {100, 0.5f, level(0.5)},                        // -6 dB
        {100, 0.01f, level(0.01)},                      // -40 dB
        {50, 1.0f, level(0.5)},                         // "Ampl" scales the level
        {100, -1.0f, 0.0},                              // the negative half-wave is not measured
        {-100, -1.0f, 1.0},                             // unless "Ampl" is negative
        {-100, 1.0f, 0.0},         {100, 0.0001f, 0.0}, // below -60 dB
    };
    for (const Case& c : cases) {
        Wendelgram_EnvFollower env(nullptr);
        ModulatorRig rig(env, kFollowerRate);
        rig.set<float>(0, c.ampl);
        // Resetting after "Ampl" is written lets the case start from its own amplitude, with no
        // trace of an earlier value.
        env.resetVoices();
        fillInput(rig, c.input, c.input);
        // Four seconds is twice the release time tested below, enough for both the level and the
        // meter to come to rest before they are compared.
        const float settled = runFor(rig, 4.0);
        // The fast logarithm is within 0.0097 octaves: 0.06 dB, 0.001 of the range.
        EXPECT_NEAR(settled, c.expected, 0.0012) << c.ampl << " " << c.input;
        // Undoes the 0 to 1 scaling: a level of 1 reads 0 dB on the meter and a level of 0 reads
        // -60 dB.
        const double meterDb = c.expected * 60 - 60;
        EXPECT_NEAR(env.meter, meterDb, 0.07) << c.ampl << " " << c.input;
        EXPECT_EQ(env.getParameterFloat(1), env.meter);
    }
}

TEST(EnvFollower, LeftAndRightAreAveraged) {
    Wendelgram_EnvFollower env(nullptr);
    ModulatorRig rig(env, kFollowerRate);
    rig.set<float>(0, 100.0f);
    // The mean is taken before the logarithm: (1 + 0) / 2 = 0.5 gives 0.899, whereas averaging the
    // two channels' finished levels would give 0.5.
    fillInput(rig, 1.0f, 0.0f);
    EXPECT_NEAR(runFor(rig, 4.0), (60 - 6.0377364) / 60, 0.0012); // one octave below full scale
}

TEST(EnvFollower, AttackTakesPointTwoSecondsAndReleaseTwo) {
    Wendelgram_EnvFollower env(nullptr);
    ModulatorRig rig(env, kFollowerRate);
    rig.set<float>(0, 100.0f);
    env.resetVoices();
    fillInput(rig, 1.0f, 1.0f);
    // 99 % of the step from silence to full scale.
    EXPECT_NEAR(secondsUntil(rig, [](float v) { return v >= 0.99f; }), 0.2, 0.002);
    // The attack measurement stops at 0.99, so the level needs more time to reach full scale; the
    // release is then timed over the whole step.
    runFor(rig, 2.0);
    fillInput(rig, 0.0f, 0.0f);
    EXPECT_NEAR(secondsUntil(rig, [](float v) { return v <= 0.01f; }), 2.0, 0.01);
}

TEST(EnvFollower, OnlyTheFirstFrameOfEachFourIsMeasured) {
    Wendelgram_EnvFollower env(nullptr);
    ModulatorRig rig(env, kFollowerRate);
    rig.set<float>(0, 100.0f);
    // Frames 0, 4, 8 and so on are silent and the rest are at full scale, so a single misread
    // frame would lift the result above exact zero.
    for (int frame = 0; frame < kAudioRowFrames; ++frame) {
        rig.input(0)[frame] = frame % 4 == 0 ? 0.0f : 1.0f;
        rig.input(1)[frame] = frame % 4 == 0 ? 0.0f : 1.0f;
    }
    EXPECT_EQ(runFor(rig, 0.5), 0.0f);
    for (int frame = 0; frame < kAudioRowFrames; ++frame)
        rig.input(0)[frame] = rig.input(1)[frame] = frame % 4 == 0 ? 1.0f : 0.0f;
    // With the pattern inverted, a mean over four frames would be 0.25 and settle near 0.80, well
    // short of this limit.
    EXPECT_GT(runFor(rig, 0.5), 0.99f);
}

TEST(EnvFollower, WritesOnlyTheRowValuesOfItsSubBlocks) {
    Wendelgram_EnvFollower env(nullptr);
    ModulatorRig rig(env, kFollowerRate);
    rig.set<float>(0, 100.0f);
    fillInput(rig, 1.0f, 1.0f);
    const float untouched = std::numeric_limits<float>::quiet_NaN();
    // NaN marks the values nobody has written; zero would not do, as it is also a valid level.
    std::fill(rig.rows.begin(), rig.rows.end(), untouched);
    // The arguments are the first sub-block and the number of sub-blocks, four values each.
    rig.process(1, 2); // sub-blocks 1 and 2: values 4 to 11
    for (int step = 0; step < kModRowValues; ++step) {
        const bool written = step >= 4 && step < 12;
        EXPECT_EQ(std::isnan(rig.row(1)[step]), !written) << step;
    }
    for (int value = 0; value < kModRowValues; ++value)
        EXPECT_TRUE(std::isnan(rig.row(0)[value]) && std::isnan(rig.row(2)[value])) << "other rows " << value;
}

TEST(EnvFollower, ResetReturnsToSilence) {
    Wendelgram_EnvFollower env(nullptr);
    ModulatorRig rig(env, kFollowerRate);
    rig.set<float>(0, 100.0f);
    fillInput(rig, 1.0f, 1.0f);
    runFor(rig, 1.0);
    // Release takes about two seconds, so without this reset the first value after the input falls
    // silent would still be close to 1.
    env.resetVoices();
    fillInput(rig, 0.0f, 0.0f);
    rig.process(0, 1);
    EXPECT_EQ(rig.row(1)[0], 0.0f);
    // The meter starts again from 0 dB and falls to -60 dB at 10 Hz.
    EXPECT_LT(env.meter, 0.0f);
    // Together the two bounds show that the meter restarted at the top of its range and had
    // already begun to fall within one sub-block.
    EXPECT_GT(env.meter, -1.0f);
    runFor(rig, 1.0);
    EXPECT_LT(env.meter, -59.9f);
}
