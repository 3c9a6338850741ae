#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/ShellOpen.h"
#include "support/TempFolder.h"

// A desktop opener for the tests: a small script that writes the arguments it was started with, each
// ended by a zero byte, to a file of its own run beside it (the script's name, its process id and ".args"),
// and stands in for xdg-open while the object lives.
class RecordingOpener {
public:
    using Arguments = std::vector<std::string>;

    RecordingOpener() {
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.$$.part\" && mv \"$0.$$.part\" "
                                 "\"$0.$$.args\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        platform::setDesktopOpener(script.string());
    }
    ~RecordingOpener() { platform::setDesktopOpener(""); }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // The arguments of the opener's first run, waiting for it up to `patience`; nothing when it did not run.
    std::optional<Arguments> arguments(std::chrono::milliseconds patience = std::chrono::seconds(10)) const {
        const std::vector<Arguments> runs = waitForRuns(1, patience);
        if (runs.empty()) return std::nullopt;
        return runs.front();
    }

    // The arguments of every run, once there are `count` of them or `patience` has passed.
    std::vector<Arguments> waitForRuns(std::size_t count,
                                       std::chrono::milliseconds patience = std::chrono::seconds(10)) const {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        std::vector<Arguments> runs = recordedRuns();
        while (runs.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            runs = recordedRuns();
        }
        return runs;
    }

    TempFolder folder{"opener"};
    std::filesystem::path script = folder.path / "opener";

private:
    std::vector<Arguments> recordedRuns() const {
        std::vector<Arguments> runs;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
            if (entry.path().extension() != ".args") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            Arguments run;
            for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
                 start = end + 1)
                run.push_back(bytes.substr(start, end - start));
            runs.push_back(std::move(run));
        }
        return runs;
    }
};

// Waits up to ten seconds until every opener started has ended and been collected; true when they have.
inline bool openersCollected() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::reapDesktopOpeners() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
