#pragma once

#include <cstdint>

#include "AM_View/draw/AM_CurveGeometry.h"

// The curves of the spline wave editor: chains of cubic Bezier segments in a fixed table of 1024 slots.
// A curve runs from x = 0 to its length; each segment starts where the one before it ends, so a curve is a
// row of knots joined by segments, each segment with its own two handles and a handle mode that decides how
// the handles follow when a knot moves. Used slots are contiguous from slot 0, the slot after the last one
// carries the free mark, and curves are consecutive runs ended by the end-of-curve bit.
//
// Invariants every operation keeps (the fuzz target checks them): one free mark at the used count (none
// when all slots are used), each curve starting at x = 0 with its knots in x order and joined, a knot
// removed or inserted only where the curve keeps its length. A refusal leaves the store unchanged and
// writes a debug log line. [GUI thread] for everything.

// One segment: start knot, first handle, second handle, end knot (x in curve units, y in [0, 1], 1 at the
// top), the handle mode and curve bits, and the selection of its two knots.
struct SplineSegment {
    static constexpr uint8_t kModeMask = 0x07;
    static constexpr uint8_t kThirds = 0;
    static constexpr uint8_t kJoined = 1;
    static constexpr uint8_t kFree = 2;
    static constexpr uint8_t kEndOfCurve = 0x40;
    static constexpr uint8_t kFreeMark = 0x80;
    static constexpr uint8_t kStartSelected = 1;
    static constexpr uint8_t kEndSelected = 2;

    vec2 p0, p1, p2, p3;
    uint8_t flags = 0;
    // Zero on insertion, otherwise only copied.
    uint16_t reserved = 0;
    uint8_t selection = 0;

    void clear() { *this = SplineSegment{}; }
    bool endsCurve() const { return (flags & kEndOfCurve) != 0; }
    bool isFreeMark() const { return (flags & kFreeMark) != 0; }
    // Modes 3 to 7 behave as free.
    uint8_t mode() const { return flags & kModeMask; }

    BezierSegment bezier() const { return {{p0, p1, p2, p3}}; }
    void setBezier(const BezierSegment& b);
    // The point at curve parameter t.
    vec2 pointAt(float t) const;

    // Moves the segment sideways so that its start lies at x; a new y moves the start knot and its handle
    // by the same amount, limits every y to [0, 1] and re-derives the handles.
    void setStart(float x, float y);
    // Limits the four y values to [0, 1] (NaN gives 0).
    void clampY();
    // The handle rule after a knot moved: thirds of the chord, both at their midpoint, or (free) each
    // handle's x kept inside the segment.
    void deriveHandles();
    // splitBezierSegment; both halves keep this segment's flags and selection.
    void split(float t, SplineSegment& left, SplineSegment& right) const;
    // solveBezierTForX on this segment.
    float solveTForX(float x, float firstGuess, int32_t* iterations = nullptr) const;
};
static_assert(sizeof(SplineSegment) == 40, "four points, the flag byte, the 16-bit field, the selection");

class SplineContainer {
public:
    static constexpr int32_t kMaxSegments = 1024;

    // Every slot cleared, slot 0 with the free mark: no curve.
    SplineContainer();

    // The slot where curve c starts, -1 when there is no such curve.
    int32_t getCurveStart(int32_t curve) const;
    // The number of segments of curve c, 0 when there is no such curve.
    int32_t getNumSegments(int32_t curve) const;
    // The x of curve c's last knot, 0 when there is no such curve.
    float getCurveLength(int32_t curve) const;
    // Whether the selection byte of segment `segment` of curve c has all bits of `mask`.
    bool isSelected(int32_t curve, int32_t segment, uint8_t mask) const;
    // The number of used slots (the free mark's slot, kMaxSegments when full).
    int32_t segmentsUsed() const;

    // A new one-segment curve at slot 0 from `segment`'s points, mode and selection; false (with a log
    // line, nothing changed) when the store is full.
    bool insertCurve(const SplineSegment& segment);
    // A copy of `segment` at slot 1, extending curve 0 when slot 0 ends it; false (with a log line,
    // nothing changed) when the store is full or holds no curve.
    bool insertSegments(const SplineSegment& segment);
    // Removes knot k (0 the curve's first) of curve c where the curve keeps its length: an inner knot
    // (the two segments around it become one with their outer handles), or an end knot whose segment has
    // no width. False with a log line otherwise.
    bool removePoint(int32_t curve, int32_t knot);
    // Re-chains every curve: each starts at x = 0, each segment where its predecessor ends.
    void relink();
    void copyFrom(const SplineContainer& other);

    SplineSegment& slot(int32_t index) { return slots[index]; }
    const SplineSegment& slot(int32_t index) const { return slots[index]; }
    // Removes slot `index` (the later ones move down; the last is cleared and, when the store was full,
    // takes the free mark).
    void removeSlot(int32_t index);
    // Puts `segment` into slot `index`, moving the later used slots up by one; the store must not be full.
    void insertSlot(int32_t index, const SplineSegment& segment);

private:
    int32_t maxSegments = kMaxSegments;
    SplineSegment slots[kMaxSegments];
};

// Writes the x-to-t solver's self-check on `segment` to the debug log, as the spline editors do when they
// are made: five test values, then x = i/99 each solved from the previous solution. `shownIterations`
// above or at 0 replaces the iteration counts in the lines.
void logSplineSolverSelfCheck(const BezierSegment& segment, int32_t shownIterations);
