/*
 * Keeps the target list in pending under the mutex and hands whole copies across by exchanging one
 * atomic word that packs a buffer index with a waiting bit. start and add withdraw first, then
 * edit pending and publish it anew.
 */
#include "AudioModulesFrame/engine/AM_MidiLearnTargets.h"

void AM_MidiLearnTargets::start(int32_t index) {
    const std::lock_guard<std::mutex> guard(writer);
    withdraw();
    pending = Set{};
    if (index < 0) return;
    pending.targets[pending.count++] = index;
    publish(pending);
}

void AM_MidiLearnTargets::add(int32_t index) {
    if (index < 0) return;
    const std::lock_guard<std::mutex> guard(writer);
    // When nothing was waiting any more, the new set starts empty; with three targets still
    // waiting, the index joins them as the fourth.
    if (!withdraw()) pending = Set{};
    if (pending.count < kMaxMidiLearnTargets) pending.targets[pending.count++] = index;
    publish(pending);
}

int32_t AM_MidiLearnTargets::waitingCount() const {
    const std::lock_guard<std::mutex> guard(writer);
    return anyWaiting() ? pending.count : 0;
}

int32_t AM_MidiLearnTargets::waitingTarget(int32_t i) const {
    const std::lock_guard<std::mutex> guard(writer);
    return anyWaiting() && i >= 0 && i < pending.count ? pending.targets[i] : -1;
}

const AM_MidiLearnTargets::Set* AM_MidiLearnTargets::take() {
    if (!anyWaiting()) return nullptr;
    const uint32_t previous = handover.exchange(takerIndex, std::memory_order_acq_rel);
    // The index is adopted even if a withdraw came in between and null is returned, so both sides
    // still own different buffers.
    takerIndex = previous & kIndexMask;
    return (previous & kWaiting) != 0 ? &buffers[takerIndex] : nullptr;
}

bool AM_MidiLearnTargets::withdraw() {
    return (handover.fetch_and(~kWaiting, std::memory_order_acq_rel) & kWaiting) != 0;
}

void AM_MidiLearnTargets::publish(const Set& set) {
    buffers[writerIndex] = set;
    const uint32_t previous = handover.exchange(writerIndex | kWaiting, std::memory_order_acq_rel);
    writerIndex = previous & kIndexMask;
}
