#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "GeneratedPresetLibrary.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetListDatabase.h"

// The preset library in the editor over the generated library of 50,000 presets (GeneratedPresetLibrary.h).
// Goals: the full refresh when the database reports ready under 100 ms; one call of the folder counts
// never above 10 ms of work plus one query; the list "Presets" of an opening editor costs at most 30 ms of
// GUI-thread time more than without a library (the scan runs on its own thread); the time from opening to
// message 120 is reported. Each benchmark builds the library and its database first (a few seconds).
namespace {

void BM_LibraryReadyRefresh(benchmark::State& state) {
    GeneratedPresetLibrary library;
    auto list = library.open();
    library.waitForReady(*list);
    list->showFolder(list->getRootFolder()->findFolderByPath("\\Local\\Bank 10\\Set 10", false), false);
    list->setCurrentPreset("Echo 12", "h2p");
    AM_Presets::Database& database = *list->getDatabase();
    for (auto _ : state) {
        // The busy report arms the full refresh; the ready report runs it.
        list->databaseStateChanged(database, static_cast<int>(AM_Presets::DatabaseState::rescanning), 0);
        list->databaseStateChanged(database, static_cast<int>(AM_Presets::DatabaseState::ready), 0);
    }
    state.counters["folders"] = list->getRootFolder()->countVisibleDescendants(true);
    state.counters["listed"] = static_cast<double>(list->getPresets().size());
}
BENCHMARK(BM_LibraryReadyRefresh)->Iterations(20)->Unit(benchmark::kMillisecond);

// A folder counted with one query of the database, as the counting virtual folders are: the presets of
// one database folder. It notes the longest query in `longestQuery` (milliseconds).
class LibraryCountedFolder : public PresetFolderWithCountInName {
public:
    LibraryCountedFolder(std::string name, const std::string& treePath, double& longestQuery)
        : PresetFolderWithCountInName(std::move(name)), condition("p.path = '" + treePath + "'"),
          longestQuery(longestQuery) {}
    int getPresetCount() override {
        const auto start = std::chrono::steady_clock::now();
        ModulePresetList* list = getModulePresetList();
        const auto count = list->getDatabase()->getImpl().presetRows().queryInt64(
            AM_Presets::buildFolderCountSql(list->showsJunk(), condition, std::nullopt));
        longestQuery = std::max(
            longestQuery,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return static_cast<int>(count);
    }
    void markStale() { countStale = true; }

private:
    std::string condition;
    double& longestQuery;
};

void BM_LibraryFolderCountCall(benchmark::State& state) {
    GeneratedPresetLibrary library;
    auto list = library.open();
    library.waitForReady(*list);
    PresetFolder* counted =
        list->getRootFolder()->adoptChild(std::make_unique<PresetVirtualFolder>("Counted", std::nullopt));
    std::vector<LibraryCountedFolder*> folders;
    double longestQuery = 0;
    for (int bank = 0; bank < kLibraryBanks; ++bank)
        for (int set = 0; set < kLibrarySets; ++set) {
            const std::string name = "Bank " + std::to_string(bank) + " Set " + std::to_string(set);
            const std::string treePath =
                "\\Local\\Bank " + std::to_string(bank) + "\\Set " + std::to_string(set);
            folders.push_back(static_cast<LibraryCountedFolder*>(
                counted->adoptChild(std::make_unique<LibraryCountedFolder>(name, treePath, longestQuery))));
        }
    // Every folder is on screen.
    list->getRootFolder()->forEachFolder([](PresetFolder* folder) { folder->setCountRequested(true); });
    double longest = 0;
    int calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (LibraryCountedFolder* folder : folders)
            folder->markStale();
        list->setCountState(1);
        state.ResumeTiming();
        while (list->getCountState() != 0) {
            const auto start = std::chrono::steady_clock::now();
            list->updateFolderCounts(true);
            longest = std::max(
                longest,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ++calls;
        }
    }
    state.counters["counted folders"] = static_cast<double>(folders.size());
    state.counters["calls per pass"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    state.counters["longest call ms"] = longest;
    state.counters["longest query ms"] = longestQuery;
}
BENCHMARK(BM_LibraryFolderCountCall)->Iterations(10)->Unit(benchmark::kMillisecond);

// The list "Presets" an opening editor makes, as the GUI thread pays for it: with the library (argument 1)
// a session's opening of the library's existing database, whose scan then runs on its own thread; without
// (0) an editor that has no data folder. "ms to 120" is the time from opening until the list announced
// the ready database, the editor ticking every millisecond.
void BM_LibraryEditorOpen(benchmark::State& state) {
    GeneratedPresetLibrary library;
    const bool withLibrary = state.range(0) != 0;
    if (!withLibrary) library.owner.dataFolder.reset();
    double toReady = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AM_PresetManager::getInstance().releaseDatabases();
        library.owner.readyMessages = 0;
        const auto opened = std::chrono::steady_clock::now();
        state.ResumeTiming();
        auto list = library.open();
        state.PauseTiming();
        if (withLibrary) {
            library.waitForReady(*list);
            toReady +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - opened).count();
        }
        list.reset();
        state.ResumeTiming();
    }
    state.counters["ms to 120"] = toReady / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LibraryEditorOpen)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
