#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "GeneratedPresetLibrary.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "support/TempFolder.h"

// A sound-set installation's batch update of the index (applyFileChanges on a worker thread), alone and
// while the GUI thread marks presets: how long the installation takes, and how long the longest mark waits
// for it.
// Named, so that this file's helpers meet none of the other benchmarks' in a unity build.
namespace install_bench {
namespace {

namespace fs = std::filesystem;

const fs::path kProductData = fs::path(WENDELGRAM_DATA_DIR) / "Data";

// The presets of the library before the installation, which the GUI thread marks.
constexpr int kExisting = 2000;

const char* const kHeader = "Author:\n'Ada Lovelace'\n\nBank:\n'Studio Echoes'\n\nCategories:\n'Echo:Tape "
                            "Echo, Echo:Slapback'\n\nFeatures:\n'Vocals, Drums'\n\nCharacter:\n'Warm'\n";

// "<prefix><i>.h2p", put together with snprintf: GCC 12 warns falsely about chains of string additions.
std::string fileName(const char* prefix, int i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d.h2p", prefix, i);
    return name;
}

void writePreset(const fs::path& file, int i) {
    std::string body = "#AM=Wendelgram\n#cm=main\n";
    generated_presets::appendParameterLines(body, generated_presets::presetBytes(i));
    std::ofstream(file, std::ios::binary) << "/*@Meta\n" << kHeader << "\n*/\n" << body;
}

// A library of kExisting presets, scanned once; each installation adds a folder "Set" and takes it away
// again afterwards (unmeasured).
struct InstallLibrary {
    InstallLibrary() {
        fs::copy_file(kProductData / "Wendelgram_Presets.tags", folder / "Wendelgram_Presets.tags");
        fs::copy_file(kProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
        fs::create_directories(presets / "Mine");
        for (int i = 0; i < kExisting; ++i)
            writePreset(presets / "Mine" / fileName("m", i), i);
        database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        database->getImpl().addRootFolder("User", presets);
        database->getImpl().open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
        while (database->getImpl().isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        database->getImpl().abortScan(); // joins the ended scan
        database->getImpl().onTimer();
        for (int i = 0; i < kExisting; ++i)
            mine.push_back(
                *database->getImpl().presetRows().getPresetID(presets / "Mine" / fileName("m", i)));
    }

    std::vector<fs::path> writeSet(int files) const {
        fs::create_directories(presets / "Set");
        std::vector<fs::path> written;
        for (int i = 0; i < files; ++i) {
            written.push_back(presets / "Set" / fileName("s", i));
            writePreset(written.back(), i);
        }
        return written;
    }

    void removeSet() const {
        database->getImpl().presetRows().removeFolder("User\\Set");
        fs::remove_all(presets / "Set");
    }

    TempFolder folder{"installbench"};
    fs::path presets = folder / "presets";
    std::shared_ptr<AM_Presets::Database> database;
    std::vector<std::int64_t> mine;
};

InstallLibrary& library() {
    static InstallLibrary shared;
    return shared;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_InstallAlone(benchmark::State& state) {
    InstallLibrary& rig = library();
    for (auto _ : state) {
        const std::vector<fs::path> files = rig.writeSet(static_cast<int>(state.range(0)));
        const auto start = std::chrono::steady_clock::now();
        rig.database->getImpl().applyFileChanges({}, files, {});
        state.SetIterationTime(secondsSince(start));
        rig.removeSet();
    }
}
BENCHMARK(BM_InstallAlone)->Arg(2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The GUI thread marks a preset every 2 ms while the installation runs on a worker thread; the longest
// mark's call is the counter "longest_mark_ms".
void BM_InstallWhileMarking(benchmark::State& state) {
    InstallLibrary& rig = library();
    double longest = 0;
    std::size_t marks = 0;
    for (auto _ : state) {
        const std::vector<fs::path> files = rig.writeSet(static_cast<int>(state.range(0)));
        std::atomic<bool> done{false};
        const auto start = std::chrono::steady_clock::now();
        std::thread worker([&] {
            rig.database->getImpl().applyFileChanges({}, files, {});
            done = true;
        });
        double installSeconds = 0;
        while (!done.load()) {
            const auto markStart = std::chrono::steady_clock::now();
            rig.database->getImpl().favouriteMarks().setMark(rig.database->getImpl().writeConnection(),
                                                             rig.mine[marks % rig.mine.size()],
                                                             static_cast<int>(marks % 5));
            longest = std::max(longest, secondsSince(markStart));
            ++marks;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        installSeconds = secondsSince(start);
        worker.join();
        state.SetIterationTime(installSeconds);
        rig.removeSet();
    }
    state.counters["longest_mark_ms"] = longest * 1000;
    state.counters["marks"] = static_cast<double>(marks);
}
BENCHMARK(BM_InstallWhileMarking)->Arg(2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace install_bench
