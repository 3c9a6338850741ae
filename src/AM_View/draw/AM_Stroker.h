#pragma once

#include <cstdint>

#include "AM_View/draw/AM_CurveGeometry.h"

// Turns a stroke into a polygon for the fills: the polyline (closed when asked) is simplified (points
// nearer than kMinDistance to the last kept one, or within kTolerance of the line on to the next, are
// dropped), then outlined at half the width with mitred joins and square ends; a closed polyline gives an
// outer and an inner ring separated by kBreakMarker, which the nonzero fill turns into a ring.
// [GUI thread] The work copy and the outline buffer belong to the calling thread and the process.
namespace AM_Stroker {

constexpr float kMinDistance = 0.3f;
constexpr float kTolerance = 0.005f;
// Outlines of more points than this are logged (they are drawn).
constexpr int32_t kLargeOutline = 10000;

struct Outline {
    const AM_Point* points = nullptr;
    int32_t count = 0;           // outline points; 0 when nothing is to be drawn
    int32_t simplifiedCount = 0; // polyline points left after simplification
};

// The outline of `count` points stroked at `width` (user units). Fewer than 2 points left after
// simplification give no outline. An outline that would not fit kStrokeOutlineCapacity points, or a width
// that is not a finite positive number, is refused with a log line. The points are only read. The result
// stays valid until the next outline is built.
Outline outline(const AM_Point* points, int32_t count, float width, bool closed);

} // namespace AM_Stroker
