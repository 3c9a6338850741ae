#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphs/AM_GraphStyles.h"
#include "AM_View/graphs/AM_View_DataGraph.h"
#include "AM_View/graphs/AM_View_MultiDataGraph.h"
#include "AudioModulesFrame/core/AM_Plot.h"
#include "support/ControlRig.h"

// The data graphs' frames: what a timer tick with new data costs, at the GUI scale given as the argument.
// Goals: a scope tick with a new record ("glow", 300 x 120) and a spectrum of 1024 bins into 300 columns
// with its labels well under 1 ms at scale 1; an unchanged version renders nothing.
namespace {

// The delay's scope record with an echo train that moves by `phase`.
void fillScope(Plot::ScopeMultiGraph& record, float phase) {
    Plot::StaticGraph<512>& graph = record.graphs[0];
    graph.numPoints = 512;
    graph.enabled = 1;
    graph.drawStyle = 2;
    for (int32_t j = 0; j < 512; ++j) {
        const float t = static_cast<float>(j) / 512;
        graph.points[j] = {t, 0.5f + 0.45f * std::sin(t * 40 + phase) * std::exp(-3 * t)};
    }
    graph.points[0].y = 0;
    graph.points[511].y = 0;
}

struct ScopeBench {
    explicit ScopeBench(float scale)
        : rig({{"Data", ParamKind::Complex, 0, sizeof(Plot::ScopeMultiGraph), 0.5f}}), screen(1, 1) {
        const AM_Rect bounds{0, 0, 300, 120};
        graph = static_cast<AM_View_MultiDataGraph*>(AM_View_MultiDataGraph::create(&rig.host, &bounds));
        rig.root->addChildControl(graph, 0xFFFFFFFFu, false);
        graph->connectParameterPort(AM_View_MultiDataGraph::kRenderDataPort, rig.parameter("Data"));
        graph->setColour(&ink, 0);
        graph->setColour(&trail, AM_View_MultiDataGraph::kBlurColour);
        screen.setScale(scale, 300 * scale, 120 * scale);
        graph->draw(&screen);
    }
    void write(const Plot::ScopeMultiGraph& record) {
        std::memcpy(rig.engine.getParameterValueComplex(rig.parameter("Data")->ParamID), &record,
                    sizeof record);
    }

    AM_Colour ink{nullptr, "ink", 0xFF7A59FFu};
    AM_Colour trail{nullptr, "trail", 0x7F7F7FD8u};
    ControlRig rig;
    AM_AGG_Context screen;
    AM_View_MultiDataGraph* graph = nullptr;
};

void BM_ScopeTickGlow(benchmark::State& state) {
    AM_View_MultiDataGraph::setStyle(AM_GraphStyles::kGlow);
    ScopeBench bench(static_cast<float>(state.range(0)));
    Plot::ScopeMultiGraph record;
    float phase = 0;
    for (auto _ : state) {
        fillScope(record, phase += 0.1f);
        bench.write(record);
        benchmark::DoNotOptimize(bench.graph->renderGraphs());
    }
}
BENCHMARK(BM_ScopeTickGlow)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A record whose valid version was drawn already: the copy and the checks, no pixels.
void BM_ScopeTickUnchangedVersion(benchmark::State& state) {
    AM_View_MultiDataGraph::setStyle(AM_GraphStyles::kGlow);
    ScopeBench bench(1);
    Plot::ScopeMultiGraph record;
    fillScope(record, 0);
    record.versionValid = 1;
    bench.write(record);
    bench.graph->renderGraphs();
    const int32_t renders = bench.graph->getRenderCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.graph->renderGraphs());
    if (bench.graph->getRenderCount() != renders) state.SkipWithError("an unchanged version rendered");
}
BENCHMARK(BM_ScopeTickUnchangedVersion)->Unit(benchmark::kMicrosecond);

// A spectrum of 1024 bins into 300 columns: the path, the frame and the paint with its scales.
void BM_SpectrumTick(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_FONTS_DIR);
    AM_View_DataGraph::setStyle(AM_GraphStyles::kGlow);
    AM_Colour ink{nullptr, "ink", 0x4FD18BFFu};
    AM_Colour marks{nullptr, "marks", 0xD6DCE4FFu};
    AM_Colour grid{nullptr, "grid", 0x363D49FFu};
    ControlRig rig({{"Spec", ParamKind::Complex, 0, 8200, 0.5f}});
    const AM_Rect bounds{0, 0, 300, 120};
    auto* graph = static_cast<AM_View_DataGraph*>(AM_View_DataGraph::create(&rig.host, &bounds));
    rig.root->addChildControl(graph, 0xFFFFFFFFu, false);
    graph->connectParameterPort(AM_View_DataGraph::kSpectrumPort, rig.parameter("Spec"));
    graph->setColour(&ink, AM_View_DataGraph::kValueColour);
    graph->setColour(&marks, AM_View_DataGraph::kMarksColour);
    graph->setColour(&grid, AM_View_DataGraph::kGridColour);
    AM_AGG_Context screen(1, 1);
    screen.setScale(scale, 300 * scale, 120 * scale);
    graph->draw(&screen);
    auto* words = static_cast<float*>(rig.engine.getParameterValueComplex(rig.parameter("Spec")->ParamID));
    const int32_t fft = 2048;
    std::memcpy(words, &fft, 4);
    words[1] = 48000;
    float phase = 0;
    for (auto _ : state) {
        phase += 0.1f;
        for (int32_t k = 0; k < 1024; ++k)
            words[2 + k] =
                3000.0f / (1.0f + static_cast<float>(k)) * (1.5f + std::sin(phase + static_cast<float>(k)));
        graph->renderGraph(true);
        graph->draw(&screen);
        benchmark::DoNotOptimize(screen.getPixels());
    }
}
BENCHMARK(BM_SpectrumTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
