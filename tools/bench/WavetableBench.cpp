// The wavetable selectors' shared tree: a scan of 8,000 files in 120 folders with the disk's cache warm.
// The selectors scan on the GUI thread while this stays well below 50 ms; above that the scan would have
// to move to a worker thread and the finished tree be swapped in on the GUI tick.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AM_View/wavetable/AM_WaveTableTree.h"
#include "support/TempFolder.h"

namespace {

// 120 folders of 66 or 67 tables each, 8,000 in all, plus a text file per folder that the scan skips.
void fillWavetableCollection(const TempFolder& made) {
    int32_t written = 0;
    for (int32_t f = 0; f < 120; ++f) {
        const std::filesystem::path sub = made.path / ("Bank " + std::to_string(f));
        std::filesystem::create_directories(sub);
        std::ofstream(sub / "readme.txt") << "notes";
        for (; written < (f + 1) * 8000 / 120; ++written)
            std::ofstream(sub / ("Table " + std::to_string(written) + (written % 2 != 0 ? ".wav" : ".WAV")))
                << "RIFF";
    }
}

const TempFolder& wavetableCollection() {
    static const TempFolder folder("bench-wavetables");
    static const bool filled = (fillWavetableCollection(folder), true);
    (void)filled;
    return folder;
}

void BM_WavetableScan8000FilesIn120Folders(benchmark::State& state) {
    const std::filesystem::path folder = wavetableCollection().path;
    bool large = false;
    AM_WaveTableLibrary::scan(folder, large); // the warm cache
    for (auto _ : state) {
        auto tree = AM_WaveTableLibrary::scan(folder, large);
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BM_WavetableScan8000FilesIn120Folders)->Unit(benchmark::kMillisecond);

} // namespace
