#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "GeneratedPresetLibrary.h"
#include "support/TempFolder.h"

// The end of a drop of a ZIP archive of 10,000 presets on a folder of a library with its database: the
// unpack runs on its task thread, the editor's ticks take its outcome and index what it wrote. Goal: no
// tick longer than 100 ms, the host's GUI never stands still for longer. The time reported is the longest
// tick of a drop; "indexingMs" is the time from the tick that took the outcome to the drop's end,
// "lastTickMs" the drop's last tick, which makes the tree again.
// Named, so that this file's helpers meet none of the other benchmarks' in a unity build.
namespace archive_drop_bench {
namespace {

namespace fs = std::filesystem;

constexpr int kDroppedPresets = 10000;

// "Many.zip": kDroppedPresets presets of this product in the folder "Many".
fs::path makeArchive(const fs::path& folder) {
    const fs::path content = folder / "content/Many";
    fs::create_directories(content);
    for (int i = 0; i < kDroppedPresets; ++i)
        std::ofstream(content / ("Echo " + std::to_string(i) + ".h2p"), std::ios::binary)
            << "/*@Meta\nAuthor:\n'Ann'\n*/\n#AM=Wendelgram\n#cm=main\n#0=" << i << "\n";
    const fs::path archive = folder / "Many.zip";
    const std::string command =
        "cd '" + (folder / "content").string() + "' && zip -q -r '" + archive.string() + "' .";
    if (std::system(command.c_str()) != 0) return {};
    return archive;
}

void BM_TheEndOfADropOf10000Presets(benchmark::State& state) {
    GeneratedPresetLibrary library;
    auto list = library.open();
    library.waitForReady(*list);
    TempFolder sources("bench-archive-drop");
    const fs::path archive = makeArchive(sources.path);
    if (archive.empty()) {
        state.SkipWithError("zip failed");
        return;
    }
    const fs::path destination = library.data / "Presets/Wendelgram" / libraryFolderName(0, 0);
    double indexing = 0;
    double lastTick = 0;
    int ticks = 0;
    for (auto _ : state) {
        if (!list->startArchiveDrop(destination, {archive}, true)) {
            state.SkipWithError("the drop did not start");
            break;
        }
        std::chrono::duration<double> longest{0};
        std::chrono::steady_clock::time_point firstBusy{};
        while (list->isArchiveDropRunning()) {
            const auto start = std::chrono::steady_clock::now();
            list->onTimer();
            const auto tick = std::chrono::steady_clock::now() - start;
            longest = std::max<std::chrono::duration<double>>(longest, tick);
            // A tick that took more than a millisecond is one that took the outcome or indexed.
            if (tick > std::chrono::milliseconds(1)) {
                if (firstBusy == std::chrono::steady_clock::time_point{}) firstBusy = start;
                ++ticks;
            }
            if (!list->isArchiveDropRunning())
                lastTick += std::chrono::duration<double, std::milli>(tick).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        indexing +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstBusy).count();
        state.SetIterationTime(longest.count());
    }
    state.counters["indexingMs"] = benchmark::Counter(indexing, benchmark::Counter::kAvgIterations);
    state.counters["lastTickMs"] = benchmark::Counter(lastTick, benchmark::Counter::kAvgIterations);
    state.counters["busyTicks"] = benchmark::Counter(ticks, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TheEndOfADropOf10000Presets)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
} // namespace archive_drop_bench
