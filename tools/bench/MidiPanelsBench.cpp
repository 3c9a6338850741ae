#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/midi/AM_View_MidiAssignMenu.h"
#include "AM_View/midi/AM_View_MidiLearnPane.h"
#include "support/PreferencesRig.h"

// The MIDI-assign table with the most assignments a map holds (1,023), scrolled by the wheel and by its
// handle: each step repaints the table's rows (15 lines) into a context at GUI scale 1 or 2 (the
// argument). The goal: well under 1 ms a step. And the MIDI-learn pane's paint with its layers cached
// (composite and markers only), over an editor of a knob and a button.
namespace {

struct MidiTableBenchRig {
    MidiTableBenchRig() : editor(support.identity) {
        editor.read("CONTROL type='MidiAssignMenu' name='MidiAssignMenu' bounds='10 10 430 12' "
                    "parent='editRootControl'\n");
        editor.viewMan->getRootControl()->setEditMode(false, false);
        table = dynamic_cast<AM_View_MidiAssignMenu*>(
            AM_GuiObject::findByName(editor.viewMan->getRootControl(), "MidiAssignMenu"));
        MidiAssignMap& map = editor.viewMan->getPreferencesView()->getMidiAssignMap();
        map.clear();
        const std::lock_guard<std::mutex> guard(map.lock());
        for (int32_t i = 0; i < MidiAssignMap::kMaxAssigns; ++i) {
            AM_MidiAssign assign;
            assign.channel = static_cast<uint8_t>(1 + i % 16);
            assign.controller = static_cast<uint8_t>(1 + i % 127);
            assign.parameter = editor.parameter(i % 2 == 0 ? "Cont" : "Other")->ParamID;
            assign.stepMode = kStepNormal;
            assign.controllerType = static_cast<uint8_t>(i % 4);
            map.append(assign);
        }
    }
    PreferencesSupport support;
    EditorRig editor;
    AM_View_MidiAssignMenu* table = nullptr;
};

// A context of `width` x `height` editor pixels at GUI scale `scale`. The scale alone is set: a size given
// with it is in buffer pixels, and the editor's size there shrank the buffer to a quarter at scale 2, so
// that most of the table fell outside it and was never painted.
std::unique_ptr<AM_AGG_Context> midiBenchContext(float scale, float width, float height) {
    auto context = std::make_unique<AM_AGG_Context>(static_cast<int32_t>(width * scale),
                                                    static_cast<int32_t>(height * scale));
    context->setScale(scale, 0, 0);
    return context;
}

void BM_MidiTableWheelStep(benchmark::State& state) {
    MidiTableBenchRig rig;
    const float scale = static_cast<float>(state.range(0));
    auto context = midiBenchContext(scale, 600, 500);
    rig.table->draw(context.get());
    float direction = -1;
    for (auto _ : state) {
        if (rig.table->getScrollOffset() == 0) direction = -1;
        if (rig.table->getScrollOffset() >= rig.table->getRowCount() - rig.table->getMaxDisplayedRows())
            direction = 1;
        rig.table->mouseWheel(0, direction);
        rig.table->draw(context.get());
    }
}
BENCHMARK(BM_MidiTableWheelStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The handle dragged down the track and back, one pixel a step; every step that scrolls repaints.
void BM_MidiTableHandleDragStep(benchmark::State& state) {
    MidiTableBenchRig rig;
    const float scale = static_cast<float>(state.range(0));
    auto context = midiBenchContext(scale, 600, 500);
    rig.table->draw(context.get());
    const AM_Rect& b = rig.table->getBounds();
    const float x = b.x + rig.table->getScrollbarX() + 5;
    const float top = b.y + rig.table->getHeaderOffsetY() + 1.2f * 10 + 3;
    const float bottom = top + rig.table->getTrackLength() - 6;
    float y = top;
    float direction = 1;
    rig.table->mouseDown({x, top}, 0);
    for (auto _ : state) {
        y += direction;
        if (y >= bottom || y <= top) direction = -direction;
        if (rig.table->handleDrag({x, y})) rig.table->draw(context.get());
    }
    rig.table->mouseUp({x, y});
}
BENCHMARK(BM_MidiTableHandleDragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The learn pane over 400 x 300 with a knob and a button under it, its layers built at the first paint.
void BM_MidiLearnPaneCachedPaint(benchmark::State& state) {
    PreferencesSupport support;
    EditorRig editor(support.identity);
    editor.read("CONTROL type='Knob' name='K' bounds='20 20 40 40' parent='editRootControl'\n"
                "PARAMETER control='K' port='Knob Value' module='Knobs' parameter='Cont'\n"
                "CONTROL type='Knob' name='L' bounds='80 20 40 40' parent='editRootControl'\n"
                "PARAMETER control='L' port='Knob Value' module='Knobs' parameter='Other'\n"
                "CONTROL type='MidiLearnPane' name='MidiLearnPane' bounds='0 0 400 300' "
                "parent='editRootControl'\n");
    AM_ViewControl* root = editor.viewMan->getRootControl();
    root->setEditMode(false, false);
    root->setVisible(true, kAllLayers, false);
    auto* pane = dynamic_cast<AM_View_MidiLearnPane*>(AM_GuiObject::findByName(root, "MidiLearnPane"));
    AM_Colour tint(nullptr, "BenchTint", 0x20408080u);
    pane->setColour(&tint, 0);
    pane->collectControls();
    const float scale = static_cast<float>(state.range(0));
    auto context = midiBenchContext(scale, 400, 300);
    pane->draw(context.get());
    for (auto _ : state)
        pane->draw(context.get());
    state.counters["builds"] = pane->getLayerBuilds();
    pane->setColour(nullptr, 0);
}
BENCHMARK(BM_MidiLearnPaneCachedPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
