// The shapes of AM_Context: strokes, rectangles, circles, arcs and paths, all built in user units and
// drawn through the polygon fills.
#include <algorithm>
#include <cmath>

#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_Stroker.h"
#include "AM_View/draw/AM_TiledFill.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ThreadScratch.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
// Segments per quarter turn, so a full circle has at most 4 * 64 = 256 points. circlePolygon takes
// no capacity, so every buffer handed to it, scratchPoints included, must hold that many.
constexpr int32_t kMaxQuarterSegments = 64;

// sin on [0, pi/2] by its odd Taylor polynomial to the ninth power, in single precision: the circles of
// the editor are made of these points, so they must not change with the platform's sin.
float polynomialSine(float t) {
    // Accuracy falls off outside the quarter turn, so callers must reduce their angle first, as
    // circlePolygon does.
    const float t2 = t * t;
    return t * (1.0f - t2 / 6.0f + t2 * t2 / 120.0f - t2 * t2 * t2 / 5040.0f + t2 * t2 * t2 * t2 / 362880.0f);
}

// Curves are flattened to chords within a tenth of a device pixel: finer than the anti-aliasing shows,
// and a short segment becomes a few chords rather than a fixed count that the fill pays for on every line.
constexpr float kBezierDeviceTolerance = 0.1f;

// Turns the device tolerance into user units: at scale 2 it gives 0.05, which is 0.1 again once
// scaled. A zero, negative or NaN scale counts as 1, which avoids a division by zero.
float contextBezierTolerance(float scale) {
    return kBezierDeviceTolerance / (scale > 0 ? scale : 1.0f);
}

// The flattened curve of the calling thread, reused from paint to paint.
struct ContextBezierPolyline {
    std::vector<AM_Point> points;
};
// The reference is to one vector per thread. Whoever holds it must finish drawing before another
// Bezier call on the same thread clears it.
std::vector<AM_Point>& contextBezierPolyline() {
    return platform::ThreadScratch<ContextBezierPolyline>::mine().points;
}

} // namespace

void AM_Context::fillPolygonCoverage(const AM_Point* points, int32_t count) {
    if (pixels == nullptr) return;
    AM_TiledFill::fill(fillTarget(), points, count);
}

int32_t AM_Context::strokePolyline(const AM_Point* points, int32_t count, float width, bool closed) {
    if (pixels == nullptr) return 0;
    const AM_Stroker::Outline o = AM_Stroker::outline(points, count, width, closed);
    // A count of 0 or 1 is returned as it stands with nothing drawn, so a result of 1 here does
    // not come from the fill.
    if (o.simplifiedCount < 2) return o.simplifiedCount;
    if (o.count == 0) return 0;
    return fillPolygon(o.points, o.count, nullptr);
}

int32_t AM_Context::strokePolylineWithColour(const AM_Point* points, int32_t count, float width, bool closed,
                                             const AM_Colour* colour) {
    // The colour travels through the paintColour member, not an argument, so the old pointer must
    // be put back for later drawing. Only the pointer is stored, and only until the stroke
    // returns.
    const AM_Colour* saved = paintColour;
    paintColour = colour;
    const int32_t result = strokePolyline(points, count, width, closed);
    paintColour = saved;
    return result;
}

int32_t AM_Context::drawLine(const AM_Point* a, const AM_Point* b, float width) {
    if (a == nullptr || b == nullptr) return 0;
    scratchPoints[0] = *a;
    scratchPoints[1] = *b;
    return strokePolyline(scratchPoints, 2, width, false);
}

void AM_Context::fillRect(const AM_Rect* r) {
    // The comparisons are negated so that a NaN size is rejected too. The limits are in user
    // units, before any scaling.
    if (r == nullptr || !(r->width > 0.1f) || !(r->height >= 0.01f)) return;
    const AM_Point corners[5] = {{r->x, r->y},
                                 {r->x, r->y + r->height},
                                 {r->x + r->width, r->y + r->height},
                                 {r->x + r->width, r->y},
                                 {r->x, r->y}};
    fillPolygon(corners, 5, nullptr);
}

int32_t AM_Context::frameRect(const AM_Rect* r, float width) {
    if (r == nullptr) return 0;
    // A 10 by 2 rectangle at the origin with width 4 becomes a solid 14 by 6 one at (-2, -2), half
    // the width added on each side. A width equal to a side is still stroked.
    if (width > r->width || width > r->height) {
        // The frame would close up on itself: the grown rectangle instead.
        const AM_Rect grown{r->x - width / 2, r->y - width / 2, r->width + width, r->height + width};
        fillRect(&grown);
        return 0;
    }
    const AM_Point corners[5] = {{r->x, r->y},
                                 {r->x, r->y + r->height},
                                 {r->x + r->width, r->y + r->height},
                                 {r->x + r->width, r->y},
                                 {r->x, r->y}};
    return strokePolyline(corners, 5, width, true);
}

int32_t AM_Context::circlePolygon(AM_Point* out, AM_Point c, float r) {
    if (out == nullptr || !std::isfinite(r) || !std::isfinite(c.x) || !std::isfinite(c.y)) return 0;
    // About one segment per unit of radius: 10.7 gives 10 per quarter and 40 points, 0.5 gives a
    // four-point diamond, and 64 or more gives 256 points. The inner clamp keeps the conversion to
    // int32_t in range for huge radii.
    const int32_t n = std::clamp(static_cast<int32_t>(std::clamp(r, 0.0f, 1000.0f)), 1, kMaxQuarterSegments);
    const float step = kHalfPi / static_cast<float>(n);
    // One quarter is computed and turned three times by swapping and negating s and t. The blocks
    // start at +y, +x, -y and -x from the centre, and k stops short of n because the next block
    // begins with that point. The first point is not repeated at the end.
    for (int32_t k = 0; k < n; ++k) {
        const float theta = static_cast<float>(k) * step;
        const float s = r * polynomialSine(theta);
        // The cosine, taken from the same polynomial; kHalfPi - theta stays inside its range.
        const float t = r * polynomialSine(kHalfPi - theta);
        out[k] = AM_Point{c.x + s, c.y + t};
        out[n + k] = AM_Point{c.x + t, c.y - s};
        out[2 * n + k] = AM_Point{c.x - s, c.y - t};
        out[3 * n + k] = AM_Point{c.x - t, c.y + s};
    }
    return 4 * n;
}

int32_t AM_Context::strokeCircle(const AM_Point* centre, float radius, float width) {
    if (centre == nullptr) return 0;
    const int32_t n = circlePolygon(scratchPoints, *centre, radius);
    return n == 0 ? 0 : strokePolyline(scratchPoints, n, width, true);
}

int32_t AM_Context::fillCircle(const AM_Point* centre, float radius) {
    if (centre == nullptr) return 0;
    const int32_t n = circlePolygon(scratchPoints, *centre, radius);
    return n == 0 ? 0 : fillPolygon(scratchPoints, n, nullptr);
}

int32_t AM_Context::arcPolygon(AM_Point* out, int32_t capacity, AM_Point c, float inner, float outer,
                               float startDegrees, float endDegrees) {
    const float range = std::abs(endDegrees - startDegrees);
    if (out == nullptr || !std::isfinite(range) || !std::isfinite(inner) || !std::isfinite(outer) ||
        range == 0)
        return 0;
    // One step per two degrees, at least one step; the polygon needs 2 m + 2 points.
    const int32_t most = (capacity - 2) / 2;
    // m counts angles, not gaps: 90 degrees gives 45 angles and 44 chords. The cap at 1e6 keeps
    // the cast defined for enormous sweeps.
    int32_t m = std::max(2, static_cast<int32_t>(std::min(range * 0.5f, 1e6f)));
    if (m > most) {
        AM_STD::debugPrintf("Warning: arc of %d steps cut to %d", m, most);
        m = most;
    }
    // Only a small capacity can bring m below 2 here; going on with m = 1 would divide by zero in
    // the step.
    if (m < 2) return 0;
    const double start = double{startDegrees} * M_PI / 180.0;
    // The step keeps its sign, so an end below the start walks the other way.
    const double step = (double{endDegrees} - startDegrees) * M_PI / 180.0 / (m - 1);
    auto at = [c](double angle, float radius) {
        // y is subtracted, so 90 degrees lies at c.y - radius.
        return AM_Point{static_cast<float>(c.x + radius * std::cos(angle)),
                        static_cast<float>(c.y - radius * std::sin(angle))};
    };
    int32_t n = 0;
    // The outline starts on the inner radius, follows the outer one to the end angle, returns
    // along the inner one and repeats its first point. With inner 0 the inner points fall on the
    // centre, leaving a pie slice.
    out[n++] = at(start, inner);
    for (int32_t k = 0; k < m; ++k)
        out[n++] = at(start + k * step, outer);
    out[n++] = at(start + (m - 1) * step, inner);
    for (int32_t k = m - 2; k >= 0; --k)
        out[n++] = at(start + k * step, inner);
    out[n++] = out[0];
    return n;
}

void AM_Context::fillArc(const AM_Point* centre, float inner, float outer, float startDegrees,
                         float endDegrees) {
    if (centre == nullptr) return;
    // A practically full disc without a hole is drawn as a circle, which has no seam running to
    // the centre. Full rings still go through arcPolygon.
    if (inner < 0.01f && std::abs(endDegrees - startDegrees) >= 359.6f) {
        fillCircle(centre, outer);
        return;
    }
    const int32_t n =
        arcPolygon(scratchPoints, kScratchPoints, *centre, inner, outer, startDegrees, endDegrees);
    if (n > 0) fillPolygon(scratchPoints, n, nullptr);
}

namespace {

// Calls `draw(first, count)` for every run of `path` between separators; runs that do not fit
// `capacity` are left out with a log line.
template <class Draw> void forEachRun(const std::vector<AM_Point>& path, int32_t capacity, Draw draw) {
    size_t start = 0;
    // The index runs one past the end so that the last run is emitted without a closing marker.
    // For A, B, marker, C the runs are two points at 0 and one at 3; adjacent markers give an
    // empty run, which is skipped.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !(path[i] == kBreakMarker)) continue;
        const size_t length = i - start;
        if (length > static_cast<size_t>(capacity))
            AM_STD::debugPrintf("Warning: path run of %d points is longer than %d; left out",
                                static_cast<int32_t>(std::min<size_t>(length, INT32_MAX)), capacity);
        else if (length > 0)
            draw(path.data() + start, static_cast<int32_t>(length));
        start = i + 1;
    }
}

} // namespace

void AM_Context::strokePath(const std::vector<AM_Point>& path, float width, bool closed) {
    if (pixels == nullptr) return;
    forEachRun(path, kScratchPoints, [&](const AM_Point* run, int32_t count) {
        // The copy fits because forEachRun has already dropped runs longer than kScratchPoints.
        // `closed` applies to each run separately.
        std::copy(run, run + count, scratchPoints);
        strokePolyline(scratchPoints, count, width, closed);
    });
}

void AM_Context::fillPath(const std::vector<AM_Point>& path) {
    if (pixels == nullptr) return;
    forEachRun(path, kScratchPoints, [&](const AM_Point* run, int32_t count) {
        std::copy(run, run + count, scratchPoints);
        // Each run is a fill of its own, so one run inside another does not cut a hole in it.
        fillPolygon(scratchPoints, count, nullptr);
    });
}

void AM_Context::strokeBezierPath(const std::vector<BezierSegment>& path, float width, bool closed) {
    std::vector<AM_Point>& polyline = contextBezierPolyline();
    // The vector still holds the thread's previous curve; clearing drops the points but keeps the
    // memory.
    polyline.clear();
    flattenBezierPath(polyline, path, contextBezierTolerance(scale));
    strokePath(polyline, width, closed);
}

void AM_Context::fillBezierPath(const std::vector<BezierSegment>& path) {
    std::vector<AM_Point>& polyline = contextBezierPolyline();
    polyline.clear();
    flattenBezierPath(polyline, path, contextBezierTolerance(scale));
    // The run limit applies to the flattened points, so a long curve at a large scale can exceed
    // it and be left out.
    fillPath(polyline);
}
