#include <benchmark/benchmark.h>

#include <vector>

#include "AM_View/curves/AM_EQCurve.h"

// The EQ curve editors' curve rebuild as a paint does it: the baseline and eight bands of every type in the
// generic view's scaled layout at its reference size times the GUI scale (101 points at 1, 202 at 2), with
// one band's gain changed before each rebuild as a drag would. The paint's goal is well under 1 ms; the
// curve is its arithmetic part. The argument is the scale.
namespace {

void BM_EQCurveRebuild(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    const AM_EQCurve::Layout layout = AM_EQCurve::scaledLayout(221 * scale, 117 * scale);
    std::vector<AM_Point> points(static_cast<size_t>(layout.count));
    const int32_t types[] = {AM_EQCurve::kLowShelf, AM_EQCurve::kPeak,     AM_EQCurve::kPeak,
                             AM_EQCurve::kBandpass, AM_EQCurve::kLowpass,  AM_EQCurve::kHighpass,
                             AM_EQCurve::kPeak,     AM_EQCurve::kHighShelf};
    float gain = -24;
    for (auto _ : state) {
        gain = gain >= 24 ? -24 : gain + 0.5f;
        AM_EQCurve::fillBaseline(points, 8 * scale, 108 * scale);
        for (int32_t band = 0; band < 8; ++band)
            AM_EQCurve::addBandCurve(points, layout,
                                     (10.0f + 11.0f * static_cast<float>(band)) * layout.scaleX,
                                     2 * (band == 1 ? gain : 6.0f), 30, types[band]);
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_EQCurveRebuild)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
