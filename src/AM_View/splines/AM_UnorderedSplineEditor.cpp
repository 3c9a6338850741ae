/*
 * Edits a curve held as points whose handles are fractions of the box between neighbouring points,
 * and builds Bezier segments from them on demand. Geometry passes through segmentBetween, which
 * setHandle reverses to store a moved handle. The visible part, xMin to xMax, is shared by the
 * coordinate mapping, the wheel and setVisibleRange, and limitVisibleRange must follow each change
 * to it. Menu and palette both set the current tool, and the palette's cells are recomputed from
 * that state whenever they are asked for.
 */
#include "AM_View/splines/AM_UnorderedSplineEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/splines/AM_SplineContainer.h"
#include "AM_View/splines/AM_SplinePlot.h"

namespace {

constexpr int32_t kUnoSplineTypes[] = {4};
constexpr int32_t kUnoZoomTypes[] = {0};
const AM_ViewControl_PortDescription kUnoSplinePorts[] = {{0, "Spline", 1, kUnoSplineTypes},
                                                          {1, "ZoomX", 1, kUnoZoomTypes}};
const AM_Name32 kUnoSplineColourNames[] = {"Background", "Border",    "Grid",      "Loop",
                                           "Dot",        "DotSelect", "Line",      "LineSelect",
                                           "LineHilite", "Knots",     "SelectRect"};
const AM_Name32 kUnoSplineGraphicNames[] = {"GSwitchBackground"};

struct UnoToolRow {
    int32_t tool;
    const char* title;
};
// The tool number doubles as the menu command's index and returns through performMenuCommand to
// setTool, so it must lie within kCut to kHandles.
constexpr UnoToolRow kUnoToolRows[] = {{5, "cut curve"},    {6, "edit Vertical"}, {7, "edit L"},
                                       {8, "edit S"},       {9, "edit Quadric"},  {10, "edit Cubic"},
                                       {11, "edit Handles"}};

// The palette's item kinds: a cell that toggles, and one of a group of which one is on.
constexpr int32_t kUnoItemOnOff = 1;
constexpr int32_t kUnoItemOneOfGroup = 2;

struct UnoPaletteRow {
    int32_t id;
    const char* text;
    int32_t kind;
};
constexpr UnoPaletteRow kUnoPaletteRows[] = {
    {AM_UnorderedSplineEditor::kCodeCut, "Cut", kUnoItemOneOfGroup},
    {AM_UnorderedSplineEditor::kCodeL, "L", kUnoItemOneOfGroup},
    {AM_UnorderedSplineEditor::kCodeS, "S", kUnoItemOneOfGroup},
    {AM_UnorderedSplineEditor::kCodeQuadric, "Q", kUnoItemOneOfGroup},
    {AM_UnorderedSplineEditor::kCodeHandles, "HS", kUnoItemOnOff}};

// The index goes in the upper 16 bits and the tag in the lower, so index 5 gives 0x50000 |
// kMenuTag; performMenuCommand takes the two apart again.
int32_t unoCommand(int32_t index) {
    return (index << 16) | AM_UnorderedSplineEditor::kMenuTag;
}

// The tool a palette item picks, 0 for none.
int32_t unoToolOfCode(int32_t id) {
    // kCodeHandles falls to the default, because its cell toggles the handles and picks no tool.
    switch (id) {
    case AM_UnorderedSplineEditor::kCodeCut:
        return AM_UnorderedSplineEditor::kCut;
    case AM_UnorderedSplineEditor::kCodeL:
        return AM_UnorderedSplineEditor::kL;
    case AM_UnorderedSplineEditor::kCodeS:
        return AM_UnorderedSplineEditor::kS;
    case AM_UnorderedSplineEditor::kCodeQuadric:
        return AM_UnorderedSplineEditor::kQuadric;
    default:
        return 0;
    }
}

} // namespace

AM_UnorderedSplineEditor::AM_UnorderedSplineEditor(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("SplineWave");
    // The port and graphic counts are written by hand and must match their tables; the colour
    // count follows its table.
    setup({.numPorts = 2,
           .ports = kUnoSplinePorts,
           .numColours = static_cast<int32_t>(std::size(kUnoSplineColourNames)),
           .colourNames = kUnoSplineColourNames,
           .numGraphics = 1,
           .graphicNames = kUnoSplineGraphicNames});
    logSplineSolverSelfCheck({{{0, 0}, {0, 1}, {0, 1}, {1, 0}}}, 666);
    // The starting curve is a peak. Its first segment spans 0.5 by 1, so both inner control points
    // fall on (0.05, 0.7).
    for (const vec2 at : {vec2{0, 0}, vec2{0.5f, 1}, vec2{1, 0}}) {
        SplinePoint p;
        p.x = at.x;
        p.y = at.y;
        p.inX = p.outX = 0.1f;
        p.inY = p.outY = 0.7f;
        points.addPoint(p);
    }
    // The loop below indexes both arrays by row, so a size mismatch would leave items unset or
    // write past the end.
    static_assert(std::size(kUnoPaletteRows) == std::tuple_size_v<decltype(paletteItems)>);
    for (std::size_t i = 0; i < std::size(kUnoPaletteRows); ++i) {
        AM_PaletteItem& item = paletteItems[i];
        item.id = kUnoPaletteRows[i].id;
        std::snprintf(item.text, sizeof item.text, "%s", kUnoPaletteRows[i].text);
        item.itemKind = kUnoPaletteRows[i].kind;
        item.visible = 1;
    }
}

AM_ViewControl* AM_UnorderedSplineEditor::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_UnorderedSplineEditor(host, *bounds);
}

// The base's entries come first and two are appended, so the list needs room for them. The entries
// point at the members themselves and hold only while the control lives.
int32_t AM_UnorderedSplineEditor::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    list[count] = {PropertyType::floatValue, "Line Width", nullptr, &lineWidth, 1, 5, 3, 0.1f, 0};
    list[count + 1] = {PropertyType::floatValue, "Dot Radius", nullptr, &dotRadius, 2, 6, 4, 0.1f, 0};
    return count + 2;
}

// ---- Coordinates and the segments between points

AM_Rect AM_UnorderedSplineEditor::plotRect() const {
    const AM_Rect& b = getBounds();
    return {b.x + 10, b.y + 10, b.width - 20, b.height - 20};
}

// An extent of 0 asks for the points' own extent.
float AM_UnorderedSplineEditor::extentOr(float extent) const {
    if (extent != 0) return extent;
    const float current = points.extent();
    // A curve of no extent draws nothing; a unit keeps the mapping finite.
    return current > 0 ? current : 1.0f;
}

AM_Point AM_UnorderedSplineEditor::curveToScreen(AM_Point point, float extent) const {
    return AM_SplinePlot{plotRect(), xMin, xMax, extentOr(extent)}.toScreen(point);
}

AM_Point AM_UnorderedSplineEditor::screenToCurve(AM_Point point, float extent) const {
    return AM_SplinePlot{plotRect(), xMin, xMax, extentOr(extent)}.toCurve(point);
}

// Both handles are measured from a, including b's incoming one, so a fraction of 1 lies at b. With
// a at (0, 0), b at (0.5, 1) and fractions 0.1 and 0.7, the handle is at (0.05, 0.7). Between
// points of equal height the y fraction has no effect.
BezierSegment AM_UnorderedSplineEditor::segmentBetween(int32_t i, int32_t j, bool toScreen) const {
    const SplinePoint& a = points.point(i);
    const SplinePoint& b = points.point(j);
    const vec2 d{b.x - a.x, b.y - a.y};
    BezierSegment s{{{a.x, a.y},
                     {a.x + d.x * a.outX, a.y + d.y * a.outY},
                     {a.x + d.x * b.inX, a.y + d.y * b.inY},
                     {b.x, b.y}}};
    if (!toScreen) return s;
    // Found once, so all four points go through the same mapping.
    const float extent = extentOr(0);
    for (vec2& p : s.p)
        p = curveToScreen(p, extent);
    return s;
}

// The outgoing handle belongs to the segment on the point's right, the incoming one to the segment
// on its left.
AM_Point AM_UnorderedSplineEditor::handlePosition(int32_t index, bool outgoing, bool toScreen) const {
    if (outgoing) return segmentBetween(index, points.rightNeighbour(index), toScreen).p[1];
    return segmentBetween(points.leftNeighbour(index), index, toScreen).p[2];
}

// The given point must be in the space toScreen names, as it replaces a control point of a segment
// built in that space.
void AM_UnorderedSplineEditor::setHandle(AM_Point point, int32_t index, bool outgoing, bool toScreen) {
    const int32_t from = outgoing ? index : points.leftNeighbour(index);
    const int32_t to = outgoing ? points.rightNeighbour(index) : index;
    BezierSegment s = segmentBetween(from, to, toScreen);
    s.p[outgoing ? 1 : 2] = point;
    // The handles become fractions here and are stored without converting back from pixels, which
    // relies on a fraction being the same in both spaces.
    normaliseBezierHandles(s);
    // Only the handle at index is written; the one at the segment's other end keeps its value.
    SplinePoint& p = points.point(index);
    if (outgoing) {
        p.outX = s.p[1].x;
        p.outY = s.p[1].y;
    } else {
        p.inX = s.p[2].x;
        p.inY = s.p[2].y;
    }
}

// ---- Range slider and palette

void AM_UnorderedSplineEditor::limitVisibleRange() {
    // A NaN would pass through the clamps below, so it is replaced first.
    if (!std::isfinite(xMin)) xMin = 0;
    if (!std::isfinite(xMax)) xMax = 1;
    xMin = std::clamp(xMin, 0.0f, 1.0f);
    xMax = std::clamp(xMax, 0.0f, 1.0f);
    // Swapped limits fail this test too: 0.8 and 0.2 differ by -0.6 and become a minimum window
    // around 0.5.
    if (xMax - xMin >= kMinimumVisible) return;
    // Repeated zooming would shrink the visible part to nothing and divide by it.
    const float centre = (xMin + xMax) / 2;
    // Near an edge the window slides instead of shrinking: a centre of 1 gives 1 - kMinimumVisible
    // to 1.
    xMin = std::clamp(centre - kMinimumVisible / 2, 0.0f, 1.0f - kMinimumVisible);
    xMax = xMin + kMinimumVisible;
}

// Unlike the wheel, this does not report the range back.
void AM_UnorderedSplineEditor::setVisibleRange(float low, float high) {
    xMin = low;
    xMax = high;
    limitVisibleRange();
    redraw();
}

void AM_UnorderedSplineEditor::updatePaletteItems() {
    for (AM_PaletteItem& item : paletteItems) {
        item.visible = 1;
        // A tool without a cell, such as the cubic one, leaves the whole group off.
        item.on = item.id == kCodeHandles ? showHandles : tool == unoToolOfCode(item.id);
    }
}

// The span views the member array, so a later update changes what the caller sees.
std::span<const AM_PaletteItem> AM_UnorderedSplineEditor::getPaletteItems() {
    updatePaletteItems();
    return paletteItems;
}

// A group cell going off is ignored, so the tool changes only when another cell goes on. The
// refresh follows in each case, bringing the cells back in line with the state.
void AM_UnorderedSplineEditor::paletteItemSelected(int32_t id, bool on) {
    if (id == kCodeHandles) {
        showHandles = on;
        redraw();
    } else if (const int32_t picked = unoToolOfCode(id); picked != 0 && on) {
        tool = picked;
    }
    refreshPalette();
}

// Handle display follows the tool here, so choosing another tool hides handles that the palette
// had switched on.
void AM_UnorderedSplineEditor::setTool(int32_t newTool) {
    tool = newTool;
    showHandles = tool == kHandles;
    refreshPalette();
    redraw();
}

// ---- Wheel and menus

void AM_UnorderedSplineEditor::mouseWheel(int32_t, float delta) {
    const float span = xMax - xMin;
    // Zooming out adds half the span on each side, up to the limits: 0.4 to 0.6 becomes 0.3 to
    // 0.7.
    if (delta < 0) {
        xMax = std::min(xMax + span / 2, 1.0f);
        xMin = std::max(xMin - span / 2, 0.0f);
    } else {
        const AM_Rect& b = getBounds();
        AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
        const AM_Point mouse = services != nullptr ? services->getLastMousePosition() : AM_Point{};
        float f = b.width > 0 ? (mouse.x - b.x) / b.width : 0.5f;
        // In the outer tenth on either side the position snaps to the edge, so that end of the
        // range stays put.
        f = f < 0.1f ? 0.0f : (f > 0.9f ? 1.0f : f);
        // Eases the position towards the nearer edge, then averages it with the plain one. At f =
        // 0.25, e is 0.125 and h is 0.1875; a range of 0 to 1 becomes 0.046875 to 0.796875, a
        // quarter narrower.
        const float e = f < 0.5f ? (2 * f) * (2 * f) / 2 : 1 - (2 * (1 - f)) * (2 * (1 - f)) / 2;
        const float h = (f + e) / 2;
        xMin += h * span * 0.25f;
        xMax -= (1 - h) * span * 0.25f;
    }
    // Limiting comes before the report, so the values sent out are the ones in use.
    limitVisibleRange();
    reportVisibleRange(xMin, xMax);
    redraw();
}

void AM_UnorderedSplineEditor::openMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    host->beginMenu(0, point, 0);
    host->addMenuItem(0, unoCommand(kNewPoint), "new Point", this, 0, nullptr);
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    bool anySelected = false;
    for (int32_t i = 0; i < points.getCount(); ++i)
        anySelected = anySelected || points.point(i).selected != 0;
    if (anySelected) {
        host->addMenuItem(0, unoCommand(kDeleteSelected), "delete selected", this, 0, nullptr);
        host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    }
    for (const UnoToolRow& row : kUnoToolRows)
        host->addMenuItem(0, unoCommand(row.tool), row.title, this, 0, nullptr);
    host->showPopupMenu(0, 0);
}

bool AM_UnorderedSplineEditor::performMenuCommand(int32_t a, int32_t context, int32_t c,
                                                  const AM_MenuEntry* entry) {
    // A missing entry counts as handled and does not reach the base.
    if (entry == nullptr) return true;
    // The edit menu's command 16 has no meaning here.
    if (context == kEditMenuTag && entry->value == 16) return true;
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    // Commands of another context or tag go to the base, and so do indices 2 to 4.
    if (context != 0 || (entry->value & 0xFFFF) != kMenuTag || (index >= 2 && index <= 4))
        return AM_ViewControl::performMenuCommand(a, context, c, entry);
    if (index == kNewPoint) {
        SplinePoint p;
        // The new point is kept inside the curve's present extent and the unit height, so it can't
        // lengthen the curve.
        p.x = std::clamp(dragStartCurve.x, 0.0f, points.extent());
        p.y = std::clamp(dragStartCurve.y, 0.0f, 1.0f);
        // Halves put both of its handles at the midpoint of the line to the neighbour. The
        // neighbours keep their fractions, which now apply to smaller boxes.
        p.inX = p.inY = p.outX = p.outY = 0.5f;
        points.addPoint(p);
        redraw();
        return true;
    }
    if (index == kDeleteSelected) {
        points.removeSelectedInner();
        curveFrom = curveTo = 0;
        redraw();
        return true;
    }
    if (index >= kCut && index <= kHandles) {
        setTool(index);
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, context, c, entry);
}

void AM_UnorderedSplineEditor::buildEditMenu(AM_Point point, bool open) {
    // The scope's constructor and destructor do all the work, the latter at the closing brace.
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
}
