/*
 * Drives the offline render engine through its own calls and checks the text it describes itself
 * with, the latency it reports and the limit on queued notes. The last two tests take an engaged
 * engine from started() and move it on with renderSilence(), because what they check is read after
 * a block has run.
 */
#include "render/AudioManRenderEngine.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"
#include "AudioModulesFrame/midi/AM_MidiEvent.h"
#include "render/RenderFailure.h"

namespace {

// An engine as the tool starts it, at `rate`.
std::unique_ptr<RenderEngine> started(double rate) {
    std::unique_ptr<RenderEngine> engine = createRenderEngine(kWendelgramPluginId);
    engine->setHost("wendelgram-render", "Render");
    engine->engage();
    engine->reset(rate);
    return engine;
}

// Both inputs share one silent buffer, and the outputs are dropped: the call matters only for what
// a rendered block does to the engine's state.
void renderSilence(RenderEngine& engine, int32_t frames) {
    std::vector<float> in(static_cast<std::size_t>(frames)), left(in.size()), right(in.size());
    float* const inputs[2] = {in.data(), in.data()};
    float* const outputs[2] = {left.data(), right.data()};
    engine.renderBlock(inputs, outputs, frames, BlockTransport{});
}

} // namespace

TEST(AudioManRenderEngine, ItSaysWhichEngineRenders) {
    EXPECT_EQ(AudioManRenderEngine(kWendelgramPluginId).describe(),
              "Wendelgram 1.0.1 (plug-in id Qmvk), rendering offline");
    // An id without a definition is still accepted: the description says so instead of the
    // constructor refusing it.
    EXPECT_EQ(
        AudioManRenderEngine(fourCharCode("Test")).describe(),
        "AM_Plugin (plug-in id Test has no plug-in definition: the framework's modules only), rendering "
        "offline");
}

TEST(AudioManRenderEngine, TheFirstBlockReportsTheLatencyOfTheSettingsMadeBeforeIt) {
    const std::unique_ptr<RenderEngine> engine = started(44100.0);
    EXPECT_EQ(engine->latency(), 16) << "the default preferences hold the 16-frame carry-over";
    engine->changeParameter(engine->resolveParameter("Delay", "HQ", "1"));
    renderSilence(*engine, 64);
    // The setting made after the first reading shows once a block has run: 16 frames become 19.
    EXPECT_EQ(engine->latency(), 19);
    const std::string state = engine->stateText();
    EXPECT_TRUE(state.starts_with("\n#AM=Wendelgram\n#Vers=10001\n")) << state;
    EXPECT_NE(state.find("\nHQ=1\n"), std::string::npos);
}

TEST(AudioManRenderEngine, AFullMidiQueueRefusesTheNextNoteUntilTheBlockIsRendered) {
    const std::unique_ptr<RenderEngine> engine = started(48000.0);
    // Offsets run from 0 to 63, so the whole queue belongs to the 64-frame block rendered below.
    for (int32_t i = 0; i < AM_MidiEventFifo::kCapacity; ++i)
        engine->sendNote(i % 64, 60, i % 2 == 0 ? 100 : 0);
    try {
        engine->sendNote(0, 61, 100);
        FAIL() << "no refusal";
    } catch (const RenderFailure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::Unavailable);
        EXPECT_STREQ(failure.what(), "the engine's MIDI queue takes at most 3072 events per block");
    }
    renderSilence(*engine, 64);
    EXPECT_NO_THROW(engine->sendNote(0, 61, 100));
}
