#include <benchmark/benchmark.h>

#include <vector>

#include "AM_View/curves/AM_EQCurve.h"
#include "AM_View/curves/AM_View_FixedEQ.h"
#include "AM_View/curves/AM_View_GenericEQ.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/ControlRig.h"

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

// One whole paint of a view in its default size (221 x 117) at the GUI scale given as the first argument,
// with one band's gain changed before each paint as a drag would: what a handle drag costs, as a drag
// repaints only the view. The goal is well under 1 ms.

// The generic view with its most bands (low shelf, four peaks, high shelf): every band's curve filled and
// outlined, the set-value and meter curves, the numbered handles and the output-gain marker.
void BM_GenericEQPaint(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_FONTS_DIR);
    AM_Colour ink{nullptr, "ink", 0xE0E0E0FFu};
    AM_Colour fill{nullptr, "fill", 0x5080E060u};
    ControlRig rig;
    const AM_Rect bounds{0, 0, 221, 117};
    auto* eq = static_cast<AM_View_GenericEQ*>(AM_View_GenericEQ::create(&rig.host, &bounds));
    rig.root->addChildControl(eq, 0xFFFFFFFFu, false);
    for (int32_t slot = 0; slot < AM_View_GenericEQ::kNumColours; ++slot)
        eq->setColour(slot >= 14 && slot < 22 ? &fill : &ink, slot);
    for (int32_t band = 0; band < 6; ++band) {
        const float gain = band % 2 == 0 ? 6.0f : -6.0f;
        const float q = 30;
        eq->setParameterValue(8 + band, &gain);
        eq->setParameterValue(16 + band, &q);
        eq->setParameterValue(33 + band, &gain);
    }
    AM_AGG_Context context(static_cast<int32_t>(221 * scale), static_cast<int32_t>(117 * scale));
    context.setScale(scale, 0, 0);
    float gain = -12;
    for (auto _ : state) {
        gain = gain >= 12 ? -12 : gain + 0.5f;
        eq->setParameterValue(9, &gain);
        eq->draw(&context);
        benchmark::DoNotOptimize(context.getPixel32());
    }
}
BENCHMARK(BM_GenericEQPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A 12 x 12 handle graphic drawn as a disc.
class EQBenchDisc : public AM_Graphic {
public:
    EQBenchDisc() : AM_Graphic(nullptr, 0) {
        setWidth(12);
        setHeight(12);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        const AM_Point centre{rect.x + rect.width / 2, rect.y + rect.height / 2};
        context.setPaintColourRGBA(0xE05050FFu);
        context.fillCircle(&centre, 5);
    }
};

// The six-band (second argument 6) or four-band view in mode 0: the meter and set-value curves and every
// handle graphic.
void BM_FixedEQPaint(benchmark::State& state) {
    const auto scale = static_cast<float>(state.range(0));
    EQBenchDisc handles[7];
    AM_Colour ink{nullptr, "ink", 0xE0E0E0FFu};
    ControlRig rig;
    const AM_Rect bounds{0, 0, 221, 117};
    auto* eq = static_cast<AM_View_FixedEQ*>(state.range(1) == 6
                                                 ? AM_View_FixedEQ::createSixBand(&rig.host, &bounds)
                                                 : AM_View_FixedEQ::createFourBand(&rig.host, &bounds));
    rig.root->addChildControl(eq, 0xFFFFFFFFu, false);
    for (int32_t slot = 0; slot < 4; ++slot)
        eq->setColour(&ink, slot);
    const int32_t bands = eq->getNumBands();
    for (int32_t band = 0; band <= bands; ++band)
        eq->setGraphic(&handles[band], band + 1);
    const int32_t meterBase = eq->getOutputGainPort() + 1;
    for (int32_t band = 0; band < bands; ++band) {
        const float gain = band % 2 == 0 ? 6.0f : -6.0f;
        const float q = 30;
        eq->setParameterValue(bands + band, &gain);
        eq->setParameterValue(2 * bands + band, &q);
        eq->setParameterValue(meterBase + bands + band, &gain);
    }
    AM_AGG_Context context(static_cast<int32_t>(221 * scale), static_cast<int32_t>(117 * scale));
    context.setScale(scale, 0, 0);
    float gain = -12;
    for (auto _ : state) {
        gain = gain >= 12 ? -12 : gain + 0.5f;
        eq->setParameterValue(bands + 1, &gain);
        eq->draw(&context);
        benchmark::DoNotOptimize(context.getPixel32());
    }
}
BENCHMARK(BM_FixedEQPaint)
    ->Args({1, 6})
    ->Args({2, 6})
    ->Args({1, 4})
    ->Args({2, 4})
    ->Unit(benchmark::kMicrosecond);

} // namespace
