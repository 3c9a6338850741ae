/*
 * Times the drawing code directly, into contexts held in memory, with no view manager or tick
 * involved. Each benchmark gets its controls from make(), sets their fields by hand and calls
 * render() or applyFilter() in the loop. The four filter benchmarks share runFilter, which puts a
 * saved picture back before each pass, so the reported time includes that copy.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "AM_View/Controls/lights/AM_ViewLight.h"
#include "AM_View/Controls/lights/AM_ViewPrimitive.h"
#include "AM_View/Controls/lights/AM_View_BumpFilter.h"
#include "AM_View/Controls/lights/AM_View_PNoise.h"
#include "AM_View/Controls/lights/AM_View_Shadow.h"
#include "AM_View/Controls/lights/AM_View_StandardFilter.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "support/ControlRig.h"

// One full render of a lit primitive of 200 x 200 pixels with two lights (one hard, one soft), and one pass
// of each image filter over a pane of 600 x 400 pixels filled with shapes. These run only when what they
// show was invalidated; an idle tick serves the pane's cached buffer and costs them nothing.
namespace {

constexpr int32_t kPaneWidth = 600;
constexpr int32_t kPaneHeight = 400;

// The caller owns the control. The cast from the pointer that create() returns is unchecked, and
// the control is given the address of the rig's host, so the rig must be declared before the
// control and outlive it.
template <typename Control> std::unique_ptr<Control> make(ControlRig& rig, const AM_Rect& bounds) {
    return std::unique_ptr<Control>(static_cast<Control*>(Control::create(&rig.host, &bounds)));
}

void BM_LitPrimitive200(benchmark::State& state) {
    ControlRig rig;
    auto body = make<AM_ViewPrimitive>(rig, {0, 0, 200, 200});
    body->baseShape = static_cast<int32_t>(state.range(0));
    body->bevel = 0.2f;
    auto key = make<AM_ViewLight>(rig, {0, 0, 40, 40});
    key->z = 10;
    auto fill = make<AM_ViewLight>(rig, {160, 160, 40, 40});
    fill->z = 6;
    fill->size = 3;
    // The context is handed raw pointers to the body and both lights. Declared after them, it is
    // destroyed before them.
    AM_AGG_Context context(200, 200);
    context.addPrimitive(body.get());
    context.addLight(key.get());
    context.addLight(fill.get());
    for (auto _ : state) {
        body->render(context);
        // Reads the centre pixel, row 100 and column 100 (index 20,100), so that the compiler must
        // treat the rendered result as used.
        benchmark::DoNotOptimize(context.getPixel32()[100 * 200 + 100]);
    }
    // An item is a pixel, 40,000 per render, so the report gives pixels per second.
    state.SetItemsProcessed(state.iterations() * 200 * 200);
}
// 0 a sphere, 1 a cylinder, 2 a bevelled box.
BENCHMARK(BM_LitPrimitive200)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

struct PaneScene {
    PaneScene() : context(kPaneWidth, kPaneHeight) {
        context.setPaintColourRGBA(0x304058FFu);
        const AM_Rect back{0, 0, kPaneWidth, kPaneHeight};
        context.fillRect(&back);
        context.setPaintColourRGBA(0xE08020FFu);
        // Twelve boxes in four columns and three rows: i = 7 is column 3, row 1, so its corner is
        // at 440, 150. The last box ends at 530, 330, inside the pane.
        for (int32_t i = 0; i < 12; ++i) {
            const AM_Rect box{static_cast<float>(20 + (i % 4) * 140), static_cast<float>(30 + (i / 4) * 120),
                              90, 60};
            context.fillRect(&box);
        }
        // Saved only after all shapes are drawn. The copy takes 240,000 consecutive pixels, so it
        // relies on rows that follow each other without padding.
        pattern.assign(context.getPixel32(), context.getPixel32() + size_t(kPaneWidth) * kPaneHeight);
    }
    void refill() { std::copy(pattern.begin(), pattern.end(), context.getPixel32()); }

    AM_AGG_Context context;
    std::vector<Pixel32> pattern;
};

void runFilter(benchmark::State& state, AM_View_ImageFilter& filter) {
    PaneScene scene;
    const AM_Rect whole{0, 0, kPaneWidth, kPaneHeight};
    for (auto _ : state) {
        // Without this, each pass would work on the output of the one before, and the input would
        // drift with the number of iterations.
        scene.refill();
        filter.applyFilter(scene.context, whole);
        benchmark::DoNotOptimize(scene.context.getPixel32()[0]);
    }
    state.SetItemsProcessed(state.iterations() * kPaneWidth * kPaneHeight);
}

const AM_Rect kPane{0, 0, kPaneWidth, kPaneHeight};

void BM_StandardFilterPane(benchmark::State& state) {
    ControlRig rig;
    auto filter = make<AM_View_StandardFilter>(rig, kPane);
    filter->contrast = 0.3f;
    filter->gauss = 3;
    filter->hue = 0.2f;
    runFilter(state, *filter);
}
BENCHMARK(BM_StandardFilterPane)->Unit(benchmark::kMillisecond);

void BM_BumpFilterPane(benchmark::State& state) {
    ControlRig rig;
    auto filter = make<AM_View_BumpFilter>(rig, kPane);
    runFilter(state, *filter);
}
BENCHMARK(BM_BumpFilterPane)->Unit(benchmark::kMillisecond);

void BM_ShadowPane(benchmark::State& state) {
    ControlRig rig;
    auto filter = make<AM_View_Shadow>(rig, kPane);
    filter->shade = 1;
    runFilter(state, *filter);
}
BENCHMARK(BM_ShadowPane)->Unit(benchmark::kMillisecond);

void BM_PNoisePane(benchmark::State& state) {
    ControlRig rig;
    auto filter = make<AM_View_PNoise>(rig, kPane);
    runFilter(state, *filter);
}
BENCHMARK(BM_PNoisePane)->Unit(benchmark::kMillisecond);

} // namespace
