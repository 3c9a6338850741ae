#pragma once

#include <atomic>
#include <cstdint>

// The ramps that smooth the parameter manager's parameters, and the hand-over of new targets to the
// audio thread.
//
// Threads: a set may come from any thread (host automation, the editor, preset loading), but only the
// audio thread touches a ramp's progress and the list of running ramps. Other threads write the target
// they ask for into the ramp's request cell and raise its flag; the audio thread takes the requests at
// the start of each chunk (takeRequests) and then advances the running ramps. Before the audio thread
// first ran, nothing advances a ramp, so sets are applied by the caller at once (isStarted()) and only
// the target asked for is recorded; the audio thread's first run settles every ramp on its value. Hosts
// engage and set up an instance before its first render, and engage waits for no render.
//
// The records live in the manager's state area (zeroed memory placed by the manager), so the request
// cells are plain words reached through std::atomic_ref.
class AM_RampList {
public:
    // One parameter's ramp. `parameter` to `listPosition` belong to the audio thread (and to the engaging
    // thread while it adds the ramps); `requested` and `requestFlags` are the hand-over cells.
    struct Ramp {
        int32_t parameter;
        float step;
        int32_t remaining; // -1: idle
        float target;
        int32_t listPosition;  // place in the running list, -1 when not listed
        float requested;       // the latest target asked for, by any thread
        uint32_t requestFlags; // kRequested, kRequestedImmediate
    };

    // Places the list on `records` and `running`, each with room for `capacity` ramps; the audio thread has
    // to take the list over again. [set-up thread] No render running.
    void place(Ramp* records, int32_t* running, int32_t capacity);
    // Adds an idle ramp for parameter `parameter`; its slot, or -1 when the list is full. [set-up thread]
    int32_t add(int32_t parameter);

    // Asks for `target` (at once with `immediate`) for the ramp in `slot`. [any thread]
    void request(int32_t slot, float target, bool immediate);
    // Records `target` as asked for without handing it over: the caller applies it itself.
    // [set-up thread] Before the audio thread started.
    void record(int32_t slot, float target);
    // The latest target asked for. [any thread]
    float requestedTarget(int32_t slot) const;
    // Whether the audio thread took over the ramps. [any thread]
    bool isStarted() const { return started.load(std::memory_order_acquire); }
    // Marks the audio thread's first run. [audio thread]
    void start() { started.store(true, std::memory_order_release); }

    // Asks the audio thread to stop every running ramp: each lands on its target at the next step. A
    // load asks for it first, so that no earlier change goes on moving a parameter the load leaves
    // alone. [any thread]
    void requestStopAll();
    // Every set is to take effect at once until the audio thread's next chunk (after a load, whose
    // values must not ramp in from there). [any thread]
    void holdImmediateUntilNextChunk();
    // Whether sets are to take effect at once for now (holdImmediateUntilNextChunk). [any thread]
    bool isHoldingImmediate() const { return holdingImmediate.load(std::memory_order_acquire); }

    // Calls `apply(ramp, target, immediate)` for every ramp with a request since the last call, after
    // carrying out a stop asked for, and ends holdImmediateUntilNextChunk. [audio thread]
    template <class Apply> void takeRequests(Apply&& apply);

    Ramp& operator[](int32_t slot) { return ramps[slot]; }
    // The number of ramps added.
    int32_t size() const { return numRamps; }
    // Puts the ramp in `slot` into the running list. [audio thread]
    void run(int32_t slot);
    // Calls `advance(ramp)` for every running ramp; a ramp for which it answers false leaves the list (the
    // list's last entry moves into its place and is advanced next). [audio thread]
    template <class Advance> void advanceAll(Advance&& advance);

private:
    static constexpr uint32_t kRequested = 0x1;
    static constexpr uint32_t kRequestedImmediate = 0x2;

    Ramp* ramps = nullptr;
    int32_t* running = nullptr;
    int32_t capacity = 0;
    int32_t numRamps = 0;
    int32_t numRunning = 0;
    std::atomic<bool> started{false};
    std::atomic<bool> anyRequest{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> holdingImmediate{false};
};

template <class Apply> void AM_RampList::takeRequests(Apply&& apply) {
    holdingImmediate.store(false, std::memory_order_release);
    if (stopRequested.exchange(false, std::memory_order_acquire))
        for (int32_t k = 0; k < numRunning; ++k)
            ramps[running[k]].remaining = 1; // the next step is the last: it lands on the target
    if (!anyRequest.exchange(false, std::memory_order_acquire)) return;
    for (int32_t slot = 0; slot < numRamps; ++slot) {
        Ramp& ramp = ramps[slot];
        const uint32_t flags =
            std::atomic_ref<uint32_t>(ramp.requestFlags).exchange(0, std::memory_order_acquire);
        if ((flags & kRequested) == 0) continue;
        const float target = std::atomic_ref<float>(ramp.requested).load(std::memory_order_relaxed);
        apply(ramp, target, (flags & kRequestedImmediate) != 0);
    }
}

template <class Advance> void AM_RampList::advanceAll(Advance&& advance) {
    for (int32_t k = 0; k < numRunning;) {
        Ramp& ramp = ramps[running[k]];
        if (advance(ramp)) {
            ++k;
            continue;
        }
        ramp.listPosition = -1;
        const int32_t last = --numRunning;
        if (k == last) break;
        running[k] = running[last];
        ramps[running[k]].listPosition = k;
    }
}
