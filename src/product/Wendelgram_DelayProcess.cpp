#include "product/Wendelgram_DelayProcess.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include <xmmintrin.h>

#include "AudioModulesFrame/AM_FastRandom.h"
#include "AudioModulesFrame/AM_IAudioEngine.h"
#include "AudioModulesFrame/AM_ModuleEntry.h"
#include "AudioModulesFrame/AM_Polyphase.h"
#include "AudioModulesFrame/AM_RenderContext.h"
#include "AudioModulesFrame/AM_Vec4.h"
#include "AudioModulesFrame/AM_math.h"
#include "ObjectLibrary/AM_MTSClient.h"
#include "product/Wendelgram_Delay.h"

namespace {

using AM_math::clamp;
using AM_math::fromDecibels;
using AM_math::toDecibels;

constexpr float kPi = std::numbers::pi_v<float>;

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
constexpr float kSaturatorLimit = 64.0f; // |x'| beyond this saturates to +-1 in float anyway
constexpr float kSaturatorCubic = 0.16489087f;
constexpr float kSaturatorQuintic = 0.00985468f;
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

// -------------------------------------------------------------------------------------------------------
// Four-lane helpers. A "pair" is a stereo value in lanes 0 and 1; what lanes 2 and 3 hold then does not
// matter.

[[gnu::always_inline]] inline AM_Vec4 lowPairs(AM_Vec4 v) { // {v0, v1, v0, v1}
    return _mm_movelh_ps(v, v);
}
[[gnu::always_inline]] inline AM_Vec4 highPairs(AM_Vec4 v) { // {v2, v3, v2, v3}
    return _mm_movehl_ps(v, v);
}
[[gnu::always_inline]] inline AM_Vec4 joinPairs(AM_Vec4 low, AM_Vec4 high) { // {low0, low1, high0, high1}
    return _mm_movelh_ps(low, high);
}
[[gnu::always_inline]] inline AM_Vec4 swapWithinPairs(AM_Vec4 v) { // {v1, v0, v3, v2}
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
}
[[gnu::always_inline]] inline AM_Vec4 loadPair(const float* p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}
[[gnu::always_inline]] inline void storePair(float* p, AM_Vec4 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
}

// 1 / x per lane from the processor's reciprocal estimate refined by one Newton step (within 3e-7), for
// denominators that are positive and finite.
[[gnu::always_inline]] inline AM_Vec4 reciprocal(AM_Vec4 x) {
    const AM_Vec4 r = _mm_rcp_ps(x);
    return r * (2.0f - x * r);
}

// sin x for 0 <= x <= pi/2 from its Taylor series up to x^11 (error below 6e-8).
AM_Vec4 sinQuadrant(AM_Vec4 x) {
    const AM_Vec4 x2 = x * x;
    AM_Vec4 p = AM_vec4::splat(-2.5052108e-8f);
    p = p * x2 + 2.7557319e-6f;
    p = p * x2 - 1.9841270e-4f;
    p = p * x2 + 8.3333333e-3f;
    p = p * x2 - 1.6666667e-1f;
    return x + x * x2 * p;
}

// tan x for 0 <= x < pi/2 as sin x / sin(pi/2 - x), which keeps its relative accuracy up to pi/2.
AM_Vec4 tanQuadrant(AM_Vec4 x) {
    return sinQuadrant(x) / sinQuadrant(kPi / 2.0f - x);
}

// Coefficients of the trapezoidal state-variable filter (see AM_Polyphase::setupFilter), per lane. The
// step needs no a3: a2 s1 + a3 (x - s2) is g times the band output.
struct SvfCoefficients {
    AM_Vec4 g{};
    AM_Vec4 k{};
    AM_Vec4 a1{};
    AM_Vec4 a2{};
};

SvfCoefficients svfCoefficients(AM_Vec4 g, AM_Vec4 k) {
    const AM_Vec4 a1 = 1.0f / (1.0f + g * (g + k));
    return {g, k, a1, g * a1};
}

SvfCoefficients svfCoefficients(const AM_Polyphase::StateVariableFilter& filter) {
    return {AM_vec4::splat(filter.g), AM_vec4::splat(filter.k), AM_vec4::splat(filter.a1),
            AM_vec4::splat(filter.a2)};
}

struct SvfOutputs {
    AM_Vec4 band;
    AM_Vec4 low;
};

[[gnu::always_inline]] inline SvfOutputs svfStep(SvfState& state, AM_Vec4 x, const SvfCoefficients& c) {
    const AM_Vec4 band = c.a1 * state.s1 + c.a2 * (x - state.s2);
    const AM_Vec4 low = state.s2 + c.g * band;
    state.s1 = 2.0f * band - state.s1;
    state.s2 = 2.0f * low - state.s2;
    return {band, low};
}

// One output of a state-variable filter step as a linear form of the step's input and the two states
// before the step: x * in + s1 * state.s1 + s2 * state.s2. The filters on the path from the tape read to
// the tape write take their outputs this way, two operations after their input, while svfStep (whose
// outputs are the same) moves their states.
struct SvfOutputForm {
    AM_Vec4 x{};
    AM_Vec4 s1{};
    AM_Vec4 s2{};

    // The part that does not depend on the input.
    [[gnu::always_inline]] AM_Vec4 rest(const SvfState& state) const { return s1 * state.s1 + s2 * state.s2; }
};

// low = s2 + a2 s1 + a3 (in - s2), with a3 = g a2.
SvfOutputForm lowOutput(const SvfCoefficients& c) {
    const AM_Vec4 a3 = c.g * c.a2;
    return {a3, c.a2, 1.0f - a3};
}

// in - k band - low, with band = a1 s1 + a2 (in - s2).
SvfOutputForm highOutput(const SvfCoefficients& c) {
    const AM_Vec4 a3 = c.g * c.a2;
    const AM_Vec4 through = 1.0f - c.k * c.a2 - a3;
    return {through, -(c.k * c.a1 + c.a2), -through};
}

// A shelf: the state-variable structure with its outputs mixed as dry * x + band * b + low * l.
struct ShelfFilter {
    SvfCoefficients svf;
    AM_Vec4 dry{};
    AM_Vec4 band{};
    AM_Vec4 low{};

    [[gnu::always_inline]] AM_Vec4 process(SvfState& state, AM_Vec4 x) const {
        const SvfOutputs out = svfStep(state, x, svf);
        return dry * x + band * out.band + low * out.low;
    }

    // dry * in + band * (a1 s1 + a2 (in - s2)) + low * (s2 + a2 s1 + a3 (in - s2)) as a linear form.
    SvfOutputForm outputForm() const {
        const AM_Vec4 a3 = svf.g * svf.a2;
        return {dry + band * svf.a2 + low * a3, band * svf.a1 + low * svf.a2,
                low * (1.0f - a3) - band * svf.a2};
    }
};

// A = 10^(dB / 40), the shelves' amplitude.
float shelfAmplitude(float decibels) {
    return std::pow(10.0f, decibels / 40.0f);
}

ShelfFilter lowShelf(float tanValue, float q, float decibels) {
    const float a = shelfAmplitude(decibels);
    const float k = 1.0f / q;
    ShelfFilter shelf;
    shelf.svf = svfCoefficients(AM_vec4::splat(tanValue / std::sqrt(a)), AM_vec4::splat(k));
    shelf.dry = AM_vec4::splat(1.0f);
    shelf.band = AM_vec4::splat(k * (a - 1.0f));
    shelf.low = AM_vec4::splat(a * a - 1.0f);
    return shelf;
}

// The output mix of the high shelf; its tuning changes at control rate.
void setHighShelfMix(ShelfFilter& shelf, float a, float k) {
    shelf.dry = AM_vec4::splat(a * a);
    shelf.band = AM_vec4::splat(k * (1.0f - a) * a);
    shelf.low = AM_vec4::splat(1.0f - a * a);
}

// p / sqrt(p^2 + 1) from the reciprocal square-root estimate refined by one Newton step (within 3e-7).
[[gnu::always_inline]] inline AM_Vec4 softClip(AM_Vec4 p) {
    const AM_Vec4 s = p * p + 1.0f;
    const AM_Vec4 r = _mm_rsqrt_ps(s);
    return p * r * (1.5f - 0.5f * s * r * r);
}

// The soft saturator's curve y = p / sqrt(p^2 + 1), p = x + 0.16489087 x^3 + 0.00985468 x^5, per lane at
// x = in * scale + bias held to +-64. The saturators lie on the path from the tape read to the tape write
// that each sample has to run through, so the polynomial is evaluated as x + x^3 (c3 + c5 x^2), which
// needs fewer steps one after another than nested multiplication.
[[gnu::always_inline]] inline AM_Vec4 saturatorCurve(AM_Vec4 in, AM_Vec4 scale, AM_Vec4 bias) {
    const AM_Vec4 x = _mm_min_ps(_mm_max_ps(in * scale + bias, AM_vec4::splat(-kSaturatorLimit)),
                                 AM_vec4::splat(kSaturatorLimit));
    const AM_Vec4 x2 = x * x;
    return softClip(x + x * x2 * (kSaturatorCubic + x2 * kSaturatorQuintic));
}

// The playback and tap compander's gain for follower levels e: 1 + (J - 1) ((g5 + e) / (e / g6 + 1) - 1),
// written 1 + (J - 1) ((g5 + e) g6 / (e + g6) - 1) with 1 / (e + g6) given. J and g5 + 1 are lanes 2
// and 3 of `stored`.
[[gnu::always_inline]] inline AM_Vec4 expanderGain(AM_Vec4 e, AM_Vec4 inverseDenominator, AM_Vec4 stored,
                                                   float knee) {
    const AM_Vec4 depth = AM_vec4::broadcast<2>(stored);
    const AM_Vec4 threshold = AM_vec4::broadcast<3>(stored) - 1.0f;
    return 1.0f + (depth - 1.0f) * ((threshold + e) * knee * inverseDenominator - 1.0f);
}

// The compander values stored with an entry {sample, drive - 1, depth, threshold + 1}, in lanes 2 and 3;
// an entry recorded before anything was (a stored value below 1) takes the current ones.
[[gnu::always_inline]] inline AM_Vec4 storedCompander(AM_Vec4 entry, AM_Vec4 current) {
    const AM_Vec4 recorded = _mm_cmpge_ps(entry, AM_vec4::splat(1.0f));
    return _mm_or_ps(_mm_and_ps(recorded, entry), _mm_andnot_ps(recorded, current));
}

// Four numbers of the shared random sequence in [-1, 1) from the words drawn for them, lane by lane the
// same as AM_FastRandomRun::next(-1, 1).
[[gnu::always_inline]] inline AM_Vec4 noiseOf(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    const __m128i bits = _mm_setr_epi32(static_cast<int>(w0), static_cast<int>(w1), static_cast<int>(w2),
                                        static_cast<int>(w3));
    const __m128i mantissa = _mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF));
    const AM_Vec4 f = _mm_castsi128_ps(_mm_or_si128(mantissa, _mm_set1_epi32(0x3F800000)));
    return (f - 1.0f) * 2.0f + -1.0f;
}

// One-pole coefficient for a cutoff in Hz: 1 - exp(-2 pi f / rate).
double onePoleCoefficient(double hz, double rate) {
    return 1.0 - std::exp(-2.0 * std::numbers::pi * hz / rate);
}

// Holds the SSE unit at flush-to-zero and denormals-are-zero for the block, then restores the caller's mode.
class FlushDenormals {
public:
    FlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero); }
    ~FlushDenormals() { _mm_setcsr(saved); }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved;
};

// -------------------------------------------------------------------------------------------------------
// Block set-up

template <class Enum> Enum option(int32_t value, int32_t count) {
    return static_cast<Enum>(std::clamp(value, 0, count - 1));
}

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
Settings readSettings(const DelayParamBlock& p, const DelayVoice& voice) {
    Settings s;
    s.timeBase = voice.tapeTimeBase;
    s.delayRate = clamp(p.delayRate, -100.0f, 100.0f);
    s.keyControl = p.keyControl > 0;
    s.tapLeft = clamp(p.tapLeft, 0.0f, 100.0f) / 100.0f;
    s.tapRight = clamp(p.tapRight, 0.0f, 100.0f) / 100.0f;
    s.lfoTarget = option<LfoTarget>(p.lfoTarget, 4);
    s.lfoDepth = clamp(p.lfoDepth, 0.0f, 100.0f) / 100.0f;
    s.lfoDepthDynamics = clamp(p.lfoDepthDynamics, -100.0f, 100.0f) / 100.0f;
    s.regeneration = clamp(p.regeneration, 0.0f, 100.0f) / 100.0f;
    s.invertFeedback = p.invertFeedback > 0;
    s.brightness = clamp(p.brightness, -100.0f, 100.0f) / 100.0f;
    s.saturation = clamp(p.saturation, 0.0f, 100.0f) / 100.0f;
    s.colourPosition = (clamp(p.colour, 1.0f, 5.0f) - 1.0f) * 0.25f;
    s.floorLow = p.floor <= 0;
    s.duckingMode = option<DuckingMode>(p.duckingMode, 4);
    s.duckOutput = p.duckingTarget > 0;
    s.duckingThreshold = clamp(p.duckingThreshold, -48.0f, 24.0f);
    s.routingIn = option<RoutingIn>(p.routingIn, 5);
    s.routingFeedback = option<RoutingFeedback>(p.routingFeedback, 3);
    s.width = clamp(p.stereoWidth, 0.0f, 100.0f) / 100.0f;
    s.mix = clamp(p.mix, 0.0f, 100.0f) / 100.0f;
    s.inputGain = clamp(p.inputGain, -24.0f, 24.0f);
    s.outputGain = clamp(p.outputGain, -24.0f, 24.0f);
    s.bypass = p.bypass > 0;
    s.freeze = p.freeze > 0;
    s.quality = voice.tapeQuality;
    return s;
}

// A tempo the host did not give (not finite, or not above 0) counts as 120 BPM.
double usableTempo(double tempo) {
    return std::isfinite(tempo) && tempo > 0.0 ? tempo : kDefaultTempo;
}

// Ring length, speeds and times of the tape for one block.
struct TapeTiming {
    int32_t ringLength; // n entries
    float baseTime;     // B, seconds per pass at pitch 0
    float baseSpeed;    // u, tape-length units per second at pitch 0
    float speed;        // v, shown by "SRMet"
    float delayTime;    // T, seconds per pass, shown by "TimeMet"
    float writingSpeed; // ring entries per second
};

TapeTiming tapeTiming(const TimeBaseEntry& entry, double tempo, float octaves, int32_t factor) {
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
    t.delayTime = static_cast<float>(entry.tapeLength / speed);
    t.writingSpeed = static_cast<float>(speed * kEntriesPerUnit * factor);
    return t;
}

// The playback filters' bend over the flanks of f(q) = 0.815 q^2 + 0.83 q + 0.0035 below q = 0.707.
float resonanceBend(float q) {
    return q < 0.707f ? (0.815f * q + 0.83f) * q + 0.0035f : 1.0f;
}

// Regeneration boost in percent for delay time `seconds`: piecewise linear over log10(T) + 3 (0 ... 3)
// through the colour's values at 1 ms, 10 ms, 100 ms and 1 s, the last segment steepened by 1.41.
float regenerationBoost(const float* c, float seconds) {
    const float x = clamp(std::log10(seconds) + 3.0f, 0.0f, 3.0f);
    if (x < 1.0f) return c[7] + (c[8] - c[7]) * x;
    if (x < 2.0f) return c[8] + (c[9] - c[8]) * (x - 1.0f);
    return c[9] + (c[10] - c[9]) * std::min((x - 2.0f) * 1.41f, 1.0f);
}

// Everything the colour record and the saturation give for one block.
struct ColourStage {
    // Ramp targets.
    float drive; // G
    float shelfCut;
    float playbackLevel;     // L_s
    float recordLevel;       // L_c
    float companderDepth;    // J
    float recordThreshold;   // gain(C4)
    float playbackThreshold; // gain(C5)
    float playbackKnee;      // gain(C6)
    float regeneration;
    // Constants of the block.
    float saturatorOffset; // C35
    float playbackBlend;   // s_b
    float recordBlend;
    float clipThreshold; // K, for the input clip meter
    float scopeScale;    // 1 / gain(dB_1)
    float constantNoise;
    float signalNoise;
    float hissLevel;
    float flutterAmount;
    float filterA; // Hz
    float tracking;
    float lambda;
    float resonanceA;
    float filterB; // Hz
    float sigma;
    float resonanceB;
    float shelfFrequency;
    float shelfK; // 1 / Q
    float shelfAmplitude;
    float newInputFiltered; // share of the new input that passes filter A
    float selfLimit;
    float recordLowpass; // Hz before speed tracking
    float recordResonance;
    float lowShelfFrequency;
    float lowShelfQ;
    float lowShelfGain; // dB
    float shelfCompensation;
    float hissFrequency;
    float hissResonance;
    float flutterFrequency;
    float attackMs;
    float releaseMs;
    float followerSkew; // 2^(C3 / 100)
};

ColourStage colourStage(const Wendelgram_Color& colour, float saturation, float oversampledRate,
                        float baseTime, float delayTime, float regeneration, bool floorLow) {
    const float* c = colour.c.data();
    ColourStage s;
    const float h = clamp(std::sqrt(saturation), 0.0f, 1.0f);
    const float h2 = h * h;
    const float h4 = std::sqrt(h);

    const float driveDb = h * c[36];
    s.drive = fromDecibels(driveDb);
    const float db1 = driveDb * c[37] / 100.0f;
    s.scopeScale = 1.0f / fromDecibels(db1);

    const float co = std::sqrt(oversampledRate / kColourReferenceRate);
    const float floorGain = floorLow ? kFloorLowGain : 1.0f;
    const float noise = co * fromDecibels((c[24] - c[25]) * h4 + db1 + c[25]) * floorGain;
    s.signalNoise = noise * c[28] / 100.0f;
    s.constantNoise = noise * (1.0f - c[28] / 100.0f);
    s.hissLevel = co * fromDecibels(db1 - 120.0f + 30.0f * h) * floorGain;
    s.flutterAmount = co * c[29] / 100.0f;

    const float mA = std::min(c[15] / 100.0f, kMinResonanceA);
    float resonanceA = mA + (c[15] / 100.0f - mA) * h4;
    const float mB = std::min(c[12] / 100.0f, 0.15f);
    s.resonanceB = mB + (c[12] / 100.0f - mB) * h4;
    const float qA = 1.0f / (2.0f - 2.0f * resonanceA);
    const float qB = 1.0f / (2.0f - 2.0f * s.resonanceB);
    if (resonanceA > kMinResonanceA) {
        const float exponent = clamp(AM_math::fastLog2(qA / 0.707f) * 4.0f * baseTime, -100.0f, 100.0f);
        const float r = 1.0f - 0.5f / (0.707f * AM_math::fastExp2(exponent));
        resonanceA = r > kMinResonanceA ? std::min(r, resonanceA) : kMinResonanceA;
    }
    s.resonanceA = resonanceA;
    s.sigma = std::max(0.0f, c[13] + AM_math::fastLog2(resonanceBend(qA)) +
                                 AM_math::fastLog2(resonanceBend(qB)) - c[11]);
    s.lambda = c[13] - AM_math::fastLog2(kBrightnessFloorHz);
    s.filterA = AM_math::fastExp2(c[13]);
    s.tracking = c[14] / 100.0f;
    s.filterB = AM_math::fastExp2(c[11]);

    s.regeneration = regeneration * (1.0f + regenerationBoost(c, delayTime) / 100.0f);

    s.playbackLevel = fromDecibels((db1 + c[31] - kSaturatorHeadroomDb) * h2 + kSaturatorHeadroomDb);
    s.playbackBlend = kPlaybackBlendBase + 0.8f * 0.01f * c[33] * h2;
    s.recordLevel = fromDecibels((db1 + c[32] - kSaturatorHeadroomDb) * h2 + kSaturatorHeadroomDb);
    s.recordBlend = h2 * c[34] / 100.0f;
    s.saturatorOffset = c[35];
    s.clipThreshold = fromDecibels(
        std::min(toDecibels(s.playbackLevel) - kSaturatorHeadroomDb - toDecibels(s.playbackBlend),
                 toDecibels(s.recordLevel) - kSaturatorHeadroomDb - toDecibels(s.recordBlend)));

    s.companderDepth = (c[0] / 100.0f - 1.0f) * h2 + 1.0f;
    s.recordThreshold = fromDecibels(c[4]);
    s.playbackThreshold = fromDecibels(c[5]);
    s.playbackKnee = fromDecibels(c[6]);
    s.attackMs = (AM_math::fastExp2(c[1]) / 1000.0f - 100.0f) * h + 100.0f;
    s.releaseMs = (AM_math::fastExp2(c[2]) / 1000.0f - 100.0f) * h + 100.0f;
    s.followerSkew = AM_math::fastExp2(c[3] / 100.0f);

    s.shelfFrequency = AM_math::fastExp2(c[20]);
    s.shelfK = 100.0f / c[19];
    s.shelfAmplitude = shelfAmplitude(h * c[18]);
    s.shelfCut = fromDecibels(-std::max(h * c[18], 0.0f));
    s.newInputFiltered = c[38] / 100.0f;

    const float mL = std::min(c[17] / 100.0f, 0.4f);
    s.recordLowpass = AM_math::fastExp2(c[16]);
    s.recordResonance = mL + (c[17] / 100.0f - mL) * h;
    s.lowShelfFrequency = AM_math::fastExp2(c[21]);
    s.lowShelfQ = c[22] / 100.0f;
    s.lowShelfGain = c[23];
    s.shelfCompensation = c[23] > 0.0f ? fromDecibels(-c[23]) : 1.0f;
    s.hissFrequency = AM_math::fastExp2(c[26]);
    s.hissResonance = c[27] / 100.0f;
    s.flutterFrequency = AM_math::fastExp2(c[30]);
    s.selfLimit = fromDecibels(-(72.0f * h + 24.0f));
    return s;
}

// The mix law: m < 0.5: 0.5 (2m)^1.414, else 1 - 0.5 (2 (1 - m))^1.414.
float mixCurve(float m) {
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

// The playback filters at control rate, per lane {tape left, tape right, new input left, new input right}:
// filter A (low-pass) and the high shelf follow each side's writing speed, filter B (high-pass, lanes 0 and
// 1) the brightness.
struct PlaybackFilters {
    SvfCoefficients lowpassA;
    SvfCoefficients shelf;
    SvfCoefficients highpassB;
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
    // {A left, A right, shelf left, shelf right} are taken at once.
    PlaybackFilters tune(AM_Vec4 ratio, AM_Vec4 writing, float brightness) const {
        const float beta = clamp(brightness, -1.0f, 1.0f);
        const AM_Vec4 shifts =
            AM_math::fastExp2(AM_Vec4{std::min(beta, 0.0f) * lambda, sigma * std::max(beta, 0.0f), 0, 0});
        const AM_Vec4 tracked = filterA * shifts[0] * (tracking * ratio + (1.0f - tracking));
        const float cap = kRetuneMargin * std::min((writing[0] + writing[1]) * 0.125f, ceiling);
        const AM_Vec4 zero = _mm_setzero_ps();
        const AM_Vec4 cutoffs =
            AM_vec4::clamp(joinPairs(tracked, shelfFrequency * ratio), zero, AM_vec4::splat(cap));
        const float cutoffB = clamp(filterB * shifts[1], 0.0f, cap);
        const AM_Vec4 tangents = tanQuadrant(cutoffs * piOverRate);
        const AM_Vec4 tangentB = tanQuadrant(AM_vec4::splat(cutoffB * piOverRate));

        const AM_Vec4 c = AM_vec4::clamp(cutoffs / resonanceTracking, zero, AM_vec4::splat(1.0f));
        const AM_Vec4 resonance =
            AM_vec4::min(AM_vec4::splat(resonanceA), resonanceA - (resonanceA - kMinResonanceA) * c * c);
        const AM_Vec4 g = tangents * AM_Vec4{1.0f, 1.0f, shelfScale, shelfScale};
        const AM_Vec4 k = joinPairs(2.0f - 2.0f * resonance, AM_vec4::splat(shelfK));
        const SvfCoefficients both = svfCoefficients(g, k);
        PlaybackFilters out;
        out.lowpassA = {lowPairs(both.g), lowPairs(both.k), lowPairs(both.a1), lowPairs(both.a2)};
        out.shelf = {highPairs(both.g), highPairs(both.k), highPairs(both.a1), highPairs(both.a2)};
        out.highpassB = svfCoefficients(tangentB, AM_vec4::splat(kB));
        return out;
    }
};

// -------------------------------------------------------------------------------------------------------
// One call of the process function.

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
    void upsample();
    void oversampledStage();
    void downsample();
    void prepareDryBlend();
    void outputStage(float* outLeft, float* outRight);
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
    colorAtPosition(delay.colours, voice.colourPosition * 4.0f, voice.colour);
    colour = colourStage(voice.colour, voice.saturation, rate, tape.baseTime, tape.delayTime,
                         settings.regeneration, settings.floorLow);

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
// than replayed out of order.
void DelayBlock::setUpRing() {
    const int32_t length = kTimeBaseTable[settings.timeBase].tapeLength * kEntriesPerUnit * factor;
    if (length == voice.ringLength) return;
    for (TapeChannel& channel : voice.tapes) {
        if (length < voice.ringLength) {
            channel.tape.setLengthKeepingRecent(length);
            continue;
        }
        const int32_t kept = std::min(static_cast<int32_t>(channel.tape.writePosition()), voice.ringLength);
        channel.tape.setLength(length);
        channel.tape.clearBehind(kept, length + 1);
    }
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
    std::copy(inLeft, inLeft + frames, dryLeft);
    std::copy(inRight, inRight + frames, dryRight);
    AM_math::flushDenormalsAndNaNs(reinterpret_cast<AM_Vec4*>(dryLeft), frames / 4);
    AM_math::flushDenormalsAndNaNs(reinterpret_cast<AM_Vec4*>(dryRight), frames / 4);

    Wendelgram_Ramp& inputGain = voice.ramp(DelayRamp::InputGain);
    Wendelgram_Ramp& compensation = voice.ramp(DelayRamp::ShelfCompensation);
    DelayFilterStates& f = voice.filters;
    DelayFollowers& followers = voice.followers;
    const float drive = colour.drive;
    for (int i = 0; i < frames; ++i) {
        const float gain = inputGain.advance();
        const float left = dryLeft[i] * gain;
        const float right = dryRight[i] * gain;
        dryLeft[i] = left;
        dryRight[i] = right;
        const auto mute = static_cast<float>(voice.smoothers.mute[0].process(muteTarget));
        const AM_Vec4 routed = (inputFromLeft * left + inputFromRight * right) * mute;
        const AM_Vec4 shelved = lowShelfFilter.process(f.lowShelf, routed) * compensation.advance();
        tapeInLeft[i] = f.recordLowpassOut[0];
        tapeInRight[i] = f.recordLowpassOut[1];
        f.recordLowpassOut = svfStep(f.recordLowpass, shelved, recordLowpass).low;
        followers.input.process((left + right) * 0.5f);
        followers.inputClip.process(std::max(std::fabs(left), std::fabs(right)) * drive,
                                    colour.clipThreshold);
    }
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
    AM_Polyphase::upsample2x(reinterpret_cast<AM_Vec4*>(wet), tapeInLeft, tapeInRight, frames, r.wetIn[0]);
    AM_Polyphase::upsample2x(reinterpret_cast<AM_Vec4*>(dry), dryLeft, dryRight, frames, r.dryIn[0]);
}

// Two doubles, one per tape channel: {left, right}.
using DoublePair = __m128d;

// Per lane x > lo ? min(x, hi) : lo, so that a NaN gives lo.
[[gnu::always_inline]] inline DoublePair clampPair(DoublePair x, DoublePair lo, DoublePair hi) {
    const DoublePair above = _mm_cmpgt_pd(x, lo);
    return _mm_or_pd(_mm_and_pd(above, _mm_min_pd(hi, x)), _mm_andnot_pd(above, lo));
}

// The low lane of the integer pair, and the next one.
[[gnu::always_inline]] inline int lane0(__m128i v) {
    return _mm_cvtsi128_si32(v);
}
[[gnu::always_inline]] inline int lane1(__m128i v) {
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
}

// A tape entry of each channel.
struct EntryPair {
    AM_Vec4 left;
    AM_Vec4 right;
};

// Writes `count` entries onto the channel's tape, each interpolated between the previous and the current
// history entry at its point in the sample, and blended with the entry a ring length back by the freeze
// amount. The first lies `back` samples back from the current history entry (always less than one sample),
// each next one `perEntry` (1 / increment) less.
[[gnu::always_inline]] inline void writeEntries(TapeChannel& channel, int count, float back, float perEntry,
                                                AM_Vec4 current, AM_Vec4 previous, float freeze,
                                                int32_t ringLength) {
    const AM_Vec4 step = previous - current;
    const auto fresh = [&](int) {
        const AM_Vec4 entry = current + step * back;
        back -= perEntry;
        return entry;
    };
    if (freeze == 0.0f) {
        channel.tape.pushEach(count, fresh);
        return;
    }
    for (int j = 0; j < count; ++j)
        channel.tape.push(fresh(j) * (1.0f - freeze) + channel.tape.read(ringLength - 1) * freeze);
}

// Advances both write phases by their increments and writes the entries each phase passes over in this
// sample: entry j of the `count` a phase passes lies (phase + count - 1 - j) / increment samples back from
// the current history entry. `perEntry` holds 1 / increment in lanes 0 and 1.
[[gnu::always_inline]] inline void writeTapes(TapeChannel& left, TapeChannel& right, DoublePair& phases,
                                              DoublePair increments, AM_Vec4 perEntry, EntryPair current,
                                              EntryPair previous, float freeze, int32_t ringLength) {
    phases += increments;
    const int passed = _mm_movemask_pd(_mm_cmpge_pd(phases, _mm_set1_pd(1.0)));
    if (passed == 0) return;
    const __m128i counts = _mm_cvttpd_epi32(phases);
    phases -= _mm_cvtepi32_pd(counts);
    const AM_Vec4 backs =
        _mm_cvtpd_ps(phases + _mm_cvtepi32_pd(_mm_sub_epi32(counts, _mm_set1_epi32(1)))) * perEntry;
    if ((passed & 1) != 0)
        writeEntries(left, lane0(counts), backs[0], perEntry[0], current.left, previous.left, freeze,
                     ringLength);
    if ((passed & 2) != 0)
        writeEntries(right, lane1(counts), backs[1], perEntry[1], current.right, previous.right, freeze,
                     ringLength);
}

// The tape entries `distances` entries behind each channel's write point (at `phases`), between the
// neighbouring entries.
[[gnu::always_inline]] inline EntryPair readBehind(const TapeChannel& left, const TapeChannel& right,
                                                   DoublePair distances, DoublePair phases) {
    const DoublePair behind = distances - phases;
    const __m128i whole = _mm_cvttpd_epi32(behind);
    const AM_Vec4 fraction = _mm_cvtpd_ps(behind - _mm_cvtepi32_pd(whole));
    return {left.tape.readBetween(lane0(whole), fraction[0]),
            right.tape.readBetween(lane1(whole), fraction[1])};
}

// Pushes `value` into the channel's scope ring once for every whole step the scope phase has passed and
// returns what is left of the phase (taking the whole steps at once is exact: the phase stays far below
// 2^52).
[[gnu::always_inline]] inline double feedScope(TapeChannel& channel, double phase, float value) {
    const auto passed = static_cast<int>(phase);
    channel.scope.pushEach(passed, [value](int) { return value; });
    return phase - passed;
}

// The tape stage at rate R, one sample at a time: modulation, wow and flutter, playback colour, compander
// and saturator, feedback with ducking, the record path onto the tape (with freeze), the taps and the
// scopes. Bypassed, it stands still and gives silence.
//
// The loop works on local copies of the voice's states and of the block's constants: the tape rings are
// written through pointers, and a local whose address is never taken cannot be touched by those writes,
// so the compiler keeps it in registers instead of reloading it after every entry written.
void DelayBlock::oversampledStage() {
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
    ShelfFilter shelf = highShelf;
    SvfCoefficients lowpassA;
    SvfCoefficients highpassB;
    SvfOutputForm shelfOutput;
    SvfOutputForm lowpassAOutput;
    SvfOutputForm highpassBOutput;

    // States of the voice.
    TapeChannel& left = voice.tapes[0];
    TapeChannel& right = voice.tapes[1];
    DelayFilterStates f = voice.filters;
    Wendelgram_EnvelopeFollower4 companders = voice.followers.companders;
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
    // Each step draws two flutter and four hiss numbers.
    AM_FastRandomRun random(static_cast<uint32_t>(std::max(steps, 0)) * 6u);
    float depth = 0.0f;

    // The loop is built twice: for ramps that move in this block and for ramps that stand (the usual case
    // once parameters rest), where everything worked out from the ramps alone is taken out of the loop.
    const auto run = [&](auto moving) __attribute__((always_inline)) {
        float* pair = wet; // this sample's tape inputs in, its taps out
        for (int32_t step = 0; step < steps / span; ++step) {
            // Modulation: the rows' next values, reached linearly over one modulation step (and smoothed
            // below).
            const AM_Vec4 target =
                AM_vec4::clamp(AM_Vec4{lfoLeftRow[step], lfoRightRow[step], envRow[step], 0.0f},
                               modulationLow, modulationHigh);
            modulationIn.increment = (target - modulationIn.value) / static_cast<float>(span);
            for (int32_t j = 0; j < span; ++j, pair += 2) {
                if constexpr (decltype(moving)::value) {
                    ramp0 += step0;
                    ramp1 += step1;
                    ramp2 += step2;
                    ramp3 += step3;
                }
                const float speed = ramp0[2];
                const float regeneration = ramp1[1];
                const float duckGain = ramp1[3];
                const float drive = ramp2[0];
                const float shelfCut = ramp2[1];
                const float playbackLevel = ramp2[2];
                const float recordLevel = ramp2[3];
                const float companderDepth = ramp3[0];
                const float recordThreshold = ramp3[1];
                const float playbackKnee = ramp3[3];
                const AM_Vec4 inverse =
                    reciprocal(ramp2); // 1 / drive, -, 1 / playback level, 1 / record level
                // The entry's side values as they are recorded now: {-, drive - 1, depth, gain(C5) + 1}.
                const AM_Vec4 sides =
                    _mm_shuffle_ps(ramp2, ramp3, _MM_SHUFFLE(2, 0, 0, 0)) - AM_Vec4{0, 1, 0, -1};

                modulationIn.value += modulationIn.increment;
                const AM_Vec4 modulation = modulationSmoother.process(modulationIn.value);
                const AM_Vec4 lfo = lowPairs(modulation);
                depth = clamp(ramp0[3] + 2.0f * ramp1[0] * modulation[2], 0.0f, 1.0f);
                lfoDisplay.process((lfo + 1.0f) * 0.5f);
                const float rateAmount = depth * (rateLin + depth * rateSq);
                const float tapAmount = depth * depth * tapSq;

                // Wow and flutter, and the writing speed of each side.
                const uint32_t flutterLeft = random.nextBits();
                const uint32_t flutterRight = random.nextBits();
                const AM_Vec4 flutterNoise = noiseOf(flutterLeft, flutterRight, 0, 0) * flutterAmounts;
                const AM_Vec4 flutter = svfStep(f.flutter, flutterNoise, flutterCoefficients).low;
                const AM_Vec4 flutterMix = lowPairs((1.0f - kFlutterCrossBlend) * flutter +
                                                    kFlutterCrossBlend * swapWithinPairs(flutter));
                const AM_Vec4 writing =
                    speed * (1.0f + kFlutterDepth * flutterMix) * AM_math::fastExp2(rateAmount * lfo);
                if (j == 0) { // control rate
                    const PlaybackFilters tuned = tuner.tune(speed / writing, writing, ramp1[2]);
                    lowpassA = tuned.lowpassA;
                    shelf.svf = tuned.shelf;
                    highpassB = tuned.highpassB;
                    shelfOutput = shelf.outputForm();
                    lowpassAOutput = lowOutput(lowpassA);
                    highpassBOutput = highOutput(highpassB);
                }

                // Hiss: lanes 0, 1 join the new input, lanes 2, 3 the noise on the record path.
                const uint32_t noise0 = random.nextBits();
                const uint32_t noise1 = random.nextBits();
                const uint32_t noise2 = random.nextBits();
                const uint32_t noise3 = random.nextBits();
                const AM_Vec4 hiss =
                    svfStep(f.hiss, noiseOf(noise0, noise1, noise2, noise3), hissCoefficients).low;

                // Playback: the tape a ring length behind, and the new input, through the high shelf and
                // filter A.
                const EntryPair played = readBehind(left, right, _mm_set1_pd(n), writePhases);
                const AM_Vec4 entryLeft = played.left;
                const AM_Vec4 entryRight = played.right;
                const AM_Vec4 tapeAndDrive =
                    _mm_unpacklo_ps(entryLeft, entryRight); // samples, stored drive - 1
                const AM_Vec4 fresh = loadPair(pair) * drive + hiss * c.hissLevel;
                const AM_Vec4 shelfInput = joinPairs(tapeAndDrive, fresh);
                const AM_Vec4 shelfOut = shelfOutput.x * shelfInput + shelfOutput.rest(f.highShelf);
                svfStep(f.highShelf, shelfInput, shelf.svf);
                const AM_Vec4 shelved = shelfOut * shelfCut;
                const AM_Vec4 filtered =
                    (lowpassAOutput.x * shelfCut) * shelfOut + lowpassAOutput.rest(f.filterA);
                svfStep(f.filterA, shelved, lowpassA);
                const AM_Vec4 newInput =
                    c.newInputFiltered * highPairs(filtered) + (1.0f - c.newInputFiltered) * fresh;

                // Playback compander and saturator on the tape pair, back to the current drive. The tap
                // compander's denominator is worked out here too, from the followers' values of the last
                // sample.
                const AM_Vec4 levels = companders.value();
                const AM_Vec4 tapLevels = tapAndScope.value();
                const AM_Vec4 expanderDenominators = reciprocal(joinPairs(levels, tapLevels) + playbackKnee);
                const AM_Vec4 expansion = expanderGain(levels, expanderDenominators,
                                                       storedCompander(entryLeft, sides), playbackKnee);
                const AM_Vec4 expanded = filtered * expansion;
                // The saturator at x' = (expanded + offset) / L_s (lane 2: at expanded = 0), then
                // (s_b L_s (y - y0) + (1 - s_b) expanded) G / stored G, grouped so that y is two steps from
                // the result.
                const AM_Vec4 y =
                    saturatorCurve(_mm_movelh_ps(filtered, _mm_setzero_ps()), expansion * inverse[2],
                                   AM_vec4::splat(c.saturatorOffset * inverse[2]));
                const AM_Vec4 toCurrentDrive = drive * reciprocal(highPairs(tapeAndDrive) + 1.0f);
                const AM_Vec4 curveGain = (c.playbackBlend * playbackLevel) * toCurrentDrive;
                const AM_Vec4 playback =
                    y * curveGain - (AM_vec4::broadcast<2>(y) * curveGain -
                                     (1.0f - c.playbackBlend) * expanded * toCurrentDrive);

                // Feedback through the routing matrix and the regeneration, ducked.
                const AM_Vec4 matrix = matrixSmoother.process(matrixTarget) * regeneration;
                const AM_Vec4 fedBack = matrix * playback + highPairs(matrix) * swapWithinPairs(playback);
                const AM_Vec4 detector = duckTo * (duckGain * inverse[0]) * lowPairs(newInput) +
                                         selfLimit * inverse[0] * _mm_movelh_ps(fedBack, _mm_setzero_ps());
                const AM_Vec4 ducking = reciprocal(1.0f + duckingFollower.process(detector));
                const AM_Vec4 feedback = fedBack * ducking;

                // Record path: high-pass, compander, saturator, noise; into the history with its side values.
                const AM_Vec4 highPassed = highpassBOutput.x * feedback +
                                           (highpassBOutput.x * newInput + highpassBOutput.rest(f.filterB));
                svfStep(f.filterB, newInput + feedback, highpassB);
                const AM_Vec4 compression =
                    reciprocal(1.0f + (companderDepth - 1.0f) * (recordThreshold + highPairs(levels) - 1.0f));
                const AM_Vec4 compressed = highPassed * compression;
                // The saturator at x' = (compressed + offset) / L_c blended in: compressed + blend (L_c (y -
                // y0)
                // - compressed), grouped as for the playback saturator; then the noise.
                const AM_Vec4 yr =
                    saturatorCurve(_mm_movelh_ps(highPassed, _mm_setzero_ps()), compression * inverse[3],
                                   AM_vec4::splat(c.saturatorOffset * inverse[3]));
                const float recordCurveGain = c.recordBlend * recordLevel;
                AM_Vec4 recorded = yr * recordCurveGain - (AM_vec4::broadcast<2>(yr) * recordCurveGain -
                                                           (1.0f - c.recordBlend) * compressed);
                const AM_Vec4 recordedLevel = recordSignal.process(AM_vec4::abs(recorded));
                const AM_Vec4 recordNoise = highPairs(hiss);
                recorded = (recorded + recordNoise * c.constantNoise) +
                           (recordNoise * c.signalNoise) * recordedLevel;
                companders.process(joinPairs(filtered, compressed));

                const EntryPair previous = latest;
                latest = {_mm_move_ss(sides, recorded), _mm_move_ss(sides, AM_vec4::broadcast<1>(recorded))};
                left.history.push(latest.left);
                right.history.push(latest.right);
                const auto freeze = static_cast<float>(freezeSmoother.process(freezeTarget));
                const DoublePair increments =
                    clampPair(_mm_cvtps_pd(writing) * inverseRate, _mm_setzero_pd(), maxIncrement);
                const AM_Vec4 perEntry =
                    reciprocal(_mm_movelh_ps(_mm_cvtpd_ps(increments), AM_vec4::splat(1.0f)));
                writeTapes(left, right, writePhases, increments, perEntry, latest, previous, freeze, n);

                // Taps, each at its smoothed offset moved by the tap modulation.
                const double tapBase = 1.0 + tapAmount;
                const double tapSpan = n - 2.0 * tapBase;
                tapOffsets += (_mm_cvtps_pd(ramp0) * tapSpan + tapBase - tapOffsets) * tapOffsetCoefficients;
                const DoublePair tapDistances =
                    clampPair(tapOffsets + _mm_cvtps_pd(tapAmount * lfo), firstOffset, lastOffset);
                const EntryPair tapped = readBehind(left, right, tapDistances, writePhases);
                const AM_Vec4 tapLeftEntry = tapped.left;
                const AM_Vec4 tapRightEntry = tapped.right;

                scopePhases += increments * scopeStep;
                if (_mm_movemask_pd(_mm_cmpge_pd(scopePhases, _mm_set1_pd(1.0))) != 0) {
                    const AM_Vec4 scopeLevels = tapLevels * c.scopeScale;
                    scopePhases = DoublePair{feedScope(left, scopePhases[0], scopeLevels[2]),
                                             feedScope(right, scopePhases[1], scopeLevels[3])};
                }

                // The taps' compander, amplitude modulation and output ducking, back to the recorded level.
                const AM_Vec4 taps = _mm_unpacklo_ps(tapLeftEntry, tapRightEntry);
                const AM_Vec4 tapGain = expanderGain(tapLevels, highPairs(expanderDenominators),
                                                     storedCompander(tapLeftEntry, sides), playbackKnee);
                const AM_Vec4 out = taps * tapGain * (1.0f + depth * ampLin * lfo) *
                                    reciprocal(highPairs(taps) + 1.0f) * highPairs(ducking);
                storePair(pair, out);
                tapAndScope.process(joinPairs(taps, highPassed));
            }
        }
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
    delay.meters.lfo1 = shownDepth * lfoDisplay.state[0];
    delay.meters.lfo2 = shownDepth * lfoDisplay.state[1];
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
    AM_Polyphase::downsample2x(wetLeft, wetRight, reinterpret_cast<const AM_Vec4*>(wet), frames, r.wetOut[0]);
    AM_Polyphase::downsample2x(dryLeft, dryRight, reinterpret_cast<const AM_Vec4*>(dry), frames, r.dryOut[0]);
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
    Wendelgram_Ramp& width = voice.ramp(DelayRamp::Width);
    Wendelgram_Ramp& dryGain = voice.ramp(DelayRamp::DryGain);
    Wendelgram_Ramp& wetGain = voice.ramp(DelayRamp::WetGain);
    Wendelgram_Ramp& outputGain = voice.ramp(DelayRamp::OutputGain);
    DelayFilterStates& f = voice.filters;
    DelayFollowers& followers = voice.followers;
    for (int i = 0; i < frames; ++i) {
        const double muteValue = voice.smoothers.mute[1].process(muteTarget);
        if (muteValue < kFadeOutFloor) finishFadeOut();
        const float e = clamp(width.advance(), 0.0f, 1.0f);
        const float through = std::sqrt(e);
        const float centre = std::sqrt(1.0f - e) * 0.5f * (wetLeft[i] + wetRight[i]);
        const AM_Vec4 widened = AM_Vec4{through * wetLeft[i] + centre, through * wetRight[i] + centre, 0, 0};
        const AM_Vec4 delayed = f.outputLowpassOut;
        f.outputLowpassOut = svfStep(f.outputLowpass, widened, recordLowpass).low;
        const float wetScale = wetGain.advance() * static_cast<float>(muteValue);
        const float dryScale = dryGain.advance();
        const float gain = outputGain.advance();
        float dryL = dryLeft[i];
        float dryR = dryRight[i];
        if (blendDry) {
            const auto current = static_cast<float>(muteValue);
            dryL = current * dryL + (1.0f - current) * comingDryLeft[i];
            dryR = current * dryR + (1.0f - current) * comingDryRight[i];
        }
        const float left = (delayed[0] * wetScale + dryL * dryScale) * gain;
        const float right = (delayed[1] * wetScale + dryR * dryScale) * gain;
        outLeft[i] = left;
        outRight[i] = right;
        followers.output.process((left + right) * 0.5f);
        followers.outputClip.process(std::max(std::fabs(left), std::fabs(right)), 1.0f);
    }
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
void selectTape(DelayVoice& voice, const DelayParamBlock& params, float hostRate) {
    const int32_t timeBase = std::clamp(params.timeBase, 0, kNumTimeBaseEntries - 1);
    const int32_t quality = params.quality;
    if (voice.tapeTimeBase >= 0) {
        const bool sameFactor = Wendelgram_Delay::oversamplingFactor(quality, hostRate) ==
                                Wendelgram_Delay::oversamplingFactor(voice.tapeQuality, hostRate);
        const bool sameRing = sameFactor && ringUnits(timeBase) == ringUnits(voice.tapeTimeBase);
        if (!sameRing) {
            voice.ringChangePending = true;
            voice.pendingFactor = Wendelgram_Delay::oversamplingFactor(quality, hostRate);
            const DelaySmoothers& s = voice.smoothers;
            if (s.mute[0].state >= kRingChangeFloor || s.mute[1].state >= kRingChangeFloor) return;
            if (!sameFactor) clearKeepingTheDryPath(voice, params);
        }
    }
    voice.tapeTimeBase = timeBase;
    voice.tapeQuality = quality;
    voice.ringChangePending = false;
    voice.pendingFactor = 0;
}

void DelayBlock::writeMeters() {
    DelayMeters& m = delay.meters;
    const DelayFollowers& followers = voice.followers;
    m.input = levelMeter(followers.input.value());
    m.output = levelMeter(followers.output.value());
    m.inputClip = clipMeter(followers.inputClip);
    m.outputClip = clipMeter(followers.outputClip);
    m.compressor = 0.0f;
    if (settings.duckingMode != DuckingMode::Off) {
        const AM_Vec4 envelope = followers.ducking.value();
        const float mean =
            settings.duckOutput ? 0.5f * (envelope[2] + envelope[3]) : 0.5f * (envelope[0] + envelope[1]);
        m.compressor = std::sqrt(clamp(toDecibels(mean + 1.0f) / kCompressorMeterRangeDb, 0.0f, 1.0f));
    }
    m.sampleRate = tape.speed;
    m.time = tape.delayTime;
    m.tapLeft = tape.delayTime * settings.tapLeft;
    m.tapRight = tape.delayTime * settings.tapRight;
    delay.wholeNoteLength.store(static_cast<float>(tempo / 60.0 * tape.delayTime * 0.25),
                                std::memory_order_relaxed);

    Wendelgram_OnePole<double>& freeze = voice.smoothers.freeze;
    const double freezeValue = settings.freeze ? 1.0 : 0.0;
    if (std::fabs(freeze.state - freezeValue) < kFreezeSnap) freeze.state = freezeValue;
}

} // namespace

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

    const FlushDenormals flush;
    auto& delay = *static_cast<Wendelgram_Delay*>(entry->object);
    auto& voice = *reinterpret_cast<DelayVoice*>(entry->voiceState);
    const auto& params = *reinterpret_cast<const DelayParamBlock*>(entry->data);
    if (voice.resetRequest.load(std::memory_order_relaxed)) voice.clear(params);
    selectTape(voice, params, ctx->sampleRate);
    DelayBlock block(delay, voice, params, *ctx, first, count);
    block.run(inLeft, inRight, outLeft, outRight);
}
