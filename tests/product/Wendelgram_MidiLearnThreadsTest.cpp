// The editor's MIDI learn and audio preferences beside a render that receives controllers. Run under
// ThreadSanitizer as well.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"
#include "support/ProductHost.h"
#include "support/TempHome.h"

namespace {

// The product engine in a home of its own (learning writes the assignment file at shutdown), and an audio
// thread that moves controllers and renders until stopped.
struct LearnRig {
    LearnRig() {
        TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
        host.emplace(48000.0);
        host->engine.clearMidiAssigns(); // the map is the process's: an earlier test's learn may be in it
    }
    ~LearnRig() { stopAudio(); }

    void startAudio(bool controllers) {
        audio = std::thread([this, controllers] {
            StereoSignal block(64);
            for (uint8_t controller = 0; !stop.load(); controller = (controller + 1) % 100) {
                if (controllers) {
                    const uint8_t bytes[] = {0xB0, static_cast<uint8_t>(controller + 20), 64};
                    host->engine.processMidiMessage(bytes, 0);
                }
                host->render(block, {64});
            }
        });
    }
    void stopAudio() {
        stop = true;
        if (audio.joinable()) audio.join();
    }
    std::vector<int32_t> learnedParameters() {
        MidiAssignMap& map = host->engine.getAudioPreferences()->getMidiAssignMap();
        std::lock_guard<std::mutex> guard(map.lock());
        std::vector<int32_t> parameters;
        for (int32_t i = 0; i < map.getCount(); ++i)
            parameters.push_back(map.at(i).parameter);
        return parameters;
    }
    // Waits until a controller took the learn targets; false after ten seconds.
    bool waitUntilLearned() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (host->engine.getNumMidiLearnTargets() > 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    TempHome home;
    std::optional<ProductHost> host;
    std::atomic<bool> stop{false};
    std::thread audio;
};

} // namespace

// The editor starts a learn of A, changes its mind to B at once, and waits until a controller took it,
// round after round, while the audio thread moves a new controller in every block. Whatever the timing,
// the round learns B last: [B] when B replaced A before a controller came, [A, B] when one came between.
// A learn that took A after B was started, took nothing, or was dropped would show here.
TEST(WendelgramMidiLearnThreads, ALearnChangedWhileControllersArriveLearnsTheLastTargetOnce) {
    LearnRig rig;
    const int32_t first = rig.host->index("Delay", "Mix");
    const int32_t second = rig.host->index("Delay", "Regen");
    rig.startAudio(true);
    int32_t bothLearned = 0;
    for (int round = 0; round < 300; ++round) {
        rig.host->engine.clearMidiAssigns();
        rig.host->engine.startMidiLearn(first);
        if (round % 2 == 1) std::this_thread::yield();
        rig.host->engine.startMidiLearn(second);
        ASSERT_TRUE(rig.waitUntilLearned()) << "round " << round << ": the learn was never taken";
        const std::vector<int32_t> learned = rig.learnedParameters();
        const bool onlySecond = learned == std::vector<int32_t>{second};
        const bool firstThenSecond = learned == std::vector<int32_t>{first, second};
        ASSERT_TRUE(onlySecond || firstThenSecond)
            << "round " << round << ": " << ::testing::PrintToString(learned);
        bothLearned += firstThenSecond ? 1 : 0;
    }
    rig.stopAudio();
    EXPECT_EQ(rig.host->engine.getNumMidiLearnTargets(), 0);
    RecordProperty("roundsThatLearnedBoth", bothLearned);
}

// Targets added one by one while controllers arrive: a controller may take the first ones before the rest
// are added (the rest then wait for the next controller), but each target is learned once, in order.
TEST(WendelgramMidiLearnThreads, EveryTargetAddedWhileControllersArriveIsLearnedOnce) {
    LearnRig rig;
    const std::vector<int32_t> targets = {rig.host->index("Delay", "Mix"), rig.host->index("Delay", "Regen"),
                                          rig.host->index("Delay", "TimeB")};
    rig.startAudio(true);
    for (int round = 0; round < 300; ++round) {
        rig.host->engine.clearMidiAssigns();
        rig.host->engine.startMidiLearn(targets[0]);
        rig.host->engine.addMidiLearnTarget(targets[1]);
        if (round % 2 == 1) std::this_thread::yield();
        rig.host->engine.addMidiLearnTarget(targets[2]);
        ASSERT_TRUE(rig.waitUntilLearned()) << "round " << round << ": the learn was never taken";
        ASSERT_EQ(rig.learnedParameters(), targets) << "round " << round;
    }
}

// The editor's preference switches the smoothing of the global sources while the render ramps them.
TEST(WendelgramMidiLearnThreads, TheSmoothingOptionChangesWhileTheRenderRamps) {
    LearnRig rig;
    const int32_t mix = rig.host->index("Delay", "Mix");
    rig.startAudio(false);
    for (int i = 0; i < 2000; ++i) {
        rig.host->engine.setOption(kOptionSmoothing, i % 3);
        rig.host->engine.setParameterValue(mix, static_cast<float>(i % 100), false);
    }
    rig.host->engine.setOption(kOptionSmoothing, 1);
    rig.stopAudio();
    EXPECT_EQ(smoothingModeOf(*rig.host->engine.getRenderContext()), 1);
}
