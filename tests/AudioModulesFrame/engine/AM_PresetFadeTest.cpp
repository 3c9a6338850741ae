// The preset fade on its own: the stages a load and the render walk through, what the output carries in
// each, and when the engine is to be reset.
#include "AudioModulesFrame/engine/AM_PresetFade.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int32_t kFrames = 64;

// A stereo block whose samples are all `level` before each run.
struct Block {
    std::vector<float> left = std::vector<float>(kFrames);
    std::vector<float> right = std::vector<float>(kFrames);
    RenderContext ctx{};

    Block() {
        ctx.numSamples = kFrames;
        ctx.outputs[0] = left.data();
        ctx.outputs[1] = right.data();
    }
    bool run(AM_PresetFade& fade, float level) {
        std::fill(left.begin(), left.end(), level);
        std::fill(right.begin(), right.end(), level);
        return fade.run(ctx, 2);
    }
};

TEST(PresetFade, ALoadMutesWaitsThreeBlocksAskingForOneResetAndFadesIn) {
    AM_PresetFade fade;
    Block block;
    EXPECT_TRUE(fade.beforeFirstRender());
    fade.reset();
    EXPECT_FALSE(block.run(fade, 0.5f));
    EXPECT_FALSE(fade.beforeFirstRender());
    EXPECT_EQ(block.left[kFrames - 1], 0.5f) << "no fade: the output passes";

    fade.mute();
    EXPECT_FALSE(block.run(fade, 0.5f));
    EXPECT_EQ(fade.getStage(), PresetFadeStage::Muted);
    EXPECT_EQ(fade.getGain(), 0.0f);
    EXPECT_EQ(block.left[0], 0.5f) << "the last sample held";
    EXPECT_LT(block.left[kFrames - 1], 0.5f) << "and decaying";

    fade.release();
    const struct {
        PresetFadeStage after;
        bool resetEngine;
    } steps[] = {{PresetFadeStage::Waiting2, true},
                 {PresetFadeStage::Waiting3, false},
                 {PresetFadeStage::FadeIn, false}};
    for (const auto& step : steps) {
        EXPECT_EQ(block.run(fade, 0.5f), step.resetEngine) << static_cast<int32_t>(step.after);
        EXPECT_EQ(fade.getStage(), step.after);
        EXPECT_EQ(fade.getGain(), 0.0f);
    }
    EXPECT_FALSE(block.run(fade, 1.0f));
    EXPECT_NEAR(fade.getGain(), kFrames * 5e-4f, 1e-6f) << "at most 5e-4 per frame";
    for (int32_t i = 0; i < 40 && fade.getGain() < 1.0f; ++i)
        block.run(fade, 1.0f);
    EXPECT_EQ(fade.getGain(), 1.0f);
    block.run(fade, 0.25f);
    EXPECT_EQ(block.right[kFrames - 1], 0.25f);
}

// A load that mutes and releases between two blocks still fades: the render counts the mutes.
TEST(PresetFade, AMuteReleasedBeforeTheRenderSawItStillFades) {
    AM_PresetFade fade;
    Block block;
    block.run(fade, 1.0f);
    fade.mute();
    fade.release();
    EXPECT_TRUE(block.run(fade, 1.0f));
    EXPECT_EQ(fade.getGain(), 0.0f);
    EXPECT_EQ(fade.getStage(), PresetFadeStage::Waiting2);
}

// A state set before the first render (a host restoring its session) gives no fade; one still loading does.
TEST(PresetFade, AResetForgetsAReleasedFadeButNotAMutedOne) {
    AM_PresetFade released;
    released.mute();
    released.release();
    released.reset();
    EXPECT_EQ(released.getStage(), PresetFadeStage::FadeIn);
    EXPECT_EQ(released.getGain(), 1.0f);

    AM_PresetFade muted;
    muted.mute();
    muted.reset();
    EXPECT_EQ(muted.getStage(), PresetFadeStage::Muted);
}

} // namespace
