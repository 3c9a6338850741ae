#include <vector>

#include <benchmark/benchmark.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/xy/AM_View_MetaXY.h"
#include "support/ControlRig.h"

// One drag event of the meta XY view with eight connected parameters (four on each axis, the second and
// fourth inverted), the value info through the axes' formatters, and the repaint of the view in display
// mode 2 at 64 x 64: backgrounds, the feedback graphic under the pointer and the four indicators. The goal
// is well under 1 ms per event at GUI scales 1 and 2. The argument is the scale.
namespace {

// A graphic that fills its rectangle with one colour at the draw's alpha.
class XYBenchPlate : public AM_Graphic {
public:
    explicit XYBenchPlate(float size) : AM_Graphic(nullptr, 0) {
        setWidth(size);
        setHeight(size);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float alpha, const AM_Colour*,
              const AM_Colour*) override {
        context.setPaintColour(0.3f, 0.5f, 0.8f, alpha);
        context.fillRect(&rect);
    }
};

void BM_MetaXYDragStep(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    std::vector<ControlRig::Declared> declared;
    const char* names[] = {"X1", "X2", "X3", "X4", "Y1", "Y2", "Y3", "Y4"};
    for (const char* name : names)
        declared.push_back({name, ParamKind::Continuous, -100, 100, 0.5f});
    ControlRig rig(declared);
    const AM_Rect bounds{0, 0, 64, 64};
    auto* view = static_cast<AM_View_MetaXY*>(AM_View_MetaXY::create(&rig.host, &bounds));
    rig.root->addChildControl(view, 0xFFFFFFFFu, false);
    for (int32_t port = 0; port < 8; ++port) {
        view->connectParameterPort(port, rig.parameter(names[port]));
        view->getPortRecord(port)->valueToString = &rig.host.generic;
    }
    XYBenchPlate plate(64);
    XYBenchPlate feedback(24);
    XYBenchPlate corner(32);
    view->setGraphic(&plate, 0);
    view->setGraphic(&plate, 1);
    view->setGraphic(&feedback, 2);
    for (int32_t slot = 3; slot < 7; ++slot)
        view->setGraphic(&corner, slot);
    view->setDisplayMode(0);
    view->mouseDown({32, 32}, 8);
    view->setDisplayMode(2);
    AM_AGG_Context context(static_cast<int32_t>(64 * scale), static_cast<int32_t>(64 * scale));
    context.setScale(scale, 0, 0);
    float offset = 0;
    for (auto _ : state) {
        // Back and forth across the view, so that every step changes every value.
        offset = offset >= 20 ? -20 : offset + 1;
        view->mouseDrag(0, 0, 0, {32 + offset, 32 - offset});
        view->draw(&context);
        if (rig.host.published.size() > 4096) rig.host.published.clear();
        benchmark::DoNotOptimize(context.getPixel32());
    }
    view->mouseUp({32, 32});
    for (int32_t slot = 0; slot < 7; ++slot)
        view->setGraphic(nullptr, slot);
}
BENCHMARK(BM_MetaXYDragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
