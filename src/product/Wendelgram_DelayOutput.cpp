// The output stage of a delay block: the taps of the tape loop and the dry pair back to the host rate,
// then the output mute (which ends a fade-out), the width, the output low-pass, the crossfade of the dry
// pair while an oversampling change waits, the mix and the output gain, onto the output rows. It hands on
// the output level and clip meters and the meters the editor reads (levels, the compressor, the tape's
// speed and times) and the delay length in whole notes.
#include <cmath>
#include <utility>

#include <emmintrin.h>

#include "AudioModulesFrame/dsp/AM_Polyphase.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "product/Wendelgram_DelayBlock.h"
#include "product/Wendelgram_DelayFilters.h"

namespace Wendelgram_delay {

// The taps and the dry pair back to the host rate.
void DelayBlock::downsample() {
    if (factor == 1) {
        for (int i = 0; i < frames; ++i) {
            wetLeft[i] = wet[2 * i];
            wetRight[i] = wet[2 * i + 1];
        }
        return;
    }
    DelayResamplers& r = voice.resamplers;
    AM_Polyphase::downsample2xTwice(wetLeft, wetRight, reinterpret_cast<const AM_Vec4*>(wet), r.wetOut[0],
                                    dryLeft, dryRight, reinterpret_cast<const AM_Vec4*>(dry), r.dryOut[0],
                                    frames);
}

// Output mute (ending a fade-out), width, output low-pass, mix and output gain, output meters.
void DelayBlock::outputStage(float* outLeft, float* outRight) {
    const bool standing = HostRamp<true>::stands(voice.ramp(DelayRamp::Width)) &&
                          HostRamp<true>::stands(voice.ramp(DelayRamp::DryGain)) &&
                          HostRamp<true>::stands(voice.ramp(DelayRamp::WetGain)) &&
                          HostRamp<true>::stands(voice.ramp(DelayRamp::OutputGain)) &&
                          HostMute<true>::stands(voice.smoothers.mute[1], muteTarget);
    // Built for AVX2 without FMA for the AVX2 and FMA build, as inputStage.
    const bool avx2 = delayInstructionSet() == DelayInstructionSet::Avx2Fma;
    if (standing && avx2)
        outputFramesAvx2<true>(outLeft, outRight);
    else if (avx2)
        outputFramesAvx2<false>(outLeft, outRight);
    else if (standing)
        outputFrames<true>(outLeft, outRight);
    else
        outputFrames<false>(outLeft, outRight);
}

// The AVX2 build of the loop: the same source, built for AVX2 without FMA.
template <bool kStanding> void DelayBlock::outputFramesAvx2(float* outLeft, float* outRight) {
    outputFrames<kStanding>(outLeft, outRight);
}

template <bool kStanding> void DelayBlock::outputFrames(float* outLeft, float* outRight) {
    HostRamp<kStanding> width(voice.ramp(DelayRamp::Width));
    HostRamp<kStanding> dryGain(voice.ramp(DelayRamp::DryGain));
    HostRamp<kStanding> wetGain(voice.ramp(DelayRamp::WetGain));
    HostRamp<kStanding> outputGain(voice.ramp(DelayRamp::OutputGain));
    HostMute<kStanding> outputMute(voice.smoothers.mute[1], muteTarget);
    // Local copies as in inputFrames.
    DelayFilterStates& states = voice.filters;
    SvfState lowpass = states.outputLowpass;
    AM_Vec4 lowpassOut = states.outputLowpassOut;
    Wendelgram_LevelFollower level = voice.followers.output;
    Wendelgram_ClipMeter clip = voice.followers.outputClip;
    const SvfCoefficients lowpassCoefficients = recordLowpass;
    const bool blending = blendDry;
    // The wet pair's own share and the share of its centre, from the width.
    const auto widthShares = [](float width) __attribute__((always_inline)) {
        const float e = AM_math::clamp(width, 0.0f, 1.0f);
        return std::pair{std::sqrt(e), std::sqrt(1.0f - e) * 0.5f};
    };
    if constexpr (kStanding) {
        // Every frame takes the same scales: the work that does not depend on the frames before (widening
        // ahead of the low-pass, the mix behind it and the level follower's input) runs four frames at a
        // time, with the operations the loop below runs on each value; the low-pass steps frame by frame
        // between. The widened pair's lanes 2 and 3 are 0 as there.
        const double muteValue = outputMute.process();
        if (muteValue < kFadeOutFloor) finishFadeOut(); // a second call would find the fade-out finished
        const auto [through, centreShare] = widthShares(width.advance());
        const AM_Vec4 throughs = AM_vec4::splat(through);
        const AM_Vec4 centreShares = AM_vec4::splat(centreShare);
        const AM_Vec4 wetScale = AM_vec4::splat(wetGain.advance() * static_cast<float>(muteValue));
        const AM_Vec4 dryScale = AM_vec4::splat(dryGain.advance());
        const AM_Vec4 gain = AM_vec4::splat(outputGain.advance());
        const auto current = static_cast<float>(muteValue);
        const AM_Vec4 currentShare = AM_vec4::splat(current);
        const AM_Vec4 comingShare = AM_vec4::splat(1.0f - current);
        const AM_Vec4 zero = _mm_setzero_ps();
        for (int i = 0; i < frames; i += 4) {
            const AM_Vec4 wetL = _mm_load_ps(wetLeft + i);
            const AM_Vec4 wetR = _mm_load_ps(wetRight + i);
            const AM_Vec4 centre = centreShares * (wetL + wetR);
            const AM_Vec4 a = throughs * wetL + centre;
            const AM_Vec4 b = throughs * wetR + centre;
            const AM_Vec4 first = _mm_unpacklo_ps(a, b);  // a0 b0 a1 b1
            const AM_Vec4 second = _mm_unpackhi_ps(a, b); // a2 b2 a3 b3
            const AM_Vec4 widened[4] = {_mm_movelh_ps(first, zero), _mm_movehl_ps(zero, first),
                                        _mm_movelh_ps(second, zero), _mm_movehl_ps(zero, second)};
            AM_Vec4 delayed[4];
            for (int k = 0; k < 4; ++k) {
                delayed[k] = lowpassOut;
                lowpassOut = svfStep(lowpass, widened[k], lowpassCoefficients).low;
            }
            const AM_Vec4 near = _mm_unpacklo_ps(delayed[0], delayed[1]); // L0 L1 R0 R1
            const AM_Vec4 far = _mm_unpacklo_ps(delayed[2], delayed[3]);  // L2 L3 R2 R3
            AM_Vec4 dryL = _mm_load_ps(dryLeft + i);
            AM_Vec4 dryR = _mm_load_ps(dryRight + i);
            if (blending) {
                dryL = currentShare * dryL + comingShare * _mm_load_ps(comingDryLeft + i);
                dryR = currentShare * dryR + comingShare * _mm_load_ps(comingDryRight + i);
            }
            const AM_Vec4 left = (_mm_movelh_ps(near, far) * wetScale + dryL * dryScale) * gain;
            const AM_Vec4 right = (_mm_movehl_ps(far, near) * wetScale + dryR * dryScale) * gain;
            _mm_storeu_ps(outLeft + i, left);
            _mm_storeu_ps(outRight + i, right);
            const AM_Vec4 mean = (left + right) * 0.5f;
            for (int k = 0; k < 4; ++k)
                level.process(mean[k]);
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            const double muteValue = outputMute.process();
            if (muteValue < kFadeOutFloor) finishFadeOut();
            const auto [through, centreShare] = widthShares(width.advance());
            const float centre = centreShare * (wetLeft[i] + wetRight[i]);
            const AM_Vec4 widened =
                AM_Vec4{through * wetLeft[i] + centre, through * wetRight[i] + centre, 0, 0};
            const AM_Vec4 delayed = lowpassOut;
            lowpassOut = svfStep(lowpass, widened, lowpassCoefficients).low;
            const float wetScale = wetGain.advance() * static_cast<float>(muteValue);
            const float dryScale = dryGain.advance();
            const float gain = outputGain.advance();
            float dryL = dryLeft[i];
            float dryR = dryRight[i];
            if (blending) {
                const auto current = static_cast<float>(muteValue);
                dryL = current * dryL + (1.0f - current) * comingDryLeft[i];
                dryR = current * dryR + (1.0f - current) * comingDryRight[i];
            }
            const float left = (delayed[0] * wetScale + dryL * dryScale) * gain;
            const float right = (delayed[1] * wetScale + dryR * dryScale) * gain;
            outLeft[i] = left;
            outRight[i] = right;
            level.process((left + right) * 0.5f);
        }
    }
    clipFrames(outLeft, outRight, frames, 1.0f, 1.0f, clip);
    states.outputLowpass = lowpass;
    states.outputLowpassOut = lowpassOut;
    voice.followers.output = level;
    voice.followers.outputClip = clip;
}

// A fade-out that has reached silence clears the voice at the next block and leaves it bypassed or
// running as "Bypass" says.
void DelayBlock::finishFadeOut() {
    int32_t fading = static_cast<int32_t>(DelayTransport::FadingOut);
    if (voice.transportState.load(std::memory_order_relaxed) != fading) return;
    const DelayTransport next = settings.bypass ? DelayTransport::Bypassed : DelayTransport::Running;
    if (voice.transportState.compare_exchange_strong(fading, static_cast<int32_t>(next),
                                                     std::memory_order_relaxed))
        voice.resetRequest.store(true, std::memory_order_relaxed);
}

// The editor reads the meters while the render writes them: each is stored as one atomic word.
void DelayBlock::writeMeters() {
    DelayMeters& m = delay.meters;
    const DelayFollowers& followers = voice.followers;
    storeCell(m.input, levelMeter(followers.input.value()));
    storeCell(m.output, levelMeter(followers.output.value()));
    storeCell(m.inputClip, clipMeter(followers.inputClip));
    storeCell(m.outputClip, clipMeter(followers.outputClip));
    float compressor = 0.0f;
    if (settings.duckingMode != DuckingMode::Off) {
        const AM_Vec4 envelope = followers.ducking.value();
        const float mean =
            settings.duckOutput ? 0.5f * (envelope[2] + envelope[3]) : 0.5f * (envelope[0] + envelope[1]);
        compressor =
            std::sqrt(AM_math::clamp(AM_math::toDecibels(mean + 1.0f) / kCompressorMeterRangeDb, 0.0f, 1.0f));
    }
    storeCell(m.compressor, compressor);
    storeCell(m.sampleRate, tape.speed);
    storeCell(m.time, tape.delayTime);
    storeCell(m.tapLeft, tape.delayTime * settings.tapLeft);
    storeCell(m.tapRight, tape.delayTime * settings.tapRight);
    delay.delaySeconds.store(tape.delayTime, std::memory_order_relaxed);
    delay.wholeNoteLength.store(static_cast<float>(tempo / 60.0 * tape.delayTime * 0.25),
                                std::memory_order_relaxed);

    Wendelgram_OnePole<double>& freeze = voice.smoothers.freeze;
    const double freezeValue = settings.freeze ? 1.0 : 0.0;
    if (std::fabs(freeze.state - freezeValue) < kFreezeSnap) freeze.state = freezeValue;
}

} // namespace Wendelgram_delay
