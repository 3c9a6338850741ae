// The parameter ramps and their lock-free hand-over to the audio thread.
#include "AudioModulesFrame/params/AM_RampList.h"

void AM_RampList::place(Ramp* records, int32_t* runningList, int32_t room) {
    ramps = records;
    running = runningList;
    capacity = room;
    numRamps = 0;
    numRunning = 0;
    started.store(false, std::memory_order_release);
    anyRequest.store(false, std::memory_order_release);
    stopRequested.store(false, std::memory_order_release);
    holdingImmediate.store(false, std::memory_order_release);
}

int32_t AM_RampList::add(int32_t parameter) {
    if (numRamps >= capacity) return -1;
    ramps[numRamps] = Ramp{parameter, 0.0f, -1, 0.0f, -1, 0.0f, 0};
    return numRamps++;
}

// The target is stored before the flag is raised (release), and the flag before the list's summary
// flag, so the audio thread that sees either also sees the target.
void AM_RampList::request(int32_t slot, float target, bool immediate) {
    Ramp& ramp = ramps[slot];
    std::atomic_ref<float>(ramp.requested).store(target, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(ramp.requestFlags)
        .fetch_or(kRequested | (immediate ? kRequestedImmediate : 0u), std::memory_order_release);
    anyRequest.store(true, std::memory_order_release);
}

void AM_RampList::record(int32_t slot, float target) {
    std::atomic_ref<float>(ramps[slot].requested).store(target, std::memory_order_relaxed);
}

float AM_RampList::requestedTarget(int32_t slot) const {
    return std::atomic_ref<float>(ramps[slot].requested).load(std::memory_order_relaxed);
}

void AM_RampList::run(int32_t slot) {
    ramps[slot].listPosition = numRunning;
    running[numRunning++] = slot;
}

void AM_RampList::requestStopAll() {
    stopRequested.store(true, std::memory_order_release);
}

void AM_RampList::holdImmediateUntilNextChunk() {
    holdingImmediate.store(true, std::memory_order_release);
}
