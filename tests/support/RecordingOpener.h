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
// ended by a zero byte, to the file beside it whose name adds ".args", and stands in for xdg-open while the
// object lives.
class RecordingOpener {
public:
    RecordingOpener() {
        std::ofstream(script)
            << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0.args\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        platform::setDesktopOpener(script.string());
    }
    ~RecordingOpener() { platform::setDesktopOpener(""); }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // The arguments of the opener's run, waiting for it up to `patience`; nothing when it did not run.
    std::optional<std::vector<std::string>>
    arguments(std::chrono::milliseconds patience = std::chrono::seconds(10)) const {
        const std::filesystem::path record = script.string() + ".args";
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!std::filesystem::exists(record)) {
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(record, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::string> result;
        for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
             start = end + 1)
            result.push_back(bytes.substr(start, end - start));
        return result;
    }

    TempFolder folder{"opener"};
    std::filesystem::path script = folder.path / "opener";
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
