#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// A strict host's threads around one plug-in instance, for the threading tests that load a built library:
// an audio thread renders blocks of 64 frames, one thread sets parameters, one gets the state and sets it
// back, and one suspends the instance to change its sample rate and largest block, then resumes it. The
// audio thread and the suspending thread take turns as a host's engine does (rendering and reconfiguring
// never overlap); everything else runs freely against both, so ThreadSanitizer sees every pair of host
// calls that a host may make at once. The run is bounded by counts, not by time: the audio thread renders at
// least `minimumBlocks` blocks and goes on until each other thread has done its minimum too, so every run
// covers the same ground however the threads are scheduled.
namespace hoststress {

constexpr int32_t kBlockFrames = 64;

struct Actions {
    // Renders block number `block` (kBlockFrames frames) with its notes. [audio thread]
    std::function<void(int32_t block)> renderBlock;
    // Sets parameters for step `step` (a deterministic sequence). [parameter thread]
    std::function<void(uint32_t step)> setParameters;
    // Gets the state and sets it back. [state thread]
    std::function<void(uint32_t step)> cycleState;
    // Stops processing, sets `rate` and `maxBlock`, starts again. [suspending thread, never while a block
    // renders]
    std::function<void(double rate, int32_t maxBlock)> reconfigure;
};

struct Minimums {
    int32_t blocks = 1000;
    uint32_t parameterSteps = 1000;
    uint32_t stateCycles = 25;
    uint32_t reconfigurations = 10;
};

struct Counts {
    int32_t blocks = 0;
    uint32_t parameterSteps = 0;
    uint32_t stateCycles = 0;
    uint32_t reconfigurations = 0;
};

// The rates and largest blocks the suspending thread steps through.
constexpr std::array<double, 3> kRates = {48000.0, 44100.0, 96000.0};
constexpr std::array<int32_t, 3> kMaxBlocks = {512, 64, 256};

// Runs the four threads until every minimum is reached; answers what each thread did. [test thread]
inline Counts run(const Actions& actions, const Minimums& minimums = {}) {
    std::mutex engine; // held by the audio thread per block and by the suspending thread per change
    std::atomic<bool> done{false};
    std::atomic<uint32_t> parameterSteps{0};
    std::atomic<uint32_t> stateCycles{0};
    std::atomic<uint32_t> reconfigurations{0};
    Counts counts;

    std::thread parameters([&] {
        for (uint32_t step = 0; !done.load(); ++step) {
            actions.setParameters(step);
            parameterSteps.store(step + 1);
        }
    });
    std::thread state([&] {
        for (uint32_t step = 0; !done.load(); ++step) {
            actions.cycleState(step);
            stateCycles.store(step + 1);
        }
    });
    std::thread suspender([&] {
        for (uint32_t step = 0; !done.load(); ++step) {
            {
                const std::lock_guard hold(engine);
                actions.reconfigure(kRates[step % kRates.size()], kMaxBlocks[step % kMaxBlocks.size()]);
            }
            reconfigurations.store(step + 1);
            // Leaves the audio thread a stretch of blocks between two changes.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::thread audio([&] {
        for (int32_t block = 0;; ++block) {
            const bool enough = block >= minimums.blocks &&
                                parameterSteps.load() >= minimums.parameterSteps &&
                                stateCycles.load() >= minimums.stateCycles &&
                                reconfigurations.load() >= minimums.reconfigurations;
            if (enough) {
                counts.blocks = block;
                break;
            }
            const std::lock_guard hold(engine);
            actions.renderBlock(block);
        }
        done.store(true);
    });

    audio.join();
    parameters.join();
    state.join();
    suspender.join();
    counts.parameterSteps = parameterSteps.load();
    counts.stateCycles = stateCycles.load();
    counts.reconfigurations = reconfigurations.load();
    return counts;
}

// The value of parameter step `step` between 0 and 1: it sweeps every parameter through a spread of values.
inline float normalizedValue(uint32_t step) {
    return static_cast<float>((step * 37u) % 101u) / 100.0f;
}

// Whether the block starting at `block` starts (1), ends (-1) or leaves alone (0) the note the audio thread
// plays: one note of eight blocks in every sixteen.
inline int32_t noteChange(int32_t block) {
    const int32_t phase = block % 16;
    return phase == 0 ? 1 : phase == 8 ? -1 : 0;
}

} // namespace hoststress
