#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "AM_View/man/AM_AGG_ViewMan.h"
#include "ObjectLibrary/AM_Tuning.h"
#include "platform/posix/TimerService.h"
#include "presets/library/ModulePresetList.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/ControlRig.h"
#include "support/ViewManRig.h"

// Loading one preset of each format through the plug-in's preset list of an open editor into the product's
// engine: from the path to the engine holding the new state (the file read, the container checked, the
// state parsed), all the same factory sound. And a tuning file's text read into its table. Reported for
// the record; the budget of a whole load in the editor is a few milliseconds.
namespace {

const std::filesystem::path kLoadBenchFormats =
    std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "presets" / "formats";

const char* const kLoadBenchFiles[] = {
    "Echo.h2p",    "Echo.fxp", "Echo.nksf", "vstpreset/Echo.vstpreset", "vstpreset/Wrapped.vstpreset",
    "tfx/Echo.tfx"};

struct LoadBenchEditor {
    LoadBenchEditor() : engine(Wendelgram_AudioMan::kPluginID), bridge(engine) {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.setHostName("Bench Host");
        engine.setPluginAPI("VST3");
        engine.engage();
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        list = std::make_unique<ModulePresetList>(viewMan.get(), "Wendelgram", "Presets", "main",
                                                  PresetListKind::plugin);
    }
    ~LoadBenchEditor() {
        list.reset();
        viewMan.reset();
    }

    Wendelgram_AudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    std::unique_ptr<ModulePresetList> list;
};

void loadPresetOfEachFormat(benchmark::State& state) {
    const char* file = kLoadBenchFiles[state.range(0)];
    state.SetLabel(file);
    LoadBenchEditor editor;
    const std::filesystem::path path = kLoadBenchFormats / file;
    for (auto _ : state)
        if (!editor.list->loadFile(path)) state.SkipWithError("not loaded");
}

BENCHMARK(loadPresetOfEachFormat)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void readTuningText(benchmark::State& state) {
    std::ifstream in(std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "werckmeister3.tun", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (auto _ : state)
        benchmark::DoNotOptimize(readTuningFileText(text.c_str()));
}

BENCHMARK(readTuningText)->Unit(benchmark::kMicrosecond);

} // namespace
