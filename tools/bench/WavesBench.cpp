#include <benchmark/benchmark.h>

#include <cmath>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/WaveRigs.h"

// The wave editors over a real engine and view manager. The goals: one drag step of the multi-point editor
// with 32 points and a selection, the record sent and the editor repainted, stays well under 1 ms at GUI
// scales 1 and 2; the wave order strip fetches one preview per tick and paints nothing while its tiles
// rest (the counter "paints" is the strip's repaint requests per tick). The argument is the scale.
namespace {

// The controls' colours, as a skin gives them. They outlive the rig whose controls use them.
struct WavesBenchSkin {
    void dress(MultiPointRig& rig) {
        for (int32_t slot = 0; slot < 8; ++slot)
            rig.mp->setColour(&editor[slot], slot);
        for (int32_t slot = 0; slot < 7; ++slot)
            rig.mo->setColour(&strip[slot], slot);
    }
    AM_Colour editor[8] = {{nullptr, "background", 0x14181CFFu}, {nullptr, "border", 0x707070FFu},
                           {nullptr, "dot", 0xE0E0E0FFu},        {nullptr, "line", 0x60C0FFFFu},
                           {nullptr, "text", 0x404850FFu},       {nullptr, "selectdot", 0xFF8040FFu},
                           {nullptr, "morphcurve", 0xC0FF6080u}, {nullptr, "curvefill", 0x60C0FF40u}};
    AM_Colour strip[7] = {{nullptr, "background", 0x101418FFu}, {nullptr, "border", 0x607080FFu},
                          {nullptr, "dot", 0xFFFFFFFFu},        {nullptr, "line", 0xFFFFFFFFu},
                          {nullptr, "text", 0xFFFFFFFFu},       {nullptr, "selectborder", 0xFF8040FFu},
                          {nullptr, "tweenborder", 0xE0D040FFu}};
};

// Thirty-two smooth points in every wave, a different wave for each.
MultiPointCurve benchWaves() {
    MultiPointCurve curve = AM_MultiPoint::makeDefaultCurve();
    curve.numPoints = 32;
    for (int32_t w = 0; w < 16; ++w)
        for (int32_t j = 0; j < 32; ++j) {
            curve.x[w][j] = static_cast<float>(j) / 32;
            curve.y[w][j] = 0.8f * std::sin(0.45f * static_cast<float>(j + 2 * w));
            curve.shapeIn[w][j] = AM_MultiPoint::kSmooth;
            curve.shapeOut[w][j] = j % 3 == 0 ? -1.0f : AM_MultiPoint::kSmooth;
        }
    return curve;
}

// Drag steps of three selected points back and forth over 40 pixels, each followed by a full repaint of
// the editor, as the tick's paint pass would do.
void BM_MultipointDragStep(benchmark::State& state) {
    WavesBenchSkin skin;
    MultiPointRig rig(true, benchWaves());
    skin.dress(rig);
    rig.set("Select", kMpSelectMinimum + 0.5f);
    const auto scale = static_cast<float>(state.range(0));
    const AM_Rect& b = rig.mp->getBounds();
    AM_AGG_Context context(static_cast<int32_t>((b.x + b.width) * scale),
                           static_cast<int32_t>((b.y + b.height) * scale));
    context.setScale(scale, 0, 0);
    for (const int32_t j : {10, 12})
        rig.press(rig.mp->dotPosition(j), 1);
    const AM_Point start = rig.mp->dotPosition(11);
    rig.press(start);
    float offset = 0;
    float step = 1;
    for (auto _ : state) {
        offset += step;
        if (offset > 20 || offset < -20) step = -step;
        rig.drag({start.x + offset * 0.25f, start.y + offset});
        rig.mp->draw(&context);
        benchmark::DoNotOptimize(context.getPixels());
    }
    rig.release({start.x + offset * 0.25f, start.y + offset});
}
BENCHMARK(BM_MultipointDragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Ticks of an idle editor and strip whose tiles rest and whose previews are fresh: no paint is asked for.
void BM_MultiOrderRestingTick(benchmark::State& state) {
    WavesBenchSkin skin;
    MultiPointRig rig(true, benchWaves());
    skin.dress(rig);
    rig.viewMan->setGuiScale(static_cast<float>(state.range(0)));
    rig.settle();
    const int32_t before = rig.mo->getRedrawCount();
    for (auto _ : state)
        rig.viewMan->timerTick();
    state.counters["paints"] =
        benchmark::Counter(rig.mo->getRedrawCount() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MultiOrderRestingTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Ticks while every preview is stale again after each full round: one preview fetched and painted per
// tick (the counter "previews" is the fetches per tick).
void BM_MultiOrderPreviewTick(benchmark::State& state) {
    WavesBenchSkin skin;
    MultiPointRig rig(true, benchWaves());
    skin.dress(rig);
    rig.viewMan->setGuiScale(static_cast<float>(state.range(0)));
    rig.settle();
    int64_t fetched = 0;
    for (auto _ : state) {
        if (rig.mo->getPendingPreviews() == 0)
            for (int32_t w = 0; w < 16; ++w)
                rig.mo->invalidateWave(w);
        const int32_t pending = rig.mo->getPendingPreviews();
        rig.viewMan->timerTick();
        fetched += pending - rig.mo->getPendingPreviews();
    }
    state.counters["previews"] =
        benchmark::Counter(static_cast<double>(fetched), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MultiOrderPreviewTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
