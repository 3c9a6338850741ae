// The preset fade: a load mutes the output, the render carries the decaying last samples for three blocks and
// then fades in.
#include "AudioModulesFrame/engine/AM_PresetFade.h"

#include <algorithm>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr float kFadeStepLimit = 5e-4f;
constexpr float kFadeHoldDecay = 0.99f;
constexpr float kFadeComplete = 0.99999f;

} // namespace

void AM_PresetFade::mute() {
    stage.store(PresetFadeStage::Muted);
    mutes.fetch_add(1);
}

void AM_PresetFade::release() {
    PresetFadeStage muted = PresetFadeStage::Muted;
    stage.compare_exchange_strong(muted, PresetFadeStage::Waiting1);
}

void AM_PresetFade::reset() {
    gain = 1.0f;
    mutesSeen = mutes.load();
    PresetFadeStage seen = stage.load();
    while (seen != PresetFadeStage::Muted && !stage.compare_exchange_weak(seen, PresetFadeStage::FadeIn)) {
    }
    std::fill_n(hold, kMaxHostChannels, 0.0f);
    holdTaken = false;
}

// While muted and waiting the output is only the decaying copy of each channel's last sample; fading in, the
// gain rises by at most 5e-4 per frame. A buffer that serves several output channels (a mono host output) is
// faded once.
//
// A load mutes from another thread at any moment, so the render reads the stage once (before the count of
// mutes, which the loader raises after setting the stage) and moves it on only from the stage it read: a mute
// that comes in between wins.
bool AM_PresetFade::run(const RenderContext& ctx, int32_t channels) {
    const int32_t frames = std::max(ctx.numSamples, 0);
    PresetFadeStage seen = stage.load();
    const uint32_t mutesNow = mutes.load();
    bool resetEngine = false;
    if ((seen == PresetFadeStage::Muted || mutesNow != mutesSeen) && gain != 0.0f) {
        gain = 0.0f;
        holdTaken = false;
    }
    mutesSeen = mutesNow;
    if (gain == 0.0f && !holdTaken) {
        std::copy_n(lastOutput, kMaxHostChannels, hold);
        holdTaken = true;
    }
    if (gain == 1.0f) {
        if (seen != PresetFadeStage::FadeIn) {
            AM_STD::debugPrintf("PresetFadeStage != presetFade_FadeIn: %d", static_cast<int32_t>(seen));
            stage.compare_exchange_strong(seen, PresetFadeStage::FadeIn);
        }
    } else {
        const bool fadingIn = seen == PresetFadeStage::FadeIn;
        const float step = fadingIn && frames > 0 ? std::min(kFadeStepLimit, (1.0f - gain) / frames) : 0.0f;
        float endGain = gain;
        for (int32_t channel = 0; channel < channels && ctx.outputs[channel] != nullptr; ++channel) {
            float* out = ctx.outputs[channel];
            if (std::find(ctx.outputs, ctx.outputs + channel, out) != ctx.outputs + channel) continue;
            float channelGain = gain;
            float held = hold[channel];
            for (int32_t i = 0; i < frames; ++i) {
                channelGain += step;
                out[i] = out[i] * channelGain + held;
                held *= kFadeHoldDecay;
            }
            hold[channel] = held;
            endGain = channelGain;
        }
        gain = endGain > kFadeComplete ? 1.0f : endGain;
        if (seen != PresetFadeStage::Muted && !fadingIn) {
            const auto next = static_cast<PresetFadeStage>(static_cast<int32_t>(seen) + 1);
            resetEngine = stage.compare_exchange_strong(seen, next) && next == PresetFadeStage::Waiting2;
        }
    }
    for (int32_t channel = 0; channel < channels; ++channel)
        if (ctx.outputs[channel] != nullptr && frames > 0)
            lastOutput[channel] = ctx.outputs[channel][frames - 1];
    firstRender = false;
    return resetEngine;
}
