// The preset fade: a load mutes the output, the render carries the decaying last samples for three blocks and
// then fades in.
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <algorithm>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr float kFadeStepLimit = 5e-4f;
constexpr float kFadeHoldDecay = 0.99f;
constexpr float kFadeComplete = 0.99999f;

} // namespace

void AM_AudioMan::mutePresetFade() {
    fadeStage.store(PresetFadeStage::Muted);
    fadeMutes.fetch_add(1);
}

void AM_AudioMan::releasePresetFade() {
    PresetFadeStage muted = PresetFadeStage::Muted;
    fadeStage.compare_exchange_strong(muted, PresetFadeStage::Waiting1);
}

// The first render starts clean: a state set before it (the host restoring a session) gives no fade.
void AM_AudioMan::resetPresetFade() {
    fadeGain = 1.0f;
    fadeMutesSeen = fadeMutes.load();
    PresetFadeStage stage = fadeStage.load();
    while (stage != PresetFadeStage::Muted &&
           !fadeStage.compare_exchange_weak(stage, PresetFadeStage::FadeIn)) {
    }
    std::fill_n(fadeHold, kMaxHostChannels, 0.0f);
    fadeHoldTaken = false;
}

// While muted and waiting the output is only the decaying copy of each channel's last sample; fading in, the
// gain rises by at most 5e-4 per frame. The engine is reset when the second waiting stage begins. A buffer
// that serves several output channels (a mono host output) is faded once.
//
// A load mutes from another thread at any moment, so the render reads the stage once (before the count of
// mutes, which the loader raises after setting the stage) and moves it on only from the stage it read: a mute
// that comes in between wins.
void AM_AudioMan::runPresetFade() {
    RenderContext& ctx = *renderContext;
    const int32_t frames = std::max(ctx.numSamples, 0);
    const int32_t channels = outputChannelCount();
    PresetFadeStage stage = fadeStage.load();
    const uint32_t mutes = fadeMutes.load();
    if ((stage == PresetFadeStage::Muted || mutes != fadeMutesSeen) && fadeGain != 0.0f) {
        fadeGain = 0.0f;
        fadeHoldTaken = false;
    }
    fadeMutesSeen = mutes;
    if (fadeGain == 0.0f && !fadeHoldTaken) {
        std::copy_n(lastOutput, kMaxHostChannels, fadeHold);
        fadeHoldTaken = true;
    }
    if (fadeGain == 1.0f) {
        if (stage != PresetFadeStage::FadeIn) {
            AM_STD::debugPrintf("PresetFadeStage != presetFade_FadeIn: %d", static_cast<int32_t>(stage));
            fadeStage.compare_exchange_strong(stage, PresetFadeStage::FadeIn);
        }
    } else {
        const bool fadingIn = stage == PresetFadeStage::FadeIn;
        const float step =
            fadingIn && frames > 0 ? std::min(kFadeStepLimit, (1.0f - fadeGain) / frames) : 0.0f;
        float endGain = fadeGain;
        for (int32_t channel = 0; channel < channels && ctx.outputs[channel] != nullptr; ++channel) {
            float* out = ctx.outputs[channel];
            if (std::find(ctx.outputs, ctx.outputs + channel, out) != ctx.outputs + channel) continue;
            float gain = fadeGain;
            float hold = fadeHold[channel];
            for (int32_t i = 0; i < frames; ++i) {
                gain += step;
                out[i] = out[i] * gain + hold;
                hold *= kFadeHoldDecay;
            }
            fadeHold[channel] = hold;
            endGain = gain;
        }
        fadeGain = endGain > kFadeComplete ? 1.0f : endGain;
        if (stage != PresetFadeStage::Muted && !fadingIn) {
            const auto next = static_cast<PresetFadeStage>(static_cast<int32_t>(stage) + 1);
            if (fadeStage.compare_exchange_strong(stage, next) && next == PresetFadeStage::Waiting2) reset();
        }
    }
    for (int32_t channel = 0; channel < channels; ++channel)
        if (ctx.outputs[channel] != nullptr && frames > 0)
            lastOutput[channel] = ctx.outputs[channel][frames - 1];
    fadeRequest = 0;
}
