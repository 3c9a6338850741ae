#include <benchmark/benchmark.h>

#include <cmath>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/EnvelopeRigs.h"

// The envelope editors over a real engine and view manager. The goals: a full repaint of a 400 x 200
// multi-stage editor showing eight envelopes of 32 segments stays well under 1 ms at GUI scales 1 and 2;
// a phase tick repaints only when the pointer moved past its threshold, and only this control (the
// counter "paints" is the control's repaint requests per tick). The argument is the scale.
namespace {

// The editor's colours, as a skin gives them. They outlive the rig whose control uses them.
struct MultiStageBenchSkin {
    void dress(AM_ViewControl* control) {
        for (int32_t slot = 0; slot < 14; ++slot)
            control->setColour(&colours[slot], slot);
    }
    AM_Colour colours[14] = {{nullptr, "background", 0x14181CFFu}, {nullptr, "border", 0x707070FFu},
                             {nullptr, "dot", 0xE0E0E0FFu},        {nullptr, "line", 0x60C0FFFFu},
                             {nullptr, "text", 0xB0B0B0FFu},       {nullptr, "selectdot", 0xFF8040FFu},
                             {nullptr, "grid", 0x404850FFu},       {nullptr, "selectloop", 0x80A040FFu},
                             {nullptr, "loopregion", 0x305060FFu}, {nullptr, "shadeenv", 0x60C0FF50u},
                             {nullptr, "looppoint", 0x60FF80FFu},  {nullptr, "phaseline", 0xFFD040FFu},
                             {nullptr, "offline", 0x808080FFu},    {nullptr, "fill", 0x60C0FF40u}};
};

// Thirty-two shaped segments over 0 .. 32, a different wave for each envelope.
MsegEnvelope benchEnvelope(int32_t e) {
    MsegEnvelope envelope = AM_Mseg::makeDefault();
    envelope.numSegments = 32;
    envelope.loopStart = 4;
    envelope.loopEnd = 28;
    for (int32_t k = 0; k <= 32; ++k) {
        MsegPoint& p = envelope.points[k];
        p.time = static_cast<float>(k);
        p.level = 0.5f + 0.45f * std::sin(0.4f * static_cast<float>(k + 3 * e));
        p.bend = k % 3 == 0 ? 0.5f : -0.3f;
        p.sCurve = k % 4 == 0 ? 0.8f : 0;
    }
    return envelope;
}

// A 400 x 200 editor with eight connected, active envelopes, zoomed to their 32 units.
struct MultiStageBench {
    MultiStageBench() : rig(benchEnvelope(0)) {
        skin.dress(rig.env);
        for (int32_t e = 0; e < AM_View_MultiStage::kEnvelopes; ++e) {
            const MsegEnvelope envelope = benchEnvelope(e);
            rig.bridge.view_setParameter(rig.recordId(e), reinterpret_cast<const float*>(&envelope));
            char name[8];
            std::snprintf(name, sizeof name, "MSEG%d", e + 1);
            rig.env->receiveMessage(nullptr, 35, 1, name);
        }
        rig.env->setSize(400, 200);
        // At the top left: the benchmarks paint it alone into a context of its size.
        rig.env->moveBy(-rig.env->getBounds().x, -rig.env->getBounds().y, false, false);
        rig.env->setView(0, 32);
        rig.setPhase(0, 10);
        rig.tick();
    }
    MultiStageBenchSkin skin;
    MultiStageRig rig;
};

void BM_MultiStagePaint(benchmark::State& state) {
    MultiStageBench bench;
    const auto scale = static_cast<float>(state.range(0));
    const AM_Rect& b = bench.rig.env->getBounds();
    AM_AGG_Context context(static_cast<int32_t>(b.width * scale), static_cast<int32_t>(b.height * scale));
    context.setScale(scale, 0, 0);
    for (auto _ : state) {
        bench.rig.env->draw(&context);
        benchmark::DoNotOptimize(context.getPixels());
    }
}
BENCHMARK(BM_MultiStagePaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A drag of point 20 with the tool the record's settings give (0: the point alone, between its neighbours,
// so the loop stays where it is), one pixel right or left and up or down a step, each step followed by the
// editor's paint.
void BM_MultiStageDragStep(benchmark::State& state) {
    MultiStageBench bench;
    const auto scale = static_cast<float>(state.range(0));
    AM_View_MultiStage& env = *bench.rig.env;
    const AM_Rect& b = env.getBounds();
    AM_AGG_Context context(static_cast<int32_t>(b.width * scale), static_cast<int32_t>(b.height * scale));
    context.setScale(scale, 0, 0);
    const MsegPoint& grabbed = env.getEnvelope(0).points[20];
    const AM_Point start{env.timeToX(grabbed.time), env.levelToY(grabbed.level)};
    AM_Point at = start;
    bench.rig.press(at);
    env.draw(&context);
    float direction = 1;
    for (auto _ : state) {
        if (at.x > start.x + 6 || at.x < start.x - 6) direction = -direction;
        at = {at.x + direction, at.y + direction};
        bench.rig.drag(at);
        env.draw(&context);
        benchmark::DoNotOptimize(context.getPixels());
    }
    bench.rig.release(at);
}
BENCHMARK(BM_MultiStageDragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Editor ticks (paint pass included) while the phase creeps by 0.03 units a tick: with the coarse pointer
// only every fourth tick moves it past 0.1.
void BM_MultiStagePhaseTick(benchmark::State& state) {
    MultiStageBench bench;
    bench.rig.viewMan->setGuiScale(static_cast<float>(state.range(0)));
    bench.rig.tick();
    const int32_t before = bench.rig.env->getRedrawCount();
    float phase = 10;
    for (auto _ : state) {
        phase = phase > 30 ? 10 : phase + 0.03f;
        bench.rig.setPhase(0, phase);
        bench.rig.viewMan->timerTick();
    }
    state.counters["paints"] =
        benchmark::Counter(bench.rig.env->getRedrawCount() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MultiStagePhaseTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The segment envelope's colours; they outlive the rig.
struct SegmentEnvelopeBenchSkin {
    void dress(AM_ViewControl* control) {
        for (int32_t slot = 0; slot < 9; ++slot)
            control->setColour(&colours[slot], slot);
    }
    AM_Colour colours[9] = {{nullptr, "background", 0x181C20FFu},  {nullptr, "border", 0x606060FFu},
                            {nullptr, "segleft", 0x303840FFu},     {nullptr, "segright", 0x283038FFu},
                            {nullptr, "line", 0x70D0A0FFu},        {nullptr, "lineselected", 0xFFFFFFFFu},
                            {nullptr, "fill", 0x000000FFu},        {nullptr, "tool", 0x8090A0C0u},
                            {nullptr, "toolselected", 0xFFC040FFu}};
};

// A full repaint of a segment envelope with all 32 steps active, every shape and ratchets up to 4, clipped
// to a hexagon.
void BM_SegmentEnvelopePaint(benchmark::State& state) {
    SegmentEnvelopeRecord record = AM_SegmentShape::makeDefault();
    for (int32_t i = 0; i < SegmentEnvelopeRecord::kSteps; ++i) {
        record.active[i] = 1;
        record.shape[i] = i % 3;
        record.ratchet[i] = 1 + static_cast<float>(i % 7) * 0.5f;
    }
    SegmentEnvelopeBenchSkin skin;
    SegmentEnvelopeRig rig(2, false, record, "PROPERTY control='SE' name='hexagonClip' id='0' value='8'\n");
    skin.dress(rig.se);
    rig.se->moveBy(-rig.se->getBounds().x, -rig.se->getBounds().y, false, false);
    const auto scale = static_cast<float>(state.range(0));
    const AM_Rect& b = rig.se->getBounds();
    AM_AGG_Context context(static_cast<int32_t>(b.width * scale), static_cast<int32_t>(b.height * scale));
    context.setScale(scale, 0, 0);
    for (auto _ : state) {
        rig.se->draw(&context);
        benchmark::DoNotOptimize(context.getPixels());
    }
}
BENCHMARK(BM_SegmentEnvelopePaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
