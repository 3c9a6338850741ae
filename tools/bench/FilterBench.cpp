#include <algorithm>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

#include "AM_View/draw/AM_Context.h"

// The pixel filters on a buffer of the editor's full size, 1200 x 600, filled with a pattern of opaque and
// translucent pixels. Each iteration refills the buffer (a copy, about 0.3 ms) and runs one filter; the
// time per iteration is that of one filter pass over the whole window.
namespace {

constexpr int32_t kWidth = 1200;
constexpr int32_t kHeight = 600;

struct FilterScene {
    FilterScene() : pattern(size_t(kWidth) * kHeight) {
        for (int32_t i = 0; i < kWidth * kHeight; ++i) {
            const auto a = static_cast<uint8_t>(i % 5 == 0 ? 128 : 255);
            pattern[size_t(i)] =
                Pixel32{static_cast<uint8_t>((i * 7) % (a + 1)), static_cast<uint8_t>((i * 13) % (a + 1)),
                        static_cast<uint8_t>((i / kWidth) % (a + 1)), a};
        }
        context.setSize(kWidth, kHeight);
    }
    void refill() { std::copy(pattern.begin(), pattern.end(), context.getPixel32()); }

    std::vector<Pixel32> pattern;
    AM_Context context;
};

void runFilter(benchmark::State& state, const std::function<void(AM_Context&)>& filter) {
    FilterScene scene;
    for (auto _ : state) {
        scene.refill();
        filter(scene.context);
        benchmark::DoNotOptimize(scene.context.getPixels());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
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
