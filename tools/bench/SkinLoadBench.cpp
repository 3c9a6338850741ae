#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_AGG_ViewMan.h"

// Reading a skin script of N controls and closing the editor that holds them, each timed on its own: both
// must grow with N, not with its square (a 16 MB script, the reader's cap, holds about 200,000 lines and
// should load and close in a couple of seconds).
namespace {

// `perPane` knobs to a pane (0: all of them directly in the root control).
std::string scriptOf(int64_t controls, int64_t perPane) {
    std::string script;
    script.reserve(static_cast<std::size_t>(controls) * 90);
    char line[160];
    for (int64_t i = 0; i < controls; ++i) {
        char parent[32] = "editRootControl";
        if (perPane > 0) {
            std::snprintf(parent, sizeof parent, "p%lld", static_cast<long long>(i / perPane));
            if (i % perPane == 0) {
                std::snprintf(
                    line, sizeof line,
                    "CONTROL type='Pane' name='%s' bounds='0 0 1200 600' parent='editRootControl'\n", parent);
                script += line;
            }
        }
        std::snprintf(line, sizeof line,
                      "CONTROL type='Knob' name='k%lld' bounds='%lld %lld 48 48' parent='%s'\n",
                      static_cast<long long>(i), static_cast<long long>(i % 20 * 60),
                      static_cast<long long>(i / 20 % 5 * 120), parent);
        script += line;
    }
    return script;
}

struct Editor {
    Editor() : viewMan(std::make_unique<AM_AGG_ViewMan>(&bridge)) {
        bridge.connectViewMan(viewMan.get());
        const std::filesystem::path empty =
            std::filesystem::temp_directory_path() / "wendelgram-bench-empty-skin.txt";
        std::ofstream(empty) << "# no controls\n";
        viewMan->setPath(AM_ViewMan::kPathMainScript, empty);
        viewMan->initialize({0, 0, 1200, 600});
    }

    AM_View_Interface bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
};

// Times reading `script` into a new editor's view manager, the editor made and gone outside the timing.
void timeReads(benchmark::State& state, const std::string& script) {
    for (auto _ : state) {
        state.PauseTiming();
        Editor editor;
        state.ResumeTiming();
        editor.viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        state.PauseTiming();
        editor.viewMan.reset();
        state.ResumeTiming();
    }
}

void BM_SkinRead(benchmark::State& state) {
    const std::string script = scriptOf(state.range(0), state.range(1));
    timeReads(state, script);
}
// Rows of 100 knobs to a pane, as a generated skin has them, and all knobs in one flat list.
void sizes(benchmark::internal::Benchmark* bench) {
    for (int64_t perPane : {100, 0})
        for (int64_t controls : {1000, 4000, 16000, 64000})
            bench->Args({controls, perPane});
    bench->Unit(benchmark::kMillisecond)->ArgNames({"controls", "perPane"});
}
BENCHMARK(BM_SkinRead)->Apply(sizes);

void BM_SkinClose(benchmark::State& state) {
    const std::string script = scriptOf(state.range(0), state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        Editor editor;
        editor.viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        state.ResumeTiming();
        editor.viewMan.reset();
    }
}
BENCHMARK(BM_SkinClose)->Apply(sizes);

// Scripts of about `megabytes` MB of one kind of line that names objects, each as a hostile skin lists it:
// controls whose parent is missing, properties naming a control that is missing (after 10,000 controls),
// new colours and new graphics. Each must read in time growing with its size, a 16 MB script (the reader's
// cap) within 2 s; the lines past each kind's bound are refused, which keeps the colours and graphics there.
enum HostileKind : int64_t { kMissingParents, kMissingControls, kNewColours, kNewGraphics };

std::string hostileScript(int64_t kind, int64_t megabytes) {
    const std::size_t size = static_cast<std::size_t>(megabytes) << 20;
    std::string script;
    script.reserve(size + 200);
    char line[160];
    if (kind == kMissingControls)
        for (int i = 0; i < 10000; ++i) {
            std::snprintf(line, sizeof line,
                          "CONTROL type='Knob' name='k%d' bounds='0 0 48 48' parent='editRootControl'\n", i);
            script += line;
        }
    for (long long i = 0; script.size() < size; ++i) {
        switch (kind) {
        case kMissingParents:
            std::snprintf(line, sizeof line,
                          "CONTROL type='Knob' name='k%lld' bounds='0 0 48 48' parent='p%lld'\n", i, i);
            break;
        case kMissingControls:
            std::snprintf(line, sizeof line, "PROPERTY control='m%lld' name='level' id='0' value='1'\n", i);
            break;
        case kNewColours:
            std::snprintf(line, sizeof line, "COLOUR name='c%lld' rgba='ff0000ff'\n", i);
            break;
        default:
            std::snprintf(line, sizeof line, "GRAPHIC type='blur' name='g%lld'\n", i);
            break;
        }
        script += line;
    }
    return script;
}

void BM_SkinReadHostile(benchmark::State& state) {
    const std::string script = hostileScript(state.range(0), state.range(1));
    timeReads(state, script);
    state.counters["MB"] = static_cast<double>(script.size()) / (1 << 20);
}
void hostileSizes(benchmark::internal::Benchmark* bench) {
    for (int64_t kind : {kMissingParents, kMissingControls, kNewColours, kNewGraphics})
        for (int64_t megabytes : {1, 4, 16})
            bench->Args({kind, megabytes});
    bench->Unit(benchmark::kMillisecond)->ArgNames({"kind", "MB"})->Iterations(1);
}
BENCHMARK(BM_SkinReadHostile)->Apply(hostileSizes);

// Opening an editor on a skin file of N controls, as a host's window does: the file read, its lines built
// into controls, the controls shown and the window painted once. The goal: the reader's cap of 16 MB
// (about 230,000 such controls) opens within 2 s; one load builds at most 150,000 controls and refuses the
// rest, which keeps it there.
void BM_SkinOpen(benchmark::State& state) {
    const std::string script = scriptOf(state.range(0), 100);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "wendelgram-bench-open-skin.txt";
    std::ofstream(file, std::ios::binary) << script;
    for (auto _ : state) {
        AM_View_Interface bridge;
        auto viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathMainScript, file);
        AM_Rect window{0, 0, 1200, 600};
        viewMan->initialize(window);
        viewMan->draw();
        state.PauseTiming();
        viewMan.reset();
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(script.size()) / (1 << 20);
    std::filesystem::remove(file);
}
BENCHMARK(BM_SkinOpen)
    ->Arg(25000)
    ->Arg(100000)
    ->Arg(150000)
    ->Arg(228000)
    ->Unit(benchmark::kMillisecond)
    ->ArgNames({"controls"})
    ->Iterations(2);

} // namespace
