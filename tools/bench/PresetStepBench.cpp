#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "support/TempFolder.h"

// Stepping and consolidation over a library of 50,000 presets. Goals: "next" from the last preset of a
// folder over 1,000 empty folders to the next preset under 100 ms; consolidating 10,000 presets in slices
// of which none holds the editor's tick beyond about 10 ms (the counters report the longest slice; the
// files are written on a thread of their own).
namespace {

const std::filesystem::path kStepProductData = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";

// "Local" holds A (5 presets), 1,000 empty folders, Z (5 presets), "Zz Bulk" (39,990 presets, rows only)
// and "Zz Consolidate" (10,000 preset files): 50,000 presets.
struct SteppingBenchLibrary {
    static constexpr int kEmptyFolders = 1000;
    static constexpr int kBulk = 39990;
    static constexpr int kConsolidated = 10000;

    SteppingBenchLibrary() : list(nullptr, "Wendelgram", "Presets", "P", PresetListKind::plugin) {
        std::filesystem::copy_file(kStepProductData / "Wendelgram_Presets.tags",
                                   folder / "Wendelgram_Presets.tags");
        std::filesystem::copy_file(kStepProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
        const std::filesystem::path presets = folder / "presets";
        for (int i = 0; i < kEmptyFolders; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Empty %04d", i);
            std::filesystem::create_directories(presets / name);
        }
        for (const char* name : {"A", "Z", "Zz Bulk", "Zz Consolidate"})
            std::filesystem::create_directories(presets / name);
        for (int i = 0; i < 5; ++i)
            for (const char* name : {"A", "Z"})
                writePreset(presets / name / ("p" + std::to_string(i) + ".h2p"));
        for (int i = 0; i < kConsolidated; ++i)
            writePreset(presets / "Zz Consolidate" / ("c" + std::to_string(i) + ".h2p"));
        database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        database->addRootFolder("\\Local", presets);
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        impl.open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
        while (impl.isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        impl.onTimer();
        insertBulk(impl.writeConnection());
        list.attachDatabase(database);
        auto* local = static_cast<PresetDBFolder*>(
            list.createRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", presets)));
        local->rescanChildren();
        first = local->findFolderByName("A", true);
        consolidated = local->findFolderByName("Zz Consolidate", true);
    }

    static void writePreset(const std::filesystem::path& file) {
        std::ofstream(file, std::ios::binary) << "/*@Meta\nAuthor:\n'A'\n*/\n#AM=Wendelgram\n#cm=main\n";
    }

    static void insertBulk(const AM_Sqlite::Connection& connection) {
        AM_Sqlite::Transaction transaction(connection);
        AM_Sqlite::Statement preset(connection,
                                    "INSERT INTO main.presets(name, format, path, last, author, desc, "
                                    "use, bank) VALUES(?,1,'\\Local\\Zz Bulk',0,'','','','Bulk');");
        for (int i = 0; i < kBulk; ++i) {
            sqlite3_reset(preset.handle());
            preset.bindText(1, "Bulk " + std::to_string(i));
            preset.step();
        }
        transaction.end();
    }

    TempFolder folder{"bench-stepping"};
    std::shared_ptr<AM_Presets::Database> database;
    ModulePresetList list;
    PresetFolder* first = nullptr;
    PresetFolder* consolidated = nullptr;
};

void nextPresetOverEmptyFolders(benchmark::State& state) {
    SteppingBenchLibrary library;
    ModulePresetList& list = library.list;
    int answer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list.showFolder(library.first, false);
        list.loadPreset(list.getPresets().back());
        state.ResumeTiming();
        answer = list.loadNextPreset();
    }
    state.counters["answer"] = answer;
    state.counters["presets"] =
        static_cast<double>(library.database->getImpl().queryInt64("SELECT COUNT(*) FROM main.presets;"));
}

BENCHMARK(nextPresetOverEmptyFolders)->Unit(benchmark::kMillisecond);

void consolidateTenThousandPresets(benchmark::State& state) {
    SteppingBenchLibrary library;
    ModulePresetList& list = library.list;
    double longestSlice = 0;
    double collect = 0;
    int slices = 0;
    int overBudget = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        list.consolidateLibrary({library.consolidated});
        collect = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        while (list.isConsolidating()) {
            const auto sliceStart = std::chrono::steady_clock::now();
            list.continueConsolidation(ModulePresetList::kConsolidationSlice);
            const double slice =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sliceStart)
                    .count();
            longestSlice = std::max(longestSlice, slice);
            overBudget += slice > 15.0 ? 1 : 0;
            ++slices;
            // The editor ticks every few milliseconds; the writing thread works in between.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    state.counters["collect_ms"] = collect;
    state.counters["longest_slice_ms"] = longestSlice;
    state.counters["slices"] = slices;
    state.counters["slices_over_15ms"] = overBudget;
}

BENCHMARK(consolidateTenThousandPresets)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
