// The unordered spline editor's curve tools: what a press on the curve between two points does, and what a
// drag from there does, by the tool chosen.
#include <algorithm>
#include <cmath>

#include "AM_View/splines/AM_UnorderedSplineEditor.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

float unoToolUnit(float v) {
    return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

} // namespace

void AM_UnorderedSplineEditor::cutCurve(int32_t i, int32_t j) {
    BezierSegment left;
    BezierSegment right;
    splitBezierSegment(segmentBetween(i, j, true), curveT, left, right);
    const vec2 at = left.p[3];
    normaliseBezierHandles(left);
    normaliseBezierHandles(right);
    SplinePoint& a = points.point(i);
    SplinePoint& b = points.point(j);
    a.outX = left.p[1].x;
    a.outY = left.p[1].y;
    b.inX = right.p[2].x;
    b.inY = right.p[2].y;
    const AM_Point c = screenToCurve(at, 0);
    SplinePoint added;
    added.x = c.x;
    added.y = unoToolUnit(c.y);
    added.inX = left.p[2].x;
    added.inY = left.p[2].y;
    added.outX = right.p[1].x;
    added.outY = right.p[1].y;
    // A full list keeps the reshaped handles but takes no point.
    points.addPoint(added);
}

void AM_UnorderedSplineEditor::applyTool(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= points.getCount() || j >= points.getCount()) return;
    SplinePoint& a = points.point(i);
    SplinePoint& b = points.point(j);
    switch (tool) {
    case kCut:
        cutCurve(i, j);
        break;
    case kL: {
        const float d = ((a.outX + b.inX) / 2 + 1 - (a.outY + b.inY) / 2) / 2;
        a.outX = b.inX = d;
        a.outY = b.inY = 1 - d;
        break;
    }
    case kS: {
        const float f = (a.outX + b.inY) / 2;
        const float g = (a.outY + b.inX) / 2;
        a.outX = f;
        a.outY = g;
        b.inX = g;
        b.inY = f;
        break;
    }
    case kQuadric: {
        const float mx = (a.outX + b.inX) / 2;
        const float my = (a.outY + b.inY) / 2;
        a.outX = b.inX = mx;
        a.outY = b.inY = my;
        break;
    }
    default:
        return;
    }
    redraw();
}

void AM_UnorderedSplineEditor::dragQuadric(float dx, float dy, int32_t i, int32_t j) {
    BezierSegment s = segmentBetween(i, j, true);
    const vec2 mid{(s.p[1].x + s.p[2].x) / 2 + dx * 100, (s.p[1].y + s.p[2].y) / 2 + dy * 100};
    s.p[1] = s.p[2] = mid;
    normaliseBezierHandles(s);
    SplinePoint& a = points.point(i);
    SplinePoint& b = points.point(j);
    a.outX = b.inX = unoToolUnit(s.p[1].x);
    a.outY = b.inY = unoToolUnit(s.p[1].y);
}

// Moves both handles so that the curve point at curveT follows the pointer, all in pixels: the handles
// move by (1 - t) δ and t δ, which moves B(t) by 3 t (1 - t) ((1 - t)^2 + t^2) δ.
void AM_UnorderedSplineEditor::dragCubic(float dx, float dy, int32_t i, int32_t j) {
    const float t = std::clamp(curveT, 0.0f, 1.0f);
    const float gain = 3 * t * (1 - t) * ((1 - t) * (1 - t) + t * t);
    // At the ends the handles cannot move the curve's point.
    if (gain < 1e-3f) return;
    const vec2 delta{dx * 100 / gain, dy * 100 / gain};
    BezierSegment s = segmentBetween(i, j, true);
    s.p[1] = {s.p[1].x + (1 - t) * delta.x, s.p[1].y + (1 - t) * delta.y};
    s.p[2] = {s.p[2].x + t * delta.x, s.p[2].y + t * delta.y};
    normaliseBezierHandles(s);
    SplinePoint& a = points.point(i);
    SplinePoint& b = points.point(j);
    a.outX = s.p[1].x;
    a.outY = s.p[1].y;
    b.inX = s.p[2].x;
    b.inY = s.p[2].y;
}

void AM_UnorderedSplineEditor::dragCurve(float dx, float dy, int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= points.getCount() || j >= points.getCount()) return;
    SplinePoint& a = points.point(i);
    SplinePoint& b = points.point(j);
    switch (tool) {
    case kVertical: {
        const float travel = screenToCurve(pointer, 0).y - dragStartCurve.y;
        a.y = unoToolUnit(a.y + travel);
        b.y = unoToolUnit(b.y + travel);
        return;
    }
    case kL: {
        const float v = unoToolUnit(a.y > b.y ? a.outX - dy : a.outX + dy);
        AM_STD::debugPrintf("curve_Tool_Simple_L %f -> %d %d", static_cast<double>(v), i, j);
        a.outX = b.inX = v;
        a.outY = b.inY = 1 - v;
        return;
    }
    case kS: {
        const float v = unoToolUnit(a.outX + dy);
        a.outX = v;
        a.outY = 1 - v;
        b.inX = 1 - v;
        b.inY = v;
        return;
    }
    case kQuadric:
        dragQuadric(dx, dy, i, j);
        return;
    case kCubic:
        dragCubic(dx, dy, i, j);
        return;
    case kHandles:
        AM_STD::debugPrintf("handles not implemented yet");
        return;
    default:
        return;
    }
}
