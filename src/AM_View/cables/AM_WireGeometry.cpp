/*
 * Works out the polyline of a hanging cable and answers questions about it. computeWirePath orders
 * the two ends by height, takes the number of points from their distance, samples a curve and
 * thins the result in the caller's buffer. The other public functions take such points to find the
 * area to repaint, the stretch near a rectangle, or whether a position is close to the cable. No
 * state is kept between calls.
 */
#include "AM_View/cables/AM_WireGeometry.h"

#include <algorithm>
#include <cmath>

namespace AM_WireGeometry {

namespace {

constexpr float kVisibleMargin = 20;
constexpr float kThinDistance = 0.5f;
constexpr float kThinTolerance = 0.2f;

// Compares bounding boxes, touching edges included. A slanted segment that merely passes a corner
// can count as meeting, which costs some extra painting but loses no segment.
bool segmentMeets(vec2 a, vec2 b, float left, float top, float right, float bottom) {
    const float x0 = std::min(a.x, b.x);
    const float x1 = x0 + std::fabs(a.x - b.x);
    const float y0 = std::min(a.y, b.y);
    const float y1 = y0 + std::fabs(a.y - b.y);
    return x0 <= right && x1 >= left && y0 <= bottom && y1 >= top;
}

// The distance from `p` to the segment from `a` to `b` (to `a` when the segment has no length).
float distanceToSegment(vec2 p, vec2 a, vec2 b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    // The position of the foot of the perpendicular along the segment, then limited to its ends:
    // for a (0, 0), b (10, 0) and p (13, 4) it is 1.3, cut to 1, and the distance is 5.
    float u = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    u = std::clamp(u, 0.0f, 1.0f);
    return std::hypot(p.x - (a.x + u * dx), p.y - (a.y + u * dy));
}

} // namespace

int32_t pointCountFor(float distance) {
    const float tenth = distance * 0.1f;
    // Written as a negation so that a NaN distance also gives the minimum. A distance of 50 gives
    // 16 points, 300 gives 30.
    if (!(tenth >= static_cast<float>(kMinPoints))) return kMinPoints;
    if (tenth >= static_cast<float>(kMaxPoints)) return kMaxPoints;
    return static_cast<int32_t>(tenth);
}

int32_t computeWirePath(vec2 start, vec2 end, vec2* out) {
    // The smaller y is the upper end, so the cable hangs the same way whichever end was pulled.
    const vec2 upper = end.y < start.y ? end : start;
    const vec2 lower = end.y < start.y ? start : end;
    const float d = std::hypot(lower.x - upper.x, lower.y - upper.y);
    const int32_t n = pointCountFor(d);
    const float step = 1.0f / static_cast<float>(n - 1);
    if (upper.x == lower.x) {
        for (int32_t i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) * step;
            out[i] = {upper.x, upper.y + (lower.y - upper.y) * t};
        }
    } else {
        // The control point lies midway between the ends, d below the upper one but at most
        // kMaxSag below the lower one. For ends (0, 0) and (300, 0) it is (150, 60), and the
        // curve's deepest point is at y 30.
        const vec2 control{(upper.x + lower.x) / 2, std::min(upper.y + d, lower.y + kMaxSag)};
        float t = 0;
        for (int32_t i = 0; i < n; ++i, t += step) {
            const float u = 1 - t;
            out[i] = {u * u * upper.x + 2 * u * t * control.x + t * t * lower.x,
                      u * u * upper.y + 2 * u * t * control.y + t * t * lower.y};
        }
    }
    return optimizePath(out, n, kThinDistance, kThinTolerance);
}

AM_Rect pathBounds(const vec2* points, int32_t count, float margin) {
    if (count <= 0) return {};
    float x0 = points[0].x;
    float y0 = points[0].y;
    float x1 = x0;
    float y1 = y0;
    for (int32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, points[i].x);
        y0 = std::min(y0, points[i].y);
        x1 = std::max(x1, points[i].x);
        y1 = std::max(y1, points[i].y);
    }
    // For x from 10.2 to 20.7 and a margin of 8, the left edge is 2 and the width 11 + 16 = 27.
    return {std::floor(x0) - margin, std::floor(y0) - margin, std::ceil(x1 - x0) + 2 * margin,
            std::ceil(y1 - y0) + 2 * margin};
}

bool visibleSegmentRange(const AM_Rect& area, const vec2* points, int32_t count, int32_t& first,
                         int32_t& last) {
    const float left = area.x - kVisibleMargin;
    const float top = area.y - kVisibleMargin;
    // left already lies one margin outside, hence twice the margin here: x 100 and width 50 give
    // 80 to 170.
    const float right = left + area.width + 2 * kVisibleMargin;
    const float bottom = top + area.height + 2 * kVisibleMargin;
    int32_t f = -1;
    int32_t l = -1;
    for (int32_t k = 0; k + 1 < count; ++k) {
        if (!segmentMeets(points[k], points[k + 1], left, top, right, bottom)) continue;
        if (f < 0) f = k;
        // Overwritten by each later hit, so the range also takes in segments between two hits that
        // don't meet the area themselves.
        l = k + 1;
    }
    if (f < 0) return false;
    // With 10 points and hits on segments 3 to 5, f is 3 and l is 6, which widens to 2 and 7.
    // Without a hit, first and last are left untouched.
    first = f > 0 ? f - 1 : f;
    last = l < count - 1 ? l + 1 : l;
    return true;
}

bool bodyPassesNear(const vec2* points, int32_t count, vec2 point, float reach) {
    // With fewer than four points there is no segment between the first and the last, and the
    // answer is false.
    for (int32_t k = 1; k + 2 < count; ++k)
        if (distanceToSegment(point, points[k], points[k + 1]) < reach) return true;
    return false;
}

} // namespace AM_WireGeometry
