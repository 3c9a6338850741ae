#pragma once

#include <array>
#include <cstdint>

#include "AM_View/draw/AM_Rect.h"

// The rectangles waiting for the next paint pass: at most 8, merged as they come in. A rectangle inside a
// recorded one changes nothing; one that holds a recorded one replaces it; two whose bounding box wastes
// less than 500 square units become that box; when all 8 are taken, a new rectangle joins the one that
// grows least. Invalidations are clamped to the GUI area and to an optional clip. No allocation.
// [GUI thread]
class AM_DirtyRects {
public:
    static constexpr int32_t kSlots = 8;
    static constexpr float kMergeAllowance = 500;

    // The GUI area (the root's bounds) every rectangle is clamped to.
    void setArea(const AM_Rect& rootBounds) { area = rootBounds; }
    // While its width is above 0, every rectangle is cut to `clip` (and dropped when outside).
    void setClip(const AM_Rect& clip) { this->clip = clip; }
    void add(AM_Rect rect);

    // The recorded rectangle of slot `index`; a free slot has an area below 1.
    const AM_Rect& slot(int32_t index) const { return slots[static_cast<std::size_t>(index)]; }
    int32_t count() const;
    // Hands out the recorded rectangles from where the last pass stopped, clearing their slots; false when
    // none is left. At most 8 per pass, as the list holds no more.
    bool takeNext(AM_Rect& out);

private:
    void record(AM_Rect rect);
    void clear(int32_t index);

    std::array<AM_Rect, kSlots> slots{};
    AM_Rect area{};
    AM_Rect clip{};
    bool inUse = false;
    int32_t startIndex = 0;
};

// `rect` aligned outward to whole device pixels at `scale`, widened by one pixel and kept within the GUI
// area `root` (and at or beyond 0), converted back to GUI units. [any thread]
AM_Rect alignToDevicePixels(const AM_Rect& rect, float scale, const AM_Rect& root);

// The parts of `rect` outside `exclusion`: the strip above it, the strip below it, then over the
// remaining height the strips to its left and right. Returns the count (0 to 4) written to `strips`.
// [any thread]
int32_t exclusionStrips(const AM_Rect& rect, const AM_Rect& exclusion, AM_Rect strips[4]);
