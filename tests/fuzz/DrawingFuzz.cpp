// Point lists, rectangles, images and texts reach the drawing context from skins and vector shapes a user
// can drop in: every primitive under every blend mode, at any scale, origin and clip, into a buffer of any
// size up to 4096 x 4096, must take any values without a stray access, an overflow or a hang.
//
// The input is a buffer size and then a program: one opcode byte per drawing operation (at most
// kMaxOperations), each followed by its arguments. Numbers are either whole quarter units (the shapes a
// skin draws) or, after a tag byte, raw floats (NaN, infinities, huge values).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"

namespace {

// The buffer holds at most this many pixels (4 MB), so that the fuzzer keeps its pace: a request of
// 4096 x 4096 gets 256 rows of 4096.
constexpr int64_t kMaxPixels = int64_t{1} << 20;
constexpr int32_t kMaxSide = 4096;
constexpr int32_t kMaxOperations = 48;
constexpr int32_t kMaxPoints = 64;
constexpr int32_t kMaxImageSide = 24;
constexpr int32_t kMaxTextBytes = 600;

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
    // A quarter-unit value in -8192..8192, or a raw float after a tag byte below 16.
    float number() {
        if (take<uint8_t>() < 16) return take<float>();
        return static_cast<float>(take<int16_t>()) * 0.25f;
    }
    AM_Point point() { return AM_Point{number(), number()}; }
    AM_Rect rect() { return AM_Rect{number(), number(), number(), number()}; }
    std::vector<AM_Point> points() {
        std::vector<AM_Point> list(take<uint8_t>() % (kMaxPoints + 1));
        for (AM_Point& p : list)
            p = take<uint8_t>() == 255 ? kBreakMarker : point();
        return list;
    }
    std::string text() {
        const size_t length = std::min<size_t>(take<uint16_t>() % (kMaxTextBytes + 1), size);
        std::string s(reinterpret_cast<const char*>(data), length);
        data += length;
        size -= length;
        return s;
    }
    bool empty() const { return size == 0; }

private:
    const uint8_t* data;
    size_t size;
};

// A straight-alpha image of up to kMaxImageSide pixels a side, its pixels from the input.
struct Image {
    explicit Image(Input& in)
        : width(1 + in.take<uint8_t>() % kMaxImageSide), height(1 + in.take<uint8_t>() % kMaxImageSide),
          pixels(size_t(width) * size_t(height)) {
        const uint32_t seed = in.take<uint32_t>();
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = Pixel32::fromWord(seed * uint32_t(i + 1) ^ (seed >> 7));
        hasAlpha = (seed & 1) != 0;
    }
    AM_PixelImage view() const { return AM_PixelImage{pixels.data(), width, height, width, hasAlpha}; }
    int32_t width, height;
    std::vector<Pixel32> pixels;
    bool hasAlpha = true;
};

std::vector<BezierSegment> bezierPath(const std::vector<AM_Point>& points) {
    std::vector<BezierSegment> path;
    for (size_t i = 0; i + 3 < points.size(); i += 4)
        path.push_back(BezierSegment{{points[i], points[i + 1], points[i + 2], points[i + 3]}});
    return path;
}

void operate(AM_AGG_Context& c, uint8_t opcode, Input& in) {
    switch (opcode % 30) {
    case 0:
        c.setScale(in.number(), 0, 0);
        break;
    case 1:
        c.setOrigin(in.number(), in.number());
        break;
    case 2:
        c.setBlendMode(in.take<uint8_t>() % 13);
        break;
    case 3:
        c.setPaintColour(in.number(), in.number(), in.number(), in.number());
        break;
    case 4: {
        const AM_Rect r = in.rect();
        c.setClipRect(&r);
        break;
    }
    case 5: {
        const AM_Rect r = in.rect();
        c.pushClip();
        c.intersectClipRect(&r);
        break;
    }
    case 6:
        c.popClip();
        break;
    case 7: {
        const auto p = in.points();
        c.fillPolygon(p.data(), int32_t(p.size()), nullptr);
        break;
    }
    case 8: {
        const auto p = in.points();
        c.fillPolygonScanline(p.data(), int32_t(p.size()));
        break;
    }
    case 9: {
        const auto p = in.points();
        c.fillPolygonCoverage(p.data(), int32_t(p.size()));
        break;
    }
    case 10: {
        const auto p = in.points();
        c.strokePolyline(p.data(), int32_t(p.size()), in.number(), (in.take<uint8_t>() & 1) != 0);
        break;
    }
    case 11: {
        const auto p = in.points();
        c.fillPath(p);
        c.strokePath(p, in.number(), (in.take<uint8_t>() & 1) != 0);
        break;
    }
    case 12: {
        const auto segments = bezierPath(in.points());
        c.fillBezierPath(segments);
        c.strokeBezierPath(segments, in.number(), (in.take<uint8_t>() & 1) != 0);
        break;
    }
    case 13: {
        const AM_Point a = in.point(), b = in.point();
        c.drawLine(&a, &b, in.number());
        break;
    }
    case 14: {
        const AM_Point centre = in.point();
        c.fillArc(&centre, in.number(), in.number(), in.number(), in.number());
        break;
    }
    case 15: {
        // The full disc of the arc, the path that drew with the engine's 32-bit ellipse.
        const AM_Point centre = in.point();
        c.fillArc(&centre, 0, in.number(), 0, 360);
        break;
    }
    case 16: {
        const AM_Point centre = in.point();
        c.strokeCircle(&centre, in.number(), in.number());
        c.fillCircle(&centre, in.number());
        break;
    }
    case 17: {
        const AM_Rect r = in.rect();
        c.fillRect(&r);
        c.frameRect(&r, in.number());
        c.frameRectPixels(&r);
        break;
    }
    case 18: {
        const Image image(in);
        const AM_Rect r = in.rect();
        c.drawGraphic(image.view(), &r);
        break;
    }
    case 19: {
        const Image image(in);
        const AM_Rect r = in.rect();
        c.drawGraphicTransformed(image.view(), &r, in.number(), in.number());
        break;
    }
    case 20: {
        const Image image(in);
        const AM_Rect r = in.rect();
        c.blendGraphic(image.view(), &r);
        c.copyGraphic(image.view(), &r);
        break;
    }
    case 21: {
        const Image image(in);
        const AM_Rect r = in.rect();
        c.copyGraphic2x(image.view(), &r);
        c.copyGraphic2_5x(image.view(), &r);
        break;
    }
    case 22: {
        // A layer of any small size, drawn in under any blend mode, scaled or not.
        AM_AGG_Context layer(in.take<uint8_t>() % 64, in.take<uint8_t>() % 64);
        layer.setPaintColour(in.number(), in.number(), in.number(), in.number());
        const AM_Rect all{0, 0, 64, 64};
        layer.fillRect(&all);
        const AM_Rect r = in.rect();
        layer.drawContext(&c, &r, in.take<uint8_t>() % 13);
        layer.blendContext(&c, &r, in.take<uint8_t>() % 13);
        break;
    }
    case 23: {
        // This buffer into a small layer, which reads any part of it.
        AM_AGG_Context layer(in.take<uint8_t>() % 64, in.take<uint8_t>() % 64);
        const AM_Rect r = in.rect();
        c.blendContext(&layer, &r, in.take<uint8_t>() % 13);
        break;
    }
    case 24:
        c.setFontSize(in.number());
        break;
    case 25:
        c.setTextAntialiasing((in.take<uint8_t>() & 1) != 0);
        break;
    case 26: {
        const AM_Rect r = in.rect();
        const int32_t alignment = in.take<uint8_t>() % 4;
        const std::string text = in.text();
        c.drawText(text.c_str(), &r, alignment, (alignment & 1) != 0);
        break;
    }
    case 27: {
        const AM_Rect r = in.rect();
        const std::string text = in.text();
        c.drawTextWrapped(text.c_str(), &r, in.take<uint8_t>() % 3, in.number());
        break;
    }
    case 28: {
        const float width = in.number();
        const std::string text = in.text();
        c.fitText(text.c_str(), width);
        c.elideText(text.c_str(), width);
        break;
    }
    default: {
        const AM_Rect r = in.rect();
        AM_Rect device;
        c.toDeviceRect(&r, &device);
        c.setBufferRect(in.number(), in.number(), float(c.getWidth()), float(c.getHeight()));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int32_t w = in.take<uint16_t>() % (kMaxSide + 1);
    int32_t h = in.take<uint16_t>() % (kMaxSide + 1);
    if (int64_t{w} * h > kMaxPixels) h = static_cast<int32_t>(kMaxPixels / w);
    AM_AGG_Context c(w, h);
    static AM_Font vera(nullptr, "Vera", std::filesystem::path(WENDELGRAM_TEST_FONTS) / "Vera.ttf");
    c.setFont(&vera);
    for (int32_t i = 0; i < kMaxOperations && !in.empty(); ++i)
        operate(c, in.take<uint8_t>(), in);
    return 0;
}
