// The unordered spline editor's hit test and mouse handling: points, handles, the curve and the
// selection rectangle.
#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/splines/AM_SplineBezier.h"
#include "AM_View/splines/AM_UnorderedSplineEditor.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// Pixels within which a press hits a point or a handle, and the curve.
constexpr float kUnoHitRadius = 10;
// Also the amount by which a segment's box is extended up and down before the distance is
// measured.
constexpr float kUnoCurveReach = 5;
constexpr int32_t kUnoCurveSamples = 63;

float unoDistance(AM_Point a, AM_Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool unoInside(AM_Point p, float left, float top, float right, float bottom) {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

} // namespace

bool AM_UnorderedSplineEditor::handlesShownFor(const SplinePoint& p) const {
    return handleVisibility == 0 || (handleVisibility == 1 && p.selected != 0);
}

// Unlike hitPoints, this takes the last handle within reach, not the nearest. The outgoing handles
// are tested second, so one of them wins over an incoming handle at the same place. hitPoint
// changes only on a hit.
int32_t AM_UnorderedSplineEditor::hitHandles(AM_Point point, AM_Point inCurve) {
    int32_t mode = kNoDrag;
    const int32_t count = points.getCount();
    for (int32_t i = 1; i < count; ++i)
        if (handlesShownFor(points.point(i)) &&
            unoDistance(point, handlePosition(i, false, true)) < kUnoHitRadius) {
            hitPoint = i;
            mode = kInHandle;
        }
    for (int32_t i = 0; i + 1 < count; ++i)
        if (handlesShownFor(points.point(i)) &&
            unoDistance(point, handlePosition(i, true, true)) < kUnoHitRadius) {
            hitPoint = i;
            mode = kOutHandle;
        }
    if (mode == kNoDrag) {
        AM_STD::debugPrintf("no hit at %f %f", static_cast<double>(inCurve.x),
                            static_cast<double>(inCurve.y));
        return mode;
    }
    const SplinePoint& p = points.point(hitPoint);
    AM_STD::debugPrintf("found knot %d - %f %f = %f %f", p.id, static_cast<double>(p.x),
                        static_cast<double>(p.y), static_cast<double>(inCurve.x),
                        static_cast<double>(inCurve.y));
    return mode;
}

int32_t AM_UnorderedSplineEditor::hitPoints(AM_Point point, AM_Point inCurve) {
    AM_STD::debugPrintf("rectWithPoints.pointInside(inPoint)");
    // The radius is the starting best distance and the comparison is strict: a point exactly 10
    // pixels away is no hit, and of two equally near points the one with the lower index is kept.
    float best = kUnoHitRadius;
    int32_t found = -1;
    const float extent = extentOr(0);
    for (int32_t i = 0; i < points.getCount(); ++i) {
        const float d = unoDistance(point, curveToScreen({points.point(i).x, points.point(i).y}, extent));
        if (d < best) {
            best = d;
            found = i;
        }
    }
    if (found < 0) {
        AM_STD::debugPrintf("no hit at %f %f", static_cast<double>(inCurve.x),
                            static_cast<double>(inCurve.y));
        return kNoDrag;
    }
    hitPoint = found;
    const SplinePoint& p = points.point(found);
    AM_STD::debugPrintf("found point %d - %f %f = %f %f", p.id, static_cast<double>(p.x),
                        static_cast<double>(p.y), static_cast<double>(inCurve.x),
                        static_cast<double>(inCurve.y));
    return kPoint;
}

// Tests each segment in two ways, first at the pointer's x and then by sampling along the curve.
// Both share one best distance, so a later segment or sample replaces an earlier one only when it
// is strictly nearer, and curveFrom, curveTo and curveT always describe the same hit.
int32_t AM_UnorderedSplineEditor::hitCurve(AM_Point point) {
    int32_t order[SplinePointList::kMaxPoints];
    const int32_t count = points.sortedByX(order);
    float best = kUnoCurveReach;
    for (int32_t k = 0; k + 1 < count; ++k) {
        const int32_t i = order[k];
        const int32_t j = order[k + 1];
        const BezierSegment s = segmentBetween(i, j, true);
        const float left = std::min(s.p[0].x, s.p[3].x);
        const float right = std::max(s.p[0].x, s.p[3].x);
        const float top = std::min(s.p[0].y, s.p[3].y) - kUnoCurveReach;
        const float bottom = std::max(s.p[0].y, s.p[3].y) + kUnoCurveReach;
        const auto take = [&](float t, float d) {
            best = d;
            curveFrom = points.point(i).id;
            curveTo = points.point(j).id;
            curveT = t;
        };
        if (unoInside(point, left, top, right, bottom)) {
            AM_STD::debugPrintf("SplineBounds.pointInside( inPoint ) %d", k);
            AM_STD::debugPrintf("Indices: %d %d", i, j);
            // This measures straight up or down to the curve, which suits flat pieces. On a steep
            // one it overstates the distance: at a slope of 10, a pointer one pixel to the side is
            // 10 pixels away vertically and would miss the reach of 5.
            const float t = solveBezierTForX(s, point.x, -1);
            const float d = unoDistance(point, bezierPointAt(s, t));
            if (d < best) {
                AM_STD::debugPrintf("dist < 5.f %d", k);
                take(t, d);
            }
        }
        // The sampling pass covers those steep pieces. The box grows by 3 pixels on each side
        // because a vertical segment has no width, and a press just beside it would otherwise be
        // left out.
        if (!unoInside(point, left - 3, top, right + 3, bottom)) continue;
        AM_STD::debugPrintf("Vertical SplineBounds.pointInside( inPoint ) %d", k);
        AM_STD::debugPrintf("Indices: %d %d", i, j);
        for (int32_t n = 0; n <= kUnoCurveSamples; ++n) {
            // 64 samples, with t running from 0 to 1 inclusive, so both end points are among them.
            const float t = static_cast<float>(n) / kUnoCurveSamples;
            const float d = unoDistance(point, bezierPointAt(s, t));
            if (d >= best) continue;
            AM_STD::debugPrintf("vertical dist < 5.f %d t = %f", k, static_cast<double>(t));
            take(t, d);
        }
    }
    return best < kUnoCurveReach ? kCurve : kNoDrag;
}

int32_t AM_UnorderedSplineEditor::hitTest(AM_Point point) {
    const AM_Rect plot = plotRect();
    // The plot is extended by 5 pixels on each side so that points on its edge can still be caught
    // from just outside.
    if (!unoInside(point, plot.x - 5, plot.y - 5, plot.x + plot.width + 5, plot.y + plot.height + 5))
        return kNoDrag;
    const AM_Point inCurve = screenToCurve(point, 0);
    // The order sets the priority where things overlap: a handle in reach wins over a point, and a
    // point over the curve. Handles are tried only while they are shown.
    if (showHandles && handleVisibility != 2)
        if (const int32_t mode = hitHandles(point, inCurve); mode != kNoDrag) return mode;
    if (const int32_t mode = hitPoints(point, inCurve); mode != kNoDrag) return mode;
    return hitCurve(point);
}

// A plain press on a point that is already selected changes nothing, so that a group can be
// dragged by any of its points. A plain press on an unselected point makes it the only selection;
// with Shift the press toggles that point alone.
void AM_UnorderedSplineEditor::selectOnPress(bool shift) {
    SplinePoint& hit = points.point(hitPoint);
    if (hit.selected == 0) {
        if (!shift)
            for (int32_t i = 0; i < points.getCount(); ++i)
                points.point(i).selected = 0;
        hit.selected = 1;
    } else if (shift) {
        hit.selected = 0;
    }
}

bool AM_UnorderedSplineEditor::startRectangle(AM_Point point, uint32_t modifiers) {
    const AM_Rect& b = getBounds();
    const bool shift = (modifiers & AM_ViewInput::kShift) != 0;
    const bool control = (modifiers & AM_ViewInput::kControl) != 0;
    // Within 2 pixels of the border no rectangle starts: the selection is cleared whatever the
    // modifiers, and false is returned with the drag mode still kNoDrag.
    if (!unoInside(point, b.x + 2, b.y + 2, b.x + b.width - 2, b.y + b.height - 2)) {
        for (int32_t i = 0; i < points.getCount(); ++i)
            points.point(i).selected = 0;
        redraw();
        return false;
    }
    selectMode = control ? (shift ? kSelectToggle : kSelectRemove) : kSelectAdd;
    if (!shift && !control)
        for (int32_t i = 0; i < points.getCount(); ++i)
            points.point(i).selected = 0;
    // The copy is taken after a plain press has cleared the selection, so the rectangle then
    // starts from nothing; with a modifier it starts from the existing selection.
    dragBackup.copyFrom(points);
    dragMode = kRectangle;
    return true;
}

bool AM_UnorderedSplineEditor::mouseDown(AM_Point point, uint32_t modifiers) {
    dragStartScreen = point;
    pointer = point;
    dragStartCurve = screenToCurve(point, 0);
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        openMenu(point);
        return true;
    }
    dragMode = hitTest(point);
    if (dragMode == kNoDrag) return startRectangle(point, modifiers);
    if (dragMode == kPoint) selectOnPress((modifiers & AM_ViewInput::kShift) != 0);
    if (dragMode == kCurve) applyTool(curveFrom, curveTo);
    // Copied after the selection and the tool have acted, so the drag starts from their result and
    // restoring the copy does not undo the press.
    dragBackup.copyFrom(points);
    redraw();
    return true;
}

void AM_UnorderedSplineEditor::selectInRectangle(AM_Point to) {
    const AM_Rect plot = plotRect();
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow; a control less than 20 pixels wide or high has a plot of negative size.
    const auto cut = [](float v, float lo, float hi) { return std::clamp(v, lo, std::max(lo, hi)); };
    const AM_Point a{cut(std::min(dragStartScreen.x, to.x), plot.x, plot.x + plot.width),
                     cut(std::min(dragStartScreen.y, to.y), plot.y, plot.y + plot.height)};
    const AM_Point b{cut(std::max(dragStartScreen.x, to.x), plot.x, plot.x + plot.width),
                     cut(std::max(dragStartScreen.y, to.y), plot.y, plot.y + plot.height)};
    // Pixels count downwards and curve values upwards, so the lower left corner takes the larger
    // screen y. Together the two corners give rising limits in both directions for unoInside.
    const AM_Point lowLeft = screenToCurve({a.x, b.y}, 0);
    const AM_Point highRight = screenToCurve({b.x, a.y}, 0);
    for (int32_t i = 0; i < points.getCount(); ++i) {
        SplinePoint& p = points.point(i);
        if (!unoInside({p.x, p.y}, lowLeft.x, lowLeft.y, highRight.x, highRight.y)) continue;
        if (selectMode == kSelectAdd) p.selected = 1;
        if (selectMode == kSelectToggle) p.selected = p.selected != 0 ? 0 : 1;
        if (selectMode == kSelectRemove) p.selected = 0;
    }
}

void AM_UnorderedSplineEditor::mouseDrag(int32_t, float, float, AM_Point point) {
    pointer = point;
    switch (dragMode) {
    case kPoint: {
        // Each event starts again from the copy made at the press and applies the whole travel
        // since then, so moves do not add up. Restoring comes before screenToCurve because that
        // call uses the current extent, which moved points could have changed.
        points.copyFrom(dragBackup);
        const AM_Point c = screenToCurve(point, 0);
        const float dx = c.x - dragStartCurve.x;
        const float dy = c.y - dragStartCurve.y;
        if (dx != 0 || dy != 0) moveSelected(dx, dy);
        break;
    }
    case kInHandle:
    case kOutHandle:
        // No copy is restored here: the handle is set to the pointer's position outright, not
        // moved by a distance.
        setHandle(point, hitPoint, dragMode == kOutHandle, true);
        break;
    case kCurve: {
        points.copyFrom(dragBackup);
        // Scaled so that 100 pixels make 1, the full range of a handle fraction: a drag of 50
        // pixels gives 0.5.
        const float dx = (point.x - dragStartScreen.x) * 0.01f;
        const float dy = (point.y - dragStartScreen.y) * 0.01f;
        if (dx == 0 && dy == 0) break;
        AM_STD::debugPrintf("yay! %f %f", static_cast<double>(dx), static_cast<double>(dy));
        dragCurve(dx, dy, curveFrom, curveTo);
        break;
    }
    case kRectangle:
        // Restoring first also lets points that the rectangle no longer covers return to their
        // earlier state. Without it, toggling would flip a covered point at every event.
        points.copyFrom(dragBackup);
        selectInRectangle(point);
        break;
    default:
        return;
    }
    redraw();
}

void AM_UnorderedSplineEditor::mouseUp(AM_Point) {
    // The pair is cleared before the redraw so that the highlight goes: two equal values match no
    // segment whose ends have different ids.
    if (dragMode == kCurve) curveFrom = curveTo = 0;
    dragMode = kNoDrag;
    redraw();
}

void AM_UnorderedSplineEditor::moveSelected(float dx, float dy) {
    points.moveSelected(dx, dy);
}
