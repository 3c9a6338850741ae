#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "support/TempHome.h"

// The preset library in the editor over a generated library of 50,000 presets in 2,000 folders below
// "Local" (hard links of a few preset files, so that it costs directory entries, not data). Goals: the full
// refresh when the database reports ready under 100 ms; one call of the folder counts never above 10 ms of
// work plus one query; the list "Presets" of an opening editor costs at most 30 ms of GUI-thread time more
// than without a library (the scan runs on its own thread); the time from opening to message 120 is
// reported. Each benchmark builds the library and its database first (a few seconds).
namespace {

namespace fs = std::filesystem;

constexpr int kLibraryBanks = 50;
constexpr int kLibrarySets = 40;
constexpr int kLibraryPresetsPerSet = 25;
constexpr auto kLibraryWait = std::chrono::minutes(5);

// An editor as the preset list sees it: the product's identity, a data folder, and the readiness notices.
class LibraryBenchOwner : public AM_PresetListOwner {
public:
    LibraryBenchOwner() {
        std::strcpy(identity.makerName, "ZIVO");
        std::strcpy(identity.componentName, "Wendelgram");
        std::strcpy(identity.productName, "Wendelgram");
    }
    void requestInterfaceUpdate() override {}
    void sendPresetListMessage(int32_t message, int32_t, void*) override {
        if (message == AM_PresetListMessage::kDatabaseReady) ++readyMessages;
    }
    const ProcessDescription* getPresetLibraryIdentity() override { return &identity; }
    std::optional<fs::path> getPresetLibraryDataFolder() override { return dataFolder; }

    ProcessDescription identity{};
    std::optional<fs::path> dataFolder;
    int readyMessages = 0;
};

std::string libraryFolderName(int bank, int set) {
    return "Bank " + std::to_string(bank) + "/Set " + std::to_string(set);
}

// The product's data folder in a home of its own, its "Local" presets generated, and its database built by
// a first opening.
struct GeneratedPresetLibrary {
    GeneratedPresetLibrary() {
        const fs::path productData = fs::path(WENDELGRAM_DATA_DIR) / "Data";
        for (const char* file : {"Wendelgram_Presets.tags", "Wendelgram.nksmap"})
            fs::copy_file(productData / file, data / "Data" / file);
        const fs::path local = data / "Presets/Wendelgram";
        for (int bank = 0; bank < kLibraryBanks; ++bank) {
            const fs::path seed = data / ("seed " + std::to_string(bank) + ".h2p");
            std::ofstream(seed, std::ios::binary)
                << "/*@Meta\nAuthor:\n'Ann'\n*/\n#AM=Wendelgram\n#cm=main\n";
            for (int set = 0; set < kLibrarySets; ++set) {
                const fs::path folder = local / libraryFolderName(bank, set);
                fs::create_directories(folder);
                for (int preset = 0; preset < kLibraryPresetsPerSet; ++preset)
                    fs::create_hard_link(seed, folder / ("Echo " + std::to_string(preset) + ".h2p"));
            }
        }
        owner.dataFolder = data / "Data";
        auto first = open();
        waitForReady(*first);
    }
    ~GeneratedPresetLibrary() { AM_PresetManager::getInstance().releaseDatabases(); }

    std::unique_ptr<ModulePresetList> open() {
        return AM_PresetManager::getInstance().createModulePresetList(&owner, "Presets", "main",
                                                                      PresetListKind::plugin, 64);
    }
    // Ticks `list` as the editor does until it announced the ready database.
    void waitForReady(ModulePresetList& list) {
        const auto until = std::chrono::steady_clock::now() + kLibraryWait;
        while (owner.readyMessages == 0 && std::chrono::steady_clock::now() < until) {
            list.onTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TempHome home;
    fs::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    LibraryBenchOwner owner;
};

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
        const auto count = list->getDatabase()->getImpl().queryInt64(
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
