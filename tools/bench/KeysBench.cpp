#include <benchmark/benchmark.h>

#include "AM_View/keys/AM_View_Keyboard.h"
#include "AM_View/keys/AM_View_SegmentSelector.h"
#include "support/KeysRig.h"

// Editor ticks over the keyboard and the segment selector in their default sizes, through a real view
// manager whose paint pass draws what was invalidated. The goals: a tick where one held key changes
// repaints only the keyboard, well under 1 ms at GUI scales 1 and 2; an idle tick compares the 16 bytes of
// held keys and paints nothing; a running step with "soft fade" repaints only the selector. The counter
// "paints" is the controls' repaint requests per tick. The argument is the scale.
namespace {

void BM_KeyboardHeldKeyTick(benchmark::State& state) {
    KeysRig rig("Keyboard", 720, 108, keyboardConnections(false));
    rig.viewMan->setGuiScale(static_cast<float>(state.range(0)));
    rig.tick();
    const int32_t before = rig.control->getRedrawCount();
    bool held = false;
    for (auto _ : state) {
        held = !held;
        if (held)
            rig.setHeld({60});
        else
            rig.setHeld({});
        rig.viewMan->timerTick();
    }
    state.counters["paints"] =
        benchmark::Counter(rig.control->getRedrawCount() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyboardHeldKeyTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_KeyboardIdleTick(benchmark::State& state) {
    KeysRig rig("Keyboard", 720, 108, keyboardConnections(false));
    rig.setHeld({48, 60, 72});
    rig.tick();
    const int32_t before = rig.control->getRedrawCount();
    for (auto _ : state)
        rig.viewMan->timerTick();
    state.counters["paints"] =
        benchmark::Counter(rig.control->getRedrawCount() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeyboardIdleTick)->Unit(benchmark::kMicrosecond);

void BM_SelectorRunningStepTick(benchmark::State& state) {
    KeysRig rig("SegmentSelector", 256, 64, KeysRig::connect("Meter A", "KeyMeter"));
    rig.viewMan->setGuiScale(static_cast<float>(state.range(0)));
    rig.tick();
    const int32_t before = rig.control->getRedrawCount();
    int32_t step = 0;
    for (auto _ : state) {
        step = (step + 1) % AM_View_SegmentSelector::kSteps;
        rig.setMeter(KeysRig::kKeyMeter, static_cast<float>(step));
        rig.viewMan->timerTick();
    }
    state.counters["paints"] =
        benchmark::Counter(rig.control->getRedrawCount() - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SelectorRunningStepTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
