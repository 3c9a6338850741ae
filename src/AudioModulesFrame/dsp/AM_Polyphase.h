#pragma once

#include "AudioModulesFrame/dsp/AM_Vec4.h"

// Stereo resampling by 2 and 4 with polyphase IIR half-band filters made of first-order all-pass sections,
// and the coefficient set-up of the signal path's state-variable filters.
//
// Layout: a stereo frame pair travels as one vector {L, R, L, R}; lanes 0 and 1 run polyphase branch A,
// lanes 2 and 3 branch B, and every coefficient vector is {a, a, b, b}. At the high rate one vector holds
// two consecutive frames: {L, R} of frame 2n in lanes 0 and 1, of frame 2n + 1 in lanes 2 and 3.
//
// An up-then-down pair passes 0 ... 0.45 of the low rate within 3e-6 of unity gain, delays low frequencies
// by about 3 low-rate samples (the latency the plug-in reports per factor 2) and rejects aliases of the
// down-sampler's stop band by about 105 dB.
//
// [audio thread] No allocation, no locks; the caller owns every buffer and state.
namespace AM_Polyphase {

// A cascade of all-pass sections y = (x - y_prev) * c + x_prev, each stage's x_prev being the previous
// stage's y_prev: the input history and the previous output of every stage.
template <int Stages> struct AllpassState {
    AM_Vec4 input;
    AM_Vec4 stage[Stages];

    // All history to zero (also what value-initialisation gives).
    void clear() { *this = AllpassState{}; }
};

using UpsamplerState = AllpassState<2>;   // one 2x up-sampling stage
using DownsamplerState = AllpassState<6>; // one 2x down-sampling stage

// Writes count vectors: out[n] = {L, R} of output frames 2n and 2n + 1 for input frame n.
void upsample2x(AM_Vec4* out, const float* left, const float* right, int count, UpsamplerState& state);

// Two independent stereo pairs, each exactly as upsample2x gives it: pair A from leftA and rightA into outA
// with stateA, pair B likewise. Each cascade waits on its own previous output every vector, so run side by
// side the two chains overlap instead of running one after the other.
void upsample2xTwice(AM_Vec4* outA, const float* leftA, const float* rightA, UpsamplerState& stateA,
                     AM_Vec4* outB, const float* leftB, const float* rightB, UpsamplerState& stateB,
                     int count);

// Two cascaded 2x stages: writes 2 * count vectors (four output frames per input frame).
void upsample4x(AM_Vec4* out, const float* left, const float* right, int count, UpsamplerState& first,
                UpsamplerState& second);

// Reads count vectors (two high-rate frames each) and writes count frames per side. `in` must be 16-byte
// aligned: otherwise the check "bad memory alignment" fails (logged and thrown).
void downsample2x(float* left, float* right, const AM_Vec4* in, int count, DownsamplerState& state);

// Two independent stereo pairs, each exactly as downsample2x gives it (see upsample2xTwice for why); both
// inputs must be 16-byte aligned.
void downsample2xTwice(float* leftA, float* rightA, const AM_Vec4* inA, DownsamplerState& stateA,
                       float* leftB, float* rightB, const AM_Vec4* inB, DownsamplerState& stateB, int count);

// Reads 2 * count vectors from `work`, which it uses as its scratch space (the contents are lost), and
// writes count frames per side.
void downsample4x(float* left, float* right, AM_Vec4* work, int count, DownsamplerState& first,
                  DownsamplerState& second);

// Coefficients of a trapezoidal state-variable filter. The owner sets inverseRate (1 / sample rate).
struct StateVariableFilter {
    float inverseRate = 0.0f;
    float g = 0.0f;
    float k = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    // What the coefficients were last worked out from (setupFilter), once they were.
    bool tuned = false;
    float tunedFrequency = 0.0f;
    float tunedResonance = 0.0f;
    float tunedInverseRate = 0.0f;
};

// Tunes the filter to `frequency` Hz (below half the rate) with `resonance` (0 ... 1; below 0 over-damps):
// g = tan(pi f / rate), k = 2 - 2 r, a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2. Called again with
// the same frequency, resonance and rate (bit for bit), it keeps the coefficients it worked out then.
void setupFilter(StateVariableFilter& filter, float frequency, float resonance);

} // namespace AM_Polyphase
