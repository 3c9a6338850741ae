/*
 * Keeps the points of a curve in list order and leaves x order to be worked out on demand. Only
 * the two ends have a fixed place, slot 0 and slot count - 1, and the editing methods rely on it:
 * additions keep the last point last, removal spares both ends, and moves take their x limits from
 * them. As inner points may pass each other, the neighbour searches and sortedByX compare x values
 * instead of stepping through indices.
 */
#include "AM_View/splines/AM_SplinePointList.h"

#include <algorithm>
#include <numeric>

namespace {

float pointListUnit(float v) {
    return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

} // namespace

void SplinePointList::clear() {
    *this = SplinePointList{};
}

void SplinePointList::addPoint(const SplinePoint& point) {
    const int32_t n = count;
    if (n >= kMaxPoints) return;
    SplinePoint added = point;
    if (n == 0) {
        added.isFirst = 1;
        added.isLast = 0;
        added.id = 0;
        points[0] = added;
        count = 1;
        return;
    }
    added.isFirst = 0;
    // An equal x counts as not further right. Adding x = 1 to points at 0, 3, 4 moves 4 up to slot
    // 3 and gives 0, 3, 1, 4.
    if (point.x > points[n - 1].x) {
        points[n - 1].isLast = 0;
        added.isLast = 1;
        added.id = static_cast<int16_t>(n);
        points[n] = added;
    } else {
        added.isLast = 0;
        points[n] = points[n - 1];
        points[n].id = static_cast<int16_t>(n);
        added.id = static_cast<int16_t>(n - 1);
        points[n - 1] = added;
    }
    count = n + 1;
    // A second point keeps the first's flag: slot 0 stays the first.
    points[0].isFirst = 1;
}

int32_t SplinePointList::removeSelectedInner() {
    int32_t kept = 0;
    // Compacts in place: `kept` never runs ahead of `i`, so no unread point is overwritten.
    // `count` must keep its old value until the end, because it identifies the last point.
    for (int32_t i = 0; i < count; ++i) {
        const bool end = i == 0 || i == count - 1;
        if (!end && points[i].selected != 0) continue;
        points[kept] = points[i];
        points[kept].id = static_cast<int16_t>(kept);
        ++kept;
    }
    const int32_t removed = count - kept;
    for (int32_t i = kept; i < count; ++i)
        points[i] = SplinePoint{};
    count = kept;
    return removed;
}

float SplinePointList::extent() const {
    if (count == 0) return 0;
    float largest = points[0].x;
    for (int32_t i = 1; i < count; ++i)
        largest = std::max(largest, points[i].x);
    return largest - points[0].x;
}

int32_t SplinePointList::moveSelected(float dx, float dy) {
    if (count == 0) return -1;
    // The ends do not move in x, so limits read once hold for the whole loop.
    const float xFirst = points[0].x;
    const float xLast = points[count - 1].x;
    for (int32_t i = 0; i < count; ++i) {
        SplinePoint& p = points[i];
        if (p.selected == 0) continue;
        p.y = pointListUnit(p.y + dy);
        if (i == 0 || i == count - 1) continue;
        // std::max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        p.x = std::clamp(p.x + dx, xFirst, std::max(xFirst, xLast));
    }
    return count - 1;
}

// Point 0 is the fallback and inner points replace it when closer. With x values 0, 5, 2, 5, 9 and
// index 3, point 1 wins by the tie rule and point 2 is then too far left.
int32_t SplinePointList::leftNeighbour(int32_t index) const {
    const float x = points[index].x;
    int32_t candidate = 0;
    for (int32_t i = 1; i < count - 1; ++i) {
        if (i == index) continue;
        const float px = points[i].x;
        if ((px == x && i < index) || (px < x && px >= points[candidate].x)) candidate = i;
    }
    return candidate;
}

int32_t SplinePointList::rightNeighbour(int32_t index) const {
    const float x = points[index].x;
    int32_t candidate = count - 1;
    // Running downwards makes the lowest index win among equal x values, the mirror of
    // leftNeighbour.
    for (int32_t i = count - 2; i >= 1; --i) {
        if (i == index) continue;
        const float px = points[i].x;
        if ((px == x && i > index) || (px > x && px <= points[candidate].x)) candidate = i;
    }
    return candidate;
}

void SplinePointList::copyFrom(const SplinePointList& other) {
    *this = other;
}

int32_t SplinePointList::sortedByX(int32_t* order) const {
    // `order` needs room for `count` entries. The x values 0, 3, 1, 4 give 0, 2, 1, 3.
    std::iota(order, order + count, 0);
    std::stable_sort(order, order + count,
                     [this](int32_t a, int32_t b) { return points[a].x < points[b].x; });
    return count;
}
