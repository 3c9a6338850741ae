#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "AM_View/host/AM_Linux_ViewMan.h"
#include "platform/posix/TimerService.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/ControlRig.h"
#include "support/TempHome.h"

// Converting a selection of 100 presets to NKS files through the plug-in's preset list of an open editor
// over the product's engine: each preset loaded into the engine, saved as an NKS file with the product's
// controller pages, and the state from before put back. Reported for the record.
namespace {

namespace fs = std::filesystem;

constexpr int kConvertBenchPresets = 100;

// The product installed in a home of its own with 100 presets of a factory sound in "Local/Convert", and
// its editor open over its library.
struct ConvertBenchEditor {
    ConvertBenchEditor() : engine(Wendelgram_AudioMan::kPluginID), bridge(engine) {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.setHostName("Bench Host");
        engine.setPluginAPI("VST3");
        engine.engage();
        const fs::path source(WENDELGRAM_DATA_DIR);
        for (const char* folder : {"Data", "Scripts", "Images"})
            fs::copy(source / folder, data / folder, fs::copy_options::recursive);
        fs::create_directories(convertFolder());
        const fs::path sound = fs::path(WENDELGRAM_TEST_FIXTURES) / "presets/formats/Echo.h2p";
        for (int i = 0; i < kConvertBenchPresets; ++i)
            fs::copy_file(sound, convertFolder() / ("Echo " + std::to_string(i) + ".h2p"));
        viewMan = std::make_unique<AM_Linux_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_FONTS_DIR);
        AM_Rect window{0, 0, 1200, 600};
        viewMan->initialize(window);
    }
    ~ConvertBenchEditor() {
        viewMan.reset();
        AM_PresetManager::getInstance().releaseDatabases();
    }

    fs::path convertFolder() const { return data / "Presets/Wendelgram/Convert"; }
    ModulePresetList* presets() const { return bridge.getModulePresetList("Presets"); }
    // Ticks until the library lists "Local/Convert" and shows it (at most a minute); false when it does not.
    bool showConvertFolder() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (presets() == nullptr || !presets()->isDatabaseReady() ||
               presets()->getRootFolder()->findFolderByPath("\\Local\\Convert", true) == nullptr) {
            if (std::chrono::steady_clock::now() > until) return false;
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        presets()->showFolder(presets()->getRootFolder()->findFolderByPath("\\Local\\Convert", true), false);
        return presets()->getPresets().size() == kConvertBenchPresets;
    }
    // The shown presets: the conversion lists the folder anew, so they are taken before each run.
    std::vector<PresetListItem*> shownPresets() {
        std::vector<PresetListItem*> items;
        for (const PresetListItem& item : presets()->getPresets())
            items.push_back(presets()->findPresetItem(item.getPath()));
        return items;
    }
    int nksFiles() const {
        int count = 0;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(data / "NKS", error))
            if (entry.path().extension() == ".nksfx") ++count;
        return count;
    }

    TempHome home;
    fs::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    Wendelgram_AudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_Linux_ViewMan> viewMan;
};

void convert100PresetsToNks(benchmark::State& state) {
    ConvertBenchEditor editor;
    if (!editor.showConvertFolder()) {
        state.SkipWithError("the presets are not listed");
        return;
    }
    editor.bridge.setPresetFormat(3);
    for (auto _ : state) {
        // Every run writes new files: existing ones would stop it with a question.
        state.PauseTiming();
        std::error_code error;
        fs::remove_all(editor.data / "NKS", error);
        fs::create_directories(editor.data / "NKS/Wendelgram");
        const std::vector<PresetListItem*> items = editor.shownPresets();
        state.ResumeTiming();
        if (!editor.presets()->conversion().convertPresets(items)) state.SkipWithError("not converted");
    }
    if (editor.nksFiles() != kConvertBenchPresets) state.SkipWithError("not every preset was converted");
}

BENCHMARK(convert100PresetsToNks)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
