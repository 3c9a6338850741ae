/*
 * Checks how the render context divides time into rows and sub-blocks, how a host's block is
 * stored in it and how a sample rate is stored with its derived values. The functions under test
 * are free functions, mostly given a zero-filled RenderContext, so a field they leave alone can be
 * recognised. storeHostBlock replaces missing or unusable values by defaults, whereas the sample
 * rate functions refuse a bad value, return false and leave the context unchanged.
 */
#include "AudioModulesFrame/core/AM_RenderContext.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

// The numbers depend on each other: 64 frames are four sub-blocks of 16, and one modulation value
// for every 4 frames makes 16 values a row. Changing one alone would break the index arithmetic in
// the next tests.
TEST(RenderContext, TimeUnitsAndRows) {
    EXPECT_EQ(AM_SIZE_CHUNK, 16);
    EXPECT_EQ(kMaxChunkFrames, 64);
    EXPECT_EQ(kModulationStepFrames, 4);
    EXPECT_EQ(kAudioRowFrames, 64);
    EXPECT_EQ(kModRowValues, 16);
    EXPECT_EQ(kFirstModSource, 1);
    EXPECT_EQ(kMaxHostChannels, 16);
}

// A sub-block of 16 frames holds four modulation values, so the last one of a range lies at (first
// + count) * 4 - 1. Sub-blocks 1 and 2 give (1 + 2) * 4 - 1 = 11.
TEST(RenderContext, ValueAtTheEndOfARange) {
    const struct {
        int32_t first, count, index;
    } cases[] = {{0, 4, 15}, {0, 1, 3}, {1, 2, 11}, {3, 1, 15}, {2, 1, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(modValueIndexAtEnd(c.first, c.count), c.index) << c.first << "+" << c.count;
}

TEST(RenderContext, RowsLieOneAfterAnother) {
    std::vector<float> audio(4 * kAudioRowFrames);
    std::vector<float> modulation(3 * kModRowValues);
    RenderContext ctx{};
    ctx.audioRows = audio.data();
    ctx.modSourceRows = modulation.data();

    EXPECT_EQ(audioRow(ctx, 0), audio.data());
    EXPECT_EQ(audioRow(ctx, 3), audio.data() + 192);
    // Frame 5 of sub-block 2 in the right channel.
    EXPECT_EQ(audioRow(ctx, 1) + 2 * AM_SIZE_CHUNK + 5, audio.data() + 64 + 37);
    // Sources count from 1, but row 0 still takes up space, so source 1 starts at value 16. Source
    // 2 starts at 32, and its last value, 47, is the end of the three rows.
    EXPECT_EQ(modSourceRow(ctx, kFirstModSource), modulation.data() + 16);
    EXPECT_EQ(modSourceRow(ctx, 2) + modValueIndexAtEnd(0, 4), modulation.data() + 47);
}

TEST(RenderContext, HostBlockFillsEveryChannelPointer) {
    // The samples stay uninitialised, since only the addresses are compared.
    float left[64], right[64], side[64];
    float* outputs[] = {left, right};
    float* inputs[] = {left};
    float* sideChain[] = {nullptr, side};
    RenderContext ctx{};
    for (int32_t c = 0; c < kMaxHostChannels; ++c)
        ctx.outputs[c] = ctx.inputs[c] = ctx.sideChain[c] = left; // stale pointers of an earlier block

    HostBlock block;
    block.numSamples = 64;
    block.outputs = outputs;
    block.numOutputs = 2;
    block.inputs = inputs;
    block.numInputs = 1;
    block.sideChain = sideChain;
    block.numSideChain = 2;
    block.tempo = 98.5;
    // 6/8 is 6 * 4 / 8 = 3 quarters, the value expected in the context below.
    block.quartersPerBar = quartersPerBarOf(6, 8);
    storeHostBlock(ctx, block);

    EXPECT_EQ(ctx.numSamples, 64);
    EXPECT_EQ(ctx.tempo, 98.5);
    EXPECT_EQ(ctx.quartersPerBar, 3.0f);
    EXPECT_EQ(ctx.outputs[0], left);
    EXPECT_EQ(ctx.outputs[1], right);
    EXPECT_EQ(ctx.inputs[0], left);
    // A null inside the given channels is passed on as it is, so a reader has to test each pointer
    // and not just the channel count.
    EXPECT_EQ(ctx.sideChain[0], nullptr);
    EXPECT_EQ(ctx.sideChain[1], side);
    // Slots beyond the given channels must be cleared, or rendering could write into buffers of an
    // earlier block.
    for (int32_t c = 2; c < kMaxHostChannels; ++c) {
        EXPECT_EQ(ctx.outputs[c], nullptr) << c;
        EXPECT_EQ(ctx.sideChain[c], nullptr) << c;
    }
    for (int32_t c = 1; c < kMaxHostChannels; ++c)
        EXPECT_EQ(ctx.inputs[c], nullptr) << c;
}

TEST(RenderContext, HostBlockBeyondSixteenChannelsKeepsTheFirstSixteen) {
    std::vector<float> data(20);
    std::vector<float*> channels(20);
    // Each channel points to a float of its own, so a swapped or repeated channel would show.
    for (size_t c = 0; c < channels.size(); ++c)
        channels[c] = &data[c];
    HostBlock block;
    block.outputs = channels.data();
    block.numOutputs = 20;
    RenderContext ctx{};
    storeHostBlock(ctx, block);
    for (int32_t c = 0; c < kMaxHostChannels; ++c)
        EXPECT_EQ(ctx.outputs[c], channels[c]) << c;
    EXPECT_EQ(ctx.inputs[0], nullptr);
}

TEST(RenderContext, MissingTransportValuesBecomeDefaults) {
    // Tempo and bar length are judged separately: a tempo that is not a number becomes 120 while
    // the 3.5 beside it is kept. Zero and negative values count as missing.
    const struct {
        double tempo;
        float quartersPerBar;
        double storedTempo;
        float storedQuarters;
    } cases[] = {
        {0.0, 0.0f, 120.0, 4.0f},
        {-5.0, -3.0f, 120.0, 4.0f},
        {std::nan(""), 3.5f, 120.0, 3.5f},
        {140.0, 7.0f, 140.0, 7.0f},
    };
    for (const auto& c : cases) {
        RenderContext ctx{};
        HostBlock block;
        block.tempo = c.tempo;
        block.quartersPerBar = c.quartersPerBar;
        storeHostBlock(ctx, block);
        EXPECT_EQ(ctx.tempo, c.storedTempo) << c.tempo;
        EXPECT_EQ(ctx.quartersPerBar, c.storedQuarters) << c.quartersPerBar;
    }
}

TEST(RenderContext, BarLengthOfTimeSignatures) {
    // The length is numerator * 4 / denominator, so 5/16 gives 1.25. A zero on either side gives
    // 4, which also avoids dividing by zero.
    const struct {
        int32_t numerator, denominator;
        float quarters;
    } cases[] = {{4, 4, 4.0f},   {3, 4, 3.0f}, {6, 8, 3.0f}, {7, 8, 3.5f},
                 {5, 16, 1.25f}, {0, 4, 4.0f}, {3, 0, 4.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(quartersPerBarOf(c.numerator, c.denominator), c.quarters)
            << c.numerator << "/" << c.denominator;
}

TEST(RenderContext, SampleRateInSinglePrecision) {
    RenderContext ctx{};
    ctx.frequency = 440.0f;
    ASSERT_TRUE(storeSampleRateSingle(ctx, 44100.75f));
    EXPECT_EQ(ctx.sampleRate, 44100.75f);
    EXPECT_EQ(ctx.sampleRateDouble, 44100.75);
    // Each inverse is computed in its own precision, not converted from the other.
    EXPECT_EQ(ctx.inverseSampleRate, 1.0f / 44100.75f);
    EXPECT_EQ(ctx.inverseSampleRateDouble, 1.0 / 44100.75);
    EXPECT_EQ(ctx.sampleRateInt, 44100u);
    // The single precision path leaves this field alone even though a frequency is set; the double
    // precision path derives it.
    EXPECT_EQ(ctx.frequencyPerSample, 0.0f);
}

TEST(RenderContext, SampleRateInDoublePrecision) {
    RenderContext ctx{};
    ctx.frequency = 440.0f;
    const double rate = 48000.9;
    ASSERT_TRUE(storeSampleRateDouble(ctx, rate));
    EXPECT_EQ(ctx.sampleRateDouble, rate);
    EXPECT_EQ(ctx.sampleRate, static_cast<float>(rate));
    EXPECT_EQ(ctx.inverseSampleRateDouble, 1.0 / rate);
    // Here the single precision inverse is the rounded double one, which may differ in the last
    // bit from dividing by the rounded rate.
    EXPECT_EQ(ctx.inverseSampleRate, static_cast<float>(1.0 / rate));
    EXPECT_EQ(ctx.frequencyPerSample, static_cast<float>(440.0 / rate));
    // The fraction is cut off, not rounded: 48000.9 gives 48000.
    EXPECT_EQ(ctx.sampleRateInt, 48000u);
}

TEST(RenderContext, UnusableSampleRatesChangeNothing) {
    const double rates[] = {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1e10};
    for (double rate : rates) {
        RenderContext ctx{};
        // A good rate is stored first, so the checks at the end can show that the refused calls
        // left its values in place.
        ASSERT_TRUE(storeSampleRateDouble(ctx, 44100.0));
        LogCapture log;
        EXPECT_FALSE(storeSampleRateDouble(ctx, rate)) << rate;
        EXPECT_FALSE(storeSampleRateSingle(ctx, static_cast<float>(rate))) << rate;
        EXPECT_TRUE(log.contains("ERROR: refusing sample rate")) << rate;
        EXPECT_EQ(ctx.sampleRate, 44100.0f);
        EXPECT_EQ(ctx.sampleRateInt, 44100u);
        EXPECT_EQ(ctx.inverseSampleRateDouble, 1.0 / 44100.0);
    }
}
