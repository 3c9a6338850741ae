#pragma once

#include <immintrin.h>

#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "product/Wendelgram_DelayLanes.h"
#include "product/Wendelgram_DelayProcess.h"
#include "product/Wendelgram_DelayTapePlan.h"
#include "product/Wendelgram_DelayVoice.h"

// The tape of the delay at the oversampled rate: writing the entries each write phase passes over, reading
// between entries behind the write point, and feeding the scope rings. [audio thread] No allocation.
namespace Wendelgram_delay {

// Entries first ... first + length - 1 of a write, entry i at the point back - i perEntry of the sample:
// out[i - first] = current + step * (back - i perEntry). The points are taken four at a time from i
// itself rather than by stepping a running point, so that no rounding carries from one entry to the next;
// the last one to three entries too come from one vector of points (most samples write fewer than four).
[[gnu::always_inline]] inline void interpolateEntries(AM_Vec4* out, int first, int length, float back,
                                                      float perEntry, AM_Vec4 current, AM_Vec4 step) {
    const auto pointsFrom = [&](int i) {
        const AM_Vec4 index =
            _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(first + i), _mm_setr_epi32(0, 1, 2, 3)));
        return back - index * perEntry;
    };
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        const AM_Vec4 points = pointsFrom(i);
        out[i] = current + step * AM_vec4::broadcast<0>(points);
        out[i + 1] = current + step * AM_vec4::broadcast<1>(points);
        out[i + 2] = current + step * AM_vec4::broadcast<2>(points);
        out[i + 3] = current + step * AM_vec4::broadcast<3>(points);
    }
    const int rest = length - i;
    if (rest == 0) return;
    const AM_Vec4 points = pointsFrom(i);
    out[i] = current + step * AM_vec4::broadcast<0>(points);
    if (rest > 1) out[i + 1] = current + step * AM_vec4::broadcast<1>(points);
    if (rest > 2) out[i + 2] = current + step * AM_vec4::broadcast<2>(points);
}

// Entries 0 ... count - 1 (1 <= count <= 4) of a write from one vector of points, as interpolateEntries
// and interpolateEntriesAvx2 make them: most samples write fewer than four entries.
[[gnu::always_inline]] inline void interpolateFewEntries(AM_Vec4* out, int count, float back, float perEntry,
                                                         AM_Vec4 current, AM_Vec4 step) {
    const AM_Vec4 points = back - AM_Vec4{0.0f, 1.0f, 2.0f, 3.0f} * perEntry;
    out[0] = current + step * AM_vec4::broadcast<0>(points);
    if (count > 1) out[1] = current + step * AM_vec4::broadcast<1>(points);
    if (count > 2) out[2] = current + step * AM_vec4::broadcast<2>(points);
    if (count > 3) out[3] = current + step * AM_vec4::broadcast<3>(points);
}

// The points back - i perEntry of entries i = first ... first + 7.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 entryPoints8(int first, float back,
                                                                           float perEntry) {
    const __m256 index = _mm256_cvtepi32_ps(
        _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    return back - index * perEntry;
}

// The entries at points 2 pair and 2 pair + 1 of `points`, each point across the four lanes of its entry.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256 entryPair(__m256 points, int pair,
                                                                        __m256 currents, __m256 steps) {
    const __m256i spread =
        _mm256_add_epi32(_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_set1_epi32(2 * pair));
    return currents + steps * _mm256_permutevar8x32_ps(points, spread);
}

// The same entries with AVX2 and FMA: two entries to one 256-bit operation, the points eight at a time.
// At the tape-speed cap a sample writes dozens of entries and the writes are most of the work; this halves
// the operations per entry. Fused multiply-adds round once where the SSE2 form rounds twice. Only for a
// processor that has both (the caller checks once, see DelayInstructionSet).
[[gnu::target("avx2,fma")]] inline void interpolateEntriesAvx2(AM_Vec4* out, int first, int length,
                                                               float back, float perEntry, AM_Vec4 current,
                                                               AM_Vec4 step) {
    const __m256 currents = _mm256_set_m128(current, current);
    const __m256 steps = _mm256_set_m128(step, step);
    float* entries = reinterpret_cast<float*>(out);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        const __m256 points = entryPoints8(first + i, back, perEntry);
        for (int pair = 0; pair < 4; ++pair)
            _mm256_storeu_ps(entries + 4 * (i + 2 * pair), entryPair(points, pair, currents, steps));
    }
    // The last one to seven entries from one vector of points too: most samples write fewer than eight.
    const int rest = length - i;
    if (rest == 0) return;
    const __m256 points = entryPoints8(first + i, back, perEntry);
    int pair = 0;
    for (; 2 * pair + 2 <= rest; ++pair)
        _mm256_storeu_ps(entries + 4 * (i + 2 * pair), entryPair(points, pair, currents, steps));
    if (2 * pair < rest)
        _mm_storeu_ps(entries + 4 * (i + 2 * pair),
                      _mm256_castps256_ps128(entryPair(points, pair, currents, steps)));
}

// Entries 0 ... count - 1 (1 <= count <= 4) with AVX2 and FMA: two entries to a store, from one vector of
// points, as interpolateEntriesAvx2 makes them.
[[gnu::target("avx2,fma")]] inline void interpolateFewEntriesAvx2(AM_Vec4* out, int count, float back,
                                                                  float perEntry, AM_Vec4 current,
                                                                  AM_Vec4 step) {
    const __m256 currents = _mm256_set_m128(current, current);
    const __m256 steps = _mm256_set_m128(step, step);
    const __m256 points = entryPoints8(0, back, perEntry);
    float* entries = reinterpret_cast<float*>(out);
    const __m256 first = entryPair(points, 0, currents, steps);
    if (count == 1) {
        _mm_storeu_ps(entries, _mm256_castps256_ps128(first));
        return;
    }
    _mm256_storeu_ps(entries, first);
    if (count == 2) return;
    const __m256 second = entryPair(points, 1, currents, steps);
    if (count == 4)
        _mm256_storeu_ps(entries + 8, second);
    else
        _mm_storeu_ps(entries + 8, _mm256_castps256_ps128(second));
}

// Writes `count` entries onto the channel's tape, each interpolated between the previous and the current
// history entry at its point in the sample, and blended with the entry a ring length back by the freeze
// amount. The first lies `back` samples back from the current history entry (always less than one sample),
// entry j at back - j perEntry (perEntry = 1 / increment).
template <DelayInstructionSet kSet>
[[gnu::always_inline]] inline void writeEntries(TapeChannel& channel, int count, float back, float perEntry,
                                                AM_Vec4 current, AM_Vec4 previous, float freeze,
                                                int32_t ringLength) {
    const AM_Vec4 step = previous - current;
    if (freeze != 0.0f) {
        for (int j = 0; j < count; ++j) {
            const AM_Vec4 fresh = current + step * (back - static_cast<float>(j) * perEntry);
            channel.tape.push(fresh * (1.0f - freeze) + channel.tape.read(ringLength - 1) * freeze);
        }
        return;
    }
    if (count <= 4 && static_cast<uint32_t>(count) <= channel.tape.roomBeforeTop()) {
        channel.tape.pushRun(count, [&](AM_Vec4* out) {
            if constexpr (kSet == DelayInstructionSet::Avx2Fma)
                interpolateFewEntriesAvx2(out, count, back, perEntry, current, step);
            else
                interpolateFewEntries(out, count, back, perEntry, current, step);
        });
        return;
    }
    channel.tape.pushRuns(count, [&](AM_Vec4* out, int first, int length) {
        if constexpr (kSet == DelayInstructionSet::Avx2Fma)
            interpolateEntriesAvx2(out, first, length, back, perEntry, current, step);
        else
            interpolateEntries(out, first, length, back, perEntry, current, step);
    });
}

// The entries both write phases pass in a sample: `counts` in lanes 0 and 1 (0 for a side that passes
// none), and where the first of them lies, `backs`.
struct TapeWrite {
    __m128i counts;
    AM_Vec4 backs;
};

// Advances both write phases by their increments and says which entries they pass in this sample: entry j
// of the `count` a phase passes lies back - j perEntry = (phase + count - 1 - j) / increment samples back
// from the current history entry. `perEntry` holds 1 / increment in lanes 0 and 1.
[[gnu::always_inline]] inline TapeWrite advanceWrite(DoublePair& phases, DoublePair increments,
                                                     AM_Vec4 perEntry) {
    phases += increments;
    if (_mm_movemask_pd(_mm_cmpge_pd(phases, _mm_set1_pd(1.0))) == 0) return {_mm_setzero_si128(), AM_Vec4{}};
    const __m128i counts = _mm_cvttpd_epi32(phases);
    phases -= _mm_cvtepi32_pd(counts);
    return {counts,
            _mm_cvtpd_ps(phases + _mm_cvtepi32_pd(_mm_sub_epi32(counts, _mm_set1_epi32(1)))) * perEntry};
}

// A read between two entries of each side: the whole entries behind the write point and the fraction
// towards the next older entry, in lanes 0 and 1.
struct Between {
    __m128i whole;
    AM_Vec4 fraction;
};

// Where the entries `distances` entries behind each side's write point (at `phases`) lie.
[[gnu::always_inline]] inline Between between(DoublePair distances, DoublePair phases) {
    const DoublePair behind = distances - phases;
    const __m128i whole = _mm_cvttpd_epi32(behind);
    return {whole, _mm_cvtpd_ps(behind - _mm_cvtepi32_pd(whole))};
}

// A sample's four reads as TapeStep keeps them, {playback left, right, tap left, right}: the whole
// entries and the fractions.
struct Reads {
    __m128i wholes;
    AM_Vec4 fractions;
};

// Where the reads of a sample lie: the playback reads `played` entries behind the write points before
// they moved (`before`), the tap reads `tapped` entries behind them after (`after`). With AVX the four in
// one vector of four doubles: the same operations per lane as between for each pair, and the wholes and
// fractions come out in TapeStep's order, without joining two pairs.
[[gnu::target("avx2,fma")]] inline Reads readsAvx2(DoublePair played, DoublePair tapped, DoublePair before,
                                                   DoublePair after) {
    const __m256d behind = _mm256_set_m128d(tapped, played) - _mm256_set_m128d(after, before);
    const __m128i wholes = _mm256_cvttpd_epi32(behind);
    return {wholes, _mm256_cvtpd_ps(behind - _mm256_cvtepi32_pd(wholes))};
}

// The run of a scope feed: `length` copies of `value`, thirty-two floats to a turn of the loop, eight to a
// store.
[[gnu::target("avx2,fma")]] inline void fillScopeRunAvx2(float* out, int length, float value) {
    const __m256 values = _mm256_set1_ps(value);
    int i = 0;
    for (; i + 32 <= length; i += 32) {
        _mm256_storeu_ps(out + i, values);
        _mm256_storeu_ps(out + i + 8, values);
        _mm256_storeu_ps(out + i + 16, values);
        _mm256_storeu_ps(out + i + 24, values);
    }
    for (; i + 8 <= length; i += 8)
        _mm256_storeu_ps(out + i, values);
    for (; i < length; ++i)
        out[i] = value;
}

// Pushes `value` into the channel's scope ring `steps` times, sixteen floats to a turn of the loop (with
// AVX2 thirty-two): at the tape-speed cap a sample pushes hundreds.
template <DelayInstructionSet kSet = DelayInstructionSet::Sse2>
[[gnu::always_inline]] inline void feedScope(TapeChannel& channel, int steps, float value) {
    const AM_Vec4 values = AM_vec4::splat(value);
    channel.scope.pushRuns(steps, [values](float* out, int, int length) {
        if constexpr (kSet == DelayInstructionSet::Avx2Fma) {
            fillScopeRunAvx2(out, length, values[0]);
            return;
        }
        int i = 0;
        for (; i + 16 <= length; i += 16) {
            _mm_storeu_ps(out + i, values);
            _mm_storeu_ps(out + i + 4, values);
            _mm_storeu_ps(out + i + 8, values);
            _mm_storeu_ps(out + i + 12, values);
        }
        for (; i + 4 <= length; i += 4)
            _mm_storeu_ps(out + i, values);
        for (; i < length; ++i)
            out[i] = values[0];
    });
}

} // namespace Wendelgram_delay
