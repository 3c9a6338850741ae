/*
 * Keeps a small fixed set of rectangles to repaint and provides two geometry helpers for painting.
 * add trims a rectangle to the area and the clip, then record stores it or joins it with a stored
 * one; a joined box goes back through add, so it is compared with the remaining slots too.
 * takeNext empties the slots one per call. The area has to be set before the first add, since the
 * default empty area drops everything.
 */
#include "AM_View/man/AM_DirtyRects.h"

#include <algorithm>
#include <cmath>

namespace {

float areaOf(const AM_Rect& r) {
    return r.width * r.height;
}

// Emptiness is judged by area alone, so clear only zeroes the size and leaves the old x and y
// behind.
bool isFree(const AM_Rect& r) {
    return areaOf(r) < 1;
}

// Rectangles that do not overlap give a negative width or height, so callers test the sides, not
// the area: two negative sides multiply to a positive one.
AM_Rect intersectionOf(const AM_Rect& a, const AM_Rect& b) {
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

} // namespace

void AM_DirtyRects::clear(int32_t index) {
    slots[static_cast<std::size_t>(index)].width = 0;
    slots[static_cast<std::size_t>(index)].height = 0;
}

int32_t AM_DirtyRects::count() const {
    return static_cast<int32_t>(
        std::count_if(slots.begin(), slots.end(), [](const AM_Rect& r) { return !isFree(r); }));
}

void AM_DirtyRects::add(AM_Rect r) {
    // A rectangle that is not a number anywhere (a script's bounds can be) would pass every test below.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        return;
    // The origin moves to the area's without giving up width or height; the far edges are then cut.
    r.x = std::max(r.x, area.x);
    r.y = std::max(r.y, area.y);
    // With an area from 0 to 100, x 90 and width 30 overshoot by 20 and leave width 10; x 120 and
    // width 10 end at -20 and are dropped below.
    r.width -= std::max(0.0f, r.x + r.width - (area.x + area.width));
    r.height -= std::max(0.0f, r.y + r.height - (area.y + area.height));
    if (r.width < 1 || r.height < 1) return;
    if (clip.width > 0) {
        if (!r.touches(clip)) return;
        r = intersectionOf(r, clip);
        if (r.width <= 0 || r.height <= 0) return;
    }
    record(r);
}

void AM_DirtyRects::record(AM_Rect r) {
    if (!inUse) {
        slots[0] = r;
        inUse = true;
        return;
    }
    const float a = areaOf(r);
    int32_t freeSlot = -1;
    int32_t best = -1;
    float bestGrowth = 0;
    for (int32_t i = 0; i < kSlots; ++i) {
        const AM_Rect& s = slots[static_cast<std::size_t>(i)];
        // Skipped before the union, as the stale position of a free slot would stretch it.
        if (isFree(s)) {
            freeSlot = i;
            continue;
        }
        const AM_Rect u = s.unitedWith(r);
        const float b = areaOf(s);
        const float unionArea = areaOf(u);
        if (unionArea == b) return;
        if (unionArea == a) {
            clear(i);
            return add(r);
        }
        // Two 10 by 10 squares with a gap of 10 between them have a 30 by 10 box: 300 is below 100
        // + 100 + 500, so they merge. Clearing the slot first means each round has one rectangle
        // fewer, which ends the recursion.
        if (unionArea < b + a + kMergeAllowance) {
            clear(i);
            return add(u);
        }
        if (best < 0 || unionArea - b < bestGrowth) {
            best = i;
            bestGrowth = unionArea - b;
        }
    }
    if (best >= 0 && bestGrowth <= a) {
        const AM_Rect joined = slots[static_cast<std::size_t>(best)].unitedWith(r);
        clear(best);
        return add(joined);
    }
    if (freeSlot < 0) {
        // No slot was free, so best is set. The grown box stays in place without being compared
        // with the others and may overlap them.
        slots[static_cast<std::size_t>(best)] = slots[static_cast<std::size_t>(best)].unitedWith(r);
        return;
    }
    slots[static_cast<std::size_t>(freeSlot)] = r;
}

bool AM_DirtyRects::takeNext(AM_Rect& out) {
    for (int32_t n = 0; n < kSlots; ++n) {
        const int32_t i = (startIndex + n) % kSlots;
        // Every recorded rectangle is painted, a single pixel (area 1) too: skipping it would leave the
        // pixel stale on screen, since its slot is cleared only here.
        if (isFree(slots[static_cast<std::size_t>(i)])) continue;
        out = slots[static_cast<std::size_t>(i)];
        clear(i);
        // The next search begins at this slot and wraps round, so slots 3 and 0 are taken in that
        // order from a start of 2.
        startIndex = i;
        return true;
    }
    return false;
}

AM_Rect alignToDevicePixels(const AM_Rect& r, float scale, const AM_Rect& root) {
    // At scale 1.5, x 10 and width 5 cover device pixels 15 to 22.5, which become 14 to 24 within
    // a large enough root. The scale must not be 0.
    const float left = std::max(0.0f, std::floor(r.x * scale) - 1);
    const float top = std::max(0.0f, std::floor(r.y * scale) - 1);
    const float right =
        std::min(std::ceil((r.x + r.width) * scale) + 1, std::ceil((root.x + root.width) * scale));
    const float bottom =
        std::min(std::ceil((r.y + r.height) * scale) + 1, std::ceil((root.y + root.height) * scale));
    const float inverse = 1 / scale;
    return {left * inverse, top * inverse, (right - left) * inverse, (bottom - top) * inverse};
}

// Expects the two to overlap. For a 100 by 100 r at the origin and e at 20, 30 sized 40 by 50, the
// strips are 30 high above, 20 high below, 20 wide left and 40 wide right.
int32_t exclusionStrips(const AM_Rect& r, const AM_Rect& e, AM_Rect strips[4]) {
    int32_t n = 0;
    const float rBottom = r.y + r.height;
    const float eBottom = e.y + e.height;
    if (r.y < e.y) strips[n++] = {r.x, r.y, r.width, e.y - r.y};
    if (rBottom > eBottom) strips[n++] = {r.x, eBottom, r.width, rBottom - eBottom};
    const float top = std::max(r.y, e.y);
    const float height = std::min(rBottom, eBottom) - top;
    if (height <= 0) return n;
    if (r.x < e.x) strips[n++] = {r.x, top, e.x - r.x, height};
    if (r.x + r.width > e.x + e.width)
        strips[n++] = {e.x + e.width, top, r.x + r.width - (e.x + e.width), height};
    return n;
}
