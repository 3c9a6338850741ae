// The delay's process function: it cuts the chunk's range to its rows, clears the voice on request, picks
// the tape the block runs on ("Time Base" and "Quality", a ring change waiting for the wet signal to fade)
// and runs one DelayBlock: here its set-up (rates, ring length, tape timing, colour, transport, ramps and
// filter tunings), then the stages in their files (Wendelgram_DelayBlock.h), which hand the block on from
// the input rows through the tape to the output rows. Also the choice of the builds the stages run: SSE2,
// or AVX2 with FMA in 16 or 32 vector registers.
#include "product/Wendelgram_DelayProcess.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "AudioModulesFrame/core/AM_IAudioEngine.h"
#include "AudioModulesFrame/core/AM_ModuleEntry.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/dsp/AM_Polyphase.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "ObjectLibrary/AM_MTSClient.h"
#include "platform/posix/DenormalMode.h"
#include "product/Wendelgram_Delay.h"
#include "product/Wendelgram_DelayBlock.h"
#include "product/Wendelgram_DelaySetup.h"

namespace {

using namespace Wendelgram_delay;

bool processorHasAvx2Fma() {
    __builtin_cpu_init(); // this may run before the run-time library's own constructors
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool processorHasAvx512Vl() {
    __builtin_cpu_init();
    return processorHasAvx2Fma() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

// Asked when the library loads, so that the audio thread only reads the answers.
const bool avx2FmaAvailable = processorHasAvx2Fma();
std::atomic<DelayInstructionSet> chosenSet{avx2FmaAvailable ? DelayInstructionSet::Avx2Fma
                                                            : DelayInstructionSet::Sse2};
const bool avx512VlAvailable = processorHasAvx512Vl();
std::atomic<bool> wideRegistersChosen{avx512VlAvailable};
std::atomic<bool> halvesChosen{true};

// "Routing IN", one row per choice in its order: the tape inputs (lanes 0, 1) the left and the right input
// feed.
struct InputRoute {
    AM_Vec4 fromLeft;
    AM_Vec4 fromRight;
};
constexpr InputRoute kInputRoutes[] = {
    {{1, 0, 0, 0}, {0, 1, 0, 0}},             // Stereo
    {{0, 1, 0, 0}, {1, 0, 0, 0}},             // Cross
    {{0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}}, // Mono
    {{1, 0, 0, 0}, {1, 0, 0, 0}},             // Mono-L
    {{0, 1, 0, 0}, {0, 1, 0, 0}},             // Mono-R
};
static_assert(std::size(kInputRoutes) == static_cast<std::size_t>(RoutingIn::MonoRight) + 1);

// "Routing FB", one row per choice in its order: the feedback matrix (lanes 0, 1 each side to itself, 2, 3
// each side to the other).
constexpr AM_Vec4 kFeedbackRoutes[] = {
    {1, 1, 0, 0},             // Stereo
    {0, 0, 1, 1},             // Cross
    {0.7f, 0.7f, 0.3f, 0.3f}, // Mix
};
static_assert(std::size(kFeedbackRoutes) == static_cast<std::size_t>(RoutingFeedback::Mix) + 1);

// "Ducking Mode", one row per choice in its order: the ducking follower's attack and release in ms.
struct DuckingTimes {
    float attackMs;
    float releaseMs;
};
constexpr DuckingTimes kDuckingTimes[] = {
    {2.0f, 75.0f},  // Off
    {2.0f, 30.0f},  // Fast
    {2.0f, 75.0f},  // Medium
    {5.0f, 500.0f}, // Slow
};
static_assert(std::size(kDuckingTimes) == static_cast<std::size_t>(DuckingMode::Slow) + 1);

// "Ducking Target", one row per choice in its order: the follower lanes whose gain applies (0, 1 the
// feedback, 2, 3 the output).
constexpr AM_Vec4 kDuckingLanes[] = {
    {1, 1, 0, 0}, // Feedback
    {0, 0, 1, 1}, // Out Amp
};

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

} // namespace

namespace Wendelgram_delay {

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
    oversampledStage();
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
    if (!settings.keyControl) return tapeOctaves(settings.delayRate, std::nullopt);
    if (const auto note = delay.lastHeldNote()) delay.currentKey.store(*note, std::memory_order_relaxed);
    const int32_t key = delay.currentKey.load(std::memory_order_relaxed);
    double retuned = key;
    AM_MTSClient* client = delay.tuningClient.get();
    if (mtsHasMaster(client)) retuned += mtsRetuningInSemitones(client, key, -1);
    return tapeOctaves(settings.delayRate, retuned) + pitchWheel() * kPitchWheelOctaves;
}

// The "PitchW" row's value at the end of the range, -1 ... 1; 0 while the engine names no such source.
float DelayBlock::pitchWheel() {
    if (delay.pitchWheelSource <= 0 && delay.engine != nullptr)
        delay.pitchWheelSource = delay.engine->findModSource(kPitchWheelSourceName);
    if (delay.pitchWheelSource <= 0) return 0.0f;
    const float* row = modSourceRow(ctx, delay.pitchWheelSource);
    return AM_math::clamp(row[firstStep + frames / kModulationStepFrames - 1], -1.0f, 1.0f);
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
    const float inputGain = AM_math::fromDecibels(settings.inputGain);
    const float wetShare = mixCurve(settings.mix);
    auto host = [&](DelayRamp which, float target) { voice.ramp(which).start(target, frames, jump); };
    host(DelayRamp::InputGain, inputGain);
    host(DelayRamp::OutputGain,
         settings.bypass ? 1.0f / inputGain : AM_math::fromDecibels(settings.outputGain));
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
    oversampled(DelayRamp::DuckingThresholdGain, AM_math::fromDecibels(-settings.duckingThreshold));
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

    const InputRoute& route = kInputRoutes[static_cast<std::size_t>(settings.routingIn)];
    inputFromLeft = route.fromLeft;
    inputFromRight = route.fromRight;
    feedbackMatrix = kFeedbackRoutes[static_cast<std::size_t>(settings.routingFeedback)];
    if (settings.invertFeedback) feedbackMatrix = -feedbackMatrix;

    const bool ducking = settings.duckingMode != DuckingMode::Off;
    duckInputs = ducking ? kDuckingLanes[settings.duckOutput ? 1 : 0] : AM_Vec4{};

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
    const DuckingTimes& duck = kDuckingTimes[static_cast<std::size_t>(settings.duckingMode)];
    voice.followers.ducking.setCoefficients(
        AM_math::followerCoefficient(AM_vec4::splat(duck.attackMs * perMs)),
        AM_math::followerCoefficient(AM_vec4::splat(duck.releaseMs * perMs)));

    const double freezeHz =
        std::clamp(0.1 / (static_cast<double>(tape.baseTime) * tape.baseTime), kMinFreezeHz, kMaxFreezeHz);
    voice.smoothers.freeze.coefficient = onePoleCoefficient(freezeHz, rate);
}

} // namespace Wendelgram_delay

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

bool delayPlaybackAhead() {
    return halvesChosen.load(std::memory_order_relaxed);
}

void useDelayPlaybackAhead(bool use) {
    halvesChosen.store(use, std::memory_order_relaxed);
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
    if (&voice == delay.scopeVoice.load(std::memory_order_relaxed)) delay.publishScopes(voice, frames);
}
