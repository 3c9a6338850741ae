#pragma once

#include <algorithm>
#include <cmath>

#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "AudioModulesFrame/dsp/AM_math.h"

// The delay's meters and smoothers. [audio thread] All are plain values: no allocation, no locks; the
// editor reads the meter values the process function derives from them without a lock.

// Holds the largest excess over a clip threshold for a hold time. The excess is |x| / threshold - 1 (0 when
// nothing clips); it is shown as toDecibels(1 + heldExcess()).
class Wendelgram_ClipMeter {
public:
    // Hold time in samples.
    void setHoldLength(int samples) { holdLength = samples; }

    void process(float x, float threshold) { processExcess(std::fabs(x) / (threshold + 0.000001f) - 1.0f); }

    // process() with the excess |x| / (threshold + 0.000001) - 1 worked out by the caller (several at once).
    void processExcess(float excess) {
        const int remaining = excess > 0.0f ? holdLength : counter;
        counter = remaining > 1 ? remaining - 1 : 0;
        held = remaining >= 2 ? std::max(held, excess) : 0.0f;
    }

    // Whether the meter holds nothing: then any run of samples none of which clips (excess not above 0)
    // leaves it holding nothing with a held excess of 0, which rest() gives without stepping through them.
    bool resting() const { return counter == 0; }
    void rest() { held = 0.0f; }

    float heldExcess() const { return held; }
    float displayDecibels() const { return AM_math::toDecibels(1.0f + held); }
    void reset() {
        counter = 0;
        held = 0.0f;
    }

private:
    int counter = 0;
    int holdLength = 0;
    float held = 0.0f;
};

// Follows |x| with separate attack and release coefficients (AM_math::followerCoefficient).
class Wendelgram_LevelFollower {
public:
    void setCoefficients(float attackCoefficient, float releaseCoefficient) {
        attack = attackCoefficient;
        release = releaseCoefficient;
    }

    float process(float x) {
        const float level = std::fabs(x);
        rising = state <= level;
        state += (level - state) * (rising ? attack : release);
        return state;
    }

    float value() const { return state; }
    bool isRising() const { return rising; }
    void reset() {
        state = 0.0f;
        rising = false;
    }

private:
    float state = 0.0f;
    float attack = 1.0f;
    float release = 1.0f;
    bool rising = false;
};

// A control moved linearly across a block of `steps` steps: at block start the increment becomes
// (target - value) / steps, and the value is set to the target when the increment comes out exactly 0. On
// the first block after a reset (`jump`) the increment is 0, so the value jumps to its target.
struct Wendelgram_Ramp {
    float value = 0.0f;
    float increment = 0.0f;

    void start(float target, int steps, bool jump) {
        increment = jump ? 0.0f : (target - value) / static_cast<float>(steps);
        if (increment == 0.0f) value = target;
    }

    // One step; returns the new value.
    float advance() { return AM_math::step(value, increment); }
};

// One-pole smoother, state += (target - state) * coefficient, for four lanes (AM_Vec4) or double.
template <class T> struct Wendelgram_OnePole {
    T state{};
    T coefficient{};

    T process(T target) { return state += (target - state) * coefficient; }
};

// Four independent attack/release followers of |x|: a lane uses the attack coefficient while it rises
// (state <= |x|) and the release coefficient otherwise; the per-lane rising mask is kept with the state.
class Wendelgram_EnvelopeFollower4 {
public:
    void setCoefficients(AM_Vec4 attackCoefficients, AM_Vec4 releaseCoefficients) {
        attack = attackCoefficients;
        release = releaseCoefficients;
    }

    AM_Vec4 process(AM_Vec4 x) {
        const AM_Vec4 level = AM_vec4::abs(x);
        risingMask = _mm_cmple_ps(state, level);
        // release with the bits in which attack differs flipped where the lane rose: attack there, bit for
        // bit, in two operations (attack ^ release stays the same from sample to sample).
        const AM_Vec4 coefficient = _mm_xor_ps(release, _mm_and_ps(risingMask, _mm_xor_ps(attack, release)));
        state += (level - state) * coefficient;
        return state;
    }

    AM_Vec4 value() const { return state; }
    // All bits set in the lanes that rose on the last step.
    AM_Vec4 rising() const { return risingMask; }
    void reset() {
        state = AM_Vec4{};
        risingMask = AM_Vec4{};
    }

private:
    AM_Vec4 state{};
    AM_Vec4 attack = AM_vec4::splat(1.0f);
    AM_Vec4 release = AM_vec4::splat(1.0f);
    AM_Vec4 risingMask{};
};
