#include <benchmark/benchmark.h>

#include "AM_View/curves/AM_View_SplineEQ.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/ControlRig.h"

// One paint of the spline EQ display in its default size (221 x 117): four band responses of 202 columns,
// their splines, fills and outlines, the handles and the mixed curve, with a band's gain changed before
// each paint as a drag would. The goal is well under 1 ms per paint at GUI scales 1 and 2. The argument is
// the scale.
namespace {

void BM_SplineEQPaint(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    ControlRig rig;
    const AM_Rect bounds{0, 0, 221, 117};
    auto* eq = static_cast<AM_View_SplineEQ*>(AM_View_SplineEQ::create(&rig.host, &bounds));
    rig.root->addChildControl(eq, 0xFFFFFFFFu, false);
    AM_Colour ink{nullptr, "ink", 0xE0E0E0FFu};
    AM_Colour fill{nullptr, "fill", 0x5080E060u};
    for (int32_t slot = 1; slot < AM_View_SplineEQ::kNumColours; ++slot)
        eq->setColour(slot >= 11 && slot < 15 ? &fill : &ink, slot);
    const float gains[] = {6, -6, 6, -6};
    for (int32_t band = 0; band < 4; ++band)
        eq->setParameterValue(AM_View_SplineEQ::kPortsPerKind + band, &gains[band]);
    AM_AGG_Context context(static_cast<int32_t>(221 * scale), static_cast<int32_t>(117 * scale));
    context.setScale(scale, 0, 0);
    float gain = -12;
    for (auto _ : state) {
        gain = gain >= 12 ? -12 : gain + 0.5f;
        eq->setParameterValue(AM_View_SplineEQ::kPortsPerKind + 1, &gain);
        eq->draw(&context);
        benchmark::DoNotOptimize(context.getPixel32());
    }
}
BENCHMARK(BM_SplineEQPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
