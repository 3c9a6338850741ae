#include "presets/library/PresetChangeQueue.h"

#include <utility>

void PresetChangeQueue::put(std::string_view presetName, std::string_view extension) {
    const std::lock_guard<std::mutex> lock(mutex);
    waiting.name = presetName;
    waiting.extension = extension;
    queued.exchange(true);
}

std::optional<PresetChangeQueue::Change> PresetChangeQueue::take() {
    if (!queued.load()) return std::nullopt;
    // Never waits: the thread that puts may be one the GUI thread must not wait for.
    std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    Change change = std::move(waiting);
    queued.exchange(false);
    return change;
}
