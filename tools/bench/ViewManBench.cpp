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
