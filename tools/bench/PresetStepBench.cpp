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
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetConsolidation.h"
#include "presets/library/PresetFileFolder.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

// Stepping and consolidation over a library of 50,000 presets. Goals: "next" from the last preset of a
// folder over 1,000 empty folders to the next preset under 100 ms; consolidating 10,000 presets in slices
// of which none holds the editor's tick beyond about 10 ms, from the call that starts it and collects the
// presets to the last header (the counters report the longest tick, of all and of the collecting ones;
// the files are written on a thread of their own).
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
        database->getImpl().addRootFolder("\\Local", presets);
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
        answer = list.navigation().loadNextPreset();
    }
    state.counters["answer"] = answer;
    state.counters["presets"] = static_cast<double>(
        library.database->getImpl().presetRows().queryInt64("SELECT COUNT(*) FROM main.presets;"));
}

BENCHMARK(nextPresetOverEmptyFolders)->Unit(benchmark::kMillisecond);

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Every tick counts, the menu's call that starts the consolidation too: the presets are collected in
// slices, then written in slices.
void consolidateTenThousandPresets(benchmark::State& state) {
    SteppingBenchLibrary library;
    ModulePresetList& list = library.list;
    double longestTick = 0;
    double longestCollectingTick = 0;
    double collectMs = 0;
    int ticks = 0;
    int collectingTicks = 0;
    int overBudget = 0;
    for (auto _ : state) {
        LogCapture log;
        bool collecting = true;
        const auto start = std::chrono::steady_clock::now();
        const auto countTick = [&](double tick) {
            longestTick = std::max(longestTick, tick);
            overBudget += tick > 15.0 ? 1 : 0;
            ++ticks;
            if (!collecting) return;
            longestCollectingTick = std::max(longestCollectingTick, tick);
            ++collectingTicks;
            if (!log.contains("Found ")) return;
            collecting = false;
            collectMs = millisecondsSince(start);
        };
        list.getConsolidation().start({library.consolidated});
        countTick(millisecondsSince(start));
        while (list.getConsolidation().isRunning()) {
            // The editor ticks every few milliseconds; the writing thread works in between.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto tickStart = std::chrono::steady_clock::now();
            list.getConsolidation().continueFor(PresetConsolidation::kSlice);
            countTick(millisecondsSince(tickStart));
        }
    }
    state.counters["collect_ms"] = collectMs;
    state.counters["collecting_ticks"] = collectingTicks;
    state.counters["longest_collecting_tick_ms"] = longestCollectingTick;
    state.counters["longest_tick_ms"] = longestTick;
    state.counters["ticks"] = ticks;
    state.counters["ticks_over_15ms"] = overBudget;
}

BENCHMARK(consolidateTenThousandPresets)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
