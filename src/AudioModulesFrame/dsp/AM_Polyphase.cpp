#include "AudioModulesFrame/dsp/AM_Polyphase.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <immintrin.h>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace AM_Polyphase {

namespace {

// Branch A / branch B coefficients per stage.
const AM_Vec4 kUpCoefficients[2] = {
    {0.12073212f, 0.12073212f, 0.39036217f, 0.39036217f},
    {0.66320205f, 0.66320205f, 0.89078683f, 0.89078683f},
};

const AM_Vec4 kDownCoefficients[6] = {
    {0.036681503f, 0.036681503f, 0.13654763f, 0.13654763f},
    {0.27463177f, 0.27463177f, 0.42313862f, 0.42313862f},
    {0.56109899f, 0.56109899f, 0.67754006f, 0.67754006f},
    {0.76974183f, 0.76974183f, 0.83988965f, 0.83988965f},
    {0.89226079f, 0.89226079f, 0.93154198f, 0.93154198f},
    {0.96209455f, 0.96209455f, 0.98781639f, 0.98781639f},
};

// Runs an all-pass cascade with its state held in locals for the length of one call.
template <int Stages> class Cascade {
public:
    Cascade(AllpassState<Stages>& state, const AM_Vec4 (&coefficients)[Stages])
        : state(state), coefficients(coefficients), current(state) {}
    ~Cascade() { state = current; }
    Cascade(const Cascade&) = delete;
    Cascade& operator=(const Cascade&) = delete;

    AM_Vec4 run(AM_Vec4 x) {
        AM_Vec4 previousInput = current.input;
        current.input = x;
#pragma GCC unroll 6
        for (int k = 0; k < Stages; ++k) {
            const AM_Vec4 y = (x - current.stage[k]) * coefficients[k] + previousInput;
            previousInput = current.stage[k];
            current.stage[k] = y;
            x = y;
        }
        return x;
    }

    // The last output of the final stage, before the next run.
    AM_Vec4 lastOutput() const {
        return current.stage[Stages - 1];
    }

private:
    AllpassState<Stages>& state;
    const AM_Vec4 (&coefficients)[Stages];
    AllpassState<Stages> current;
};

// out[n] = {L[n], R[n], L[n], R[n]}.
void packFrames(AM_Vec4* out, const float* left, const float* right, int count) {
    if (count % 4 != 0) {
        for (int n = 0; n < count; ++n)
            out[n] = AM_vec4::pack(left[n], right[n], left[n], right[n]);
        return;
    }
    for (int n = 0; n < count; n += 4) {
        const __m128 l = _mm_loadu_ps(left + n);
        const __m128 r = _mm_loadu_ps(right + n);
        const __m128 low = _mm_unpacklo_ps(l, r);  // L0 R0 L1 R1
        const __m128 high = _mm_unpackhi_ps(l, r); // L2 R2 L3 R3
        out[n] = _mm_movelh_ps(low, low);
        out[n + 1] = _mm_movehl_ps(low, low);
        out[n + 2] = _mm_movelh_ps(high, high);
        out[n + 3] = _mm_movehl_ps(high, high);
    }
}

void runUpsampler(AM_Vec4* vectors, int count, UpsamplerState& state) {
    Cascade<2> cascade(state, kUpCoefficients);
    for (int n = 0; n < count; ++n)
        vectors[n] = cascade.run(vectors[n]);
}

// The 2x down-sampling core: per vector, lanes 0 and 1 of the result hold the unscaled output frame
// (branch A now plus branch B one vector earlier).
template <class Sink> void runDownsampler(const AM_Vec4* in, int count, DownsamplerState& state, Sink sink) {
    AM_ASSERT(reinterpret_cast<std::uintptr_t>(in) % alignof(AM_Vec4) == 0, "bad memory alignment");
    Cascade<6> cascade(state, kDownCoefficients);
    for (int n = 0; n < count; ++n) {
        const AM_Vec4 previous = cascade.lastOutput();
        sink(n, cascade.run(in[n]) + AM_vec4::swapHalves(previous));
    }
}

template <class SinkA, class SinkB>
void runDownsamplers(const AM_Vec4* inA, DownsamplerState& stateA, SinkA sinkA, const AM_Vec4* inB,
                     DownsamplerState& stateB, SinkB sinkB, int count) {
    AM_ASSERT(reinterpret_cast<std::uintptr_t>(inA) % alignof(AM_Vec4) == 0, "bad memory alignment");
    AM_ASSERT(reinterpret_cast<std::uintptr_t>(inB) % alignof(AM_Vec4) == 0, "bad memory alignment");
    Cascade<6> cascadeA(stateA, kDownCoefficients);
    Cascade<6> cascadeB(stateB, kDownCoefficients);
    for (int n = 0; n < count; ++n) {
        const AM_Vec4 previousA = cascadeA.lastOutput();
        const AM_Vec4 previousB = cascadeB.lastOutput();
        sinkA(n, cascadeA.run(inA[n]) + AM_vec4::swapHalves(previousA));
        sinkB(n, cascadeB.run(inB[n]) + AM_vec4::swapHalves(previousB));
    }
}

void runUpsamplers(AM_Vec4* outA, UpsamplerState& stateA, AM_Vec4* outB, UpsamplerState& stateB, int count) {
    Cascade<2> cascadeA(stateA, kUpCoefficients);
    Cascade<2> cascadeB(stateB, kUpCoefficients);
    for (int n = 0; n < count; ++n) {
        outA[n] = cascadeA.run(outA[n]);
        outB[n] = cascadeB.run(outB[n]);
    }
}

// The 2x down-sampling of two pairs, each output frame scaled by 0.5.
void halveDownsamplers(float* leftA, float* rightA, const AM_Vec4* inA, DownsamplerState& stateA,
                       float* leftB, float* rightB, const AM_Vec4* inB, DownsamplerState& stateB, int count) {
    runDownsamplers(
        inA, stateA,
        [&](int n, AM_Vec4 sum) {
            leftA[n] = 0.5f * sum[0];
            rightA[n] = 0.5f * sum[1];
        },
        inB, stateB,
        [&](int n, AM_Vec4 sum) {
            leftB[n] = 0.5f * sum[0];
            rightB[n] = 0.5f * sum[1];
        },
        count);
}

// The pairs built for AVX2 without FMA run side by side in one 256-bit vector, pair A in its low half and
// pair B in its high half: every lane takes the operations the 128-bit cascade gives it, in the same
// order, so each pair's output is the same bit for bit, for half the instructions.
template <int Stages> struct WideState {
    __m256 input;
    __m256 stage[Stages];
};

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 joinHalves(AM_Vec4 low, AM_Vec4 high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}
[[gnu::target("avx2"), gnu::always_inline]] inline AM_Vec4 lowHalf(__m256 v) {
    return _mm256_castps256_ps128(v);
}
[[gnu::target("avx2"), gnu::always_inline]] inline AM_Vec4 highHalf(__m256 v) {
    return _mm256_extractf128_ps(v, 1);
}

template <int Stages>
[[gnu::target("avx2"), gnu::always_inline]] inline WideState<Stages>
joinStates(const AllpassState<Stages>& a, const AllpassState<Stages>& b) {
    WideState<Stages> wide;
    wide.input = joinHalves(a.input, b.input);
    for (int k = 0; k < Stages; ++k)
        wide.stage[k] = joinHalves(a.stage[k], b.stage[k]);
    return wide;
}

template <int Stages>
[[gnu::target("avx2"), gnu::always_inline]] inline void
splitStates(const WideState<Stages>& wide, AllpassState<Stages>& a, AllpassState<Stages>& b) {
    a.input = lowHalf(wide.input);
    b.input = highHalf(wide.input);
    for (int k = 0; k < Stages; ++k) {
        a.stage[k] = lowHalf(wide.stage[k]);
        b.stage[k] = highHalf(wide.stage[k]);
    }
}

// Cascade::run on both halves.
template <int Stages>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256
runWide(WideState<Stages>& state, const __m256 (&coefficients)[Stages], __m256 x) {
    __m256 previousInput = state.input;
    state.input = x;
#pragma GCC unroll 6
    for (int k = 0; k < Stages; ++k) {
        const __m256 y =
            _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(x, state.stage[k]), coefficients[k]), previousInput);
        previousInput = state.stage[k];
        state.stage[k] = y;
        x = y;
    }
    return x;
}

template <int Stages>
[[gnu::target("avx2"), gnu::always_inline]] inline void wideCoefficients(const AM_Vec4 (&narrow)[Stages],
                                                                         __m256 (&wide)[Stages]) {
    for (int k = 0; k < Stages; ++k)
        wide[k] = joinHalves(narrow[k], narrow[k]);
}

// {L, R, L, R} in each half from the frame {L, R} the half holds in lanes Low and Low + 1.
template <int Low> [[gnu::target("avx2"), gnu::always_inline]] inline __m256 repeatPair(__m256 v) {
    return _mm256_shuffle_ps(v, v, _MM_SHUFFLE(Low + 1, Low, Low + 1, Low));
}

// One vector of the paired up-sampler: pair A's {L, R, L, R} in the low half, pair B's in the high half.
[[gnu::target("avx2"), gnu::always_inline]] inline void
upsampleWide(WideState<2>& state, const __m256 (&coefficients)[2], __m256 x, AM_Vec4& outA, AM_Vec4& outB) {
    const __m256 y = runWide(state, coefficients, x);
    outA = lowHalf(y);
    outB = highHalf(y);
}

// The frames go straight from the four sides into the cascade, four at a time, packed as packFrames packs
// them.
[[gnu::target("avx2")]] void upsampleTwiceAvx2(AM_Vec4* outA, const float* leftA, const float* rightA,
                                               UpsamplerState& stateA, AM_Vec4* outB, const float* leftB,
                                               const float* rightB, UpsamplerState& stateB, int count) {
    __m256 coefficients[2];
    wideCoefficients(kUpCoefficients, coefficients);
    WideState<2> state = joinStates(stateA, stateB);
    int n = 0;
    for (; n + 4 <= count; n += 4) {
        const __m256 l = joinHalves(_mm_loadu_ps(leftA + n), _mm_loadu_ps(leftB + n));
        const __m256 r = joinHalves(_mm_loadu_ps(rightA + n), _mm_loadu_ps(rightB + n));
        const __m256 low = _mm256_unpacklo_ps(l, r);  // L0 R0 L1 R1 per half
        const __m256 high = _mm256_unpackhi_ps(l, r); // L2 R2 L3 R3 per half
        upsampleWide(state, coefficients, repeatPair<0>(low), outA[n], outB[n]);
        upsampleWide(state, coefficients, repeatPair<2>(low), outA[n + 1], outB[n + 1]);
        upsampleWide(state, coefficients, repeatPair<0>(high), outA[n + 2], outB[n + 2]);
        upsampleWide(state, coefficients, repeatPair<2>(high), outA[n + 3], outB[n + 3]);
    }
    for (; n < count; ++n)
        upsampleWide(state, coefficients,
                     joinHalves(AM_vec4::pack(leftA[n], rightA[n], leftA[n], rightA[n]),
                                AM_vec4::pack(leftB[n], rightB[n], leftB[n], rightB[n])),
                     outA[n], outB[n]);
    splitStates(state, stateA, stateB);
}

// One output frame of the paired down-sampler in lanes 0 and 1 of each half, scaled by 0.5.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256
downsampleWide(WideState<6>& state, const __m256 (&coefficients)[6], AM_Vec4 inA, AM_Vec4 inB) {
    const __m256 previous = state.stage[5];
    const __m256 sum = _mm256_add_ps(runWide(state, coefficients, joinHalves(inA, inB)),
                                     _mm256_permute_ps(previous, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm256_mul_ps(_mm256_set1_ps(0.5f), sum);
}

// The outputs four frames at a time: each side's four values are gathered into one store.
[[gnu::target("avx2")]] void downsampleTwiceAvx2(float* leftA, float* rightA, const AM_Vec4* inA,
                                                 DownsamplerState& stateA, float* leftB, float* rightB,
                                                 const AM_Vec4* inB, DownsamplerState& stateB, int count) {
    AM_ASSERT(reinterpret_cast<std::uintptr_t>(inA) % alignof(AM_Vec4) == 0, "bad memory alignment");
    AM_ASSERT(reinterpret_cast<std::uintptr_t>(inB) % alignof(AM_Vec4) == 0, "bad memory alignment");
    __m256 coefficients[6];
    wideCoefficients(kDownCoefficients, coefficients);
    WideState<6> state = joinStates(stateA, stateB);
    int n = 0;
    for (; n + 4 <= count; n += 4) {
        const __m256 f0 = downsampleWide(state, coefficients, inA[n], inB[n]);
        const __m256 f1 = downsampleWide(state, coefficients, inA[n + 1], inB[n + 1]);
        const __m256 f2 = downsampleWide(state, coefficients, inA[n + 2], inB[n + 2]);
        const __m256 f3 = downsampleWide(state, coefficients, inA[n + 3], inB[n + 3]);
        const __m256 first = _mm256_unpacklo_ps(f0, f1);  // L0 L1 R0 R1 per half
        const __m256 second = _mm256_unpacklo_ps(f2, f3); // L2 L3 R2 R3 per half
        const __m256 left = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 right = _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 2, 3, 2));
        _mm_storeu_ps(leftA + n, lowHalf(left));
        _mm_storeu_ps(leftB + n, highHalf(left));
        _mm_storeu_ps(rightA + n, lowHalf(right));
        _mm_storeu_ps(rightB + n, highHalf(right));
    }
    for (; n < count; ++n) {
        const __m256 f = downsampleWide(state, coefficients, inA[n], inB[n]);
        const AM_Vec4 a = lowHalf(f);
        const AM_Vec4 b = highHalf(f);
        leftA[n] = a[0];
        rightA[n] = a[1];
        leftB[n] = b[0];
        rightB[n] = b[1];
    }
    splitStates(state, stateA, stateB);
}

bool processorHasAvx2() {
    __builtin_cpu_init(); // this may run before the run-time library's own constructors
    return __builtin_cpu_supports("avx2");
}

// Asked when the library loads, so that the audio thread only reads the answer (a function's static would
// be initialised behind a guard on the first block).
const bool hasAvx2 = processorHasAvx2();

} // namespace

void upsample2x(AM_Vec4* out, const float* left, const float* right, int count, UpsamplerState& state) {
    packFrames(out, left, right, count);
    runUpsampler(out, count, state);
}

void upsample2xTwice(AM_Vec4* outA, const float* leftA, const float* rightA, UpsamplerState& stateA,
                     AM_Vec4* outB, const float* leftB, const float* rightB, UpsamplerState& stateB,
                     int count) {
    if (hasAvx2) {
        upsampleTwiceAvx2(outA, leftA, rightA, stateA, outB, leftB, rightB, stateB, count);
        return;
    }
    packFrames(outA, leftA, rightA, count);
    packFrames(outB, leftB, rightB, count);
    runUpsamplers(outA, stateA, outB, stateB, count);
}

void upsample4x(AM_Vec4* out, const float* left, const float* right, int count, UpsamplerState& first,
                UpsamplerState& second) {
    AM_Vec4* half = out + count;
    upsample2x(half, left, right, count, first);
    for (int n = 0; n < count; ++n) {
        const AM_Vec4 pair = half[n]; // read before out[2n + 1] may overwrite it
        out[2 * n] = _mm_movelh_ps(pair, pair);
        out[2 * n + 1] = _mm_movehl_ps(pair, pair);
    }
    runUpsampler(out, 2 * count, second);
}

void downsample2x(float* left, float* right, const AM_Vec4* in, int count, DownsamplerState& state) {
    runDownsampler(in, count, state, [&](int n, AM_Vec4 sum) {
        left[n] = 0.5f * sum[0];
        right[n] = 0.5f * sum[1];
    });
}

void downsample2xTwice(float* leftA, float* rightA, const AM_Vec4* inA, DownsamplerState& stateA,
                       float* leftB, float* rightB, const AM_Vec4* inB, DownsamplerState& stateB, int count) {
    if (hasAvx2)
        downsampleTwiceAvx2(leftA, rightA, inA, stateA, leftB, rightB, inB, stateB, count);
    else
        halveDownsamplers(leftA, rightA, inA, stateA, leftB, rightB, inB, stateB, count);
}

void downsample4x(float* left, float* right, AM_Vec4* work, int count, DownsamplerState& first,
                  DownsamplerState& second) {
    // Output frame pairs 2j and 2j + 1 of the first stage go into work[j], which the first stage has read.
    runDownsampler(work, 2 * count, first, [&](int n, AM_Vec4 sum) {
        AM_Vec4& packed = work[n / 2];
        if (n % 2 == 0) {
            packed = sum;
            return;
        }
        packed = _mm_movelh_ps(packed, sum);
    });
    runDownsampler(work, count, second, [&](int n, AM_Vec4 sum) {
        left[n] = 0.25f * sum[0];
        right[n] = 0.25f * sum[1];
    });
}

void setupFilter(StateVariableFilter& filter, float frequency, float resonance) {
    // The signal path tunes its filters every block, mostly to what they already are; a tangent and a
    // division are worth the comparison. The bits are compared: -0 and 0 give different coefficients.
    const auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    if (filter.tuned && same(frequency, filter.tunedFrequency) && same(resonance, filter.tunedResonance) &&
        same(filter.inverseRate, filter.tunedInverseRate))
        return;
    filter.tuned = true;
    filter.tunedFrequency = frequency;
    filter.tunedResonance = resonance;
    filter.tunedInverseRate = filter.inverseRate;
    filter.g = std::tan(std::numbers::pi_v<float> * frequency * filter.inverseRate);
    filter.k = 2.0f - 2.0f * resonance;
    filter.a1 = 1.0f / (1.0f + filter.g * (filter.g + filter.k));
    filter.a2 = filter.g * filter.a1;
    filter.a3 = filter.g * filter.a2;
}

} // namespace AM_Polyphase
