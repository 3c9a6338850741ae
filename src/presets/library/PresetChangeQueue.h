#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// A change of a preset list's current preset handed over from any thread (the engine's report of the
// preset it loaded) to the list's GUI tick. Of several changes put between two takes the latest wins, and
// the taking side never waits for the putting one. The list holds one.
class PresetChangeQueue {
public:
    struct Change {
        std::string name;
        std::string extension;
    };

    // Replaces any change waiting by this one. [any thread]
    void put(std::string_view presetName, std::string_view extension);
    // The change put last, which no longer waits afterwards; none when none waits, or while a change is
    // being put (it waits for the next take). [GUI thread]
    std::optional<Change> take();
    // Whether a change waits for take. [GUI thread]
    bool isWaiting() const { return queued.load(std::memory_order_acquire); }

private:
    std::mutex mutex; // guards `waiting` only
    Change waiting;
    std::atomic<bool> queued{false};
};
