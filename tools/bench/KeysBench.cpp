#include <benchmark/benchmark.h>

#include <string>

#include "AM_View/draw/AM_Colour.h"
#include "AM_View/keys/AM_View_Keyboard.h"
#include "AM_View/keys/AM_View_SegmentSelector.h"
#include "support/KeysRig.h"
#include "support/StackRig.h"

// Editor ticks over the keyboards and the segment selector in their default sizes, dressed as a skin
// dresses them, through a real view manager whose paint pass draws what was invalidated. The goals: a tick
// where one held key changes repaints only the keyboard, well under 1 ms at GUI scales 1 and 2; an idle
// tick compares the 16 bytes of held keys and paints nothing; a running step with "soft fade" repaints
// only the selector. The counter "paints" is the control's repaint requests per tick. The argument is the
// scale.
namespace {

// The first keyboard's colours and held keys of one colour (white keys 20 x 108, black keys 13 x 70). It
// outlives the rig whose control uses it.
struct KeyboardBenchSkin {
    void dress(AM_ViewControl* keyboard) {
        keyboard->setColour(&background, 0);
        keyboard->setColour(&border, 1);
        for (int32_t slot = 0; slot < 13; ++slot) {
            const bool black = slot > 0 && AM_View_KeyControl::kBlackSemitone[slot - 1];
            FillGraphic* fill =
                owner.addFill(("held" + std::to_string(slot)).c_str(), black ? 0xFF8000FFu : 0x4080FFA0u);
            fill->setWidth(black ? 13 : 20);
            fill->setHeight(black ? 70 : 108);
            keyboard->setGraphic(fill, AM_View_KeyControl::kTopKeyGraphic + slot);
        }
    }
    StackOwner owner;
    AM_Colour background{nullptr, "background", 0xF0F0E8FFu};
    AM_Colour border{nullptr, "border", 0x202020FFu};
};

// Ticks that alternately hold and release middle C, at the scale of the benchmark's argument.
void runHeldKeyTicks(benchmark::State& state, KeysRig& rig) {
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

void BM_KeyboardHeldKeyTick(benchmark::State& state) {
    KeyboardBenchSkin skin;
    KeysRig rig("Keyboard", 720, 108, keyboardConnections(false));
    skin.dress(rig.control);
    runHeldKeyTicks(state, rig);
}
BENCHMARK(BM_KeyboardHeldKeyTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The scale keyboard with the key images, its markers shown and held keys faded.
void BM_KeyboardV2HeldKeyTick(benchmark::State& state) {
    KeysRig rig("KeyboardV2", 720, 108,
                keyboardConnections(true) + keyImageLines() +
                    "PROPERTY control='Under' name='velocityEffectOnAlpha' id='0' value='0.6'\n",
                keyImagesFolder());
    runHeldKeyTicks(state, rig);
}
BENCHMARK(BM_KeyboardV2HeldKeyTick)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_KeyboardIdleTick(benchmark::State& state) {
    KeyboardBenchSkin skin;
    KeysRig rig("Keyboard", 720, 108, keyboardConnections(false));
    skin.dress(rig.control);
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
    AM_Colour colours[] = {{nullptr, "background", 0x181818FFu}, {nullptr, "border", 0xC0C0C0FFu},
                           {nullptr, "frame", 0xFFFFFFFFu},      {nullptr, "row1", 0xE05050FFu},
                           {nullptr, "row2", 0x50C050FFu},       {nullptr, "row3", 0x5080E0FFu},
                           {nullptr, "row4", 0xE0C040FFu}};
    KeysRig rig("SegmentSelector", 256, 64, KeysRig::connect("Meter A", "KeyMeter"));
    for (int32_t slot = 0; slot < 7; ++slot)
        rig.control->setColour(&colours[slot], slot);
    const float mask = 0x55;
    rig.control->setParameterValue(0, &mask);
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
