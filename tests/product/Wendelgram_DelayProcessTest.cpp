#include "product/Wendelgram_DelayProcess.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "support/DelayRig.h"

namespace {

constexpr float kDelayRate = 48000.0f;

int frameAt(double seconds, float rate = kDelayRate) {
    return static_cast<int>(std::lround(seconds * rate));
}

// A rig set for measuring the tape itself: wet only, no saturation, the quiet noise floor, the colour
// without flutter and nothing fed back.
struct CleanRig : DelayRig {
    explicit CleanRig(float rate = kDelayRate) : DelayRig(rate) {
        fastRandomReset();
        set(DelayKey::Mix, 100);
        set(DelayKey::Saturation, 0);
        set(DelayKey::Floor, 0);
        set(DelayKey::Colour, 3);
        set(DelayKey::Regeneration, 0);
    }
};

StereoSignal click(int frames, int at, float left, float right) {
    StereoSignal s(frames);
    s.left[at] = left;
    s.right[at] = right;
    return s;
}

// Index of the largest magnitude in [from, to).
int peakIndex(const std::vector<float>& x, int from, int to) {
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

float peak(const std::vector<float>& x, int from, int to) {
    return std::fabs(x[peakIndex(x, from, to)]);
}

[[maybe_unused]] double rms(const std::vector<float>& x, int from, int to) {
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / std::max(to - from, 1));
}

} // namespace

// The delay time follows "Time Base", tempo, "Delay Rate" and "Quality"; a click's first echo comes one
// delay time later.
TEST(DelayProcess, EchoTimeFollowsTimeBaseTempoAndRate) {
    struct Case {
        int timeBase;
        double tempo;
        float delayRate;
        int quality;
        float speed; // "SRMet"
        float time;  // "TimeMet", seconds
    };
    const Case cases[] = {
        {9, 120.0, 0, 0, 32768.0f, 0.5f},   // "1/4"
        {9, 120.0, 0, 1, 32768.0f, 0.5f},   // oversampled
        {9, 120.0, 50, 0, 65536.0f, 0.25f}, // an octave up halves the time
        {9, 120.0, -50, 1, 16384.0f, 1.0f},   {9, 90.0, 0, 0, 24576.0f, 2.0f / 3.0f},
        {8, 120.0, 0, 0, 43690.668f, 0.375f}, // "1/8 dot"
        {18, 120.0, 0, 0, 40960.0f, 0.1f},    // ".1s" ignores the tempo
        {18, 60.0, 0, 1, 40960.0f, 0.1f},     {9, std::nan(""), 0, 0, 32768.0f, 0.5f}, // no usable tempo: 120
        {9, 0.0, 0, 0, 32768.0f, 0.5f},       {9, -30.0, 0, 0, 32768.0f, 0.5f},
        {9, INFINITY, 0, 0, 32768.0f, 0.5f},
    };
    for (const Case& c : cases) {
        const std::string label = "time base " + std::to_string(c.timeBase) + " tempo " +
                                  std::to_string(c.tempo) + " rate " + std::to_string(c.delayRate) +
                                  " quality " + std::to_string(c.quality);
        CleanRig rig;
        rig.set(DelayKey::TimeBase, static_cast<float>(c.timeBase));
        rig.set(DelayKey::DelayRate, c.delayRate);
        rig.set(DelayKey::Quality, static_cast<float>(c.quality));
        rig.ctx().tempo = c.tempo;
        const int frames = frameAt(c.time * 1.5);
        const StereoSignal out = rig.render(click(frames, 0, 1.0f, 1.0f));

        EXPECT_FLOAT_EQ(rig.meter(DelayKey::SampleRateMeter), c.speed) << label;
        EXPECT_FLOAT_EQ(rig.meter(DelayKey::TimeMeter), c.time) << label;
        const int echo = peakIndex(out.left, 0, frames);
        EXPECT_NEAR(echo / kDelayRate, c.time, 0.0005) << label;
        EXPECT_GT(peak(out.left, 0, frames), 0.1f) << label;
        EXPECT_LT(peak(out.left, 0, echo - frameAt(0.002)), 1e-5f) << label; // nothing before it
    }
}

// Before the first block the time meter shows the time the settings give, so that the editor's readout is
// right before audio runs: the very value the first block then measures at the tempo a host without one
// gets. From the first block on only the blocks write it.
TEST(DelayProcess, BeforeTheFirstBlockTheTimeMeterShowsTheTimeTheSettingsGive) {
    struct Case {
        int timeBase;
        float delayRate;
        bool keyControl;
        int key; // the key "Key Control" follows
        float time;
    };
    const Case cases[] = {
        {8, 0, false, 60, 0.375f},                                 // the defaults: "1/8 dot" at 120 BPM
        {9, 50, false, 60, 0.25f},                                 // "1/4" an octave up
        {18, -100, false, 60, 0.4f},                               // ".1s" two octaves down
        {20, 100, false, 60, 0.00025f}, {9, 0, false, 72, 0.5f},   // the key counts only with "Key Control"
        {9, 0, true, 72, 0.25f},        {9, -50, true, 96, 0.25f}, // three octaves up counts as two
    };
    for (const Case& c : cases) {
        const std::string label = "time base " + std::to_string(c.timeBase) + " rate " +
                                  std::to_string(c.delayRate) + " key " + std::to_string(c.key) +
                                  (c.keyControl ? " followed" : "");
        CleanRig rig;
        rig.set(DelayKey::TimeBase, static_cast<float>(c.timeBase));
        rig.set(DelayKey::DelayRate, c.delayRate);
        rig.set(DelayKey::KeyControl, c.keyControl ? 1.0f : 0.0f);
        rig.delay->currentKey.store(c.key);
        rig.delay->showSettingsDelayTime(); // as the engine's idle tick does
        const float shown = rig.meter(DelayKey::TimeMeter);
        EXPECT_NEAR(shown, c.time, c.time * 1e-6f) << label;
        rig.render(256);
        EXPECT_EQ(rig.meter(DelayKey::TimeMeter), shown) << label;

        rig.set(DelayKey::DelayRate, c.delayRate + 10);
        rig.delay->showSettingsDelayTime();
        rig.delay->resetVoices();
        EXPECT_EQ(rig.meter(DelayKey::TimeMeter), shown) << label << ": the block's meter stays";
    }
}

// "Key Control" moves the pitch by the held key (two octaves at most either way), the pitch wheel and an
// MTS-ESP master's retuning; without it neither the key nor the wheel count.
TEST(DelayProcess, KeyControlPitchWheelAndRetuning) {
    static double masterTable[128];
    for (int note = 0; note < 128; ++note)
        masterTable[note] = 440.0 * std::exp2((note - 69) / 12.0);
    masterTable[72] *= 2.0; // note 72 retuned a whole octave up
    AM_MTSEntryPoints master;
    master.hasMaster = [] { return true; };
    master.getTuningTable = []() -> const double* { return masterTable; };

    struct Case {
        bool keyControl;
        int note; // held, or 0 for none
        float pitchWheel;
        bool tuningMaster;
        float time;
    };
    const Case cases[] = {
        {true, 72, 0.0f, false, 0.25f},
        {true, 48, 0.0f, false, 1.0f},
        {true, 96, 0.0f, false, 0.125f}, // three octaves up counts as two
        {true, 0, 0.0f, false, 0.5f},    // no note: the key stays at 60
        {true, 0, 1.0f, false, 0.5f / std::exp2(1.0f / 6.0f)},
        {true, 0, -1.0f, false, 0.5f * std::exp2(1.0f / 6.0f)},
        {true, 72, 0.0f, true, 0.125f},
        {false, 72, 1.0f, true, 0.5f},
    };
    for (const Case& c : cases) {
        mtsclientglobal::instance().attachEntryPoints(c.tuningMaster ? master : AM_MTSEntryPoints{});
        CleanRig rig;
        rig.set(DelayKey::TimeBase, 9);
        rig.set(DelayKey::KeyControl, c.keyControl ? 1.0f : 0.0f);
        if (c.note != 0) rig.delay->handleEvent(0, 0, static_cast<float>(c.note), 100.0f, 0);
        rig.pitchWheel = c.pitchWheel;
        rig.render(256);
        EXPECT_NEAR(rig.meter(DelayKey::TimeMeter), c.time, 1e-6f)
            << c.keyControl << " note " << c.note << " wheel " << c.pitchWheel << " master "
            << c.tuningMaster;
        if (c.keyControl && c.note != 0) {
            EXPECT_EQ(rig.delay->currentKey.load(), c.note);
        }
    }
    mtsclientglobal::instance().attachEntryPoints(AM_MTSEntryPoints{});
}

// A change of delay time bends the pitch of what is on the tape: a 1 kHz tone recorded at "Delay Rate" 0
// plays an octave up once the rate goes to +50, for the one pass the faster tape takes.
TEST(DelayProcess, ChangingTheDelayTimeBendsThePitchOfTheTape) {
    CleanRig rig;
    rig.set(DelayKey::TimeBase, 9); // 0.5 s
    StereoSignal tone(frameAt(0.5));
    for (int i = 0; i < tone.frames(); ++i)
        tone.left[i] = tone.right[i] =
            0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f * i / kDelayRate);
    rig.render(tone);
    rig.set(DelayKey::DelayRate, 50);
    const StereoSignal out = rig.render(frameAt(0.5));

    int crossings = 0;
    const int from = frameAt(0.05);
    const int to = frameAt(0.2);
    for (int i = from + 1; i < to; ++i)
        if (out.left[i - 1] < 0.0f && out.left[i] >= 0.0f) ++crossings;
    EXPECT_NEAR(crossings / 0.15, 2000.0, 40.0);
    EXPECT_FLOAT_EQ(rig.meter(DelayKey::TimeMeter), 0.25f);
    // One pass later only the record high-pass's settling after the tone's end is left.
    EXPECT_LT(peak(out.left, frameAt(0.3), frameAt(0.5)), 1e-3f);
}

// "Routing IN" decides which tape a side's input reaches; "Stereo Width" 0 makes both wet sides equal.
TEST(DelayProcess, InputRoutingAndWidth) {
    struct Case {
        float routing;
        float width;
        float left, right;         // the input click
        float echoLeft, echoRight; // expected echo peaks
    };
    const Case cases[] = {
        {0, 100, 1.0f, 0.0f, 1.0f, 0.0f}, // "Stereo"
        {1, 100, 1.0f, 0.0f, 0.0f, 1.0f}, // "Cross"
        {2, 100, 1.0f, 0.0f, 0.5f, 0.5f}, // "Mono"
        {3, 100, 0.0f, 1.0f, 1.0f, 0.0f}, // "Mono-L": L + R onto the left tape only
        {3, 100, 0.5f, 0.5f, 1.0f, 0.0f}, {4, 100, 1.0f, 0.0f, 0.0f, 1.0f}, // "Mono-R"
        {0, 0, 1.0f, 0.0f, 0.5f, 0.5f}, // width 0: both sides carry (L + R) / 2
    };
    for (const Case& c : cases) {
        CleanRig rig;
        rig.set(DelayKey::TimeBase, 18); // 0.1 s
        rig.set(DelayKey::RoutingIn, c.routing);
        rig.set(DelayKey::StereoWidth, c.width);
        const int frames = frameAt(0.15);
        const StereoSignal out = rig.render(click(frames, 16, c.left, c.right));
        // A reference click through "Stereo" gives the echo of a unit input.
        CleanRig reference;
        reference.set(DelayKey::TimeBase, 18);
        const float unit = peak(reference.render(click(frames, 16, 1.0f, 0.0f)).left, 0, frames);
        const std::string label =
            "routing " + std::to_string(c.routing) + " width " + std::to_string(c.width);
        EXPECT_NEAR(peak(out.left, 0, frames) / unit, c.echoLeft, 1e-3f) << label;
        EXPECT_NEAR(peak(out.right, 0, frames) / unit, c.echoRight, 1e-3f) << label;
        if (c.width == 0) {
            EXPECT_EQ(out.left, out.right) << label;
        }
    }
}

// Regeneration feeds each pass back at the regeneration times the colour's boost for the delay time: with
// "Colour" 3 at 0.5 s the boost is 5 % + 20 % x min((log10 0.5 + 1) x 1.41, 1). "Invert FB" flips the sign
// of every pass.
TEST(DelayProcess, RegenerationDecaysAtTheColoursRateAndInvertFlipsEachPass) {
    const double boost = 5.0 + 20.0 * std::min((std::log10(0.5) + 1.0) * 1.41, 1.0);
    const double expected = 0.5 * (1.0 + boost / 100.0);
    auto run = [](bool invert) {
        CleanRig rig;
        rig.set(DelayKey::TimeBase, 9);
        rig.set(DelayKey::Regeneration, 50);
        rig.set(DelayKey::InvertFeedback, invert ? 1.0f : 0.0f);
        StereoSignal input(frameAt(2.2));
        const int burst = frameAt(0.02);
        for (int i = 0; i < burst; ++i) {
            const float window = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * i / burst);
            input.left[i] = input.right[i] =
                0.1f * window * std::sin(2.0f * std::numbers::pi_v<float> * 300.0f * i / kDelayRate);
        }
        return rig.render(input);
    };
    const StereoSignal plain = run(false);
    const StereoSignal inverted = run(true);
    auto echo = [](const StereoSignal& s, int pass) {
        const int start = frameAt(0.5 * pass - 0.01);
        return std::vector<float>(s.left.begin() + start, s.left.begin() + start + frameAt(0.05));
    };
    for (int pass = 1; pass <= 3; ++pass) {
        const std::vector<float> now = echo(plain, pass);
        const std::vector<float> next = echo(plain, pass + 1);
        EXPECT_NEAR(rms(next, 0, next.size()) / rms(now, 0, now.size()), expected, 0.02 * expected) << pass;

        const std::vector<float> flipped = echo(inverted, pass);
        double product = 0.0;
        for (std::size_t i = 0; i < now.size(); ++i)
            product += static_cast<double>(now[i]) * flipped[i];
        const double correlation =
            product / (rms(now, 0, now.size()) * rms(flipped, 0, flipped.size()) * now.size());
        EXPECT_NEAR(correlation, pass % 2 == 1 ? 1.0 : -1.0, 1e-3) << pass;
    }
}

// Freeze keeps what is on the tape going round without loss and records nothing new.
TEST(DelayProcess, FreezeKeepsTheTapeAndRecordsNothing) {
    CleanRig rig;
    rig.set(DelayKey::TimeBase, 18); // 0.1 s
    StereoSignal first = click(frameAt(0.05), 0, 1.0f, 1.0f);
    rig.render(first);
    rig.set(DelayKey::Freeze, 1);
    StereoSignal later = click(frameAt(0.9), frameAt(0.3), 1.0f, 1.0f);
    const StereoSignal out = rig.render(later);
    // The first click comes back every 0.1 s (at 0.05 s, 0.15 s, ... of this render), the same from the
    // third pass on, when the freeze has fully closed.
    const float settled = peak(out.left, frameAt(0.23), frameAt(0.27));
    EXPECT_GT(settled, 0.2f);
    for (int pass = 4; pass <= 9; ++pass) {
        const float at = 0.1f * pass - 0.05f;
        EXPECT_NEAR(peak(out.left, frameAt(at - 0.02), frameAt(at + 0.02)), settled, 1e-4f) << pass;
    }
    // The second click, at 0.3 s, would have come back at 0.4 s, 0.5 s, ...
    EXPECT_LT(peak(out.left, frameAt(0.38), frameAt(0.42)), 1e-3f); // only the first echo's tail
    EXPECT_LT(peak(out.left, frameAt(0.68), frameAt(0.72)), 1e-3f);
}

// Panic fades the wet signal out within about 50 ms and clears the tape; the delay then runs on and new
// input is delayed again.
TEST(DelayProcess, PanicFadesTheWetSignalOutAndClearsTheTape) {
    CleanRig rig;
    rig.set(DelayKey::TimeBase, 9);
    rig.set(DelayKey::Regeneration, 80);
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    StereoSignal noise(frameAt(1.5));
    for (int i = 0; i < noise.frames(); ++i)
        noise.left[i] = noise.right[i] = uniform(generator);
    const StereoSignal before = rig.render(noise);
    EXPECT_GT(rms(before.left, frameAt(1.0), frameAt(1.5)), 0.1);

    rig.set(DelayKey::Panic, 1);
    EXPECT_EQ(static_cast<DelayTransport>(rig.voice().transportState.load()), DelayTransport::FadingOut);
    const StereoSignal after = rig.render(noise);
    EXPECT_LT(peak(after.left, frameAt(0.05), frameAt(0.45)), 1e-4f);
    EXPECT_EQ(static_cast<DelayTransport>(rig.voice().transportState.load()), DelayTransport::Running);
    EXPECT_GT(rms(after.left, frameAt(0.6), frameAt(1.0)), 0.1); // new echoes of what came after the panic
}

// "Bypass" fades the wet path out and passes the input through unchanged; switching it does not click.
TEST(DelayProcess, BypassPassesTheInputThrough) {
    CleanRig rig;
    rig.set(DelayKey::Mix, 50);
    rig.set(DelayKey::InputGain, 6);
    rig.set(DelayKey::TimeBase, 18);
    StereoSignal tone(frameAt(0.3));
    for (int i = 0; i < tone.frames(); ++i) {
        tone.left[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 100.0f * i / kDelayRate);
        tone.right[i] = -tone.left[i];
    }
    const StereoSignal running = rig.render(tone);
    rig.set(DelayKey::Bypass, 1);
    const StereoSignal bypassed = rig.render(tone);
    EXPECT_EQ(static_cast<DelayTransport>(rig.voice().transportState.load()), DelayTransport::Bypassed);
    for (int i = frameAt(0.1); i < tone.frames(); ++i) {
        ASSERT_NEAR(bypassed.left[i], tone.left[i], 1e-6f) << i;
        ASSERT_NEAR(bypassed.right[i], tone.right[i], 1e-6f) << i;
    }
    // No step larger than the tone itself makes across the switch.
    float largestStep = std::fabs(bypassed.left[0] - running.left.back());
    for (int i = 1; i < frameAt(0.1); ++i)
        largestStep = std::max(largestStep, std::fabs(bypassed.left[i] - bypassed.left[i - 1]));
    EXPECT_LT(largestStep, 0.03f);

    rig.set(DelayKey::Bypass, 0);
    rig.render(tone);
    EXPECT_EQ(static_cast<DelayTransport>(rig.voice().transportState.load()), DelayTransport::Running);
}

// The same input, settings, host blocks and random state give the same output bit for bit; other host
// block sizes and split chunks give the same output within rounding once the per-block slews have settled.
// Both hold for each build of the tape stage.
TEST(DelayProcess, RepeatableAndIndependentOfTheHostBlockSize) {
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    StereoSignal noise(frameAt(2.4));
    for (int i = 0; i < noise.frames(); ++i) {
        noise.left[i] = uniform(generator);
        noise.right[i] = uniform(generator);
    }
    auto run = [&](int hostBlock, bool split) {
        fastRandomReset();
        DelayRig rig;
        rig.set(DelayKey::TimeBase, 8);
        rig.set(DelayKey::Saturation, 30);
        rig.set(DelayKey::Colour, 2);
        rig.set(DelayKey::LfoDepth, 30);
        rig.set(DelayKey::DuckingMode, 2);
        rig.set(DelayKey::Quality, 1);
        StereoSignal first(noise.frames() / 3);
        std::copy_n(noise.left.begin(), first.frames(), first.left.begin());
        std::copy_n(noise.right.begin(), first.frames(), first.right.begin());
        StereoSignal out = rig.render(first, hostBlock, split);
        rig.set(DelayKey::Saturation, 70); // slews over a little over a second
        rig.set(DelayKey::Colour, 4);
        StereoSignal rest(noise.frames() - first.frames());
        std::copy(noise.left.begin() + first.frames(), noise.left.end(), rest.left.begin());
        std::copy(noise.right.begin() + first.frames(), noise.right.end(), rest.right.begin());
        const StereoSignal second = rig.render(rest, hostBlock, split);
        out.left.insert(out.left.end(), second.left.begin(), second.left.end());
        out.right.insert(out.right.end(), second.right.begin(), second.right.end());
        return out;
    };
    // Each build of the tape stage the processor runs repeats its own output.
    const DelayInstructionSet chosen = delayInstructionSet();
    for (const DelayInstructionSet set : {DelayInstructionSet::Sse2, DelayInstructionSet::Avx2Fma}) {
        if (!useDelayInstructionSet(set)) continue;
        const int setNumber = static_cast<int>(set);
        const StereoSignal reference = run(512, false);
        EXPECT_EQ(run(512, false).left, reference.left) << "set " << setNumber;
        EXPECT_EQ(run(512, false).right, reference.right) << "set " << setNumber;

        const int settled = noise.frames() / 3 + frameAt(1.3);
        ASSERT_LT(settled, reference.frames());
        for (const auto& [hostBlock, split] :
             {std::pair{64, false}, std::pair{48, true}, std::pair{16, false}}) {
            const StereoSignal other = run(hostBlock, split);
            float largest = 0.0f;
            for (int i = settled; i < reference.frames(); ++i)
                largest = std::max({largest, std::fabs(other.left[i] - reference.left[i]),
                                    std::fabs(other.right[i] - reference.right[i])});
            EXPECT_LT(largest, 1e-3f) << "set " << setNumber << ", " << hostBlock << (split ? " split" : "");
        }
    }
    useDelayInstructionSet(chosen);
}

namespace {

StereoSignal sine(int frames, float hz, float amplitude) {
    StereoSignal s(frames);
    for (int i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * hz * i / kDelayRate);
    return s;
}

// Finite, and either zero or a normal float.
bool isClean(float x) {
    return std::isfinite(x) && (x == 0.0f || std::fabs(x) >= FLT_MIN);
}

::testing::AssertionResult allClean(const StereoSignal& s) {
    for (int i = 0; i < s.frames(); ++i) {
        if (!isClean(s.left[i]) || !isClean(s.right[i]))
            return ::testing::AssertionFailure() << "frame " << i << ": " << s.left[i] << ", " << s.right[i];
    }
    return ::testing::AssertionSuccess();
}

const DelayKey kSetKeys[] = {
    DelayKey::TimeBase,
    DelayKey::DelayRate,
    DelayKey::KeyControl,
    DelayKey::TapLeft,
    DelayKey::TapRight,
    DelayKey::LfoTarget,
    DelayKey::LfoDepth,
    DelayKey::LfoDepthDynamics,
    DelayKey::Regeneration,
    DelayKey::InvertFeedback,
    DelayKey::Brightness,
    DelayKey::Saturation,
    DelayKey::Colour,
    DelayKey::Floor,
    DelayKey::DuckingMode,
    DelayKey::DuckingTarget,
    DelayKey::DuckingThreshold,
    DelayKey::RoutingIn,
    DelayKey::RoutingFeedback,
    DelayKey::StereoWidth,
    DelayKey::Mix,
    DelayKey::InputGain,
    DelayKey::OutputGain,
    DelayKey::Freeze,
    DelayKey::Quality,
};

} // namespace

// Every parameter at its minimum, at its maximum, or far outside its range, under loud noise: the output
// stays finite and free of denormals.
TEST(DelayProcess, ExtremeSettingsGiveCleanOutput) {
    enum class Extreme { Minimum, Maximum, Beyond, NotANumber };
    for (const Extreme extreme : {Extreme::Minimum, Extreme::Maximum, Extreme::Beyond, Extreme::NotANumber}) {
        for (const int quality : {0, 1}) {
            DelayRig rig;
            for (const DelayKey key : kSetKeys) {
                const ParamInfo* info = delayParameterInfo(key);
                const float span = info->maxValue - info->minValue;
                float value = extreme == Extreme::Minimum   ? info->minValue
                              : extreme == Extreme::Maximum ? info->maxValue
                              : extreme == Extreme::Beyond  ? info->maxValue + 1000.0f * (span + 1.0f)
                                                            : std::nanf("");
                if (key == DelayKey::Quality) value = static_cast<float>(quality);
                rig.set(key, value);
            }
            rig.ctx().tempo = extreme == Extreme::Beyond ? 1e6 : 120.0;
            rig.delay->handleEvent(0, 0, 127.0f, 100.0f, 0);
            rig.pitchWheel = 1.0f;
            const StereoSignal out = rig.render(noiseSignal(frameAt(0.3), 4.0f, 9));
            EXPECT_TRUE(allClean(out)) << static_cast<int>(extreme) << " quality " << quality;
            for (int key = 31; key <= 41; ++key)
                EXPECT_TRUE(std::isfinite(rig.meter(static_cast<DelayKey>(key)))) << key;
        }
    }
}

// Parameters changed on every chunk, NaN, infinite, huge and denormal input samples and modulation
// values: the output stays finite and free of denormals and the delay keeps working afterwards.
TEST(DelayProcess, ParameterChangesAndBadValuesOnEveryChunkGiveCleanOutput) {
    DelayRig rig;
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f, 1e-40f, -1e-42f, 0.0f};
    auto pickBad = [&] { return bad[static_cast<int>(unit(generator) * 7.999f)]; };
    int chunk = 0;
    rig.beforeChunk = [&](int, int) {
        for (const DelayKey key : kSetKeys) {
            const bool slow = key == DelayKey::TimeBase || key == DelayKey::Quality;
            if (slow && chunk % 64 != 0) continue;
            const ParamInfo* info = delayParameterInfo(key);
            const float span = info->maxValue - info->minValue;
            float value = info->minValue - 0.25f * span + 1.5f * span * unit(generator);
            if (unit(generator) < 0.05f) value = pickBad();
            rig.set(key, value);
        }
        if (chunk % 97 == 0) rig.set(DelayKey::Panic, 1);
        if (chunk % 53 == 0) rig.set(DelayKey::Bypass, unit(generator) < 0.5f ? 1.0f : 0.0f);
        rig.ctx().tempo = unit(generator) < 0.05f ? pickBad() : 20.0 + 300.0 * unit(generator);
        rig.pitchWheel = unit(generator) < 0.1f ? pickBad() : 2.0f * unit(generator) - 1.0f;
        if (chunk % 7 == 0) rig.delay->handleEvent(0, 0, 128.0f * unit(generator), 100.0f, 0);
        ++chunk;
    };
    rig.beforeDelay = [&] {
        for (const int32_t source : {DelayRig::kEnvSource, DelayRig::kLfoSource, DelayRig::kLfoSource + 1})
            for (int i = 0; i < kModRowValues; ++i)
                if (unit(generator) < 0.1f) rig.modRow(source)[i] = pickBad();
    };
    StereoSignal input = noiseSignal(frameAt(1.0), 1.0f, 13);
    for (int i = 0; i < input.frames(); ++i) {
        if (unit(generator) < 0.01f) input.left[i] = pickBad();
        if (unit(generator) < 0.01f) input.right[i] = pickBad();
    }
    EXPECT_TRUE(allClean(rig.render(input, 192)));

    // Back to sane settings, the delay works as before.
    rig.beforeChunk = nullptr;
    rig.beforeDelay = nullptr;
    for (const DelayKey key : kSetKeys)
        rig.set(key, delayParameterInfo(key)->defaultValue);
    rig.set(DelayKey::Mix, 100);
    rig.set(DelayKey::Saturation, 0);
    rig.set(DelayKey::Regeneration, 0);
    rig.set(DelayKey::TimeBase, 18);
    rig.set(DelayKey::Bypass, 0);
    rig.pitchWheel = 0.0f;
    rig.ctx().tempo = 120.0;
    rig.set(DelayKey::Panic, 1);
    rig.render(frameAt(0.3));
    const StereoSignal later = rig.render(click(frameAt(0.2), 0, 1.0f, 1.0f));
    EXPECT_NEAR(peakIndex(later.left, 0, later.frames()) / kDelayRate, 0.1, 0.001);
}

// Ducking turns the delayed signal down while input comes in: on the output ("Out Amp") or on the
// feedback ("Feedback"); "CompMet" shows how much.
TEST(DelayProcess, DuckingTurnsTheEchoesDownWhileInputComes) {
    struct Case {
        float mode;
        float target;
        float regeneration;
    };
    auto wetLevel = [](const Case& c, float* meter) {
        CleanRig rig;
        rig.set(DelayKey::TimeBase, 18);
        rig.set(DelayKey::Regeneration, c.regeneration);
        rig.set(DelayKey::DuckingMode, c.mode);
        rig.set(DelayKey::DuckingTarget, c.target);
        rig.set(DelayKey::DuckingThreshold, -24);
        const StereoSignal out = rig.render(sine(frameAt(1.0), 200.0f, 0.3f));
        *meter = rig.meter(DelayKey::CompressorMeter);
        return rms(out.left, frameAt(0.5), frameAt(1.0));
    };
    float meter = 0.0f;
    const double plain = wetLevel({0, 0, 0}, &meter);
    EXPECT_EQ(meter, 0.0f);
    const double output = wetLevel({1, 1, 0}, &meter);
    EXPECT_LT(output, 0.2 * plain);
    EXPECT_GT(meter, 0.5f);
    const double feedbackPlain = wetLevel({0, 0, 90}, &meter);
    const double feedback = wetLevel({3, 0, 90}, &meter);
    EXPECT_LT(feedback, 0.8 * feedbackPlain);
    EXPECT_GT(feedback, 0.5 * plain); // the first pass is not ducked
    EXPECT_GT(meter, 0.5f);
}

// Meters: levels from -48 dB to +12 dB, clip meters, tap times, the LFO depth shown, the delay length in
// whole notes for the editor's sync display, and the scopes.
TEST(DelayProcess, MetersAndDisplayData) {
    CleanRig rig;
    rig.set(DelayKey::TimeBase, 9);
    rig.set(DelayKey::TapLeft, 50);
    rig.set(DelayKey::TapRight, 25);
    rig.set(DelayKey::LfoDepth, 100);
    rig.render(sine(frameAt(1.0), 200.0f, 1.0f));
    EXPECT_NEAR(rig.meter(DelayKey::InputMeter), 0.8f, 0.02f); // 0 dB
    EXPECT_EQ(rig.meter(DelayKey::InputClipMeter), 0.0f);
    EXPECT_FLOAT_EQ(rig.meter(DelayKey::TapMeterLeft), 0.25f);
    EXPECT_FLOAT_EQ(rig.meter(DelayKey::TapMeterRight), 0.125f);
    EXPECT_GT(rig.meter(DelayKey::LfoMeter1), 0.0f);
    EXPECT_LE(rig.meter(DelayKey::LfoMeter1), 1.0f);
    EXPECT_FLOAT_EQ(rig.delay->wholeNoteLength.load(), 0.25f);
    const auto* sync = static_cast<const SyncDisplayBlock*>(
        rig.delay->getParameterData(delayIndexOfKey(DelayKey::SyncDisplay)));
    EXPECT_GT(sync->count, 0);
    // The editor asks for the scopes; the audio thread copies them between its next blocks.
    rig.delay->getParameterData(delayIndexOfKey(DelayKey::ScopeLeft));
    rig.render(sine(frameAt(0.01), 200.0f, 1.0f));
    const auto* scope =
        static_cast<const ScopeGraph*>(rig.delay->getParameterData(delayIndexOfKey(DelayKey::ScopeLeft)));
    float highest = 0.0f;
    for (const auto& point : scope->graphs[0].points)
        highest = std::max(highest, point.y);
    EXPECT_GT(highest, 0.5f);
    // The record's version moves with the audio, so that an editor redraws nothing while it stands still.
    EXPECT_EQ(scope->versionValid, 1);
    const int32_t version = scope->version;
    rig.delay->getParameterData(delayIndexOfKey(DelayKey::ScopeLeft));
    EXPECT_EQ(scope->version, version) << "no block since";
    rig.render(sine(frameAt(0.01), 200.0f, 1.0f));
    rig.delay->getParameterData(delayIndexOfKey(DelayKey::ScopeLeft));
    EXPECT_NE(scope->version, version);

    rig.set(DelayKey::OutputGain, 24);
    rig.set(DelayKey::LfoDepth, 0);
    rig.render(sine(frameAt(0.1), 200.0f, 1.0f));
    EXPECT_EQ(rig.meter(DelayKey::OutputClipMeter), 1.0f);
    EXPECT_NEAR(rig.meter(DelayKey::OutputMeter), 1.0f, 0.05f);
    EXPECT_EQ(rig.meter(DelayKey::LfoMeter1), 0.0f);
    rig.render(frameAt(2.0));
    EXPECT_EQ(rig.meter(DelayKey::InputMeter), 0.0f);
}

// Every "LFO Target" moves the echoes: the speed (pitch), the tap position (time) or the amplitude.
TEST(DelayProcess, EveryLfoTargetModulatesTheEchoes) {
    auto run = [](float target, float depth) {
        CleanRig rig;
        rig.set(DelayKey::TimeBase, 18);
        rig.set(DelayKey::TapLeft, 50);
        rig.set(DelayKey::LfoTarget, target);
        rig.set(DelayKey::LfoDepth, depth);
        rig.setLfo(0, 80); // about 6 Hz
        return rig.render(sine(frameAt(1.0), 300.0f, 0.5f));
    };
    const StereoSignal still = run(0, 0);
    for (const float target : {0.0f, 1.0f, 2.0f, 3.0f}) {
        const StereoSignal moved = run(target, 100);
        std::vector<float> difference(moved.left.size());
        for (std::size_t i = 0; i < difference.size(); ++i)
            difference[i] = moved.left[i] - still.left[i];
        EXPECT_GT(rms(difference, frameAt(0.5), frameAt(1.0)),
                  0.05 * rms(still.left, frameAt(0.5), frameAt(1.0)))
            << target;
        EXPECT_TRUE(allClean(moved)) << target;
    }
}

// "High" oversamples by 2, but not above 80 kHz; the ring length follows.
TEST(DelayProcess, QualityOversamplesUpTo80kHz) {
    struct Case {
        float rate;
        int quality;
        int ringLength;
    };
    const Case cases[] = {
        {44100, 0, 65536}, {44100, 1, 131072}, {96000, 1, 65536}, {192000, 1, 65536}, {48000, 5, 131072},
    };
    for (const Case& c : cases) {
        DelayRig rig(c.rate);
        rig.set(DelayKey::TimeBase, 9);
        rig.set(DelayKey::Quality, static_cast<float>(c.quality));
        rig.render(64);
        EXPECT_EQ(rig.voice().ringLength, c.ringLength) << c.rate << " " << c.quality;
        EXPECT_EQ(rig.voice().tapes[0].tape.length(), c.ringLength) << c.rate << " " << c.quality;
    }
}

// A ring that grows again after having been short replays nothing it held before: only what was written
// since the last length change is still in order behind the write point, and the rest is cleared.
TEST(DelayProcess, ARingThatGrowsReplaysNoOldTape) {
    CleanRig rig;
    rig.set(DelayKey::TimeBase, 19); // ".01s": 2048 entries
    rig.render(noiseSignal(frameAt(0.1), 0.5f, 17));
    rig.set(DelayKey::TimeBase, 20); // ".001s": 256 entries, the rest of the ring keeps old noise
    rig.render(frameAt(0.05));
    // Step on until the write position lies in the first half of the short ring's 512 slots.
    int guard = 0;
    while (rig.voice().tapes[0].tape.writePosition() >= 128 && guard++ < 100)
        rig.render(16, 16);
    ASSERT_LT(rig.voice().tapes[0].tape.writePosition(), 128u);
    rig.set(DelayKey::TimeBase, 19);
    // Old noise would come back at about the level it went in; what is left is the record high-pass
    // settling after the noise stopped.
    const StereoSignal out = rig.render(frameAt(0.05));
    EXPECT_LT(peak(out.left, 0, out.frames()), 0.005f);
    EXPECT_LT(peak(out.right, 0, out.frames()), 0.005f);
}

// The tape rings start as large as the settings need ("1/8 dot" at "Normal": 2^17 entries). A "Time Base"
// that needs more, set while the audio runs, waits with its wet signal muted and without allocating, until
// the idle tick has prepared the larger rings; then it takes them, and the tape it reaches newly is silent.
TEST(DelayProcess, ALongerRingWaitsMutedForItsRingsAndAllocatesNothing) {
    CleanRig rig;
    ASSERT_EQ(rig.voice().tapes[0].tape.capacity(), 1 << 17);
    rig.render(noiseSignal(frameAt(0.5), 0.5f, 29));
    rig.setBeforeAnIdleTick(DelayKey::TimeBase, 16); // "2/1": 262,144 entries
    const int allocated = AM_MemoryRecord::outstanding();
    const StereoSignal waiting = rig.render(frameAt(0.3));
    EXPECT_EQ(AM_MemoryRecord::outstanding(), allocated);
    EXPECT_EQ(rig.voice().tapes[0].tape.capacity(), 1 << 17);
    EXPECT_TRUE(rig.voice().ringChangePending);
    EXPECT_LT(peak(waiting.left, frameAt(0.05), waiting.frames()), 1e-4f);

    rig.delay->prepareTapes(kDelayRate); // the idle tick
    EXPECT_EQ(AM_MemoryRecord::outstanding(), allocated + 2);
    const StereoSignal after = rig.render(frameAt(1.0));
    EXPECT_FALSE(rig.voice().ringChangePending);
    EXPECT_EQ(rig.voice().ringLength, 262144);
    for (const TapeChannel& channel : rig.voice().tapes)
        EXPECT_EQ(channel.tape.capacity(), 1 << 19);
    EXPECT_LT(peak(after.left, 0, after.frames()), 0.005f);
    EXPECT_LT(peak(after.right, 0, after.frames()), 0.005f);
    rig.delay->prepareTapes(kDelayRate); // frees the rings the voice gave back
    EXPECT_EQ(AM_MemoryRecord::outstanding(), allocated);
}

// A ring that grows into new rings plays what it recorded before, bit for bit as a ring that had the room
// from the start (which grows in place).
TEST(DelayProcess, ARingThatGrowsIntoNewRingsPlaysAsOneThatHadTheRoom) {
    CleanRig roomy;
    roomy.set(DelayKey::TimeBase, 16);
    ASSERT_TRUE(roomy.voice().takeTapeBuffers(1 << 19));
    roomy.set(DelayKey::TimeBase, 8);
    CleanRig growing;
    ASSERT_EQ(growing.voice().tapes[0].tape.capacity(), 1 << 17);
    ASSERT_EQ(roomy.voice().tapes[0].tape.capacity(), 1 << 19);

    const StereoSignal noise = noiseSignal(frameAt(0.25), 0.5f, 31);
    StereoSignal outputs[2];
    int i = 0;
    for (CleanRig* rig : {&roomy, &growing}) {
        fastRandomReset();
        rig->render(noise);
        rig->set(DelayKey::TimeBase, 16); // "2/1": 4 s at 120 BPM
        outputs[i++] = rig->render(frameAt(4.5));
    }
    EXPECT_EQ(growing.voice().tapes[0].tape.capacity(), 1 << 19);
    EXPECT_GT(peak(outputs[1].left, 0, outputs[1].frames()), 0.01f); // the noise comes back
    EXPECT_EQ(outputs[0].left, outputs[1].left);
    EXPECT_EQ(outputs[0].right, outputs[1].right);
}

// A range of sub-blocks reaching past the chunk's four is cut to them; an empty one does nothing.
TEST(DelayProcess, ARangeBeyondTheChunkIsCutToIt) {
    DelayRig rig;
    const ModuleEntry entry = [&] {
        ModuleEntry e{};
        e.voiceState = rig.delay->voiceState;
        e.data = rig.delay->data;
        e.object = rig.delay.get();
        return e;
    }();
    const ProcessFunction process = rig.delay->getProcessFunction(&rig.ctx());
    struct Case {
        int32_t first, count;
    };
    for (const Case c : {Case{2, 9}, Case{0, 100}, Case{7, 1}, Case{-3, 2}, Case{1, 0}, Case{0, -2}}) {
        ModuleEntry e = entry;
        int32_t first = c.first;
        int32_t count = c.count;
        process(&first, &count, &e, &rig.ctx());
    }
    EXPECT_TRUE(std::isfinite(rig.meter(DelayKey::OutputMeter)));
}

// Without a usable sample rate the delay passes its input through untouched rather than filling its
// filters with what a division by zero gives.
TEST(DelayProcess, AnUnusableSampleRatePassesTheInputThrough) {
    for (const float rate : {0.0f, -48000.0f, std::nanf(""), INFINITY}) {
        DelayRig rig;
        rig.ctx().sampleRate = rate;
        const StereoSignal input = noiseSignal(256, 0.5f, 19);
        const StereoSignal out = rig.render(input);
        EXPECT_EQ(out.left, input.left) << rate;
        EXPECT_EQ(out.right, input.right) << rate;
        rig.ctx().sampleRate = kDelayRate;
        EXPECT_TRUE(allClean(rig.render(input))) << rate;
    }
}

namespace {

// The largest sample-to-sample step of either side in [from, to).
float largestStep(const StereoSignal& s, int from, int to) {
    float largest = 0.0f;
    for (int i = std::max(from, 1); i < to; ++i)
        largest =
            std::max({largest, std::fabs(s.left[i] - s.left[i - 1]), std::fabs(s.right[i] - s.right[i - 1])});
    return largest;
}

} // namespace

// Noise, then silence, then a shorter "Time Base" long after the noise: nothing recorded before the change
// may come out as if it were recent. The short ring's part of the buffer still holds the noise from when
// the long ring's write point passed it; the output must stay silent (what is left is the record
// high-pass settling).
TEST(DelayProcess, AShorterTimeBasePlaysNoOldTape) {
    struct Case {
        const char* name;
        int from;
        int to;
        int quality;
    } cases[] = {
        {"2/1 to 1/16", 16, 3, 0},   {"2/1 to 1/16 at High", 16, 3, 1}, {"1s to .01s", 17, 19, 0},
        {"1/2 to .001s", 12, 20, 0}, {"1s to 1/8", 17, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanRig rig;
        rig.set(DelayKey::TimeBase, static_cast<float>(c.from));
        rig.set(DelayKey::Quality, static_cast<float>(c.quality));
        StereoSignal input(frameAt(2.2));
        const StereoSignal noise = noiseSignal(frameAt(0.5), 0.5f, 23);
        std::copy(noise.left.begin(), noise.left.end(), input.left.begin());
        std::copy(noise.right.begin(), noise.right.end(), input.right.begin());
        rig.render(input);
        rig.set(DelayKey::TimeBase, static_cast<float>(c.to));
        const StereoSignal out = rig.render(frameAt(0.5));
        EXPECT_LT(peak(out.left, 0, out.frames()), 0.005f);
        EXPECT_LT(peak(out.right, 0, out.frames()), 0.005f);
    }
}

// A sine echoing on the tape, wet only: a change of "Time Base" to an entry with another tape length, or of
// "Quality", fades the wet signal out and in over a few milliseconds instead of cutting it (no step larger
// than the sine's own around the change, and silence only briefly). A change between entries with the same
// tape length keeps the wet signal going: its tape speed ramps and bends the pitch of what is on the tape.
TEST(DelayProcess, ARingChangeFadesTheWetSignalAndASameLengthChangeKeepsIt) {
    struct Case {
        const char* name;
        DelayKey key;
        float from;
        float to;
        bool fades;
    } cases[] = {
        {".1s to 1/4 (longer tape)", DelayKey::TimeBase, 18, 9, true},
        {".1s to .01s (shorter tape)", DelayKey::TimeBase, 18, 19, true},
        {"Quality Normal to High", DelayKey::Quality, 0, 1, true},
        {"Quality High to Normal", DelayKey::Quality, 1, 0, true},
        {"1/16 to 1/8 trip (same tape)", DelayKey::TimeBase, 3, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanRig rig;
        rig.set(DelayKey::TimeBase, c.key == DelayKey::TimeBase ? c.from : 18.0f);
        if (c.key == DelayKey::Quality) rig.set(DelayKey::Quality, c.from);
        const StereoSignal tone = sine(frameAt(1.0), 200.0f, 0.5f);
        const StereoSignal before = rig.render(tone, 64);
        const int settled = frameAt(0.5);
        const float steadyStep = largestStep(before, settled, before.frames());
        ASSERT_GT(peak(before.left, settled, before.frames()), 0.1f) << "the echo should be playing";
        rig.set(c.key, c.to);
        const StereoSignal after = rig.render(sine(frameAt(0.05), 200.0f, 0.5f), 64);
        const float around =
            std::max(largestStep(after, 0, after.frames()), std::fabs(after.left[0] - before.left.back()));
        EXPECT_LT(around, 1.5f * steadyStep) << "a step beyond the sine's own is a click";
        // Quiet stretches right after the change: a fade dips the wet signal for a few milliseconds.
        const float dip = peak(after.left, frameAt(0.008), frameAt(0.012));
        if (c.fades)
            EXPECT_LT(dip, 0.05f);
        else
            EXPECT_GT(dip, 0.1f);
    }
}

// Dry only: a "Quality" change moves the dry pair between the direct path and the resamplers (3 samples
// later). It must not click: no step beyond the sine's own around the change, and the dry signal goes on.
TEST(DelayProcess, AQualityChangeKeepsTheDryPairFreeOfClicks) {
    for (const int from : {0, 1}) {
        SCOPED_TRACE(from == 0 ? "Normal to High" : "High to Normal");
        CleanRig rig;
        rig.set(DelayKey::Mix, 0);
        rig.set(DelayKey::Quality, static_cast<float>(from));
        const StereoSignal before = rig.render(sine(frameAt(0.3), 200.0f, 0.5f), 64);
        const float steadyStep = largestStep(before, frameAt(0.1), before.frames());
        rig.set(DelayKey::Quality, static_cast<float>(1 - from));
        const StereoSignal after = rig.render(sine(frameAt(0.1), 200.0f, 0.5f), 64);
        const float around =
            std::max(largestStep(after, 0, after.frames()), std::fabs(after.left[0] - before.left.back()));
        EXPECT_LT(around, 1.2f * steadyStep);
        EXPECT_GT(peak(after.left, frameAt(0.05), after.frames()), 0.45f);
        EXPECT_EQ(rig.voice().tapeQuality, 1 - from) << "the change has happened";
    }
}
