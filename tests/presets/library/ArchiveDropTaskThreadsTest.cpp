// The unpack of a ZIP archive drop on its task thread: the drop returns while the worker is held at a
// gate, the GUI side takes the outcome once it has ended, and dropping the task while the worker works
// stops and joins it. Under ThreadSanitizer the outcome crosses from the worker to the GUI thread only
// through the join.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/PresetArchiveDropTask.h"

namespace {

namespace fs = std::filesystem;

// Holds the worker inside its unpack until the test opens it, or until the task tells it to stop.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    std::thread::id worker;
    std::vector<fs::path> unpacked; // the archives the worker began, in order; read after the join

    // Waits until the worker is inside its unpack.
    void waitUntilEntered() {
        std::unique_lock guard(mutex);
        changed.wait(guard, [this] { return entered; });
    }
    void openGate() {
        {
            const std::lock_guard guard(mutex);
            open = true;
        }
        changed.notify_all();
    }

    ArchiveUnpacker unpacker() {
        return [this](std::vector<fs::path>& written, const fs::path& destination, const fs::path& archive,
                      const DropRefusal& refuse, const std::atomic<bool>& stop) {
            std::unique_lock guard(mutex);
            worker = std::this_thread::get_id();
            unpacked.push_back(archive);
            entered = true;
            changed.notify_all();
            // The real unpack looks at its flag between two members; the gate looks every millisecond.
            while (!open && !stop.load())
                changed.wait_for(guard, std::chrono::milliseconds(1));
            if (stop.load()) return false;
            written.push_back(destination / archive.stem());
            refuse("Import Error", "left out of " + archive.filename().string());
            return true;
        };
    }
};

std::optional<ArchiveDropOutcome> takeWhenEnded(ArchiveDropTask& task) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (std::optional<ArchiveDropOutcome> outcome = task.takeOutcome()) return outcome;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

TEST(ArchiveDropTaskThreads, TheDropReturnsWhileTheWorkerIsHeldAndTheTickTakesItsOutcome) {
    Gate gate;
    ArchiveDropTask task("/library/Pads", {"/in/a.zip", "/in/b.zip"}, gate.unpacker());
    gate.waitUntilEntered();
    EXPECT_FALSE(task.takeOutcome()) << "nothing while the worker is held";

    gate.openGate();
    const std::optional<ArchiveDropOutcome> outcome = takeWhenEnded(task);
    ASSERT_TRUE(outcome);
    EXPECT_NE(gate.worker, std::this_thread::get_id()) << "the unpack ran on the task's thread";
    EXPECT_TRUE(outcome->unpacked);
    EXPECT_EQ(outcome->written, (std::vector<fs::path>{"/library/Pads/a", "/library/Pads/b"}));
    EXPECT_EQ(outcome->refusals,
              (std::vector<std::pair<std::string, std::string>>{{"Import Error", "left out of a.zip"},
                                                                {"Import Error", "left out of b.zip"}}));
    EXPECT_FALSE(task.takeOutcome()) << "taken once";
}

TEST(ArchiveDropTaskThreads, DroppingTheTaskWhileItWorksStopsAndJoinsIt) {
    Gate gate;
    {
        ArchiveDropTask task("/library/Pads", {"/in/a.zip", "/in/b.zip"}, gate.unpacker());
        gate.waitUntilEntered();
    } // the gate never opens: only the task's stop lets the worker out
    EXPECT_EQ(gate.unpacked, (std::vector<fs::path>{"/in/a.zip"})) << "no archive begun after the stop";
}

TEST(ArchiveDropTaskThreads, TasksStartedAndDroppedAtOnceEndCleanly) {
    for (int round = 0; round < 50; ++round) {
        Gate gate;
        std::optional<ArchiveDropTask> task(std::in_place, "/library/Pads",
                                            std::vector<fs::path>{"/in/a.zip"}, gate.unpacker());
        if (round % 2 == 0) gate.openGate();
        task.reset();
        EXPECT_LE(gate.unpacked.size(), 1u);
    }
}

} // namespace
