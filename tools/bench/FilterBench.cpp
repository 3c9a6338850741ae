/*
 * Times the pixel filters one by one, then the painting of a whole window from vector shapes. Each
 * filter benchmark gives runFilter a lambda holding a single filter call; runFilter owns the
 * scene, restores its pixels and applies the lambda in every timed pass. The benchmark with the
 * empty lambda times the restoring alone, so its figure is the share to subtract from the others.
 * The shape benchmark shares only the window size with them: it sets its shapes up once and times
 * clearing and drawing.
 */
#include <algorithm>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_RoundRect.h"
#include "AM_View/graphics/AM_Shape.h"

// The pixel filters on a buffer of the editor's full size, 1200 x 600, filled with a pattern of opaque and
// translucent pixels. Each iteration refills the buffer (a copy, about 0.3 ms) and runs one filter; the
// time per iteration is that of one filter pass over the whole window.
namespace {

// The shape repaint uses this size too, but its panel and knob positions are literals that do not
// follow a change here.
constexpr int32_t kFilterWidth = 1200;
constexpr int32_t kFilterHeight = 600;

struct FilterScene {
    FilterScene() : pattern(size_t(kFilterWidth) * kFilterHeight) {
        for (int32_t i = 0; i < kFilterWidth * kFilterHeight; ++i) {
            const auto a = static_cast<uint8_t>(i % 5 == 0 ? 128 : 255);
            // The modulo keeps the first three values at or below the fourth, as premultiplied
            // pixels need: i = 20 gives a = 128, then 140 % 129 = 11, 260 % 129 = 2 and row 0. The
            // sum a + 1 is computed as int, so 255 gives 256 and not a zero divisor.
            pattern[size_t(i)] =
                Pixel32{static_cast<uint8_t>((i * 7) % (a + 1)), static_cast<uint8_t>((i * 13) % (a + 1)),
                        static_cast<uint8_t>((i / kFilterWidth) % (a + 1)), a};
        }
        // Must come before the first refill, which writes 720000 pixels into this buffer without a
        // size check.
        context.setSize(kFilterWidth, kFilterHeight);
    }
    // Takes the context's pixels as one run with no gap between rows. Without it a filter would
    // work on the result of its own previous pass.
    void refill() { std::copy(pattern.begin(), pattern.end(), context.getPixel32()); }

    std::vector<Pixel32> pattern;
    AM_Context context;
};

// The scene is built before the loop and stays out of the time; the refill is inside it.
void runFilter(benchmark::State& state, const std::function<void(AM_Context&)>& filter) {
    FilterScene scene;
    for (auto _ : state) {
        scene.refill();
        filter(scene.context);
        benchmark::DoNotOptimize(scene.context.getPixels());
    }
    // Items are pixels, so the reported rate is pixels per second with the refill's time included.
    state.SetItemsProcessed(state.iterations() * kFilterWidth * kFilterHeight);
}

void BM_FilterRefillOnly(benchmark::State& state) {
    runFilter(state, [](AM_Context&) {});
}
void BM_FilterFade(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.fade(0.5f); });
}
void BM_FilterDirectionalBlur(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.directionalBlur(0.5f, 0.5f, 0.5f, 0.5f); });
}
void BM_FilterBlur(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.blur(0.6f, 0); });
}
void BM_FilterSmooth(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.smooth(0.4f); });
}
// The same call with 3 here and 10 below shows how the cost depends on the argument.
void BM_FilterGaussianBlur3(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.gaussianBlur(3); });
}
void BM_FilterGaussianBlur10(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.gaussianBlur(10); });
}
void BM_FilterBrightnessContrast(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.brightnessContrast(0.1f, 0.3f); });
}
void BM_FilterGamma(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.gamma(2.2f); });
}
void BM_FilterSeededNoise(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.addNoise(0.5f, 7); });
}
void BM_FilterSharedNoise(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.addNoise(0.1f); });
}
void BM_FilterColourize(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.colourize(200, 0.6f); });
}
void BM_FilterAdjustHSV(benchmark::State& state) {
    runFilter(state, [](AM_Context& c) { c.adjustHSV(30, 0.1f, -0.1f); });
}

} // namespace

BENCHMARK(BM_FilterRefillOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterFade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterDirectionalBlur)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterBlur)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterGaussianBlur3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterGaussianBlur10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterBrightnessContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterGamma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSeededNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSharedNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterColourize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAdjustHSV)->Unit(benchmark::kMillisecond);

// A repaint of a 1200 x 600 window drawn with vector shapes only: 12 rounded and captioned panels with
// shadows behind 60 knobs of a value arc, a tick ring and a pointer triangle. Goal: well under 8 ms.
namespace {

class BenchOwner : public AM_ViewOwner {
public:
    // Ids start at 1 and do not repeat within one owner.
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char*) override { return nullptr; }

private:
    int32_t lastId = 0;
};

void BM_ShapeRepaint(benchmark::State& state) {
    // Declared first, so it is destroyed last: the colours and shapes hold its address, and the
    // shapes also take the colours' addresses.
    BenchOwner owner;
    AM_Colour arc(&owner, "arc", 0x40A0FFFFu), panel(&owner, "panel", 0x303848FFu),
        edge(&owner, "edge", 0xA0A8B0FFu), shadow(&owner, "shadow", 0x000000FFu),
        band(&owner, "band", 0xF0B020FFu);
    AM_ShapeCirc circ(&owner, 0);
    circ.setColour(0, &arc);
    circ.setColour(1, &band);
    circ.setColour(2, &edge);
    circ.setColour(3, &edge);
    AM_ShapeTickRing ticks(&owner, 0);
    ticks.setColour(0, &edge);
    ticks.numTicks = 11;
    ticks.numDivs = 1;
    ticks.divLen = 85;
    AM_ShapeRotateTri pointer(&owner, 0);
    pointer.setColour(0, &edge);
    AM_LolliRect lolli(&owner, 0);
    lolli.setColour(0, &panel);
    lolli.setColour(1, &edge);
    lolli.setColour(2, &shadow);
    lolli.shadowSize = 0.6f;
    lolli.shadowAlpha = 0.5f;
    AM_CaptionRect caption(&owner, 0);
    caption.setColour(0, &panel);
    caption.setColour(1, &band);
    caption.setColour(2, &edge);
    AM_AGG_Context window(kFilterWidth, kFilterHeight);
    for (auto _ : state) {
        // Shadows and smoothed edges blend with what lies beneath, so each frame has to start from
        // an empty buffer.
        window.clear();
        for (int32_t i = 0; i < 12; ++i) {
            // Six columns by two rows: panel 11 starts at x = 1000, y = 305 and ends at 1190, 590,
            // just inside the window.
            const AM_Rect rect{10.0f + float(i % 6) * 198, 10.0f + float(i / 6) * 295, 190, 285};
            if (i % 2 == 0)
                lolli.draw(window, rect, 0, 0, 1, nullptr, nullptr);
            else
                caption.draw(window, rect, 0, 0, 1, nullptr, nullptr);
        }
        for (int32_t i = 0; i < 60; ++i) {
            // Twelve columns by five rows, drawn after the panels so that they lie on top; knob 59
            // ends at x = 1161, y = 544.
            const AM_Rect knob{30.0f + float(i % 12) * 97, 40.0f + float(i / 12) * 110, 64, 64};
            // Runs from 0 at the first knob to exactly 1 at the last, so the arcs cover the whole
            // range.
            const float value = float(i) / 59;
            ticks.draw(window, knob, value, 0, 1, nullptr, nullptr);
            circ.draw(window, knob, value, 0, 1, nullptr, nullptr);
            pointer.draw(window, knob, value, 0, 1, nullptr, nullptr);
        }
        benchmark::DoNotOptimize(window.getPixels());
    }
}

} // namespace

BENCHMARK(BM_ShapeRepaint)->Unit(benchmark::kMillisecond);
