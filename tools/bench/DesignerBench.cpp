#include <cstdio>

#include <benchmark/benchmark.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "support/DesignerRig.h"

// The skin designer's controls. Goals: one drag step of the graphic control over a stack of 20 layers at
// 512 x 512 (the selected layers moved, the stack composed and the picture painted with both property
// rows) within a frame, well under 16 ms; a node view over 10,000 nodes painted (one walk of the tree)
// and scrolled by a row well under 1 ms. The argument is the GUI scale.
namespace {

void BM_GraphicControlDragStep(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    DesignerRig rig;
    auto* control = rig.add<AM_ViewGraphicControl>("GraphicControl", {0, 0, 512, 512});
    auto* stack = new AM_View_StackGraphic(rig.viewMan.get(), 0,
                                           [&rig](const char* n) { return rig.viewMan->getGraphic(n); });
    stack->insertElement(new AM_View_StackFolder());
    FillGraphic* fill = rig.addFill("Tile", 0x3080C0C0u, 64, 64);
    AM_View_StackFolder* folder = stack->getRoot();
    for (int32_t i = 0; i < 20; ++i) {
        if (i == 10) folder = addFolderLayer(stack->getRoot(), "Upper");
        const auto offset = static_cast<float>(i * 20);
        addImageLayer(folder, fill, {offset, offset, 96, 96})->setEnabled(i % 4 == 0, true);
    }
    rig.viewMan->addGraphic(stack);
    control->editStack(stack);
    AM_AGG_Context context(static_cast<int32_t>(512 * scale), static_cast<int32_t>(512 * scale));
    context.setScale(scale, 0, 0);
    // The control's own drag, not the view manager's: the view manager paints its window at scale 1, which
    // would make a control shown at another scale compose its stack anew at each step.
    control->mouseDown({256, 256}, 0);
    float x = 256;
    for (auto _ : state) {
        x = x > 300 ? 256 : x + 1;
        control->mouseDrag(0, 0, 0, {x, 256});
        control->draw(&context);
        benchmark::DoNotOptimize(context.getPixel32());
    }
    state.counters["draw_us"] = static_cast<double>(control->getLastDrawMicroseconds());
}
BENCHMARK(BM_GraphicControlDragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_NodeViewPaintAndScrollOverTenThousandNodes(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    DesignerRig rig;
    auto* view = rig.add<AM_View_NodeView>("NodeView", {0, 0, 240, 424});
    AM_View_StackFolder root;
    for (int32_t f = 0; f < 100; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "F%d", static_cast<int>(f));
        AM_View_StackFolder* folder = addFolderLayer(&root, name);
        for (int32_t i = 0; i < 99; ++i)
            addImageLayer(folder, nullptr, {0, 0, 10, 10});
    }
    view->setRoot(&root);
    AM_AGG_Context context(static_cast<int32_t>(240 * scale), static_cast<int32_t>(424 * scale));
    context.setScale(scale, 0, 0);
    int32_t step = -1;
    for (auto _ : state) {
        if (view->getScrollRow() >= 9000) step = 1;
        if (view->getScrollRow() == 0) step = -1;
        view->mouseWheel(0, static_cast<float>(step));
        view->draw(&context);
        benchmark::DoNotOptimize(context.getPixel32());
    }
}
BENCHMARK(BM_NodeViewPaintAndScrollOverTenThousandNodes)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
