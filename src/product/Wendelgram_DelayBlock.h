#pragma once

#include <cstdint>

#include <emmintrin.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "product/Wendelgram_Delay.h"
#include "product/Wendelgram_DelayFilters.h"
#include "product/Wendelgram_DelayProcess.h"
#include "product/Wendelgram_DelaySetup.h"
#include "product/Wendelgram_DelayTapePlan.h"
#include "product/Wendelgram_DelayVoice.h"

// One call of the delay's process function, as the stages a block passes through, each in a file of its
// own: the set-up and the choice of build (Wendelgram_DelayProcess.cpp), the input stage up to the tape
// inputs at rate R (Wendelgram_DelayInput.cpp), the tape plan of every oversampled sample
// (Wendelgram_DelayTapePlan.cpp), the audio loop through the tape (Wendelgram_DelayTapeLoop.cpp), and the
// output stage from the taps back at the host rate to the output rows and meters
// (Wendelgram_DelayOutput.cpp). Each stage with a build for AVX2 keeps it beside its own loop.
// [audio thread] No allocation, no lock.
namespace Wendelgram_delay {

// What the tape plan hands on to the audio loop besides the plan's steps: the entries each side writes in
// the block and whether the freeze is on at any sample of it.
struct TapePlanned {
    int32_t totals[2] = {};
    bool frozen = false;
};

// The build of the tape stage a block runs, both passes alike: SSE2, or AVX2 with FMA in 16 vector
// registers or, with AVX-512VL, in 32.
enum class TapeBuild { Sse2, Avx2, Avx2Wide };

// The sixteen oversampled ramps in four vectors: {tap left, tap right, tape speed, LFO depth}, {LFO depth
// dynamics, regeneration, brightness, ducking threshold gain}, {drive, high-shelf cut, playback level,
// record level}, {compander depth, gain(C4), gain(C5), gain(C6)}, their values before the block and their
// increments per sample.
struct OversampledRamps {
    static constexpr int kFirst = static_cast<int>(DelayRamp::TapLeft);
    static constexpr int kCount = static_cast<int>(DelayRamp::Count) - kFirst;
    static_assert(kCount == 16);

    [[gnu::always_inline]] explicit OversampledRamps(const DelayVoice& voice) {
        const auto lanes = [&](int first, float Wendelgram_Ramp::*field) {
            const Wendelgram_Ramp* r = &voice.ramps[kFirst + first];
            return AM_Vec4{r[0].*field, r[1].*field, r[2].*field, r[3].*field};
        };
        for (int v = 0; v < 4; ++v) {
            values[v] = lanes(4 * v, &Wendelgram_Ramp::value);
            steps[v] = lanes(4 * v, &Wendelgram_Ramp::increment);
        }
    }

    // Whether any of them moves in the block (an increment that is not 0).
    [[gnu::always_inline]] bool moving() const {
        const AM_Vec4 zero = _mm_setzero_ps();
        const AM_Vec4 moved =
            _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(steps[0], zero), _mm_cmpneq_ps(steps[1], zero)),
                      _mm_or_ps(_mm_cmpneq_ps(steps[2], zero), _mm_cmpneq_ps(steps[3], zero)));
        return _mm_movemask_ps(moved) != 0;
    }

    AM_Vec4 values[4];
    AM_Vec4 steps[4];
};

class DelayBlock {
public:
    DelayBlock(Wendelgram_Delay& delay, DelayVoice& voice, const DelayParamBlock& params,
               const RenderContext& ctx, int32_t firstSubBlock, int32_t numSubBlocks);

    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight);

private:
    static constexpr int kMaxFrames = kMaxChunkFrames;
    static constexpr int kMaxSamples = kMaxFrames * kMaxDelayOversampling;

    // Set-up (Wendelgram_DelayProcess.cpp).
    void setUpRates();
    void setUpRing();
    float pitchOctaves();
    float pitchWheel();
    void setUpTransport();
    void startRamps();
    void setUpFilters();

    // Input stage (Wendelgram_DelayInput.cpp).
    void inputStage(const float* inLeft, const float* inRight);
    template <bool kStanding> void inputFrames();
    template <bool kStanding> [[gnu::target("avx2"), gnu::flatten]] void inputFramesAvx2();
    void prepareDryBlend();
    void upsample();

    // Tape plan (Wendelgram_DelayTapePlan.cpp).
    TapePlanned planTape(TapeBuild build);
    template <DelayInstructionSet kSet> TapePlanned planTapeFor();
    TapePlanned planTapeSse2();
    [[gnu::target("avx2,fma"), gnu::flatten]] TapePlanned planTapeAvx2();
    [[gnu::target("avx2,fma,avx512f,avx512vl"), gnu::flatten]] TapePlanned planTapeAvx2Wide();

    // Audio loop (Wendelgram_DelayTapeLoop.cpp).
    void oversampledStage();
    void runTape(const TapePlanned& planned, TapeBuild build);
    template <DelayInstructionSet kSet> void runTapeFor(const TapePlanned& planned);
    void runTapeSse2(const TapePlanned& planned);
    [[gnu::target("avx2,fma"), gnu::flatten]] void runTapeAvx2(const TapePlanned& planned);
    [[gnu::target("avx2,fma,avx512f,avx512vl"), gnu::flatten]] void
    runTapeAvx2Wide(const TapePlanned& planned);

    // Output stage (Wendelgram_DelayOutput.cpp).
    void downsample();
    void outputStage(float* outLeft, float* outRight);
    template <bool kStanding> void outputFrames(float* outLeft, float* outRight);
    template <bool kStanding>
    [[gnu::target("avx2"), gnu::flatten]] void outputFramesAvx2(float* outLeft, float* outRight);
    void finishFadeOut();
    void writeMeters();

    Wendelgram_Delay& delay;
    DelayVoice& voice;
    const RenderContext& ctx;
    const Settings settings;
    const int32_t frames;    // N
    const int32_t firstStep; // first modulation value of the range
    const float hostRate;
    const int32_t factor; // F
    const float rate;     // R = F * host rate
    const double tempo;
    TapeTiming tape{};
    ColourStage colour{};
    DelayTransport transport = DelayTransport::Running;
    double muteTarget = 1.0;

    // Input and output stages.
    AM_Vec4 inputFromLeft{};  // tape inputs (a, b) per unit of the left input
    AM_Vec4 inputFromRight{}; // and of the right input
    ShelfFilter lowShelfFilter;
    SvfCoefficients recordLowpass;

    // Oversampled stage, fixed for the block.
    SvfCoefficients hissFilter;
    SvfCoefficients flutterFilter;
    ShelfFilter highShelf; // its tuning comes from the tuner at control rate
    PlaybackTuner playbackTuner{};
    // {left to left, right to right, right to left, left to right}
    AM_Vec4 feedbackMatrix{};
    AM_Vec4 duckInputs{};    // lanes 0, 1 feed the feedback detector, 2, 3 the output detector
    float rateSquare = 0.0f; // rate modulation = depth * (rateLinear + depth * rateSquare)
    float rateLinear = 0.0f;
    float tapSquare = 0.0f; // tap modulation in entries = depth^2 * tapSquare
    float ampLinear = 0.0f;

    alignas(16) float dryLeft[kMaxFrames];
    alignas(16) float dryRight[kMaxFrames];
    alignas(16) float tapeInLeft[kMaxFrames];
    alignas(16) float tapeInRight[kMaxFrames];
    alignas(16) float wetLeft[kMaxFrames];
    alignas(16) float wetRight[kMaxFrames];
    alignas(16) float wet[2 * kMaxSamples]; // interleaved pairs at rate R: tape inputs in, taps out
    alignas(16) float dry[2 * kMaxSamples];
    static constexpr uint32_t kRandomWordsPerStep = DelayTapePlan::kRandomWordsPerStep;
    uint32_t* const randomWords = voice.tapePlan.randomWords;
    TapeStep* const plan = voice.tapePlan.steps;
    EntryPair* const latestEntries = voice.tapePlan.latestEntries;
    // While an oversampling change waits, the dry pair as the coming factor will give it.
    bool blendDry = false;
    alignas(16) float comingDryLeft[kMaxFrames];
    alignas(16) float comingDryRight[kMaxFrames];
};

// -------------------------------------------------------------------------------------------------------
// Host-rate controls as a frame loop of the input and output stages reads them. While they stand (every
// ramp's increment is 0 and the mute smoother sits on its target, the usual case once parameters rest),
// one step gives the value every later step of the block repeats bit for bit (adding 0, or 0 times the
// coefficient, changes nothing after the first step, which may turn a -0 into +0), so the loop takes that
// step once and reads a constant.

template <bool kStanding> class HostRamp {
public:
    explicit HostRamp(Wendelgram_Ramp& ramp) : ramp(ramp), standing(kStanding ? ramp.advance() : 0.0f) {}
    static bool stands(const Wendelgram_Ramp& ramp) { return ramp.increment == 0.0f; }

    [[gnu::always_inline]] float advance() {
        if constexpr (kStanding) return standing;
        return ramp.advance();
    }

private:
    Wendelgram_Ramp& ramp;
    const float standing;
};

template <bool kStanding> class HostMute {
public:
    HostMute(Wendelgram_OnePole<double>& smoother, double target)
        : smoother(smoother), target(target), standing(kStanding ? smoother.process(target) : 0.0) {}
    static bool stands(const Wendelgram_OnePole<double>& smoother, double target) {
        return smoother.state == target;
    }

    [[gnu::always_inline]] double process() {
        if constexpr (kStanding) return standing;
        return smoother.process(target);
    }

private:
    Wendelgram_OnePole<double>& smoother;
    const double target;
    const double standing;
};

// The clip meter of a frame loop's stereo output, run after the loop over what it stored: each frame's
// excess of max(|left|, |right|) * drive over the threshold (the same operations as per frame) is worked out
// four frames at a time, and the meter steps through them only where a frame clips or it still holds one,
// since at rest a frame below the threshold leaves it at rest. The meter is apart from the rest of the
// loop, so the order of its own steps is all that counts. (The level follower stays in the loop: its chain
// of dependent steps runs beside the loop's filters there, where on its own it would add its latency.)
[[gnu::always_inline]] inline void clipFrames(const float* left, const float* right, int frames, float drive,
                                              float threshold, Wendelgram_ClipMeter& clip) {
    const AM_Vec4 scale = AM_vec4::splat(drive);
    const AM_Vec4 divisor = AM_vec4::splat(threshold + 0.000001f);
    for (int i = 0; i < frames; i += 4) {
        // std::max(|l|, |r|) is |r| where |l| < |r| and |l| otherwise, which _mm_max_ps(|r|, |l|) gives.
        const AM_Vec4 peak =
            _mm_max_ps(AM_vec4::abs(_mm_loadu_ps(right + i)), AM_vec4::abs(_mm_loadu_ps(left + i)));
        const AM_Vec4 excess = AM_vec4::abs(peak * scale) / divisor - 1.0f;
        if (clip.resting() && _mm_movemask_ps(_mm_cmpgt_ps(excess, _mm_setzero_ps())) == 0) {
            clip.rest();
            continue;
        }
        for (int k = 0; k < 4; ++k)
            clip.processExcess(excess[k]);
    }
}

} // namespace Wendelgram_delay
