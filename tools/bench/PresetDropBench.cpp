#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AudioModulesFrame/base/AM_DragDrop.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "support/TempFolder.h"

// A folder of 5,000 presets from the file manager over a file folder of the library, and the same folder
// dragged out as a ZIP archive. Goals: the first answer while the drag enters (the type scan of what it
// carries, then the folder's answer) under 300 ms, later moves over the same drag without reading the
// files again, checking and copying on the drop under 3 s; packing into a ZIP archive is reported.
namespace {

namespace fs = std::filesystem;

constexpr int kPresets = 5000;
constexpr int kPresetsPerSet = 100;

// "Outside/Drop" holds 50 sets of 100 presets of this product; "Library/Target" is the file folder "Local"
// › "Target" of a list without a database.
struct DropBenchLibrary {
    DropBenchLibrary() : list(nullptr, "Wendelgram", "Presets", "main", PresetListKind::plugin) {
        for (int i = 0; i < kPresets; ++i) {
            const fs::path set = dropped / ("Set " + std::to_string(i / kPresetsPerSet));
            if (i % kPresetsPerSet == 0) fs::create_directories(set);
            std::ofstream(set / ("Echo " + std::to_string(i) + ".h2p"), std::ios::binary)
                << "/*@Meta\nAuthor:\n'Ann'\n*/\n#AM=Wendelgram\n#cm=main\n#0=" << i << "\n";
        }
        fs::create_directories(disk / "Library/Target");
        list.createRootFolder();
        local = static_cast<PresetFSFolder*>(
            list.getRootFolder()->adoptChild(std::make_unique<PresetFSFolder>("Local", disk / "Library")));
    }
    PresetFileFolder* target() {
        return static_cast<PresetFileFolder*>(local->findFolderByName("Target", true));
    }
    // The drop's paths: the folder itself, or every preset file in it.
    AM_Clipboard::PathList paths(bool files) const {
        if (!files) return {dropped};
        AM_Clipboard::PathList all;
        for (const auto& entry : fs::recursive_directory_iterator(dropped))
            if (entry.is_regular_file()) all.push_back(entry.path());
        return all;
    }

    TempFolder disk{"bench-drop"};
    fs::path dropped = disk / "Outside/Drop";
    ModulePresetList list;
    PresetFSFolder* local = nullptr;
};

// A drag from the file manager as the view manager makes it when it enters: its paths typed and grouped.
struct EnteredDrag {
    EnteredDrag(AM_Linux_ViewMan& viewMan, const AM_Clipboard::PathList& paths, int32_t modifiers) {
        core.getClipboard().allowedOperations = AM_DragDrop::kOperationMove | AM_DragDrop::kOperationCopy;
        core.modifiers = modifiers;
        viewMan.dropClipboardItem(paths, core.getClipboard().items);
    }
    AM_DragDrop::SessionCore core;
    AM_DragDrop::Session session{core};
};

// Argument 0: the folder is dragged; 1: its 5,000 files are.
void BM_FirstAnswerWhenTheDragEnters(benchmark::State& state) {
    DropBenchLibrary library;
    AM_Linux_ViewMan viewMan(nullptr);
    const AM_Clipboard::PathList paths = library.paths(state.range(0) != 0);
    for (auto _ : state) {
        EnteredDrag drag(viewMan, paths, 0);
        benchmark::DoNotOptimize(library.target()->getDropAction(drag.session));
    }
    state.counters["paths"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_FirstAnswerWhenTheDragEnters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LaterMoveOverTheSameDrag(benchmark::State& state) {
    DropBenchLibrary library;
    AM_Linux_ViewMan viewMan(nullptr);
    EnteredDrag drag(viewMan, library.paths(state.range(0) != 0), 0);
    library.target()->getDropAction(drag.session);
    for (auto _ : state)
        benchmark::DoNotOptimize(library.target()->getDropAction(drag.session));
}
BENCHMARK(BM_LaterMoveOverTheSameDrag)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The folder copied (Ctrl) onto "Target": the product check of every file below it and the copy.
void BM_DropAFolderOf5000Presets(benchmark::State& state) {
    DropBenchLibrary library;
    AM_Linux_ViewMan viewMan(nullptr);
    const AM_Clipboard::PathList paths = library.paths(false);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(library.disk / "Library/Target/Drop");
        EnteredDrag drag(viewMan, paths, AM_DragDrop::kModifierCtrl);
        state.ResumeTiming();
        library.target()->getDropAction(drag.session);
        if (!library.target()->performDrop(drag.session)) {
            state.SkipWithError("the drop was refused");
            break;
        }
    }
    std::size_t copied = 0;
    for (const auto& entry : fs::recursive_directory_iterator(library.disk / "Library/Target/Drop"))
        copied += entry.is_regular_file() ? 1 : 0;
    state.counters["copied"] = static_cast<double>(copied);
}
BENCHMARK(BM_DropAFolderOf5000Presets)->Unit(benchmark::kMillisecond)->Iterations(3);

// "Outside" dragged out of the folder view as a ZIP archive: the promise written into an empty folder.
void BM_PackAFolderOf5000PresetsIntoAZip(benchmark::State& state) {
    DropBenchLibrary library;
    auto* outside = static_cast<PresetFSFolder*>(library.list.getRootFolder()->adoptChild(
        std::make_unique<PresetFSFolder>("Outside", library.disk / "Outside")));
    std::vector<std::unique_ptr<AM_Clipboard::Item>> items;
    outside->addClipboardItems(items, nullptr, 2);
    const fs::path into = library.disk / "Desktop";
    std::uintmax_t size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(into);
        fs::create_directories(into);
        state.ResumeTiming();
        const AM_Clipboard::PathList written = outside->getPromisedPaths(*items.front(), into);
        if (written.size() != 1) {
            state.SkipWithError("no archive was written");
            break;
        }
        size = fs::file_size(written.front());
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PackAFolderOf5000PresetsIntoAZip)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
