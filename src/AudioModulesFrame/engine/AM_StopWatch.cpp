/*
 * Turns the time between a start and a stop into a CPU load, using running sums of nanoseconds and
 * samples over a ring of recent measurements. Starts and stops, from process or a direct startStop
 * call, go to the outermost watch, whose times, ring and load are the ones that change. A stop
 * ages the ring by the audio length it covers, stores the new measurement and derives the load
 * from both sums.
 */
#include "AudioModulesFrame/engine/AM_StopWatch.h"

#include <algorithm>
#include <chrono>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"

AM_StopWatch::AM_StopWatch(AM_IAudioEngine* owner, const char* objectName)
    : AM_AudioObject(owner, objectName) {
    flags |= kTypeAudioModulator;
    numChannels = 2;
}

AM_StopWatch::~AM_StopWatch() {
    AM_STD::debugPrintf("max CPU @ %s: %f", name, maxLoad);
}

void AM_StopWatch::process(int32_t*, int32_t* numSubBlocks, ModuleEntry*, RenderContext* ctx) {
    startStop(ctx->sampleRateDouble, command, static_cast<uint64_t>(*numSubBlocks) * AM_SIZE_CHUNK);
}

AM_StopWatch& AM_StopWatch::outermost() {
    AM_StopWatch* watch = this;
    while (watch->parentWatch != nullptr)
        watch = watch->parentWatch;
    return *watch;
}

void AM_StopWatch::startStop(double sampleRate, int32_t commandIn, uint64_t samples) {
    AM_StopWatch& watch = outermost();
    if (commandIn == kStart) {
        if (watch.running != 0) {
            AM_STD::debugPrintf("StopWatch %s started while running", watch.name);
            return;
        }
        // The start time is stored before the flag, so a getElapsed on another thread that sees
        // this start's flag does not count from an older time.
        watch.startTime = watch.now();
        watch.running = 1;
        return;
    }
    if (watch.running == 0) {
        AM_STD::debugPrintf("StopWatch %s stopped while idle", watch.name);
        return;
    }
    watch.stop(sampleRate, samples);
}

// Every started 64 samples of the measurement push one old entry out of the ring; the measurement replaces
// the last entry reached.
void AM_StopWatch::stop(double sampleRate, uint64_t samples) {
    running = 0;
    stopTime = now();
    if (samples > 0) {
        // Rounds up: 100 samples give (100 + 63) / 64 = 2 entries, of which the first stays zero
        // and the second takes the measurement.
        const uint64_t entries = (samples + kSamplesPerEntry - 1) / kSamplesPerEntry;
        for (uint64_t i = 0; i < entries; ++i) {
            ringIndex = (ringIndex + 1) % kRingSize;
            timeSum -= elapsedRing[ringIndex];
            samplesSum -= samplesRing[ringIndex];
            elapsedRing[ringIndex] = 0;
            samplesRing[ringIndex] = 0;
        }
    }
    const uint64_t elapsed = stopTime - startTime;
    timeSum -= elapsedRing[ringIndex];
    samplesSum -= samplesRing[ringIndex];
    elapsedRing[ringIndex] = elapsed;
    samplesRing[ringIndex] = samples;
    timeSum += elapsed;
    samplesSum += samples;
    // Avoids a division by zero; load and maxLoad keep their previous values.
    if (timeSum == 0 || samplesSum == 0) return;
    // Microseconds per sample, scaled to percent: 1,000,000 ns over 480 samples at 48000 Hz give
    // 1000 / 480 * 4.8 = 10.
    load = static_cast<double>(timeSum) / 1000.0 / static_cast<double>(samplesSum) * (sampleRate / 10000.0);
    maxLoad = std::max(maxLoad, load);
}

uint64_t AM_StopWatch::getElapsed() {
    return running != 0 ? now() - startTime : stopTime - startTime;
}

uint64_t AM_StopWatch::now() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count());
}
