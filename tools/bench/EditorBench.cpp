// The editor in a window under an X server the benchmark starts: opening to the first present, a tick with
// one small change and its present, a full repaint and present at 1200 x 600 and at scale 2, and the CPU
// time of ten seconds of an idle open editor at 60 host idle calls a second.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <thread>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/host/AM_EditorBase.h"
#include "support/XvfbServer.h"

namespace {

// One X server and one host window for every benchmark of the run.
struct Display {
    XvfbServer server;
    std::unique_ptr<X11TestHost> host;
    Display() {
        if (server.running()) host = std::make_unique<X11TestHost>(2500, 1300);
    }
};

Display& display() {
    static Display instance;
    return instance;
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_EditorOpenToFirstPresent(benchmark::State& state) {
    if (!display().host) return state.SkipWithError("no X server");
    AM_View_Interface bridge;
    for (auto _ : state) {
        AM_EditorBase editor;
        editor.open(display().host->window, &bridge);
        benchmark::DoNotOptimize(editor.getWindow()->getPresentCount());
    }
}
BENCHMARK(BM_EditorOpenToFirstPresent)->Unit(benchmark::kMillisecond);

void BM_EditorSmallChangeTickAndPresent(benchmark::State& state) {
    if (!display().host) return state.SkipWithError("no X server");
    AM_View_Interface bridge;
    AM_EditorBase editor;
    editor.open(display().host->window, &bridge);
    for (auto _ : state) {
        editor.getViewMan()->invalidateRect(AM_Rect{100, 100, 24, 24});
        editor.getWindow()->forceTick();
    }
}
BENCHMARK(BM_EditorSmallChangeTickAndPresent)->Unit(benchmark::kMicrosecond);

// Argument: the content scale in percent.
void BM_EditorFullRepaintAndPresent(benchmark::State& state) {
    if (!display().host) return state.SkipWithError("no X server");
    AM_View_Interface bridge;
    AM_EditorBase editor;
    editor.setContentScale(static_cast<float>(state.range(0)) / 100.0f);
    editor.open(display().host->window, &bridge);
    for (auto _ : state) {
        editor.getViewMan()->redrawAll();
        editor.getWindow()->forceTick();
    }
    int32_t width = 0, height = 0;
    editor.getSize(width, height);
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["sharedMemory"] = editor.getWindow()->usesSharedMemory() ? 1 : 0;
}
BENCHMARK(BM_EditorFullRepaintAndPresent)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_EditorIdleTenSeconds(benchmark::State& state) {
    if (!display().host) return state.SkipWithError("no X server");
    AM_View_Interface bridge;
    AM_EditorBase editor;
    editor.open(display().host->window, &bridge);
    // The exposure's delayed full redraw first.
    for (int i = 0; i < 20; ++i) {
        editor.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    const int64_t paints = editor.getViewMan()->getPaintCount();
    const int64_t presents = editor.getWindow()->getPresentCount();
    double cpu = 0;
    for (auto _ : state) {
        const double start = processSeconds();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            editor.idle();
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        cpu = processSeconds() - start;
    }
    state.counters["cpuPercentOfACore"] = cpu / 10.0 * 100.0;
    state.counters["paints"] = static_cast<double>(editor.getViewMan()->getPaintCount() - paints);
    state.counters["presents"] = static_cast<double>(editor.getWindow()->getPresentCount() - presents);
    state.counters["ticks"] = static_cast<double>(editor.getWindow()->getTickCount());
}
BENCHMARK(BM_EditorIdleTenSeconds)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
