#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "AM_View/browser/AM_View_PresetManager.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Font.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFolder.h"
#include "support/ControlRig.h"

// The folder view. Goals: with 2,000 rows in the tree, a paint of the view (300 x 400) and a wheel step's
// repaint each take well under 2 ms.
namespace {

// A list "Presets" without a database whose root holds 200 expanded folders of 9 sub-folders each: 2,000
// rows, shown by a folder view of 300 x 400.
struct FolderViewBench {
    FolderViewBench() : bridge(engine) {
        engine.engageWith({});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        auto made =
            std::make_unique<ModulePresetList>(&host, "Wendelgram", "Presets", "P", PresetListKind::plugin);
        list = bridge.adoptModulePresetList(std::move(made));
        PresetRootFolder* root = list->createRootFolder();
        for (int parent = 0; parent < 200; ++parent) {
            PresetFolder* folder =
                root->adoptChild(std::make_unique<PresetFolder>("Group " + std::to_string(parent)));
            for (int child = 0; child < 9; ++child)
                folder->adoptChild(std::make_unique<PresetFolder>("Folder " + std::to_string(child)));
            folder->setExpanded(true);
        }
        view = std::make_unique<AM_View_PresetManager>(&host, AM_Rect{0, 0, 300, 400});
        view->setListName("Presets");
        context.setFont(&font);
        view->setColour(&hilite, 2);
        view->setColour(&border, 4);
        view->setColour(&bar, 5);
    }
    ~FolderViewBench() { view.reset(); }

    TestAudioMan engine;
    RecordingBridge bridge;
    TestViewHost host;
    ModulePresetList* list = nullptr;
    std::unique_ptr<AM_View_PresetManager> view;
    AM_Font font{nullptr, "Vera", std::filesystem::path(WENDELGRAM_FONTS_DIR) / "Vera.ttf"};
    AM_Colour hilite{0x3060A0FFu};
    AM_Colour border{0x808080FFu};
    AM_Colour bar{0xC0C0C0FFu};
    AM_AGG_Context context{300, 400};
};

// A paint of the view halfway down the tree.
void folderViewPaint(benchmark::State& state) {
    FolderViewBench bench;
    bench.view->mouseWheel(0, -1000);
    for (auto _ : state)
        bench.view->draw(&bench.context);
    state.counters["rows"] = bench.view->getRowCount();
}
BENCHMARK(folderViewPaint)->Unit(benchmark::kMicrosecond);

// One wheel step down (up again at the end of the tree), then the paint.
void folderViewWheelStepRepaint(benchmark::State& state) {
    FolderViewBench bench;
    bench.view->draw(&bench.context);
    float step = -1;
    for (auto _ : state) {
        if (bench.view->getFirstRow() + bench.view->getVisibleRows() >= bench.view->getRowCount()) step = 1;
        if (bench.view->getFirstRow() == 0) step = -1;
        bench.view->mouseWheel(0, step);
        bench.view->draw(&bench.context);
    }
    state.counters["rows"] = bench.view->getRowCount();
}
BENCHMARK(folderViewWheelStepRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
