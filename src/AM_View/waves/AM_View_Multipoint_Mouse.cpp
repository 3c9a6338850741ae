// The multi-point editor's pointer: the press that selects, inserts, removes or starts a rubber band, the
// point and shape drags within their limits, freehand drawing of samples, and the release.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/waves/AM_View_Multipoint.h"

using AM_ViewInput::kAlt;
using AM_ViewInput::kControl;
using AM_ViewInput::kSecondary;
using AM_ViewInput::kShift;

namespace {

// Turns presses, drags and releases into selection changes and record edits. mouseDown stores the
// press position and picks the action; each drag then goes through dragTo, and mouseUp runs a last
// step if needed before it resets the drag state. selectionRect has two uses: the rubber band's
// frame, or the pixel range the pointer may cover while points are moved. For that reason the
// selection must be settled before setDragLimits runs, and the rubberBand flag tells which use
// applies.
constexpr float kMultipointShapeStep = 0.01f;

bool multipointInside(const AM_Rect& r, AM_Point p) {
    // All four edges count as inside, which lets a press on the area's border still draw.
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

} // namespace

// ---- Press

bool AM_View_Multipoint::mouseDown(AM_Point point, uint32_t modifiers) {
    // An edit area of no size has nothing to hit (and no width to divide by).
    if (!hasArea()) return false;
    reference = point;
    // The first drag event at the press position is thereby recognised as no movement.
    lastDrag = point;
    rubberBand = false;
    if (mode == AM_MultiPoint::kModeDrawn) return pressDrawn(point, modifiers);
    return pressPoints(point, modifiers);
}

bool AM_View_Multipoint::pressDrawn(AM_Point point, uint32_t modifiers) {
    if ((modifiers & kSecondary) != 0) return openDrawnMenu(point);
    // Alt wins over Ctrl. The mode must be set before pressSampleValue is called, which reads it
    // to decide on zeros.
    dragMode = (modifiers & kAlt) != 0 ? kDrawErase : (modifiers & kControl) != 0 ? kDrawLines : 0;
    // With -1 there is no sample to join to, so a stroke that starts outside the area begins
    // afresh where it enters.
    lastSample = -1;
    const AM_Rect a = editArea();
    if (!multipointInside(a, point)) return true;
    const int32_t k =
        std::clamp(static_cast<int32_t>((point.x - a.x) * (MultiPointWaves::kSamples - 1) / a.width), 0,
                   MultiPointWaves::kSamples - 1);
    waves.values[currentWave][k] = pressSampleValue(point);
    lastSample = k;
    sendSamples();
    return true;
}

float AM_View_Multipoint::pressSampleValue(AM_Point point) const {
    if (dragMode == kDrawErase) return 0;
    const AM_Rect a = editArea();
    const float half = a.height / 2;
    // In an area from y = 5 with height 200 the middle is 105, so a press at y = 55 gives (105 -
    // 55) / 100 = 0.5. Positions beyond the area are held to 1 or -1.
    return std::clamp((a.y + half - point.y) / half, -1.0f, 1.0f);
}

bool AM_View_Multipoint::pressPoints(AM_Point point, uint32_t modifiers) {
    const int32_t hit = hitTest(point);
    if ((modifiers & kSecondary) != 0) return pressPointsMenu(point, modifiers, hit);
    if (hit < 0) {
        // With Shift the old selection stays and the rubber band adds to it.
        if ((modifiers & kShift) == 0) clearSelection();
        rubberBand = true;
        selectionRect = {point.x, point.y, 0, 0};
        redraw();
        return true;
    }
    // A press on the end dot acts on point 0.
    const auto j = static_cast<std::size_t>(pointOfDot(hit));
    if ((modifiers & kShift) != 0) {
        // Shift toggles the point and returns false, without preparing a drag.
        selected[j] = selected[j] != 0 ? 0 : 1;
        redraw();
        return false;
    }
    // Pressing a point that is already selected keeps the whole group, so that it can be dragged
    // together.
    if (selected[j] == 0) selectOnly(static_cast<int32_t>(j));
    // The bits combine: Ctrl and Alt together change both shapes in one drag, and neither leaves
    // 0, a move.
    dragMode =
        ((modifiers & kControl) != 0 ? kDragShapeIn : 0) | ((modifiers & kAlt) != 0 ? kDragShapeOut : 0);
    setDragLimits(point);
    redraw();
    return true;
}

bool AM_View_Multipoint::pressPointsMenu(AM_Point point, uint32_t modifiers, int32_t hit) {
    const AM_Rect a = editArea();
    const int32_t n = curve.numPoints;
    // Converts pixels to curve units. In an area at (5, 5) of 400 by 200, a press at (105, 55)
    // gives x = 0.25 and level -0.5.
    insertAt = {(point.x - a.x) / a.width, (point.y - a.y) / a.height * 2 - 1};
    removeIndex = hit < 0 ? -1 : pointOfDot(hit);
    const bool alt = (modifiers & kAlt) != 0;
    if (alt && hit < 0 && n < MultiPointCurve::kSlots) {
        beginEditUndo(kCurvePort);
        selectOnly(
            AM_MultiPoint::insertPoint(curve, insertAt.x, insertAt.y, currentWave, mode, selected.data()));
        sendPoints();
        invalidateAll();
        return false;
    }
    // The end point stands for point 0, which is never removed.
    if (alt && removeIndex >= 1 && n > MultiPointCurve::kMinPoints) {
        beginEditUndo(kCurvePort);
        // Cleared while the index still names this point, before the curve and the selection go to
        // removePoint.
        selected[static_cast<std::size_t>(removeIndex)] = 0;
        AM_MultiPoint::removePoint(curve, removeIndex, currentWave, selected.data());
        invalidateAll();
        sendPoints();
        return false;
    }
    // Also reached with Alt held when nothing can be inserted or removed, such as on point 0.
    return openPointsMenu(point, hit);
}

void AM_View_Multipoint::setDragLimits(AM_Point point) {
    const AM_Rect a = editArea();
    const int32_t w = currentWave;
    // The limits are offsets from the present position, narrowed by each selected point until all
    // of them can follow.
    float loX = -1;
    float hiX = 1;
    float loY = -2;
    float hiY = 2;
    for (int32_t j = 0; j < curve.numPoints; ++j) {
        if (selected[static_cast<std::size_t>(j)] == 0) continue;
        // Point 0 does not move sideways and must not narrow the horizontal range.
        if (j != 0) {
            // Points at 0.25 and 0.75 leave offsets of -0.25 to 0.25, which in an area 400 pixels
            // wide is 100 pixels either way.
            loX = std::max(loX, -curve.x[w][j]);
            hiX = std::min(hiX, 1 - curve.x[w][j]);
        }
        loY = std::max(loY, -(curve.y[w][j] + 1));
        hiY = std::min(hiY, 1 - curve.y[w][j]);
    }
    // One unit of level is half the height, hence the division by 2 in the vertical terms.
    selectionRect = {point.x + loX * a.width, point.y + loY * a.height / 2, (hiX - loX) * a.width,
                     (hiY - loY) * a.height / 2};
}

// ---- Drag

void AM_View_Multipoint::mouseDrag(int32_t, float, float, AM_Point point) {
    if (point == lastDrag && !rubberBand) return;
    lastDrag = point;
    dragTo(point, true);
}

void AM_View_Multipoint::dragTo(AM_Point point, bool notify) {
    if (!hasArea()) return;
    if (mode == AM_MultiPoint::kModeDrawn) {
        drawSample(point);
        if (notify) sendSamples();
        return;
    }
    if (rubberBand) {
        // Works for a drag in any direction. The extra pixel on each side gives even a plain click
        // a band of 2 by 2 pixels.
        selectionRect = {std::min(point.x, reference.x) - 1, std::min(point.y, reference.y) - 1,
                         std::fabs(reference.x - point.x) + 2, std::fabs(reference.y - point.y) + 2};
        // The band changes no record, so nothing is sent.
        redraw();
        return;
    }
    dragPoints(point);
    if (notify) sendPoints();
    redraw();
}

void AM_View_Multipoint::dragPoints(AM_Point point) {
    const int32_t w = currentWave;
    if (dragMode == 0) {
        const AM_Rect& r = selectionRect;
        // Clamping the pointer rather than each point keeps the group's spacing at the limits. The
        // inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        point.x = std::clamp(point.x, r.x, std::max(r.x, r.x + r.width));
        point.y = std::clamp(point.y, r.y, std::max(r.y, r.y + r.height));
        movePoints(reference.x - point.x, reference.y - point.y);
    } else {
        // Dragging up 30 pixels gives 0.3, so a shape of 0.2 becomes -0.1.
        const float change = (reference.y - point.y) * kMultipointShapeStep;
        for (int32_t j = 0; j < curve.numPoints; ++j) {
            if (selected[static_cast<std::size_t>(j)] == 0) continue;
            if ((dragMode & kDragShapeIn) != 0)
                curve.shapeIn[w][j] = std::clamp(curve.shapeIn[w][j] - change, -1.0f, 1.0f);
            if ((dragMode & kDragShapeOut) != 0)
                curve.shapeOut[w][j] = std::clamp(curve.shapeOut[w][j] - change, -1.0f, 1.0f);
        }
    }
    // Each step is measured from the one before. For a move this is the clamped position, so
    // travel beyond the limits is not added up.
    reference = point;
}

// Moves every selected point once, in index order of the points still to move; a point that passes a
// neighbour changes places with it, and its selection and its pending move go with it.
void AM_View_Multipoint::movePoints(float dx, float dy) {
    const AM_Rect a = editArea();
    const int32_t w = currentWave;
    const int32_t n = curve.numPoints;
    // A copy, because moved points must stay selected while their pending marks are cleared.
    std::array<int32_t, MultiPointCurve::kSlots> pending = selected;
    const auto swap = [this, w, &pending](int32_t p, int32_t q) {
        AM_MultiPoint::swapPoints(curve, p, q, w, selected.data());
        std::swap(pending[static_cast<std::size_t>(p)], pending[static_cast<std::size_t>(q)]);
    };
    // Each round clears one mark, so the loop ends. With points at 0.2 and 0.3 both moving by 0.2,
    // the first reaches 0.4 and swaps past the second; the second's mark is now at the lower
    // index, it moves to 0.5 and swaps back.
    for (;;) {
        int32_t j = 0;
        while (j < n && pending[static_cast<std::size_t>(j)] == 0)
            ++j;
        if (j == n) return;
        pending[static_cast<std::size_t>(j)] = 0;
        // A positive dy is an upward drag, and up means a lower level: 20 pixels in a height of
        // 200 change it by -0.2.
        curve.y[w][j] = std::clamp(curve.y[w][j] - 2 * dy / a.height, -1.0f, 1.0f);
        if (j == 0) continue;
        const float x = curve.x[w][j] - dx / a.width;
        // dx is the old position minus the new, so a negative value moves right and just the
        // right-hand neighbours can be passed.
        if (dx < 0) {
            curve.x[w][j] = std::min(x, 1.0f);
            for (; j + 1 < n && curve.x[w][j] > curve.x[w][j + 1]; ++j)
                swap(j, j + 1);
        } else {
            curve.x[w][j] = std::max(x, 0.0f);
            // Point 0 keeps its place whatever a record holds.
            for (; j - 1 >= 1 && curve.x[w][j] < curve.x[w][j - 1]; --j)
                swap(j, j - 1);
        }
    }
}

void AM_View_Multipoint::drawSample(AM_Point point) {
    const AM_Rect a = editArea();
    // Rounding down matters left of the area: a plain cast would turn -0.5 into sample 0.
    const float position = std::floor((point.x - a.x) * MultiPointWaves::kSamples / a.width);
    // Outside the area nothing is drawn and lastSample stays, so a stroke that comes back in is
    // joined up by a line.
    if (!(position >= 0 && position < MultiPointWaves::kSamples)) return;
    const auto k = static_cast<int32_t>(position);
    float* samples = waves.values[currentWave];
    const float value = pressSampleValue(point);
    samples[k] = value;
    if (lastSample >= 0 && std::abs(k - lastSample) >= 2) {
        // A fast stroke skips samples: the line from the last one fills them.
        const float from = samples[lastSample];
        const int32_t step = k > lastSample ? 1 : -1;
        const auto span = static_cast<float>(k - lastSample);
        // From sample 10 at 0 to sample 14 at 0.8, samples 11 to 13 get 0.2, 0.4 and 0.6. Both
        // ends already hold their values.
        for (int32_t i = lastSample + step; i != k; i += step)
            samples[i] = from + (value - from) * static_cast<float>(i - lastSample) / span;
    }
    // For straight lines the start stays at the press sample, so each drag step draws a line from
    // there.
    if (dragMode != kDrawLines) lastSample = k;
}

// ---- Release

void AM_View_Multipoint::mouseUp(AM_Point point) {
    // Catches movement since the last drag event, and gives a band its final frame even if the
    // pointer never moved.
    if (point != lastDrag || rubberBand) {
        lastDrag = point;
        dragTo(point, true);
    }
    if (rubberBand && mode != AM_MultiPoint::kModeDrawn)
        selectInRubberBand();
    else
        invalidate(currentWave);
    rubberBand = false;
    dragMode = 0;
    redraw();
}

void AM_View_Multipoint::selectInRubberBand() {
    // The end dot is tested too, so a band around it selects point 0. Points outside the band keep
    // their state.
    for (int32_t j = 0; j <= curve.numPoints; ++j)
        if (multipointInside(selectionRect, dotPosition(j)))
            selected[static_cast<std::size_t>(pointOfDot(j))] = 1;
}
