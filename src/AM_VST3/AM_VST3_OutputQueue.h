#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Parameter changes made inside the plug-in (the engine's MIDI handling, a program, a state load) on their
// way to the host's output parameter changes. A bounded lock-free queue of
// many writers and one reader: any thread pushes, the audio thread drains at the end of every rendered block.
// Each slot carries a sequence number (a Vyukov ring), so a reader never sees a half-written entry and no
// writer ever waits for a lock.
class AM_VST3_OutputQueue {
public:
    static constexpr uint32_t kCapacity = 1024;

    struct Change {
        int32_t index; // internal parameter index
        float value;   // plain value
    };

    AM_VST3_OutputQueue();

    // Appends a change; false when the queue is full (the change is dropped). [any thread]
    bool push(Change change);
    // Takes the oldest change; false when empty. [audio thread] The one reader.
    bool pop(Change& change);

private:
    struct Slot {
        std::atomic<uint32_t> sequence;
        Change change;
    };

    std::array<Slot, kCapacity> slots;
    alignas(64) std::atomic<uint32_t> writePosition{0};
    alignas(64) std::atomic<uint32_t> readPosition{0};
};
