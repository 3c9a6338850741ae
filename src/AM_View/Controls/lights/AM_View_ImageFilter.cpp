/*
 * Runs a pixel filter in place on part of a buffer. paintTree decides whether the filter runs and
 * picks the target, applyFilter copies the affected pixels into the private region buffer, a
 * subclass's process changes them there, and the result is copied back. The subclass therefore
 * works in plain pixels from 0, 0 and needs to know nothing of the target's scale, origin or
 * stride.
 */
#include "AM_View/Controls/lights/AM_View_ImageFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

// The device pixels [x0, x1) x [y0, y1) of `area` in `target`, inside its buffer.
struct PixelBox {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Rounds one edge to a device pixel and limits it to the buffer: 10.4 at scale 1.5 and origin 0 is
// 15.6, so 16. NaN gives 0, and the limit is tested before the cast because a float too large for
// int32_t has no defined conversion.
int32_t toDevice(float v, float scale, float origin, int32_t limit) {
    const float device = std::round(v * scale + origin);
    if (!(device > 0)) return 0;
    return device >= static_cast<float>(limit) ? limit : static_cast<int32_t>(device);
}

PixelBox boxOf(const AM_Context& target, const AM_Rect& area) {
    const float s = target.getScale();
    const vec2 o = target.getOrigin();
    return {toDevice(area.x, s, o.x, target.getWidth()), toDevice(area.y, s, o.y, target.getHeight()),
            toDevice(area.x + area.width, s, o.x, target.getWidth()),
            toDevice(area.y + area.height, s, o.y, target.getHeight())};
}

void copyRows(Pixel32* to, int32_t toStride, const Pixel32* from, int32_t fromStride, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(to + static_cast<size_t>(y) * toStride, from + static_cast<size_t>(y) * fromStride,
                    static_cast<size_t>(w) * sizeof(Pixel32));
}

// Rectangles that do not meet give a size of 0, never a negative one: spans 0..10 and 20..30 start
// at 20 with width 0.
AM_Rect intersect(const AM_Rect& a, const AM_Rect& b) {
    const float x0 = std::max(a.x, b.x);
    const float y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width);
    const float y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

} // namespace

AM_View_ImageFilter::AM_View_ImageFilter(AM_ViewControlHost* host, const AM_Rect& bounds,
                                         const char* typeName)
    : AM_ViewControl(host, bounds) {
    setNumberedName(typeName);
}

void AM_View_ImageFilter::applyFilter(AM_Context& target, const AM_Rect& area) {
    if (target.getPixel32() == nullptr) {
        AM_STD::debugPrint(nullTargetText());
        return;
    }
    const PixelBox box = boxOf(target, area);
    if (box.empty()) return;
    const int32_t w = box.x1 - box.x0;
    const int32_t h = box.y1 - box.y0;
    region.setSize(w, h);
    if (region.getPixel32() == nullptr) return;
    const int32_t stride = target.getStride();
    Pixel32* corner = target.getPixel32() + static_cast<size_t>(box.y0) * stride + box.x0;
    // The region's rows are taken as packed, w pixels apart, while the target's rows are a stride
    // apart.
    copyRows(region.getPixel32(), w, corner, stride, w, h);
    process(region);
    copyRows(corner, stride, region.getPixel32(), w, w, h);
    ++renderCount;
}

void AM_View_ImageFilter::paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                                    bool withSiblings) {
    // The filter runs before the base call, which goes on to the siblings; afterwards it would
    // change their pixels too. The trigger area may meet the clip where the draw bounds do not;
    // applyFilter then gets an empty area and returns.
    if (context != nullptr && isVisible(true) && !isEditMode() && triggerArea().touches(clip)) {
        AM_Context* target = filterTarget(context);
        if (target == nullptr) {
            AM_STD::debugPrint(nullTargetText());
        } else {
            applyFilter(*target, intersect(getDrawBounds(), clip));
        }
    }
    AM_ViewControl::paintTree(context, clip, drawSelf, drawEdit, withSiblings);
}

AM_Context* AM_View_ImageFilter::filterTarget(AM_Context*) {
    return parentOffscreen();
}

AM_Context* AM_View_ImageFilter::paintedOrOffscreen(AM_Context* painted) {
    const AM_Rect parent = parentBoundsOrOwn();
    // `painted` must not be null here. The sizes must match exactly, so a context painted at
    // another scale falls back to the offscreen buffer.
    if (painted->getPixel32() != nullptr && static_cast<float>(painted->getWidth()) == parent.width &&
        static_cast<float>(painted->getHeight()) == parent.height)
        return painted;
    return parentOffscreen();
}

AM_Context* AM_View_ImageFilter::parentOffscreen() const {
    // The cast gives null both without a parent and for a parent that is not a pane.
    auto* pane = dynamic_cast<AM_View_Pane*>(getParentControl());
    return pane != nullptr ? pane->getOffScreenContext() : nullptr;
}

AM_Rect AM_View_ImageFilter::parentBoundsOrOwn() const {
    const AM_ViewControl* parent = getParentControl();
    return parent != nullptr ? parent->getBounds() : getBounds();
}
