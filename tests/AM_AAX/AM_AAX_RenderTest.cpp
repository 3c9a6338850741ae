// The render callbacks through the test host: the same output as the render tool's engine for the same
// input and settings, the mono routing, the master bypass through the latency delays, MIDI passed through
// and the host transport as the engine sees it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_AAX/support/AAXInstance.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "render/AudioManRenderEngine.h"
#include "render/RenderEngine.h"
#include "support/StereoSignal.h"

using aax_test::engineOf;
using aax_test::makeInstance;

namespace {

constexpr float kRate = 48000.0f;
// Both renderers walk this list from its start, so they cut the signal at the same frames. One
// cycle is 1283 frames: an input of 24000 takes 18 cycles (23094), then 256, 100, 17, 512 and a
// last block cut from 64 to 21.
const std::vector<int> kBlocks = {256, 100, 17, 512, 64, 1, 333};

// A published parameter set by its normalised value.
struct Setting {
    int32_t published;
    double normalized;
};

const std::vector<Setting> kSettings = {{26, 0.8}, {14, 0.7}, {6, 0.25}, {17, 0.9}, {12, 0.3}, {3, 0.6}};

// The plug-in's string id for a published number is lowercase hex without a prefix, so 26 becomes
// "1a" and 14 becomes "e".
std::string hexId(int32_t published) {
    char id[16];
    std::snprintf(id, sizeof id, "%x", published);
    return id;
}

// Returns void because the ASSERT macros need it. Offline mode is announced before the first
// parameter is set, and a failed step leaves only this helper, not the test that called it.
void prepareAAX(aax_test::Instance& instance, const std::vector<Setting>& settings) {
    ASSERT_EQ(
        instance.parameters->NotificationReceived(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0),
        AAX_SUCCESS);
    for (const Setting& setting : settings)
        ASSERT_EQ(instance.setParameter(hexId(setting.published).c_str(), setting.normalized), AAX_SUCCESS);
}

// Renders through the AAX instance, host blocks cycling through kBlocks; `channels` 1 renders
// the left side only (the mono component).
StereoSignal renderAAX(aax_test::Instance& instance, const StereoSignal& input, int channels, int from = 0,
                       int to = -1) {
    // Starts as a copy because the host renders over the buffers it is given; frames outside
    // `from` to `to` therefore keep the input samples.
    StereoSignal output = input;
    const int end = to < 0 ? input.frames() : to;
    if (from == 0) fastRandomReset(); // the tape's flutter noise starts as in the other engine
    std::size_t next = 0;
    for (int start = from; start < end;) {
        const int frames = std::min(kBlocks[next++ % kBlocks.size()], end - start);
        std::vector<float*> buffers = {output.left.data() + start};
        if (channels == 2) buffers.push_back(output.right.data() + start);
        instance.render(buffers, frames);
        start += frames;
    }
    return output;
}

// The engine changes the render tool makes for `settings`: plain values from the parameters' ranges.
std::vector<ParameterChange> toolChanges(aax_test::Instance& instance, const std::vector<Setting>& settings) {
    std::vector<ParameterChange> changes;
    for (const Setting& setting : settings) {
        // Each published id must be one the engine knows, as the result is dereferenced at once.
        const ParamInfo& info = *engineOf(instance).getParameterInfo(setting.published, true);
        const float x = static_cast<float>(setting.normalized);
        // Linear mapping in float: a range of 0 to 8 at 0.25 would give 2.
        changes.push_back({info.ParamID, info.minValue + (info.maxValue - info.minValue) * x});
    }
    return changes;
}

// The render tool's engine with the same changes, driven as wendelgram-render drives it; `mono` hands it
// the left side as both inputs and one output buffer as both outputs, the mono component's routing.
StereoSignal renderReference(const std::vector<ParameterChange>& changes, const StereoSignal& input,
                             bool mono = false) {
    AudioManRenderEngine engine(Wendelgram_AudioMan::kPluginID);
    engine.setHost("Pro Tools", "AAX");
    engine.engage();
    engine.reset(kRate);
    for (const ParameterChange& change : changes)
        engine.changeParameter(change);
    // Comes after the set-up and right before the first block, as in renderAAX, so random numbers
    // drawn while setting up can't shift the sequence.
    fastRandomReset();
    StereoSignal output(static_cast<std::size_t>(input.frames()));
    BlockTransport transport;
    // The test host's transport is stopped by default, so the reference has to be stopped too.
    transport.playing = false;
    std::size_t next = 0;
    for (int start = 0; start < input.frames();) {
        const int frames = std::min(kBlocks[next++ % kBlocks.size()], input.frames() - start);
        float* left = const_cast<float*>(input.left.data()) + start;
        float* right = mono ? left : const_cast<float*>(input.right.data()) + start;
        float* in[2] = {left, right};
        // In mono output.right is never written, which is why the mono test compares the left side
        // only.
        float* out[2] = {output.left.data() + start, (mono ? output.left : output.right).data() + start};
        engine.renderBlock(in, out, frames, transport);
        start += frames;
    }
    return output;
}

::testing::AssertionResult sameSamples(const std::vector<float>& actual, const std::vector<float>& expected) {
    if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "lengths differ";
    // There is no tolerance: one differing sample fails, and the message names the first such
    // frame.
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return ::testing::AssertionFailure()
                   << "frame " << i << ": " << actual[i] << " vs " << expected[i];
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(AM_AAX_Render, TheStereoComponentSoundsAsTheRenderTool) {
    auto instance = makeInstance(aax_test::kStereoComponent, kRate);
    prepareAAX(*instance, kSettings);
    const StereoSignal input = noiseSignal(24000, 0.5f, 11);
    const StereoSignal aax = renderAAX(*instance, input, 2);
    // Read before the reset, because the ranges come from the instance's own engine.
    const std::vector<ParameterChange> changes = toolChanges(*instance, kSettings);
    instance.reset(); // each engine alone in the process, as each program runs it
    const StereoSignal reference = renderReference(changes, input);
    EXPECT_TRUE(sameSamples(aax.left, reference.left));
    EXPECT_TRUE(sameSamples(aax.right, reference.right));
    EXPECT_FALSE(sameSamples(aax.left, input.left)); // the delay did something
}

// Both sides of the engine read the one input channel and write the one output channel, which the engine
// fills with the mix of its two sides.
TEST(AM_AAX_Render, TheMonoComponentHandsItsOneChannelToBothSidesOfTheEngine) {
    auto instance = makeInstance(aax_test::kMonoComponent, kRate);
    prepareAAX(*instance, kSettings);
    const StereoSignal input = noiseSignal(12000, 0.5f, 12);
    const StereoSignal aax = renderAAX(*instance, input, 1);
    const std::vector<ParameterChange> changes = toolChanges(*instance, kSettings);
    instance.reset();
    const StereoSignal reference = renderReference(changes, input, true);
    EXPECT_TRUE(sameSamples(aax.left, reference.left));
    EXPECT_FALSE(sameSamples(aax.left, input.left));
}

TEST(AM_AAX_Render, TheMasterBypassPassesTheInputThroughTheLatencyDelay) {
    auto instance = makeInstance(aax_test::kStereoComponent, kRate);
    prepareAAX(*instance, {{26, 1.0}, {14, 0.9}});
    const StereoSignal input = noiseSignal(16000, 0.5f, 13);
    // The first half runs with the effect active. Only these 8000 frames are rendered; the rest of
    // `output` is still the input.
    StereoSignal output = renderAAX(*instance, input, 2, 0, 8000);
    const int32_t latency = engineOf(*instance).getProcessDescription()->latency;
    ASSERT_GT(latency, 0); // blocks of any length render through the carry-over
    EXPECT_EQ(instance->latency, latency);

    ASSERT_EQ(instance->setParameter("MasterBypassID", 1.0), AAX_SUCCESS);
    // Starts at frame 8000, so the noise generator isn't reset and the same instance goes on from
    // where it stood.
    const StereoSignal bypassed = renderAAX(*instance, input, 2, 8000, 16000);
    // The delay has to be filled already when the bypass switches on: with a latency of 512, frame
    // 8000 must equal input frame 7488, which was played while the effect was still active. The
    // first bypassed frame must match too, so there is no room for a fade.
    for (int i = 8000; i < 16000; ++i) {
        ASSERT_EQ(bypassed.left[i], input.left[i - latency]) << i;
        ASSERT_EQ(bypassed.right[i], input.right[i - latency]) << i;
    }
    // The second half of `output` equals the input, so a difference can come only from the frames
    // rendered with the effect.
    EXPECT_FALSE(sameSamples(output.left, input.left));
}

TEST(AM_AAX_Render, EveryIncomingMidiPacketIsPassedThroughUnchangedAndReachesTheEngine) {
    auto instance = makeInstance();
    aax_test::MidiNode* in = instance->node(AAX_eMIDINodeType_LocalInput);
    ASSERT_NE(in, nullptr);
    // Each packet is timestamp, length, four data bytes and the immediate flag. The four cover a
    // note-on, a controller, an empty packet of length 0 and a two-byte channel pressure marked
    // immediate at frame 63, the last of the block.
    in->incoming = {{5, 3, {0x90, 60, 100, 0}, false},
                    {10, 3, {0xB0, 7, 90, 0}, false},
                    {12, 0, {0, 0, 0, 0}, false},
                    {63, 2, {0xD0, 40, 0, 0}, true}};
    // Copied because the host empties `incoming` after each render.
    const std::vector<AAX_CMidiPacket> sent = in->incoming;
    // Cleared so that a value above zero afterwards can't be left over from before this render.
    engineOf(*instance).midiActivity.store(0.0f);
    std::vector<float> left(64), right(64);
    instance->render({left.data(), right.data()}, 64);
    const std::vector<AAX_CMidiPacket>& posted = instance->node(AAX_eMIDINodeType_LocalOutput)->posted;
    ASSERT_EQ(posted.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(posted[i].mTimestamp, sent[i].mTimestamp);
        EXPECT_EQ(posted[i].mLength, sent[i].mLength);
        // All four bytes are compared, also those beyond the packet's length.
        EXPECT_EQ(std::vector<uint8_t>(posted[i].mData, posted[i].mData + 4),
                  std::vector<uint8_t>(sent[i].mData, sent[i].mData + 4));
        EXPECT_EQ(posted[i].mIsImmediate, sent[i].mIsImmediate);
    }
    EXPECT_GT(engineOf(*instance).midiActivity.load(), 0.0f);
}

TEST(AM_AAX_Render, TheTransportReachesTheRenderContextWithMissingValuesReplaced) {
    struct Row {
        const char* what;
        double tempo;
        uint32_t ticksPerQuarter;
        int64_t ticks;
        int32_t numerator;
        int32_t denominator;
        int32_t beat; // 1-based
        int64_t displayTicks;
        double expectedTempo;
        double expectedQuarter;
        float expectedQuartersPerBar;
        double expectedBarStart;
    };
    // The expected quarter is ticks / ticksPerQuarter, and the bar start lies (beat - 1) * 4 /
    // denominator plus displayTicks / ticksPerQuarter before it. Second row: 192 * 6 / 192 = 6,
    // less 2 for beat 3 and 96 / 192 = 0.5, gives 3.5. In 6/8 a beat is half a quarter, so beat 3
    // at quarter 6 puts the bar start at 5, and a bar is 6 * 4 / 8 = 3 quarters.
    const Row rows[] = {
        {"plain 4/4", 100.0, 960, 960 * 9, 4, 4, 2, 0, 100.0, 9.0, 4.0f, 8.0},
        {"ticks per quarter 0 count as 192", 100.0, 0, 192 * 6, 4, 4, 3, 96, 100.0, 6.0, 4.0f, 3.5},
        {"a slow tempo is kept", 5.0, 960, 960 * 2, 4, 4, 1, 0, 5.0, 2.0, 4.0f, 2.0},
        {"tempo 0 is none: 120", 0.0, 960, 960 * 2, 4, 4, 1, 0, 120.0, 2.0, 4.0f, 2.0},
        {"6/8", 90.0, 960, 960 * 6, 6, 8, 3, 0, 90.0, 6.0, 3.0f, 5.0},
        {"denominator 0 is no time signature: 4/4", 90.0, 960, 960 * 16, 3, 0, 1, 0, 90.0, 16.0, 4.0f, 16.0},
        {"beats of a missing time signature are quarters", 90.0, 960, 960 * 16, 3, 0, 3, 0, 90.0, 16.0, 4.0f,
         14.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto instance = makeInstance();
        aax_test::Transport& transport = instance->transport;
        transport.tempo = row.tempo;
        transport.ticksPerQuarter = row.ticksPerQuarter;
        transport.ticks = row.ticks;
        transport.numerator = row.numerator;
        transport.denominator = row.denominator;
        transport.beat = row.beat;
        transport.displayTicks = row.displayTicks;
        std::vector<float> left(32), right(32);
        instance->render({left.data(), right.data()}, 32);
        const RenderContext& context = *engineOf(*instance).getRenderContext();
        EXPECT_DOUBLE_EQ(context.tempo, row.expectedTempo);
        EXPECT_DOUBLE_EQ(context.lastQuarter, row.expectedQuarter);
        EXPECT_FLOAT_EQ(context.quartersPerBar, row.expectedQuartersPerBar);
        EXPECT_DOUBLE_EQ(context.barStartQuarter, row.expectedBarStart);
    }
}
