/*
 * Shows one curve of a SplineContainer and lets the mouse reshape it. A press runs hitTest,
 * updates the selection and takes a snapshot of the store; each drag event then works out the new
 * shape from the drag mode and, for knots, from that snapshot. Hit testing and drawing both go
 * through screenSegment, so they work on the same pixel positions, while edits are converted back
 * with screenToCurve. Edits of selected knots are delegated to AM_SplineWaveEdits.
 */
#include "AM_View/splines/AM_SplineWaveEditor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/splines/AM_SplinePlot.h"
#include "AM_View/splines/AM_SplineWaveEdits.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr int32_t kSplineWaveSplineTypes[] = {4};
constexpr int32_t kSplineWaveZoomTypes[] = {0};
const AM_ViewControl_PortDescription kSplineWavePorts[] = {{0, "Spline", 1, kSplineWaveSplineTypes},
                                                           {1, "ZoomX", 1, kSplineWaveZoomTypes}};
const AM_Name32 kSplineWaveColourNames[] = {"Background", "Border", "Grid",       "Loop",
                                            "Line",       "Dot",    "LineSelect", "DotSelect"};
const AM_Name32 kSplineWaveGraphicNames[] = {"GSwitchBackground"};
// Pixels within which a press hits a knot or a handle.
constexpr float kSplineWaveHitRadius = 10;

float splineWaveDistance(AM_Point a, AM_Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

// Starts with a single curve of four equal humps. insertCurve makes the first, and each
// insertSegments adds one at slot 1 and re-chains, so the knots end up at x = 0, 1, 2, 3 and 4 and
// the length is 4. The free mode gives every segment handles that can be dragged.
AM_SplineWaveEditor::AM_SplineWaveEditor(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("SplineWave");
    // The colour count follows its table, but the port and graphic counts are written out and must
    // be changed together with theirs.
    setup({.numPorts = 2,
           .ports = kSplineWavePorts,
           .numColours = static_cast<int32_t>(std::size(kSplineWaveColourNames)),
           .colourNames = kSplineWaveColourNames,
           .numGraphics = 1,
           .graphicNames = kSplineWaveGraphicNames});
    SplineSegment hump;
    hump.setBezier({{{0, 0}, {0, 1}, {0, 1}, {1, 0}}});
    hump.flags = SplineSegment::kFree;
    logSplineSolverSelfCheck(hump.bezier(), -1);
    spline.insertCurve(hump);
    for (int32_t i = 0; i < 3; ++i)
        spline.insertSegments(hump);
}

AM_ViewControl* AM_SplineWaveEditor::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_SplineWaveEditor(host, *bounds);
}

// ---- Coordinates

AM_Rect AM_SplineWaveEditor::plotRect() const {
    // Bounds of 220 by 120 at the origin with no bottom margin give a plot of 200 by 100 at (10,
    // 10).
    const AM_Rect& b = getBounds();
    return {b.x + 10, b.y + 10, b.width - 20, b.height - 20 - bottomMargin};
}

// A length of 0 stands for the current curve's own, which takes a scan of the slot table. Loops
// therefore call this once and pass the result on.
float AM_SplineWaveEditor::lengthOr(float length) const {
    if (length != 0) return length;
    const float current = spline.getCurveLength(currentCurve);
    // No curve has no length: a unit keeps the mapping finite.
    return current > 0 ? current : 1.0f;
}

// With a plot 200 wide at x = 10, the full range shown and a length of 4, curve x = 1 lands on 1 /
// 4 * 200 + 10 = 60.
AM_Point AM_SplineWaveEditor::curveToScreen(AM_Point point, float length) const {
    return AM_SplinePlot{plotRect(), xMin, xMax, lengthOr(length)}.toScreen(point);
}

// Nothing is limited here: a pointer outside the plot gives values outside the curve, and the
// callers clamp them.
AM_Point AM_SplineWaveEditor::screenToCurve(AM_Point point, float length) const {
    return AM_SplinePlot{plotRect(), xMin, xMax, lengthOr(length)}.toCurve(point);
}

// Returns a copy with its points in pixels and its flags and selection intact. The mapping only
// scales and shifts each axis, so pointAt and solveTForX on the copy give points of the drawn
// curve. It must not be written back to the store.
SplineSegment AM_SplineWaveEditor::screenSegment(int32_t slot, float length) const {
    SplineSegment s = spline.slot(slot);
    s.p0 = curveToScreen(s.p0, length);
    s.p1 = curveToScreen(s.p1, length);
    s.p2 = curveToScreen(s.p2, length);
    s.p3 = curveToScreen(s.p3, length);
    return s;
}

// ---- Mouse

int32_t AM_SplineWaveEditor::hitTest(AM_Point point) {
    const AM_Rect plot = plotRect();
    // The margin is narrower than the hit radius: a press 6 pixels outside the plot misses even a
    // knot lying on its edge.
    if (point.x < plot.x - 5 || point.x > plot.x + plot.width + 5 || point.y < plot.y - 5 ||
        point.y > plot.y + plot.height + 5)
        return kNoDrag;
    AM_STD::debugPrintf("rectWithPoints.pointInside(inPoint)");
    const int32_t start = spline.getCurveStart(currentCurve);
    const int32_t count = spline.getNumSegments(currentCurve);
    const float length = lengthOr(0);
    int32_t mode = kNoDrag;
    // The search does not stop at a hit, so the last match wins: later segments over earlier ones,
    // and handles over the knots of the same segment. hitSegment is written only on a hit and
    // means nothing for this press when the result is kNoDrag.
    for (int32_t slot = start; count > 0 && slot < start + count; ++slot) {
        const SplineSegment s = screenSegment(slot, length);
        const auto hit = [&](int32_t m) {
            mode = m;
            hitSegment = slot;
        };
        if (splineWaveDistance(point, s.p0) < kSplineWaveHitRadius) hit(kFirstKnot);
        if (splineWaveDistance(point, s.p3) < kSplineWaveHitRadius) hit(kKnot);
        // In the other modes the handles are placed by deriveHandles and cannot be grabbed.
        if (s.mode() < SplineSegment::kFree) continue;
        if (splineWaveDistance(point, s.p1) <= kSplineWaveHitRadius) hit(kFirstHandle);
        if (splineWaveDistance(point, s.p2) <= kSplineWaveHitRadius) hit(kSecondHandle);
    }
    // An inner knot is handled as the end of its left segment: mode 1 is the curve's first knot only.
    if (mode == kFirstKnot && hitSegment != start) {
        mode = kKnot;
        --hitSegment;
    }
    AM_STD::debugPrintf("nextDraggingMode %d", mode);
    return mode;
}

// A plain press on a knot that is already selected changes nothing, so that a whole group can be
// dragged by any of its knots. Shift toggles the one knot and leaves the others alone.
void AM_SplineWaveEditor::selectOnPress(int32_t knot, bool shift) {
    if (!AM_SplineWaveEdits::isKnotSelected(spline, currentCurve, knot)) {
        if (!shift) AM_SplineWaveEdits::clearSelection(spline);
        AM_SplineWaveEdits::setKnotSelected(spline, currentCurve, knot, true);
    } else if (shift) {
        AM_SplineWaveEdits::setKnotSelected(spline, currentCurve, knot, false);
    }
}

void AM_SplineWaveEditor::openMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    host->beginMenu(0, point, 0);
    // The delete entry appears only when there is something to delete; performMenuCommand carries
    // it out.
    if (AM_SplineWaveEdits::anyKnotSelected(spline, currentCurve))
        host->addMenuItem(0, kMenuDeleteSelected, "delete selected", this, 0, nullptr);
    host->showPopupMenu(0, 0);
}

bool AM_SplineWaveEditor::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        openMenu(point);
        return true;
    }
    dragMode = hitTest(point);
    // A press on empty space leaves the selection as it is.
    if (dragMode == kNoDrag) return true;
    const bool shift = (modifiers & AM_ViewInput::kShift) != 0;
    const int32_t start = spline.getCurveStart(currentCurve);
    if (dragMode == kFirstKnot) selectOnPress(0, shift);
    // Turns a slot into a knot number: with the curve at slot 4, a hit on slot 6 is knot 3.
    if (dragMode == kKnot) selectOnPress(hitSegment - start + 1, shift);
    if ((dragMode == kFirstHandle || dragMode == kSecondHandle) && !shift)
        AM_SplineWaveEdits::clearSelection(spline);
    const int32_t count = spline.getNumSegments(currentCurve);
    for (int32_t i = 0; i < count; ++i) {
        if (spline.isSelected(currentCurve, i, SplineSegment::kStartSelected))
            AM_STD::debugPrintf("Seg %d - start", i);
        if (spline.isSelected(currentCurve, i, SplineSegment::kEndSelected))
            AM_STD::debugPrintf("Seg %d - end", i);
    }
    dragStart = screenToCurve(point, 0);
    // The snapshot is taken after the selection has changed. A knot drag restores it on every
    // event, so an earlier copy would bring the old selection back.
    dragBackup.copyFrom(spline);
    redraw();
    return true;
}

void AM_SplineWaveEditor::mouseDrag(int32_t, float, float, AM_Point point) {
    const int32_t start = spline.getCurveStart(currentCurve);
    if (start < 0) return;
    const AM_Point inCurve = screenToCurve(point, 0);
    switch (dragMode) {
    case kFirstKnot: {
        // Starting from the snapshot keeps clamping from adding up. With the knot at 0 and its
        // handle at 0.9, dragging to 0.5 limits the handle to 1; dragging back gives 0.9 again,
        // where the live segment would give 0.5.
        SplineSegment first = dragBackup.slot(start);
        if (first.p0.x != 0) AM_STD::debugPrintf("dragStartPoint work.x != 0.f");
        AM_STD::debugPrintf("inCurve.y %f", static_cast<double>(inCurve.y));
        // The x stays at 0, where a curve has to start, and only this knot moves, whatever else is
        // selected.
        first.setStart(0, std::clamp(inCurve.y, 0.0f, 1.0f));
        spline.slot(start) = first;
        break;
    }
    case kKnot: {
        // The offset is measured from the press, not from the last event, so it has to be applied
        // to the original shape: events at 0.1 and then 0.3 must move the knots by 0.3, not 0.4.
        spline.copyFrom(dragBackup);
        const float dx = inCurve.x - dragStart.x;
        const float dy = inCurve.y - dragStart.y;
        if (dx != 0 || dy != 0) moveSelected(dx, dy);
        break;
    }
    case kFirstHandle:
    case kSecondHandle: {
        SplineSegment& s = spline.slot(hitSegment);
        // A handle takes the pointer's position directly, so the live segment can be edited
        // without the snapshot. Its x stays between the segment's knots, and std::max keeps the
        // bounds in order for std::clamp.
        const AM_Point handle{std::clamp(inCurve.x, s.p0.x, std::max(s.p0.x, s.p3.x)),
                              std::clamp(inCurve.y, 0.0f, 1.0f)};
        (dragMode == kFirstHandle ? s.p1 : s.p2) = handle;
        break;
    }
    default:
        return;
    }
    redraw();
}

void AM_SplineWaveEditor::moveSelected(float dx, float dy) {
    AM_SplineWaveEdits::moveSelected(spline, currentCurve, dx, dy);
}

// ---- Menus

bool AM_SplineWaveEditor::performMenuCommand(int32_t a, int32_t context, int32_t c,
                                             const AM_MenuEntry* entry) {
    // A missing entry and the ignored edit-menu value count as handled; what this editor does not
    // know goes to the base class.
    if (entry == nullptr) return true;
    if (context == kEditMenuTag && entry->value == kEditMenuIgnored) return true;
    if (context == 0 && entry->value == kMenuDeleteSelected) {
        AM_SplineWaveEdits::deleteSelected(spline, currentCurve);
        redraw();
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, context, c, entry);
}

void AM_SplineWaveEditor::buildEditMenu(AM_Point point, bool open) {
    // The scope object's lifetime is the whole job: no entries of the editor's own are added while
    // it exists.
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
}

// ---- Drawing

void AM_SplineWaveEditor::draw(AM_Context* context) {
    // Paints from back to front, so the order matters: background, border, curve, then knots on
    // top.
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(0)) background->draw(*context, b, 0, 0, 1, nullptr, nullptr);
    if (AM_Colour* fill = getColour(kBackground)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kBorder)) {
        // The half-pixel inset centres the one-pixel line inside the bounds: for a width of 100 at
        // x = 0 it runs from 0.5 to 99.5.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
    // drawCurve sets no colour itself and relies on the one chosen here.
    if (AM_Colour* line = getColour(kLine))
        context->setPaintColour(line);
    else
        context->setPaintColourRGBA(0x000000FFu);
    drawCurve(context);
    drawPoints(context);
}

void AM_SplineWaveEditor::drawCurve(AM_Context* context) {
    const int32_t start = spline.getCurveStart(currentCurve);
    const int32_t count = spline.getNumSegments(currentCurve);
    const AM_Rect plot = plotRect();
    const float length = lengthOr(0);
    const auto inside = [&plot](float x) { return x >= plot.x && x <= plot.x + plot.width; };
    std::vector<AM_Point> line;
    for (int32_t slot = start; count > 0 && slot < start + count; ++slot) {
        const SplineSegment s = screenSegment(slot, length);
        if (s.p3.x < plot.x || s.p0.x > plot.x + plot.width) continue;
        line.clear();
        // A segment this narrow has no pixel column between its knots, so a jump is drawn as one
        // straight line.
        if (s.p3.x - s.p0.x <= 1) {
            line = {s.p0, s.p3};
        } else {
            if (inside(s.p0.x)) line.push_back(s.p0);
            // One point is solved for each pixel column. A segment from x = 10 to x = 60 has 50
            // columns, so j runs from 1 to 49 and the two knots complete the line with 51 points
            // when all are in view.
            const auto columns = static_cast<int32_t>(s.p3.x - s.p0.x);
            for (int32_t j = 1; j < columns; ++j) {
                const float x = s.p0.x + static_cast<float>(j);
                if (inside(x)) line.push_back(s.pointAt(s.solveTForX(x, -1)));
            }
            if (inside(s.p3.x)) line.push_back(s.p3);
        }
        // Clipping at the plot's sides can leave a single point, which makes no line.
        if (line.size() >= 2)
            context->strokePolyline(line.data(), static_cast<int32_t>(line.size()), lineWidth, false);
    }
}

void AM_SplineWaveEditor::drawKnot(AM_Context* context, AM_Point at, bool selected) {
    AM_ViewControlHost* host = getControlHost();
    AM_Colour* colour = getColour(selected ? kDotSelect : kDot);
    // The control's own colour comes first, then the host's named one, then a fixed value, so a
    // knot is drawn even without a host.
    if (colour == nullptr && host != nullptr) colour = host->getColour(selected ? "orange" : "green");
    if (colour != nullptr)
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(selected ? 0xFFA500FFu : 0x00FF00FFu);
    context->fillCircle(&at, dotRadius);
}

void AM_SplineWaveEditor::drawPoints(AM_Context* context) {
    const int32_t start = spline.getCurveStart(currentCurve);
    const int32_t count = spline.getNumSegments(currentCurve);
    const AM_Rect plot = plotRect();
    const float length = lengthOr(0);
    for (int32_t slot = start; count > 0 && slot < start + count; ++slot) {
        const SplineSegment s = screenSegment(slot, length);
        if (s.p3.x < plot.x || s.p0.x > plot.x + plot.width) continue;
        // Set again for every segment, because drawKnot changes the paint colour and a selected
        // knot would otherwise tint the next segment's handles.
        if (AM_Colour* dot = getColour(kDot))
            context->setPaintColour(dot);
        else
            context->setPaintColourRGBA(0x00FF00FFu);
        if (s.mode() >= SplineSegment::kFree) {
            context->drawLine(&s.p0, &s.p1, lineWidth / 2);
            context->drawLine(&s.p2, &s.p3, lineWidth / 2);
            context->strokeCircle(&s.p1, dotRadius, 1);
            context->strokeCircle(&s.p2, dotRadius, 1);
        }
        // Each segment draws its start knot and only the last one its end, so shared knots are
        // painted once. An inner knot's highlight therefore comes from the start bit of the
        // segment on its right.
        drawKnot(context, s.p0, (s.selection & SplineSegment::kStartSelected) != 0);
        if (slot == start + count - 1)
            drawKnot(context, s.p3, (s.selection & SplineSegment::kEndSelected) != 0);
    }
}
