#pragma once

#include <cstdint>
#include <vector>

#include "AM_View/draw/AM_CurveGeometry.h"

// Resize handles of the edit frame, as AM_Rect::hitTestHandles reports them.
enum class ResizeHandle : int32_t {
    none = -1,
    topLeft = 0,
    top = 1,
    topRight = 2,
    right = 3,
    bottomRight = 4,
    bottom = 5,
    bottomLeft = 6,
    left = 7,
};

// A rectangle in unscaled pixels, y growing downwards. [any thread] Plain value operations.
struct AM_Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    // The smallest whole-pixel rectangle that covers this one.
    void toWholePixels(AM_Rect& out) const;
    // Moves this rectangle (size unchanged) against `reference` by the alignment code m: horizontal
    // placement m / 6 and vertical placement m % 6, each 0 unchanged, 1 outside before, 2 inside at the
    // start, 3 centred, 4 inside at the end, 5 outside after. 21 centres it, 17 puts it below, left aligned.
    void alignTo(const AM_Rect& reference, int32_t code);
    // The bounding box of `count` points, leaving out break markers after the first two; nothing happens
    // for a null list or fewer than 2 points.
    void setFromPoints(const vec2* points, int32_t count);
    // The side of the resize handles of this rectangle taken as a control's bounds: 7 pixels on rectangles
    // larger than 14 x 14, else 5. The edit frame draws them at this size and hit tests use the same.
    float handleSize() const { return width > 14 && height > 14 ? 7.0f : 5.0f; }
    // The resize handle under `point` for this rectangle taken as a control's bounds (handleSize).
    ResizeHandle hitTestHandles(vec2 point) const;

    // The smallest rectangle holding this one and `other`.
    AM_Rect unitedWith(const AM_Rect& other) const;
    // Whether this rectangle and `other` share a point; rectangles whose edges only meet touch.
    bool touches(const AM_Rect& other) const {
        return x <= other.x + other.width && other.x <= x + width && y <= other.y + other.height &&
               other.y <= y + height;
    }

    bool operator==(const AM_Rect&) const = default;
};

// Appends the outline of a hexagonal rectangle inside `rect` whose left and right ends are cut by
// `percent` of the width at 60 degrees: 6 points for a pointed hexagon, 8 when the tips would fall outside
// the rectangle, 0 when `percent` is not above 0. Returns the number of points appended. [GUI thread]
int32_t hexaRectPolygon(std::vector<vec2>& list, const AM_Rect& rect, float percent);
