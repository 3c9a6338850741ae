#pragma once

#include <cstdint>

#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/draw/AM_Rect.h"
#include "AM_View/draw/Pixel32.h"

// The per-pixel colour source of a polygon fill: it may change the red, green and blue of `colour` (the
// paint colour at that pixel) for the pixel centre (x, y), in device pixels relative to the origin.
// [GUI thread]
class PathShader {
public:
    virtual ~PathShader() = default;
    virtual void shade(float x, float y, AM_Colour& colour) = 0;
};

// What a fill writes into and with: a context's buffer and drawing state. Points map to device pixels as
// (x * scale + origin.x, y * scale + origin.y); the clip is in user units.
struct AM_FillTarget {
    Pixel32* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // pixels
    AM_Rect clip;
    float scale = 1;
    vec2 origin;
    const AM_Colour* colour = nullptr; // never null when a fill runs
    int32_t blendMode = 1;
};

// `v` limited to 0..1; not a number gives 0.
inline float unitRange(float v) {
    return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;
}

// The anti-aliasing polygon fills of the drawing context. Each computes the area a polygon covers in
// every pixel, its points rounded to 1/256 pixel (nonzero rule on signed areas: overlapping contours of
// one direction stay fully covered, opposite directions cancel), and composites the paint colour by that
// coverage. A point list may hold several contours separated by kBreakMarker; every contour is closed; the
// list is only read.
//
// Capacities: at most kMaxEdges non-horizontal edges (a larger polygon is refused with a log line) and
// lines of at most kMaxLine pixels (a wider buffer is painted up to that column or row, with a log line).
// Non-finite coordinates leave their edges out (logged); huge ones are clamped where pixels are chosen.
// [GUI thread] The work tables belong to the calling thread and are reused from call to call.
namespace AM_Rasteriser {

constexpr int32_t kMaxEdges = 16380;
constexpr int32_t kMaxLine = 4096;

// The general fill, row by row: vertical gradient of the paint colour over the polygon's height, optional
// shader, clip and blend mode (mode 11 keeps the buffer only where the polygon is). Returns the last row
// swept (0 when nothing was).
int32_t fillRows(const AM_FillTarget& target, const AM_Point* points, int32_t count, PathShader* shader);

// The same sweep column by column: no shader, the paint colour at gradient position 0, every blend mode
// through Pixel32::blend. Returns the last column swept.
int32_t fillColumns(const AM_FillTarget& target, const AM_Point* points, int32_t count);

} // namespace AM_Rasteriser
