// The module grid's painting: cells with their graphics and names, the signal connections between them and
// the preview of a running drag.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "AM_View/arrangement/AM_View_Grid.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_PlainPanel.h"

namespace {

enum GridColour : int32_t {
    kGridBackground,
    kGridBorder,
    kGridDot,
    kGridLine,
    kGridText,
    kGridModuleBack,
    kGridModuleBorder,
    kGridModuleShade,
    kGridModuleSelect,
    kGridTextSelect,
    kGridTextOff,
    kGridModuleBackOff
};
enum GridGraphic : int32_t {
    kGridBackgroundGraphic,
    kGridModuleGraphic,
    kGridSelectGraphic,
    kGridOffGraphic
};

// Draws nothing when the colour is missing, so callers may pass a colour lookup straight in. The
// half-unit inset keeps the frame inside the cell: a rectangle of 50 by 20 at (10, 10) is framed
// as 49 by 19 at (10.5, 10.5).
void outlineGridCell(AM_Context* context, const AM_Rect& r, const AM_Colour* colour, float width) {
    if (colour == nullptr) return;
    context->setPaintColour(colour);
    const AM_Rect inside{r.x + 0.5f, r.y + 0.5f, r.width - 1, r.height - 1};
    context->frameRect(&inside, width);
}

// Of a frame set, the frame named like the module, else like the module without its trailing digits ("Dly"
// for "Dly2"); any other graphic is drawn whole.
AM_Graphic& moduleFrameOf(AM_Graphic& graphic, std::string name) {
    // The exact name is tried first, so a set may hold a special frame for "Dly2" beside the
    // general "Dly". The name is a copy because the trimming changes it.
    auto* frames = dynamic_cast<AM_MultiFrameGraphic*>(&graphic);
    if (frames == nullptr) return graphic;
    if (AM_Graphic* frame = frames->findFrame(name.c_str())) return *frame;
    // The cast matters: isdigit is undefined for a negative char, which a name with non-ASCII
    // bytes could hold.
    while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())) != 0)
        name.pop_back();
    AM_Graphic* frame = frames->findFrame(name.c_str());
    return frame != nullptr ? *frame : graphic;
}

} // namespace

// The row is a float because draw() passes rows shifted for the drag preview. Bounds of 400 by 320
// at the origin with 4 columns and 16 rows give steps of 100 by 20, so column 1, row 2 becomes 92
// by 14 at (104, 43).
AM_Rect AM_View_Grid::cellRect(int32_t column, float row) const {
    const AM_Rect& b = getBounds();
    const float cw = b.width / static_cast<float>(columns);
    const float ch = b.height / static_cast<float>(rows);
    return {b.x + static_cast<float>(column) * cw + 4, b.y + row * ch + 3, cw - 8, ch - 6};
}

bool AM_View_Grid::isActive(int32_t column, int32_t row) const {
    const AM_GridCell& cell = record.cells[row][column];
    // Both bits are masked and compared with kActive alone, so a module that is switched on but
    // also marked removed counts as inactive.
    return !AM_Grid::isEmpty(cell) &&
           (cell.flags & (AM_Grid::kActive | AM_Grid::kRemoved)) == AM_Grid::kActive;
}

void AM_View_Grid::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    paintPlainPanel(
        *context, b,
        {.fill = getColour(kGridBackground), .border = getColour(kGridBorder), .borderWidth = 0.8f});
    // The grid's graphic lies over its panel, not under it.
    if (AM_Graphic* background = getGraphic(kGridBackgroundGraphic)) background->drawPlain(*context, b, 1.0f);
    // Connections come before the cells, so the modules are painted over the lines.
    drawConnections(context);
    // A press without movement shows no preview, as dragMoved is still false then.
    const bool dragging = dragSource.valid() && dragMoved;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            auto shownRow = static_cast<float>(r);
            // With one column the modules between source and drop row preview the move.
            if (columns == 1 && dragging) {
                // Moving row 1 to row 3 shows rows 2 and 3 at 1 and 2, which leaves row 3 free for
                // the drop outline. An upward move shifts the rows between the other way. Only the
                // picture moves; the record keeps its order.
                const int32_t from = dragSource.row;
                const int32_t to = dropCell.row;
                if (from < to && r > from && r <= to) shownRow -= 1;
                if (from > to && r >= to && r < from) shownRow += 1;
            }
            const AM_Rect rect = cellRect(c, shownRow);
            const AM_GridCell& cell = record.cells[r][c];
            const bool dragged = dragging && dragSource == Cell{c, r};
            if (AM_Grid::isEmpty(cell) || (cell.flags & AM_Grid::kRemoved) != 0 || dragged)
                outlineGridCell(context, rect, getColour(kGridModuleBorder), 1.0f);
            else
                drawCell(context, rect, {c, r}, false);
        }
    if (!dragging) return;
    outlineGridCell(context, cellRect(dropCell.column, static_cast<float>(dropCell.row)),
                    getColour(kGridModuleShade), 1.0f);
    // The dragged module is a little larger than a resting cell and is drawn last, on top of
    // everything. It is centred on the pointer and held within the bounds: with 4 columns over a
    // width of 400 it is 94 wide, and a pointer 10 from the left edge would put it at -37, so it
    // stops at the edge. The max() keeps clamp's upper limit from falling below its lower one.
    const float w = b.width / static_cast<float>(columns) - 6;
    const float h = b.height / static_cast<float>(rows) - 2;
    const float x = std::clamp(dragPoint.x - w / 2, b.x, std::max(b.x, b.x + b.width - w));
    const float y = std::clamp(dragPoint.y - h / 2, b.y, std::max(b.y, b.y + b.height - h));
    drawCell(context, {x, y, w, h}, dragSource, true);
}

void AM_View_Grid::drawCell(AM_Context* context, const AM_Rect& rect, Cell c, bool dragging) {
    const AM_GridCell& cell = cellOf(c);
    const bool active = (cell.flags & AM_Grid::kActive) != 0;
    const bool selected = !selectedModule.empty() && selectedModule == AM_Grid::nameOf(cell);
    // The look is settled in steps: first by the active state, then a dragged inactive module
    // borrows the normal graphic or text colour where the off variant is missing, and last the
    // selection overrides both, but only where a selection variant exists.
    AM_Graphic* graphic = getGraphic(active ? kGridModuleGraphic : kGridOffGraphic);
    AM_Colour* text = getColour(active ? kGridText : kGridTextOff);
    if (dragging && graphic == nullptr) graphic = getGraphic(kGridModuleGraphic);
    if (dragging && text == nullptr) text = getColour(kGridText);
    if (selected && getGraphic(kGridSelectGraphic) != nullptr) graphic = getGraphic(kGridSelectGraphic);
    if (selected && getColour(kGridTextSelect) != nullptr) text = getColour(kGridTextSelect);

    // An inactive module at rest gets the off colour or, without one, a thin outline in the normal
    // back colour. A dragged one is filled like an active module.
    if (!active && !dragging) {
        if (AM_Colour* off = getColour(kGridModuleBackOff)) {
            context->setPaintColour(off);
            context->fillRect(&rect);
        } else {
            outlineGridCell(context, rect, getColour(kGridModuleBack), 0.5f);
        }
    } else if (AM_Colour* back = getColour(selected ? kGridModuleSelect : kGridModuleBack)) {
        context->setPaintColour(back);
        context->fillRect(&rect);
    }
    if (graphic != nullptr) moduleFrameOf(*graphic, AM_Grid::nameOf(cell)).drawPlain(*context, rect, 1.0f);
    if (text == nullptr) return;
    context->setPaintColour(text);
    drawCellText(context, {rect.x, rect.y - 1, rect.width, rect.height}, c);
}

void AM_View_Grid::drawCellText(AM_Context* context, const AM_Rect& rect, Cell c) {
    const AM_GridCell& cell = cellOf(c);
    std::string name = AM_Grid::nameOf(cell);
    // With this flag set "Dly1" is shown as "Dly". Only the local copy is cut, so selection and
    // frame lookup still use the full name.
    if ((cell.flags & AM_Grid::kHideTrailingOne) != 0 && !name.empty() && name.back() == '1') name.pop_back();
    if (font != nullptr) context->setFont(font);
    context->setFontSize(fontSize);
    context->drawText(name.c_str(), &rect, 1, true);
}

int32_t AM_View_Grid::sourceRow(int32_t column, int32_t row, int32_t target) const {
    // A column left of the target may feed it from the same row; the target's own column and those
    // to its right only from rows above. For a target in column 2, row 5, column 0 is searched
    // from row 5 and columns 2 and 3 from row 4. The result is -1 when no active module is found.
    for (int32_t r = column >= target ? row - 1 : row; r >= 0; --r)
        if (isActive(column, r)) return r;
    return -1;
}

void AM_View_Grid::drawLink(AM_Context* context, AM_Point from, AM_Point to) {
    // Both ends come from the same centreX calculation when source and target share a column, so
    // the exact float comparison holds.
    if (from.x == to.x) {
        context->drawLine(&from, &to, 1.0f);
        return;
    }
    // A curve leaving the source straight down and entering the target straight down.
    const float distance = std::hypot(to.x - from.x, to.y - from.y);
    // Pieces are about 2 units long: from (0, 0) to (30, 40) the distance is 50, giving 25. At
    // least one piece is needed, or t would divide by zero for very short links.
    const int32_t pieces = std::max(1, static_cast<int32_t>(distance / 2));
    const float midY = (from.y + to.y) / 2;
    AM_Point previous = from;
    for (int32_t i = 1; i <= pieces; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(pieces);
        const float u = 1 - t;
        // This is a cubic Bezier curve whose two control points lie at half height, one under the
        // source's x and one at the target's x.
        const AM_Point next{
            u * u * u * from.x + 3 * u * u * t * from.x + 3 * u * t * t * to.x + t * t * t * to.x,
            u * u * u * from.y + 3 * u * u * t * midY + 3 * u * t * t * midY + t * t * t * to.y};
        context->drawLine(&previous, &next, 1.0f);
        previous = next;
    }
}

void AM_View_Grid::drawConnections(AM_Context* context) {
    AM_Colour* line = getColour(kGridLine);
    if (line == nullptr) return;
    context->setPaintColour(line);
    const AM_Rect& b = getBounds();
    const float cw = b.width / static_cast<float>(columns);
    const float ch = b.height / static_cast<float>(rows);
    const auto centreX = [&](int32_t c) { return b.x + (static_cast<float>(c) + 0.5f) * cw + 0.5f; };
    // The 3 units here and in topOf repeat the vertical inset of cellRect, so lines meet the
    // module edges. Change them together.
    const auto bottomOf = [&](int32_t r) { return b.y + static_cast<float>(r + 1) * ch - 3; };
    const auto topOf = [&](int32_t r) { return b.y + static_cast<float>(r) * ch + 3; };
    // The lowest active module of each column is joined to the bottom edge of the grid; the break
    // stops the upward search there.
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t r = rows - 1; r >= 0; --r)
            if (isActive(c, r)) {
                const AM_Point from{centreX(c), bottomOf(r)};
                const AM_Point to{centreX(c), b.y + b.height};
                context->drawLine(&from, &to, 1.0f);
                break;
            }
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            if (!isActive(c, r)) continue;
            const uint32_t flags = record.cells[r][c].flags;
            for (int32_t j = 0; j < columns; ++j) {
                // An input bit names only a column; the row it is fed from is looked up anew on
                // each draw, so links follow when modules are switched or moved.
                const int32_t source = sourceRow(j, r, c);
                if (source < 0) continue;
                const AM_Point from{centreX(j), bottomOf(source)};
                if ((flags & AM_Grid::inputBit(j)) != 0) drawLink(context, from, {centreX(c), topOf(r)});
                if ((flags & AM_Grid::sideChainBit(j)) != 0) {
                    // Side-chain links enter a quarter column off centre, on the left for a source
                    // column left of the target and otherwise on the right, which keeps them apart
                    // from the input link at the centre.
                    const float side = j < c ? -cw / 4 : cw / 4;
                    drawLink(context, from, {centreX(c) + side, topOf(r)});
                }
            }
        }
}
