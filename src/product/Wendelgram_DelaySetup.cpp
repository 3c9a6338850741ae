/*
 * Turns the parameter cells, the tempo and a colour into the plain numbers one block runs on. A
 * block first holds its cells to their declared ranges with readSettings, then derives the tape's
 * speeds and times with tapeTiming, and passes those times with the slewed saturation to
 * colourStage for gains, cutoffs and follower times. That order matters, because the colour
 * depends on the tape's base time and delay time. Beyond the range table, built once, nothing here
 * keeps state between calls.
 */
#include "product/Wendelgram_DelaySetup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/dsp/AM_math.h"

namespace Wendelgram_delay {

using AM_math::clamp;
using AM_math::fromDecibels;
using AM_math::toDecibels;

namespace {

// The cells are read through loadCell: a host may set a parameter from another thread while this reads.

// The declared ranges by key, looked up once (when the library loads): the settings are read on every
// block, and a lookup through the parameter tables costs more than the rest of the reading.
const std::array<DelayParameterRange, kNumDelayParameters>& ranges() {
    // Being local to the function, the table is built on the first call, so a caller that runs
    // during static initialisation also finds it complete.
    static const auto table = [] {
        std::array<DelayParameterRange, kNumDelayParameters> r{};
        for (int32_t key = 0; key < kNumDelayParameters; ++key)
            r[static_cast<std::size_t>(key)] = delayParameterRange(static_cast<DelayKey>(key));
        return r;
    }();
    return table;
}

// Nothing reads this reference; it forces the table to be built at load, so that the first block
// does not pay for it.
[[maybe_unused]] const auto& rangesAtLoad = ranges();

DelayParameterRange range(DelayKey key) {
    return ranges()[static_cast<std::size_t>(key)];
}

// The cell's value held to the declared range of `key`; a NaN reads as the minimum.
float held(const float& cell, DelayKey key) {
    const DelayParameterRange r = range(key);
    return clamp(loadCell(cell), r.minimum, r.maximum);
}

// The cell held to the range and scaled to 0 ... 1 of its maximum (a percentage to a fraction).
float fraction(const float& cell, DelayKey key) {
    // The minimum is not subtracted: with a range of -100 to 100, a cell of -50 gives -0.5, not
    // 0.25.
    return held(cell, key) / range(key).maximum;
}

// One of the options of stepped `key`, numbered from its minimum 0.
template <class Enum> Enum option(const int32_t& cell, DelayKey key) {
    // The maximum is itself a valid option, hence the 1. With a maximum of 3 there are four
    // options; a cell of 7 reads as 3 and one of -1 as 0. The block indexes its routing and
    // ducking tables with the result unchecked.
    const auto count = static_cast<int32_t>(range(key).maximum) + 1;
    return static_cast<Enum>(std::clamp(loadCell(cell), 0, count - 1));
}

// A switch cell: on above 0.
bool on(const int32_t& cell) {
    return loadCell(cell) > 0;
}

} // namespace

Settings readSettings(const DelayParamBlock& p, const DelayVoice& voice) {
    const DelayParameterRange colourRange = range(DelayKey::Colour);
    Settings s;
    // Taken from the voice, not from the cell, as is the quality below: selectTape may be holding
    // a change back until the wet signal has faded. It must therefore have run first, since a
    // fresh voice holds a negative index here.
    s.timeBase = voice.tapeTimeBase;
    s.delayRate = held(p.delayRate, DelayKey::DelayRate);
    s.keyControl = on(p.keyControl);
    s.tapLeft = fraction(p.tapLeft, DelayKey::TapLeft);
    s.tapRight = fraction(p.tapRight, DelayKey::TapRight);
    s.lfoTarget = option<LfoTarget>(p.lfoTarget, DelayKey::LfoTarget);
    s.lfoDepth = fraction(p.lfoDepth, DelayKey::LfoDepth);
    s.lfoDepthDynamics = fraction(p.lfoDepthDynamics, DelayKey::LfoDepthDynamics);
    s.regeneration = fraction(p.regeneration, DelayKey::Regeneration);
    s.invertFeedback = on(p.invertFeedback);
    s.brightness = fraction(p.brightness, DelayKey::Brightness);
    s.saturation = fraction(p.saturation, DelayKey::Saturation);
    s.colourPosition = (held(p.colour, DelayKey::Colour) - colourRange.minimum) /
                       (colourRange.maximum - colourRange.minimum);
    s.floorLow = !on(p.floor);
    s.duckingMode = option<DuckingMode>(p.duckingMode, DelayKey::DuckingMode);
    s.duckOutput = on(p.duckingTarget);
    s.duckingThreshold = held(p.duckingThreshold, DelayKey::DuckingThreshold);
    s.routingIn = option<RoutingIn>(p.routingIn, DelayKey::RoutingIn);
    s.routingFeedback = option<RoutingFeedback>(p.routingFeedback, DelayKey::RoutingFeedback);
    s.width = fraction(p.stereoWidth, DelayKey::StereoWidth);
    s.mix = fraction(p.mix, DelayKey::Mix);
    s.inputGain = held(p.inputGain, DelayKey::InputGain);
    s.outputGain = held(p.outputGain, DelayKey::OutputGain);
    s.bypass = on(p.bypass);
    s.freeze = on(p.freeze);
    s.quality = voice.tapeQuality;
    return s;
}

double usableTempo(double tempo) {
    // tapeTiming divides by the tempo, so zero, negative, infinite and NaN values must not get
    // through.
    return std::isfinite(tempo) && tempo > 0.0 ? tempo : kDefaultTempo;
}

TapeTiming tapeTiming(const TimeBaseEntry& entry, double tempo, float octaves, int32_t factor) {
    // The entry's fraction counts whole notes when synced and seconds otherwise. An unsynced entry
    // of 0.5 with a tape length of 1000 has a base speed of 2000 units per second; one octave up
    // makes it 4000 and the delay 0.25 s, if the speed limits allow it.
    const double wholeNote = entry.synced ? kSecondsPerWholeNoteAt1Bpm / tempo : 1.0;
    const double baseTime = entry.fraction * wholeNote;
    const double baseSpeed = entry.tapeLength / baseTime;
    const double speed =
        std::clamp(std::exp2(static_cast<double>(octaves)) * baseSpeed, kMinTapeSpeed, kMaxTapeSpeed);
    TapeTiming t;
    t.ringLength = entry.tapeLength * kEntriesPerUnit * factor;
    t.baseTime = static_cast<float>(baseTime);
    t.baseSpeed = static_cast<float>(baseSpeed);
    t.speed = static_cast<float>(speed);
    // Uses the limited speed, so this is the time really reached. The oversampling factor scales
    // ring length and writing speed alike and so leaves the delay time unchanged.
    t.delayTime = static_cast<float>(entry.tapeLength / speed);
    t.writingSpeed = static_cast<float>(speed * kEntriesPerUnit * factor);
    return t;
}

float tapeOctaves(float delayRate, std::optional<double> key) {
    const float octaves = delayRate * kOctavesPerRatePercent;
    if (!key) return octaves;
    // The key may be fractional after retuning. Each 12 semitones above the centre key add one
    // octave, and the sum with the rate is limited again below; without a key the rate alone is
    // returned unlimited.
    const float semitones =
        clamp(static_cast<float>(*key) - kCentreKey, -kKeyRangeSemitones, kKeyRangeSemitones);
    return clamp(octaves + semitones / 12.0f, -kMaxPitchOctaves, kMaxPitchOctaves);
}

float settingsDelayTime(const DelayParamBlock& p, int32_t key) {
    const int32_t timeBase = std::clamp(loadCell(p.timeBase), 0, kNumTimeBaseEntries - 1);
    const std::optional<double> heldKey = on(p.keyControl) ? std::optional<double>(key) : std::nullopt;
    const float octaves = tapeOctaves(held(p.delayRate, DelayKey::DelayRate), heldKey);
    // With no voice or host tempo at hand, synced entries are timed at the default tempo. The
    // factor of 1 has no effect on the delay time.
    return tapeTiming(kTimeBaseTable[timeBase], kDefaultTempo, octaves, 1).delayTime;
}

float resonanceBend(float q) {
    // The polynomial gives about 0.622 at q = 0.5 and 0.998 just below 0.707, so it meets the
    // constant 1 almost without a step.
    return q < 0.707f ? (0.815f * q + 0.83f) * q + 0.0035f : 1.0f;
}

// Regeneration boost in percent for delay time `seconds`: piecewise linear over log10(T) + 3 (0 ... 3)
// through the colour's values at 1 ms, 10 ms, 100 ms and 1 s, the last segment steepened by 1.41.
float regenerationBoost(const Wendelgram_Color& colour, float seconds) {
    // For example, 20 ms gives x = 1.3, which lies 30 % of the way from the 10 ms value to the 100
    // ms value. Times outside 1 ms to 1 s take the end values.
    const float x = clamp(std::log10(seconds) + 3.0f, 0.0f, 3.0f);
    if (x < 1.0f)
        return colour.regenerationBoost1ms + (colour.regenerationBoost10ms - colour.regenerationBoost1ms) * x;
    if (x < 2.0f)
        return colour.regenerationBoost10ms +
               (colour.regenerationBoost100ms - colour.regenerationBoost10ms) * (x - 1.0f);
    // The steepened segment reaches the 1 s value at x = 2.71, about 0.51 s, and the minimum holds
    // it there for longer delays.
    return colour.regenerationBoost100ms +
           (colour.regenerationBoost1s - colour.regenerationBoost100ms) * std::min((x - 2.0f) * 1.41f, 1.0f);
}

// DelayBlock::run reuses the last result while its inputs are unchanged, so the result may depend
// on these arguments only; a new input must also join the memo's comparison.
ColourStage colourStage(const Wendelgram_Color& colour, float saturation, float oversampledRate,
                        float baseTime, float delayTime, float regeneration, bool floorLow) {
    ColourStage s;
    // A saturation of 0.25 gives h = 0.5, h2 = 0.25 and h4 = 0.71: h4 is the square root of h, not
    // its fourth power. Most values below blend from a neutral setting at h = 0 to the colour's
    // own at h = 1.
    const float h = clamp(std::sqrt(saturation), 0.0f, 1.0f);
    const float h2 = h * h;
    const float h4 = std::sqrt(h);

    const float driveDb = h * colour.drive;
    s.drive = fromDecibels(driveDb);
    const float db1 = driveDb * colour.driveShare / 100.0f;
    s.scopeScale = 1.0f / fromDecibels(db1);

    // White noise of fixed amplitude spreads its power up to half the rate, so the amplitude grows
    // with the root of the rate to keep the level within the audible band.
    const float co = std::sqrt(oversampledRate / kColourReferenceRate);
    const float floorGain = floorLow ? kFloorLowGain : 1.0f;
    const float noise = co *
                        fromDecibels((colour.noiseAtFullSaturation - colour.noiseAtZeroSaturation) * h4 +
                                     db1 + colour.noiseAtZeroSaturation) *
                        floorGain;
    s.signalNoise = noise * colour.signalNoiseShare / 100.0f;
    s.constantNoise = noise * (1.0f - colour.signalNoiseShare / 100.0f);
    s.hissLevel = co * fromDecibels(db1 - 120.0f + 30.0f * h) * floorGain;
    s.flutterAmount = co * colour.flutterAmount / 100.0f;

    const float mA = std::min(colour.playbackLowpassResonance / 100.0f, kMinResonanceA);
    float resonanceA = mA + (colour.playbackLowpassResonance / 100.0f - mA) * h4;
    const float mB = std::min(colour.recordHighpassResonance / 100.0f, 0.15f);
    s.resonanceB = mB + (colour.recordHighpassResonance / 100.0f - mB) * h4;
    // A resonance r means Q = 1 / (2 - 2r), so 0.5 gives a Q of 1, and r must stay below 1.
    const float qA = 1.0f / (2.0f - 2.0f * resonanceA);
    const float qB = 1.0f / (2.0f - 2.0f * s.resonanceB);
    if (resonanceA > kMinResonanceA) {
        // Raises Q relative to 0.707 to the power of four times the base time, then converts back
        // to a resonance. With Q = 1.414 (r = 0.646), a base time of 0.25 s returns 0.646 and
        // 0.125 s gives Q = 1 and r = 0.5. Longer times cannot exceed the blended resonance.
        const float exponent = clamp(AM_math::fastLog2(qA / 0.707f) * 4.0f * baseTime, -100.0f, 100.0f);
        const float r = 1.0f - 0.5f / (0.707f * AM_math::fastExp2(exponent));
        resonanceA = r > kMinResonanceA ? std::min(r, resonanceA) : kMinResonanceA;
    }
    s.resonanceA = resonanceA;
    // Cutoffs are stored as log2 of Hz, so this is a distance in octaves, held at 0 when the
    // filters would cross. It uses the Q from before the base time reduced the resonance.
    s.sigma = std::max(0.0f, colour.playbackLowpassCutoff + AM_math::fastLog2(resonanceBend(qA)) +
                                 AM_math::fastLog2(resonanceBend(qB)) - colour.recordHighpassCutoff);
    s.lambda = colour.playbackLowpassCutoff - AM_math::fastLog2(kBrightnessFloorHz);
    s.filterA = AM_math::fastExp2(colour.playbackLowpassCutoff);
    s.tracking = colour.speedTracking / 100.0f;
    s.filterB = AM_math::fastExp2(colour.recordHighpassCutoff);

    s.regeneration = regeneration * (1.0f + regenerationBoost(colour, delayTime) / 100.0f);

    // At h2 = 0 the level is just the headroom; at 1 the headroom cancels out and leaves the drive
    // share plus the colour's offset.
    s.playbackLevel =
        fromDecibels((db1 + colour.playbackLevelOffset - kSaturatorHeadroomDb) * h2 + kSaturatorHeadroomDb);
    s.playbackBlend = kPlaybackBlendBase + 0.8f * 0.01f * colour.playbackSaturatorBlend * h2;
    s.recordLevel =
        fromDecibels((db1 + colour.recordLevelOffset - kSaturatorHeadroomDb) * h2 + kSaturatorHeadroomDb);
    s.recordBlend = h2 * colour.recordSaturatorBlend / 100.0f;
    s.saturatorOffset = colour.saturatorOffset;
    s.clipThreshold = fromDecibels(
        std::min(toDecibels(s.playbackLevel) - kSaturatorHeadroomDb - toDecibels(s.playbackBlend),
                 toDecibels(s.recordLevel) - kSaturatorHeadroomDb - toDecibels(s.recordBlend)));

    s.companderDepth = (colour.companderDepth / 100.0f - 1.0f) * h2 + 1.0f;
    s.recordThreshold = fromDecibels(colour.recordCompanderThreshold);
    s.playbackThreshold = fromDecibels(colour.playbackCompanderThreshold);
    s.playbackKnee = fromDecibels(colour.playbackCompanderKnee);
    // The colour stores log2 of microseconds: 10 means 1.024 ms at full saturation, about 50.5 ms
    // at h = 0.5 and 100 ms at zero.
    s.attackMs = (AM_math::fastExp2(colour.companderAttack) / 1000.0f - 100.0f) * h + 100.0f;
    s.releaseMs = (AM_math::fastExp2(colour.companderRelease) / 1000.0f - 100.0f) * h + 100.0f;
    s.followerSkew = AM_math::fastExp2(colour.followerSkew / 100.0f);

    s.shelfFrequency = AM_math::fastExp2(colour.highShelfFrequency);
    s.shelfK = 100.0f / colour.highShelfQ;
    s.shelfAmplitude = shelfAmplitude(h * colour.highShelfGain);
    // Only a boost is offset: 6 dB at h = 0.5 gives a gain of -3 dB, while a shelf that cuts
    // leaves the gain at 1.
    s.shelfCut = fromDecibels(-std::max(h * colour.highShelfGain, 0.0f));
    s.newInputFiltered = colour.newInputFiltered / 100.0f;

    const float mL = std::min(colour.recordLowpassResonance / 100.0f, 0.4f);
    s.recordLowpass = AM_math::fastExp2(colour.recordLowpassCutoff);
    s.recordResonance = mL + (colour.recordLowpassResonance / 100.0f - mL) * h;
    s.lowShelfFrequency = AM_math::fastExp2(colour.lowShelfFrequency);
    s.lowShelfQ = colour.lowShelfQ / 100.0f;
    s.lowShelfGain = colour.lowShelfGain;
    s.shelfCompensation = colour.lowShelfGain > 0.0f ? fromDecibels(-colour.lowShelfGain) : 1.0f;
    s.hissFrequency = AM_math::fastExp2(colour.hissCutoff);
    s.hissResonance = colour.hissResonance / 100.0f;
    s.flutterFrequency = AM_math::fastExp2(colour.flutterCutoff);
    s.selfLimit = fromDecibels(-(72.0f * h + 24.0f));
    return s;
}

float mixCurve(float m) {
    // The halves mirror each other and meet at 0.5. m must lie within 0 to 1, as startRamps takes
    // the roots of the result and of its complement, whose squares then sum to 1.
    if (m < 0.5f) return 0.5f * std::pow(2.0f * m, kMixExponent);
    return 1.0f - 0.5f * std::pow(2.0f * (1.0f - m), kMixExponent);
}

float levelMeter(float level) {
    return clamp((toDecibels(level) + kLevelMeterFloorDb) / kLevelMeterRangeDb, 0.0f, 1.0f);
}

float clipMeter(const Wendelgram_ClipMeter& meter) {
    const float value = clamp(meter.displayDecibels() / kClipMeterRangeDb, 0.0f, 1.0f);
    return value > 0.0f && value < kClipMeterLift ? value + kClipMeterLift : value;
}

double onePoleCoefficient(double hz, double rate) {
    // The step a one-pole smoother takes towards its target per sample: 1000 Hz at a rate of 48000
    // gives 0.123. The rate must be the one the smoother is run at, host or oversampled.
    return 1.0 - std::exp(-2.0 * std::numbers::pi * hz / rate);
}

} // namespace Wendelgram_delay
