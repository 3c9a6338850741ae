#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/splines/AM_SplineContainer.h"

// The control of type "SplineWave": one curve of cubic Bezier segments (curve 0 of a SplineContainer)
// drawn over its whole length and edited with the mouse: knots selected by click and Shift-click, the
// first knot dragged up and down, inner knots dragged anywhere inside the curve (re-ordered by splitting
// the segment they land in, AM_SplineWaveEdits), the handles of free segments dragged, selected knots
// deleted from the secondary-button menu. The curve starts as four equal humps over x = 0 .. 4.
//
// Its ports "Spline" and "ZoomX" are declared only: the curve is the control's own and is neither sent nor
// read. Each drag starts again from a copy taken at the press, so a drag never accumulates rounding.
// Threads: [GUI thread] for everything.
class AM_SplineWaveEditor : public AM_ViewControl {
public:
    static constexpr int32_t kMenuDeleteSelected = 5;
    // The edit menu's command that the editor consumes without effect.
    static constexpr int32_t kEditMenuIgnored = 16;
    enum DragMode : int32_t { kNoDrag = 0, kFirstKnot = 1, kKnot = 2, kFirstHandle = 3, kSecondHandle = 4 };
    // Colour slots.
    enum Colour : int32_t { kBackground, kBorder, kGrid, kLoop, kLine, kDot, kLineSelect, kDotSelect };

    AM_SplineWaveEditor(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "SplineWave"; }
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    // The wheel does nothing.
    void mouseWheel(int32_t, float) override {}
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    // With `open`: the control's name as the first item, then the base's items, shown.
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;

    // Moves the selected knots of the current curve by (dx, dy) curve units.
    virtual void moveSelected(float dx, float dy);
    // The drag mode a press at `point` starts (DragMode); the slot hit goes to hitSegment.
    virtual int32_t hitTest(AM_Point point);
    // The bounds inset by 10, and by bottomMargin more at the bottom.
    virtual AM_Rect plotRect() const;
    // Curve units to pixels and back over the visible part; `length` 0 means the current curve's length.
    virtual AM_Point curveToScreen(AM_Point point, float length) const;
    virtual AM_Point screenToCurve(AM_Point point, float length) const;

    const SplineContainer& getSpline() const { return spline; }
    SplineContainer& editSpline() { return spline; }
    int32_t getHitSegment() const { return hitSegment; }
    int32_t getDragMode() const { return dragMode; }

private:
    float lengthOr(float length) const;
    // The current curve's slot `slot` mapped to pixels.
    SplineSegment screenSegment(int32_t slot, float length) const;
    void drawCurve(AM_Context* context);
    void drawPoints(AM_Context* context);
    void drawKnot(AM_Context* context, AM_Point at, bool selected);
    void selectOnPress(int32_t knot, bool shift);
    void openMenu(AM_Point point);

    SplineContainer spline;
    SplineContainer dragBackup;
    float lineWidth = 3;
    float dotRadius = 4;
    float bottomMargin = 20;
    float xMin = 0;
    float xMax = 1;
    int32_t currentCurve = 0;
    AM_Point dragStart{};
    int32_t dragMode = kNoDrag;
    int32_t hitSegment = 0;
};
