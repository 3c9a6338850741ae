#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "AM_View/draw/AM_AGG_Context.h"

// One full repaint of a 1200 x 600 editor window with a typical mix: the background, 48 control faces
// (gradient panels with a frame, a knob of circle, ring and pointer line, an arc of the value, a label in
// Vera),
// 12 layers blended in and 12 images resampled. The editor repaints on a 25 ms timer; a full repaint
// should stay well under 8 ms. The time per iteration is the time per repaint.
namespace {

constexpr int32_t kWidth = 1200;
constexpr int32_t kHeight = 600;

struct Scene {
    Scene() : window(kWidth, kHeight), layer(120, 80), image(64 * 64) {
        gradient.setRGBA32(0x3A4660FFu);
        auto* end = new AM_Colour(nullptr, "bench gradient end", 0x1C2230FFu);
        end->setLocation(1);
        gradient.add(end);
        layer.setPaintColour(0.9f, 0.5f, 0.1f, 0.5f);
        const AM_Rect all{0, 0, 120, 80};
        layer.fillRect(&all);
        for (int32_t i = 0; i < 64 * 64; ++i)
            image[size_t(i)] = Pixel32{uint8_t(i), uint8_t(i >> 6), 180, 255};
        window.setFont(&font);
        window.setFontSize(9);
    }

    void paint() {
        window.setPaintColourRGBA(0x202530FFu);
        const AM_Rect all{0, 0, kWidth, kHeight};
        window.fillRect(&all);
        for (int32_t i = 0; i < 48; ++i) {
            const float x = 10.0f + float(i % 12) * 98, y = 10.0f + float(i / 12) * 145;
            window.setPaintColour(&gradient);
            const AM_Rect panel{x, y, 90, 135};
            window.fillRect(&panel);
            window.setPaintColour(0.6f, 0.7f, 0.8f, 1);
            window.frameRect(&panel, 1);
            const AM_Point centre{x + 45, y + 55};
            window.setPaintColour(0.1f, 0.1f, 0.12f, 1);
            window.fillCircle(&centre, 28);
            window.setPaintColour(0.8f, 0.8f, 0.85f, 1);
            window.strokeCircle(&centre, 28, 2);
            window.setPaintColour(0.2f, 0.8f, 1.0f, 1);
            window.fillArc(&centre, 31, 35, -45, 225.0f - float(i) * 5);
            const AM_Point tip{x + 45 + 20, y + 40};
            window.drawLine(&centre, &tip, 2);
            const AM_Rect label{x + 5, y + 105, 80, 14};
            window.drawText("Parameter name", &label, 1, true);
        }
        for (int32_t i = 0; i < 12; ++i) {
            const AM_Rect placed{20.0f + float(i) * 95, 480, 120, 80};
            layer.drawContext(&window, &placed, 1);
            const AM_Rect imageRect{30.0f + float(i) * 95, 20, 48, 48};
            window.drawGraphic(AM_PixelImage{image.data(), 64, 64, 64, true}, &imageRect);
        }
    }

    AM_Font font{nullptr, "Vera", std::filesystem::path(WENDELGRAM_FONTS_DIR) / "Vera.ttf"};
    AM_AGG_Context window;
    AM_AGG_Context layer;
    AM_Colour gradient;
    std::vector<Pixel32> image;
};

void fullRepaint(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.paint();
        benchmark::DoNotOptimize(scene.window.getPixels());
    }
}

} // namespace

BENCHMARK(fullRepaint)->Unit(benchmark::kMillisecond);
