#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_AGG_ViewMan.h"

// The view manager's share of the editor's 25 ms tick: a tick with nothing invalidated should cost next
// to nothing, and a full repaint of 1200 x 600 with a hundred plain controls stay well under 8 ms (the
// controls' own drawing is measured by the drawing benchmarks). The time per iteration is per tick.
namespace {

struct Editor {
    Editor() : viewMan(&bridge) {
        bridge.connectViewMan(&viewMan);
        // A skin without controls: the window stays 1200 x 600 and the knobs below are all it holds.
        const std::filesystem::path empty =
            std::filesystem::temp_directory_path() / "wendelgram-bench-empty-skin.txt";
        std::ofstream(empty) << "# no controls\n";
        viewMan.setPath(AM_ViewMan::kPathMainScript, empty);
        viewMan.initialize({0, 0, 1200, 600});
        std::string script;
        for (int i = 0; i < 100; ++i)
            script += "CONTROL type='Knob' name='k" + std::to_string(i) + "' bounds='" +
                      std::to_string(i % 20 * 60) + " " + std::to_string(i / 20 * 120) +
                      " 48 48' parent='editRootControl'\n";
        viewMan.readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        // Past the fifth tick, which applies the GUI scale once more.
        for (int i = 0; i < AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan.timerTick();
    }

    AM_View_Interface bridge;
    AM_AGG_ViewMan viewMan;
};

void BM_IdleTick(benchmark::State& state) {
    Editor editor;
    for (auto _ : state)
        editor.viewMan.timerTick();
}
BENCHMARK(BM_IdleTick);

void BM_FullRepaintTick(benchmark::State& state) {
    Editor editor;
    for (auto _ : state) {
        editor.viewMan.invalidateRect({0, 0, 1200, 600});
        editor.viewMan.timerTick();
    }
}
BENCHMARK(BM_FullRepaintTick)->Unit(benchmark::kMillisecond);

} // namespace

// Opening the product's own skin: initialize with its scripts and images folders (reading the script,
// scanning the images, fitting the window), and a full repaint of it at 1200 x 600.
namespace {

struct SkinEditor {
    SkinEditor() : viewMan(&bridge) {
        bridge.connectViewMan(&viewMan);
        viewMan.setPath(AM_ViewMan::kPathMainScript,
                        std::string(WENDELGRAM_DATA_DIR) + "/Scripts/Wendelgram.txt");
        viewMan.setPath(AM_ViewMan::kPathImages, std::string(WENDELGRAM_DATA_DIR) + "/Images");
        viewMan.setPath(AM_ViewMan::kPathFonts, WENDELGRAM_FONTS_DIR);
    }

    AM_View_Interface bridge;
    AM_AGG_ViewMan viewMan;
};

void BM_InitializeOurSkin(benchmark::State& state) {
    for (auto _ : state) {
        SkinEditor editor;
        AM_Rect window{0, 0, 1200, 600};
        editor.viewMan.initialize(window);
        benchmark::DoNotOptimize(window);
    }
}
BENCHMARK(BM_InitializeOurSkin)->Unit(benchmark::kMillisecond);

void BM_OurSkinFullRepaint1200x600(benchmark::State& state) {
    SkinEditor editor;
    AM_Rect window{0, 0, 1200, 600};
    editor.viewMan.initialize(window);
    // The window's size for the repaint, whatever size the skin gave it.
    editor.viewMan.getRootControl()->resizeBy(0, 0, 1200 - editor.viewMan.getRootControl()->getBounds().width,
                                              600 - editor.viewMan.getRootControl()->getBounds().height,
                                              false);
    editor.viewMan.setWindowBounds({0, 0, 1200, 600});
    editor.viewMan.timerTick();
    for (auto _ : state) {
        editor.viewMan.invalidateRect({0, 0, 1200, 600});
        editor.viewMan.timerTick();
    }
}
BENCHMARK(BM_OurSkinFullRepaint1200x600)->Unit(benchmark::kMillisecond);

} // namespace
