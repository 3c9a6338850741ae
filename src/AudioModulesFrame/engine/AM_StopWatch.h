#pragma once

#include <atomic>
#include <cstdint>

#include "AudioModulesFrame/core/AM_AudioObject.h"

// Measures processing time against the audio time processed and gives the CPU load in percent of real
// time. The engine starts one before and stops it after every render; a watch may use the measurements of
// another (its parent watch) instead of its own. The load covers the last 200 entries of 64 samples each.
// Started and stopped on the audio thread; getElapsed may be read from another thread (the engine's idle
// timer watches for hanging renders) without a lock.
class AM_StopWatch : public AM_AudioObject {
public:
    static constexpr int32_t kRingSize = 200;
    static constexpr int32_t kSamplesPerEntry = 64;

    enum Command : int32_t { kStart = 0, kStop = 1 };

    explicit AM_StopWatch(AM_IAudioEngine* owner, const char* objectName = "watch: watch");
    // Logs the highest load seen.
    ~AM_StopWatch() override;

    int32_t getVoiceStateSize() override { return 0; }
    int32_t getDataSize() override { return 0; }
    // Runs `command` with the context's sample rate over the range's samples.
    void process(int32_t* firstSubBlock, int32_t* numSubBlocks, ModuleEntry* entry,
                 RenderContext* ctx) override;

    // kStart opens a measurement; kStop closes it as `samples` samples of audio at `sampleRate` and updates
    // the load. Both act on the outermost watch; a start while running or a stop while idle is logged and
    // changes nothing.
    void startStop(double sampleRate, int32_t command, uint64_t samples);
    // Nanoseconds of the open measurement, or of the last one when none is open.
    uint64_t getElapsed();

    AM_StopWatch* parentWatch = nullptr;
    int32_t command = kStart;
    // Read by the engine's idle timer while the render runs, hence atomic.
    std::atomic<uint8_t> running{0};
    std::atomic<uint64_t> startTime{0}; // nanoseconds
    std::atomic<uint64_t> stopTime{0};
    int32_t ringIndex = 0;
    uint64_t timeSum = 0; // nanoseconds in the ring
    uint64_t elapsedRing[kRingSize] = {};
    uint64_t samplesSum = 0;
    uint64_t samplesRing[kRingSize] = {};
    double load = 0.0; // percent
    double maxLoad = 0.0;

protected:
    // Nanoseconds of a steady clock.
    virtual uint64_t now();

private:
    AM_StopWatch& outermost();
    void stop(double sampleRate, uint64_t samples);
};
