// The VST 2.4 editor's own preset file (".fxp"): its chunk is the whole plug-in's state, which a host hands
// back through effSetChunk.

#include "AM_VST/common/AM_VST_View_Interface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AM_VST/common/AM_VST_Edit.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/Vst2FakeHost.h"

// Saves the state through the editor's bridge, changes one parameter, then feeds the saved file's
// chunk to the effect's dispatcher as a host would, and expects the saved value back.
TEST(Vst2NativePreset, TheProgramFilesChunkLoadsBackThroughTheEffect) {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
    Vst2FakeHost host;
    AM_VST_Edit effect(Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID);
    AM_VST_View_Interface bridge(effect);
    EXPECT_EQ(bridge.getNativePresetExtension(), ".fxp");
    AM_AudioMan& engine = *effect.getEngine();
    const ParamInfo* regen = engine.findParameter("Delay", "Regen");
    ASSERT_NE(regen, nullptr);
    // A quarter of the way up the range, so 25 for a range of 0 to 100, differs from the maximum
    // set later.
    const float saved = regen->minValue + (regen->maxValue - regen->minValue) * 0.25f;
    engine.setParameterValue(regen->ParamID, saved, false);
    std::vector<uint8_t> file = bridge.getNativePresetData();
    // Stops the test here on a short file, since the iterators below reach up to 60 bytes in.
    ASSERT_GT(file.size(), 60u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "CcnK");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "FPCh");

    // Moves the value off the saved one, so the last check holds only if the chunk restores it.
    engine.setParameterValue(regen->ParamID, regen->maxValue, false);
    // The fxp header takes 60 bytes, the last four being the chunk's size.
    std::vector<uint8_t> chunk(file.begin() + 60, file.end());
    // Index 1 marks the chunk as a single program's, where 0 would mean a bank.
    effect.getAEffect()->dispatcher(effect.getAEffect(), vst2::effSetChunk, 1,
                                    static_cast<intptr_t>(chunk.size()), chunk.data(), 0.0f);
    EXPECT_FLOAT_EQ(engine.getParameterValue(regen->ParamID, false), saved);
}
