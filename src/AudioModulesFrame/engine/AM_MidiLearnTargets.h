#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "AudioModulesFrame/core/AM_EngineMessage.h"

constexpr int32_t kMaxMidiLearnTargets = 8;

// The parameters that wait for the next controller to be learned, handed from the editor to the thread that
// delivers the MIDI (normally the audio thread) without a lock on the taking side.
//
// Three buffers of targets rotate between the two sides: the editor fills the one it owns and exchanges it
// for the one in the middle, marking it waiting; the taking side exchanges its own for the middle one and
// learns from it only when it was waiting. A change of the targets first withdraws the waiting set, so that
// a controller never learns a set that is being replaced: it learns the old set whole (the change then starts
// a new one) or the new one, never a mix, and a set started is never dropped by a take of its predecessor.
class AM_MidiLearnTargets {
public:
    struct Set {
        int32_t targets[kMaxMidiLearnTargets] = {};
        int32_t count = 0;
    };

    // Replaces the waiting targets with `index` alone; a negative index only withdraws them.
    // [not the audio thread] Changes are serialised by a lock.
    void start(int32_t index);
    // Adds `index` to the waiting targets (up to 8), or starts a new set with it when the last one was
    // already learned. A negative index is ignored. [not the audio thread]
    void add(int32_t index);
    // The targets still waiting, and one of them (-1 outside). [not the audio thread]
    int32_t waitingCount() const;
    int32_t waitingTarget(int32_t i) const;

    // Whether targets wait; a hint for the taking side, which takes them with take. [any thread]
    bool anyWaiting() const { return (handover.load(std::memory_order_relaxed) & kWaiting) != 0; }
    // Takes the waiting targets, which stay valid until the next take; null when none wait. Never blocks or
    // allocates.
    // [any thread] The thread that delivers the MIDI, one at a time: the engine takes them under the
    // assignment map's lock.
    const Set* take();

private:
    static constexpr uint32_t kIndexMask = 3;
    static constexpr uint32_t kWaiting = 4;

    // Withdraws the waiting set; true when it was still waiting (not taken). Under the writer's lock.
    bool withdraw();
    // Publishes `set` as the waiting one. Under the writer's lock.
    void publish(const Set& set);

    Set buffers[3];
    // The middle buffer's index, and kWaiting while it holds targets that no one took.
    std::atomic<uint32_t> handover{1};
    uint32_t writerIndex = 0; // the editor's buffer, under the writer's lock
    uint32_t takerIndex = 2;  // the taking side's buffer
    Set pending;              // what the editor last published, under the writer's lock
    mutable std::mutex writer;
};
