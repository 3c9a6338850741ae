#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "support/TempFolder.h"

// Saving a preset into a library with its database. Goal: an ".h2p" saved into a folder of 10,000
// presets is written, indexed, listed and current in under 50 ms.
namespace {

namespace fs = std::filesystem;

const fs::path kSaveBenchProductData = fs::path(WENDELGRAM_DATA_DIR) / "Data";

// An editor as the save sees it: an engine state of a typical preset's size.
class SaveBenchOwner : public AM_PresetListOwner {
public:
    void requestInterfaceUpdate() override {}
    std::vector<uint8_t> getPresetListState(const char*) override { return state; }
    std::vector<uint8_t> state = std::vector<uint8_t>(24 * 1024, 'x');
};

struct SaveBenchLibrary {
    SaveBenchLibrary() : list(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin) {
        fs::copy_file(kSaveBenchProductData / "Wendelgram_Presets.tags", folder / "Wendelgram_Presets.tags");
        fs::copy_file(kSaveBenchProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
        fs::create_directories(local() / "Big");
        for (int i = 0; i < 10000; ++i)
            std::ofstream(local() / "Big" / ("Echo " + std::to_string(i) + ".h2p"))
                << "/*@Meta\nAuthor:\n'A'\n*/\n#AM=Wendelgram\n#cm=main\n";
        database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        database->getImpl().addRootFolder("\\Local", local());
        database->getImpl().open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
        while (database->getImpl().isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        database->getImpl().onTimer();
        list.attachDatabase(database);
        list.createRootFolder();
        list.getRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", local()));
        list.rebuildFolderTree();
        list.showFolder(list.getRootFolder()->findFileFolderByDirectory(local() / "Big"), false);
    }
    fs::path local() const { return folder / "presets"; }

    TempFolder folder{"bench-save"};
    SaveBenchOwner owner;
    std::shared_ptr<AM_Presets::Database> database;
    ModulePresetList list;
};

// A new preset per iteration, up to it being listed and current.
void saveNewH2pInto10000Presets(benchmark::State& state) {
    SaveBenchLibrary library;
    int next = 0;
    for (auto _ : state) {
        const std::string name = "Take " + std::to_string(++next);
        if (!library.list.saving().savePreset(name, false, false, nullptr)) state.SkipWithError("not saved");
        state.PauseTiming();
        const std::optional<int64_t> id = library.list.getCurrentPresetId();
        if (library.list.getCurrentPresetName() != name || !id ||
            library.list.saving().findPresetItemByID(*id, false) == nullptr)
            state.SkipWithError("not listed and current");
        state.ResumeTiming();
    }
    state.counters["listed"] = static_cast<double>(library.list.getPresets().size());
}

BENCHMARK(saveNewH2pInto10000Presets)->Unit(benchmark::kMillisecond)->Iterations(20);

// The quick save: the current preset written again over its file, in the same folder.
void overwriteH2pIn10000Presets(benchmark::State& state) {
    SaveBenchLibrary library;
    library.list.saving().savePreset("Take", false, false, nullptr);
    for (auto _ : state)
        if (!library.list.saving().savePreset("Take", true, false, nullptr)) state.SkipWithError("not saved");
}

BENCHMARK(overwriteH2pIn10000Presets)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
