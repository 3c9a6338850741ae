#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "AM_View/browser/AM_View_PresetTagger.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Font.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "support/ControlRig.h"
#include "support/TempFolder.h"

// The preset tagger. Goal: a click in the categories' tagger (two levels, the product's tag list) and the
// repaint of its cells take well under 1 ms.
namespace {

const std::filesystem::path kTaggerProductData = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";

// A list "Presets" over a database of the product's tag list, with no current preset (a click changes the
// cells only), and a categories tagger of 300 x 280 on a test host.
struct TaggerBench {
    TaggerBench() : bridge(engine) {
        for (const char* name : {"Wendelgram_Presets.tags", "Wendelgram.nksmap"})
            std::filesystem::copy_file(kTaggerProductData / name, folder / name);
        std::filesystem::create_directories(folder / "presets");
        database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        database->getImpl().addRootFolder("\\Local", folder / "presets");
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        impl.open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
        while (impl.isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        impl.onTimer();
        engine.engageWith({});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        list = bridge.adoptModulePresetList(
            std::make_unique<ModulePresetList>(&host, "Wendelgram", "Presets", "P", PresetListKind::plugin));
        list->attachDatabase(database);
        tagger = std::make_unique<AM_View_PresetTagger>(&host, AM_Rect{0, 0, 300, 280});
        tagger->setColour(&cell, 0);
        tagger->setColour(&frame, 1);
        tagger->setColour(&text, 2);
        tagger->setColour(&lit, 3);
        context.setFont(&font);
    }
    ~TaggerBench() { tagger.reset(); }

    TempFolder folder{"bench-tagger"};
    std::shared_ptr<AM_Presets::Database> database;
    TestAudioMan engine;
    RecordingBridge bridge;
    TestViewHost host;
    ModulePresetList* list = nullptr;
    std::unique_ptr<AM_View_PresetTagger> tagger;
    AM_Font font{nullptr, "Vera", std::filesystem::path(WENDELGRAM_FONTS_DIR) / "Vera.ttf"};
    AM_Colour cell{0x2E343FFFu};
    AM_Colour frame{0x21252DFFu};
    AM_Colour text{0xD6DCE4FFu};
    AM_Colour lit{0xFF7A59FFu};
    AM_AGG_Context context{300, 280};
};

// The first sub-group expanded and on; each click switches its first specific tag on or off, then the
// tagger paints both columns.
void taggerClickRepaint(benchmark::State& state) {
    TaggerBench bench;
    AM_View_PresetTagger& tagger = *bench.tagger;
    const auto centre = [](const AM_Rect& r) { return AM_Point{r.x + r.width / 2, r.y + r.height / 2}; };
    tagger.mouseDown(centre(tagger.cellRect(0, 0)), 0);
    tagger.mouseDown(centre(tagger.cellRect(0, 0)), 0);
    const AM_Point specific = centre(tagger.cellRect(1, 0));
    for (auto _ : state) {
        tagger.mouseDown(specific, 0);
        tagger.draw(&bench.context);
    }
    state.counters["cells"] = static_cast<double>(tagger.leftItems().size() + tagger.rightItems().size());
}

BENCHMARK(taggerClickRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
