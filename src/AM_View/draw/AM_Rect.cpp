/*
 * Rectangle arithmetic in floats: rounding out to pixels, placement against a reference, bounding
 * boxes, unions, handle hit tests and the outline of a hexagonal shape. Most of it turns position
 * and size into edges, works on those and turns them back into a size at the end. No state is kept
 * between calls.
 */
#include "AM_View/draw/AM_Rect.h"

#include <algorithm>
#include <cmath>

#include "AudioModulesFrame/base/AM_Debug.h"

void AM_Rect::toWholePixels(AM_Rect& out) const {
    const float left = std::floor(x);
    const float top = std::floor(y);
    // The far edges are rounded up before left and top are subtracted: x 1.5 with width 2 gives 1
    // to 4, so width 3. Rounding the width alone would give 2 and lose the last half pixel.
    out = AM_Rect{left, top, std::ceil(x + width) - left, std::ceil(y + height) - top};
}

namespace {

// Where a side of size `size` goes against a reference span [start, start + extent] for placement code
// `placement` (0..5); code 0 (or any other) keeps `current`.
float place(int32_t placement, float current, float size, float start, float extent) {
    switch (placement) {
    case 1:
        return start - size;
    case 2:
        return start;
    case 3:
        // A size larger than the extent overhangs equally on both sides: size 120 in a span of 100
        // from 10 starts at 0.
        return start + (extent - size) / 2;
    case 4:
        return start + extent - size;
    case 5:
        return start + extent;
    default:
        return current;
    }
}

} // namespace

void AM_Rect::alignTo(const AM_Rect& reference, int32_t code) {
    // Code 26 splits into 4 and 2: right edges aligned, tops aligned. A quotient or remainder
    // outside 1 to 5 leaves that axis where it is.
    x = place(code / 6, x, width, reference.x, reference.width);
    y = place(code % 6, y, height, reference.y, reference.height);
}

void AM_Rect::setFromPoints(const vec2* points, int32_t count) {
    if (points == nullptr || count < 2) return;
    // The first two points seed the box unchecked, so neither may be a break marker.
    float left = std::min(points[0].x, points[1].x);
    float top = std::min(points[0].y, points[1].y);
    float right = std::max(points[0].x, points[1].x);
    float bottom = std::max(points[0].y, points[1].y);
    for (int32_t i = 2; i < count; ++i) {
        const vec2 p = points[i];
        if (p == kBreakMarker) continue;
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    *this = AM_Rect{left, top, right - left, bottom - top};
}

ResizeHandle AM_Rect::hitTestHandles(vec2 p) const {
    const float s = handleSize();
    // Half the handle side rounded down, so a middle handle starts on a whole offset from the
    // centre: width 100 at x 0 gives 47 to 54.
    const float half = s == 7.0f ? 3.0f : 2.0f;
    auto within = [](float v, float low, float high) { return v >= low && v <= high; };
    // Below twice the handle size this range is empty, so small rectangles have no interior and
    // the handle bands meet or overlap.
    if (within(p.x, x + s, x + width - s) && within(p.y, y + s, y + height - s)) return ResizeHandle::none;
    const bool leftBand = within(p.x, x, x + s);
    const bool rightBand = within(p.x, x + width - s, x + width);
    const bool topBand = within(p.y, y, y + s);
    const bool bottomBand = within(p.y, y + height - s, y + height);
    const float middleX = x + width / 2 - half;
    const float middleY = y + height / 2 - half;
    const bool horizontalMiddle = within(p.x, middleX, middleX + s);
    const bool verticalMiddle = within(p.y, middleY, middleY + s);
    // The order decides where bands overlap on small rectangles.
    const struct {
        bool hit;
        ResizeHandle handle;
    } tests[] = {
        {horizontalMiddle && bottomBand, ResizeHandle::bottom},
        {rightBand && verticalMiddle, ResizeHandle::right},
        {leftBand && verticalMiddle, ResizeHandle::left},
        {horizontalMiddle && topBand, ResizeHandle::top},
        {leftBand && topBand, ResizeHandle::topLeft},
        {rightBand && topBand, ResizeHandle::topRight},
        {leftBand && bottomBand, ResizeHandle::bottomLeft},
        {rightBand && bottomBand, ResizeHandle::bottomRight},
    };
    for (const auto& test : tests)
        if (test.hit) return test.handle;
    return ResizeHandle::none;
}

namespace {

// The crossing of the lines a-b and c-d; logs when they are parallel (the point is then (0, 0)).
vec2 crossing(vec2 a, vec2 b, vec2 c, vec2 d) {
    vec2 out;
    if (vec2RayIntersect(out, a, b, c, d) == 0) AM_STD::debugPrint("AM_ShapeHexaRect !vec2RayIntersect");
    return out;
}

} // namespace

int32_t hexaRectPolygon(std::vector<vec2>& list, const AM_Rect& rect, float percent) {
    // Written as a negated comparison so that a percent that is not a number is refused too.
    if (!(percent > 0)) return 0;
    // Inset by one pixel on each side; all later points refer to this inner box.
    const float x0 = rect.x + 1, y0 = rect.y + 1, w = rect.width - 2, h = rect.height - 2;
    const float cut = percent * 0.01f * w;
    const vec2 tl{x0 + cut, y0}, tr{x0 + w - cut, y0}, bl{x0 + cut, y0 + h}, br{x0 + w - cut, y0 + h};
    // The slanted edge leaves the top-left corner downwards to the left, 60 degrees below the horizontal.
    const float angle = -2.6179940700531006f;
    const vec2 slant{tl.x + std::sin(angle), tl.y - std::cos(angle)};
    const float middle = y0 + h / 2;
    // The left tip lies at half height on the slanted edge. A 102 x 22 rectangle at (0, 0) with 10
    // percent has tl (11, 1) and a tip near (5.23, 11), which is inside, so 6 points result.
    const vec2 tip = crossing(tl, slant, vec2{x0, middle}, vec2{x0 + w, middle});
    const vec2 mirroredTip{2 * x0 + w - tip.x, tip.y};
    if (tip.x >= x0 && tip.x <= x0 + w && tip.y >= y0 && tip.y <= y0 + h) {
        list.insert(list.end(), {tl, tip, bl, br, mirroredTip, tr});
        return 6;
    }
    // The tip falls outside, so the slants are cut at the vertical sides. With 5 percent in the
    // same example the tip would be at x 0.23, left of 1, and the left side runs from about y 9.66
    // to 12.34.
    const vec2 leftTop{x0, y0}, leftBottom{x0, y0 + h}, rightTop{x0 + w, y0}, rightBottom{x0 + w, y0 + h};
    const vec2 lu = crossing(tip, tl, leftTop, leftBottom);
    const vec2 ll = crossing(tip, bl, leftTop, leftBottom);
    const vec2 ru = crossing(mirroredTip, tr, rightTop, rightBottom);
    const vec2 rl = crossing(mirroredTip, br, rightTop, rightBottom);
    list.insert(list.end(), {lu, ll, bl, br, rl, ru, tr, tl});
    return 8;
}

AM_Rect AM_Rect::unitedWith(const AM_Rect& other) const {
    const float left = std::min(x, other.x);
    const float top = std::min(y, other.y);
    // An empty rectangle is not skipped: uniting with a default one pulls the result out to (0,
    // 0).
    const float right = std::max(x + width, other.x + other.width);
    const float bottom = std::max(y + height, other.y + other.height);
    return {left, top, right - left, bottom - top};
}
