// The input stage of a delay block, at the host rate: the host's input cleaned of denormals and NaNs, the
// input gain (which the dry pair carries too), the routing onto the two tape inputs behind the input mute,
// the low shelf and the record low-pass, and the input level and clip meters. It hands on the tape inputs
// and the dry pair raised to the tape's rate R, interleaved (wet and dry), and, while an oversampling
// change waits, the dry pair as the coming factor makes it (comingDryLeft and comingDryRight).
#include <algorithm>

#include <emmintrin.h>

#include "AudioModulesFrame/dsp/AM_Polyphase.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "product/Wendelgram_DelayBlock.h"
#include "product/Wendelgram_DelayFilters.h"

namespace Wendelgram_delay {

// Input gain (carried by the dry path too), routing onto the two tape inputs behind the input mute, low
// shelf and record low-pass, input level and clip meters.
void DelayBlock::inputStage(const float* inLeft, const float* inRight) {
    AM_math::flushDenormalsAndNaNs(inLeft, reinterpret_cast<AM_Vec4*>(dryLeft), frames / 4);
    AM_math::flushDenormalsAndNaNs(inRight, reinterpret_cast<AM_Vec4*>(dryRight), frames / 4);

    const bool standing = HostRamp<true>::stands(voice.ramp(DelayRamp::InputGain)) &&
                          HostRamp<true>::stands(voice.ramp(DelayRamp::ShelfCompensation)) &&
                          HostMute<true>::stands(voice.smoothers.mute[0], muteTarget);
    // The AVX2 and FMA build of the tape stage runs this loop built for AVX2 without FMA: the same
    // operations, so the same output bit for bit, with the three-operand forms that need no copies.
    const bool avx2 = delayInstructionSet() == DelayInstructionSet::Avx2Fma;
    if (standing && avx2)
        inputFramesAvx2<true>();
    else if (avx2)
        inputFramesAvx2<false>();
    else if (standing)
        inputFrames<true>();
    else
        inputFrames<false>();
}

// The AVX2 build of the loop: the same source, built for AVX2 without FMA.
template <bool kStanding> void DelayBlock::inputFramesAvx2() {
    inputFrames<kStanding>();
}

template <bool kStanding> void DelayBlock::inputFrames() {
    HostRamp<kStanding> inputGain(voice.ramp(DelayRamp::InputGain));
    HostRamp<kStanding> compensation(voice.ramp(DelayRamp::ShelfCompensation));
    HostMute<kStanding> inputMute(voice.smoothers.mute[0], muteTarget);
    // Local copies of the states and coefficients the loop reads: the samples it stores could alias the
    // block's and the voice's members, which would then be loaded again after every store.
    DelayFilterStates& states = voice.filters;
    SvfState lowShelf = states.lowShelf;
    SvfState lowpass = states.recordLowpass;
    AM_Vec4 lowpassOut = states.recordLowpassOut;
    Wendelgram_LevelFollower level = voice.followers.input;
    Wendelgram_ClipMeter clip = voice.followers.inputClip;
    const ShelfFilter shelf = lowShelfFilter;
    const SvfCoefficients lowpassCoefficients = recordLowpass;
    const AM_Vec4 fromLeft = inputFromLeft;
    const AM_Vec4 fromRight = inputFromRight;
    const float drive = colour.drive;
    const float clipThreshold = colour.clipThreshold;
    // While gain and mute stand, what each frame feeds the filters and the level follower does not depend
    // on the frames before: it is worked out four frames at a time ahead of the loop, with the operations
    // the loop would run on each value. The routed pair's lanes 2 and 3, which no output reads, are 0.
    alignas(16) AM_Vec4 routedFrames[kStanding ? kMaxFrames : 1];
    alignas(16) float means[kStanding ? kMaxFrames : 1];
    if constexpr (kStanding) {
        const AM_Vec4 gain = AM_vec4::splat(inputGain.advance());
        const AM_Vec4 mute = AM_vec4::splat(static_cast<float>(inputMute.process()));
        const AM_Vec4 aFromLeft = AM_vec4::splat(fromLeft[0]);
        const AM_Vec4 aFromRight = AM_vec4::splat(fromRight[0]);
        const AM_Vec4 bFromLeft = AM_vec4::splat(fromLeft[1]);
        const AM_Vec4 bFromRight = AM_vec4::splat(fromRight[1]);
        const AM_Vec4 zero = _mm_setzero_ps();
        for (int i = 0; i < frames; i += 4) {
            const AM_Vec4 left = _mm_load_ps(dryLeft + i) * gain;
            const AM_Vec4 right = _mm_load_ps(dryRight + i) * gain;
            _mm_store_ps(dryLeft + i, left);
            _mm_store_ps(dryRight + i, right);
            _mm_store_ps(means + i, (left + right) * 0.5f);
            const AM_Vec4 a = (aFromLeft * left + aFromRight * right) * mute; // lane 0 of four frames
            const AM_Vec4 b = (bFromLeft * left + bFromRight * right) * mute; // lane 1
            const AM_Vec4 first = _mm_unpacklo_ps(a, b);                      // a0 b0 a1 b1
            const AM_Vec4 second = _mm_unpackhi_ps(a, b);                     // a2 b2 a3 b3
            routedFrames[i] = _mm_movelh_ps(first, zero);
            routedFrames[i + 1] = _mm_movehl_ps(zero, first);
            routedFrames[i + 2] = _mm_movelh_ps(second, zero);
            routedFrames[i + 3] = _mm_movehl_ps(zero, second);
        }
    }
    for (int i = 0; i < frames; ++i) {
        AM_Vec4 routed;
        float mean;
        if constexpr (kStanding) {
            routed = routedFrames[i];
            mean = means[i];
        } else {
            const float gain = inputGain.advance();
            const float left = dryLeft[i] * gain;
            const float right = dryRight[i] * gain;
            dryLeft[i] = left;
            dryRight[i] = right;
            const auto mute = static_cast<float>(inputMute.process());
            routed = (fromLeft * left + fromRight * right) * mute;
            mean = (left + right) * 0.5f;
        }
        const AM_Vec4 shelved = shelf.process(lowShelf, routed) * compensation.advance();
        tapeInLeft[i] = lowpassOut[0];
        tapeInRight[i] = lowpassOut[1];
        lowpassOut = svfStep(lowpass, shelved, lowpassCoefficients).low;
        level.process(mean);
    }
    clipFrames(dryLeft, dryRight, frames, drive, clipThreshold, clip);
    states.lowShelf = lowShelf;
    states.recordLowpass = lowpass;
    states.recordLowpassOut = lowpassOut;
    voice.followers.input = level;
    voice.followers.inputClip = clip;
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
    AM_Polyphase::upsample2xTwice(reinterpret_cast<AM_Vec4*>(wet), tapeInLeft, tapeInRight, r.wetIn[0],
                                  reinterpret_cast<AM_Vec4*>(dry), dryLeft, dryRight, r.dryIn[0], frames);
}

} // namespace Wendelgram_delay
