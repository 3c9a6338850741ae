#include "product/Wendelgram_DelayProcess.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/AM_FastRandom.h"
#include "support/DelayRig.h"

namespace {

constexpr float kRate = 48000.0f;

int frameAt(double seconds, float rate = kRate) {
    return static_cast<int>(std::lround(seconds * rate));
}

// A rig set for measuring the tape itself: wet only, no saturation, the quiet noise floor, the colour
// without flutter and nothing fed back.
struct CleanRig : DelayRig {
    explicit CleanRig(float rate = kRate) : DelayRig(rate) {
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
        EXPECT_NEAR(echo / kRate, c.time, 0.0005) << label;
        EXPECT_GT(peak(out.left, 0, frames), 0.1f) << label;
        EXPECT_LT(peak(out.left, 0, echo - frameAt(0.002)), 1e-5f) << label; // nothing before it
    }
}
