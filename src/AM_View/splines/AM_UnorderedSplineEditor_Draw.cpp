// Painting the unordered spline editor: background, the curve piece by piece in x order (highlighted,
// selected or plain), the handles of the points that show them, the points, the selection rectangle.
#include <algorithm>
#include <vector>

#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/splines/AM_SplineBezier.h"
#include "AM_View/splines/AM_UnorderedSplineEditor.h"

void AM_UnorderedSplineEditor::paintNamed(AM_Context* context, int32_t slot, const char* fallback,
                                          uint32_t rgba) {
    // The control's own colour in this slot comes first, then the host's colour of the given name,
    // and last the constant. The constant is packed with red in the top byte and alpha in the
    // lowest, so 0xFFA500FF is opaque orange. A control without a host skips the lookup by name.
    AM_Colour* colour = getColour(slot);
    AM_ViewControlHost* host = getControlHost();
    if (colour == nullptr && host != nullptr) colour = host->getColour(fallback);
    if (colour != nullptr)
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(rgba);
}

void AM_UnorderedSplineEditor::draw(AM_Context* context) {
    if (!hidden) drawEditor(context);
}

// Paints from back to front, so the order of calls is the stacking order: background, frame,
// curve, points, and the selection rectangle over all of them. The background colour is filled
// after the graphic and so lies on top of it.
void AM_UnorderedSplineEditor::drawEditor(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(0)) background->draw(*context, b, 0, 0, 1, nullptr, nullptr);
    if (AM_Colour* fill = getColour(kBackground)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kBorder)) {
        // The half-pixel inset centres the one-pixel frame line on the outermost pixels. Bounds
        // 100 wide starting at 0 give a frame from 0.5 to 99.5, whose stroke covers 0 to 1 and 99
        // to 100.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
    // A curve of no extent has nothing to show.
    if (points.extent() > 0) {
        drawCurve(context);
        drawPoints(context);
    }
    if (dragMode != kRectangle) return;
    // A drag may run in any direction, so each edge is the smaller or larger of press and pointer:
    // a press at x 80 dragged to 30 gives left 30 and width 50. Limiting to the bounds keeps the
    // rectangle within the control when the pointer leaves it.
    const float left = std::clamp(std::min(dragStartScreen.x, pointer.x), b.x, b.x + b.width);
    const float right = std::clamp(std::max(dragStartScreen.x, pointer.x), b.x, b.x + b.width);
    const float top = std::clamp(std::min(dragStartScreen.y, pointer.y), b.y, b.y + b.height);
    const float bottom = std::clamp(std::max(dragStartScreen.y, pointer.y), b.y, b.y + b.height);
    const AM_Rect selection{left, top, right - left, bottom - top};
    if (AM_Colour* colour = getColour(kSelectRect))
        context->setPaintColour(colour);
    else
        context->setPaintColour(0, 0.7f, 0.3f, 0.2f);
    context->fillRect(&selection);
}

void AM_UnorderedSplineEditor::drawCurve(AM_Context* context) {
    int32_t order[SplinePointList::kMaxPoints];
    const int32_t count = points.sortedByX(order);
    const AM_Rect plot = plotRect();
    const auto inside = [&plot](float x) { return x >= plot.x && x <= plot.x + plot.width; };
    std::vector<AM_Point> line;
    for (int32_t k = 0; k + 1 < count; ++k) {
        const int32_t i = order[k];
        const int32_t j = order[k + 1];
        const BezierSegment s = segmentBetween(i, j, true);
        // Segments wholly left or right of the plot are skipped before any solving; those that
        // only reach into it are trimmed column by column below.
        if (s.p[3].x < plot.x || s.p[0].x > plot.x + plot.width) continue;
        line.clear();
        // A segment at most one pixel wide has no column between its ends to solve for x, so its
        // ends are joined by a straight line.
        if (s.p[3].x - s.p[0].x <= 1) {
            line = {s.p[0], s.p[3]};
        } else {
            if (inside(s.p[0].x)) line.push_back(s.p[0]);
            // One curve point is solved for each whole pixel after the start, and the exact end
            // closes the line. From x 20.5 to 24.2 the width 3.7 gives 3 columns, so the points
            // lie at 20.5, 21.5, 22.5 and 24.2.
            const auto columns = static_cast<int32_t>(s.p[3].x - s.p[0].x);
            for (int32_t c = 1; c < columns; ++c) {
                const float x = s.p[0].x + static_cast<float>(c);
                if (inside(x)) line.push_back(bezierPointAt(s, solveBezierTForX(s, x, -1)));
            }
            if (inside(s.p[3].x)) line.push_back(s.p[3]);
        }
        if (line.size() < 2) continue;
        const SplinePoint& a = points.point(i);
        const SplinePoint& b = points.point(j);
        // The highlight takes precedence over the selection colour, and a segment counts as
        // selected only when both of its ends are.
        if (a.id == curveFrom && b.id == curveTo)
            paintNamed(context, kLineHilite, "white", 0xFFFFFFFFu);
        else if (a.selected != 0 && b.selected != 0)
            paintNamed(context, kLineSelect, "orange", 0xFFA500FFu);
        else
            paintNamed(context, kLine, "green", 0x00FF00FFu);
        context->strokePolyline(line.data(), static_cast<int32_t>(line.size()), lineWidth, false);
    }
}

void AM_UnorderedSplineEditor::drawPoints(AM_Context* context) {
    int32_t order[SplinePointList::kMaxPoints];
    const int32_t count = points.sortedByX(order);
    const AM_Rect plot = plotRect();
    const float extent = extentOr(0);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = order[k];
        const SplinePoint& p = points.point(i);
        const AM_Point at = curveToScreen({p.x, p.y}, extent);
        // A point outside the visible part is dropped together with its handles, even where a
        // handle would lie inside the plot.
        if (at.x < plot.x || at.x > plot.x + plot.width) continue;
        if (showHandles && handlesShownFor(p)) {
            paintNamed(context, kKnots, "trans white", 0xFFFFFF80u);
            // A piece with level or vertical ends shows no handle.
            const auto handle = [&](int32_t from, int32_t to, bool outgoing) {
                const SplinePoint& a = points.point(from);
                const SplinePoint& b = points.point(to);
                if (a.x == b.x || a.y == b.y) return;
                const AM_Point h = handlePosition(i, outgoing, true);
                context->drawLine(&at, &h, lineWidth / 2);
                context->strokeCircle(&h, dotRadius, 1);
            };
            // The first point in x order has no segment to its left and the last none to its
            // right, so the neighbour is looked up only where one exists.
            if (k > 0) handle(points.leftNeighbour(i), i, false);
            if (k + 1 < count) handle(i, points.rightNeighbour(i), true);
        }
        if (p.selected != 0)
            paintNamed(context, kDotSelect, "orange", 0xFFA500FFu);
        else
            paintNamed(context, kDot, "green", 0x00FF00FFu);
        // The dot comes after the handle lines, which start at its centre, and covers their inner
        // ends.
        context->fillCircle(&at, dotRadius);
    }
}
