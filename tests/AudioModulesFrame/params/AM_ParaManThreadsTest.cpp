// Parameters set from several threads while the audio thread renders: every value must arrive and no
// parameter may freeze. Run under ThreadSanitizer as well (label "threads").
#include "AudioModulesFrame/params/AM_ParaMan.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "support/TestAudioMan.h"

namespace {

constexpr int32_t kSmoothedPerSetter = 4;
constexpr int32_t kSetters = 2;
constexpr int32_t kSetsPerParameter = 400;
constexpr int32_t kBlockFrames = 64; // one chunk per block

// One module with, for each setter thread, four smoothed levels and one stepped mode of its own.
struct SharedModuleEngine {
    SharedModuleEngine() {
        module = new RecordingModule(&engine, "Mix: Mixer");
        for (int32_t s = 0; s < kSetters; ++s) {
            for (int32_t k = 0; k < kSmoothedPerSetter; ++k)
                levels[s].push_back(
                    module->declare(ParamInfo("Lvl", "Level", ParamKind::Continuous, 0.0f, 1000.0f, 0.0f),
                                    kParamFlagSmoothed));
            modes[s] = module->declare(ParamInfo("Mode", "Mode", ParamKind::Integer, 0.0f, 1000.0f, 0.0f));
        }
        engine.engageWith({module});
    }

    int32_t index(int32_t local) const { return module->firstParameterIndex + local; }

    TestAudioMan engine;
    RecordingModule* module;
    std::vector<int32_t> levels[kSetters];
    int32_t modes[kSetters] = {};
};

// The value set `n`-th for parameter `k` of setter `s`; the last one differs between all parameters.
float valueOf(int32_t s, int32_t k, int32_t n) {
    return static_cast<float>((n * 7 + s * 13 + k * 31) % 997);
}

} // namespace

TEST(ParaManThreads, ValuesSetFromTwoThreadsDuringARenderAllArrive) {
    SharedModuleEngine f;
    renderSilentBlock(f.engine, kBlockFrames); // the audio thread owns the ramps from here on

    std::atomic<bool> settersDone{false};
    std::atomic<int32_t> blocksAfterSetters{0};
    std::thread audio([&] {
        // After the setters finished, a full ramp (50 chunks) and one chunk more must land every target.
        while (blocksAfterSetters.load() < AM_ParaMan::kRampSteps + 2) {
            const bool done = settersDone.load();
            renderSilentBlock(f.engine, kBlockFrames);
            if (done) blocksAfterSetters.fetch_add(1);
        }
    });
    std::vector<std::thread> setters;
    for (int32_t s = 0; s < kSetters; ++s) {
        setters.emplace_back([&f, s] {
            for (int32_t n = 0; n < kSetsPerParameter; ++n) {
                for (int32_t k = 0; k < kSmoothedPerSetter; ++k)
                    f.engine.setParameterValue(f.index(f.levels[s][k]), valueOf(s, k, n), false);
                f.engine.setParameterValue(f.index(f.modes[s]), static_cast<float>(n), false);
                if (n % 16 == 0) std::this_thread::yield();
            }
        });
    }
    for (std::thread& setter : setters)
        setter.join();
    settersDone = true;
    audio.join();

    for (int32_t s = 0; s < kSetters; ++s) {
        for (int32_t k = 0; k < kSmoothedPerSetter; ++k) {
            const float last = valueOf(s, k, kSetsPerParameter - 1);
            const int32_t local = f.levels[s][k];
            EXPECT_EQ(f.engine.getParameterValue(f.index(local), false), last) << s << "/" << k;
            EXPECT_EQ(f.module->floatCell(local), last) << "the ramp of " << s << "/" << k << " froze";
        }
        EXPECT_EQ(f.module->intCell(f.modes[s]), kSetsPerParameter - 1);
    }

    // The ramps still follow new targets afterwards.
    f.engine.setParameterValue(f.index(f.levels[0][0]), 500.0f, false);
    for (int32_t chunk = 0; chunk <= AM_ParaMan::kRampSteps; ++chunk)
        renderSilentBlock(f.engine, kBlockFrames);
    EXPECT_EQ(f.module->floatCell(f.levels[0][0]), 500.0f);
}
