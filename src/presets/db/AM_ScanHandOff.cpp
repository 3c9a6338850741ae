/*
 * Passes record batches between two threads through a deque, with one mutex guarding all state and
 * one condition variable serving both waits.
 */
#include "presets/db/AM_ScanHandOff.h"

namespace AM_Presets {

bool ScanHandOff::put(std::vector<ScanRecord>& batch) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stopped || waiting.size() < capacity; });
    if (stopped) return false;
    waiting.push_back(std::move(batch));
    // A moved-from vector's contents are unspecified, so clearing makes it surely empty for
    // refilling.
    batch.clear();
    changed.notify_all();
    return true;
}

void ScanHandOff::close() {
    const std::lock_guard<std::mutex> lock(mutex);
    closed = true;
    changed.notify_all();
}

bool ScanHandOff::take(std::vector<ScanRecord>& batch) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stopped || closed || !waiting.empty(); });
    // Closed alone does not end the taking: batches still queued at close are handed out first.
    if (stopped || waiting.empty()) return false;
    batch = std::move(waiting.front());
    waiting.pop_front();
    changed.notify_all();
    return true;
}

void ScanHandOff::stop() {
    const std::lock_guard<std::mutex> lock(mutex);
    stopped = true;
    waiting.clear();
    changed.notify_all();
}

} // namespace AM_Presets
