#pragma once

#include <cstdint>

#include "AM_View/draw/AM_Rect.h"

class AM_Colour;
class AM_Context;

// The scroll bar of the tag views: a plain record the view embeds and feeds with its pointer events. The
// bar scrolls `total` pixels of content through the visible extent of viewRect (its height, or its width
// when horizontal); position stays within 0..max(total - visible, 0) after every operation. A bar whose
// content fits (or that has no visible extent) neither draws nor takes the pointer.
//
// Threads: [GUI thread] for everything.
struct AM_ScrollBar {
    uint32_t horizontal = 0;
    float position = 0;
    // Pixels per wheel notch; drag positions are rounded to multiples of it.
    float step = 0;
    float total = 0;
    AM_Rect viewRect{};
    AM_Rect trackRect{};
    AM_Rect thumbRect{};
    AM_Point dragAnchor{};
    uint8_t anchorSet = 0;
    float dragStartPosition = 0;
    uint8_t dragging = 0;
    uint8_t thumbDirty = 0;

    void reset() { *this = AM_ScrollBar{}; }
    float visible() const { return horizontal != 0 ? viewRect.width : viewRect.height; }
    bool isScrollable() const { return visible() > 0 && visible() < total; }
    // The largest position the content allows.
    float maxPosition() const;

    // A press in the handle starts a drag (handled, nothing changed yet); a press elsewhere in the groove
    // jumps by the press's distance from the groove's centre, scaled to the content and rounded to the
    // step, without a drag (changed). Returns whether the position changed or may have.
    bool mouseDown(AM_Point point, bool& handled);
    // Moves the handle of a drag by the pointer's distance from the anchor; true when the position changed.
    bool mouseDrag(AM_Point point);
    // False when the bar does not scroll; otherwise moves by `notches` steps (up for positive) and answers
    // true, also at a limit.
    bool mouseWheel(float notches);
    // The groove in `background` and `frame` (each when set) and the handle in `handle`; nothing without a
    // handle colour or when the bar does not scroll.
    void draw(AM_Context* context, AM_Colour* background, AM_Colour* frame, AM_Colour* handle);
    // The handle from the groove, the position and the content.
    void updateThumb();

private:
    void updateThumbIfDirty() {
        if (thumbDirty != 0) updateThumb();
    }
    // `candidate` limited to 0..maxPosition().
    float clamped(float candidate) const;
};
