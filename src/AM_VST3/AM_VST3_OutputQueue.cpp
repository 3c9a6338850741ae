#include "AM_VST3/AM_VST3_OutputQueue.h"

static_assert((AM_VST3_OutputQueue::kCapacity & (AM_VST3_OutputQueue::kCapacity - 1)) == 0,
              "the ring's positions wrap through a mask");

AM_VST3_OutputQueue::AM_VST3_OutputQueue() {
    for (uint32_t i = 0; i < kCapacity; ++i)
        slots[i].sequence.store(i, std::memory_order_relaxed);
}

// A slot whose sequence equals the write position is free for that position; a writer claims the position
// by compare-and-swap, fills the slot and then publishes it by setting the sequence one past the position.
bool AM_VST3_OutputQueue::push(Change change) {
    uint32_t position = writePosition.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots[position & (kCapacity - 1)];
        const uint32_t sequence = slot.sequence.load(std::memory_order_acquire);
        const auto distance = static_cast<int32_t>(sequence - position);
        if (distance == 0) {
            if (writePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                slot.change = change;
                slot.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (distance < 0) {
            return false; // the slot still holds an entry of the previous lap: full
        } else {
            position = writePosition.load(std::memory_order_relaxed);
        }
    }
}

// The reader frees a slot for the writer one lap ahead by setting its sequence to position + capacity.
bool AM_VST3_OutputQueue::pop(Change& change) {
    const uint32_t position = readPosition.load(std::memory_order_relaxed);
    Slot& slot = slots[position & (kCapacity - 1)];
    const uint32_t sequence = slot.sequence.load(std::memory_order_acquire);
    if (static_cast<int32_t>(sequence - (position + 1)) < 0) return false;
    change = slot.change;
    slot.sequence.store(position + kCapacity, std::memory_order_release);
    readPosition.store(position + 1, std::memory_order_relaxed);
    return true;
}
