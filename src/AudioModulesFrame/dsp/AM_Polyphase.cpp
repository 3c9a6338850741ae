#include "AudioModulesFrame/dsp/AM_Polyphase.h"

#include <cmath>
#include <cstdint>
#include <numbers>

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

// The pairs built for AVX2 without FMA: the same operations, so the same bits, in the three-operand forms
// that need no register copies.
[[gnu::target("avx2"), gnu::flatten]] void
runUpsamplersAvx2(AM_Vec4* outA, UpsamplerState& stateA, AM_Vec4* outB, UpsamplerState& stateB, int count) {
    runUpsamplers(outA, stateA, outB, stateB, count);
}

[[gnu::target("avx2"), gnu::flatten]] void
halveDownsamplersAvx2(float* leftA, float* rightA, const AM_Vec4* inA, DownsamplerState& stateA, float* leftB,
                      float* rightB, const AM_Vec4* inB, DownsamplerState& stateB, int count) {
    halveDownsamplers(leftA, rightA, inA, stateA, leftB, rightB, inB, stateB, count);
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
    packFrames(outA, leftA, rightA, count);
    packFrames(outB, leftB, rightB, count);
    if (hasAvx2)
        runUpsamplersAvx2(outA, stateA, outB, stateB, count);
    else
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
        halveDownsamplersAvx2(leftA, rightA, inA, stateA, leftB, rightB, inB, stateB, count);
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
    filter.g = std::tan(std::numbers::pi_v<float> * frequency * filter.inverseRate);
    filter.k = 2.0f - 2.0f * resonance;
    filter.a1 = 1.0f / (1.0f + filter.g * (filter.g + filter.k));
    filter.a2 = filter.g * filter.a1;
    filter.a3 = filter.g * filter.a2;
}

} // namespace AM_Polyphase
