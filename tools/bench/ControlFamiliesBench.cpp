/*
 * Times idle ticks and repaints of five controls, each placed in a ControlRig of its own. The
 * benchmarks share one shape: build the rig, add the control through familyBenchAdd, connect what
 * it shows, then call timer() or draw() in the loop. The idle pair compares the redraw count
 * before and after the loop, while the drag pair keeps the mouse down across it. Where a GUI scale
 * is given it sizes the drawing context, but bounds and mouse coordinates stay the same.
 */
#include <benchmark/benchmark.h>

#include "AM_View/Controls/values/buttons/AM_StateButton.h"
#include "AM_View/Controls/values/buttons/AM_View_EncoderRGB.h"
#include "AM_View/Controls/values/knobs/AM_View_MultiKnob.h"
#include "AM_View/Controls/values/knobs/AM_View_Rec_Knob.h"
#include "AM_View/Controls/values/scale/AM_View_Scale4.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/ControlRig.h"

// The controls of their own kind: an idle tick of the RGB encoder and of a recording record knob (nothing
// changed: the goal is that they paint nothing, "redraws" must stay 0, and cost well under a microsecond);
// one drag step with its repaint of the multi-knob (both arcs) and of the scale view (a point pushed to and
// fro past its neighbours), and the repaint of a state button's progress, all well under 1 ms at GUI scales
// 1 and 2 (the argument).
namespace {

// The benchmarks look their parameters up by name in this one set, so a string passed to
// rig.parameter() has to match an entry here.
std::vector<ControlRig::Declared> familyBenchParameters() {
    return {{"Wide", ParamKind::Continuous, -100, 100, 0.5f},
            {"Pan", ParamKind::Continuous, -100, 100, 0.5f},
            {"R", ParamKind::Display, 0, 1, 0.5f},
            {"G", ParamKind::Display, 0, 1, 0.5f},
            {"B", ParamKind::Display, 0, 1, 0.5f},
            {"Step", ParamKind::Display, 0, 7, 0.5f},
            {"Row", ParamKind::Continuous, 0, 1, 0.5f},
            {"Curve", ParamKind::Complex, 0, 16, 0.5f}};
}

template <class Control> Control* familyBenchAdd(ControlRig& rig, const AM_Rect& bounds) {
    auto* control = static_cast<Control*>(Control::create(&rig.host, &bounds));
    rig.root->addChildControl(control, 0xFFFFFFFFu, false);
    control->setEditMode(false, false);
    control->setVisible(true, 0xFFFFFFFFu, false);
    return control;
}

void BM_EncoderRGBIdleTick(benchmark::State& state) {
    ControlRig rig(familyBenchParameters());
    auto* encoder = familyBenchAdd<AM_View_EncoderRGB>(rig, {0, 0, 64, 64});
    for (int32_t port = 1; port <= 3; ++port)
        encoder->connectParameterPort(port, rig.parameter(port == 1 ? "R" : port == 2 ? "G" : "B"));
    // One tick ahead of the baseline count, so that a repaint caused by the new connections is not
    // counted against idling.
    encoder->timer();
    const int32_t before = encoder->getRedrawCount();
    for (auto _ : state)
        encoder->timer();
    state.counters["redraws"] = encoder->getRedrawCount() - before;
}
BENCHMARK(BM_EncoderRGBIdleTick)->Unit(benchmark::kNanosecond);

void BM_RecordKnobIdleTick(benchmark::State& state) {
    ControlRig rig(familyBenchParameters());
    auto* knob = familyBenchAdd<AM_View_Rec_Knob>(rig, {0, 0, 28, 28});
    knob->connectParameterPort(0, rig.parameter("Wide"));
    knob->connectParameterPort(2, rig.parameter("Row"));
    knob->connectParameterPort(3, rig.parameter("Step"));
    // The button stays down through the whole loop, as the tick is to be timed while the knob
    // records. The baseline count follows one tick later, which keeps the start of the gesture out
    // of it.
    knob->mouseDown({14, 14}, AM_ViewInput::kAlt);
    knob->timer();
    const int32_t before = knob->getRedrawCount();
    for (auto _ : state)
        knob->timer();
    state.counters["redraws"] = knob->getRedrawCount() - before;
    // Released after the counter is taken, so a repaint on release can't show up in it.
    knob->mouseUp({14, 14});
}
BENCHMARK(BM_RecordKnobIdleTick)->Unit(benchmark::kNanosecond);

void BM_MultiKnobDragStep(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    ControlRig rig(familyBenchParameters());
    auto* knob = familyBenchAdd<AM_View_MultiKnob>(rig, {0, 0, 48, 48});
    AM_Colour positive{nullptr, "positive", 0x40E070FFu};
    AM_Colour negative{nullptr, "negative", 0xF05040FFu};
    knob->setColour(&positive, 0);
    knob->setColour(&negative, 1);
    knob->connectParameterPort(0, rig.parameter("Wide"));
    knob->connectParameterPort(2, rig.parameter("Wide"));
    knob->connectParameterPort(4, rig.parameter("Pan"));
    rig.engine.setParameterValue(rig.parameter("Pan")->ParamID, -40, false);
    AM_AGG_Context context(static_cast<int32_t>(48 * scale), static_cast<int32_t>(48 * scale));
    context.setScale(scale, 0, 0);
    knob->mouseDown({24, 24}, 0);
    float offset = 0;
    for (auto _ : state) {
        // Climbs by 1 to 20, then jumps back to -20: a cycle of 41 positions, one step of which
        // spans 40 units.
        offset = offset >= 20 ? -20 : offset + 1;
        knob->mouseDrag(0, 0, 0, {24, 24 - offset});
        knob->draw(&context);
        benchmark::DoNotOptimize(context.getPixel32());
    }
    knob->mouseUp({24, 24});
    // The colours were declared after the rig and are destroyed before it, so the slots are
    // emptied while the pointers are still valid.
    knob->setColour(nullptr, 0);
    knob->setColour(nullptr, 1);
}
BENCHMARK(BM_MultiKnobDragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_Scale4DragStep(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    ControlRig rig(familyBenchParameters());
    auto* view = familyBenchAdd<AM_View_Scale4>(rig, {0, 0, 132, 68});
    AM_Colour line{nullptr, "line", 0xE0E0E0FFu};
    AM_Colour fill{nullptr, "fill", 0x3060A080u};
    AM_Colour dot{nullptr, "dot", 0xFFD040FFu};
    view->setColour(&dot, 2);
    view->setColour(&line, 3);
    view->setColour(&fill, 7);
    view->connectParameterPort(0, rig.parameter("Curve"));
    AM_AGG_Context context(static_cast<int32_t>(132 * scale), static_cast<int32_t>(68 * scale));
    context.setScale(scale, 0, 0);
    // The press has to land on a point of the curve, so its place is computed from the block's
    // first two values instead of being a fixed coordinate.
    const AM_Point start = view->keyToPoint(view->getBlock()[0], view->getBlock()[1], 1);
    view->mouseDown(start, 0);
    float offset = 0;
    float direction = 2;
    for (auto _ : state) {
        // To and fro across the middle points, so that steps exchange points now and then.
        offset += direction;
        // The turn comes one step past the limit: at 42 the direction flips, and the next offset,
        // 40, no longer passes the test, so it doesn't flip again. The path spans -42 to 42, and
        // vertically a quarter of that.
        if (offset > 40 || offset < -40) direction = -direction;
        view->mouseDrag(0, 0, 0, {start.x + offset, start.y + offset / 4});
        view->draw(&context);
        // Bounds the host's list, which could otherwise grow with the number of iterations the
        // library chooses to run.
        if (rig.host.published.size() > 4096) rig.host.published.clear();
        benchmark::DoNotOptimize(context.getPixel32());
    }
    view->mouseUp({start.x + offset, start.y});
    for (int32_t slot : {2, 3, 7})
        view->setColour(nullptr, slot);
}
BENCHMARK(BM_Scale4DragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Lets the loop steer the bar: it sets the field, and getProgress hands that value to whichever
// control asks.
class FamilyBenchProgress : public AM_View_ProgressDelegate {
public:
    float getProgress(const AM_StateButton::Control&) override { return progress; }
    float progress = 0;
};

void BM_StateButtonProgressPaint(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    ControlRig rig(familyBenchParameters());
    auto* button = familyBenchAdd<AM_StateButton::Control>(rig, {0, 0, 100, 20});
    AM_Colour fill{nullptr, "fill", 0x202830FFu};
    AM_Colour bar{nullptr, "bar", 0x3070C0FFu};
    AM_Colour frame{nullptr, "frame", 0xA0A8B0FFu};
    button->getState(0) = {nullptr, &fill, &frame, nullptr, &bar};
    button->setText("Ambient");
    FamilyBenchProgress source;
    button->setProgressDelegate(&source);
    AM_AGG_Context context(static_cast<int32_t>(100 * scale), static_cast<int32_t>(20 * scale));
    context.setScale(scale, 0, 0);
    for (auto _ : state) {
        // The wrap is tested before the addition, so rounding may carry the value past 1, by less
        // than one step of 0.01, before it returns to 0.
        source.progress = source.progress >= 1 ? 0 : source.progress + 0.01f;
        button->draw(&context);
        benchmark::DoNotOptimize(context.getPixel32());
    }
    // The source is destroyed before the rig, so the button has to drop its pointer first.
    button->setProgressDelegate(nullptr);
}
BENCHMARK(BM_StateButtonProgressPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
