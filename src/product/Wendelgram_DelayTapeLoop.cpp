// The audio loop of a delay block: the second of the tape stage's two passes at rate R, one sample at a
// time through the stages of Wendelgram_DelayStages.h along the tape plan's steps (see
// Wendelgram_DelayTapePlan.cpp): playback from the tape a ring length behind, the playback colour,
// compander and saturator, feedback with ducking, the record path onto the tape (with freeze), the taps and
// the scopes. Bypassed, the stage stands still and gives silence. It takes the tape inputs at rate R from
// the input stage (wet, interleaved) and hands on the taps in their place, for the output stage to bring
// back to the host rate; the tape, history and scope rings and the voice's states carry on to the next
// block. At high tape speeds it writes only the entries it reads and, at the end, those later blocks can
// read (LazyTape). While the tape plays back only entries written before the block, each modulation step
// runs the playback halves of its samples (playback to feedback) before their record halves (record path
// to scopes), which leaves each half short chains from one sample to the next. Every output bit is what one
// sample after another, writing every entry, gives. Built for SSE2 and for AVX2 with FMA (in 16 or 32
// vector registers), as the plan is.
#include <algorithm>
#include <type_traits>

#include <emmintrin.h>

#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "product/Wendelgram_DelayBlock.h"
#include "product/Wendelgram_DelayLanes.h"
#include "product/Wendelgram_DelayStages.h"
#include "product/Wendelgram_DelayTape.h"

namespace Wendelgram_delay {

namespace {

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

// What the playback half of a sample hands on to its record half (see DelayBlock::runTapeFor): the new
// input pair on its way to the tape, the playback filters' outputs {tape, new input}, the feedback pair and
// the ducking gains.
struct PlayedBack {
    AM_Vec4 newInput;
    AM_Vec4 filtered;
    AM_Vec4 fed;
    AM_Vec4 ducking;
};

// The states each sample of the audio loop hands on to the next: the playback filters, the followers and
// the level of the signal-dependent noise. Each modulation step's samples run on a copy of them (see
// DelayBlock::runTapeFor).
struct CarriedStates {
    SvfState highShelf;
    SvfState filterA;
    SvfState filterB;
    // The playback compander's lanes 0 and 1 again, followed on their own (see the audio loop).
    Wendelgram_EnvelopeFollower4 playedLevels;
    Wendelgram_EnvelopeFollower4 ducking;
    Wendelgram_EnvelopeFollower4 companders;
    Wendelgram_EnvelopeFollower4 tapAndScope;
    Wendelgram_OnePole<AM_Vec4> recordSignal;
};

// The samples of one modulation step at the highest oversampling.
constexpr int32_t kMaxSpan = kModulationStepFrames * kMaxDelayOversampling;

} // namespace

void DelayBlock::oversampledStage() {
    if (transport == DelayTransport::Bypassed) {
        std::fill(wet, wet + 2 * factor * frames, 0.0f);
        return;
    }
    // Both passes run the same build, chosen once for the block.
    const bool avx2 = delayInstructionSet() == DelayInstructionSet::Avx2Fma;
    const TapeBuild build = !avx2                  ? TapeBuild::Sse2
                            : delayWideRegisters() ? TapeBuild::Avx2Wide
                                                   : TapeBuild::Avx2;
    const TapePlanned planned = planTape(build);
    // The tapes keep holding nothing but zeros beyond the entries written since the last clear as long as
    // those stay within a ring length (the write position has not wrapped round): a clear then zeroes only
    // them. The entries a lazy block skips were zero and stay so until it fills them.
    for (int c = 0; c < 2; ++c)
        if (static_cast<int64_t>(voice.tapes[c].tape.writePosition()) + planned.totals[c] > voice.ringLength)
            voice.tapesZeroBeyondRecent = false;
    runTape(planned, build);
}

void DelayBlock::runTape(const TapePlanned& planned, TapeBuild build) {
    switch (build) {
    case TapeBuild::Avx2Wide:
        return runTapeAvx2Wide(planned);
    case TapeBuild::Avx2:
        return runTapeAvx2(planned);
    case TapeBuild::Sse2:
        break;
    }
    runTapeSse2(planned);
}

void DelayBlock::runTapeSse2(const TapePlanned& planned) {
    runTapeFor<DelayInstructionSet::Sse2>(planned);
}

// The same loop built for AVX2 and FMA. Flattening inlines every step into this function, where they are
// built for its instruction set; a step called out of line would run its SSE2 build.
void DelayBlock::runTapeAvx2(const TapePlanned& planned) {
    runTapeFor<DelayInstructionSet::Avx2Fma>(planned);
}

// The AVX2 and FMA build again, for a processor with AVX-512VL: the same operations, which may now keep
// values in 32 vector registers instead of 16. The loop holds more values than 16 registers take, and
// those left over live on the stack, loaded and stored again every sample; with 32 far fewer do.
void DelayBlock::runTapeAvx2Wide(const TapePlanned& planned) {
    runTapeFor<DelayInstructionSet::Avx2Fma>(planned);
}

// The loop works on local copies of the voice's states and of the block's constants: the tape rings are
// written through pointers, and a local whose address is never taken cannot be touched by those writes,
// so the compiler keeps it in registers instead of reloading it after every entry written.
template <DelayInstructionSet kSet> void DelayBlock::runTapeFor(const TapePlanned& planned) {
    const int32_t steps = factor * frames;
    const OversampledRamps ramps(voice);
    AM_Vec4 ramp0 = ramps.values[0];
    AM_Vec4 ramp1 = ramps.values[1];
    AM_Vec4 ramp2 = ramps.values[2];
    AM_Vec4 ramp3 = ramps.values[3];
    const AM_Vec4 step0 = ramps.steps[0];
    const AM_Vec4 step1 = ramps.steps[1];
    const AM_Vec4 step2 = ramps.steps[2];
    const AM_Vec4 step3 = ramps.steps[3];

    // Constants of the block.
    const int32_t span = kModulationStepFrames * factor; // samples per modulation value
    const int32_t n = tape.ringLength;
    const ColourStage c = colour;
    const AM_Vec4 selfLimit = AM_Vec4{c.selfLimit, c.selfLimit, 0.0f, 0.0f};
    const AM_Vec4 duckTo = duckInputs;
    const AM_Vec4 matrixTarget = feedbackMatrix;
    const PlaybackTuner tuner = playbackTuner;
    PlaybackTuning tuning;
    tuning.shelf = highShelf;

    // States of the voice.
    TapeChannel& left = voice.tapes[0];
    TapeChannel& right = voice.tapes[1];
    CarriedStates carried{voice.filters.highShelf,     voice.filters.filterA,
                          voice.filters.filterB,       voice.followers.companders,
                          voice.followers.ducking,     voice.followers.companders,
                          voice.followers.tapAndScope, voice.smoothers.recordSignal};
    Wendelgram_OnePole<AM_Vec4> matrixSmoother = voice.smoothers.feedbackMatrix;
    EntryPair latest = {left.history.read(0), right.history.read(0)};
    const int32_t totals[2] = {planned.totals[0], planned.totals[1]}; // entries each side writes
    const bool frozen = planned.frozen;
    int playCursors[2] = {};
    int tapCursors[2] = {};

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

    // A sample's work in two halves. The playback half reads the tape a ring length behind and runs the
    // playback colour, compander and saturator and the feedback with its ducking: none of it depends on
    // what earlier samples recorded while the tape plays back entries written before the block. The record
    // half records (the record compander's levels carry on from sample to sample), writes the tape, reads
    // the taps and feeds the scopes. `k` are the sample's ramps, `st` the states the samples carry on.
    const auto playbackHalf = [&](const TapeStep* s, const float* pair, const TapeControls& k,
                                  const EntryPair& played, CarriedStates& st) __attribute__((always_inline)) {
        const AM_Vec4 inverse = k.inverseLevels();
        const AM_Vec4 sides = k.sides();
        const AM_Vec4 fresh = loadPair(pair) * k.drive() + s->hissed * c.hissLevel;
        const PlaybackColour colourOut =
            playbackColour(played, fresh, st.highShelf, st.filterA, tuning, k.shelfCut(), c.newInputFiltered);

        // Playback compander and saturator on the tape pair. The playback levels (lanes 0 and 1) come from
        // a follower of their own: in the compander follower they share a vector with the record levels,
        // which are known only at the end of the sample, so every sample would wait for the whole sample
        // before. The expansion's lanes 2 and 3 are not used.
        const AM_Vec4 playbackLevels = st.playedLevels.value();
        const AM_Vec4 expanderDenominators = reciprocal(playbackLevels + k.playbackKnee());
        const AM_Vec4 expansion = expanderGain(playbackLevels, expanderDenominators,
                                               storedCompander(played.left, sides), k.playbackKnee());
        const AM_Vec4 playback = playbackSaturator(colourOut, expansion, k, inverse, c);

        const AM_Vec4 matrix =
            (matrixStands ? matrixSmoother.state : matrixSmoother.process(matrixTarget)) * k.regeneration();
        const Feedback fed = feedback(playback, matrix, colourOut.newInput, duckTo, k.duckingGain(),
                                      inverse[0], selfLimit, st.ducking);
        st.playedLevels.process(colourOut.filtered);
        return PlayedBack{colourOut.newInput, colourOut.filtered, fed.signal, fed.ducking};
    };

    // The loop is built twice: for ramps that move in this block and for ramps that stand (the usual case
    // once parameters rest), where everything worked out from the ramps alone is taken out of the loop.
    // `layout`: each modulation step's samples run their playback halves first, then their record halves
    // (see splitHalves), or each sample runs both halves in turn.
    const auto audio = [&](auto moving, auto lazyWrites, auto layout) __attribute__((always_inline)) {
        constexpr bool kLazy = decltype(lazyWrites)::value;
        constexpr bool kHalves = decltype(layout)::value;
        const TapeStep* s = plan;
        LazyTape<0> lazyLeft(left, plan, latestEntries);
        LazyTape<1> lazyRight(right, plan, latestEntries);
        // The history entry after each sample goes one place on from the one before: a running pointer
        // rather than an index worked out from the plan's (the block's members are loaded again after
        // every tape write, which may alias them).
        EntryPair* history = latestEntries;
        *history = latest;
        float* pair = wet; // this sample's tape inputs in, its taps out

        const auto recordHalf = [&](const TapeStep* s, float* pair, const TapeControls& k,
                                    const PlayedBack& back, CarriedStates& st)
            __attribute__((always_inline)) {
            const AM_Vec4 inverse = k.inverseLevels();
            const AM_Vec4 sides = k.sides();
            const AM_Vec4 levels = st.companders.value();
            const AM_Vec4 tapLevels = st.tapAndScope.value();
            const AM_Vec4 tapDenominators = reciprocal(tapLevels + k.playbackKnee());
            const Recorded recorded = record(back.newInput, back.fed, levels, s->hissed, k, inverse, c,
                                             st.filterB, tuning, st.recordSignal);
            st.companders.process(joinPairs(back.filtered, recorded.compressed));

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
                          lazyRight.readBetween(s->wholes[3], s->fractions[3], s->starts[1] + s->counts[1],
                                                tapCursors[1])};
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
                                      s->amplitude, highPairs(back.ducking)));
            st.tapAndScope.process(
                joinPairs(_mm_unpacklo_ps(tapped.left, tapped.right), recorded.highPassed));
        };
        const auto advanceRamps = [&]() __attribute__((always_inline)) {
            if constexpr (decltype(moving)::value) {
                ramp0 += step0;
                ramp1 += step1;
                ramp2 += step2;
                ramp3 += step3;
            }
        };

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
            if constexpr (kHalves) {
                // The step's samples run on a copy of the carried states, which nothing else can reach: the
                // compiler keeps it in registers through them instead of storing the block's states again
                // after every sample (the tape's writes and reads might alias those).
                CarriedStates st = carried;
                // The ramps of the step go through twice, the same additions each time.
                const AM_Vec4 startRamps[4] = {ramp0, ramp1, ramp2, ramp3};
                PlayedBack halves[kMaxSpan];
                // The write points stand where the step's first sample finds them until the record halves
                // move them on: each read reaches back as many entries fewer as the step wrote before it.
                for (int32_t j = 0; j < span; ++j) {
                    advanceRamps();
                    const TapeStep* t = s + j;
                    const EntryPair played = {
                        left.tape.readBetween(t->wholes[0] - (t->starts[0] - s->starts[0]), t->fractions[0]),
                        right.tape.readBetween(t->wholes[1] - (t->starts[1] - s->starts[1]),
                                               t->fractions[1])};
                    halves[j] =
                        playbackHalf(t, pair + 2 * j, TapeControls{ramp0, ramp1, ramp2, ramp3}, played, st);
                }
                ramp0 = startRamps[0];
                ramp1 = startRamps[1];
                ramp2 = startRamps[2];
                ramp3 = startRamps[3];
                for (int32_t j = 0; j < span; ++j, pair += 2, ++s) {
                    advanceRamps();
                    recordHalf(s, pair, TapeControls{ramp0, ramp1, ramp2, ramp3}, halves[j], st);
                }
                carried = st;
                continue;
            }
            for (int32_t j = 0; j < span; ++j, pair += 2, ++s) {
                advanceRamps();
                const TapeControls k{ramp0, ramp1, ramp2, ramp3};
                // Playback: the tape a ring length behind, and the new input.
                EntryPair played;
                if constexpr (kLazy)
                    played = {
                        lazyLeft.readBetween(s->wholes[0], s->fractions[0], s->starts[0], playCursors[0]),
                        lazyRight.readBetween(s->wholes[1], s->fractions[1], s->starts[1], playCursors[1])};
                else
                    played = {left.tape.readBetween(s->wholes[0], s->fractions[0]),
                              right.tape.readBetween(s->wholes[1], s->fractions[1])};
                recordHalf(s, pair, k, playbackHalf(s, pair, k, played, carried), carried);
            }
        }
        if constexpr (kLazy) {
            lazyLeft.template writeRecent<kSet>(totals[0], n + 2, steps - 1);
            lazyRight.template writeRecent<kSet>(totals[1], n + 2, steps - 1);
        }
        pushHistory();
    };
    // The playback halves of a step may run ahead of its record halves when every playback read takes an
    // entry written before the block: the reads lie at least n - 1 entries behind the write point, so
    // that holds while each side writes fewer than n - 1 entries in the block. Apart, each half's samples
    // overlap in the processor, where one whole sample after another wait for the one before. (Tests turn
    // it off to compare the two orders, see useDelayPlaybackAhead.)
    const bool splitHalves = delayPlaybackAhead() && totals[0] < n - 1 && totals[1] < n - 1;
    const auto run = [&](auto moving) __attribute__((always_inline)) {
        if (lazy())
            audio(moving, std::true_type{}, std::false_type{});
        else if (splitHalves)
            audio(moving, std::false_type{}, std::true_type{});
        else
            audio(moving, std::false_type{}, std::false_type{});
    };
    if (ramps.moving())
        run(std::true_type{});
    else
        run(std::false_type{});

    const AM_Vec4 values[4] = {ramp0, ramp1, ramp2, ramp3};
    for (int j = 0; j < OversampledRamps::kCount; ++j)
        voice.ramps[OversampledRamps::kFirst + j].value = values[j / 4][j % 4];
    voice.filters.highShelf = carried.highShelf;
    voice.filters.filterA = carried.filterA;
    voice.filters.filterB = carried.filterB;
    voice.followers.companders = carried.companders;
    voice.followers.tapAndScope = carried.tapAndScope;
    voice.followers.ducking = carried.ducking;
    voice.smoothers.feedbackMatrix = matrixSmoother;
    voice.smoothers.recordSignal = carried.recordSignal;
}

} // namespace Wendelgram_delay
