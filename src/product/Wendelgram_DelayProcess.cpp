#include "product/Wendelgram_DelayProcess.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>
#include <utility>

#include <emmintrin.h>

#include "AudioModulesFrame/core/AM_IAudioEngine.h"
#include "AudioModulesFrame/core/AM_ModuleEntry.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "AudioModulesFrame/dsp/AM_Polyphase.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "ObjectLibrary/AM_MTSClient.h"
#include "platform/posix/DenormalMode.h"
#include "product/Wendelgram_Delay.h"
#include "product/Wendelgram_DelayFilters.h"
#include "product/Wendelgram_DelayLanes.h"
#include "product/Wendelgram_DelaySetup.h"
#include "product/Wendelgram_DelayStages.h"
#include "product/Wendelgram_DelayTape.h"

namespace {

using namespace Wendelgram_delay;
using AM_math::clamp;
using AM_math::fromDecibels;
using AM_math::toDecibels;

// Average entries per sample each side must write, beyond the ring length + 2 written at the end, for a
// block to work out only the entries its reads take (see DelayBlock::oversampledStage).
constexpr int32_t kLazyEntriesPerSample = 8;

// The entries one side's tape gets in a block that works them out only when a read takes them: the ring's
// write point has moved on past them, the entries themselves are still in the plan. Entry j of those
// sample k writes is what writeEntries would write: between the history entries before and after sample k
// (`latest`), at its point back - j perEntry.
template <int kSide> class LazyTape {
public:
    LazyTape(TapeChannel& channel, const TapeStep* plan, const EntryPair* latest)
        : tape(channel.tape), plan(plan), latest(latest) {}

    // The entries `whole` and `whole` + 1 behind the write point after `written` entries of the block,
    // interpolated as AM_SampleDelay::readBetween interpolates them. `cursor` is the sample that wrote the
    // entry the last read with that cursor took; reads that move on steadily find theirs in a step or two.
    // When both entries are the block's and the same sample wrote them (a sample writes dozens at high
    // speeds), one search and one load of that sample's values give both.
    [[gnu::always_inline]] AM_Vec4 readBetween(int whole, float fraction, int32_t written,
                                               int& cursor) const {
        if (whole + 1 >= written) {
            const AM_Vec4 e = entry(whole, written, cursor);
            return e + (entry(whole + 1, written, cursor) - e) * fraction;
        }
        const int32_t newer = written - 1 - whole;
        seek(newer, cursor);
        const TapeStep& t = plan[cursor];
        const AM_Vec4 current = side(latest[cursor + 1]);
        const AM_Vec4 step = side(latest[cursor]) - current;
        const AM_Vec4 e = entryOf(t, newer, current, step);
        const AM_Vec4 next = newer > t.starts[kSide] ? entryOf(t, newer - 1, current, step)
                                                     : entry(whole + 1, written, cursor);
        return e + (next - e) * fraction;
    }

    // Writes the `reach` most recent of the block's `written` entries (all when it wrote fewer) into the
    // ring, for the reads of the blocks after: sample by sample from the last, each sample's entries as
    // writeEntries makes them.
    template <DelayInstructionSet kSet> void writeRecent(int32_t written, int32_t reach, int lastSample) {
        int32_t remaining = std::min(written, reach);
        int32_t newest = 0; // distance of the sample's last entry behind the write point
        for (int k = lastSample; remaining > 0; --k) {
            const TapeStep& t = plan[k];
            const int32_t count = t.counts[kSide];
            const int32_t taken = std::min(count, remaining);
            const int32_t skipped = count - taken; // the sample's oldest entries, beyond the reach
            const AM_Vec4 current = side(latest[k + 1]);
            const AM_Vec4 step = side(latest[k]) - current;
            const float back = t.entries[kSide];
            const float perEntry = t.entries[2 + kSide];
            tape.fillBehind(newest, taken, [&](AM_Vec4* out, int first, int length) {
                if constexpr (kSet == DelayInstructionSet::Avx2Fma)
                    interpolateEntriesAvx2(out, skipped + first, length, back, perEntry, current, step);
                else
                    interpolateEntries(out, skipped + first, length, back, perEntry, current, step);
            });
            newest += count;
            remaining -= taken;
        }
    }

private:
    [[gnu::always_inline]] AM_Vec4 entry(int d, int32_t written, int& cursor) const {
        if (d >= written) return tape.read(d); // written before the block
        const int32_t e = written - 1 - d;
        seek(e, cursor);
        const AM_Vec4 current = side(latest[cursor + 1]);
        return entryOf(plan[cursor], e, current, side(latest[cursor]) - current);
    }
    // Moves `cursor` to the sample that wrote the block's entry `e`.
    [[gnu::always_inline]] void seek(int32_t e, int& cursor) const {
        while (plan[cursor].starts[kSide] > e)
            --cursor;
        while (plan[cursor].starts[kSide] + plan[cursor].counts[kSide] <= e)
            ++cursor;
    }
    // The block's entry `e`, written by sample `t` between the history entries `current` and `current` +
    // `step`.
    [[gnu::always_inline]] static AM_Vec4 entryOf(const TapeStep& t, int32_t e, AM_Vec4 current,
                                                  AM_Vec4 step) {
        return current +
               step * (t.entries[kSide] - static_cast<float>(e - t.starts[kSide]) * t.entries[2 + kSide]);
    }
    static AM_Vec4 side(const EntryPair& pair) { return kSide == 0 ? pair.left : pair.right; }

    AM_SampleDelay<AM_Vec4>& tape;
    const TapeStep* plan;
    const EntryPair* latest;
};

// AM_math::clamp(x, 0, 1) as two instructions: min(1, x) is x unless x > 1, and max of that and 0 keeps
// it only above 0, so that -0 and a NaN give 0 as the comparison x > 0 there does; the same value for every
// x, without the branches the compiler makes of the comparisons.
[[gnu::always_inline]] inline float clampUnit(float x) {
    const __m128 lowest = _mm_min_ss(_mm_set_ss(1.0f), _mm_set_ss(x));
    return _mm_cvtss_f32(_mm_max_ss(lowest, _mm_setzero_ps()));
}

// -------------------------------------------------------------------------------------------------------
// Host-rate controls as a frame loop reads them. While they stand (every ramp's increment is 0 and the mute
// smoother sits on its target, the usual case once parameters rest), one step gives the value every later
// step of the block repeats bit for bit (adding 0, or 0 times the coefficient, changes nothing after the
// first step, which may turn a -0 into +0), so the loop takes that step once and reads a constant.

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

// -------------------------------------------------------------------------------------------------------
// One call of the process function.

bool processorHasAvx512Vl() {
    __builtin_cpu_init(); // this may run before the run-time library's own constructors
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
           __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

// Asked when the library loads, so that the audio thread only reads the answer.
const bool avx512VlAvailable = processorHasAvx512Vl();
std::atomic<bool> wideRegistersChosen{avx512VlAvailable};

class DelayBlock {
public:
    DelayBlock(Wendelgram_Delay& delay, DelayVoice& voice, const DelayParamBlock& params,
               const RenderContext& ctx, int32_t firstSubBlock, int32_t numSubBlocks);

    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight);

private:
    static constexpr int kMaxFrames = kMaxChunkFrames;
    static constexpr int kMaxSamples = kMaxFrames * kMaxDelayOversampling;

    void setUpRates();
    void setUpRing();
    float pitchOctaves();
    float pitchWheel();
    void setUpTransport();
    void startRamps();
    void setUpFilters();
    void inputStage(const float* inLeft, const float* inRight);
    template <bool kStanding> void inputFrames();
    template <bool kStanding> [[gnu::target("avx2"), gnu::flatten]] void inputFramesAvx2() {
        inputFrames<kStanding>();
    }
    void upsample();
    template <DelayInstructionSet kSet> void oversampledStage();
    void oversampledStageSse2();
    [[gnu::target("avx2,fma"), gnu::flatten]] void oversampledStageAvx2();
    [[gnu::target("avx2,fma,avx512f,avx512vl"), gnu::flatten]] void oversampledStageAvx2Wide();
    void downsample();
    void prepareDryBlend();
    void outputStage(float* outLeft, float* outRight);
    template <bool kStanding> void outputFrames(float* outLeft, float* outRight);
    template <bool kStanding>
    [[gnu::target("avx2"), gnu::flatten]] void outputFramesAvx2(float* outLeft, float* outRight) {
        outputFrames<kStanding>(outLeft, outRight);
    }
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

DelayBlock::DelayBlock(Wendelgram_Delay& delay, DelayVoice& voice, const DelayParamBlock& params,
                       const RenderContext& ctx, int32_t firstSubBlock, int32_t numSubBlocks)
    : delay(delay), voice(voice), ctx(ctx), settings(readSettings(params, voice)),
      frames(numSubBlocks * AM_SIZE_CHUNK), firstStep(firstSubBlock * kModValuesPerSubBlock),
      hostRate(ctx.sampleRate), factor(Wendelgram_Delay::oversamplingFactor(settings.quality, hostRate)),
      rate(static_cast<float>(factor) * hostRate), tempo(usableTempo(ctx.tempo)) {}

void DelayBlock::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight) {
    setUpRates();
    setUpRing();
    const TimeBaseEntry& entry = kTimeBaseTable[settings.timeBase];
    tape = tapeTiming(entry, tempo, pitchOctaves(), factor);

    const float seconds = static_cast<float>(frames) / hostRate;
    voice.saturation = slewColorControl(voice.saturation, settings.saturation, seconds);
    voice.colourPosition = slewColorControl(voice.colourPosition, settings.colourPosition, seconds);
    const DelayColourMemo::Inputs colourInputs = {
        voice.colourPosition, voice.saturation, rate, tape.baseTime, tape.delayTime, settings.regeneration};
    DelayColourMemo& memo = voice.colourMemo;
    if (!memo.holds(colourInputs, settings.floorLow)) {
        colorAtPosition(delay.colours, voice.colourPosition * 4.0f, voice.colour);
        memo.stage = colourStage(voice.colour, voice.saturation, rate, tape.baseTime, tape.delayTime,
                                 settings.regeneration, settings.floorLow);
        memo.inputs = colourInputs;
        memo.floorLow = settings.floorLow;
        memo.valid = true;
    }
    colour = memo.stage;

    setUpTransport();
    startRamps();
    setUpFilters();

    inputStage(inLeft, inRight);
    prepareDryBlend();
    upsample();
    voice.tapesZeroBeyondRecent = false;
    if (delayInstructionSet() == DelayInstructionSet::Avx2Fma && delayWideRegisters())
        oversampledStageAvx2Wide();
    else if (delayInstructionSet() == DelayInstructionSet::Avx2Fma)
        oversampledStageAvx2();
    else
        oversampledStageSse2();
    downsample();
    outputStage(outLeft, outRight);
    writeMeters();
}

// Coefficients that follow the rates only.
void DelayBlock::setUpRates() {
    if (hostRate != voice.hostRate) {
        voice.hostRate = hostRate;
        voice.tunings.lowShelf.inverseRate = 1.0f / hostRate;
        voice.tunings.recordLowpass.inverseRate = 1.0f / hostRate;
        const float attack = AM_math::followerCoefficient(kLevelAttackSeconds * hostRate);
        const float release = AM_math::followerCoefficient(kLevelReleaseSeconds * hostRate);
        voice.followers.input.setCoefficients(attack, release);
        voice.followers.output.setCoefficients(attack, release);
        const double mute = onePoleCoefficient(kMuteHz, hostRate);
        voice.smoothers.mute[0].coefficient = mute;
        voice.smoothers.mute[1].coefficient = mute;
        const auto hold = static_cast<int>(kClipHoldSeconds * hostRate);
        voice.followers.inputClip.setHoldLength(hold);
        voice.followers.outputClip.setHoldLength(hold);
    }
    if (rate != voice.oversampledRate) {
        voice.oversampledRate = rate;
        voice.tunings.hiss.inverseRate = 1.0f / rate;
        voice.tunings.flutter.inverseRate = 1.0f / rate;
        DelaySmoothers& s = voice.smoothers;
        s.lfoDisplay.coefficient =
            AM_vec4::splat(static_cast<float>(onePoleCoefficient(kLfoDisplayHz, rate)));
        s.tapOffsets[0].coefficient = onePoleCoefficient(kTapOffsetHz, rate);
        s.tapOffsets[1].coefficient = s.tapOffsets[0].coefficient;
        s.feedbackMatrix.coefficient =
            AM_vec4::splat(static_cast<float>(onePoleCoefficient(kFeedbackMatrixHz, rate)));
        const double recordCutoff = std::min(kRecordSignalHz, kMaxRecordSignalCutoff * rate);
        s.recordSignal.coefficient =
            AM_vec4::splat(static_cast<float>(onePoleCoefficient(recordCutoff, rate)));
        s.modulation.coefficient =
            AM_vec4::splat(static_cast<float>(onePoleCoefficient(kModulationHz, rate)));
    }
}

// A new ring length keeps what was recorded most recently. A shorter ring moves its most recent entries to
// where the shorter mask reads them (the buffer part it reads otherwise still holds tape from long ago). A
// longer ring clears the part it newly reaches: only the entries written since the last clear or length
// change are still in order behind the write position, so everything beyond them is cleared too rather
// than replayed out of order (unless the voice knows it to be zero already: a fresh voice, a cleared one,
// or new buffers).
void DelayBlock::setUpRing() {
    const int32_t length = kTimeBaseTable[settings.timeBase].tapeLength * kEntriesPerUnit * factor;
    if (length == voice.ringLength) return;
    const bool shrinking = length < voice.ringLength;
    for (TapeChannel& channel : voice.tapes) {
        if (shrinking) {
            channel.tape.setLengthKeepingRecent(length);
            continue;
        }
        const int32_t kept = std::min(static_cast<int32_t>(channel.tape.writePosition()), voice.ringLength);
        channel.tape.setLength(length);
        if (!voice.tapesZeroBeyondRecent) channel.tape.clearBehind(kept, length + 1);
    }
    if (shrinking) voice.tapesZeroBeyondRecent = false;
    voice.ringLength = length;
    const double span = static_cast<double>(length - 2);
    voice.smoothers.tapOffsets[0].state = 1.0 + settings.tapLeft * span;
    voice.smoothers.tapOffsets[1].state = 1.0 + settings.tapRight * span;
}

// The pitch of the tape in octaves: "Delay Rate", and with "Key Control" the held key (retuned by an
// MTS-ESP master when one runs) and the pitch wheel.
float DelayBlock::pitchOctaves() {
    const float octaves = settings.delayRate * kOctavesPerRatePercent;
    if (!settings.keyControl) return octaves;
    if (const auto note = delay.lastHeldNote()) delay.currentKey.store(*note, std::memory_order_relaxed);
    const int32_t key = delay.currentKey.load(std::memory_order_relaxed);
    double retuned = key;
    AM_MTSClient* client = delay.tuningClient.get();
    if (mtsHasMaster(client)) retuned += mtsRetuningInSemitones(client, key, -1);
    const float semitones =
        clamp(static_cast<float>(retuned) - kCentreKey, -kKeyRangeSemitones, kKeyRangeSemitones);
    return clamp(octaves + semitones / 12.0f, -kMaxPitchOctaves, kMaxPitchOctaves) +
           pitchWheel() * kPitchWheelOctaves;
}

// The "PitchW" row's value at the end of the range, -1 ... 1; 0 while the engine names no such source.
float DelayBlock::pitchWheel() {
    if (delay.pitchWheelSource <= 0 && delay.engine != nullptr)
        delay.pitchWheelSource = delay.engine->findModSource(kPitchWheelSourceName);
    if (delay.pitchWheelSource <= 0) return 0.0f;
    const float* row = modSourceRow(ctx, delay.pitchWheelSource);
    return clamp(row[firstStep + frames / kModulationStepFrames - 1], -1.0f, 1.0f);
}

// "Bypass" switched off while bypassed returns to running at once; the mute smoothers then rise.
void DelayBlock::setUpTransport() {
    int32_t state = voice.transportState.load(std::memory_order_relaxed);
    if (state == static_cast<int32_t>(DelayTransport::Bypassed) && !settings.bypass &&
        voice.transportState.compare_exchange_strong(state, static_cast<int32_t>(DelayTransport::Running),
                                                     std::memory_order_relaxed))
        state = static_cast<int32_t>(DelayTransport::Running);
    transport = static_cast<DelayTransport>(state);
    muteTarget = transport == DelayTransport::Running && !voice.ringChangePending ? 1.0 : 0.0;
}

void DelayBlock::startRamps() {
    const bool jump = voice.firstBlock;
    voice.firstBlock = false;
    const float inputGain = fromDecibels(settings.inputGain);
    const float wetShare = mixCurve(settings.mix);
    auto host = [&](DelayRamp which, float target) { voice.ramp(which).start(target, frames, jump); };
    host(DelayRamp::InputGain, inputGain);
    host(DelayRamp::OutputGain, settings.bypass ? 1.0f / inputGain : fromDecibels(settings.outputGain));
    host(DelayRamp::Width, settings.width);
    host(DelayRamp::DryGain, settings.bypass ? 1.0f : std::sqrt(1.0f - wetShare));
    host(DelayRamp::WetGain, settings.bypass ? 0.0f : std::sqrt(wetShare));
    host(DelayRamp::ShelfCompensation, colour.shelfCompensation);

    const int32_t steps = factor * frames;
    auto oversampled = [&](DelayRamp which, float target) { voice.ramp(which).start(target, steps, jump); };
    oversampled(DelayRamp::TapLeft, settings.tapLeft);
    oversampled(DelayRamp::TapRight, settings.tapRight);
    oversampled(DelayRamp::TapeSpeed, tape.writingSpeed);
    oversampled(DelayRamp::LfoDepth, settings.lfoDepth);
    oversampled(DelayRamp::LfoDepthDynamics, settings.lfoDepthDynamics);
    oversampled(DelayRamp::RegenerationGain, colour.regeneration);
    oversampled(DelayRamp::Brightness, settings.brightness);
    oversampled(DelayRamp::DuckingThresholdGain, fromDecibels(-settings.duckingThreshold));
    oversampled(DelayRamp::DriveGain, colour.drive);
    oversampled(DelayRamp::HighShelfCut, colour.shelfCut);
    oversampled(DelayRamp::PlaybackSaturatorLevel, colour.playbackLevel);
    oversampled(DelayRamp::RecordLevel, colour.recordLevel);
    oversampled(DelayRamp::CompanderDepth, colour.companderDepth);
    oversampled(DelayRamp::RecordCompanderGain, colour.recordThreshold);
    oversampled(DelayRamp::PlaybackCompanderGain, colour.playbackThreshold);
    oversampled(DelayRamp::PlaybackCompanderKnee, colour.playbackKnee);
}

// Per-block filter tunings, matrices, follower times and modulation scales.
void DelayBlock::setUpFilters() {
    const float hostCeiling = kFilterCeiling * hostRate;
    const float lowShelfHz = std::min(colour.lowShelfFrequency, hostCeiling);
    lowShelfFilter = lowShelf(std::tan(kPi * lowShelfHz / hostRate), colour.lowShelfQ, colour.lowShelfGain);

    const float speedRatio = tape.speed / tape.baseSpeed;
    const float quarterOfWriting = kRetuneMargin * tape.writingSpeed / 4.0f;
    const float recordHz = std::min({colour.recordLowpass * ((speedRatio - 1.0f) * colour.tracking + 1.0f),
                                     hostCeiling, quarterOfWriting});
    AM_Polyphase::setupFilter(voice.tunings.recordLowpass, std::max(recordHz, 0.0f), colour.recordResonance);
    recordLowpass = svfCoefficients(voice.tunings.recordLowpass);

    const float ceiling = kFilterCeiling * rate;
    AM_Polyphase::setupFilter(voice.tunings.hiss, std::min(colour.hissFrequency, ceiling),
                              colour.hissResonance);
    AM_Polyphase::setupFilter(voice.tunings.flutter, std::min(colour.flutterFrequency, ceiling),
                              kFlutterResonance);
    hissFilter = svfCoefficients(voice.tunings.hiss);
    flutterFilter = svfCoefficients(voice.tunings.flutter);
    setHighShelfMix(highShelf, colour.shelfAmplitude, colour.shelfK);
    PlaybackTuner& t = playbackTuner;
    t.filterA = colour.filterA;
    t.tracking = colour.tracking;
    t.lambda = colour.lambda;
    t.resonanceA = colour.resonanceA;
    t.filterB = colour.filterB;
    t.sigma = colour.sigma;
    t.kB = 2.0f - 2.0f * colour.resonanceB;
    t.shelfFrequency = colour.shelfFrequency;
    t.shelfScale = std::sqrt(colour.shelfAmplitude);
    t.shelfK = colour.shelfK;
    t.ceiling = ceiling;
    t.piOverRate = kPi / rate;
    t.resonanceTracking = kResonanceTrackingHz * static_cast<float>(factor);

    switch (settings.routingIn) {
    case RoutingIn::Stereo:
        inputFromLeft = AM_Vec4{1, 0, 0, 0};
        inputFromRight = AM_Vec4{0, 1, 0, 0};
        break;
    case RoutingIn::Cross:
        inputFromLeft = AM_Vec4{0, 1, 0, 0};
        inputFromRight = AM_Vec4{1, 0, 0, 0};
        break;
    case RoutingIn::Mono:
        inputFromLeft = AM_Vec4{0.5f, 0.5f, 0, 0};
        inputFromRight = AM_Vec4{0.5f, 0.5f, 0, 0};
        break;
    case RoutingIn::MonoLeft:
        inputFromLeft = AM_Vec4{1, 0, 0, 0};
        inputFromRight = AM_Vec4{1, 0, 0, 0};
        break;
    case RoutingIn::MonoRight:
        inputFromLeft = AM_Vec4{0, 1, 0, 0};
        inputFromRight = AM_Vec4{0, 1, 0, 0};
        break;
    }
    switch (settings.routingFeedback) {
    case RoutingFeedback::Stereo:
        feedbackMatrix = AM_Vec4{1, 1, 0, 0};
        break;
    case RoutingFeedback::Cross:
        feedbackMatrix = AM_Vec4{0, 0, 1, 1};
        break;
    case RoutingFeedback::Mix:
        feedbackMatrix = AM_Vec4{0.7f, 0.7f, 0.3f, 0.3f};
        break;
    }
    if (settings.invertFeedback) feedbackMatrix = -feedbackMatrix;

    const bool ducking = settings.duckingMode != DuckingMode::Off;
    const float toFeedback = ducking && !settings.duckOutput ? 1.0f : 0.0f;
    const float toOutput = ducking && settings.duckOutput ? 1.0f : 0.0f;
    duckInputs = AM_Vec4{toFeedback, toFeedback, toOutput, toOutput};

    const int32_t units = kTimeBaseTable[settings.timeBase].tapeLength;
    const float rateScale = units < kLongTapeUnits ? 1.0f : static_cast<float>(kLongTapeUnits) / units;
    rateSquare = settings.lfoTarget == LfoTarget::Rate ? rateScale : 0.0f;
    rateLinear = settings.lfoTarget == LfoTarget::RatePlus ? kRatePlusScale : 0.0f;
    tapSquare =
        settings.lfoTarget == LfoTarget::TapPosition ? 0.5f * static_cast<float>(tape.ringLength) : 0.0f;
    ampLinear = settings.lfoTarget == LfoTarget::Amplitude ? 1.0f : 0.0f;

    // Follower times in samples at R: companders and the tap compander with the colour's times (the
    // record side slowed, the playback side sped up by the skew), the scope at 50 ms, ducking by mode.
    const float perMs = rate / 1000.0f;
    const float playbackSkew = 1.0f / colour.followerSkew;
    const AM_Vec4 attack = AM_vec4::splat(colour.attackMs * perMs);
    const AM_Vec4 release = AM_vec4::splat(colour.releaseMs * perMs);
    const AM_Vec4 companderSkew =
        AM_Vec4{playbackSkew, playbackSkew, colour.followerSkew, colour.followerSkew};
    voice.followers.companders.setCoefficients(AM_math::followerCoefficient(attack * companderSkew),
                                               AM_math::followerCoefficient(release * companderSkew));
    const float scope = kScopeFollowerMs * perMs;
    const AM_Vec4 tapAttack = AM_Vec4{attack[0] * playbackSkew, attack[0] * playbackSkew, scope, scope};
    const AM_Vec4 tapRelease = AM_Vec4{release[0] * playbackSkew, release[0] * playbackSkew, scope, scope};
    voice.followers.tapAndScope.setCoefficients(AM_math::followerCoefficient(tapAttack),
                                                AM_math::followerCoefficient(tapRelease));
    const float duckAttackMs = settings.duckingMode == DuckingMode::Slow ? 5.0f : 2.0f;
    const float duckReleaseMs = settings.duckingMode == DuckingMode::Fast   ? 30.0f
                                : settings.duckingMode == DuckingMode::Slow ? 500.0f
                                                                            : 75.0f;
    voice.followers.ducking.setCoefficients(
        AM_math::followerCoefficient(AM_vec4::splat(duckAttackMs * perMs)),
        AM_math::followerCoefficient(AM_vec4::splat(duckReleaseMs * perMs)));

    const double freezeHz =
        std::clamp(0.1 / (static_cast<double>(tape.baseTime) * tape.baseTime), kMinFreezeHz, kMaxFreezeHz);
    voice.smoothers.freeze.coefficient = onePoleCoefficient(freezeHz, rate);
}

// Input gain (carried by the dry path too), routing onto the two tape inputs behind the input mute, low
// shelf and record low-pass, input level and clip meters.
void DelayBlock::inputStage(const float* inLeft, const float* inRight) {
    AM_math::flushDenormalsAndNaNs(inLeft, reinterpret_cast<AM_Vec4*>(dryLeft), frames / 4);
    AM_math::flushDenormalsAndNaNs(inRight, reinterpret_cast<AM_Vec4*>(dryRight), frames / 4);

    const bool standing = HostRamp<true>::stands(voice.ramp(DelayRamp::InputGain)) &&
                          HostRamp<true>::stands(voice.ramp(DelayRamp::ShelfCompensation)) &&
                          HostMute<true>::stands(voice.smoothers.mute[0], muteTarget);
    // The AVX2 and FMA build of the tape stage runs this loop built for AVX2 without FMA: the same
    // operations, so the same output bit for bit, with the three-operand forms that need no copies.
    const bool avx2 = delayInstructionSet() == DelayInstructionSet::Avx2Fma;
    if (standing && avx2)
        inputFramesAvx2<true>();
    else if (avx2)
        inputFramesAvx2<false>();
    else if (standing)
        inputFrames<true>();
    else
        inputFrames<false>();
}

template <bool kStanding> void DelayBlock::inputFrames() {
    HostRamp<kStanding> inputGain(voice.ramp(DelayRamp::InputGain));
    HostRamp<kStanding> compensation(voice.ramp(DelayRamp::ShelfCompensation));
    HostMute<kStanding> inputMute(voice.smoothers.mute[0], muteTarget);
    // Local copies of the states and coefficients the loop reads: the samples it stores could alias the
    // block's and the voice's members, which would then be loaded again after every store.
    DelayFilterStates& states = voice.filters;
    SvfState lowShelf = states.lowShelf;
    SvfState lowpass = states.recordLowpass;
    AM_Vec4 lowpassOut = states.recordLowpassOut;
    Wendelgram_LevelFollower level = voice.followers.input;
    Wendelgram_ClipMeter clip = voice.followers.inputClip;
    const ShelfFilter shelf = lowShelfFilter;
    const SvfCoefficients lowpassCoefficients = recordLowpass;
    const AM_Vec4 fromLeft = inputFromLeft;
    const AM_Vec4 fromRight = inputFromRight;
    const float drive = colour.drive;
    const float clipThreshold = colour.clipThreshold;
    // While gain and mute stand, what each frame feeds the filters and the level follower does not depend
    // on the frames before: it is worked out four frames at a time ahead of the loop, with the operations
    // the loop would run on each value. The routed pair's lanes 2 and 3, which no output reads, are 0.
    alignas(16) AM_Vec4 routedFrames[kStanding ? kMaxFrames : 1];
    alignas(16) float means[kStanding ? kMaxFrames : 1];
    if constexpr (kStanding) {
        const AM_Vec4 gain = AM_vec4::splat(inputGain.advance());
        const AM_Vec4 mute = AM_vec4::splat(static_cast<float>(inputMute.process()));
        const AM_Vec4 aFromLeft = AM_vec4::splat(fromLeft[0]);
        const AM_Vec4 aFromRight = AM_vec4::splat(fromRight[0]);
        const AM_Vec4 bFromLeft = AM_vec4::splat(fromLeft[1]);
        const AM_Vec4 bFromRight = AM_vec4::splat(fromRight[1]);
        const AM_Vec4 zero = _mm_setzero_ps();
        for (int i = 0; i < frames; i += 4) {
            const AM_Vec4 left = _mm_load_ps(dryLeft + i) * gain;
            const AM_Vec4 right = _mm_load_ps(dryRight + i) * gain;
            _mm_store_ps(dryLeft + i, left);
            _mm_store_ps(dryRight + i, right);
            _mm_store_ps(means + i, (left + right) * 0.5f);
            const AM_Vec4 a = (aFromLeft * left + aFromRight * right) * mute; // lane 0 of four frames
            const AM_Vec4 b = (bFromLeft * left + bFromRight * right) * mute; // lane 1
            const AM_Vec4 first = _mm_unpacklo_ps(a, b);                      // a0 b0 a1 b1
            const AM_Vec4 second = _mm_unpackhi_ps(a, b);                     // a2 b2 a3 b3
            routedFrames[i] = _mm_movelh_ps(first, zero);
            routedFrames[i + 1] = _mm_movehl_ps(zero, first);
            routedFrames[i + 2] = _mm_movelh_ps(second, zero);
            routedFrames[i + 3] = _mm_movehl_ps(zero, second);
        }
    }
    for (int i = 0; i < frames; ++i) {
        AM_Vec4 routed;
        float mean;
        if constexpr (kStanding) {
            routed = routedFrames[i];
            mean = means[i];
        } else {
            const float gain = inputGain.advance();
            const float left = dryLeft[i] * gain;
            const float right = dryRight[i] * gain;
            dryLeft[i] = left;
            dryRight[i] = right;
            const auto mute = static_cast<float>(inputMute.process());
            routed = (fromLeft * left + fromRight * right) * mute;
            mean = (left + right) * 0.5f;
        }
        const AM_Vec4 shelved = shelf.process(lowShelf, routed) * compensation.advance();
        tapeInLeft[i] = lowpassOut[0];
        tapeInRight[i] = lowpassOut[1];
        lowpassOut = svfStep(lowpass, shelved, lowpassCoefficients).low;
        level.process(mean);
    }
    clipFrames(dryLeft, dryRight, frames, drive, clipThreshold, clip);
    states.lowShelf = lowShelf;
    states.recordLowpass = lowpass;
    states.recordLowpassOut = lowpassOut;
    voice.followers.input = level;
    voice.followers.inputClip = clip;
}

// The tape inputs and the dry pair to rate R, interleaved.
void DelayBlock::upsample() {
    if (factor == 1) {
        for (int i = 0; i < frames; ++i) {
            wet[2 * i] = tapeInLeft[i];
            wet[2 * i + 1] = tapeInRight[i];
        }
        return;
    }
    DelayResamplers& r = voice.resamplers;
    AM_Polyphase::upsample2xTwice(reinterpret_cast<AM_Vec4*>(wet), tapeInLeft, tapeInRight, r.wetIn[0],
                                  reinterpret_cast<AM_Vec4*>(dry), dryLeft, dryRight, r.dryIn[0], frames);
}

// The tape stage at rate R, one sample at a time through the stages of Wendelgram_DelayStages.h:
// modulation, wow and flutter, playback colour, compander and saturator, feedback with ducking, the record
// path onto the tape (with freeze), the taps and the scopes. Bypassed, it stands still and gives silence.
// Two passes: the first works out for every sample what does not depend on the audio (a TapeStep: the
// modulation, wow and flutter, hiss, freeze, where the tape is read and which entries are written), the
// second runs the audio through. At high tape speeds the second writes only the entries it reads and, at
// the end, those later blocks can read (LazyTape). Either way every output bit is what one pass writing
// every entry gives.
//
// The loop works on local copies of the voice's states and of the block's constants: the tape rings are
// written through pointers, and a local whose address is never taken cannot be touched by those writes,
// so the compiler keeps it in registers instead of reloading it after every entry written.
template <DelayInstructionSet kSet> void DelayBlock::oversampledStage() {
    const int32_t steps = factor * frames;
    if (transport == DelayTransport::Bypassed) {
        std::fill(wet, wet + 2 * steps, 0.0f);
        return;
    }
    constexpr int kFirstRamp = static_cast<int>(DelayRamp::TapLeft);
    constexpr int kRamps = static_cast<int>(DelayRamp::Count) - kFirstRamp;
    static_assert(kRamps == 16);
    // The sixteen ramps in four vectors: {tap left, tap right, tape speed, LFO depth}, {LFO depth dynamics,
    // regeneration, brightness, ducking threshold gain}, {drive, high-shelf cut, playback level, record
    // level}, {compander depth, gain(C4), gain(C5), gain(C6)}.
    const auto lanes = [&](int first, float Wendelgram_Ramp::*field) {
        const Wendelgram_Ramp* r = &voice.ramps[kFirstRamp + first];
        return AM_Vec4{r[0].*field, r[1].*field, r[2].*field, r[3].*field};
    };
    AM_Vec4 ramp0 = lanes(0, &Wendelgram_Ramp::value);
    AM_Vec4 ramp1 = lanes(4, &Wendelgram_Ramp::value);
    AM_Vec4 ramp2 = lanes(8, &Wendelgram_Ramp::value);
    AM_Vec4 ramp3 = lanes(12, &Wendelgram_Ramp::value);
    const AM_Vec4 step0 = lanes(0, &Wendelgram_Ramp::increment);
    const AM_Vec4 step1 = lanes(4, &Wendelgram_Ramp::increment);
    const AM_Vec4 step2 = lanes(8, &Wendelgram_Ramp::increment);
    const AM_Vec4 step3 = lanes(12, &Wendelgram_Ramp::increment);

    // Constants of the block.
    const int32_t span = kModulationStepFrames * factor; // samples per modulation value
    const int32_t n = tape.ringLength;
    const DoublePair maxIncrement = _mm_set1_pd(n);
    const DoublePair firstOffset = _mm_set1_pd(1.0);
    const DoublePair lastOffset = _mm_set1_pd(n - 1.0);
    const double inverseRate = 1.0 / rate;
    const double scopeStep = kScopeStepsPerPass / static_cast<double>(n);
    const float* lfoLeftRow = modSourceRow(ctx, delay.lfoSourceIndex) + firstStep;
    const float* lfoRightRow = modSourceRow(ctx, delay.lfoSourceIndex + 1) + firstStep;
    const float* envRow = modSourceRow(ctx, delay.envSourceIndex) + firstStep;
    const AM_Vec4 modulationLow = AM_Vec4{-1.0f, -1.0f, 0.0f, 0.0f};
    const AM_Vec4 modulationHigh = AM_Vec4{1.0f, 1.0f, 1.0f, 0.0f};
    const double freezeTarget = settings.freeze ? 1.0 : 0.0;
    const ColourStage c = colour;
    const AM_Vec4 selfLimit = AM_Vec4{c.selfLimit, c.selfLimit, 0.0f, 0.0f};
    const AM_Vec4 duckTo = duckInputs;
    const AM_Vec4 matrixTarget = feedbackMatrix;
    const float rateLin = rateLinear;
    const float rateSq = rateSquare;
    const float tapSq = tapSquare;
    const float ampLin = ampLinear;
    const AM_Vec4 flutterAmounts = AM_Vec4{c.flutterAmount, c.flutterAmount, 0.0f, 0.0f};
    const SvfCoefficients hissCoefficients = hissFilter;
    const SvfCoefficients flutterCoefficients = flutterFilter;
    const PlaybackTuner tuner = playbackTuner;
    PlaybackTuning tuning;
    tuning.shelf = highShelf;

    // States of the voice.
    TapeChannel& left = voice.tapes[0];
    TapeChannel& right = voice.tapes[1];
    DelayFilterStates f = voice.filters;
    Wendelgram_EnvelopeFollower4 companders = voice.followers.companders;
    // The playback compander's lanes 0 and 1 again, followed on their own (see the audio loop).
    Wendelgram_EnvelopeFollower4 playedLevels = companders;
    Wendelgram_EnvelopeFollower4 tapAndScope = voice.followers.tapAndScope;
    Wendelgram_EnvelopeFollower4 duckingFollower = voice.followers.ducking;
    Wendelgram_OnePole<AM_Vec4> modulationSmoother = voice.smoothers.modulation;
    Wendelgram_OnePole<AM_Vec4> lfoDisplay = voice.smoothers.lfoDisplay;
    Wendelgram_OnePole<AM_Vec4> matrixSmoother = voice.smoothers.feedbackMatrix;
    Wendelgram_OnePole<AM_Vec4> recordSignal = voice.smoothers.recordSignal;
    DoublePair tapOffsets = {voice.smoothers.tapOffsets[0].state, voice.smoothers.tapOffsets[1].state};
    const DoublePair tapOffsetCoefficients = {voice.smoothers.tapOffsets[0].coefficient,
                                              voice.smoothers.tapOffsets[1].coefficient};
    DoublePair writePhases = {left.writePhase, right.writePhase};
    DoublePair scopePhases = {left.scopePhase, right.scopePhase};
    EntryPair latest = {left.history.read(0), right.history.read(0)};
    Wendelgram_OnePole<double> freezeSmoother = voice.smoothers.freeze;
    DelayModulationRamp modulationIn = voice.modulationInputs;
    // Each step draws two flutter and four hiss numbers, claimed at once and kept as words.
    fastRandomClaimWords(randomWords, static_cast<uint32_t>(std::max(steps, 0)) * kRandomWordsPerStep);
    const uint32_t* words = randomWords;
    float depth = 0.0f;
    // A freeze smoother on its target gives the same value at every step after the first (which may turn
    // a -0 into +0), so that step is taken once and the plan reads a constant.
    const bool freezeStands = freezeSmoother.state == freezeTarget;
    const float standingFreeze =
        freezeStands ? static_cast<float>(freezeSmoother.process(freezeTarget)) : 0.0f;
    bool frozen = standingFreeze != 0.0f;
    int32_t totals[2] = {}; // entries each side writes in the block
    int playCursors[2] = {};
    int tapCursors[2] = {};

    // One step of the tap offsets' smoothers towards where the tap controls put them.
    const auto moveTapOffsets = [&](DoublePair & offsets, AM_Vec4 tapControls, float tapAmount)
        __attribute__((always_inline)) {
        const double tapBase = 1.0 + tapAmount;
        const double tapSpan = n - 2.0 * tapBase;
        offsets += (_mm_cvtps_pd(tapControls) * tapSpan + tapBase - offsets) * tapOffsetCoefficients;
    };

    // Standing taps (and no LFO on them) leave the tap offsets where one step puts them, once a second step
    // no longer moves them (on their target, or a rounding short of it); then that step is taken here.
    const auto tapOffsetsStand = [&](AM_Vec4 taps) {
        DoublePair stepped = tapOffsets;
        moveTapOffsets(stepped, taps, 0.0f);
        DoublePair again = stepped;
        moveTapOffsets(again, taps, 0.0f);
        if (!sameBits(_mm_castpd_ps(stepped), _mm_castpd_ps(again))) return false;
        tapOffsets = stepped;
        return true;
    };

    // First the work of every sample that does not depend on the audio: the modulation, wow and flutter,
    // hiss, freeze, and where the tape is read and written (see TapeStep). Worked out ahead, it leaves the
    // loop through the audio fewer values to hold. While the LFO bends the rate (or nothing), its tap and
    // amplitude amounts are 0: the taps then stand where their offsets put them and the amplitude is 1 (the
    // +0 or -0 the products give changes neither), so that loop leaves those products out. `standing`: the
    // tap offsets stand (see tapOffsetsStand) and so does the freeze smoother, so the taps are read at the
    // same distances and the freeze is the same at every sample, worked out once before the loop.
    const auto planTape = [&](auto moving, auto onRate, auto standing, AM_Vec4 taps, AM_Vec4 tapsStep,
                              AM_Vec4 feedbackControls, AM_Vec4 feedbackStep) __attribute__((always_inline)) {
        constexpr bool kStanding = decltype(standing)::value;
        TapeStep* s = plan;
        __m128i written = _mm_setzero_si128();
        const DoublePair standingDistances = clampPair(tapOffsets, firstOffset, lastOffset);
        // A standing freeze, and the amplitude of 1 while the LFO bends the rate (or nothing), are the same
        // at every sample: written before the loop, and only when the steps do not hold them already.
        DelayTapePlan& held = voice.tapePlan;
        const int32_t planned = steps / span * span;
        if constexpr (kStanding) {
            if (held.freezeFilled < planned ||
                !sameBits(AM_vec4::splat(held.filledFreeze), AM_vec4::splat(standingFreeze))) {
                for (int32_t k = 0; k < planned; ++k)
                    plan[k].freeze = standingFreeze;
                held.freezeFilled = planned;
                held.filledFreeze = standingFreeze;
            }
        } else {
            held.freezeFilled = 0;
        }
        if constexpr (decltype(onRate)::value) {
            if (held.onesFilled < planned) {
                for (int32_t k = 0; k < planned; ++k)
                    plan[k].amplitude = AM_vec4::splat(1.0f);
                held.onesFilled = planned;
            }
        } else {
            held.onesFilled = 0;
        }
        // With AVX the flutter and hiss filters side by side, held so through the loop.
        [[maybe_unused]] std::conditional_t<kSet == DelayInstructionSet::Avx2Fma, FlutterAndHissFilters, bool>
            noiseFilters{};
        if constexpr (kSet == DelayInstructionSet::Avx2Fma)
            holdFlutterAndHiss(noiseFilters, f.flutter, flutterCoefficients, flutterAmounts, f.hiss,
                               hissCoefficients);
        for (int32_t step = 0; step < steps / span; ++step) {
            // Modulation: the rows' next values, reached linearly over one modulation step (and smoothed
            // below).
            const AM_Vec4 target =
                AM_vec4::clamp(AM_Vec4{lfoLeftRow[step], lfoRightRow[step], envRow[step], 0.0f},
                               modulationLow, modulationHigh);
            modulationIn.increment = (target - modulationIn.value) / static_cast<float>(span);
            for (int32_t j = 0; j < span; ++j, ++s) {
                if constexpr (decltype(moving)::value) {
                    taps += tapsStep;
                    feedbackControls += feedbackStep;
                }
                const TapeControls k{taps, feedbackControls, AM_Vec4{}, AM_Vec4{}};
                modulationIn.value += modulationIn.increment;
                const AM_Vec4 modulation = modulationSmoother.process(modulationIn.value);
                const AM_Vec4 lfo = lowPairs(modulation);
                depth = clampUnit(k.lfoDepth() + 2.0f * k.lfoDepthDynamics() * modulation[2]);
                lfoDisplay.process((lfo + 1.0f) * 0.5f);
                const float rateAmount = depth * (rateLin + depth * rateSq);
                const float tapAmount = decltype(onRate)::value ? 0.0f : depth * depth * tapSq;

                if constexpr (kSet == DelayInstructionSet::Avx2Fma) {
                    const FlutterAndHiss noise = flutterAndHissAvx2(words, noiseFilters);
                    s->writing = writingSpeeds(noise.flutter, k.tapeSpeed(), rateAmount, lfo);
                    s->hissed = noise.hiss;
                } else {
                    s->writing = wowAndFlutter(words, f.flutter, flutterCoefficients, flutterAmounts,
                                               k.tapeSpeed(), rateAmount, lfo);
                    s->hissed = hiss(words + 2, f.hiss, hissCoefficients);
                }
                words += kRandomWordsPerStep;
                if constexpr (!kStanding) {
                    if (freezeStands) {
                        s->freeze = standingFreeze;
                    } else {
                        s->freeze = static_cast<float>(freezeSmoother.process(freezeTarget));
                        frozen = frozen || s->freeze != 0.0f;
                    }
                }

                // Playback a ring length behind the write point, then the write phases move on by the
                // writing speeds and write the entries they pass, then the taps are read.
                const DoublePair increments =
                    clampPair(_mm_cvtps_pd(s->writing) * inverseRate, _mm_setzero_pd(), maxIncrement);
                const AM_Vec4 perEntry =
                    reciprocal(_mm_movelh_ps(_mm_cvtpd_ps(increments), AM_vec4::splat(1.0f)));
                const DoublePair phasesBefore = writePhases;
                const TapeWrite write = advanceWrite(writePhases, increments, perEntry);
                if constexpr (!kStanding) moveTapOffsets(tapOffsets, k.taps, tapAmount);
                const DoublePair tapDistances =
                    kStanding
                        ? standingDistances
                        : clampPair(decltype(onRate)::value ? tapOffsets
                                                            : tapOffsets + _mm_cvtps_pd(tapAmount * lfo),
                                    firstOffset, lastOffset);
                if constexpr (kSet == DelayInstructionSet::Avx2Fma) {
                    const Reads reads = readsAvx2(_mm_set1_pd(n), tapDistances, phasesBefore, writePhases);
                    _mm_store_si128(reinterpret_cast<__m128i*>(s->wholes), reads.wholes);
                    _mm_store_ps(s->fractions, reads.fractions);
                } else {
                    const Between played = between(_mm_set1_pd(n), phasesBefore);
                    const Between tapped = between(tapDistances, writePhases);
                    _mm_store_si128(reinterpret_cast<__m128i*>(s->wholes),
                                    _mm_unpacklo_epi64(played.whole, tapped.whole));
                    _mm_store_ps(s->fractions, joinPairs(played.fraction, tapped.fraction));
                }
                _mm_storel_epi64(reinterpret_cast<__m128i*>(s->starts), written);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(s->counts), write.counts);
                written = _mm_add_epi32(written, write.counts);
                _mm_store_ps(s->entries, joinPairs(write.backs, perEntry));

                scopePhases += increments * scopeStep;
                __m128i scopeSteps = _mm_setzero_si128();
                if (_mm_movemask_pd(_mm_cmpge_pd(scopePhases, _mm_set1_pd(1.0))) != 0) {
                    scopeSteps = _mm_cvttpd_epi32(scopePhases);
                    scopePhases -= _mm_cvtepi32_pd(scopeSteps);
                }
                _mm_storel_epi64(reinterpret_cast<__m128i*>(s->scopeSteps), scopeSteps);
                if constexpr (!decltype(onRate)::value) s->amplitude = 1.0f + depth * ampLin * lfo;
            }
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(totals), written);
        if constexpr (kSet == DelayInstructionSet::Avx2Fma)
            releaseFlutterAndHiss(noiseFilters, f.flutter, f.hiss);
    };

    // At high tape speeds a sample writes dozens of entries of which the reads take two or four before
    // they are overwritten. Then the block only moves the write points on and works out the entries its
    // reads take when they take them (a LazyTape of each side), and at its end the ring length + 2 most
    // recent ones, all the reads of later blocks reach: the same entries, fewer of them. Freeze reads
    // behind each entry it writes, so a block that freezes writes every entry.
    const auto lazy = [&] {
        const int32_t reach = n + 2;
        const int32_t enough = reach + kLazyEntriesPerSample * steps;
        return !frozen && totals[0] >= enough && totals[1] >= enough;
    };

    // The history rings get the block's history entries at its end, the ones they hold: the same rings as
    // pushing every sample's, without a ring write per sample.
    const auto pushHistory = [&] {
        const int32_t kept = std::min(steps, static_cast<int32_t>(left.history.mask() + 1));
        left.history.skip(steps - kept);
        right.history.skip(steps - kept);
        for (int32_t k = steps - kept + 1; k <= steps; ++k) {
            left.history.push(latestEntries[k].left);
            right.history.push(latestEntries[k].right);
        }
    };

    // The routing matrix's smoother too stays where one step puts it once a second step no longer moves it.
    Wendelgram_OnePole<AM_Vec4> matrixPeek = matrixSmoother;
    const AM_Vec4 steppedMatrix = matrixPeek.process(matrixTarget);
    const bool matrixStands = sameBits(steppedMatrix, matrixPeek.process(matrixTarget));
    if (matrixStands) matrixSmoother.state = steppedMatrix;

    // The loop is built twice: for ramps that move in this block and for ramps that stand (the usual case
    // once parameters rest), where everything worked out from the ramps alone is taken out of the loop.
    const auto audio = [&](auto moving, auto lazyWrites) __attribute__((always_inline)) {
        constexpr bool kLazy = decltype(lazyWrites)::value;
        const TapeStep* s = plan;
        LazyTape<0> lazyLeft(left, plan, latestEntries);
        LazyTape<1> lazyRight(right, plan, latestEntries);
        // The history entry after each sample goes one place on from the one before: a running pointer
        // rather than an index worked out from the plan's (the block's members are loaded again after
        // every tape write, which may alias them).
        EntryPair* history = latestEntries;
        *history = latest;
        float* pair = wet; // this sample's tape inputs in, its taps out
        for (int32_t step = 0; step < steps / span; ++step) {
            // Control rate: the playback filters tuned to the speeds and ramps of the step's first sample
            // (its ramps one increment on, as its own step takes them), ahead of the loop over its samples,
            // which then holds no branch and none of the tuning's temporaries.
            {
                const AM_Vec4 speedRamps = decltype(moving)::value ? ramp0 + step0 : ramp0;
                const AM_Vec4 feedbackRamps = decltype(moving)::value ? ramp1 + step1 : ramp1;
                const TapeControls first{speedRamps, feedbackRamps, AM_Vec4{}, AM_Vec4{}};
                tuning.retune(tuner.tune(first.tapeSpeed() / s->writing, s->writing, first.brightness(),
                                         tuning.cutoffB, tuning.highpassB));
            }
            for (int32_t j = 0; j < span; ++j, pair += 2, ++s) {
                if constexpr (decltype(moving)::value) {
                    ramp0 += step0;
                    ramp1 += step1;
                    ramp2 += step2;
                    ramp3 += step3;
                }
                const TapeControls k{ramp0, ramp1, ramp2, ramp3};
                const AM_Vec4 inverse = k.inverseLevels();
                const AM_Vec4 sides = k.sides();

                // Playback: the tape a ring length behind, and the new input.
                EntryPair played;
                if constexpr (kLazy)
                    played = {
                        lazyLeft.readBetween(s->wholes[0], s->fractions[0], s->starts[0], playCursors[0]),
                        lazyRight.readBetween(s->wholes[1], s->fractions[1], s->starts[1], playCursors[1])};
                else
                    played = {left.tape.readBetween(s->wholes[0], s->fractions[0]),
                              right.tape.readBetween(s->wholes[1], s->fractions[1])};
                const AM_Vec4 fresh = loadPair(pair) * k.drive() + s->hissed * c.hissLevel;
                const PlaybackColour colourOut =
                    playbackColour(played, fresh, f, tuning, k.shelfCut(), c.newInputFiltered);

                // Playback compander and saturator on the tape pair. The playback levels (lanes 0 and 1)
                // come from a follower of their own: in the compander follower they share a vector with the
                // record levels, which are known only at the end of the sample, so every sample would wait
                // for the whole sample before. The expansion's lanes 2 and 3 are not used.
                const AM_Vec4 levels = companders.value();
                const AM_Vec4 playbackLevels = playedLevels.value();
                const AM_Vec4 tapLevels = tapAndScope.value();
                const AM_Vec4 expanderDenominators = reciprocal(playbackLevels + k.playbackKnee());
                const AM_Vec4 tapDenominators = reciprocal(tapLevels + k.playbackKnee());
                const AM_Vec4 expansion = expanderGain(playbackLevels, expanderDenominators,
                                                       storedCompander(played.left, sides), k.playbackKnee());
                const AM_Vec4 playback = playbackSaturator(colourOut, expansion, k, inverse, c);

                const AM_Vec4 matrix =
                    (matrixStands ? matrixSmoother.state : matrixSmoother.process(matrixTarget)) *
                    k.regeneration();
                const Feedback fed = feedback(playback, matrix, colourOut.newInput, duckTo, k.duckingGain(),
                                              inverse[0], selfLimit, duckingFollower);
                const Recorded recorded = record(colourOut.newInput, fed.signal, levels, s->hissed, k,
                                                 inverse, c, f, tuning, recordSignal);
                companders.process(joinPairs(colourOut.filtered, recorded.compressed));
                playedLevels.process(colourOut.filtered);

                // Onto the tape, with the side values, the entries each side's write phase passed.
                const EntryPair previous = latest;
                latest = {_mm_move_ss(sides, recorded.signal),
                          _mm_move_ss(sides, AM_vec4::broadcast<1>(recorded.signal))};
                *++history = latest;
                EntryPair tapped;
                if constexpr (kLazy) {
                    left.tape.skip(s->counts[0]);
                    right.tape.skip(s->counts[1]);
                    tapped = {lazyLeft.readBetween(s->wholes[2], s->fractions[2], s->starts[0] + s->counts[0],
                                                   tapCursors[0]),
                              lazyRight.readBetween(s->wholes[3], s->fractions[3],
                                                    s->starts[1] + s->counts[1], tapCursors[1])};
                } else {
                    if (s->counts[0] > 0)
                        writeEntries<kSet>(left, s->counts[0], s->entries[0], s->entries[2], latest.left,
                                           previous.left, s->freeze, n);
                    if (s->counts[1] > 0)
                        writeEntries<kSet>(right, s->counts[1], s->entries[1], s->entries[3], latest.right,
                                           previous.right, s->freeze, n);
                    tapped = {left.tape.readBetween(s->wholes[2], s->fractions[2]),
                              right.tape.readBetween(s->wholes[3], s->fractions[3])};
                }
                if ((s->scopeSteps[0] | s->scopeSteps[1]) != 0) {
                    const AM_Vec4 scopeLevels = tapLevels * c.scopeScale;
                    feedScope<kSet>(left, s->scopeSteps[0], scopeLevels[2]);
                    feedScope<kSet>(right, s->scopeSteps[1], scopeLevels[3]);
                }

                storePair(pair, tapOutput(tapped, tapLevels, tapDenominators, sides, k.playbackKnee(),
                                          s->amplitude, highPairs(fed.ducking)));
                tapAndScope.process(
                    joinPairs(_mm_unpacklo_ps(tapped.left, tapped.right), recorded.highPassed));
            }
        }
        if constexpr (kLazy) {
            lazyLeft.template writeRecent<kSet>(totals[0], n + 2, steps - 1);
            lazyRight.template writeRecent<kSet>(totals[1], n + 2, steps - 1);
        }
        pushHistory();
    };
    const auto planBlock = [&](auto moving) __attribute__((always_inline)) {
        if (tapSq != 0.0f || ampLin != 0.0f)
            return planTape(moving, std::false_type{}, std::false_type{}, ramp0, step0, ramp1, step1);
        if constexpr (!decltype(moving)::value)
            if (freezeStands && tapOffsetsStand(ramp0))
                return planTape(moving, std::true_type{}, std::true_type{}, ramp0, step0, ramp1, step1);
        planTape(moving, std::true_type{}, std::false_type{}, ramp0, step0, ramp1, step1);
    };
    const auto run = [&](auto moving) __attribute__((always_inline)) {
        planBlock(moving);
        if (lazy())
            audio(moving, std::true_type{});
        else
            audio(moving, std::false_type{});
    };
    const AM_Vec4 zero = _mm_setzero_ps();
    const AM_Vec4 moved = _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(step0, zero), _mm_cmpneq_ps(step1, zero)),
                                    _mm_or_ps(_mm_cmpneq_ps(step2, zero), _mm_cmpneq_ps(step3, zero)));
    if (_mm_movemask_ps(moved) != 0)
        run(std::true_type{});
    else
        run(std::false_type{});

    const AM_Vec4 values[4] = {ramp0, ramp1, ramp2, ramp3};
    for (int j = 0; j < kRamps; ++j)
        voice.ramps[kFirstRamp + j].value = values[j / 4][j % 4];
    voice.filters = f;
    voice.followers.companders = companders;
    voice.followers.tapAndScope = tapAndScope;
    voice.followers.ducking = duckingFollower;
    voice.smoothers.modulation = modulationSmoother;
    voice.smoothers.lfoDisplay = lfoDisplay;
    voice.smoothers.feedbackMatrix = matrixSmoother;
    voice.smoothers.recordSignal = recordSignal;
    voice.smoothers.tapOffsets[0].state = tapOffsets[0];
    voice.smoothers.tapOffsets[1].state = tapOffsets[1];
    left.writePhase = writePhases[0];
    right.writePhase = writePhases[1];
    left.scopePhase = scopePhases[0];
    right.scopePhase = scopePhases[1];
    voice.smoothers.freeze = freezeSmoother;
    voice.modulationInputs = modulationIn;
    const float shownDepth = std::sqrt(depth);
    storeCell(delay.meters.lfo1, shownDepth * lfoDisplay.state[0]);
    storeCell(delay.meters.lfo2, shownDepth * lfoDisplay.state[1]);
}

void DelayBlock::oversampledStageSse2() {
    oversampledStage<DelayInstructionSet::Sse2>();
}

// The same stage built for AVX2 and FMA. Flattening inlines every step into this function, where they are
// built for its instruction set; a step called out of line would run its SSE2 build.
void DelayBlock::oversampledStageAvx2() {
    oversampledStage<DelayInstructionSet::Avx2Fma>();
}

// The AVX2 and FMA build again, for a processor with AVX-512VL: the same operations, which may now keep
// values in 32 vector registers instead of 16. The stage holds more values than 16 registers take, and
// those left over live on the stack, loaded and stored again every sample; with 32 far fewer do.
void DelayBlock::oversampledStageAvx2Wide() {
    oversampledStage<DelayInstructionSet::Avx2Fma>();
}

// The taps and the dry pair back to the host rate.
void DelayBlock::downsample() {
    if (factor == 1) {
        for (int i = 0; i < frames; ++i) {
            wetLeft[i] = wet[2 * i];
            wetRight[i] = wet[2 * i + 1];
        }
        return;
    }
    DelayResamplers& r = voice.resamplers;
    AM_Polyphase::downsample2xTwice(wetLeft, wetRight, reinterpret_cast<const AM_Vec4*>(wet), r.wetOut[0],
                                    dryLeft, dryRight, reinterpret_cast<const AM_Vec4*>(dry), r.dryOut[0],
                                    frames);
}

// A change of oversampling also changes the dry pair's path (the resamplers delay it by 3 samples at factor
// 2), which would click. While the change waits for the wet signal to fade out, the dry pair is also made
// the way the coming factor makes it, and the output stage crossfades to it with the wet signal's mute, so
// that the dry pair already runs the new way when the change happens. Going to factor 2 this also brings
// the dry resamplers' states up to date (they are kept through the change).
void DelayBlock::prepareDryBlend() {
    blendDry = voice.ringChangePending && voice.pendingFactor != 0 && voice.pendingFactor != factor;
    if (!blendDry) return;
    if (voice.pendingFactor == 1) {
        std::copy_n(dryLeft, frames, comingDryLeft);
        std::copy_n(dryRight, frames, comingDryRight);
        return;
    }
    DelayResamplers& r = voice.resamplers;
    AM_Polyphase::upsample2x(reinterpret_cast<AM_Vec4*>(dry), dryLeft, dryRight, frames, r.dryIn[0]);
    AM_Polyphase::downsample2x(comingDryLeft, comingDryRight, reinterpret_cast<const AM_Vec4*>(dry), frames,
                               r.dryOut[0]);
}

// Output mute (ending a fade-out), width, output low-pass, mix and output gain, output meters.
void DelayBlock::outputStage(float* outLeft, float* outRight) {
    const bool standing = HostRamp<true>::stands(voice.ramp(DelayRamp::Width)) &&
                          HostRamp<true>::stands(voice.ramp(DelayRamp::DryGain)) &&
                          HostRamp<true>::stands(voice.ramp(DelayRamp::WetGain)) &&
                          HostRamp<true>::stands(voice.ramp(DelayRamp::OutputGain)) &&
                          HostMute<true>::stands(voice.smoothers.mute[1], muteTarget);
    // Built for AVX2 without FMA for the AVX2 and FMA build, as inputStage.
    const bool avx2 = delayInstructionSet() == DelayInstructionSet::Avx2Fma;
    if (standing && avx2)
        outputFramesAvx2<true>(outLeft, outRight);
    else if (avx2)
        outputFramesAvx2<false>(outLeft, outRight);
    else if (standing)
        outputFrames<true>(outLeft, outRight);
    else
        outputFrames<false>(outLeft, outRight);
}

template <bool kStanding> void DelayBlock::outputFrames(float* outLeft, float* outRight) {
    HostRamp<kStanding> width(voice.ramp(DelayRamp::Width));
    HostRamp<kStanding> dryGain(voice.ramp(DelayRamp::DryGain));
    HostRamp<kStanding> wetGain(voice.ramp(DelayRamp::WetGain));
    HostRamp<kStanding> outputGain(voice.ramp(DelayRamp::OutputGain));
    HostMute<kStanding> outputMute(voice.smoothers.mute[1], muteTarget);
    // Local copies as in inputFrames.
    DelayFilterStates& states = voice.filters;
    SvfState lowpass = states.outputLowpass;
    AM_Vec4 lowpassOut = states.outputLowpassOut;
    Wendelgram_LevelFollower level = voice.followers.output;
    Wendelgram_ClipMeter clip = voice.followers.outputClip;
    const SvfCoefficients lowpassCoefficients = recordLowpass;
    const bool blending = blendDry;
    // The wet pair's own share and the share of its centre, from the width.
    const auto widthShares = [](float width) __attribute__((always_inline)) {
        const float e = clamp(width, 0.0f, 1.0f);
        return std::pair{std::sqrt(e), std::sqrt(1.0f - e) * 0.5f};
    };
    if constexpr (kStanding) {
        // Every frame takes the same scales: the work that does not depend on the frames before (widening
        // ahead of the low-pass, the mix behind it and the level follower's input) runs four frames at a
        // time, with the operations the loop below runs on each value; the low-pass steps frame by frame
        // between. The widened pair's lanes 2 and 3 are 0 as there.
        const double muteValue = outputMute.process();
        if (muteValue < kFadeOutFloor) finishFadeOut(); // a second call would find the fade-out finished
        const auto [through, centreShare] = widthShares(width.advance());
        const AM_Vec4 throughs = AM_vec4::splat(through);
        const AM_Vec4 centreShares = AM_vec4::splat(centreShare);
        const AM_Vec4 wetScale = AM_vec4::splat(wetGain.advance() * static_cast<float>(muteValue));
        const AM_Vec4 dryScale = AM_vec4::splat(dryGain.advance());
        const AM_Vec4 gain = AM_vec4::splat(outputGain.advance());
        const auto current = static_cast<float>(muteValue);
        const AM_Vec4 currentShare = AM_vec4::splat(current);
        const AM_Vec4 comingShare = AM_vec4::splat(1.0f - current);
        const AM_Vec4 zero = _mm_setzero_ps();
        for (int i = 0; i < frames; i += 4) {
            const AM_Vec4 wetL = _mm_load_ps(wetLeft + i);
            const AM_Vec4 wetR = _mm_load_ps(wetRight + i);
            const AM_Vec4 centre = centreShares * (wetL + wetR);
            const AM_Vec4 a = throughs * wetL + centre;
            const AM_Vec4 b = throughs * wetR + centre;
            const AM_Vec4 first = _mm_unpacklo_ps(a, b);  // a0 b0 a1 b1
            const AM_Vec4 second = _mm_unpackhi_ps(a, b); // a2 b2 a3 b3
            const AM_Vec4 widened[4] = {_mm_movelh_ps(first, zero), _mm_movehl_ps(zero, first),
                                        _mm_movelh_ps(second, zero), _mm_movehl_ps(zero, second)};
            AM_Vec4 delayed[4];
            for (int k = 0; k < 4; ++k) {
                delayed[k] = lowpassOut;
                lowpassOut = svfStep(lowpass, widened[k], lowpassCoefficients).low;
            }
            const AM_Vec4 near = _mm_unpacklo_ps(delayed[0], delayed[1]); // L0 L1 R0 R1
            const AM_Vec4 far = _mm_unpacklo_ps(delayed[2], delayed[3]);  // L2 L3 R2 R3
            AM_Vec4 dryL = _mm_load_ps(dryLeft + i);
            AM_Vec4 dryR = _mm_load_ps(dryRight + i);
            if (blending) {
                dryL = currentShare * dryL + comingShare * _mm_load_ps(comingDryLeft + i);
                dryR = currentShare * dryR + comingShare * _mm_load_ps(comingDryRight + i);
            }
            const AM_Vec4 left = (_mm_movelh_ps(near, far) * wetScale + dryL * dryScale) * gain;
            const AM_Vec4 right = (_mm_movehl_ps(far, near) * wetScale + dryR * dryScale) * gain;
            _mm_storeu_ps(outLeft + i, left);
            _mm_storeu_ps(outRight + i, right);
            const AM_Vec4 mean = (left + right) * 0.5f;
            for (int k = 0; k < 4; ++k)
                level.process(mean[k]);
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            const double muteValue = outputMute.process();
            if (muteValue < kFadeOutFloor) finishFadeOut();
            const auto [through, centreShare] = widthShares(width.advance());
            const float centre = centreShare * (wetLeft[i] + wetRight[i]);
            const AM_Vec4 widened =
                AM_Vec4{through * wetLeft[i] + centre, through * wetRight[i] + centre, 0, 0};
            const AM_Vec4 delayed = lowpassOut;
            lowpassOut = svfStep(lowpass, widened, lowpassCoefficients).low;
            const float wetScale = wetGain.advance() * static_cast<float>(muteValue);
            const float dryScale = dryGain.advance();
            const float gain = outputGain.advance();
            float dryL = dryLeft[i];
            float dryR = dryRight[i];
            if (blending) {
                const auto current = static_cast<float>(muteValue);
                dryL = current * dryL + (1.0f - current) * comingDryLeft[i];
                dryR = current * dryR + (1.0f - current) * comingDryRight[i];
            }
            const float left = (delayed[0] * wetScale + dryL * dryScale) * gain;
            const float right = (delayed[1] * wetScale + dryR * dryScale) * gain;
            outLeft[i] = left;
            outRight[i] = right;
            level.process((left + right) * 0.5f);
        }
    }
    clipFrames(outLeft, outRight, frames, 1.0f, 1.0f, clip);
    states.outputLowpass = lowpass;
    states.outputLowpassOut = lowpassOut;
    voice.followers.output = level;
    voice.followers.outputClip = clip;
}

// A fade-out that has reached silence clears the voice at the next block and leaves it bypassed or
// running as "Bypass" says.
void DelayBlock::finishFadeOut() {
    int32_t fading = static_cast<int32_t>(DelayTransport::FadingOut);
    if (voice.transportState.load(std::memory_order_relaxed) != fading) return;
    const DelayTransport next = settings.bypass ? DelayTransport::Bypassed : DelayTransport::Running;
    if (voice.transportState.compare_exchange_strong(fading, static_cast<int32_t>(next),
                                                     std::memory_order_relaxed))
        voice.resetRequest.store(true, std::memory_order_relaxed);
}

// The wet signal counts as faded out for a ring change below -80 dB (about 15 ms of the mute smoothers).
constexpr double kRingChangeFloor = 1e-4;

int32_t ringUnits(int32_t timeBase) {
    return kTimeBaseTable[std::clamp(timeBase, 0, kNumTimeBaseEntries - 1)].tapeLength;
}

// A new oversampling clears the voice (the tape's entries were made for the other rate), all but the dry
// resamplers, which the dry crossfade has brought up to date (see DelayBlock::prepareDryBlend).
void clearKeepingTheDryPath(DelayVoice& voice, const DelayParamBlock& params) {
    const DelayResamplers kept = voice.resamplers;
    voice.clear(params);
    std::copy(std::begin(kept.dryIn), std::end(kept.dryIn), std::begin(voice.resamplers.dryIn));
    std::copy(std::begin(kept.dryOut), std::end(kept.dryOut), std::begin(voice.resamplers.dryOut));
}

// Picks the "Time Base" and "Quality" the tape runs at in this block. A change that keeps the ring (an entry
// with the same tape length at the same oversampling) applies at once: the tape speed ramps over the block
// and bends the pitch of what is on the tape. A change of the ring length or of the oversampling would cut
// the wet signal hard, so it waits while the mute smoothers fade the wet signal out; once it is silent the
// ring changes (a new oversampling clears the voice: the tape's entries were made for the other rate; the
// dry pair has meanwhile crossfaded to its new path) and the wet signal fades in again. A fresh or cleared
// voice has nothing to fade and takes both at once.
//
// A ring longer than the tape buffers hold also waits, muted, for the larger buffers the preparing thread
// offers (Wendelgram_Delay::prepareTapes). A fresh voice that must wait runs meanwhile on the shortest
// "Time Base" entry, which every buffer holds, with its wet signal muted by the pending change.
static_assert(kTimeBaseTable[kNumTimeBaseEntries - 1].tapeLength * kEntriesPerUnit * kMaxDelayOversampling <
                  kMinTapeCapacity,
              "the shortest entry fits every tape buffer");

void selectTape(DelayVoice& voice, const DelayParamBlock& params, float hostRate) {
    const int32_t timeBase = std::clamp(loadCell(params.timeBase), 0, kNumTimeBaseEntries - 1);
    const int32_t quality = loadCell(params.quality);
    const int32_t factor = Wendelgram_Delay::oversamplingFactor(quality, hostRate);
    const int32_t capacity = tapeCapacityFor(ringUnits(timeBase) * kEntriesPerUnit * factor);
    const bool fits = capacity <= voice.tapeCapacity.load(std::memory_order_relaxed);
    if (voice.tapeTimeBase < 0 && !fits && !voice.takeTapeBuffers(capacity)) {
        voice.tapeTimeBase = kNumTimeBaseEntries - 1;
        voice.tapeQuality = quality;
        voice.ringChangePending = true;
        voice.pendingFactor = factor;
        return;
    }
    if (voice.tapeTimeBase >= 0) {
        const bool sameFactor = factor == Wendelgram_Delay::oversamplingFactor(voice.tapeQuality, hostRate);
        const bool sameRing = sameFactor && ringUnits(timeBase) == ringUnits(voice.tapeTimeBase);
        if (!sameRing) {
            voice.ringChangePending = true;
            voice.pendingFactor = factor;
            const DelaySmoothers& s = voice.smoothers;
            if (s.mute[0].state >= kRingChangeFloor || s.mute[1].state >= kRingChangeFloor) return;
            if (!fits && !voice.takeTapeBuffers(capacity)) return;
            if (!sameFactor) clearKeepingTheDryPath(voice, params);
        }
    }
    voice.tapeTimeBase = timeBase;
    voice.tapeQuality = quality;
    voice.ringChangePending = false;
    voice.pendingFactor = 0;
}

// The editor reads the meters while the render writes them: each is stored as one atomic word.
void DelayBlock::writeMeters() {
    DelayMeters& m = delay.meters;
    const DelayFollowers& followers = voice.followers;
    storeCell(m.input, levelMeter(followers.input.value()));
    storeCell(m.output, levelMeter(followers.output.value()));
    storeCell(m.inputClip, clipMeter(followers.inputClip));
    storeCell(m.outputClip, clipMeter(followers.outputClip));
    float compressor = 0.0f;
    if (settings.duckingMode != DuckingMode::Off) {
        const AM_Vec4 envelope = followers.ducking.value();
        const float mean =
            settings.duckOutput ? 0.5f * (envelope[2] + envelope[3]) : 0.5f * (envelope[0] + envelope[1]);
        compressor = std::sqrt(clamp(toDecibels(mean + 1.0f) / kCompressorMeterRangeDb, 0.0f, 1.0f));
    }
    storeCell(m.compressor, compressor);
    storeCell(m.sampleRate, tape.speed);
    storeCell(m.time, tape.delayTime);
    storeCell(m.tapLeft, tape.delayTime * settings.tapLeft);
    storeCell(m.tapRight, tape.delayTime * settings.tapRight);
    delay.delaySeconds.store(tape.delayTime, std::memory_order_relaxed);
    delay.wholeNoteLength.store(static_cast<float>(tempo / 60.0 * tape.delayTime * 0.25),
                                std::memory_order_relaxed);

    Wendelgram_OnePole<double>& freeze = voice.smoothers.freeze;
    const double freezeValue = settings.freeze ? 1.0 : 0.0;
    if (std::fabs(freeze.state - freezeValue) < kFreezeSnap) freeze.state = freezeValue;
}

bool processorHasAvx2Fma() {
    __builtin_cpu_init(); // this may run before the run-time library's own constructors
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Asked when the library loads, so that the audio thread only reads the answer.
const bool avx2FmaAvailable = processorHasAvx2Fma();
std::atomic<DelayInstructionSet> chosenSet{avx2FmaAvailable ? DelayInstructionSet::Avx2Fma
                                                            : DelayInstructionSet::Sse2};

} // namespace

bool delayInstructionSetAvailable(DelayInstructionSet set) {
    return set == DelayInstructionSet::Sse2 || avx2FmaAvailable;
}

DelayInstructionSet delayInstructionSet() {
    return chosenSet.load(std::memory_order_relaxed);
}

bool useDelayInstructionSet(DelayInstructionSet set) {
    if (!delayInstructionSetAvailable(set)) return false;
    chosenSet.store(set, std::memory_order_relaxed);
    return true;
}

bool delayWideRegistersAvailable() {
    return avx512VlAvailable;
}

bool delayWideRegisters() {
    return wideRegistersChosen.load(std::memory_order_relaxed);
}

bool useDelayWideRegisters(bool use) {
    if (use && !avx512VlAvailable) return false;
    wideRegistersChosen.store(use, std::memory_order_relaxed);
    return true;
}

void processDelay(int32_t* firstSubBlock, int32_t* numSubBlocks, ModuleEntry* entry, RenderContext* ctx) {
    // A range reaching past the chunk's rows is cut to them.
    const int32_t first = std::clamp(*firstSubBlock, 0, kMaxSubBlocksPerChunk);
    const int32_t count = std::min(*numSubBlocks, kMaxSubBlocksPerChunk - first);
    const int32_t frames = count * AM_SIZE_CHUNK;
    if (frames <= 0) return;
    const int32_t offset = first * AM_SIZE_CHUNK;
    const float* inLeft = audioRow(*ctx, entry->inputRow) + offset;
    const float* inRight = audioRow(*ctx, entry->inputRow + 1) + offset;
    float* outLeft = audioRow(*ctx, entry->outputRow) + offset;
    float* outRight = audioRow(*ctx, entry->outputRow + 1) + offset;
    if (!(ctx->sampleRate > 0.0f && std::isfinite(ctx->sampleRate))) {
        std::copy(inLeft, inLeft + frames, outLeft);
        std::copy(inRight, inRight + frames, outRight);
        return;
    }

    const platform::DenormalsOffScope denormalsOff;
    auto& delay = *static_cast<Wendelgram_Delay*>(entry->object);
    auto& voice = *reinterpret_cast<DelayVoice*>(entry->voiceState);
    const auto& params = *reinterpret_cast<const DelayParamBlock*>(entry->data);
    if (voice.resetRequest.load(std::memory_order_relaxed)) voice.clear(params);
    selectTape(voice, params, ctx->sampleRate);
    DelayBlock block(delay, voice, params, *ctx, first, count);
    block.run(inLeft, inRight, outLeft, outRight);
}
