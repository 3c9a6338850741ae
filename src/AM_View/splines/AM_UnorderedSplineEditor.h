#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/range/AM_View_PaletteClient.h"
#include "AM_View/range/AM_View_RangeSliderClient.h"
#include "AM_View/splines/AM_SplinePointList.h"

// The control of type "UnoSplineWave": a curve given as a free list of points (SplinePointList), joined in
// x order by cubic Bezier segments whose handles the points carry. Points are selected by click or by a
// rectangle (add, Ctrl remove, Shift+Ctrl toggle), moved, their handles dragged; the curve between two
// points is worked on with one of seven tools chosen from the secondary-button menu or an attached palette
// (cut, vertical, L, S, Quadric, Cubic, handles). The wheel zooms the visible part, which an attached range
// slider shows and sets; it never narrows below the slider's minimum.
//
// Its ports "Spline" and "ZoomX" are declared only: the curve is the control's own. A palette or range
// slider connected to it is disconnected when either side goes (the client interfaces see to both
// directions). Threads: [GUI thread] for everything.
class AM_UnorderedSplineEditor : public AM_ViewControl, public iRangeSliderClient, public iPaletteClient {
public:
    static constexpr int32_t kMenuTag = 5;
    enum Command : int32_t { kNewPoint = 0, kDeleteSelected = 1 };
    enum Tool : int32_t { kCut = 5, kVertical = 6, kL = 7, kS = 8, kQuadric = 9, kCubic = 10, kHandles = 11 };
    enum DragMode : int32_t { kNoDrag, kPoint, kInHandle, kOutHandle, kCurve, kRectangle };
    enum SelectMode : int32_t { kSelectAdd = 12, kSelectToggle = 13, kSelectRemove = 14 };
    enum Colour : int32_t {
        kBackground,
        kBorder,
        kGrid,
        kLoop,
        kDot,
        kDotSelect,
        kLine,
        kLineSelect,
        kLineHilite,
        kKnots,
        kSelectRect
    };
    // Palette item ids: four characters, the first in the most significant byte.
    static constexpr int32_t kCodeCut = 0x43757420; // "Cut "
    static constexpr int32_t kCodeL = 'L';
    static constexpr int32_t kCodeS = 'S';
    static constexpr int32_t kCodeQuadric = 'Q';
    static constexpr int32_t kCodeHandles = 0x48532020; // "HS  "
    // The narrowest visible part, as a fraction of the extent.
    static constexpr float kMinimumVisible = 0.01f;

    AM_UnorderedSplineEditor(AM_ViewControlHost* host, const AM_Rect& bounds);
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "UnoSplineWave"; }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // Down zooms out, up zooms in by a quarter, more on the side away from the pointer.
    void mouseWheel(int32_t kind, float delta) override;
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;

    // iRangeSliderClient: the whole range is 0 .. 1, the narrowest part kMinimumVisible.
    float getRangeMaximum() override { return 1.0f; }
    float getRangeMinimum() override { return kMinimumVisible; }
    void setVisibleRange(float low, float high) override;
    // iPaletteClient: Cut, L, S, Q (one of a group, on for the tool) and HS (on/off, the handles).
    std::span<const AM_PaletteItem> getPaletteItems() override;
    void paletteItemSelected(int32_t id, bool on) override;

    virtual void moveSelected(float dx, float dy);
    // Works on the curve between points i and j by the tool, at a press on it.
    virtual void applyTool(int32_t i, int32_t j);
    // Works on the curve between points i and j by the tool during a drag; (dx, dy) is the pointer's
    // travel in hundredths of pixels.
    virtual void dragCurve(float dx, float dy, int32_t i, int32_t j);
    virtual void updatePaletteItems();
    // The drag mode a press at `point` starts (DragMode); sets hitPoint, or curveFrom/curveTo/curveT.
    virtual int32_t hitTest(AM_Point point);
    // The bounds inset by 10.
    virtual AM_Rect plotRect() const;
    // The segment from point i to point j, in curve units or pixels.
    virtual BezierSegment segmentBetween(int32_t i, int32_t j, bool toScreen) const;
    virtual AM_Point handlePosition(int32_t index, bool outgoing, bool toScreen) const;
    // Moves a handle of point `index` to `point`, stored as fractions limited to [0, 1].
    virtual void setHandle(AM_Point point, int32_t index, bool outgoing, bool toScreen);
    // Curve units to pixels and back over the visible part; `extent` 0 means the current extent.
    virtual AM_Point curveToScreen(AM_Point point, float extent) const;
    virtual AM_Point screenToCurve(AM_Point point, float extent) const;

    const SplinePointList& getPoints() const { return points; }
    SplinePointList& editPoints() { return points; }
    int32_t getTool() const { return tool; }
    bool getShowHandles() const { return showHandles; }
    float getXMin() const { return xMin; }
    float getXMax() const { return xMax; }
    int32_t getCurveFrom() const { return curveFrom; }
    int32_t getCurveTo() const { return curveTo; }
    float getCurveT() const { return curveT; }
    int32_t getHitPoint() const { return hitPoint; }
    void setHidden(bool on) { hidden = on; }

private:
    float extentOr(float extent) const;
    bool handlesShownFor(const SplinePoint& p) const;
    int32_t hitHandles(AM_Point point, AM_Point inCurve);
    int32_t hitPoints(AM_Point point, AM_Point inCurve);
    int32_t hitCurve(AM_Point point);
    void selectOnPress(bool shift);
    bool startRectangle(AM_Point point, uint32_t modifiers);
    void selectInRectangle(AM_Point to);
    void openMenu(AM_Point point);
    void setTool(int32_t newTool);
    void cutCurve(int32_t i, int32_t j);
    void dragQuadric(float dx, float dy, int32_t i, int32_t j);
    void dragCubic(float dx, float dy, int32_t i, int32_t j);
    void limitVisibleRange();
    // Drawing (AM_UnorderedSplineEditor_Draw.cpp).
    void drawEditor(AM_Context* context);
    void drawCurve(AM_Context* context);
    void drawPoints(AM_Context* context);
    void paintNamed(AM_Context* context, int32_t slot, const char* fallback, uint32_t rgba);

    SplinePointList points;
    SplinePointList dragBackup;
    bool hidden = false;
    float lineWidth = 3;
    float dotRadius = 4;
    float xMin = 0;
    float xMax = 1;
    bool showHandles = false;
    int32_t tool = kL;
    int32_t selectMode = kSelectAdd;
    // 0: handles of every point, 1: of selected points, 2: none.
    int32_t handleVisibility = 1;
    AM_Point dragStartScreen{};
    AM_Point dragStartCurve{};
    AM_Point pointer{};
    int32_t dragMode = kNoDrag;
    int32_t hitPoint = 0;
    int32_t curveFrom = 0;
    int32_t curveTo = 0;
    float curveT = 0;
    std::array<AM_PaletteItem, 5> paletteItems{};
};
