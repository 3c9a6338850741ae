#pragma once

#include <cmath>

#include "AudioModulesFrame/dsp/AM_Polyphase.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "product/Wendelgram_DelayVoice.h"

// The trapezoidal state-variable filters of the delay's signal path on four lanes: coefficients, one step,
// an output as a linear form of the input and the states, and the shelves built from them. [any thread]
// Pure functions on the states they are given.
namespace Wendelgram_delay {

// Coefficients of the trapezoidal state-variable filter (see AM_Polyphase::setupFilter), per lane. The
// step needs no a3: a2 s1 + a3 (x - s2) is g times the band output.
struct SvfCoefficients {
    AM_Vec4 g{};
    AM_Vec4 k{};
    AM_Vec4 a1{};
    AM_Vec4 a2{};
};

inline SvfCoefficients svfCoefficients(AM_Vec4 g, AM_Vec4 k) {
    const AM_Vec4 a1 = 1.0f / (1.0f + g * (g + k));
    return {g, k, a1, g * a1};
}

inline SvfCoefficients svfCoefficients(const AM_Polyphase::StateVariableFilter& filter) {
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
inline SvfOutputForm lowOutput(const SvfCoefficients& c) {
    const AM_Vec4 a3 = c.g * c.a2;
    return {a3, c.a2, 1.0f - a3};
}

// in - k band - low, with band = a1 s1 + a2 (in - s2).
inline SvfOutputForm highOutput(const SvfCoefficients& c) {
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
inline float shelfAmplitude(float decibels) {
    return std::pow(10.0f, decibels / 40.0f);
}

inline ShelfFilter lowShelf(float tanValue, float q, float decibels) {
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
inline void setHighShelfMix(ShelfFilter& shelf, float a, float k) {
    shelf.dry = AM_vec4::splat(a * a);
    shelf.band = AM_vec4::splat(k * (1.0f - a) * a);
    shelf.low = AM_vec4::splat(1.0f - a * a);
}

} // namespace Wendelgram_delay
