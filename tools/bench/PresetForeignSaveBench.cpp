#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include <benchmark/benchmark.h>

#include "GeneratedPresetLibrary.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetListDatabase.h"

// Another process's save as the holder of the library sees it: a follower of the same file (a database
// object without the lock, as a plug-in in another process has) saves a preset into an existing folder,
// and the editor's list of the holder follows it on its next tick. Measured: the GUI-thread CPU time of the
// holder's ticks that follow the saves, per save, at 50,000 and 200,000 presets (50 to a folder, three
// levels deep). Goal: at most 1 ms per save at 200,000, and 100 saves no more than 100 single ones. Each
// size's cases run one after another on one library, which is generated (hard links of a few seed files)
// and scanned once per process and size (at 200,000 presets that takes a minute): one save alone and 100
// saves in a row, each followed by a tick, tick for tick on a library grown by no more than a few hundred of
// its presets; and 100 saves before one tick, as when another process saves faster than the editor ticks.
// "reloadTrees" 1 adds what each such tick cost before (both folder trees read from the table again), side
// by side in the same run. "tagFolder" 1 shows the tag folder "Warm" (a quarter of the library) instead of
// a file folder: the saves go elsewhere, and the goal is at most 5 ms per save at 50,000. Each iteration is
// reported (min, median, max over the repetitions).
namespace foreign_save_bench {
namespace {

namespace fs = std::filesystem;

constexpr int kPresetsPerFolder = 50;
constexpr int kPresetsPerSeed = 2500;
constexpr auto kWait = std::chrono::minutes(10);

std::string folderName(int leaf) {
    char name[96];
    std::snprintf(name, sizeof name, "Bank %d/Set %d/Group %d", leaf / 100, leaf / 10 % 10, leaf % 10);
    return name;
}

void writeSeed(const fs::path& file, const char* meta) {
    std::string text = "/*@Meta\n";
    text += meta;
    text += "*/\n#AM=Wendelgram\n#cm=main\n";
    generated_presets::appendParameterLines(text, 4096);
    std::ofstream(file, std::ios::binary) << text;
}

// The CPU time of the calling thread in seconds, to the nanosecond (getrusage counts in scheduler ticks).
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The editor's library over `presets` presets in "Local", its list ready and showing a folder with its
// current preset selected, and a follower of the same file.
struct ForeignSaveLibrary {
    explicit ForeignSaveLibrary(int presets) : presetCount(presets) {
        const fs::path productData = fs::path(WENDELGRAM_DATA_DIR) / "Data";
        for (const char* file : {"Wendelgram_Presets.tags", "Wendelgram.nksmap"})
            fs::copy_file(productData / file, data / "Data" / file);
        // One seed file per 2,500 presets (a file takes at most 65,000 names on ext4), their meta taking
        // turns, so that the tags spread as in a library of saved presets.
        const char* const metas[] = {
            "Author:\n'Ann'\n\nCategories:\n'Echo:Tape Echo'\n\nCharacter:\n'Warm'\n",
            "Author:\n'Ben'\n\nCategories:\n'Echo:Dub Echo'\n\nFeatures:\n'Synth'\n",
            "Author:\n'Cleo'\n\nCategories:\n'Rhythm:Dotted Eighth'\n\nCharacter:\n'Bright'\n",
            "Author:\n'Dan'\n",
        };
        for (int i = 0; i < presets; ++i) {
            const fs::path seed = data / ("seed " + std::to_string(i / kPresetsPerSeed) + ".h2p");
            if (i % kPresetsPerSeed == 0) writeSeed(seed, metas[i / kPresetsPerSeed % std::size(metas)]);
            const fs::path folder = local() / folderName(i / kPresetsPerFolder);
            if (i % kPresetsPerFolder == 0) fs::create_directories(folder);
            fs::create_hard_link(seed, folder / ("Echo " + std::to_string(i % kPresetsPerFolder) + ".h2p"));
        }
        owner.dataFolder = data / "Data";
        list = AM_PresetManager::getInstance().createModulePresetList(&owner, "Presets", "main",
                                                                      PresetListKind::plugin, 64);
        const auto until = std::chrono::steady_clock::now() + kWait;
        while (owner.readyMessages == 0 && std::chrono::steady_clock::now() < until) {
            list->onTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        shown = list->getRootFolder()->findFolderByPath("\\Local\\" + treePath(0), false);
        tagged = list->getRootFolder()->findFolderByPath("\\Tags\\Character\\Warm", false);
        if (shown == nullptr || tagged == nullptr) return;
        list->showFolder(shown, true);
        list->loadPresetFile(local() / folderName(0) / "Echo 0.h2p");
        follower = AM_Presets::Database::create(list->getDatabase()->getImpl().databaseFilePath());
        follower->getImpl().addRootFolder("\\Local", local());
        follower->getImpl().open(data / "Data/Wendelgram_Presets.tags", data / "Data/Wendelgram.nksmap", {});
        // The follower's own first look, and the holder's, so that the measured ticks follow saves only.
        for (int i = 0; i < 3; ++i) {
            follower->getImpl().onTimer();
            list->onTimer();
        }
    }
    ~ForeignSaveLibrary() {
        list.reset();
        follower.reset();
        AM_PresetManager::getInstance().releaseDatabases();
    }

    bool ready() const { return shown != nullptr && tagged != nullptr && follower != nullptr; }
    // Shows the tag folder or the file folder, and lets the holder follow what that told the library.
    void show(bool tagFolder) {
        PresetFolder* folder = tagFolder ? tagged : shown;
        if (list->getCurrentFolder() == folder) return;
        list->showFolder(folder, true);
        list->onTimer();
    }
    fs::path local() const { return data / "Presets/Wendelgram"; }
    static std::string treePath(int leaf) {
        std::string path = folderName(leaf);
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }

    // The follower saves a new preset into an existing folder (written beside, then indexed).
    bool saveElsewhere() {
        const fs::path file = local() / folderName(saved % (presetCount / kPresetsPerFolder)) /
                              ("Saved " + std::to_string(saved) + ".h2p");
        ++saved;
        std::ofstream(file, std::ios::binary) << "/*@Meta\nAuthor:\n'Bo'\n*/\n#AM=Wendelgram\n#cm=main\n";
        return follower->getImpl().presetRows().addPresetFile(file).second;
    }

    // One tick of the holder's editor; answers its GUI-thread CPU seconds.
    double tick(bool reloadTrees) {
        const double start = threadCpuSeconds();
        list->onTimer();
        if (reloadTrees) list->getDatabase()->getImpl().reloadFolderCaches();
        return threadCpuSeconds() - start;
    }

    int presetCount;
    TempHome home;
    fs::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    LibraryBenchOwner owner;
    std::unique_ptr<ModulePresetList> list;
    PresetFolder* shown = nullptr;
    PresetFolder* tagged = nullptr;
    std::shared_ptr<AM_Presets::Database> follower;
    int saved = 0;
};

ForeignSaveLibrary& library(int presets) {
    static std::vector<std::unique_ptr<ForeignSaveLibrary>> libraries;
    for (const auto& built : libraries)
        if (built->presetCount == presets) return *built;
    // One at a time: the preset manager keeps one library per process.
    libraries.clear();
    libraries.push_back(std::make_unique<ForeignSaveLibrary>(presets));
    return *libraries.back();
}

// Per iteration: `saves` saves of the follower, followed by one tick of the holder each or (with `batched`)
// by one tick after the last; the iteration's time is the CPU time of those ticks divided by `saves`
// (manual time: per save).
void BM_ForeignSaveFollowedByTheHolder(benchmark::State& state) {
    const int presets = static_cast<int>(state.range(0));
    const int saves = static_cast<int>(state.range(1));
    const bool batched = state.range(2) != 0;
    const bool reloadTrees = state.range(3) != 0;
    ForeignSaveLibrary& shared = library(presets);
    if (!shared.ready()) {
        state.SkipWithError("the library did not become ready");
        return;
    }
    shared.show(state.range(4) != 0);
    double longest = 0;
    int missed = 0;
    for (auto _ : state) {
        double spent = 0;
        for (int i = 0; i < saves; ++i) {
            if (!shared.saveElsewhere()) ++missed;
            if (batched && i + 1 < saves) continue;
            const double tick = shared.tick(reloadTrees);
            longest = std::max(longest, tick);
            spent += tick;
        }
        state.SetIterationTime(spent / saves);
    }
    // The last save is listed in the folder it went into once the holder shows that folder.
    state.counters["longestTickMs"] = longest * 1e3;
    state.counters["savesNotIndexed"] = missed;
}
// Each size's cases together: the preset manager keeps one library per process, and a change of size makes
// the library again, which gave each case a library fresh from its scan.
void foreignSaveCases(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"presets", "saves", "batched", "reloadTrees", "tagFolder"});
    for (const std::int64_t presets : {50000, 200000}) {
        for (const std::int64_t reloadTrees : {0, 1}) {
            benchmark->Args({presets, 1, 0, reloadTrees, 0});
            benchmark->Args({presets, 100, 0, reloadTrees, 0});
            benchmark->Args({presets, 100, 1, reloadTrees, 0});
        }
        benchmark->Args({presets, 1, 0, 0, 1});
        benchmark->Args({presets, 100, 0, 0, 1});
    }
}
// One iteration per repetition, each reported: a single save is then 10 saves, each followed by a tick.
BENCHMARK(BM_ForeignSaveFollowedByTheHolder)
    ->Apply(foreignSaveCases)
    ->Apply(generated_presets::everyRunReported)
    ->Repetitions(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace foreign_save_bench
