#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "product/Wendelgram_Color.h"
#include "product/Wendelgram_ColourStage.h"
#include "product/Wendelgram_DelayFilters.h"
#include "product/Wendelgram_DelayLanes.h"
#include "product/Wendelgram_DelayParameters.h"
#include "product/Wendelgram_DelayVoice.h"

// The delay's per-block set-up, apart from rendering: the parameter block read and held to the parameters'
// ranges, the tape's timing, what the colour record and the saturation give for one block, the mix law, the
// meter scales and the playback filters' control-rate tuning. [audio thread] Pure functions: no allocation,
// no lock.
namespace Wendelgram_delay {

// Tape.
constexpr int32_t kEntriesPerUnit = 4;      // ring entries per tape-length unit and oversampling step
constexpr double kMaxTapeSpeed = 1000000.0; // tape-length units per second
constexpr double kMinTapeSpeed = 1.0;       // keeps the delay time finite at absurdly slow tempi
constexpr double kSecondsPerWholeNoteAt1Bpm = 240.0;
constexpr float kOctavesPerRatePercent = 0.02f; // "Delay Rate" -100 ... 100: -2 ... +2 octaves
constexpr float kCentreKey = 60.0f;
constexpr float kKeyRangeSemitones = 24.0f;
constexpr float kMaxPitchOctaves = 4.0f;
constexpr float kPitchWheelOctaves = 1.0f / 6.0f;
constexpr const char* kPitchWheelSourceName = "PitchW";
constexpr float kScopeStepsPerPass = 512.0f;

// Modulation.
constexpr int32_t kLongTapeUnits = 1024; // longer tapes get proportionally less LFO rate modulation
constexpr float kRatePlusScale = 2.0f;

// Colour stage.
constexpr float kColourReferenceRate = 88200.0f;
constexpr float kFloorLowGain = 0.015848933f; // -36 dB
constexpr float kFilterCeiling = 0.49f;       // of the rate
constexpr float kRetuneMargin = 0.99f;
constexpr float kMinResonanceA = 0.3f;
constexpr float kResonanceTrackingHz = 10000.0f; // per oversampling step
constexpr float kBrightnessFloorHz = 250.0f;
constexpr float kFlutterResonance = 0.05f;
constexpr float kFlutterCrossBlend = 0.2f;
constexpr float kFlutterDepth = 0.75f;
constexpr float kPlaybackBlendBase = 0.2f;
constexpr float kSaturatorHeadroomDb = 12.0f;
constexpr float kMixExponent = 1.414f;

// Smoothers and followers.
constexpr double kMuteHz = 100.0;
constexpr double kTapOffsetHz = 10.0;
constexpr double kFeedbackMatrixHz = 10.0;
constexpr double kRecordSignalHz = 50.0;
constexpr double kMaxRecordSignalCutoff = 0.4; // of the rate
constexpr double kModulationHz = 100.0;
constexpr double kLfoDisplayHz = 1.0;
constexpr double kMinFreezeHz = 10.0;
constexpr double kMaxFreezeHz = 200.0;
constexpr float kLevelAttackSeconds = 0.001f;
constexpr float kLevelReleaseSeconds = 0.5f;
constexpr float kClipHoldSeconds = 0.2f;
constexpr float kScopeFollowerMs = 50.0f;
constexpr double kFadeOutFloor = 0.000001;
constexpr float kFreezeSnap = 0.001f;

// Meters.
constexpr float kLevelMeterFloorDb = 48.0f;
constexpr float kLevelMeterRangeDb = 60.0f;
constexpr float kClipMeterRangeDb = 12.0f;
constexpr float kClipMeterLift = 0.1f;
constexpr float kCompressorMeterRangeDb = 36.0f;

enum class LfoTarget : int32_t { Rate, RatePlus, TapPosition, Amplitude };
enum class DuckingMode : int32_t { Off, Fast, Medium, Slow };
enum class RoutingIn : int32_t { Stereo, Cross, Mono, MonoLeft, MonoRight };
enum class RoutingFeedback : int32_t { Stereo, Cross, Mix };

// The parameter block as read once per block, held to the parameters' ranges (a NaN reads as the
// minimum) and scaled to the units the signal path uses.
struct Settings {
    int32_t timeBase;
    float delayRate; // -100 ... 100
    bool keyControl;
    float tapLeft; // 0 ... 1
    float tapRight;
    LfoTarget lfoTarget;
    float lfoDepth;         // 0 ... 1
    float lfoDepthDynamics; // -1 ... 1
    float regeneration;     // 0 ... 1
    bool invertFeedback;
    float brightness;     // -1 ... 1
    float saturation;     // 0 ... 1
    float colourPosition; // 0 ... 1
    bool floorLow;
    DuckingMode duckingMode;
    bool duckOutput;        // "Ducking Target" "Out Amp"
    float duckingThreshold; // dB
    RoutingIn routingIn;
    RoutingFeedback routingFeedback;
    float width;      // 0 ... 1
    float mix;        // 0 ... 1
    float inputGain;  // dB
    float outputGain; // dB
    bool bypass;
    bool freeze;
    int32_t quality;
};

// "Time Base" and "Quality" are the ones the tape runs at (see selectTape).

// The parameter block held to the parameters' ranges (a NaN reads as the minimum) and scaled; "Time Base"
// and "Quality" are the ones the tape runs at (see selectTape).
Settings readSettings(const DelayParamBlock& p, const DelayVoice& voice);

// A tempo the host did not give (not finite, or not above 0) counts as 120 BPM.
double usableTempo(double tempo);

// Ring length, speeds and times of the tape for one block.
struct TapeTiming {
    int32_t ringLength; // n entries
    float baseTime;     // B, seconds per pass at pitch 0
    float baseSpeed;    // u, tape-length units per second at pitch 0
    float speed;        // v, shown by "SRMet"
    float delayTime;    // T, seconds per pass, shown by "TimeMet"
    float writingSpeed; // ring entries per second
};

// The tape's timing for the Time Base entry at `tempo`, pitched by `octaves`, at oversampling `factor`.
TapeTiming tapeTiming(const TimeBaseEntry& entry, double tempo, float octaves, int32_t factor);

// The tape's pitch in octaves for "Delay Rate" `delayRate` (-100 ... 100) and, with "Key Control" on, the
// held key `key` (retuned, in semitones; 60 keeps the pitch), held to two octaves either way and the whole
// to four. The pitch wheel adds to this.
float tapeOctaves(float delayRate, std::optional<double> key);

// The delay time in seconds that "Time Base", "Delay Rate" and "Key Control" in `p` give with `key` held
// and the pitch wheel at rest, at the tempo a block takes from a host that names none: what the first
// block runs at (a synced Time Base follows the host's tempo from then on). [any thread]
float settingsDelayTime(const DelayParamBlock& p, int32_t key);

// The playback filters' bend over the flanks of f(q) = 0.815 q^2 + 0.83 q + 0.0035 below q = 0.707.
float resonanceBend(float q);

// Regeneration boost in percent for delay time `seconds`: piecewise linear over log10(T) + 3 (0 ... 3)
// through the colour's values at 1 ms, 10 ms, 100 ms and 1 s, the last segment steepened by 1.41.
float regenerationBoost(const Wendelgram_Color& colour, float seconds);

// The colour stage of one block from the colour record at the current position and the slewed saturation
// (0 ... 1), at the oversampled rate, for the tape's base and current delay time.
ColourStage colourStage(const Wendelgram_Color& colour, float saturation, float oversampledRate,
                        float baseTime, float delayTime, float regeneration, bool floorLow);

// The mix law: m < 0.5: 0.5 (2m)^1.414, else 1 - 0.5 (2 (1 - m))^1.414.
float mixCurve(float m);

// The level meters' scale: -48 dB ... +12 dB to 0 ... 1.
float levelMeter(float level);

// The clip meters' scale: 0 ... 12 dB over, lifted to at least 0.1 once anything shows.
float clipMeter(const Wendelgram_ClipMeter& meter);

// One-pole coefficient for a cutoff in Hz: 1 - exp(-2 pi f / rate).
double onePoleCoefficient(double hz, double rate);

// The playback filters at control rate, per lane {tape left, tape right, new input left, new input right}:
// filter A (low-pass) and the high shelf follow each side's writing speed, filter B (high-pass, lanes 0 and
// 1) the brightness.
struct PlaybackFilters {
    SvfCoefficients lowpassA;
    SvfCoefficients shelf;
    SvfCoefficients highpassB;
    float cutoffB; // Hz, the cutoff highpassB is tuned to
};

// What the playback filters' tuning needs for one block.
struct PlaybackTuner {
    float filterA; // Hz
    float tracking;
    float lambda;
    float resonanceA;
    float filterB; // Hz
    float sigma;
    float kB;
    float shelfFrequency; // Hz
    float shelfScale;     // sqrt(A)
    float shelfK;
    float ceiling;           // 0.49 R
    float piOverRate;        // pi / R
    float resonanceTracking; // Hz at which filter A's resonance has fallen to its floor

    // `ratio` is the tape speed over each side's writing speed and `writing` those speeds, both
    // {left, right, left, right}; `brightness` -1 ... 1. The tangents of the four side frequencies
    // {A left, A right, shelf left, shelf right} are taken at once. Filter B's cutoff moves only with the
    // brightness and the cap: when it equals `knownCutoffB`, for which `knownB` was tuned (the control step
    // before, in a loop), those coefficients are given again instead of taking the tangent once more (the
    // same value makes the same coefficients). A NaN `knownCutoffB` equals nothing.
    PlaybackFilters tune(AM_Vec4 ratio, AM_Vec4 writing, float brightness,
                         float knownCutoffB = std::numeric_limits<float>::quiet_NaN(),
                         const SvfCoefficients& knownB = {}) const {
        const float beta = AM_math::clamp(brightness, -1.0f, 1.0f);
        const AM_Vec4 shifts =
            AM_math::fastExp2(AM_Vec4{std::min(beta, 0.0f) * lambda, sigma * std::max(beta, 0.0f), 0, 0});
        const AM_Vec4 tracked = filterA * shifts[0] * (tracking * ratio + (1.0f - tracking));
        const float cap = kRetuneMargin * std::min((writing[0] + writing[1]) * 0.125f, ceiling);
        const AM_Vec4 zero = _mm_setzero_ps();
        const AM_Vec4 cutoffs =
            AM_vec4::clamp(joinPairs(tracked, shelfFrequency * ratio), zero, AM_vec4::splat(cap));
        const float cutoffB = AM_math::clamp(filterB * shifts[1], 0.0f, cap);
        const AM_Vec4 tangents = tanQuadrant(cutoffs * piOverRate);

        const AM_Vec4 c = AM_vec4::clamp(cutoffs / resonanceTracking, zero, AM_vec4::splat(1.0f));
        const AM_Vec4 resonance =
            AM_vec4::min(AM_vec4::splat(resonanceA), resonanceA - (resonanceA - kMinResonanceA) * c * c);
        const AM_Vec4 g = tangents * AM_Vec4{1.0f, 1.0f, shelfScale, shelfScale};
        const AM_Vec4 k = joinPairs(2.0f - 2.0f * resonance, AM_vec4::splat(shelfK));
        const SvfCoefficients both = svfCoefficients(g, k);
        PlaybackFilters out;
        out.lowpassA = {lowPairs(both.g), lowPairs(both.k), lowPairs(both.a1), lowPairs(both.a2)};
        out.shelf = {highPairs(both.g), highPairs(both.k), highPairs(both.a1), highPairs(both.a2)};
        out.cutoffB = cutoffB;
        out.highpassB =
            cutoffB == knownCutoffB
                ? knownB
                : svfCoefficients(tanQuadrant(AM_vec4::splat(cutoffB * piOverRate)), AM_vec4::splat(kB));
        return out;
    }
};

} // namespace Wendelgram_delay
