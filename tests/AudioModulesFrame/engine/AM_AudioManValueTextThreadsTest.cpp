/*
 * Two threads format different parameters of one engine in a tight loop and compare each returned
 * text with the one they expect. The values are set before the threads start and stay fixed, so a
 * mismatch means that one thread's text was overwritten by the other's.
 */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "support/TestAudioMan.h"

// Host adapters ask for value texts from their GUI, audio and worker threads at once: each thread's text
// must stay its own until that thread asks again.
TEST(AudioManValueTextThreads, EachThreadKeepsItsOwnValueText) {
    TestAudioMan engine;
    auto* module = new RecordingModule(&engine, "Synth: Synthesizer");
    const int32_t gain =
        module->declare(ParamInfo("Gain", "Gain", ParamKind::Continuous, -24.0f, 24.0f, 0.0f));
    const int32_t steps = module->declare(ParamInfo("Steps", "Steps", ParamKind::Integer, 0.0f, 16.0f, 0.0f));
    engine.engageWith({module});
    engine.setParameterValue(module->firstParameterIndex + gain, -6.5f, false);
    engine.setParameterValue(module->firstParameterIndex + steps, 11.0f, false);

    std::atomic<int> mismatches{0};
    auto ask = [&](int32_t index, const std::string& expected) {
        for (int i = 0; i < 2000; ++i) {
            const char* text = engine.getParameterValueString(index, false);
            // Yielding between the call and the comparison gives the other thread time to format
            // its text; a buffer shared by both would then show the wrong one.
            std::this_thread::yield();
            if (expected != text) ++mismatches;
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(ask, module->firstParameterIndex + gain, "-6.50");
    threads.emplace_back(ask, module->firstParameterIndex + steps, "11");
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
