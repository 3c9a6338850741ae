/*
 * Draws lines, arcs, frames, images and text into a 32-bit pixel map in memory, mostly through the
 * Anti-Grain Geometry engine, and copies parts of that map to a window. setBufferRect ties the
 * pixel map, the engine and the base class to the same memory; until it has succeeded the drawing
 * methods return without effect. Shapes share one path and one rasteriser, so they set the clip,
 * empty the path, fill it and render in that order. Images are copied or blended at their own
 * size, or resampled. beginDraw must follow a change of buffer before present shows anything.
 */
#include "AM_View/draw/AM_AGG_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_converter.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

#include "AudioModulesFrame/base/AM_Debug.h"

using PixelFormat = agg::pixfmt_bgra32;
using RendererBase = agg::renderer_base<PixelFormat>;

// The engine objects over the pixel map.
struct AM_AGG_Context::Engine {
    // The order of declaration matters: format is built on buffer, renderer on format, solid on
    // renderer and stroke on path, and members are initialised from top to bottom.
    agg::rendering_buffer buffer;
    PixelFormat format{buffer};
    RendererBase renderer{format};
    agg::renderer_scanline_aa_solid<RendererBase> solid{renderer};
    agg::path_storage path;
    agg::rasterizer_scanline_aa<> rasteriser;
    agg::scanline_u8 unpacked;
    agg::scanline_p8 packed;
    agg::conv_stroke<agg::path_storage> stroke{path};
    std::vector<std::pair<double, double>> arcTurns; // fillArc's cosines and sines, kept between calls

    // Rows are w * 4 bytes apart with the first row at the start of the memory. Attaching the
    // renderer last also resets its clip box to the new size.
    void attach(uint8_t* pixels, int32_t w, int32_t h) {
        buffer.attach(pixels, static_cast<unsigned>(w), static_cast<unsigned>(h), w * 4);
        format.attach(buffer);
        renderer.attach(format);
    }
};

// The parts of an unscaled image copy: sizes and origins in whole device pixels, inside the buffer and
// the image.
struct AM_AGG_Context::UnscaledCopy {
    int32_t sourceX, sourceY, destX, destY, width, height;
};

namespace {

// Guards the conversions to int, which are undefined for NaN, infinities and values beyond the
// integer range.
bool inRange(double v) {
    return std::isfinite(v) && std::abs(v) <= AM_AGG_Context::kMaxCoordinate;
}

// A value clamped into [low, high] and made an integer; NaN gives `low`.
int32_t clampToInt(double value, int32_t low, int32_t high) {
    // Written as a negated comparison because each comparison with NaN is false. Values in between
    // are cut towards zero: 3.9 gives 3 and -0.5 gives 0.
    if (!(value >= low)) return low;
    if (value >= high) return high;
    return static_cast<int32_t>(value);
}

// The stride is counted in pixels, not bytes, and so may not be less than the width.
bool validImage(const AM_PixelImage& image) {
    const bool ok =
        image.pixels != nullptr && image.width > 0 && image.height > 0 && image.stride >= image.width;
    if (!ok) AM_STD::debugPrint("Graphic is NULL");
    return ok;
}

// Fades each premultiplied span pixel by an opacity byte: all four bytes, so that it stays premultiplied.
class OpacitySpan {
public:
    explicit OpacitySpan(int32_t opacityByte) : opacity(opacityByte) {}
    void prepare() {}
    // The engine calls this for each run of pixels; the position does not matter here. Shifting by
    // 8 divides by 256, so even an opacity of 255 turns 255 into 254, and resample uses the class
    // only below full opacity.
    void generate(agg::rgba8* span, int, int, unsigned length) const {
        for (unsigned i = 0; i < length; ++i) {
            span[i].r = static_cast<agg::int8u>((opacity * span[i].r) >> 8);
            span[i].g = static_cast<agg::int8u>((opacity * span[i].g) >> 8);
            span[i].b = static_cast<agg::int8u>((opacity * span[i].b) >> 8);
            span[i].a = static_cast<agg::int8u>((opacity * span[i].a) >> 8);
        }
    }

private:
    int32_t opacity;
};

// Hands the engine's bilinear image filter the pixels of a straight-alpha image premultiplied, and
// transparent outside the image. Filtering straight colours lets the colour of transparent pixels (often
// black) bleed into the edge of what is drawn; premultiplied, a transparent pixel adds nothing.
class PremultipliedImage {
public:
    using color_type = agg::rgba8;
    using order_type = agg::order_bgra;
    using value_type = agg::int8u;
    enum pix_width_e { pix_width = 4 };

    explicit PremultipliedImage(const AM_PixelImage& image) : image(image) {}
    // The bilinear filter reads a block of 2 x 2 pixels: span gives the first, next_x the one
    // beside it, next_y goes back to the starting column one row down, and next_x follows again.
    // All return the address of the same member, so a pixel has to be used up before the next
    // call.
    const agg::int8u* span(int px, int py, unsigned) {
        x = x0 = px;
        y = py;
        return load();
    }
    const agg::int8u* next_x() {
        ++x;
        return load();
    }
    const agg::int8u* next_y() {
        x = x0;
        ++y;
        return load();
    }

private:
    const agg::int8u* load() {
        const bool inside = x >= 0 && y >= 0 && x < image.width && y < image.height;
        // The row offset is computed in 64 bits so that a large image can't overflow it. The bytes
        // are handed over as they lie in Pixel32, in the blue, green, red, alpha order that
        // order_bgra announces.
        pixel = inside ? image.pixels[int64_t{y} * image.stride + x].premultiplied() : Pixel32{};
        return reinterpret_cast<const agg::int8u*>(&pixel);
    }

    // A reference only: the image must outlive the accessor, as it does inside resample.
    const AM_PixelImage& image;
    int x = 0, x0 = 0, y = 0;
    Pixel32 pixel;
};

} // namespace

// Leaves the context without a buffer; setBufferRect or setSize has to follow before anything can
// be drawn.
AM_AGG_Context::AM_AGG_Context() : engine(std::make_unique<Engine>()) {
    kind = 4;
    setPaintColourRGBA(0x000000FFu);
    text.setTextAntialiasing(textAntialiasing);
}

AM_AGG_Context::AM_AGG_Context(int32_t w, int32_t h) : AM_AGG_Context() {
    const auto fw = static_cast<float>(w);
    const auto fh = static_cast<float>(h);
    setClipStackBottom(AM_Rect{0, 0, fw, fh});
    setBufferRect(0, 0, fw, fh);
}

AM_AGG_Context::~AM_AGG_Context() {
    // Runs before the members are destroyed, so that no pointer to the pixel map's memory outlasts
    // it.
    adoptPixels(nullptr, 0, 0);
}

void AM_AGG_Context::beginDraw() {
    // Lets present work from here on. setBufferRect takes the permission back, so a resized buffer
    // isn't shown before the next round of drawing begins.
    if (!windowTaken && window != nullptr) windowTaken = true;
    setClipStackBottom(AM_Rect{-bufferRect.x, -bufferRect.y, static_cast<float>(width) / scale,
                               static_cast<float>(height) / scale});
}

// Keeps the origin. Even an unchanged size goes through setBufferRect, which wipes the picture.
void AM_AGG_Context::setSize(int32_t w, int32_t h) {
    setBufferRect(bufferRect.x, bufferRect.y, static_cast<float>(w), static_cast<float>(h));
}

AM_AGG_Context::Reach AM_AGG_Context::reachTo(const AM_Rect& bounds, float newScale) {
    // The buffer begins at 0 and must reach the far edge of the bounds, rounded up to whole
    // pixels: x 10 and width 101 at scale 1.5 need 167 pixels.
    const float w = std::ceil((bounds.x + bounds.width) * newScale);
    const float h = std::ceil((bounds.y + bounds.height) * newScale);
    // Negated as a whole, so that NaN ends here too.
    if (!(w >= 1 && h >= 1 && w <= PixelMap::kMaxSide && h <= PixelMap::kMaxSide)) return Reach::Unreachable;
    // Returns before setBufferRect, which would clear what is already drawn.
    if (scale == newScale && bufferRect.width == w && bufferRect.height == h) return Reach::Unchanged;
    // Two zeros set the scale without resizing. The scale must be in place first, since
    // setBufferRect divides by it to get the clip.
    setScale(newScale, 0, 0);
    setBufferRect(0, 0, w, h);
    // A buffer too large for memory is refused and the old one stays.
    if (bufferRect.width != w || bufferRect.height != h) return Reach::Unreachable;
    return Reach::Resized;
}

void AM_AGG_Context::setScale(float newScale, float w, float h) {
    // Set before the size because setSize leads to a clip computed with the new scale. NaN and
    // sizes of -1 or less become -1, which setBufferRect then refuses.
    scale = newScale;
    if (w != 0 && h != 0)
        setSize(clampToInt(std::ceil(w), -1, INT32_MAX), clampToInt(std::ceil(h), -1, INT32_MAX));
}

// Keeps the components as given for bytesOf, which turns them into bytes at each draw, and passes
// them on to the base class as well.
AM_Colour* AM_AGG_Context::setPaintColour(float r, float g, float b, float a) {
    paintRGBA[0] = r;
    paintRGBA[1] = g;
    paintRGBA[2] = b;
    paintRGBA[3] = a;
    return AM_Context::setPaintColour(r, g, b, a);
}

namespace {

agg::rgba8 bytesOf(const double rgba[4]) {
    auto byte = [](double v) {
        // Adding 0.5 rounds to the nearest byte: 0.5 gives 128 and 1 gives 255.
        return static_cast<agg::int8u>(unitRange(static_cast<float>(v)) * 255.0 + 0.5);
    };
    return agg::rgba8(byte(rgba[0]), byte(rgba[1]), byte(rgba[2]), byte(rgba[3]));
}

} // namespace

// Checks everything before changing anything, so a refused request or a failed allocation leaves
// the engine on the old buffer. After success the contents are gone: the pixels are zeroed even if
// the size stayed the same.
void AM_AGG_Context::setBufferRect(float x, float y, float w, float h) {
    if (!(w >= 0 && w <= PixelMap::kMaxSide && h >= 0 && h <= PixelMap::kMaxSide) || !inRange(x) ||
        !inRange(y)) {
        AM_STD::debugPrintf("ERROR: buffer rectangle %f %f %f %f refused", x, y, w, h);
        return;
    }
    const auto iw = static_cast<int32_t>(w);
    const auto ih = static_cast<int32_t>(h);
    // A 0 side is made 1 by the pixel map: compare with what it made of the request.
    if (pixelMap.isEmpty() || pixelMap.getWidth() != std::max(iw, 1) ||
        pixelMap.getHeight() != std::max(ih, 1)) {
        if (!pixelMap.create(iw, ih, 32, 255)) return;
    }
    // Both must be told again after create, which may have put the pixels elsewhere.
    engine->attach(pixelMap.getPixels(), iw, ih);
    adoptPixels(pixelMap.getPixels(), iw, ih);
    bufferRect = AM_Rect{x, y, w, h};
    // The clip is kept in unscaled units: 800 pixels at scale 2 give a width of 400.
    setClipStackBottom(AM_Rect{x, y, w / scale, h / scale});
    std::memset(pixelMap.getPixels(), 0, pixelMap.getImageSize());
    windowTaken = false;
}

// Takes off the buffer's origin and then scales: with origin 10 and scale 2, x = 15 lands on pixel
// 10.
AM_Point AM_AGG_Context::toBuffer(const AM_Point& p) const {
    return AM_Point{(p.x - bufferRect.x) * scale, (p.y - bufferRect.y) * scale};
}

// Turns a rectangle already relative to the buffer into whole pixels, with right and bottom
// exclusive. The far edge counts as a pixel of its own: x 10 and width 20 at scale 1 give left 10
// and right 31. False means that no pixel is left.
bool AM_AGG_Context::deviceClipBox(const AM_Rect* r, AM_IntRect& box) const {
    if (r == nullptr || width <= 0 || height <= 0) return false;
    const double s = scale;
    // Clamping to one step outside the buffer makes a rectangle beyond it come out empty: to the
    // left both edges become -1, then left is 0 and right is 0.
    int32_t x1 = clampToInt(double{r->x} * s, -1, width);
    int32_t y1 = clampToInt(double{r->y} * s, -1, height);
    int32_t x2 = clampToInt(std::ceil((double{r->x} + r->width) * s), -1, width);
    int32_t y2 = clampToInt(std::ceil((double{r->y} + r->height) * s), -1, height);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    box = AM_IntRect{std::max(x1, 0), std::max(y1, 0), std::min(x2, width - 1) + 1,
                     std::min(y2, height - 1) + 1};
    return box.left < box.right && box.top < box.bottom;
}

bool AM_AGG_Context::setRendererClip(const AM_Rect* r) {
    AM_IntRect box;
    if (deviceClipBox(r, box)) {
        // The renderer takes the last pixel included, hence the - 1, while the rasteriser cuts at
        // coordinates and takes the exclusive edge as it is. Callers must draw nothing when the
        // result is false.
        engine->renderer.clip_box(box.left, box.top, box.right - 1, box.bottom - 1);
        engine->rasteriser.clip_box(box.left, box.top, box.right, box.bottom);
        return true;
    }
    engine->renderer.clip_box(1, 1, 0, 0);
    return false;
}

// Returns 1 when the line was drawn and 0 when it was left out. The width is in unscaled units and
// grows with the scale, like the coordinates.
int32_t AM_AGG_Context::drawLine(const AM_Point* a, const AM_Point* b, float lineWidth) {
    if (pixels == nullptr || a == nullptr || b == nullptr || !setRendererClip(&clip)) return 0;
    const AM_Point pa = toBuffer(*a);
    const AM_Point pb = toBuffer(*b);
    const double w = double{lineWidth} * scale;
    if (!inRange(pa.x) || !inRange(pa.y) || !inRange(pb.x) || !inRange(pb.y) || !inRange(w)) {
        AM_STD::debugPrint("Warning: line coordinates out of range; not drawn");
        return 0;
    }
    Engine& e = *engine;
    e.path.remove_all();
    e.path.move_to(pa.x, pa.y);
    e.path.line_to(pb.x, pb.y);
    // The stroke makes its outline from the path while add_path reads it, so both the path and the
    // width must be complete by then.
    e.stroke.width(w);
    e.rasteriser.reset();
    e.rasteriser.add_path(e.stroke);
    agg::render_scanlines_aa_solid(e.rasteriser, e.unpacked, e.renderer, bytesOf(paintRGBA));
    return 1;
}

void AM_AGG_Context::fillArc(const AM_Point* centre, float inner, float outer, float startDegrees,
                             float endDegrees) {
    if (pixels == nullptr || centre == nullptr || !setRendererClip(&clip)) return;
    const AM_Point c = toBuffer(*centre);
    const double range = std::abs(double{startDegrees} - endDegrees);
    // Only a filled circle of practically a full turn counts as a disc. An inner radius of 5 with
    // 360 degrees still goes the long way and gives a ring.
    const bool disc = inner == 0 && range >= 359.6;
    // A disc takes any radius (it is clipped to the buffer); a sector's points must stay in range.
    if (!inRange(c.x) || !inRange(c.y) || std::isnan(double{outer} * scale) ||
        (!disc &&
         (!inRange(double{outer} * scale) || !inRange(double{inner} * scale) || !std::isfinite(range)))) {
        AM_STD::debugPrint("Warning: arc coordinates out of range; not drawn");
        return;
    }
    Engine& e = *engine;
    if (disc) {
        // The centre is cut to whole pixels and the disc has hard edges, unlike sectors and rings,
        // which are antialiased.
        fillAliasedDisc(static_cast<int32_t>(c.x), static_cast<int32_t>(c.y), double{outer} * scale);
        return;
    }
    // A sweep beyond a full turn covers the ring once, as the nonzero fill sees it; its many turns over a
    // large buffer only made the engine sort millions of cells. One step per two degrees (at least one);
    // the outer edge reaches the end angle.
    const double sweep = std::clamp(double{endDegrees} - startDegrees, -360.0, 360.0);
    // 90 degrees give 45 steps of two degrees; 1 degree would give none and is raised to one step.
    const auto m = std::max(static_cast<int32_t>(std::abs(sweep) * 0.5), 1);
    const double start = double{startDegrees} * M_PI / 180.0;
    const double step = sweep * M_PI / 180.0 / m;
    const double ri = double{inner} * scale;
    const double ro = double{outer} * scale;
    // The inner edge walks back over the outer edge's angles: each angle's cosine and sine are taken once.
    std::vector<std::pair<double, double>>& turn = e.arcTurns;
    // Shrinking a vector keeps its memory, so later arcs seldom need to allocate.
    turn.resize(static_cast<std::size_t>(m) + 1);
    for (int32_t k = 0; k <= m; ++k) {
        const double angle = start + k * step;
        turn[static_cast<std::size_t>(k)] = {std::cos(angle), std::sin(angle)};
    }
    auto point = [&](double radius, int32_t k) {
        const auto [cosine, sine] = turn[static_cast<std::size_t>(k)];
        // The sine is subtracted because rows count downwards: 0 degrees lies to the right of the
        // centre and 90 degrees above it.
        return std::pair{c.x + radius * cosine, c.y - radius * sine};
    };
    e.path.remove_all();
    auto [x0, y0] = point(ri, 0);
    e.path.move_to(x0, y0);
    for (int32_t k = 0; k <= m; ++k) {
        auto [x, y] = point(ro, k);
        e.path.line_to(x, y);
    }
    // Stops at 1: the inner point at angle 0 is where the path began, and closing the polygon
    // leads back there. With an inner radius of 0 all these points fall on the centre and the
    // shape is a slice.
    for (int32_t k = m; k >= 1; --k) {
        auto [x, y] = point(ri, k);
        e.path.line_to(x, y);
    }
    e.path.close_polygon();
    e.rasteriser.reset();
    e.rasteriser.add_path(e.path);
    agg::render_scanlines_aa_solid(e.rasteriser, e.unpacked, e.renderer, bytesOf(paintRGBA));
}

void AM_AGG_Context::fillAliasedDisc(int32_t cx, int32_t cy, double radius) {
    // Also turns away NaN. A radius of 0 passes and paints a single pixel.
    if (!(radius >= 0)) return;
    // A disc that reaches beyond the buffer's farthest corner covers all of it as one that just does.
    const double reach =
        std::hypot(std::max(std::abs(static_cast<double>(cx)), std::abs(static_cast<double>(cx) - width)),
                   std::max(std::abs(static_cast<double>(cy)), std::abs(static_cast<double>(cy) - height))) +
        2;
    const auto r = static_cast<int64_t>(std::min(radius, reach));
    const agg::rgba8 colour = bytesOf(paintRGBA);
    RendererBase& base = engine->renderer;
    // Walks the quarter circle from its top, each step right, down or both, whichever keeps
    // x^2 + y^2 - r^2 nearest zero; each row's last x is its half width. With the centre inside the
    // coordinate limit the reach is below 1.5 million pixels and the terms below 2^42, where 32-bit
    // arithmetic overflowed from a radius of 1024 pixels.
    auto row = [&](int64_t y, int64_t halfWidth) {
        if (cy + y < 0 || cy + y >= height) return;
        // Limits the ends to one pixel outside the buffer, so that they fit an int; the renderer's
        // clip box does the exact cut.
        const int64_t left = std::max<int64_t>(int64_t{cx} - halfWidth, -1);
        const int64_t right = std::min<int64_t>(int64_t{cx} + halfWidth, width);
        if (left > right) return;
        base.blend_hline(static_cast<int>(left), static_cast<int>(cy + y), static_cast<int>(right), colour,
                         agg::cover_full);
    };
    int64_t x = 0;
    int64_t y = -r;
    int64_t error = 0; // x^2 + y^2 - r^2 at (x, y)
    // For a radius of 2 the walk paints half width 1 in rows -2 and 2, half width 2 in rows -1 and
    // 1, and the last call adds half width 2 in row 0.
    while (y < 0) {
        const int64_t right = error + 2 * x + 1;
        const int64_t down = error + 2 * y + 1;
        const int64_t diagonal = right + 2 * y + 1;
        if (std::abs(diagonal) < std::min(std::abs(right), std::abs(down))) {
            // A row and its mirror are painted only on leaving the row, once its widest x is
            // known. Each row is thus blended once; a second pass would make a translucent colour
            // denser.
            row(y, x);
            row(-y, x);
            error = diagonal;
            ++x;
            ++y;
        } else if (std::abs(right) <= std::abs(down)) {
            error = right;
            ++x;
        } else {
            row(y, x);
            row(-y, x);
            error = down;
            ++y;
        }
    }
    // The middle row has no mirror and is painted by itself, after the loop has ended at y = 0.
    row(0, x);
}

void AM_AGG_Context::frameRectPixels(const AM_Rect* rect) {
    if (pixels == nullptr || rect == nullptr || !setRendererClip(&clip)) return;
    const double left = (double{rect->x} - bufferRect.x) * scale;
    const double top = (double{rect->y} - bufferRect.y) * scale;
    const double right = double{scale} * rect->width + left;
    const double bottom = double{scale} * rect->height + top;
    if (!inRange(left) || !inRange(top) || !inRange(right) || !inRange(bottom)) return;
    const auto x0 = static_cast<int>(left), y0 = static_cast<int>(top);
    const auto x1 = static_cast<int>(right), y1 = static_cast<int>(bottom);
    const agg::rgba8 c = bytesOf(paintRGBA);
    RendererBase& r = engine->renderer;
    // Each side leaves out one of its corners, which the next side paints, so that a translucent
    // colour isn't blended twice there. A rectangle at 10 with width 5 has its top line from 10 to
    // 14 and its right line at 15. The lines are one pixel thick at any scale.
    r.blend_hline(x0, y0, x1 - 1, c, agg::cover_full);
    r.blend_vline(x1, y0, y1 - 1, c, agg::cover_full);
    r.blend_hline(x0 + 1, y1, x1, c, agg::cover_full);
    r.blend_vline(x0, y0 + 1, y1, c, agg::cover_full);
}

// Copies a part of the buffer to the window, with rect in unscaled units. Nothing happens until
// beginDraw has run with a window set.
void AM_AGG_Context::present(const AM_Rect* rect, bool full) {
    if (!windowTaken || window == nullptr || rect == nullptr || pixelMap.isEmpty()) return;
    if (pixels != pixelMap.getPixels()) AM_STD::debugPrint("ALERT! bitmapData != pixel_map->buf()");
    const double s = scale;
    double w = rect->width * s, h = rect->height * s;
    const double x = std::max(0.0, rect->x * s), y = std::max(0.0, rect->y * s);
    if (!inRange(w) || !inRange(h) || !inRange(x) || !inRange(y)) return;
    if (x + w > width) w = width - x;
    if (y + h > height) h = height - y;
    // A size within one pixel of the whole buffer is taken as the whole, so that cutting 599.5 to
    // an integer doesn't lose the last of 600 rows.
    if (h > height - 1) h = height;
    if (w > width - 1) w = width;
    const auto bx = static_cast<int32_t>(bufferRect.x), by = static_cast<int32_t>(bufferRect.y);
    const int32_t u = std::max(0, static_cast<int32_t>(y) - by);
    AM_IntRect device{static_cast<int32_t>(x), u + by, static_cast<int32_t>(x) + static_cast<int32_t>(w),
                      u + by + static_cast<int32_t>(h)};
    // The two rectangles count rows from opposite ends: device from the top, bitmap from the
    // bottom. In a buffer 600 high with origin 0, y 100 and height 50 give device rows 100 to 150
    // and bitmap rows 450 to 500.
    AM_IntRect bitmap{static_cast<int32_t>(x) - bx, height - u - static_cast<int32_t>(h), 0, height - u};
    bitmap.right = bitmap.left + static_cast<int32_t>(w);
    if (bitmap.top < 0) {
        bitmap.top = 0;
        bitmap.bottom = static_cast<int32_t>(h);
    }
    // The parameter full does no more than silence this warning; the copied area is the same.
    if (!full && y + h > pixelMap.getHeight())
        AM_STD::debugPrintf(
            "Warning: The target rect is too big for the pixmap, this shouldn't happen. Clipping for "
            "now but that's not cool, right? targetRect.h %f + targetRect.y %f < "
            "pixel_map->height() %d",
            h, y, pixelMap.getHeight());
    if (bitmap.left < 0) {
        // Whatever is cut from one rectangle is cut from the other too, here and below, so both
        // keep the same size and the picture isn't stretched.
        device.left -= bitmap.left;
        bitmap.left = 0;
        AM_STD::debugPrint("ALERT! Adjusted in.left");
    }
    if (bitmap.top < 0) {
        device.top -= bitmap.top;
        bitmap.top = 0;
        AM_STD::debugPrint("ALERT! Adjusted in.top");
    }
    if (bitmap.bottom > pixelMap.getHeight()) {
        const int32_t over = bitmap.bottom - pixelMap.getHeight();
        bitmap.bottom -= over;
        device.bottom -= over;
        AM_STD::debugPrint("ALERT! Adjusted in.bottom");
    }
    if (bitmap.right > pixelMap.getWidth()) {
        const int32_t over = bitmap.right - pixelMap.getWidth();
        bitmap.right -= over;
        device.right -= over;
        AM_STD::debugPrint("ALERT! Adjusted in.right");
    }
    if (bitmap.width() <= 0 || bitmap.height() <= 0) return;
    pixelMap.draw(window, &device, &bitmap);
}

void AM_AGG_Context::toDeviceRect(const AM_Rect* in, AM_Rect* out) const {
    if (in == nullptr || out == nullptr) return;
    // At scale 1 fractions survive; at other scales position and size are each rounded: 3 at scale
    // 1.5 is 4.5 and becomes 5. The result is put together before it is stored, so in and out may
    // be the same rectangle.
    if (scale == 1) {
        *out = AM_Rect{in->x + deviceOffset.x, in->y + deviceOffset.y, in->width, in->height};
        return;
    }
    auto device = [this](float v) {
        return static_cast<float>(clampToInt(scale * v + 0.5, INT32_MIN, INT32_MAX));
    };
    *out = AM_Rect{device(in->x + deviceOffset.x), device(in->y + deviceOffset.y), device(in->width),
                   device(in->height)};
}

// Draws an image into a rectangle of buffer pixels, turned by an angle in degrees. The filled
// outline stays upright and only the content turns, so corners that swing out of the rectangle are
// cut off. False means nothing was drawn.
bool AM_AGG_Context::resample(const AM_PixelImage& image, double dx, double dy, double dw, double dh,
                              double angle, float opacity, bool limitToClip) {
    // A fully transparent (or not a number) opacity shows nothing.
    if (!inRange(dx) || !inRange(dy) || !inRange(dw) || !inRange(dh) || !(dw > 0) || !(dh > 0) ||
        !std::isfinite(angle) || !(opacity > 0) || !setRendererClip(&clip)) {
        return false;
    }
    // The engine's span interpolator works in 24.8 fixed point: image positions must stay far inside it.
    const double reach =
        (std::max({std::abs(dx), std::abs(dy), std::abs(dx + dw), std::abs(dy + dh)}) + width + height) *
            std::max(image.width / dw, image.height / dh) +
        image.width + image.height;
    // 24.8 in 32 bits ends near 8.4 million, about twice this limit. An image 100 pixels wide
    // squeezed into 0.001 pixels in an 800 x 600 buffer gives more than 140 million and is
    // refused.
    if (!(reach < 4.0e6)) {
        AM_STD::debugPrint("Warning: image mapping out of range; not drawn");
        return false;
    }
    double x1 = dx, y1 = dy, x2 = dx + dw, y2 = dy + dh;
    if (limitToClip) {
        const AM_Point a = toBuffer(AM_Point{clip.x, clip.y});
        const AM_Point b = toBuffer(AM_Point{clip.x + clip.width, clip.y + clip.height});
        // One pixel of margin keeps the antialiased edge of the outline outside the clip, where
        // the clip box cuts it away.
        x1 = std::max(x1, double{a.x} - 1);
        y1 = std::max(y1, double{a.y} - 1);
        x2 = std::min(x2, double{b.x} + 1);
        y2 = std::min(y2, double{b.y} + 1);
        if (x1 >= x2 || y1 >= y2) return false;
    }
    // Device pixels to image pixels.
    agg::trans_affine toImage = agg::trans_affine_translation(-(dx + dw * 0.5), -(dy + dh * 0.5));
    // The steps apply in the order written: the target's centre goes to the origin, then scaling,
    // turning, and the move to the image's centre. For 100 image pixels drawn 200 wide from x =
    // 50, device x 150 maps to 50 and device x 50 to 0.
    toImage *= agg::trans_affine_scaling(image.width / dw, image.height / dh);
    toImage *= agg::trans_affine_rotation(angle * M_PI / 180.0);
    toImage *= agg::trans_affine_translation(image.width * 0.5, image.height * 0.5);
    using Interpolator = agg::span_interpolator_linear<>;
    using Filter = agg::span_image_filter_rgba_bilinear<PremultipliedImage, Interpolator>;
    PremultipliedImage accessor(image);
    Interpolator interpolator(toImage);
    Filter filter(accessor, interpolator);
    agg::span_allocator<agg::rgba8> allocator;
    Engine& e = *engine;
    // The filtered spans are premultiplied: composited as such into the premultiplied buffer.
    agg::pixfmt_bgra32_pre format(e.buffer);
    agg::renderer_base<agg::pixfmt_bgra32_pre> renderer(format);
    // A new renderer starts with the whole buffer as its clip, so the box set by setRendererClip
    // has to be carried over.
    renderer.clip_box(e.renderer.xmin(), e.renderer.ymin(), e.renderer.xmax(), e.renderer.ymax());
    e.path.remove_all();
    e.path.move_to(x1, y1);
    e.path.line_to(x2, y1);
    e.path.line_to(x2, y2);
    e.path.line_to(x1, y2);
    e.path.close_polygon();
    e.rasteriser.reset();
    e.rasteriser.add_path(e.path);
    if (opacity >= 1) {
        agg::render_scanlines_aa(e.rasteriser, e.packed, renderer, allocator, filter);
    } else {
        // An opacity of 0.5 becomes 128, which halves each byte in OpacitySpan.
        OpacitySpan opacitySpan(static_cast<int32_t>(opacity * 255 + 0.5f));
        agg::span_converter<Filter, OpacitySpan> converted(filter, opacitySpan);
        agg::render_scanlines_aa(e.rasteriser, e.packed, renderer, allocator, converted);
    }
    return true;
}

void AM_AGG_Context::drawGraphic(const AM_PixelImage& image, const AM_Rect* rect) {
    if (pixels == nullptr || rect == nullptr || !validImage(image)) return;
    // Position and size are rounded to whole pixels, so that an image that fits them isn't blurred
    // by sampling between pixels.
    const double dx = std::floor((double{rect->x} - bufferRect.x) * scale + 0.5);
    const double dy = std::floor((double{rect->y} - bufferRect.y) * scale + 0.5);
    const double dw = std::floor(double{rect->width} * scale + 0.5);
    const double dh = std::floor(double{rect->height} * scale + 0.5);
    // A difference of one pixel is ignored: an image 32 wide in a rectangle that rounds to 33 is
    // copied sharp instead of being stretched.
    if (std::abs(image.width - dw) <= 1 && std::abs(image.height - dh) <= 1) {
        if (image.hasAlpha)
            blendGraphic(image, rect);
        else
            copyGraphic(image, rect);
        return;
    }
    resample(image, dx, dy, dw, dh, 0, 1, false);
}

void AM_AGG_Context::drawPixelMap(const PixelMap& map, const AM_Rect* rect) {
    if (pixels == nullptr || rect == nullptr || map.getBitsPerPixel() != 32) return;
    // The map gives its stride in bytes, AM_PixelImage wants pixels, hence the division by 4.
    const AM_PixelImage image{reinterpret_cast<const Pixel32*>(map.getPixels()), map.getWidth(),
                              map.getHeight(), map.getStride() / 4, true};
    if (!validImage(image)) return;
    const AM_Point p = toBuffer(AM_Point{rect->x, rect->y});
    resample(image, p.x, p.y, double{rect->width} * scale, double{rect->height} * scale, 0, 1, true);
}

void AM_AGG_Context::drawGraphicTransformed(const AM_PixelImage& image, const AM_Rect* rect, float angle,
                                            float opacity) {
    if (pixels == nullptr || rect == nullptr || !validImage(image)) return;
    const AM_Point p = toBuffer(AM_Point{rect->x, rect->y});
    resample(image, p.x, p.y, double{rect->width} * scale, double{rect->height} * scale, angle, opacity,
             true);
}

// Works out what copyGraphic and blendGraphic move. They write straight to memory without further
// checks, so a true result must mean that the whole area lies inside both buffer and image.
bool AM_AGG_Context::unscaledCopy(const AM_PixelImage& image, const AM_Rect* rect, UnscaledCopy& out) const {
    if (pixels == nullptr || rect == nullptr || !validImage(image)) return false;
    const double s = scale;
    // The amounts by which the clip cuts the left, top, right and bottom sides. With the rectangle
    // at 10, the clip at 14 and scale 2, 4 units are cut: the copy starts at image pixel 8 and
    // lands on buffer pixel 28.
    const double cl = std::max(0.0f, clip.x - rect->x);
    const double ct = std::max(0.0f, clip.y - rect->y);
    const double cr = std::max(0.0f, (rect->x + rect->width) - (clip.x + clip.width));
    const double cb = std::max(0.0f, (rect->y + rect->height) - (clip.y + clip.height));
    double w = (rect->width - cl - cr) * s;
    double h = (rect->height - ct - cb) * s;
    // Asks for one pixel more when both far sides are cut; the limits further down keep it inside
    // the buffer and the image.
    if (cr > 0 && cb > 0) {
        w += 1;
        h += 1;
    }
    const double destX = (rect->x - bufferRect.x + cl) * s;
    const double destY = (rect->y - bufferRect.y + ct) * s;
    if (!inRange(w) || !inRange(h) || !inRange(destX) || !inRange(destY) || !inRange(cl * s) ||
        !inRange(ct * s))
        return false;
    out =
        UnscaledCopy{static_cast<int32_t>(cl * s), static_cast<int32_t>(ct * s), static_cast<int32_t>(destX),
                     static_cast<int32_t>(destY),  static_cast<int32_t>(w),      static_cast<int32_t>(h)};
    // Left or above the buffer: start further into the image.
    if (out.destX < 0) {
        out.sourceX -= out.destX;
        out.width += out.destX;
        out.destX = 0;
    }
    if (out.destY < 0) {
        out.sourceY -= out.destY;
        out.height += out.destY;
        out.destY = 0;
    }
    out.width = std::min({out.width, width - out.destX, image.width - out.sourceX});
    out.height = std::min({out.height, height - out.destY, image.height - out.sourceY});
    return out.width > 0 && out.height > 0 && out.sourceX >= 0 && out.sourceY >= 0 && out.destX >= 0 &&
           out.destY >= 0;
}

void AM_AGG_Context::copyGraphic(const AM_PixelImage& image, const AM_Rect* rect) {
    UnscaledCopy c;
    if (!unscaledCopy(image, rect, c)) return;
    Pixel32* dest = getPixel32();
    // Replaces the pixels, alpha included. Both strides count pixels, and the image may not share
    // memory with the buffer because memcpy forbids overlap.
    for (int32_t r = 0; r < c.height; ++r)
        std::memcpy(dest + int64_t{c.destY + r} * stride + c.destX,
                    image.pixels + int64_t{c.sourceY + r} * image.stride + c.sourceX, size_t(c.width) * 4);
}

void AM_AGG_Context::blendGraphic(const AM_PixelImage& image, const AM_Rect* rect) {
    UnscaledCopy c;
    if (!unscaledCopy(image, rect, c)) return;
    Pixel32* dest = getPixel32();
    for (int32_t r = 0; r < c.height; ++r) {
        Pixel32* d = dest + int64_t{c.destY + r} * stride + c.destX;
        const Pixel32* s = image.pixels + int64_t{c.sourceY + r} * image.stride + c.sourceX;
        for (int32_t i = 0; i < c.width; ++i) {
            const int32_t a = s[i].alpha;
            // The image has straight alpha and the buffer premultiplied colours, so only the
            // source is multiplied by its alpha, and the old pixel keeps the remaining share.
            const int32_t keep = 255 - a;
            // Shifting by 8 stands in for a division by 255, so results can be one lower: opaque
            // white over anything gives 254. The cap at 255 prevents a sum from wrapping round in
            // the byte.
            auto mix = [a, keep](uint8_t src, uint8_t dst) {
                return static_cast<uint8_t>(
                    std::min(255, ((a * src + 127) >> 8) + ((dst * keep + 127) >> 8)));
            };
            d[i].blue = mix(s[i].blue, d[i].blue);
            d[i].green = mix(s[i].green, d[i].green);
            d[i].red = mix(s[i].red, d[i].red);
            d[i].alpha = static_cast<uint8_t>(std::min(255, a + ((d[i].alpha * keep + 127) >> 8)));
        }
    }
}

// Writes each image pixel as a block of 2 x 2, without blending. The factor is fixed and scale
// isn't read: with the rectangle at 10 and the buffer at 0, image column 3 fills buffer columns 26
// and 27.
void AM_AGG_Context::copyGraphic2x(const AM_PixelImage& image, const AM_Rect* rect) {
    if (pixels == nullptr || rect == nullptr || !validImage(image)) return;
    const float cl = std::max(0.0f, clip.x - rect->x), ct = std::max(0.0f, clip.y - rect->y);
    const float cr = std::max(0.0f, (rect->x + rect->width) - (clip.x + clip.width));
    const float cb = std::max(0.0f, (rect->y + rect->height) - (clip.y + clip.height));
    const double ox = 2.0 * (double{rect->x} - bufferRect.x + cl),
                 oy = 2.0 * (double{rect->y} - bufferRect.y + ct);
    const int32_t w = clampToInt(rect->width - cl - cr, 0, image.width);
    const int32_t h = clampToInt(rect->height - ct - cb, 0, image.height);
    if (!inRange(ox) || !inRange(oy)) return;
    // Starts as many image pixels in as the clip cuts off; ox and oy have moved on by the same
    // amount, so the picture stays in place.
    const int32_t sx0 = clampToInt(cl, 0, image.width), sy0 = clampToInt(ct, 0, image.height);
    Pixel32* dest = getPixel32();
    for (int32_t r = 0; r < h && sy0 + r < image.height; ++r)
        for (int32_t i = 0; i < w && sx0 + i < image.width; ++i) {
            const Pixel32 p = image.pixels[int64_t{sy0 + r} * image.stride + sx0 + i];
            const auto x = static_cast<int64_t>(ox) + 2 * i, y = static_cast<int64_t>(oy) + 2 * r;
            for (int64_t by = y; by < y + 2; ++by)
                for (int64_t bx = x; bx < x + 2; ++bx)
                    if (bx >= 0 && by >= 0 && bx < width && by < height) dest[by * stride + bx] = p;
        }
}

void AM_AGG_Context::copyGraphic2_5x(const AM_PixelImage& image, const AM_Rect* rect) {
    if (pixels == nullptr || rect == nullptr || !validImage(image)) return;
    // Which of the 2 x 2 source pixels (0 A, 1 B, 2 C, 3 D) each pixel of the 5 x 5 block shows.
    static constexpr int kPattern[5][5] = {
        {0, 0, 0, 1, 1}, {0, 0, 1, 1, 1}, {0, 2, 0, 3, 1}, {2, 2, 3, 3, 3}, {2, 2, 2, 3, 3}};
    const float cl = std::max(0.0f, clip.x - rect->x), ct = std::max(0.0f, clip.y - rect->y);
    const float cr = std::max(0.0f, (rect->x + rect->width) - (clip.x + clip.width));
    const float cb = std::max(0.0f, (rect->y + rect->height) - (clip.y + clip.height));
    const double baseX = double{rect->x} - bufferRect.x, baseY = double{rect->y} - bufferRect.y;
    if (!inRange(baseX * 2.5) || !inRange(baseY * 2.5)) return;
    // Rounded down to even numbers, so that the 2 x 2 blocks stay the same pairs wherever the clip
    // begins: a cut of 3 starts at pixel 2.
    const int32_t sx0 = clampToInt(cl, 0, image.width) & ~1, sy0 = clampToInt(ct, 0, image.height) & ~1;
    const int32_t sx1 = clampToInt(rect->width - cr, 0, image.width);
    const int32_t sy1 = clampToInt(rect->height - cb, 0, image.height);
    Pixel32* dest = getPixel32();
    auto source = [&](int32_t x, int32_t y) {
        // An image with an odd side has half a block at its end; the last column or row is
        // repeated there instead of being read past.
        return image
            .pixels[int64_t{std::min(y, image.height - 1)} * image.stride + std::min(x, image.width - 1)];
    };
    for (int32_t sy = sy0; sy < sy1; sy += 2)
        for (int32_t sx = sx0; sx < sx1; sx += 2) {
            const Pixel32 block[4] = {source(sx, sy), source(sx + 1, sy), source(sx, sy + 1),
                                      source(sx + 1, sy + 1)};
            // Two image pixels make five buffer pixels: from a base of 0, columns 0, 2 and 4 start
            // at 0, 5 and 10, so the blocks join without gaps.
            const auto x = static_cast<int64_t>(std::floor((baseX + sx) * 2.5));
            const auto y = static_cast<int64_t>(std::floor((baseY + sy) * 2.5));
            for (int32_t r = 0; r < 5; ++r)
                for (int32_t i = 0; i < 5; ++i)
                    if (x + i >= 0 && y + r >= 0 && x + i < width && y + r < height)
                        dest[(y + r) * stride + x + i] = block[kPattern[r][i]];
        }
}

void AM_AGG_Context::drawContext(AM_Context* target, const AM_Rect* rect, int32_t mode) {
    if (target == nullptr || rect == nullptr) return;
    const float s = target->getScale();
    // Uses the scale of the target and not of this context, since the rectangle passed on is in
    // the target's pixels.
    const AM_Rect device{(rect->x - bufferRect.x) * s, (rect->y - bufferRect.y) * s, rect->width * s,
                         rect->height * s};
    AM_Context::drawContext(target, &device, mode);
}

void AM_AGG_Context::setFont(AM_Font* newFont) {
    AM_Context::setFont(newFont);
    // The renderer keeps its own font, size and smoothing, so each of these setters has to pass
    // the change on for drawing and measuring to match the base class.
    text.setFont(newFont);
}

void AM_AGG_Context::setFontSize(float size) {
    AM_Context::setFontSize(size);
    text.setFontSize(size);
}

void AM_AGG_Context::setTextAntialiasing(bool on) {
    AM_Context::setTextAntialiasing(on);
    text.setTextAntialiasing(on);
}

void AM_AGG_Context::setFallbackFontFolder(const std::filesystem::path& folder) {
    AM_TextRenderer::setFallbackFontFolder(folder);
}

float AM_AGG_Context::getTextWidth(const char* utf8) {
    if (utf8 == nullptr) return 0;
    // The context's setScale doesn't reach the text renderer, so the scale is handed over before
    // each measurement and each drawing.
    text.setScale(scale);
    return text.getTextWidth(utf8);
}

void AM_AGG_Context::drawText(const char* utf8, const AM_Rect* rect, int32_t alignment,
                              bool centreVertically) {
    if (utf8 == nullptr || rect == nullptr || pixels == nullptr) return;
    const AM_Rect placed{rect->x - bufferRect.x, rect->y - bufferRect.y, rect->width, rect->height};
    if (!inRange(double{placed.x} * scale) || !inRange(double{placed.y} * scale) ||
        !inRange(double{placed.width} * scale) || !inRange(double{placed.height} * scale))
        return;
    // Rectangles that merely touch count as meeting. Text wholly outside the clip ends here,
    // before it is shortened or drawn.
    const bool meets = placed.x <= clip.x + clip.width && clip.x <= placed.x + placed.width &&
                       placed.y <= clip.y + clip.height && clip.y <= placed.y + placed.height;
    AM_IntRect box;
    if (!meets || !deviceClipBox(&clip, box)) return;
    text.setScale(scale);
    const char* shortened = fitText(utf8, rect->width * scale);
    // The view's stride is in bytes, hence the factor 4, and its clip is the box from
    // deviceClipBox with right and bottom exclusive.
    AM_PixelView target{getPixel32(), width,     height,     stride * 4, box.left,
                        box.top,      box.right, box.bottom, scale};
    const TextAlignment aligned = alignment == 1   ? TextAlignment::centre
                                  : alignment == 2 ? TextAlignment::right
                                                   : TextAlignment::left;
    // The renderer blends into the premultiplied buffer: the paint colour's bytes premultiplied.
    const agg::rgba8 paint = bytesOf(paintRGBA);
    const Pixel32 colour = Pixel32{paint.b, paint.g, paint.r, paint.a}.premultiplied();
    text.drawText(target, shortened, placed, aligned, centreVertically, colour.toWord());
}
