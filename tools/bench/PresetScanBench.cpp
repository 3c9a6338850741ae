#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/AM_PresetFileOperations.h"
#include "support/TempFolder.h"

namespace {

const std::filesystem::path kProductData = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";

constexpr int kPresets = 50000;

const char* const kHeaders[] = {
    "Author:\n'Ada Lovelace'\n\nBank:\n'Studio Echoes'\n\nDescription:\n'A short slap with a warm tape "
    "tone, good on vocals and snare.'\n\nUsage:\n'Mod wheel opens the feedback.'\n\nCategories:\n'Echo:Tape "
    "Echo, Echo:Slapback, Rhythm:Quarter Note'\n\nFeatures:\n'Vocals, Drums'\n\nCharacter:\n'Warm, Subtle'\n",
    "Author:\n'Ben'\n\nBank:\n'Dub Sirens'\n\nDescription:\n'Runaway feedback through a dark filter.'\n\n"
    "Categories:\n'Echo:Dub Echo, Space:Ambient Wash, Modulation:Wow & Flutter'\n\nFeatures:\n'Synth, Sound "
    "Design'\n\nCharacter:\n'Dark, Saturated, Extreme'\n",
    "Author:\n'Cleo'\n\nBank:\n'Rhythms'\n\nCategories:\n'Rhythm:Dotted Eighth, Echo:Ping-Pong'\n\n"
    "Features:\n'Guitar, Keys'\n\nCharacter:\n'Wide, Bright, Clean'\n",
};

// 50,000 presets in 500 folders three levels deep (10 x 10 x 5), each with a realistic header and tags.
struct Library {
    Library() {
        std::filesystem::copy_file(kProductData / "Wendelgram_Presets.tags", tagList);
        std::filesystem::copy_file(kProductData / "Wendelgram.nksmap", mapping);
        for (int i = 0; i < kPresets; ++i) {
            const int leaf = i / 100;
            char name[128];
            std::snprintf(name, sizeof name, "Bank %d/Set %d/Group %d", leaf / 50, leaf / 5 % 10, leaf % 5);
            const auto folderPath = presets / name;
            if (i % 100 == 0) std::filesystem::create_directories(folderPath);
            std::snprintf(name, sizeof name, "Preset %05d.h2p", i);
            std::ofstream(folderPath / name, std::ios::binary)
                << "/*@Meta\n"
                << kHeaders[i % 3] << "\n*/\n#AM=Wendelgram\n#cm=main\n";
        }
    }

    TempFolder folder{"scanbench"};
    std::filesystem::path tagList = folder / "Wendelgram_Presets.tags";
    std::filesystem::path mapping = folder / "Wendelgram.nksmap";
    std::filesystem::path presets = folder / "presets";
    std::filesystem::path database = folder / "Wendelgram_Presets.db";
};

// A full scan of the library from an empty database, on the scan thread; the counters split the time
// into the walk (file system), reading and parsing the headers, and the SQL.
void BM_FullScanFromAnEmptyDatabase(benchmark::State& state) {
    static Library library;
    AM_Presets::ScanTimings timings;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(library.database.string() + suffix);
        state.ResumeTiming();
        auto database = AM_Presets::Database::create(library.database);
        database->addRootFolder("User", library.presets);
        database->getImpl().open(library.tagList, library.mapping, {});
        while (database->getImpl().isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        timings = database->getImpl().lastScanTimings();
        if (timings.files != kPresets) state.SkipWithError("not every preset was indexed");
    }
    state.counters["files"] = static_cast<double>(timings.files);
    state.counters["walk_s"] = timings.walk;
    state.counters["read_s"] = timings.read;
    state.counters["sql_s"] = timings.sql;
}
BENCHMARK(BM_FullScanFromAnEmptyDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
