// A preset change put on one thread and taken on another: what is taken is always a whole change, never
// an older one than taken before, and the last one put is what is left to take.
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "presets/library/PresetChangeQueue.h"

namespace {

TEST(PresetChangeQueueThreads, TakesWholeChangesInOrderAndEndsWithTheLatest) {
    constexpr int kChanges = 2000;
    PresetChangeQueue queue;
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < kChanges; ++i)
            queue.put("Preset " + std::to_string(i), ".ext" + std::to_string(i));
        done = true;
    });
    int last = -1;
    const auto check = [&last](const PresetChangeQueue::Change& change) {
        const int index = std::stoi(change.name.substr(7));
        EXPECT_EQ(change.extension, ".ext" + std::to_string(index))
            << "a name with another change's extension";
        EXPECT_GT(index, last) << "a change taken twice or an older one after a newer";
        last = index;
    };
    while (!done)
        if (const std::optional<PresetChangeQueue::Change> change = queue.take()) check(*change);
    host.join();
    if (const std::optional<PresetChangeQueue::Change> change = queue.take()) check(*change);
    EXPECT_EQ(last, kChanges - 1);
    EXPECT_FALSE(queue.take().has_value()) << "a change is taken once";
}

} // namespace
