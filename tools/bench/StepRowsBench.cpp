#include <benchmark/benchmark.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/steps/AM_View_GenericStep.h"
#include "support/ControlRig.h"

// One drag event of the step editor over 128 steps with every second step selected, followed by the
// repaint of the control in its default size (132 x 68) in the bar style: the freehand line across the
// row, the limiting, the restoring of the unselected steps, the send to the engine and the paint. The goal
// is well under 1 ms per event at GUI scales 1 and 2. The argument is the scale.
namespace {

void BM_StepEditorDragAndPaint(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    ControlRig rig({{"Steps", static_cast<ParamKind>(0x904), 0, 512, 0}});
    const AM_Rect bounds{0, 0, 132, 68};
    auto* step = static_cast<AM_View_GenericStep*>(AM_View_GenericStep::create(&rig.host, &bounds));
    rig.root->addChildControl(step, 0xFFFFFFFFu, false);
    step->connectParameterPort(AM_View_GenericStep::kStepsPort, rig.parameter("Steps"));
    const float count = 128;
    step->setParameterValue(AM_View_GenericStep::kNumStepsPort, &count);
    AM_StepRow& row = step->editRow();
    for (int32_t k = 0; k < 128; k += 2)
        row.selected[static_cast<std::size_t>(k)] = 1;
    row.selectionActive = true;
    AM_Colour ink{nullptr, "ink", 0xE0E0E0FFu};
    AM_Colour fill{nullptr, "fill", 0x5080E060u};
    for (int32_t slot = 0; slot < 8; ++slot)
        step->setColour(slot == 7 ? &fill : &ink, slot);
    AM_AGG_Context context(static_cast<int32_t>(132 * scale), static_cast<int32_t>(68 * scale));
    context.setScale(scale, 0, 0);
    step->mouseDown({6, 10}, 0);
    bool right = true;
    for (auto _ : state) {
        // From one end of the row to the other at every event: the widest line a drag can draw.
        step->mouseDrag(0, 0, 0, right ? AM_Point{126, 60} : AM_Point{6, 10});
        right = !right;
        step->draw(&context);
        benchmark::DoNotOptimize(context.getPixel32());
    }
    step->mouseUp({6, 10});
}
BENCHMARK(BM_StepEditorDragAndPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
