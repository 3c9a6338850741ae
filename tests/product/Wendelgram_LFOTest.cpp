/*
 * Runs a low-frequency oscillator in a rig and checks its declared interface, rate, waveforms,
 * stereo distance and reset. LfoRig writes the parameters, resets the voice and gathers the two
 * output rows as run() advances in whole chunks. The tests then measure the gathered values, or
 * read phase and offset straight from the voice where the rows would show them only indirectly. A
 * stereo setting changed later is approached in small steps, while resetVoices() takes up new
 * settings at once, so the order of set, reset and process matters.
 */
#include "product/Wendelgram_LFO.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_Types.h"
#include "support/ModulatorRig.h"

namespace {

constexpr float kLfoRate = 48000.0f;
// The oscillator writes rows 1 and 2, so an envelope placed in row 3 is not overwritten and one
// fill lasts for a whole run.
constexpr int kEnvRow = 3; // the envelope follower's source number in these rigs

// An LFO in a rig with its parameters written as given and its voice reset.
struct LfoRig {
    LfoRig(float rate, float stereo, float fmod, int32_t wave) : rig(lfo, kLfoRate) {
        rig.set<float>(0, rate);
        rig.set<float>(1, stereo);
        rig.set<float>(2, fmod);
        rig.set<int32_t>(3, wave);
        lfo.envSourceIndex = kEnvRow;
        // The reset comes after the parameters so that the voice starts on them; otherwise the
        // first values could still be gliding from the earlier settings.
        lfo.resetVoices();
    }

    // Runs whole chunks for `seconds` and collects the left and right rows.
    void run(double seconds) {
        // Rounds down to whole chunks, so 0.01 s runs 7 chunks, not 7.5. Repeated calls append to
        // left and right, which then hold the entire history.
        const int chunks = static_cast<int>(seconds * kLfoRate / kAudioRowFrames);
        for (int chunk = 0; chunk < chunks; ++chunk) {
            rig.process();
            left.insert(left.end(), rig.row(1), rig.row(1) + kModRowValues);
            right.insert(right.end(), rig.row(2), rig.row(2) + kModRowValues);
        }
    }

    double frequency() const {
        // Measured on the left row from its upward zero crossings, so the run has to span more
        // than one cycle.
        return ModulatorRig::measuredFrequency(ModulatorRig::upwardCrossings(left, kLfoRate));
    }

    LfoVoice& voice() { return *reinterpret_cast<LfoVoice*>(lfo.voiceState); }

    // Members are constructed in declaration order, and the rig's constructor takes lfo, so lfo
    // has to stay declared ahead of rig.
    Wendelgram_LFO lfo{nullptr};
    ModulatorRig rig;
    std::vector<float> left;
    std::vector<float> right;
};

} // namespace

TEST(LFO, DeclaresFourParametersAndTwoSources) {
    Wendelgram_LFO lfo(nullptr);
    EXPECT_STREQ(lfo.getName(), "LFO: LFO");
    EXPECT_EQ(lfo.numParameters, 4);
    EXPECT_EQ(lfo.numChannels, 0);
    EXPECT_EQ(lfo.numModSources, 2);
    EXPECT_EQ(lfo.numModRows, 2);
    EXPECT_NE(lfo.flags & kFlagModulationDependent, 0);

    struct Row {
        const char* shortName;
        const char* longName;
        int32_t type;
        float minimum, maximum, defaultValue;
    };
    const Row rows[] = {
        {"Rate", "Frequency", 1, 0, 100, 50},
        {"Stereo", "Stereo Phase", 1, 0, 180, 90},
        {"FMod", "Frequency Dynamic", 1, -100, 100, 0},
        {"Wave", "Waveform", 0, 0, 1, 0},
    };
    for (int local = 0; local < 4; ++local) {
        const ParamInfo* info = lfo.getParameterInfo(local);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, rows[local].shortName);
        EXPECT_STREQ(info->longName, rows[local].longName);
        EXPECT_EQ(info->type, rows[local].type);
        EXPECT_EQ(info->minValue, rows[local].minimum);
        EXPECT_EQ(info->maxValue, rows[local].maximum);
        EXPECT_EQ(info->defaultValue, rows[local].defaultValue);
        EXPECT_EQ(info->flags, 0x4u);
    }
    EXPECT_EQ(lfo.getParameterInfo(4), nullptr);

    const AM_Name32* list = nullptr;
    // Only "Wave" has a list among the two parameters asked here; its two entries match the 0 to 1
    // range above, and "Rate" returns 0.
    ASSERT_EQ(lfo.getValueStrings(3, &list), 2);
    EXPECT_STREQ(list[0].text, "Sine");
    EXPECT_STREQ(list[1].text, "Triangle");
    EXPECT_EQ(lfo.getValueStrings(0, &list), 0);

    ModSourceName name{};
    lfo.getModSourceName(0, &name);
    EXPECT_STREQ(name.name, "LFO L");
    EXPECT_EQ(name.descriptor, 1);
    EXPECT_EQ(name.size, 1);
    lfo.getModSourceName(1, &name);
    EXPECT_STREQ(name.name, "LFO R");
    EXPECT_EQ(name.descriptor, 1);
    lfo.getModSourceName(2, &name);
    EXPECT_STREQ(name.name, "LFO: LFO 2");
    EXPECT_EQ(name.descriptor, 0xA0000);
}

TEST(LFO, RateSpansFiveHundredthsToTwentyHertzMeasuredFromTheRows) {
    // The scale is exponential: each half of the range multiplies the rate by 20. Rate 25
    // therefore gives the geometric mean of 0.05 and 1 Hz, about 0.224 Hz.
    const std::pair<float, double> cases[] = {
        {0.0f, 0.05}, {50.0f, 1.0}, {100.0f, 20.0}, {25.0f, std::sqrt(0.05)}};
    for (const auto& [rate, hertz] : cases) {
        LfoRig rig(rate, 90.0f, 0.0f, 0);
        // Slow rates need longer runs for enough crossings: 0.05 Hz runs for 60 s, three cycles,
        // while 20 Hz keeps the 4 s minimum.
        rig.run(std::max(4.0, 3.0 / hertz));
        EXPECT_NEAR(rig.frequency(), hertz, hertz * 1e-3) << rate;
        const auto [low, high] = std::minmax_element(rig.left.begin(), rig.left.end());
        EXPECT_NEAR(*low, -1.0f, 1e-3);
        EXPECT_NEAR(*high, 1.0f, 1e-3);
    }
}

TEST(LFO, FrequencyFollowsTheEnvelopeRow) {
    struct Case {
        float rate;
        float fmod;
        float env;
        double hertz; // 10^(w * 2.60206 - 1.30103) with w = rate / 100 + 2 fmod / 100 * env
    };
    // First case: w = 0.5 + 2 * 0.25 * 1 = 1, the top of the range, 20 Hz. The second gives w =
    // 0.75, about 4.47 Hz. In the last, w would be 2.5 and is held at 1.
    const Case cases[] = {
        {50, 25, 1.0f, 20.0},
        {50, 25, 0.5f, std::pow(10.0, 0.75 * 2.60206 - 1.30103)},
        {50, -25, 0.5f, std::pow(10.0, 0.25 * 2.60206 - 1.30103)},
        {50, 100, 1.0f, 20.0}, // clamped at the top
    };
    for (const Case& c : cases) {
        LfoRig rig(c.rate, 0.0f, c.fmod, 0);
        std::fill(rig.rig.row(kEnvRow), rig.rig.row(kEnvRow) + kModRowValues, c.env);
        rig.run(std::max(4.0, 3.0 / c.hertz));
        EXPECT_NEAR(rig.frequency(), c.hertz, c.hertz * 1e-3) << c.fmod << " " << c.env;
    }
}

TEST(LFO, StereoPhaseSetsTheDistanceBetweenTheOutputs) {
    LfoRig opposite(50.0f, 180.0f, 0.0f, 0);
    opposite.run(1.0);
    LfoRig together(50.0f, 0.0f, 0.0f, 0);
    together.run(1.0);
    LfoRig quarter(50.0f, 90.0f, 0.0f, 0);
    quarter.run(1.0);
    // All three rigs start from phase zero and run equally long, so index k is the same moment in
    // each. ASSERT stops at the first mismatch instead of reporting up to 12,000 of them.
    for (std::size_t k = 0; k < opposite.left.size(); ++k) {
        ASSERT_NEAR(opposite.right[k], -opposite.left[k], 1e-5) << k;
        ASSERT_EQ(together.right[k], together.left[k]) << k;
        // A quarter cycle apart: sin^2 + cos^2 = 1.
        ASSERT_NEAR(quarter.left[k] * quarter.left[k] + quarter.right[k] * quarter.right[k], 1.0f, 1e-5) << k;
    }
}

TEST(LFO, StereoChangesMoveTheOffsetByAtMostOneSampleOfPhasePerStep) {
    LfoRig rig(50.0f, 0.0f, 0.0f, 0);
    rig.run(0.01);
    EXPECT_EQ(rig.voice().stereoOffset, 0.0f);
    // There is no reset after this change, so the offset has to travel from 0 to its target of
    // half a cycle.
    rig.rig.set<float>(1, 180.0f);
    rig.rig.process();
    EXPECT_NEAR(rig.voice().stereoOffset, 16.0f / kLfoRate, 1e-7); // sixteen steps of 1/r
    rig.run(1.0); // a quarter of a cycle per second at 48 kHz
    EXPECT_NEAR(rig.voice().stereoOffset, 16.0f / kLfoRate + 0.25f, 1e-4);
    // About 0.25 of a cycle is left and 1.1 s allows 0.275, so the offset must stop on the target
    // without running past it.
    rig.run(1.1);
    EXPECT_NEAR(rig.voice().stereoOffset, 0.5f, 1e-6);
}

TEST(LFO, TriangleRisesAndFallsLinearly) {
    LfoRig rig(50.0f, 90.0f, 0.0f, 1);
    rig.run(3.0);
    const auto [low, high] = std::minmax_element(rig.left.begin(), rig.left.end());
    EXPECT_NEAR(*low, -1.0f, 1e-3);
    EXPECT_NEAR(*high, 1.0f, 1e-3);
    // At 1 Hz the phase moves 4/r per value, the triangle 4 times that, except around its two corners.
    const float slope = 16.0f / kLfoRate;
    int corners = 0;
    // Taking the absolute difference lets rising and falling parts share one slope. A sine would
    // fail here, as its steps range from nearly 0 to about 1.57 times this slope.
    for (std::size_t k = 1; k < rig.left.size(); ++k) {
        const float delta = std::fabs(rig.left[k] - rig.left[k - 1]);
        if (std::fabs(delta - slope) > 1e-4f) ++corners;
    }
    EXPECT_LE(corners, 2 * 3 + 2); // one value at each corner of three cycles
    EXPECT_NEAR(rig.frequency(), 1.0, 1e-3);
}

TEST(LFO, ResetStartsThePhaseAtZeroAndTheRampsJump) {
    LfoRig rig(100.0f, 90.0f, 0.0f, 0);
    rig.run(0.5);
    // The rate drops from 20 Hz to 0.05 Hz before the reset, so a rate still gliding down would
    // show as a far larger phase below.
    rig.rig.set<float>(0, 0.0f);
    rig.lfo.resetVoices();
    EXPECT_EQ(rig.voice().phase, 0.0);
    // 90 degrees is a quarter of a cycle, and the offset is there before any block has been
    // processed.
    EXPECT_FLOAT_EQ(rig.voice().stereoOffset, 0.25f);
    rig.rig.process(0, 1);
    // The first block after the reset runs at the new rate at once: four steps at 0.05 Hz.
    EXPECT_NEAR(rig.voice().phase, 4 * 0.05 * 4 / kLfoRate, 1e-9);
}
