#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "support/TempFolder.h"

// The preset list's file operations inside a library with its database. Goals: moving a folder of
// 10,000 presets under 1 s (one folder rename in the database, no new index); copying 1,000 presets with
// their rows under 2 s; deleting 1,000 selected presets to the Trash under 2 s.
namespace {

namespace fs = std::filesystem;

const fs::path kFileOpsProductData = fs::path(WENDELGRAM_DATA_DIR) / "Data";

// A library "\Local" on a temporary folder with its database, the Trash in the same folder.
struct FileOpsBenchLibrary {
    FileOpsBenchLibrary() : list(nullptr, "Wendelgram", "Presets", "P", PresetListKind::plugin) {
        ::setenv("XDG_DATA_HOME", (folder.path / "share").c_str(), 1);
        fs::copy_file(kFileOpsProductData / "Wendelgram_Presets.tags", folder / "Wendelgram_Presets.tags");
        fs::copy_file(kFileOpsProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
        fs::create_directories(local());
    }
    fs::path local() const { return folder / "presets"; }
    void writePresets(const fs::path& directory, int count) const {
        fs::create_directories(directory);
        for (int i = 0; i < count; ++i)
            std::ofstream(directory / ("Echo " + std::to_string(i) + ".h2p"))
                << "/*@Meta\nAuthor:\n'A'\n*/\n#AM=Wendelgram\n#cm=main\n";
    }
    // Opens the database (its scan indexes what is on disk) and builds the tree.
    void open() {
        database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        database->getImpl().addRootFolder("\\Local", local());
        database->getImpl().open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
        waitForScan();
        list.attachDatabase(database);
        list.createRootFolder();
        list.getRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", local()));
        list.rebuildFolderTree();
    }
    void rescan() {
        database->getImpl().startRescan(true);
        waitForScan();
    }
    void waitForScan() {
        while (database->getImpl().isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        database->getImpl().onTimer();
    }
    PresetFileFolder& folderAt(const fs::path& directory) {
        return *static_cast<PresetFileFolder*>(list.getRootFolder()->findFileFolderByDirectory(directory));
    }

    TempFolder folder{"bench-fileops"};
    std::shared_ptr<AM_Presets::Database> database;
    ModulePresetList list;
};

// One move of a folder of 10,000 presets to another folder and back per iteration.
void moveFolderOf10000PresetsThereAndBack(benchmark::State& state) {
    FileOpsBenchLibrary library;
    library.writePresets(library.local() / "A" / "Big", 10000);
    fs::create_directories(library.local() / "B");
    library.open();
    for (auto _ : state) {
        library.list.fileOps().moveIntoFolder({library.local() / "A" / "Big"},
                                              library.folderAt(library.local() / "B"));
        library.list.fileOps().moveIntoFolder({library.local() / "B" / "Big"},
                                              library.folderAt(library.local() / "A"));
    }
    state.counters["presets in A/Big"] =
        static_cast<double>(library.database->getImpl().presetRows().queryInt64(
            "SELECT COUNT(*) FROM presets WHERE path='\\Local\\A\\Big';"));
}

BENCHMARK(moveFolderOf10000PresetsThereAndBack)->Unit(benchmark::kMillisecond)->Iterations(3);

// A copy of a folder of 1,000 presets with their rows; the copy goes again between iterations.
void copyFolderOf1000Presets(benchmark::State& state) {
    FileOpsBenchLibrary library;
    library.writePresets(library.local() / "Source", 1000);
    fs::create_directories(library.local() / "Copies");
    library.open();
    for (auto _ : state) {
        library.list.fileOps().copyIntoFolder({library.local() / "Source"},
                                              library.folderAt(library.local() / "Copies"));
        state.PauseTiming();
        state.counters["rows of the copy"] =
            static_cast<double>(library.database->getImpl().presetRows().queryInt64(
                "SELECT COUNT(*) FROM presets WHERE path='\\Local\\Copies\\Source';"));
        fs::remove_all(library.local() / "Copies" / "Source");
        library.database->getImpl().presetRows().removeFolder("\\Local\\Copies\\Source");
        library.database->getImpl().recreateFolderCache();
        library.list.rebuildFolderTree();
        state.ResumeTiming();
    }
}

BENCHMARK(copyFolderOf1000Presets)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 selected presets to the Trash; they are written and indexed again between iterations.
void delete1000SelectedPresets(benchmark::State& state) {
    FileOpsBenchLibrary library;
    library.writePresets(library.local() / "Doomed", 1000);
    library.open();
    for (auto _ : state) {
        state.PauseTiming();
        library.list.showFolder(&library.folderAt(library.local() / "Doomed"), false);
        library.list.selectAllPresets();
        const std::vector<PresetListItem*> selected = library.list.getSelectedPresets();
        state.counters["selected"] = static_cast<double>(selected.size());
        state.ResumeTiming();
        library.list.fileOps().deletePresets(selected);
        state.PauseTiming();
        fs::remove_all(library.folder / "share");
        library.writePresets(library.local() / "Doomed", 1000);
        library.rescan();
        state.ResumeTiming();
    }
}

BENCHMARK(delete1000SelectedPresets)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
