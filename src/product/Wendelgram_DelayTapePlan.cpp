// The tape plan of a delay block: the first of the tape stage's two passes at rate R. For every sample it
// works out what does not depend on the audio: the modulation (the LFO and envelope rows smoothed), the
// LFO depth, wow and flutter, the hiss, the freeze, and where the tape is read and which entries each side
// writes (see TapeStep). It hands on the plan's steps (the voice's DelayTapePlan), the entries each side
// writes in the block and whether it freezes (TapePlanned), and shows the LFO on its meters; the audio loop
// (Wendelgram_DelayTapeLoop.cpp) then runs the audio through the plan. Worked out ahead, it leaves that
// loop fewer values to hold. Built for SSE2 and for AVX2 with FMA (in 16 or 32 vector registers), as the
// audio loop is.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include <emmintrin.h>

#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "product/Wendelgram_DelayBlock.h"
#include "product/Wendelgram_DelayLanes.h"
#include "product/Wendelgram_DelayStages.h"
#include "product/Wendelgram_DelayTape.h"

namespace Wendelgram_delay {

namespace {

// What the first part of a sample hands on to the rest (see planTapeFor).
struct SampleFront {
    TapeControls k;
    AM_Vec4 modulation; // the smoothed modulation {LFO left, right, envelope, -}
    AM_Vec4 lfo;        // the LFO pair, in lanes 0, 1 and again in 2, 3
    AM_Vec4 flutter;    // the flutter filter's low output
    float depth;        // the LFO depth
    float tapAmount;
};

// The LFO depths of two samples, {a, a, b, b}, each held to [0, 1] as AM_math::clamp(x, 0, 1) holds it:
// min(1, x) is x unless x > 1, and max of that and 0 keeps it only above 0, so that -0 and a NaN give 0 as
// the comparison x > 0 there does; the same value for every x, without the branches the compiler makes of
// the comparisons.
[[gnu::always_inline]] inline AM_Vec4 depthsOfTwo(const SampleFront& a, const SampleFront& b) {
    const AM_Vec4 lfoDepths = _mm_shuffle_ps(a.k.taps, b.k.taps, _MM_SHUFFLE(3, 3, 3, 3));
    const AM_Vec4 dynamics = _mm_shuffle_ps(a.k.feedback, b.k.feedback, _MM_SHUFFLE(0, 0, 0, 0));
    const AM_Vec4 envelopes = _mm_shuffle_ps(a.modulation, b.modulation, _MM_SHUFFLE(2, 2, 2, 2));
    const AM_Vec4 lowest = _mm_min_ps(AM_vec4::splat(1.0f), lfoDepths + 2.0f * dynamics * envelopes);
    return _mm_max_ps(lowest, _mm_setzero_ps());
}

// The writing speeds of two samples, {a left, a right, b left, b right}, from the flutter filter's outputs:
// the flutter, partly crossed between the sides, bends each side's speed, which the LFO ("Rate" targets)
// bends too.
[[gnu::always_inline]] inline AM_Vec4 writingSpeedsOfTwo(const SampleFront& a, const SampleFront& b,
                                                         AM_Vec4 rateAmounts) {
    const AM_Vec4 flutter = joinPairs(a.flutter, b.flutter);
    const AM_Vec4 flutterMix =
        (1.0f - kFlutterCrossBlend) * flutter + kFlutterCrossBlend * swapWithinPairs(flutter);
    const AM_Vec4 speeds =
        _mm_shuffle_ps(AM_vec4::splat(a.k.tapeSpeed()), AM_vec4::splat(b.k.tapeSpeed()), 0);
    return speeds * (1.0f + kFlutterDepth * flutterMix) *
           AM_math::fastExp2(rateAmounts * joinPairs(a.lfo, b.lfo));
}

// advanceWrite without its branch, for the SSE2 build: a sample that writes no entry takes the same steps
// with counts of 0, which leave the phases as they are (a phase below 1 truncates to 0), and its backs,
// which no reader takes without a count, are left as the steps give them. Whether a sample writes follows
// the flutter, so the branch is taken at random at typical speeds; without FMA its two paths also differ
// less than the cost of a wrong guess.
[[gnu::always_inline]] inline TapeWrite advanceWriteEvery(DoublePair& phases, DoublePair increments,
                                                          AM_Vec4 perEntry) {
    phases += increments;
    const __m128i counts = _mm_cvttpd_epi32(phases);
    phases -= _mm_cvtepi32_pd(counts);
    return {counts,
            _mm_cvtpd_ps(phases + _mm_cvtepi32_pd(_mm_sub_epi32(counts, _mm_set1_epi32(1)))) * perEntry};
}

} // namespace

TapePlanned DelayBlock::planTape(TapeBuild build) {
    switch (build) {
    case TapeBuild::Avx2Wide:
        return planTapeAvx2Wide();
    case TapeBuild::Avx2:
        return planTapeAvx2();
    case TapeBuild::Sse2:
        break;
    }
    return planTapeSse2();
}

TapePlanned DelayBlock::planTapeSse2() {
    return planTapeFor<DelayInstructionSet::Sse2>();
}

// The same pass built for AVX2 and FMA. Flattening inlines every step into this function, where they are
// built for its instruction set; a step called out of line would run its SSE2 build.
TapePlanned DelayBlock::planTapeAvx2() {
    return planTapeFor<DelayInstructionSet::Avx2Fma>();
}

// The AVX2 and FMA build again, for a processor with AVX-512VL: the same operations in 32 vector registers.
TapePlanned DelayBlock::planTapeAvx2Wide() {
    return planTapeFor<DelayInstructionSet::Avx2Fma>();
}

// The pass works on local copies of the voice's states and of the block's constants, as the audio loop
// does (see DelayBlock::runTapeFor), and stores the states back at its end.
template <DelayInstructionSet kSet> TapePlanned DelayBlock::planTapeFor() {
    const int32_t steps = factor * frames;
    const OversampledRamps ramps(voice);
    const AM_Vec4 ramp0 = ramps.values[0];
    const AM_Vec4 ramp1 = ramps.values[1];
    const AM_Vec4 step0 = ramps.steps[0];
    const AM_Vec4 step1 = ramps.steps[1];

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
    const float rateLin = rateLinear;
    const float rateSq = rateSquare;
    const float tapSq = tapSquare;
    const float ampLin = ampLinear;
    const AM_Vec4 flutterAmounts = AM_Vec4{colour.flutterAmount, colour.flutterAmount, 0.0f, 0.0f};
    const SvfCoefficients hissCoefficients = hissFilter;
    const SvfCoefficients flutterCoefficients = flutterFilter;

    // States of the voice.
    TapeChannel& left = voice.tapes[0];
    TapeChannel& right = voice.tapes[1];
    DelayFilterStates f = voice.filters;
    Wendelgram_OnePole<AM_Vec4> modulationSmoother = voice.smoothers.modulation;
    Wendelgram_OnePole<AM_Vec4> lfoDisplay = voice.smoothers.lfoDisplay;
    DoublePair tapOffsets = {voice.smoothers.tapOffsets[0].state, voice.smoothers.tapOffsets[1].state};
    const DoublePair tapOffsetCoefficients = {voice.smoothers.tapOffsets[0].coefficient,
                                              voice.smoothers.tapOffsets[1].coefficient};
    DoublePair writePhases = {left.writePhase, right.writePhase};
    DoublePair scopePhases = {left.scopePhase, right.scopePhase};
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
    const auto planSteps = [&](auto moving, auto onRate, auto standing, AM_Vec4 taps, AM_Vec4 tapsStep,
                               AM_Vec4 feedbackControls, AM_Vec4 feedbackStep)
        __attribute__((always_inline)) {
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
            // The first part of a sample: the controls, the modulation, the flutter filter's output and
            // the hiss.
            const auto front = [&](TapeStep * t) __attribute__((always_inline)) {
                if constexpr (decltype(moving)::value) {
                    taps += tapsStep;
                    feedbackControls += feedbackStep;
                }
                SampleFront a;
                a.k = TapeControls{taps, feedbackControls, AM_Vec4{}, AM_Vec4{}};
                modulationIn.value += modulationIn.increment;
                a.modulation = modulationSmoother.process(modulationIn.value);
                a.lfo = lowPairs(a.modulation);
                lfoDisplay.process((a.lfo + 1.0f) * 0.5f);
                if constexpr (kSet == DelayInstructionSet::Avx2Fma) {
                    const FlutterAndHiss noise = flutterAndHissAvx2(words, noiseFilters);
                    a.flutter = noise.flutter;
                    t->hissed = noise.hiss;
                } else {
                    a.flutter = wowAndFlutter(words, f.flutter, flutterCoefficients, flutterAmounts);
                    t->hissed = hiss(words + 2, f.hiss, hissCoefficients);
                }
                words += kRandomWordsPerStep;
                return a;
            };
            // The LFO's amounts of a sample at its depth.
            const auto applyDepth = [&](SampleFront & a, float depth) __attribute__((always_inline)) {
                a.depth = depth;
                a.tapAmount = decltype(onRate)::value ? 0.0f : depth * depth * tapSq;
            };
            const auto incrementsOf = [&](AM_Vec4 writing) __attribute__((always_inline)) {
                return clampPair(_mm_cvtps_pd(writing) * inverseRate, _mm_setzero_pd(), maxIncrement);
            };
            // The rest of a sample, from its writing speeds, their increments of the write phases and 1 /
            // those increments (`perEntry`, lanes 0 and 1).
            const auto rest = [&](TapeStep * t, const SampleFront& a, AM_Vec4 writing, DoublePair increments,
                                  AM_Vec4 perEntry) __attribute__((always_inline)) {
                t->writing = writing;
                if constexpr (!kStanding) {
                    if (freezeStands) {
                        t->freeze = standingFreeze;
                    } else {
                        t->freeze = static_cast<float>(freezeSmoother.process(freezeTarget));
                        frozen = frozen || t->freeze != 0.0f;
                    }
                }

                // Playback a ring length behind the write point, then the write phases move on by the
                // writing speeds and write the entries they pass, then the taps are read.
                const DoublePair phasesBefore = writePhases;
                const TapeWrite write = kSet == DelayInstructionSet::Sse2
                                            ? advanceWriteEvery(writePhases, increments, perEntry)
                                            : advanceWrite(writePhases, increments, perEntry);
                if constexpr (!kStanding) moveTapOffsets(tapOffsets, a.k.taps, a.tapAmount);
                const DoublePair tapDistances =
                    kStanding
                        ? standingDistances
                        : clampPair(decltype(onRate)::value ? tapOffsets
                                                            : tapOffsets + _mm_cvtps_pd(a.tapAmount * a.lfo),
                                    firstOffset, lastOffset);
                if constexpr (kSet == DelayInstructionSet::Avx2Fma) {
                    const Reads reads = readsAvx2(_mm_set1_pd(n), tapDistances, phasesBefore, writePhases);
                    _mm_store_si128(reinterpret_cast<__m128i*>(t->wholes), reads.wholes);
                    _mm_store_ps(t->fractions, reads.fractions);
                } else {
                    const Between played = between(_mm_set1_pd(n), phasesBefore);
                    const Between tapped = between(tapDistances, writePhases);
                    _mm_store_si128(reinterpret_cast<__m128i*>(t->wholes),
                                    _mm_unpacklo_epi64(played.whole, tapped.whole));
                    _mm_store_ps(t->fractions, joinPairs(played.fraction, tapped.fraction));
                }
                _mm_storel_epi64(reinterpret_cast<__m128i*>(t->starts), written);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(t->counts), write.counts);
                written = _mm_add_epi32(written, write.counts);
                _mm_store_ps(t->entries, joinPairs(write.backs, perEntry));

                scopePhases += increments * scopeStep;
                __m128i scopeSteps = _mm_setzero_si128();
                if (_mm_movemask_pd(_mm_cmpge_pd(scopePhases, _mm_set1_pd(1.0))) != 0) {
                    scopeSteps = _mm_cvttpd_epi32(scopePhases);
                    scopePhases -= _mm_cvtepi32_pd(scopeSteps);
                }
                _mm_storel_epi64(reinterpret_cast<__m128i*>(t->scopeSteps), scopeSteps);
                if constexpr (!decltype(onRate)::value) t->amplitude = 1.0f + a.depth * ampLin * a.lfo;
                depth = a.depth;
            };
            // Two samples at a time (a modulation step has an even number): their LFO depths, writing
            // speeds and the reciprocals of their increments fill all four lanes, where one sample fills
            // two.
            static_assert(kModulationStepFrames % 2 == 0);
            for (int32_t j = 0; j < span; j += 2, s += 2) {
                SampleFront a = front(s);
                SampleFront b = front(s + 1);
                const AM_Vec4 depths = depthsOfTwo(a, b);
                applyDepth(a, depths[0]);
                applyDepth(b, depths[2]);
                const AM_Vec4 writings = writingSpeedsOfTwo(a, b, depths * (rateLin + depths * rateSq));
                const AM_Vec4 writingA = lowPairs(writings);
                const AM_Vec4 writingB = highPairs(writings);
                const DoublePair incrementsA = incrementsOf(writingA);
                const DoublePair incrementsB = incrementsOf(writingB);
                const AM_Vec4 perEntries =
                    reciprocal(_mm_movelh_ps(_mm_cvtpd_ps(incrementsA), _mm_cvtpd_ps(incrementsB)));
                rest(s, a, writingA, incrementsA, perEntries);
                rest(s + 1, b, writingB, incrementsB, highPairs(perEntries));
            }
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(totals), written);
        if constexpr (kSet == DelayInstructionSet::Avx2Fma)
            releaseFlutterAndHiss(noiseFilters, f.flutter, f.hiss);
    };

    const auto planBlock = [&](auto moving) __attribute__((always_inline)) {
        if (tapSq != 0.0f || ampLin != 0.0f)
            return planSteps(moving, std::false_type{}, std::false_type{}, ramp0, step0, ramp1, step1);
        if constexpr (!decltype(moving)::value)
            if (freezeStands && tapOffsetsStand(ramp0))
                return planSteps(moving, std::true_type{}, std::true_type{}, ramp0, step0, ramp1, step1);
        planSteps(moving, std::true_type{}, std::false_type{}, ramp0, step0, ramp1, step1);
    };
    if (ramps.moving())
        planBlock(std::true_type{});
    else
        planBlock(std::false_type{});

    voice.filters.flutter = f.flutter;
    voice.filters.hiss = f.hiss;
    voice.smoothers.modulation = modulationSmoother;
    voice.smoothers.lfoDisplay = lfoDisplay;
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
    return {{totals[0], totals[1]}, frozen};
}

} // namespace Wendelgram_delay
