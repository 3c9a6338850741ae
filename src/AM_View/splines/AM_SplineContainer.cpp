/*
 * Stores several curves in one flat slot table and finds everything by scanning: the used count, a
 * curve's start and its length are read from the marks in the flag bytes, not from stored
 * counters. The two insert operations shift slots, set the marks and then call relink, which
 * passes each segment's end on to the next one through setStart. removePoint does without relink,
 * because it refuses any removal that would leave a gap in x. Code that writes through slot()
 * bypasses all of this and has to keep the chain and marks intact itself.
 */
#include "AM_View/splines/AM_SplineContainer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "AM_View/splines/AM_SplineBezier.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// NaN fails the comparison and so gives 0; std::min sees only positive values.
float splineUnitClamp(float v) {
    return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

} // namespace

// ---- SplineSegment

void SplineSegment::setBezier(const BezierSegment& b) {
    p0 = b.p[0];
    p1 = b.p[1];
    p2 = b.p[2];
    p3 = b.p[3];
}

vec2 SplineSegment::pointAt(float t) const {
    return bezierPointAt(bezier(), t);
}

// The sideways shift applies to all four points, so the width and the handles' relative x stay as
// they were. With an unchanged y the method stops there, without clamping or touching the handles.
void SplineSegment::setStart(float x, float y) {
    const float dx = x - p0.x;
    p0.x += dx;
    p1.x += dx;
    p2.x += dx;
    p3.x += dx;
    if (y == p0.y) return;
    // The handle has to move before p0.y is overwritten, as the difference is taken from the old
    // y.
    p1.y += y - p0.y;
    p0.y = y;
    clampY();
    deriveHandles();
}

void SplineSegment::clampY() {
    p0.y = splineUnitClamp(p0.y);
    p1.y = splineUnitClamp(p1.y);
    p2.y = splineUnitClamp(p2.y);
    p3.y = splineUnitClamp(p3.y);
}

void SplineSegment::deriveHandles() {
    switch (mode()) {
    case kThirds: {
        // For example, p0 = (0, 0) and p3 = (3, 0.9) give handles at (1, 0.3) and (2, 0.6): a
        // straight segment.
        const vec2 third{(p3.x - p0.x) / 3, (p3.y - p0.y) / 3};
        p1 = {p0.x + third.x, p0.y + third.y};
        p2 = {p3.x - third.x, p3.y - third.y};
        return;
    }
    case kJoined: {
        // Only p1 has followed the start knot by now, so the joined handle moves half as far: both
        // at y 0.5 and a knot raised by 0.2 give 0.7 and 0.5, hence 0.6.
        const vec2 mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
        p1 = p2 = mid;
        return;
    }
    default:
        // The min/max pair also gives a defined result when p3.x is below p0.x, which std::clamp
        // does not allow.
        p1.x = std::min(std::max(p1.x, p0.x), p3.x);
        p2.x = std::min(std::max(p2.x, p0.x), p3.x);
        return;
    }
}

// The halves are computed into locals first, so `left` or `right` may be this segment itself. Both
// copies inherit the end-of-curve bit; a caller storing them side by side must clear it on the
// left one.
void SplineSegment::split(float t, SplineSegment& left, SplineSegment& right) const {
    BezierSegment l;
    BezierSegment r;
    splitBezierSegment(bezier(), t, l, r);
    left = *this;
    right = *this;
    left.setBezier(l);
    right.setBezier(r);
}

float SplineSegment::solveTForX(float x, float firstGuess, int32_t* iterations) const {
    return solveBezierTForX(bezier(), x, firstGuess, iterations);
}

// ---- SplineContainer

SplineContainer::SplineContainer() {
    // The other slots need no mark, since segmentsUsed stops at the first one it meets.
    slots[0].flags = SplineSegment::kFreeMark;
}

int32_t SplineContainer::segmentsUsed() const {
    for (int32_t i = 0; i < kMaxSegments; ++i)
        if (slots[i].isFreeMark()) return i;
    return kMaxSegments;
}

// Curve c starts just after the c-th end mark. With curves of 3 and 2 segments the marks sit in
// slots 2 and 4, so curve 1 starts at slot 3. A negative number finds nothing and gives -1.
int32_t SplineContainer::getCurveStart(int32_t curve) const {
    const int32_t used = segmentsUsed();
    if (curve == 0 && used > 0) return 0;
    int32_t ends = 0;
    for (int32_t i = 0; curve > 0 && i + 1 < used; ++i)
        if (slots[i].endsCurve() && ++ends == curve) return i + 1;
    AM_STD::debugPrintf("SplineContainer::getCurve( %d ) called, but wasn't found!", curve);
    return -1;
}

int32_t SplineContainer::getNumSegments(int32_t curve) const {
    const int32_t start = getCurveStart(curve);
    if (start < 0) return 0;
    const int32_t used = segmentsUsed();
    for (int32_t i = start; i < used; ++i)
        if (slots[i].endsCurve()) return i - start + 1;
    AM_STD::debugPrintf("SplineContainer::getNumSegments( %d ) called, found no end!", curve);
    // Without an end mark the rest of the used slots count as the curve.
    return used - start;
}

float SplineContainer::getCurveLength(int32_t curve) const {
    const int32_t count = getNumSegments(curve);
    // Curves start at x = 0, so the last knot's x is the length.
    return count > 0 ? slots[getCurveStart(curve) + count - 1].p3.x : 0.0f;
}

bool SplineContainer::isSelected(int32_t curve, int32_t segment, uint8_t mask) const {
    if (segment < 0 || segment >= getNumSegments(curve)) return false;
    // Every bit of the mask must be set; a mask of 0 is true for any existing segment.
    return (slots[getCurveStart(curve) + segment].selection & mask) == mask;
}

void SplineContainer::insertSlot(int32_t index, const SplineSegment& segment) {
    // Copying runs from the top down so that no slot is overwritten before it has moved. The free
    // mark travels up with the rest.
    for (int32_t i = kMaxSegments - 1; i > index; --i)
        slots[i] = slots[i - 1];
    slots[index] = segment;
}

void SplineContainer::removeSlot(int32_t index) {
    // This must be read before the shift. Normally the free mark slides down with the slots, but a
    // full table has none to slide.
    const bool wasFull = segmentsUsed() == kMaxSegments;
    for (int32_t i = index; i < kMaxSegments - 1; ++i)
        slots[i] = slots[i + 1];
    slots[kMaxSegments - 1].clear();
    if (wasFull) slots[kMaxSegments - 1].flags = SplineSegment::kFreeMark;
}

bool SplineContainer::insertCurve(const SplineSegment& segment) {
    if (segmentsUsed() == kMaxSegments) {
        AM_STD::debugPrintf("insertCurve: (inNumSegments + segmentsUsed()) > maxSegments");
        return false;
    }
    SplineSegment added = segment;
    added.reserved = 0;
    // The mask keeps the mode and drops both marks, so a segment copied from anywhere in a table
    // can be passed in. The new curve becomes number 0 and the existing ones move up by one.
    added.flags = static_cast<uint8_t>((segment.flags & 0x3F) | SplineSegment::kEndOfCurve);
    insertSlot(0, added);
    relink();
    return true;
}

bool SplineContainer::insertSegments(const SplineSegment& segment) {
    const int32_t used = segmentsUsed();
    if (used == kMaxSegments) {
        AM_STD::debugPrintf("insertSegments: (inNumSegments + segmentsUsed()) > maxSegments");
        return false;
    }
    // The segment goes in at slot 1, which only extends a curve when slot 0 holds one.
    if (used == 0) {
        AM_STD::debugPrintf("insertSegments: no curve to extend");
        return false;
    }
    SplineSegment added = segment;
    added.reserved = 0;
    added.flags = segment.flags & 0x3F;
    insertSlot(1, added);
    // When slot 0 was the whole curve, the new segment becomes its end and takes over the mark;
    // otherwise it is an inner segment and the mark further on stays valid.
    if (slots[0].endsCurve()) {
        slots[0].flags &= static_cast<uint8_t>(~SplineSegment::kEndOfCurve);
        slots[1].flags |= SplineSegment::kEndOfCurve;
    }
    relink();
    return true;
}

// A curve of n segments has knots 0 to n. Both end cases demand a segment of zero width and a
// curve that keeps at least one segment.
bool SplineContainer::removePoint(int32_t curve, int32_t knot) {
    const int32_t count = getNumSegments(curve);
    if (count == 0 || knot < 0 || knot > count) {
        AM_STD::debugPrintf("Trying to remove Point %d of curve %d, which has no such point", knot, curve);
        return false;
    }
    const int32_t s = getCurveStart(curve);
    if (knot == 0) {
        if (slots[s].endsCurve()) {
            AM_STD::debugPrintf("Trying to remove start point from very last segment");
            return false;
        }
        if (slots[s].p3.x != slots[s].p0.x) {
            AM_STD::debugPrintf("Trying to remove Point 0 of curve");
            return false;
        }
        removeSlot(s);
        return true;
    }
    // Knot k is the end of the curve's k-th segment: in a curve starting at slot 4, knot 2 ends
    // slot 5.
    const int32_t e = s + knot - 1;
    if (slots[e].endsCurve()) {
        AM_STD::debugPrintf("Trying to remove last point...");
        if (knot == 1) {
            AM_STD::debugPrintf("Trying to remove end point from very last segment");
            return false;
        }
        if (slots[e].p0.x != slots[e].p3.x) {
            AM_STD::debugPrintf("Trying to remove last Point of curve with fixed length");
            return false;
        }
        removeSlot(e);
        // The end mark went away with the removed slot; without this line the curve would run into
        // the next one.
        slots[e - 1].flags |= SplineSegment::kEndOfCurve;
        AM_STD::debugPrintf("Done trying to remove last point...");
        return true;
    }
    // The segment after the knot now spans both; its start knot is the removed segment's, selection too.
    SplineSegment& after = slots[e + 1];
    after.p0 = slots[e].p0;
    after.p1 = slots[e].p1;
    after.selection = static_cast<uint8_t>((after.selection & ~SplineSegment::kStartSelected) |
                                           (slots[e].selection & SplineSegment::kStartSelected));
    // The slots shift down here, so `after` no longer refers to the merged segment, which is now
    // in slot e.
    removeSlot(e);
    return true;
}

void SplineContainer::relink() {
    const int32_t used = segmentsUsed();
    if (used == 0) return;
    vec2 start{0, slots[0].p0.y};
    for (int32_t i = 0; i < used; ++i) {
        SplineSegment& segment = slots[i];
        segment.setStart(start.x, start.y);
        if (!segment.endsCurve()) {
            start = segment.p3;
            continue;
        }
        // In a full table the last segment has no slot after it to read a start y from.
        if (i + 1 >= kMaxSegments) break;
        start = {0, slots[i + 1].p0.y};
    }
}

void SplineContainer::copyFrom(const SplineContainer& other) {
    maxSegments = other.maxSegments;
    std::copy(std::begin(other.slots), std::end(other.slots), std::begin(slots));
}

void logSplineSolverSelfCheck(const BezierSegment& segment, int32_t shownIterations) {
    const auto shown = [shownIterations](int32_t steps) {
        return shownIterations >= 0 ? shownIterations : steps;
    };
    SplineSegment probe;
    probe.setBezier(segment);
    for (const float x : {0.0f, 0.1f, 0.5f, 0.7f, 0.999f}) {
        int32_t steps = 0;
        const float t = probe.solveTForX(x, -1, &steps);
        AM_STD::debugPrintf("testT %f in %d", static_cast<double>(probe.pointAt(t).x), shown(steps));
    }
    // Each solution seeds the next search, so the logged steps show the cost of walking along the
    // curve, unlike the independent searches above.
    float guess = 0;
    for (int32_t i = 0; i < 100; ++i) {
        const float x = static_cast<float>(i) / 99;
        int32_t steps = 0;
        const float t = probe.solveTForX(x, guess, &steps);
        AM_STD::debugPrintf("X %f -> %f in %d, from %f", static_cast<double>(x),
                            static_cast<double>(probe.pointAt(t).x), shown(steps),
                            static_cast<double>(guess));
        guess = t;
    }
}
