// The multi-stage editor's pointer: hit tests, the press that picks a drag mode, the drags, the release and
// the double click that zooms to fit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/envelopes/AM_View_MultiStage.h"
#include "AudioModulesFrame/base/AM_Debug.h"

using AM_ViewInput::kAlt;
using AM_ViewInput::kControl;
using AM_ViewInput::kSecondary;
using AM_ViewInput::kShift;

namespace {

// A press this close to a dot (squared pixels) takes it.
constexpr float kMultiStagePointReach = 59;
// Without a minimum height a level stretch of the curve would span a box of no height, which is
// nearly impossible to hit.
constexpr float kMultiStageMinimumBox = 5;
// Measured in pixels to either side of a loop handle, horizontally only, since the loop bar's
// height has already been checked by then.
constexpr float kMultiStageLoopReach = 8;
// Horizontal distance in pixels at which the level drag picks up a point, whatever the pointer's
// height.
constexpr float kMultiStageLevelReach = 6;

// The edges count as inside. A rectangle of zero width is treated as not laid out and can't be
// hit, even at its own corner.
bool multiStageInside(const AM_Rect& r, AM_Point p) {
    return r.width > 0 && p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// Whether `p` lies in the box that the samples `a` and `b` span, at least 5 pixels high.
bool multiStageInBox(vec2 a, vec2 b, AM_Point p) {
    float top = std::min(a.y, b.y);
    float height = std::fabs(a.y - b.y);
    // A flat stretch at y 100 becomes a box from 97.5 to 102.5.
    if (height < kMultiStageMinimumBox) {
        top -= kMultiStageMinimumBox / 2;
        height = kMultiStageMinimumBox;
    }
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= top && p.y <= top + height;
}

} // namespace

// ---- Hit tests

int32_t AM_View_MultiStage::hitPoint(AM_Point point) const {
    const MsegEnvelope& envelope = current();
    int32_t nearest = -1;
    float best = kMultiStagePointReach;
    // An envelope of n segments has n + 1 points, hence the inclusive bound here and in dragLevel.
    for (int32_t k = 0; k <= envelope.numSegments; ++k) {
        const float dx = timeToX(envelope.points[k].time) - point.x;
        const float dy = levelToY(envelope.points[k].level) - point.y;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    return nearest;
}

// Returns the segment whose drawn curve passes under the pointer, or -1. The time range rules out
// most segments cheaply, then the curve is sampled in screen coordinates and each pair of
// neighbouring samples is tested as a box.
int32_t AM_View_MultiStage::hitSegment(AM_Point point) const {
    const MsegEnvelope& envelope = current();
    const float t = xToTime(point.x);
    for (int32_t k = 0; k < envelope.numSegments; ++k) {
        const MsegPoint& s = envelope.points[k];
        const MsegPoint& e = envelope.points[k + 1];
        // Both ends are inclusive, so a press exactly on a shared point can match either
        // neighbour, and the earlier one is tried first.
        if (t < s.time || t > e.time) continue;
        const BezierSegment curve =
            AM_Mseg::segmentCurve({s.time, s.level}, {e.time, e.level}, s.sCurve, s.bend);
        const auto screen = [this, &curve](float u) {
            const vec2 v = AM_Mseg::curvePoint(curve, u);
            return vec2{timeToX(v.x), levelToY(v.y)};
        };
        // Two chains of samples, a tenth apart, so that no box spans more than a fifth of the segment.
        for (int32_t chain = 0; chain < 2; ++chain) {
            // The first chain samples at 0, 0.2 up to 1 and makes five boxes; the second samples
            // at 0.1, 0.3 up to 0.9 and makes four, which straddle the joints of the first.
            const float first = chain == 0 ? 0.0f : 0.1f;
            const int32_t boxes = chain == 0 ? 5 : 4;
            vec2 previous = screen(first);
            for (int32_t i = 1; i <= boxes; ++i) {
                const vec2 next = screen(first + 0.2f * static_cast<float>(i));
                if (multiStageInBox(previous, next, point)) return k;
                previous = next;
            }
        }
    }
    return -1;
}

// ---- Press

bool AM_View_MultiStage::mouseDown(AM_Point point, uint32_t modifiers) {
    if (!hasArea()) return false;
    reference = point;
    // A position no pointer reaches, so the first mouseDrag is not taken for a repeat of the last
    // one.
    lastDrag = {-1e9f, -1e9f};
    // Tells mouseUp a click on a segment from a drag; dragShape sets it.
    moved = false;
    dragMode = kDragNone;
    const AM_Rect& b = getBounds();
    // The bottom 14 and top 10 pixels belong to the tools and the loop, even where a point lies
    // there. With bounds from 0 to 200, y 190 goes to the tools and y 5 to the loop.
    if (point.y > b.y + b.height - 14) return pressToolStrip(point);
    if (point.y < b.y + 10) return pressLoopBar(point);
    // A hit that opened the menu, or that Alt could not erase, leaves the mode at none, so no drag
    // follows.
    if (pressPoint(point, modifiers)) return dragMode != kDragNone;
    hoverPoint = -1;
    const bool alt = (modifiers & kAlt) != 0;
    if (alt) {
        // A full envelope ignores the press before an undo step is opened.
        if (current().numSegments < MsegEnvelope::kMaxSegments) {
            beginEditUndo();
            AM_Mseg::insertPoint(editEnvelope(currentEnvelope), xToTime(point.x), yToLevel(point.y));
            sendCurrent();
        }
        return false;
    }
    // Tried before the secondary button is looked at, so the envelope menu opens only away from
    // the curve.
    if (pressSegment(point, modifiers)) return true;
    if ((modifiers & kSecondary) != 0) {
        openEnvelopeMenu(point);
        return false;
    }
    // Zooming changes the view and not the envelope, so no undo step is opened.
    dragMode = kDragZoom;
    return true;
}

bool AM_View_MultiStage::pressToolStrip(AM_Point point) {
    for (int32_t t = 0; t < 3; ++t) {
        if (!multiStageInside(iconRects[static_cast<std::size_t>(t)], point)) continue;
        // The chosen tool is stored with the envelope's settings, so switching it is undoable and
        // has to be sent like an edit.
        beginEditUndo();
        tool = t;
        storeSettings();
        sendCurrent();
        break;
    }
    return false;
}

// Picks the loop handle under the pointer. A press that misses both still returns true, but with
// no mode set the following drag and release leave the envelope alone.
bool AM_View_MultiStage::pressLoopBar(AM_Point point) {
    const MsegEnvelope& envelope = current();
    const float xs = timeToX(envelope.points[envelope.loopStart].time);
    const float xe = timeToX(envelope.points[envelope.loopEnd].time);
    // The handles sit 3 pixels outside the loop, at xs - 3 and xe + 3, and overlap when start and
    // end are the same point. With both at x 100, a press at 104 is within 8 of the start handle
    // at 97, but being right of 100 it takes the end.
    if (std::fabs(point.x - (xs - 3)) <= kMultiStageLoopReach)
        dragMode = envelope.loopStart == envelope.loopEnd && point.x > xs ? kDragLoopEnd : kDragLoopStart;
    else if (std::fabs(point.x - (xe + 3)) <= kMultiStageLoopReach)
        dragMode = kDragLoopEnd;
    if (dragMode != kDragNone) beginEditUndo();
    redraw();
    return true;
}

// True when a point was hit (the press ends here, dragging when a drag mode was set).
bool AM_View_MultiStage::pressPoint(AM_Point point, uint32_t modifiers) {
    const int32_t j = hitPoint(point);
    if (j < 0) return false;
    hoverPoint = j;
    const MsegEnvelope& envelope = current();
    // The offset from pointer to dot, added back in dragPoint so that the point doesn't jump to
    // the pointer. A dot at x 100 pressed at 97 gives 3.
    grab = {timeToX(envelope.points[j].time) - point.x, levelToY(envelope.points[j].level) - point.y};
    if ((modifiers & kSecondary) != 0) {
        // Must be set before the menu opens, since both the menu's items and its commands go by
        // this index.
        menuPoint = j;
        openPointMenu(point);
        return true;
    }
    if ((modifiers & kAlt) != 0) {
        hoverPoint = -1;
        // The last segment is kept. The press still counts as a hit, as otherwise mouseDown would
        // go on and insert a point at the same place.
        if (envelope.numSegments < 2) return true;
        beginEditUndo();
        AM_Mseg::removePoint(editEnvelope(currentEnvelope), j);
        sendCurrent();
        // Keeps the erasing going: further points the pointer passes over are removed by dragErase
        // within the same undo step.
        dragMode = kDragErase;
        return true;
    }
    noSnap = (modifiers & kShift) != 0;
    const bool ctrl = (modifiers & kControl) != 0;
    // Control swaps the two modes. Tools 0 and 1 move the point and paint levels with Control;
    // tool 2 paints levels and moves the point with Control.
    dragMode = (tool <= 1 && !ctrl) || (tool == 2 && ctrl) ? kDragPoint : kDragLevel;
    beginEditUndo();
    redraw();
    return true;
}

bool AM_View_MultiStage::pressSegment(AM_Point point, uint32_t modifiers) {
    const int32_t s = hitSegment(point);
    if (s < 0) return false;
    hoverSegment = s;
    dragMode = kDragShape;
    beginEditUndo();
    MsegPoint& p = editEnvelope(currentEnvelope).points[s];
    // The drag starts from one form of curvature: the weaker of the two is cleared. With sCurve
    // 0.2 and bend -0.5 the sCurve goes; on a tie it goes too.
    if (std::fabs(p.sCurve) <= std::fabs(p.bend))
        p.sCurve = 0;
    else
        p.bend = 0;
    // The running values for dragShape, taken after the clearing above so that the cleared one
    // starts from 0.
    startSCurve = p.sCurve;
    startBend = p.bend;
    allSegments = (modifiers & kControl) != 0;
    redraw();
    return true;
}

// ---- Drags

void AM_View_MultiStage::mouseDrag(int32_t, float, float, AM_Point point) {
    if (point == lastDrag) return;
    lastDrag = point;
    dragTo(point, true);
}

// Runs one step of the current drag and sends the envelope only if it differs from the copy taken
// before. With notify false the change stays unsent.
void AM_View_MultiStage::dragTo(AM_Point point, bool notify) {
    const MsegEnvelope before = current();
    switch (dragMode) {
    case kDragPoint:
        dragPoint(point);
        break;
    case kDragZoom:
        dragZoom(point);
        // Only the view has moved, so the comparison below is skipped.
        return;
    case kDragShape:
        dragShape(point);
        break;
    case kDragLevel:
        dragLevel(point);
        break;
    case kDragErase:
        dragErase(point);
        break;
    case kDragLoopStart:
    case kDragLoopEnd:
        dragLoop(point);
        break;
    default:
        return;
    }
    // Bit for bit: at worst a difference in padding sends the same envelope once more.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    if (notify && std::memcmp(&before, &current(), sizeof before) != 0) sendCurrent();
}

// Moves the hovered point to the pointer. The order matters: first the pointer gives level and
// time, then snapping, then the neighbours' limits, so a grid position can't push a point past its
// neighbour.
void AM_View_MultiStage::dragPoint(AM_Point point) {
    MsegEnvelope& envelope = editEnvelope(currentEnvelope);
    const int32_t j = hoverPoint;
    const int32_t n = envelope.numSegments;
    if (j < 0 || j > n) return;
    const AM_Rect a = envelopeArea();
    // Screen y grows downwards while level grows upwards. In an area 200 high, a dot 50 pixels
    // below the top gives (200 - 50) / 200 = 0.75.
    float level = std::clamp((a.height - (point.y + grab.y - a.y)) / a.height, 0.0f, 1.0f);
    float time =
        std::clamp((point.x + grab.x - a.x) / a.width * timeSpan + timeOffset, 0.0f, MsegEnvelope::kMaxTime);
    if (!noSnap) {
        time = AM_Mseg::snapTime(time, snapUnit);
        level = AM_Mseg::snapLevel(level, snapValue);
    }
    // The first point is pinned to time 0; only its level can be dragged.
    if (j == 0) {
        time = 0;
    } else {
        time = std::max(time, envelope.points[j - 1].time);
        // Tool 1 may go past the next point because the later points move along with it. The last
        // point has no right neighbour to respect.
        if (tool != 1 && j < n) time = std::min(time, envelope.points[j + 1].time);
    }
    MsegPoint& p = envelope.points[j];
    if (time == p.time && level == p.level) return;
    // Scrolls the view just far enough to keep the point visible: with offset 0 and span 8, a time
    // of 9 moves the offset to 1.
    if (time > timeOffset + timeSpan) timeOffset = time - timeSpan;
    if (time < timeOffset) timeOffset = time;
    // Taken before the point's own time changes, as it is the distance the later points have to
    // move.
    const float shift = time - p.time;
    p.level = level;
    if (tool != 1) {
        p.time = time;
        return;
    }
    // Starts at j, so the dragged point gets its new time here as well. Points that would pass the
    // maximum gather there, which keeps the times in order.
    for (int32_t k = j; k <= n; ++k)
        envelope.points[k].time = std::min(envelope.points[k].time + shift, MsegEnvelope::kMaxTime);
}

// Vertical movement changes the span and horizontal movement scrolls. Both work on viewStart and
// viewSpan, and alignView is called once they are final.
void AM_View_MultiStage::dragZoom(AM_Point point) {
    const AM_Rect a = envelopeArea();
    const float dx = reference.x - point.x;
    const float dy = reference.y - point.y;
    // Four pixels make one step of a quarter: a dy of 10 gives 2.5, cut to 2, hence 0.5. Smaller
    // movements give 0 and add up, because reference.y moves on only when the span changes.
    const float step = std::trunc(dy * 0.25f) * 0.25f;
    const float span = std::clamp(viewSpan + step, 1.0f, MsegEnvelope::kMaxTime);
    if (span != viewSpan) {
        // The time under the pointer stays put.
        viewStart += (a.x - point.x) * (span - viewSpan) / a.width;
        // Changed only after the line above has used the old span. With the pointer in the middle,
        // going from 8 to 4 moves the start by 2.
        viewSpan = span;
        reference.y = point.y;
    }
    // The upper limit uses the new span, so the view can't run past the maximum time.
    viewStart = std::clamp(viewStart + viewSpan * dx / a.width, 0.0f, MsegEnvelope::kMaxTime - viewSpan);
    reference.x = point.x;
    alignView();
    redraw();
}

void AM_View_MultiStage::dragShape(AM_Point point) {
    const float dx = reference.x - point.x;
    const float dy = reference.y - point.y;
    // Without vertical movement the reference stays where it is, so sideways movement is not lost
    // but counts with the next vertical step.
    if (dy == 0 || hoverSegment < 0) return;
    // A hundred pixels change the value by 1. The sum itself is clamped, so reversing at a limit
    // takes effect at once.
    startSCurve = std::clamp(startSCurve + dx * 0.01f, -1.0f, 1.0f);
    startBend = std::clamp(startBend + dy * 0.01f, -1.0f, 1.0f);
    MsegEnvelope& envelope = editEnvelope(currentEnvelope);
    for (int32_t k = 0; k < envelope.numSegments; ++k) {
        if (k != hoverSegment && !allSegments) continue;
        envelope.points[k].sCurve = startSCurve;
        envelope.points[k].bend = startBend;
    }
    moved = true;
    reference = point;
}

// Paints levels: whichever point lies within reach of the pointer's x takes its level, so one
// sweep can set many. The hovered point, the grab offset and the snaps play no part.
void AM_View_MultiStage::dragLevel(AM_Point point) {
    MsegEnvelope& envelope = editEnvelope(currentEnvelope);
    // Later matches overwrite earlier ones, so of several points in reach the highest index wins.
    int32_t found = -1;
    for (int32_t k = 0; k <= envelope.numSegments; ++k)
        if (std::fabs(timeToX(envelope.points[k].time) - point.x) <= kMultiStageLevelReach) found = k;
    if (found >= 0) envelope.points[found].level = std::clamp(yToLevel(point.y), 0.0f, 1.0f);
}

void AM_View_MultiStage::dragErase(AM_Point point) {
    const int32_t j = hitPoint(point);
    // The first point is spared, and so is a miss, which is -1.
    if (j > 0) AM_Mseg::removePoint(editEnvelope(currentEnvelope), j);
}

// Moves a loop end to a point the pointer has passed. With points at times 0 to 5 and a loop from
// 1 to 5, dragging the start right to 3.4 finds 3 as the last point before it; dragging back left
// to 1.5 finds 2 as the first one after it.
void AM_View_MultiStage::dragLoop(AM_Point point) {
    MsegEnvelope& envelope = editEnvelope(currentEnvelope);
    const float t = xToTime(point.x);
    // Compares with the previous drag position, which is why the reference is renewed on each
    // call.
    const bool right = point.x >= reference.x;
    const auto below = [&envelope, t](int32_t from, int32_t to) {
        for (int32_t k = from; k >= to; --k)
            if (envelope.points[k].time < t) return k;
        return -1;
    };
    const auto above = [&envelope, t](int32_t from, int32_t to) {
        for (int32_t k = from; k <= to; ++k)
            if (envelope.points[k].time > t) return k;
        return -1;
    };
    int32_t k = -1;
    if (dragMode == kDragLoopStart) {
        // The search ranges exclude the current position, so the handle moves only in the
        // pointer's direction. They stop at the other end of the loop, so start and end may meet
        // but not cross.
        k = right ? below(envelope.loopEnd, envelope.loopStart + 1) : above(0, envelope.loopStart - 1);
        if (k >= 0) envelope.loopStart = k;
    } else {
        k = right ? below(envelope.numSegments, envelope.loopEnd + 1)
                  : above(envelope.loopStart, envelope.loopEnd - 1);
        if (k >= 0) envelope.loopEnd = k;
    }
    reference = point;
    redraw();
}

// ---- Release and double click

void AM_View_MultiStage::mouseUp(AM_Point) {
    hoverPoint = -1;
    AM_STD::debugPrint("void AM_View_MultiStage::mouseUp ( AM_Point *inPoint )");
    AM_STD::debugPrintf("mode %d", dragMode);
    AM_STD::debugPrintf("didMouse %d", moved ? 1 : 0);
    const int32_t mode = dragMode;
    // A click that didn't drag straightens the segment. It has to run before hoverSegment is
    // cleared, because it goes by that index.
    if (mode == kDragShape && !moved) straightenSegments();
    hoverSegment = -1;
    dragMode = kDragNone;
    // A zoom or a press that started nothing changed no record.
    if (mode != kDragNone && mode != kDragZoom) sendCurrent();
    redraw();
}

// Acts on the pressed segment, or on all of them when Control was held at the press.
void AM_View_MultiStage::straightenSegments() {
    MsegEnvelope& envelope = editEnvelope(currentEnvelope);
    for (int32_t k = 0; k < envelope.numSegments; ++k) {
        if (k != hoverSegment && !allSegments) continue;
        envelope.points[k].sCurve = 0;
        envelope.points[k].bend = 0;
    }
}

void AM_View_MultiStage::doubleClick(AM_Point, uint32_t) {
    const MsegEnvelope& envelope = current();
    // Rounds the last point's time up to a whole number and shows at least 4: an end at 6.3 gives
    // a span of 7, one at 2.5 gives 4.
    setView(0, std::max(std::ceil(envelope.points[envelope.numSegments].time), 4.0f));
}
