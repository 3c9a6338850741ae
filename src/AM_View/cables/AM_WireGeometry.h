#pragma once

#include <cstdint>

#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/draw/AM_Rect.h"

// The shape of a patch cable: a polyline that hangs from its upper end to its lower end, the rectangle a
// repaint of it must cover, and the part of it near a dirty rectangle. [any thread] (pure functions)
namespace AM_WireGeometry {

constexpr int32_t kMinPoints = 16;
constexpr int32_t kMaxPoints = 64;
// How far a cable sags below its lower end at most.
constexpr float kMaxSag = 60;
// The margin of an input's repaint rectangle around its path.
constexpr float kRepaintMargin = 8;

// The cable from `start` to `end` into `out` (room for kMaxPoints), running from the upper end to the
// lower one: 16 to 64 points (a tenth of the distance) on a quadratic Bezier curve that sags up to 60
// pixels below the lower end, or on the straight line when both ends share an x; then thinned. Returns
// the number of points kept.
int32_t computeWirePath(vec2 start, vec2 end, vec2* out);
// The number of points before thinning for ends `distance` apart.
int32_t pointCountFor(float distance);
// The path's bounds grown by `margin` on every side, on whole pixels (floor of the smallest coordinates,
// ceiling of the extent).
AM_Rect pathBounds(const vec2* points, int32_t count, float margin);
// The points near `area` (grown by 20 pixels): the first and last index of the segments that meet it,
// widened by one point on each side where there is one. False when no segment meets it.
bool visibleSegmentRange(const AM_Rect& area, const vec2* points, int32_t count, int32_t& first,
                         int32_t& last);
// Whether the body of the cable `points` (every segment but the first and the last, which run into the
// plugs) passes closer than `reach` to `point`.
bool bodyPassesNear(const vec2* points, int32_t count, vec2 point, float reach);

} // namespace AM_WireGeometry
