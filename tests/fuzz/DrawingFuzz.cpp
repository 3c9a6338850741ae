// Point lists, rectangles and texts reach the drawing context from skins and vector shapes a user can
// drop in: every fill, stroke, shape, image and text operation must take any values without a stray
// access or a hang.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"

namespace {

// Reads values off the front of the input; zeros once it is used up.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    template <class T> T take() {
        T value{};
        if (size >= sizeof(T)) {
            std::memcpy(&value, data, sizeof(T));
            data += sizeof(T);
            size -= sizeof(T);
        }
        return value;
    }
    std::string rest() const { return std::string(reinterpret_cast<const char*>(data), size); }

private:
    const uint8_t* data;
    size_t size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int32_t w = in.take<uint8_t>();
    const int32_t h = in.take<uint8_t>();
    AM_AGG_Context c(w, h);
    static AM_Font vera(nullptr, "Vera", std::filesystem::path(WENDELGRAM_TEST_FONTS) / "Vera.ttf");
    c.setFont(&vera);
    c.setScale(in.take<float>(), 0, 0);
    c.setOrigin(in.take<float>(), in.take<float>());
    c.setBlendMode(in.take<uint8_t>() % 13);
    c.setPaintColour(in.take<float>(), in.take<float>(), in.take<float>(), in.take<float>());
    const AM_Rect clip{in.take<float>(), in.take<float>(), in.take<float>(), in.take<float>()};
    c.setClipRect(&clip);
    const int32_t count = in.take<uint8_t>();
    std::vector<AM_Point> points;
    for (int32_t i = 0; i < count; ++i)
        points.push_back(AM_Point{in.take<float>(), in.take<float>()});
    const auto n = static_cast<int32_t>(points.size());
    const float width = in.take<float>();
    c.fillPolygon(points.data(), n, nullptr);
    c.fillPolygonScanline(points.data(), n);
    c.fillPolygonCoverage(points.data(), n);
    c.strokePolyline(points.data(), n, width, true);
    c.fillPath(points);
    if (n >= 2) {
        c.drawLine(&points[0], &points[1], width);
        c.fillArc(&points[0], points[1].x, points[1].y, width, in.take<float>());
        c.strokeCircle(&points[0], points[1].x, width);
        const AM_Rect r{points[0].x, points[0].y, points[1].x, points[1].y};
        c.frameRect(&r, width);
        c.frameRectPixels(&r);
        const std::vector<Pixel32> image(9, Pixel32{1, 2, 3, 4});
        const AM_PixelImage picture{image.data(), 3, 3, 3, true};
        c.drawGraphic(picture, &r);
        c.drawGraphicTransformed(picture, &r, width, 0.5f);
        c.copyGraphic2x(picture, &r);
        c.copyGraphic2_5x(picture, &r);
        AM_AGG_Context layer(3, 2);
        layer.blendContext(&c, &r, c.getBlendMode());
        // The text's settings come last, so that earlier inputs keep their meaning for the shapes.
        c.setFontSize(in.take<float>());
        c.setTextAntialiasing((in.take<uint8_t>() & 1) != 0);
        const int32_t alignment = in.take<uint8_t>() % 4;
        const std::string text = in.rest();
        c.fitText(text.c_str(), width);
        c.elideText(text.c_str(), width);
        c.drawTextWrapped(text.c_str(), &r, 1, points[0].x);
        c.drawText(text.c_str(), &r, alignment, true);
    }
    return 0;
}
