#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "GeneratedPresetLibrary.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/AM_PresetFileOperations.h"
#include "support/TempFolder.h"

namespace {

const std::filesystem::path kProductData = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";

// The library of the start benchmarks; the full scan runs over a smaller one as well, so that its memory
// can be seen not to grow with the library.
constexpr int kPresets = 50000;
constexpr int kSmallLibraryPresets = 10000;

// Each header in parentheses: one element of several literals on purpose, not a missing comma (clang warns).
const char* const kHeaders[] = {
    ("Author:\n'Ada Lovelace'\n\nBank:\n'Studio Echoes'\n\nDescription:\n'A short slap with a warm tape "
     "tone, good on vocals and snare.'\n\nUsage:\n'Mod wheel opens the feedback.'\n\nCategories:\n'Echo:Tape "
     "Echo, Echo:Slapback, Rhythm:Quarter Note'\n\nFeatures:\n'Vocals, Drums'\n\nCharacter:\n'Warm, "
     "Subtle'\n"),
    ("Author:\n'Ben'\n\nBank:\n'Dub Sirens'\n\nDescription:\n'Runaway feedback through a dark filter.'\n\n"
     "Categories:\n'Echo:Dub Echo, Space:Ambient Wash, Modulation:Wow & Flutter'\n\nFeatures:\n'Synth, Sound "
     "Design'\n\nCharacter:\n'Dark, Saturated, Extreme'\n"),
    ("Author:\n'Cleo'\n\nBank:\n'Rhythms'\n\nCategories:\n'Rhythm:Dotted Eighth, Echo:Ping-Pong'\n\n"
     "Features:\n'Guitar, Keys'\n\nCharacter:\n'Wide, Bright, Clean'\n"),
};

// The body of a preset after its header: parameter lines up to `bytes` in all, as a saved preset has.
std::string scanPresetBody(std::size_t bytes) {
    std::string body = "#AM=Wendelgram\n#cm=main\n";
    generated_presets::appendParameterLines(body, bytes);
    return body;
}

// Presets of 2 to 8 KB, 100 to a folder three levels deep (at 50,000: 500 folders, 10 x 10 x 5), each with
// a realistic header and tags.
struct ScanLibrary {
    explicit ScanLibrary(int presets) : presetCount(presets) {
        std::filesystem::copy_file(kProductData / "Wendelgram_Presets.tags", tagList);
        std::filesystem::copy_file(kProductData / "Wendelgram.nksmap", mapping);
        for (int i = 0; i < presets; ++i) {
            if (i % 100 == 0) std::filesystem::create_directories(file(i).parent_path());
            write(i, kHeaders[i % 3]);
        }
    }

    std::filesystem::path file(int i) const {
        const int leaf = i / 100;
        char name[128];
        std::snprintf(name, sizeof name, "Bank %d/Set %d/Group %d/Preset %05d.h2p", leaf / 50, leaf / 5 % 10,
                      leaf % 5, i);
        return presets / name;
    }

    void write(int i, const std::string& header) const {
        const std::size_t bytes = generated_presets::presetBytes(i);
        std::ofstream(file(i), std::ios::binary) << "/*@Meta\n"
                                                 << header << "\n*/\n"
                                                 << scanPresetBody(bytes);
    }

    // A database that holds the whole library, scanned once.
    void scanOnce() {
        if (scanned) return;
        scanned = true;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(database.string() + suffix);
        auto first = AM_Presets::Database::create(database);
        first->addRootFolder("User", presets);
        first->getImpl().open(tagList, mapping, {});
        while (first->getImpl().isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int presetCount;
    TempFolder folder{"scanbench"};
    std::filesystem::path tagList = folder / "Wendelgram_Presets.tags";
    std::filesystem::path mapping = folder / "Wendelgram.nksmap";
    std::filesystem::path presets = folder / "presets";
    std::filesystem::path database = folder / "Wendelgram_Presets.db";
    bool scanned = false;
};

ScanLibrary& scanLibrary(int presets = kPresets) {
    if (presets == kSmallLibraryPresets) {
        static ScanLibrary small(kSmallLibraryPresets);
        return small;
    }
    static ScanLibrary instance(kPresets);
    return instance;
}

// The process's resident memory (VmRSS) and its peak since the last reset (VmHWM), in KiB.
struct ResidentMemory {
    double now = 0;
    double peak = 0;
};

ResidentMemory residentMemory() {
    ResidentMemory memory;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) memory.now = std::stod(line.substr(6));
        if (line.starts_with("VmHWM:")) memory.peak = std::stod(line.substr(6));
    }
    return memory;
}

// Lets the peak start again from the memory resident now (Linux 4.0 and later).
void resetPeakResidentMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The floors of a scan: every preset file of the library stat-ed and its first 4 KiB read (as the walk
// finds them), and only stat-ed. The page cache is warm, as it is for the scans.
void BM_ReadFloorOfTheLibrary(benchmark::State& state) {
    ScanLibrary& presets = scanLibrary(static_cast<int>(state.range(1)));
    const bool read = state.range(0) != 0;
    std::size_t files = 0;
    const double cpuStart = generated_presets::processCpuSeconds();
    for (auto _ : state)
        files = generated_presets::walkTheFloor(presets.presets, read);
    state.counters["files"] = static_cast<double>(files);
    // Beside the scan's cpu_s: on a loaded machine the ratio of the two CPU times says more than the walls.
    state.counters["cpu_s"] = (generated_presets::processCpuSeconds() - cpuStart) /
                              static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_ReadFloorOfTheLibrary)
    ->ArgNames({"read", "presets"})
    ->Args({0, kPresets})
    ->Args({1, kSmallLibraryPresets})
    ->Args({1, kPresets})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A full scan of the library from an empty database, on the scan thread; the counters split the time
// into the walk (file system), reading and parsing the headers, and the SQL. peak_MiB is how far the
// process's resident memory rose above where it stood before the scan: the same at both sizes when the
// scan's memory does not grow with the library. Before each scan, outside its time, the read floor walks
// the same files: x_floor is the scans' CPU time over the floor's, each pair taken moments apart, which a
// load that comes and goes on a shared machine moves far less than the two benchmarks run one after the
// other.
void BM_FullScanFromAnEmptyDatabase(benchmark::State& state) {
    ScanLibrary& presets = scanLibrary(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const double floorStart = generated_presets::processCpuSeconds();
        generated_presets::walkTheFloor(presets.presets, true);
        const double floorCpuSeconds = generated_presets::processCpuSeconds() - floorStart;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(presets.database.string() + suffix);
        resetPeakResidentMemory();
        const double residentBefore = residentMemory().now;
        state.ResumeTiming();
        const double cpuStart = generated_presets::processCpuSeconds();
        auto database = AM_Presets::Database::create(presets.database);
        database->addRootFolder("User", presets.presets);
        database->getImpl().open(presets.tagList, presets.mapping, {});
        const double waiting = generated_presets::waitForScanEnd(database->getImpl());
        const double cpuSeconds = generated_presets::processCpuSeconds() - cpuStart - waiting;
        const double peakMiB = (residentMemory().peak - residentBefore) / 1024.0;
        const AM_Presets::ScanTimings timings = database->getImpl().lastScanTimings();
        if (timings.files != static_cast<std::size_t>(presets.presetCount))
            state.SkipWithError("not every preset was indexed");
        // The close (a checkpoint of what the journal still holds) is timed apart.
        state.PauseTiming();
        const auto closing = std::chrono::steady_clock::now();
        database.reset();
        const double closeSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
        state.ResumeTiming();
        state.counters["files"] = static_cast<double>(timings.files);
        state.counters["walk_s"] = timings.walk;
        state.counters["read_s"] = timings.read;
        state.counters["sql_s"] = timings.sql;
        state.counters["close_s"] = closeSeconds;
        state.counters["cpu_s"] = cpuSeconds;
        state.counters["floor_cpu_s"] = floorCpuSeconds;
        state.counters["x_floor"] = floorCpuSeconds > 0 ? cpuSeconds / floorCpuSeconds : 0;
        state.counters["peak_MiB"] = peakMiB;
    }
    presets.scanned = true;
}
BENCHMARK(BM_FullScanFromAnEmptyDatabase)
    ->Apply(generated_presets::everyRunReported)
    ->ArgName("presets")
    ->Arg(kSmallLibraryPresets)
    ->Arg(kPresets)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A plug-in start with "Scan On Startup" over the scanned library, after `edits` presets were edited
// (each rewritten with another header and a later modification time): from the open to the end of its
// scan. wal_KiB is what the start wrote through the journal.
void BM_StartWithScanOnStartup(benchmark::State& state) {
    ScanLibrary& presets = scanLibrary();
    presets.scanOnce();
    const int edits = static_cast<int>(state.range(0));
    double walKiB = 0;
    double openSeconds = 0;
    double cpuSeconds = 0;
    AM_Presets::ScanTimings timings;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (int i = 0; i < edits; ++i) {
            const int preset = (i * 499 + round * 7) % kPresets;
            presets.write(preset, kHeaders[(preset + round) % 3]);
            const auto file = presets.file(preset);
            std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) +
                                                       std::chrono::seconds(round));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = generated_presets::processCpuSeconds();
        auto database = AM_Presets::Database::create(presets.database);
        database->addRootFolder("User", presets.presets);
        database->getImpl().open(presets.tagList, presets.mapping, {});
        openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double waiting = generated_presets::waitForScanEnd(database->getImpl());
        cpuSeconds = generated_presets::processCpuSeconds() - cpuStart - waiting;
        state.PauseTiming();
        timings = database->getImpl().lastScanTimings();
        std::error_code error;
        walKiB = static_cast<double>(std::filesystem::file_size(presets.database.string() + "-wal", error)) /
                 1024.0;
        database.reset();
        state.ResumeTiming();
    }
    state.counters["wal_KiB"] = walKiB;
    state.counters["open_s"] = openSeconds;
    state.counters["cpu_s"] = cpuSeconds;
    state.counters["files"] = static_cast<double>(timings.files);
    state.counters["walk_s"] = timings.walk;
    state.counters["read_s"] = timings.read;
    state.counters["sql_s"] = timings.sql;
}
BENCHMARK(BM_StartWithScanOnStartup)
    ->ArgName("edits")
    ->Arg(0)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The bytes the process has handed to write calls so far (its own and its threads'), from /proc/self/io.
double bytesWrittenByTheProcess() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.starts_with("wchar:")) return std::stod(line.substr(6));
    return 0;
}

double fileBytes(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<double>(size);
}

// A rescan the user asks for over the scanned library with nothing changed, on the holder that keeps the
// file open: its CPU time, and what it wrote: written_B the bytes the process handed to write calls
// meanwhile (the journal's frames, the change file), wal_B how far the journal grew, file_B how far the
// file's size moved. Every run is reported.
void BM_RescanWithNothingChanged(benchmark::State& state) {
    ScanLibrary& presets = scanLibrary();
    presets.scanOnce();
    // Opened (its start scan ended) before the timed loop, and closed after it.
    auto database = AM_Presets::Database::create(presets.database);
    database->addRootFolder("User", presets.presets);
    database->getImpl().open(presets.tagList, presets.mapping, {});
    generated_presets::waitForScanEnd(database->getImpl());
    const std::filesystem::path wal = presets.database.string() + "-wal";
    for (auto _ : state) {
        const double walBefore = fileBytes(wal);
        const double fileBefore = fileBytes(presets.database);
        const double writtenBefore = bytesWrittenByTheProcess();
        const double cpuStart = generated_presets::processCpuSeconds();
        if (!database->getImpl().startRescan(true)) state.SkipWithError("the rescan did not start");
        const double waiting = generated_presets::waitForScanEnd(database->getImpl());
        state.counters["cpu_s"] = generated_presets::processCpuSeconds() - cpuStart - waiting;
        state.counters["written_B"] = bytesWrittenByTheProcess() - writtenBefore;
        state.counters["wal_B"] = fileBytes(wal) - walBefore;
        state.counters["file_B"] = fileBytes(presets.database) - fileBefore;
        if (database->getImpl().lastScanTimings().files != 0)
            state.SkipWithError("the rescan found a change");
    }
}
BENCHMARK(BM_RescanWithNothingChanged)
    ->Apply(generated_presets::everyRunReported)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A folder of 1,000 presets (in 10 sub-folders) moved to another folder and back, on disk and in the
// database: one iteration is two moves.
void BM_MoveAFolderOfAThousandPresets(benchmark::State& state) {
    TempFolder folder{"movebench"};
    const auto presets = folder / "presets";
    for (int i = 0; i < 1000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Set/Part %d", i / 100);
        std::filesystem::create_directories(presets / name);
        std::snprintf(name, sizeof name, "Set/Part %d/Preset %04d.h2p", i / 100, i);
        std::ofstream(presets / name, std::ios::binary) << "/*@Meta\n"
                                                        << kHeaders[i % 3] << "\n*/\n#AM=Wendelgram\n";
    }
    std::filesystem::create_directories(presets / "Other");
    std::filesystem::copy_file(kProductData / "Wendelgram_Presets.tags", folder / "Wendelgram_Presets.tags");
    std::filesystem::copy_file(kProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
    auto database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
    database->addRootFolder("User", presets);
    database->getImpl().open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
    while (database->getImpl().isScanRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state) {
        const auto there =
            AM_PresetFileOperations::moveFolder(*database, presets / "Set", presets / "Other" / "Set");
        const auto back =
            AM_PresetFileOperations::moveFolder(*database, presets / "Other" / "Set", presets / "Set");
        if (there != AM_PresetFileOperations::Result::done || back != AM_PresetFileOperations::Result::done)
            state.SkipWithError("a move failed");
    }
}
BENCHMARK(BM_MoveAFolderOfAThousandPresets)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
