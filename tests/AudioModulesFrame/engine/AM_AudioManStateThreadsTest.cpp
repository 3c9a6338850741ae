// The engine's state with the render, program changes and state transfers on different threads at once.
// Run under ThreadSanitizer as well.
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/MidiProgramsHost.h"
#include "support/ProductHost.h"

namespace {

constexpr int kBlock = 256;

} // namespace

// The audio thread switches programs between blocks while another thread rebuilds the program list and a
// third saves and restores the state: every switch finds a whole list, the replaced lists are freed off
// the audio thread once it has let go of them, and the instance ends playing the program chosen last.
TEST(AudioManStateThreads, ProgramChangesWhileTheListIsRebuiltAndTheStateTransferred) {
    ProgramsHost programs;
    programs.write("a.h2p", presetText({{"Delay:Mix", 10.0f}}));
    programs.write("b.h2p", presetText({{"Delay:Mix", 20.0f}}));
    ProductHost& host = *programs.host;
    host.engine.createMidiPrograms();
    const StereoSignal input(kBlock);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int block = 0; !done.load() || block < 40; ++block) {
            const uint8_t programChange[2] = {0xC0, static_cast<uint8_t>(block % 2)};
            host.engine.processMidiMessage(programChange, 0);
            host.render(input, {kBlock});
        }
    });
    std::thread rebuild([&] {
        for (int i = 0; i < 3; ++i)
            host.engine.createMidiPrograms();
    });
    std::thread state([&] {
        for (int i = 0; i < 5; ++i) {
            const std::string text = stateOf(host.engine);
            host.engine.setStateInfo(text.data(), static_cast<int32_t>(text.size()), 1);
        }
    });
    rebuild.join();
    state.join();
    done = true;
    audio.join();

    for (int32_t slot = 0; slot < kMaxInstanceRecords; ++slot)
        EXPECT_EQ(midiProgramShelf(slot).retiredCount(), 0u) << slot;
    EXPECT_EQ(programs.select(1), "0:1 b");
    EXPECT_EQ(host.engine.getParameterValue(host.index("Delay", "Mix"), false), 20.0f);
}

// State loads mute and release the fade while the audio thread walks it through its stages: whatever the
// interleaving, once the loads stop the render fades back in to full gain.
TEST(AudioManStateThreads, TheFadeEndsAtFullGainWhateverTheLoadsInterleave) {
    ProductHost host(48000.0);
    const std::string text = presetText({{"Delay:Mix", 0.0f}});
    const StereoSignal input(kBlock);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done.load())
            host.render(input, {kBlock});
    });
    for (int i = 0; i < 20; ++i)
        host.engine.setStateInfo(text.data(), static_cast<int32_t>(text.size()), 0);
    done = true;
    audio.join();
    host.render(StereoSignal(40 * kBlock), {kBlock});
    EXPECT_EQ(host.engine.getPresetFade().getGain(), 1.0f);
    EXPECT_EQ(host.engine.getPresetFade().getStage(), PresetFadeStage::FadeIn);
}

// Preset loads mark every record in its flags word and clear the marks again while the editor locks and
// unlocks a parameter in the same word and the audio thread renders: no change of a bit may undo another
// thread's change of a different bit. The lock set last stays, and no record keeps a load's mark.
TEST(AudioManStateThreads, ALockSetWhilePresetsLoadStaysAndTheLoadsLeaveNoMark) {
    ProductHost host(48000.0);
    const std::string text = presetText({{"Delay:Mix", 30.0f}});
    const int32_t mix = host.index("Delay", "Mix");
    const std::string mixIndex = std::to_string(mix);
    AM_ParaMan& manager = *host.engine.getParameterManager();
    const StereoSignal input(kBlock);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        while (!done.load())
            host.render(input, {kBlock});
    });
    std::thread editor([&] {
        for (int i = 0; i < 2000; ++i)
            manager.receiveCom(i % 2 == 0 ? "lock Parameter" : "unlock Parameter", mixIndex.c_str());
        manager.receiveCom("lock Parameter", mixIndex.c_str());
    });
    for (int i = 0; i < 20; ++i)
        host.engine.setStateInfo(text.data(), static_cast<int32_t>(text.size()), 0);
    editor.join();
    done = true;
    audio.join();

    EXPECT_NE(manager.getParamInfo(mix)->flags & kParamFlagLocked, 0u);
    for (int32_t i = 0; i < manager.getNumParams(); ++i)
        EXPECT_EQ(manager.getParamInfo(i)->flags & kParamFlagPendingMark, 0u) << i;
}
