// The render paths for more than one stereo bus: buses of more than two channels and several output buses.
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/RenderTestEngine.h"

namespace {

// Scales channel c by c + 1 and adds 0.01 (c + 1), so that every channel's output tells its own row.
class ChannelTagModule : public PassThroughModule {
public:
    ChannelTagModule(AM_IAudioEngine* owner, int32_t channels) : PassThroughModule(owner, "Tag: Channels") {
        numChannels = channels;
    }
    float transform(float sample, int32_t channel) override {
        return sample * static_cast<float>(channel + 1) + 0.01f * static_cast<float>(channel + 1);
    }
};

// An engine laid out for `rows` audio rows and the given buses, with a tag module over all rows.
class MultiChannelEngine : public RenderTestEngine {
public:
    MultiChannelEngine(int32_t rows, int32_t outputBusses, int32_t channelsPerBus) {
        numAudioRows = rows;
        description.outputBusses = outputBusses;
        description.channelsPerBus = channelsPerBus;
        build({new ChannelTagModule(this, rows)});
    }
};

struct Layout {
    const char* name;
    int32_t rows;
    int32_t outputBusses;
    int32_t channelsPerBus;
    int32_t inputs;  // host input channels given
    int32_t outputs; // host output channels given
};

// Renders `blocks` (sizes) of a distinct signal per input channel; returns every output channel, whole.
std::vector<std::vector<float>> renderChannels(MultiChannelEngine& engine, const Layout& layout,
                                               const std::vector<int32_t>& blocks,
                                               std::vector<std::vector<float>>& inputs) {
    int32_t total = 0;
    for (int32_t frames : blocks)
        total += frames;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    inputs.assign(static_cast<std::size_t>(layout.inputs),
                  std::vector<float>(static_cast<std::size_t>(total)));
    for (auto& channel : inputs)
        for (float& x : channel)
            x = value(random);
    std::vector<std::vector<float>> outputs(static_cast<std::size_t>(layout.outputs));
    int32_t position = 0;
    for (int32_t frames : blocks) {
        std::vector<std::vector<float>> in(inputs.size()), out(outputs.size());
        std::vector<float*> inPointers, outPointers;
        for (std::size_t c = 0; c < inputs.size(); ++c) {
            in[c].assign(inputs[c].begin() + position, inputs[c].begin() + position + frames);
            inPointers.push_back(in[c].data());
        }
        for (auto& channel : out) {
            channel.assign(static_cast<std::size_t>(frames), kStaleSample);
            outPointers.push_back(channel.data());
        }
        engine.renderBlock(inPointers, outPointers, frames);
        for (std::size_t c = 0; c < outputs.size(); ++c)
            outputs[c].insert(outputs[c].end(), out[c].begin(), out[c].end());
        position += frames;
    }
    return outputs;
}

} // namespace

// Every output channel with an audio row carries its own input channel through its own row, delayed by
// exactly the reported latency, in any sequence of host blocks; output channels without a row are silent.
// Blocks of multiples of 16 frames render without latency until a block of another length switches on the
// 16-frame carry-over.
TEST(AudioManMultiChannel, EachChannelGoesThroughItsOwnRowDelayedByTheReportedLatency) {
    const Layout layouts[] = {
        {"one bus of four channels", 4, 1, 4, 4, 4},
        {"one bus of six channels, four rows", 4, 1, 6, 6, 6},
        {"two stereo output buses", 4, 2, 2, 4, 4},
        {"three stereo output buses, three rows", 3, 3, 2, 4, 6},
        {"two stereo output buses, the product's two rows", 2, 2, 2, 2, 4},
    };
    const std::vector<std::vector<int32_t>> sequences = {
        {64, 128, 32, 256, 16},                  // direct
        {100, 37, 1, 300, 64, 15, 17, 250, 512}, // carry-over
        {64, 128, 100, 64, 256, 8},              // direct, then the carry-over from the third block on
    };
    for (const Layout& layout : layouts) {
        for (std::size_t s = 0; s < sequences.size(); ++s) {
            SCOPED_TRACE(testing::Message() << layout.name << ", sequence " << s);
            LogCapture log;
            MultiChannelEngine engine(layout.rows, layout.outputBusses, layout.channelsPerBus);
            std::vector<std::vector<float>> inputs;
            const auto outputs = renderChannels(engine, layout, sequences[s], inputs);
            const int32_t latency = engine.getProcessDescription()->latency;
            EXPECT_EQ(latency, s == 0 ? 0 : 16);
            int32_t switchedAt = 0; // frames rendered before the carry-over began
            if (s == 2) switchedAt = 64 + 128;
            for (int32_t c = 0; c < layout.outputs; ++c) {
                const auto& out = outputs[static_cast<std::size_t>(c)];
                for (std::size_t i = static_cast<std::size_t>(switchedAt + latency); i < out.size(); ++i) {
                    float expected = 0.0f;
                    if (c < layout.rows) {
                        const float in =
                            c < layout.inputs ? inputs[static_cast<std::size_t>(c)][i - latency] : 0.0f;
                        expected = in * static_cast<float>(c + 1) + 0.01f * static_cast<float>(c + 1);
                    }
                    ASSERT_FLOAT_EQ(out[i], expected) << "channel " << c << " frame " << i;
                }
                for (float x : out)
                    ASSERT_NE(x, kStaleSample) << "channel " << c << " kept what the host left in it";
            }
        }
    }
}

TEST(AudioManMultiChannel, SeveralOutputBusesMeterAndFadeEveryChannel) {
    const Layout layout{"two stereo output buses", 4, 2, 2, 4, 4};
    MultiChannelEngine engine(layout.rows, layout.outputBusses, layout.channelsPerBus);
    std::vector<std::vector<float>> inputs;
    renderChannels(engine, layout, {256, 256}, inputs);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_GT(engine.getHostMeters().getRms(AM_HostMeters::kOutputs, c), 0.0f) << c;
    EXPECT_EQ(engine.getHostMeters().getRms(AM_HostMeters::kOutputs, 4), -1.0f);
    engine.mutePresetFade();
    const auto muted = renderChannels(engine, layout, {64}, inputs);
    for (int32_t c = 0; c < 4; ++c) {
        const float first = muted[static_cast<std::size_t>(c)][0];
        EXPECT_LT(std::fabs(first), 0.6f * static_cast<float>(c + 1)) << c;
        EXPECT_NEAR(muted[static_cast<std::size_t>(c)][63], first * std::pow(0.99f, 63.0f), 1e-5f) << c;
    }
}

// The multi-channel path's transport: the bar end counts only while the host plays; a stopped host looks
// 16 quarters ahead. It leaves subBlocksLeft to its caller and logs a tempo below 10 BPM once.
TEST(AudioManMultiChannel, UpdateTransportCountsTheBarEndOnlyWhileTheHostPlays) {
    const struct {
        const char* name;
        double position;
        int32_t playing;
        double tempo;
        uint8_t barCrossed;
    } cases[] = {
        {"playing, before the bar end", 1.0, 1, 120.0, 0},
        {"playing, reaching the bar end", 3.999, 1, 120.0, 1},
        {"playing, past the bar end", 9.0, 1, 120.0, 1},
        {"stopped, reaching the bar end", 3.999, 0, 120.0, 0},
        {"stopped, past the bar end", 9.0, 0, 120.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTestEngine engine;
        engine.build({});
        RenderContext& ctx = *engine.getRenderContext();
        ctx.tempo = c.tempo;
        ctx.quartersPerBar = 4.0f;
        ctx.currentQuarter = c.position;
        ctx.barStartQuarter = 0.0;
        ctx.hostPlaying = c.playing;
        ctx.subBlocksLeft = 3;
        engine.updateTransport(64);
        EXPECT_EQ(ctx.barCrossed, c.barCrossed);
        EXPECT_DOUBLE_EQ(ctx.endQuarter, c.position + c.tempo / 60.0 * 64.0 / 48000.0);
        EXPECT_EQ(ctx.subBlocksInChunk, 4);
        EXPECT_EQ(ctx.subBlocksLeft, 3);
    }
    LogCapture log;
    RenderTestEngine engine;
    engine.build({});
    engine.getRenderContext()->tempo = 5.0;
    engine.updateTransport(64);
    engine.updateTransport(64);
    const std::string& text = log.text();
    const std::size_t first = text.find("bpm < 10.0 - 5");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("bpm < 10.0", first + 1), std::string::npos) << "logged once, not every chunk";
}
