#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/draw/AM_Context.h"

// The base of the invisible controls that post-process the pixels of the pane they sit in. A filter is a
// child of a pane; when the pane composes its children into its offscreen buffer, the filter's paint pass
// comes after the children painted before it and works on what they left in the buffer. It runs only
// outside edit mode, when visible and when its filter area meets the rectangle being painted, and only on
// the part of the area inside that rectangle. A pane that keeps its composition cached does not paint its
// children again until something changes, so an idle tick costs a filter nothing (renderCount shows it).
// [GUI thread] for everything.
class AM_View_ImageFilter : public AM_ViewControl {
public:
    AM_View_ImageFilter(AM_ViewControlHost* host, const AM_Rect& bounds, const char* typeName);

    // Filters the pixels of `target` that lie inside `area` (user units of `target`, clipped to its
    // buffer) in place; nothing without a buffer or for an empty area. The hook a pane calls with its
    // composed pixels; the paint pass below calls it too.
    void applyFilter(AM_Context& target, const AM_Rect& area);
    // Runs the filter on its target (see filterTarget) over its filter area within `clip`, then paints the
    // subtree and siblings as every control does.
    void paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                   bool withSiblings) override;
    // How many times the filter has processed pixels since it was made.
    int32_t getRenderCount() const { return renderCount; }
    // `value` limited to [low, high]; `fallback` for a value that is not a number. Property values come
    // from skin files as they stand, so the filters limit them to their listed ranges before use.
    static float inRange(float value, float low, float high, float fallback) {
        if (!(value == value)) return fallback;
        return value < low ? low : (value > high ? high : value);
    }

protected:
    // The pixels to process when `painted` is being painted: the parent pane's offscreen buffer by
    // default; null when there is none.
    virtual AM_Context* filterTarget(AM_Context* painted);
    // The painted context when its buffer has the parent's size, else the parent's offscreen buffer.
    AM_Context* paintedOrOffscreen(AM_Context* painted);
    AM_Context* parentOffscreen() const;
    // The rectangle whose meeting with the painted rectangle decides whether the filter runs.
    virtual AM_Rect triggerArea() const { return getDrawBounds(); }
    // The parent's bounds when there is a parent, else the control's own.
    AM_Rect parentBoundsOrOwn() const;
    // Works on `region`, a buffer of the target's pixels inside the filter area (scale 1, origin 0).
    virtual void process(AM_Context& region) = 0;
    // The log text for a target without pixels.
    virtual const char* nullTargetText() const = 0;

private:
    AM_Context region;
    int32_t renderCount = 0;
};
