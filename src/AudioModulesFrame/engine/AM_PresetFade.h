#pragma once

#include <atomic>
#include <cstdint>

#include "AudioModulesFrame/core/AM_RenderContext.h"

// Stages of the preset fade.
enum class PresetFadeStage : int32_t { Muted = 0, Waiting1 = 1, Waiting2 = 2, Waiting3 = 3, FadeIn = 4 };

// The preset fade of one engine: a state load mutes the output while it loads and releases it when done;
// the render then carries the decaying last samples of each output channel for three blocks and fades in.
// The stage moves on from any thread (a load mutes and releases it, the render walks it through the waiting
// stages, each move from the stage it saw); the gain and the held samples belong to the render. A mute also
// counts in a counter of its own, so the render notices one that was released before it saw the stage.
class AM_PresetFade {
public:
    // [any thread]
    void mute();
    void release();
    PresetFadeStage getStage() const { return stage.load(); }

    // The render has not run yet: its first block starts clean (reset). [audio thread]
    bool beforeFirstRender() const { return firstRender; }
    // Forgets the fade in progress unless muted: a state set before the first render (the host restoring a
    // session) gives no fade. [audio thread]
    void reset();
    // Fades the `channels` output channels of the block in `ctx` as the stage asks. True when the second
    // waiting stage began with this block: the engine is then reset. [audio thread]
    bool run(const RenderContext& ctx, int32_t channels);
    float getGain() const { return gain; }

private:
    float gain = 1.0f;
    std::atomic<PresetFadeStage> stage{PresetFadeStage::FadeIn};
    std::atomic<uint32_t> mutes{0};
    uint32_t mutesSeen = 0; // the render's count of the mutes it applied
    float hold[kMaxHostChannels] = {};
    float lastOutput[kMaxHostChannels] = {};
    bool holdTaken = false;
    bool firstRender = true;
};
