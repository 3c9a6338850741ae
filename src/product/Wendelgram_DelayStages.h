#pragma once

#include <cstdint>
#include <limits>

#include <emmintrin.h>
#include <immintrin.h>

#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "product/Wendelgram_DelayFilters.h"
#include "product/Wendelgram_DelayLanes.h"
#include "product/Wendelgram_DelaySetup.h"
#include "product/Wendelgram_DelayTape.h"
#include "product/Wendelgram_DelayVoice.h"

// The per-sample stages of the delay's tape loop at the oversampled rate, in the order the signal flows:
// the controls of the sample, wow and flutter, hiss, playback colour, playback compander and saturator,
// feedback with ducking, the record path, and the taps. Each is a small function of the values it names
// and the states it moves; the process function calls them once per sample. [audio thread] No allocation.
namespace Wendelgram_delay {

// The sixteen oversampled ramps' values for one sample, four lanes each: {tap left, tap right, tape
// speed, LFO depth}, {LFO depth dynamics, regeneration, brightness, ducking threshold gain}, {drive,
// high-shelf cut, playback level, record level}, {compander depth, gain(C4), gain(C5), gain(C6)}.
struct TapeControls {
    AM_Vec4 taps;
    AM_Vec4 feedback;
    AM_Vec4 levels;
    AM_Vec4 compander;

    float tapeSpeed() const { return taps[2]; }
    float lfoDepth() const { return taps[3]; }
    float lfoDepthDynamics() const { return feedback[0]; }
    float regeneration() const { return feedback[1]; }
    float brightness() const { return feedback[2]; }
    float duckingGain() const { return feedback[3]; }
    float drive() const { return levels[0]; }
    float shelfCut() const { return levels[1]; }
    float playbackLevel() const { return levels[2]; }
    float recordLevel() const { return levels[3]; }
    float companderDepth() const { return compander[0]; }
    float recordThreshold() const { return compander[1]; }
    float playbackKnee() const { return compander[3]; }
    // {1 / drive, -, 1 / playback level, 1 / record level}
    AM_Vec4 inverseLevels() const { return reciprocal(levels); }
    // The entry's side values as they are recorded now: {-, drive - 1, depth, gain(C5) + 1}.
    AM_Vec4 sides() const {
        return _mm_shuffle_ps(levels, compander, _MM_SHUFFLE(2, 0, 0, 0)) - AM_Vec4{0, 1, 0, -1};
    }
};

// The playback filters as the last control step tuned them, with their outputs as linear forms.
struct PlaybackTuning {
    ShelfFilter shelf;
    SvfCoefficients lowpassA;
    SvfCoefficients highpassB;
    SvfOutputForm shelfOutput;
    SvfOutputForm lowpassAOutput;
    SvfOutputForm highpassBOutput;
    float cutoffB = std::numeric_limits<float>::quiet_NaN(); // Hz, of highpassB; none yet

    // Takes the filters `tuned` gives; filter B's output form is worked out again only when its cutoff
    // moved (see PlaybackTuner::tune, given this tuning's cutoffB and highpassB as the known ones).
    [[gnu::always_inline]] void retune(const PlaybackFilters& tuned) {
        lowpassA = tuned.lowpassA;
        shelf.svf = tuned.shelf;
        shelfOutput = shelf.outputForm();
        lowpassAOutput = lowOutput(lowpassA);
        if (tuned.cutoffB == cutoffB) return;
        highpassB = tuned.highpassB;
        highpassBOutput = highOutput(highpassB);
        cutoffB = tuned.cutoffB;
    }
};

// Wow and flutter: filtered noise, the flutter filter's output, which bends the writing speeds (see the
// tape plan, Wendelgram_DelayTapePlan.cpp). Draws two numbers. `words` are the two words of the shared random
// sequence the numbers are made from.
[[gnu::always_inline]] inline AM_Vec4 wowAndFlutter(const uint32_t* words, SvfState& state,
                                                    const SvfCoefficients& filter, AM_Vec4 amounts) {
    const AM_Vec4 flutterNoise = noiseOf(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(words))) * amounts;
    return svfStep(state, flutterNoise, filter).low;
}

// Hiss: four numbers of the shared sequence through the hiss filter. Lanes 0, 1 join the new input, lanes
// 2, 3 the noise on the record path. `words` are the four words the numbers are made from.
[[gnu::always_inline]] inline AM_Vec4 hiss(const uint32_t* words, SvfState& state,
                                           const SvfCoefficients& filter) {
    return svfStep(state, noiseOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words))), filter).low;
}

// The flutter filter's and the hiss filter's steps of a sample with AVX, side by side in one vector of
// eight lanes: the same operations per lane as in wowAndFlutter and hiss, half as many of them. The
// flutter's lanes 2 and 3, which the writing speeds never read, filter the hiss's first two words scaled by
// 0 instead of nothing. A loop of samples holds both filters so (FlutterAndHissFilters) from its start to
// its end.
struct FlutterAndHiss {
    AM_Vec4 flutter; // the flutter filter's low output
    AM_Vec4 hiss;
};
struct FlutterAndHissFilters {
    __m256 s1; // {flutter lanes, hiss lanes}
    __m256 s2;
    __m256 g;
    __m256 a1;
    __m256 a2;
    __m256 amounts; // what scales the noise: the flutter's amounts, 1 for the hiss
};

// {flutter lanes, hiss lanes}
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 flutterAndHissLanes(AM_Vec4 flutterLanes,
                                                                                  AM_Vec4 hissLanes) {
    return _mm256_set_m128(hissLanes, flutterLanes);
}

[[gnu::target("avx2,fma")]] inline void
holdFlutterAndHiss(FlutterAndHissFilters& out, const SvfState& flutter, const SvfCoefficients& flutterFilter,
                   AM_Vec4 amounts, const SvfState& hiss, const SvfCoefficients& hissFilter) {
    out.s1 = flutterAndHissLanes(flutter.s1, hiss.s1);
    out.s2 = flutterAndHissLanes(flutter.s2, hiss.s2);
    out.g = flutterAndHissLanes(flutterFilter.g, hissFilter.g);
    out.a1 = flutterAndHissLanes(flutterFilter.a1, hissFilter.a1);
    out.a2 = flutterAndHissLanes(flutterFilter.a2, hissFilter.a2);
    out.amounts = flutterAndHissLanes(amounts, AM_vec4::splat(1.0f));
}

[[gnu::target("avx2,fma")]] inline void releaseFlutterAndHiss(const FlutterAndHissFilters& held,
                                                              SvfState& flutter, SvfState& hiss) {
    flutter = {_mm256_castps256_ps128(held.s1), _mm256_castps256_ps128(held.s2)};
    hiss = {_mm256_extractf128_ps(held.s1, 1), _mm256_extractf128_ps(held.s2, 1)};
}

// One step of both filters; `words` are the sample's six words, the flutter's two, then the hiss's four.
[[gnu::target("avx2,fma")]] inline FlutterAndHiss flutterAndHissAvx2(const uint32_t* words,
                                                                     FlutterAndHissFilters& filters) {
    FlutterAndHissFilters& h = filters;
    const __m256i bits = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(words + 2),
                                             reinterpret_cast<const __m128i*>(words));
    const __m256 f = _mm256_castsi256_ps(_mm256_or_si256(
        _mm256_and_si256(bits, _mm256_set1_epi32(0x007FFFFF)), _mm256_set1_epi32(0x3F800000)));
    const __m256 x = ((f - 1.0f) * 2.0f + -1.0f) * h.amounts;
    const __m256 band = h.a1 * h.s1 + h.a2 * (x - h.s2);
    const __m256 low = h.s2 + h.g * band;
    h.s1 = 2.0f * band - h.s1;
    h.s2 = 2.0f * low - h.s2;
    return {_mm256_castps256_ps128(low), _mm256_extractf128_ps(low, 1)};
}

// What the playback colour gives: the tape pair with its stored drive, both through the high shelf and
// filter A, and the new input.
struct PlaybackColour {
    AM_Vec4 tapeAndDrive; // {sample left, sample right, stored drive - 1 left, right}
    AM_Vec4 filtered;     // {tape left, tape right, new input left, new input right}
    AM_Vec4 newInput;     // the new input pair as it goes on toward the tape
};

// Playback: the tape entries played and the new input (`fresh`, with the hiss) through the high shelf and
// filter A, their outputs taken as linear forms two steps after their inputs.
[[gnu::always_inline]] inline PlaybackColour playbackColour(const EntryPair& played, AM_Vec4 fresh,
                                                            SvfState& highShelf, SvfState& filterA,
                                                            const PlaybackTuning& tuning, float shelfCut,
                                                            float newInputFiltered) {
    PlaybackColour out;
    out.tapeAndDrive = _mm_unpacklo_ps(played.left, played.right);
    const AM_Vec4 shelfInput = joinPairs(out.tapeAndDrive, fresh);
    const AM_Vec4 shelfOut = tuning.shelfOutput.x * shelfInput + tuning.shelfOutput.rest(highShelf);
    svfStep(highShelf, shelfInput, tuning.shelf.svf);
    const AM_Vec4 shelved = shelfOut * shelfCut;
    out.filtered = (tuning.lowpassAOutput.x * shelfCut) * shelfOut + tuning.lowpassAOutput.rest(filterA);
    svfStep(filterA, shelved, tuning.lowpassA);
    out.newInput = newInputFiltered * highPairs(out.filtered) + (1.0f - newInputFiltered) * fresh;
    return out;
}

// The playback saturator on the expanded tape pair, back to the current drive: the curve at x' = (expanded
// + offset) / L_s (lane 2: at expanded = 0), then (s_b L_s (y - y0) + (1 - s_b) expanded) G / stored G,
// grouped so that y is two steps from the result.
[[gnu::always_inline]] inline AM_Vec4 playbackSaturator(const PlaybackColour& colour, AM_Vec4 expansion,
                                                        const TapeControls& k, AM_Vec4 inverse,
                                                        const ColourStage& c) {
    const AM_Vec4 expanded = colour.filtered * expansion;
    const AM_Vec4 y = saturatorCurve(_mm_movelh_ps(colour.filtered, _mm_setzero_ps()), expansion * inverse[2],
                                     AM_vec4::splat(c.saturatorOffset * inverse[2]));
    const AM_Vec4 toCurrentDrive = k.drive() * reciprocal(highPairs(colour.tapeAndDrive) + 1.0f);
    const AM_Vec4 curveGain = (c.playbackBlend * k.playbackLevel()) * toCurrentDrive;
    return y * curveGain -
           (AM_vec4::broadcast<2>(y) * curveGain - (1.0f - c.playbackBlend) * expanded * toCurrentDrive);
}

// The feedback pair after routing and ducking, and the ducking gains (lanes 0, 1 feedback, 2, 3 output).
struct Feedback {
    AM_Vec4 signal;
    AM_Vec4 ducking;
};

// Feedback through the smoothed routing matrix and the regeneration, ducked by the follower of the new
// input (or of itself beyond the self limit).
[[gnu::always_inline]] inline Feedback feedback(AM_Vec4 playback, AM_Vec4 matrix, AM_Vec4 newInput,
                                                AM_Vec4 duckTo, float duckGain, float inverseDrive,
                                                AM_Vec4 selfLimit,
                                                Wendelgram_EnvelopeFollower4& duckingFollower) {
    const AM_Vec4 fedBack = matrix * playback + highPairs(matrix) * swapWithinPairs(playback);
    const AM_Vec4 detector = duckTo * (duckGain * inverseDrive) * lowPairs(newInput) +
                             selfLimit * inverseDrive * _mm_movelh_ps(fedBack, _mm_setzero_ps());
    const AM_Vec4 ducking = reciprocal(1.0f + duckingFollower.process(detector));
    return {fedBack * ducking, ducking};
}

// What the record path gives: the high-passed pair (also the scope's signal), the compressed pair (the
// record compander's detector input) and the pair recorded, noise included.
struct Recorded {
    AM_Vec4 highPassed;
    AM_Vec4 compressed;
    AM_Vec4 signal;
};

// Record path: filter B (high-pass) on the new input and the feedback, the record compander at the
// followers' `levels` (lanes 2, 3), the record saturator at x' = (compressed + offset) / L_c blended in as
// compressed + blend (L_c (y - y0) - compressed), grouped as for the playback saturator; then the constant
// and the signal-dependent noise (`hissed`, lanes 2, 3).
[[gnu::always_inline]] inline Recorded record(AM_Vec4 newInput, AM_Vec4 fed, AM_Vec4 levels, AM_Vec4 hissed,
                                              const TapeControls& k, AM_Vec4 inverse, const ColourStage& c,
                                              SvfState& filterB, const PlaybackTuning& tuning,
                                              Wendelgram_OnePole<AM_Vec4>& recordSignal) {
    Recorded out;
    const SvfOutputForm& highpass = tuning.highpassBOutput;
    out.highPassed = highpass.x * fed + (highpass.x * newInput + highpass.rest(filterB));
    svfStep(filterB, newInput + fed, tuning.highpassB);
    const AM_Vec4 compression =
        reciprocal(1.0f + (k.companderDepth() - 1.0f) * (k.recordThreshold() + highPairs(levels) - 1.0f));
    out.compressed = out.highPassed * compression;
    const AM_Vec4 y =
        saturatorCurve(_mm_movelh_ps(out.highPassed, _mm_setzero_ps()), compression * inverse[3],
                       AM_vec4::splat(c.saturatorOffset * inverse[3]));
    const float curveGain = c.recordBlend * k.recordLevel();
    const AM_Vec4 saturated =
        y * curveGain - (AM_vec4::broadcast<2>(y) * curveGain - (1.0f - c.recordBlend) * out.compressed);
    const AM_Vec4 recordedLevel = recordSignal.process(AM_vec4::abs(saturated));
    const AM_Vec4 noise = highPairs(hissed);
    out.signal = (saturated + noise * c.constantNoise) + (noise * c.signalNoise) * recordedLevel;
    return out;
}

// The taps' output pair: each tap entry through the tap compander, the amplitude modulation and the output
// ducking, back to the level it was recorded at.
[[gnu::always_inline]] inline AM_Vec4 tapOutput(const EntryPair& tapped, AM_Vec4 tapLevels,
                                                AM_Vec4 inverseDenominators, AM_Vec4 sides,
                                                float playbackKnee, AM_Vec4 amplitude,
                                                AM_Vec4 outputDucking) {
    const AM_Vec4 taps = _mm_unpacklo_ps(tapped.left, tapped.right);
    const AM_Vec4 tapGain =
        expanderGain(tapLevels, inverseDenominators, storedCompander(tapped.left, sides), playbackKnee);
    return taps * tapGain * amplitude * reciprocal(highPairs(taps) + 1.0f) * outputDucking;
}

} // namespace Wendelgram_delay
