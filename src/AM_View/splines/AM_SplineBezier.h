#pragma once

#include "AM_View/draw/AM_CurveGeometry.h"

// The point of a cubic Bezier segment at curve parameter t (t outside [0, 1] extrapolates). [any thread]
inline vec2 bezierPointAt(const BezierSegment& s, float t) {
    const float u = 1 - t;
    const float a = u * u * u;
    const float b = 3 * u * u * t;
    const float c = 3 * u * t * t;
    const float d = t * t * t;
    return {a * s.p[0].x + b * s.p[1].x + c * s.p[2].x + d * s.p[3].x,
            a * s.p[0].y + b * s.p[1].y + c * s.p[2].y + d * s.p[3].y};
}
