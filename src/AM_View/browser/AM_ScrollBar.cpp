/*
 * Turns presses, drags and wheel turns into a scroll position and paints the handle that shows it.
 * The handle rectangle is derived from the groove, the position and the content, so a change
 * either calls updateThumb or sets thumbDirty, and mouseDown and draw refresh it before they rely
 * on it. A drag is measured from the anchor and start position that mouseDown stored.
 */
#include "AM_View/browser/AM_ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "AM_View/draw/AM_Context.h"

namespace {

// The right and bottom edges count as outside, so two rectangles that touch never both hold a
// point.
bool scrollBarHolds(const AM_Rect& r, AM_Point p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

} // namespace

float AM_ScrollBar::maxPosition() const {
    return std::max(total - visible(), 0.0f);
}

float AM_ScrollBar::clamped(float candidate) const {
    return std::clamp(candidate, 0.0f, maxPosition());
}

void AM_ScrollBar::updateThumb() {
    thumbRect = {trackRect.x + 0.5f, trackRect.y + 0.5f, trackRect.width - 1, trackRect.height - 1};
    thumbDirty = 0;
    const float extent = visible();
    // An empty bar or no content has no handle to size: the division below would be by zero.
    if (total <= 0 || extent <= 0) return;
    // With 100 of 400 pixels visible the share is 0.25: position 200 moves the handle 50 pixels
    // along the groove and makes it 25 long.
    const float share = extent / total;
    if (horizontal != 0) {
        thumbRect.x += position * share;
        thumbRect.width = extent * share;
    } else {
        thumbRect.y += position * share;
        thumbRect.height = extent * share;
    }
}

bool AM_ScrollBar::mouseDown(AM_Point point, bool& handled) {
    updateThumbIfDirty();
    handled = false;
    if (!isScrollable()) return false;
    if (scrollBarHolds(thumbRect, point)) {
        handled = true;
        dragAnchor = point;
        anchorSet = 1;
        dragStartPosition = position;
        dragging = 1;
        return false;
    }
    if (!scrollBarHolds(trackRect, point)) return false;
    // A click into the groove acts as a drag from the groove's centre to the click.
    dragAnchor = horizontal != 0 ? AM_Point{trackRect.x + trackRect.width / 2, point.y}
                                 : AM_Point{point.x, trackRect.y + trackRect.height / 2};
    dragStartPosition = position;
    dragging = 1;
    // The answer is dropped: the caller gets true even when the position stayed.
    mouseDrag(point);
    dragging = 0;
    anchorSet = 0;
    return true;
}

bool AM_ScrollBar::mouseDrag(AM_Point point) {
    thumbDirty = 1;
    const float delta = horizontal != 0 ? point.x - dragAnchor.x : point.y - dragAnchor.y;
    if (delta == 0 || !isScrollable()) return false;
    const float unit = step > 0 ? step : 1.0f;
    // The start position is used, not the current one, because delta runs from the anchor. With
    // 400 pixels of content, 100 visible and step 16, a 10 pixel drag from 0 gives 40, which
    // rounds to 48.
    const float candidate = std::round((delta * (total / visible()) + dragStartPosition) / unit) * unit;
    const float next = clamped(candidate);
    if (next == position) return false;
    position = next;
    updateThumb();
    return true;
}

bool AM_ScrollBar::mouseWheel(float notches) {
    if (!isScrollable()) return false;
    position = clamped(position - notches * step);
    updateThumb();
    return true;
}

void AM_ScrollBar::draw(AM_Context* context, AM_Colour* background, AM_Colour* frame, AM_Colour* handle) {
    if (handle == nullptr || !isScrollable()) return;
    updateThumbIfDirty();
    context->pushClip();
    context->intersectClipRect(&viewRect);
    if (background != nullptr) {
        context->setPaintColour(background);
        context->fillRect(&trackRect);
    }
    if (frame != nullptr) {
        context->setPaintColour(frame);
        context->frameRect(&trackRect, 1.0f);
    }
    context->setPaintColour(handle);
    context->fillRect(&thumbRect);
    context->popClip();
}
