#pragma once

#include <cstdint>

// The curve of the unordered spline editor: up to 256 points kept in no particular x order, each with its
// two handles stored as fractions of the box to its neighbour. The first and the last point of the list are
// the curve's ends; new points go in before the last one. The curve between two points is the cubic Bezier
// from the first point's outgoing handle and the second's incoming one (AM_UnorderedSplineEditor builds
// it). [GUI thread] for everything.

struct SplinePoint {
    float x = 0;
    float y = 0;
    // Handles as fractions of the box to the previous (in) and the next (out) point.
    float inX = 0;
    float inY = 0;
    float outX = 0;
    float outY = 0;
    uint8_t isFirst = 0;
    uint8_t isLast = 0;
    uint8_t selected = 0;
    uint8_t reserved = 0;
    // The index in the list, renumbered when the list changes.
    int16_t id = 0;
};
static_assert(sizeof(SplinePoint) == 32, "six floats, four flag bytes, the 16-bit id and its padding");

class SplinePointList {
public:
    static constexpr int32_t kMaxPoints = 256;

    // All zeros: no point.
    void clear();
    // Adds `point`: the first point of an empty list, after the last when it lies further right, else just
    // before the last. A full list ignores it.
    void addPoint(const SplinePoint& point);
    // Removes the selected points other than the two ends; the rest keep their order and are renumbered.
    // The number removed.
    int32_t removeSelectedInner();
    // The largest x of all points minus the first point's x.
    float extent() const;
    // Moves the selected points by (dx, dy): the two ends only vertically, the others within the ends' x
    // range; y within [0, 1]. Points may pass each other. Returns count - 1.
    int32_t moveSelected(float dx, float dy);
    // The point the curve joins `index` to on the left (right), in x order; ties by list order.
    int32_t leftNeighbour(int32_t index) const;
    int32_t rightNeighbour(int32_t index) const;
    void copyFrom(const SplinePointList& other);

    int32_t getCount() const { return count; }
    SplinePoint& point(int32_t index) { return points[index]; }
    const SplinePoint& point(int32_t index) const { return points[index]; }
    // The indices sorted by x (ties by index).
    int32_t sortedByX(int32_t* order) const;

private:
    int32_t count = 0;
    SplinePoint points[kMaxPoints];
};
