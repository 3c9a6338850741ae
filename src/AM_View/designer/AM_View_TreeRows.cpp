/*
 * Turns mouse positions into rows and runs the press, drag and release gestures for the tree
 * views, which supply the nodes through virtual methods. A press picks the paintMode and, for a
 * move, the dragNode; dragging then paints over rows or tracks dragY, and the release carries out
 * the drop and resets both. Drawing and hit testing share the same geometry: scrollRow is the
 * first row listed, and rows of equal height start at rowsTop. The free functions at the top do
 * the actual moving of nodes within the tree.
 */
#include "AM_View/designer/AM_View_TreeRows.h"

#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_Font.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

constexpr float kTreeRowsFontSize = 12;
// The count of a row's children sits in its right part, this much wider than a row is high.
constexpr float kCountExtra = 10;

} // namespace

// moveBefore orders a node among its siblings, so a node from elsewhere is first brought under the
// target's parent. Within the same parent the node is not detached, and only its position changes.
// Null or identical arguments change nothing.
void placeNodeBefore(AM_Tree* node, AM_Tree* target) {
    if (node == nullptr || target == nullptr || node == target) return;
    if (node->getParent() != target->getParent()) {
        node->detach();
        if (AM_Tree* parent = target->getParent()) parent->add(node);
    }
    node->moveBefore(target);
}

// Placing after the target means placing before its next sibling. Among A, B, C, D, putting D
// after A moves it before B and gives A, D, B, C; putting B after A finds it already there and
// returns.
void placeNodeAfter(AM_Tree* node, AM_Tree* target) {
    if (node == nullptr || target == nullptr || node == target) return;
    AM_Tree* next = target->getNextSibling();
    if (next == node) return;
    if (next != nullptr) {
        placeNodeBefore(node, next);
        return;
    }
    AM_Tree* parent = target->getParent();
    if (parent == nullptr) return;
    // The target is the last child here, so this relies on add appending at the end. Detaching
    // comes first even under the same parent, to take the node out of its old position.
    node->detach();
    parent->add(node);
}

void placeNodeInto(AM_Tree* node, AM_Tree* folder) {
    if (node == nullptr || folder == nullptr || node == folder) return;
    node->detach();
    folder->add(node);
}

AM_View_TreeRows::AM_View_TreeRows(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {}

// A row that fits only partly is neither drawn nor hit: a height of 200 leaves 176 below the
// header, and 176 / 40 gives 4 rows.
int32_t AM_View_TreeRows::visibleRows() const {
    const float room = getBounds().height - kHeaderHeight;
    return room > 0 ? static_cast<int32_t>(room / kRowHeight) : 0;
}

// Asks collectRows for just the one row and uses a list of its own, leaving the member `rows`
// untouched. With scrollRow 3, a `y` of 95 is index 2 on screen and row 5 of the list.
AM_View_TreeRows::Row AM_View_TreeRows::rowAt(float y) {
    // The conversion below rounds toward zero, so without this test a `y` of -10 would hit the
    // first row.
    if (y < 0) return {};
    const auto index = static_cast<int32_t>(y / kRowHeight);
    if (index >= visibleRows()) return {};
    std::vector<Row> found;
    const int32_t total = collectRows(scrollRow + index, 1, found);
    if (found.empty()) {
        logRowBeyond(scrollRow + index, total);
        return {};
    }
    return found.front();
}

// Refills `rows` and keeps the last page full when the list has become shorter. With 4 rows
// visible, scrollRow 5 and 7 rows in all, 7 is less than 9, so scrollRow becomes 3 and rows 3 to 6
// are collected.
int32_t AM_View_TreeRows::checkRows() {
    const int32_t visible = visibleRows();
    const int32_t total = collectRows(scrollRow, visible, rows);
    if (total >= scrollRow + visible || scrollRow == 0) return total;
    scrollRow = std::max(0, total - visible);
    redraw();
    return collectRows(scrollRow, visible, rows);
}

// The old scroll position belonged to another list, so it starts again at 0. With null,
// listedParent of the view decides what is listed.
void AM_View_TreeRows::show(AM_Tree* node) {
    shownNode = node;
    scrollRow = 0;
    redraw();
}

// The view does not own these nodes, so a derived class has to call this before a node it may hold
// is destroyed. paintMode is reset along with dragNode so that no move is left without its node.
void AM_View_TreeRows::forgetNode(AM_Tree* node) {
    if (shownNode == node) show(nullptr);
    if (dragNode == node) {
        dragNode = nullptr;
        paintMode = kPaintHide;
    }
}

// `delta` counts rows, and a negative one goes toward the top. The upper limit is applied here,
// the lower one by checkRows.
void AM_View_TreeRows::scrollBy(int32_t delta) {
    scrollRow = std::max(0, scrollRow + delta);
    checkRows();
    redraw();
}

// ---- Mouse

bool AM_View_TreeRows::mouseDown(AM_Point point, uint32_t modifiers) {
    redraw();
    const AM_Rect& b = getBounds();
    const float y = point.y - rowsTop();
    // Above the rows means the header. Going up needs a parent above the listed one; at the top of
    // the tree the click has no effect.
    if (y < 0) {
        AM_Tree* up = listedParent() != nullptr ? listedParent()->getParent() : nullptr;
        if (headerGoesUp(point.x - b.x) && up != nullptr) show(up);
        return false;
    }
    const Row row = rowAt(y);
    if (row.node == nullptr) {
        clickedBelowRows();
        return false;
    }
    AM_STD::debugPrintf("TOUCH %s", row.node->getName());
    return pressRow(row, point, modifiers);
}

// The order of the tests sets which part of the row wins: the count, the eye, the view's own click
// areas, then the selection. It returns true just where a gesture begins that mouseDrag can carry
// on. In a view 300 wide, x above 260 opens the children; a row without children lets that click
// go on to the selection.
bool AM_View_TreeRows::pressRow(const Row& row, AM_Point point, uint32_t modifiers) {
    const AM_Rect& b = getBounds();
    const float x = point.x - b.x;
    if (x > b.width - kRowHeight && countChildren(row.node) > 0) {
        show(row.node);
        return false;
    }
    if (x < kRowHeight) {
        const bool wasHidden = isRowHidden(row.node);
        setRowHidden(row.node, !wasHidden);
        // The mode repeats what was just done to this row, so further rows get the same state
        // instead of each being toggled.
        paintMode = wasHidden ? kPaintUnhide : kPaintHide;
        return true;
    }
    if (takeRowClick(row, x)) return false;
    const bool shift = (modifiers & AM_ViewInput::kShift) != 0;
    if (isRowSelected(row.node) && shift) {
        setRowSelected(row.node, false);
        paintMode = kPaintDeselect;
        return true;
    }
    // Without Shift the press may become a move. An already selected row keeps the rest of the
    // selection, while an unselected one replaces it. With Shift on an unselected row, dragging
    // selects further rows instead.
    if (isRowSelected(row.node) || !shift) {
        if (!isRowSelected(row.node)) deselectEverything();
        paintMode = kPaintMove;
        dragNode = row.node;
        dragY = point.y - rowsTop();
    } else {
        paintMode = kPaintSelect;
    }
    if (!isRowSelected(row.node)) setRowSelected(row.node, true);
    return true;
}

// Outside the view's sides nothing happens. Above or below the whole rows, each call scrolls by
// one row and paints nothing.
void AM_View_TreeRows::mouseDrag(int32_t, float, float, AM_Point point) {
    AM_STD::debugPrint(dragLogText());
    const AM_Rect& b = getBounds();
    if (point.x < b.x || point.x > b.x + b.width) return;
    const float y = point.y - rowsTop();
    if (y < 0) {
        scrollBy(-1);
        return;
    }
    if (y >= static_cast<float>(visibleRows()) * kRowHeight) {
        scrollBy(1);
        return;
    }
    // A move only records the position for the marker; the tree is changed on release, in drop.
    if (paintMode == kPaintMove) {
        dragY = y;
        redraw();
        return;
    }
    const Row row = rowAt(y);
    if (row.node != nullptr) paintOver(row);
}

// A row is changed only if it is not yet in the wanted state, because many drag events arrive over
// the same row and each change makes the view redraw or notify.
void AM_View_TreeRows::paintOver(const Row& row) {
    switch (paintMode) {
    case kPaintHide:
    case kPaintUnhide:
        if (isRowHidden(row.node) != (paintMode == kPaintHide))
            setRowHidden(row.node, paintMode == kPaintHide);
        break;
    case kPaintSelect:
        AM_STD::debugPrint("k_TreeViewPaintMode_Select");
        if (isRowSelected(row.node)) break;
        AM_STD::debugPrint("yep");
        setRowSelected(row.node, true);
        break;
    case kPaintDeselect:
        if (isRowSelected(row.node)) setRowSelected(row.node, false);
        break;
    default:
        return;
    }
    redraw();
}

// Releasing above or below the rows scrolls once more and cancels a move: dragNode is cleared
// without a drop, and tellListed is not called.
void AM_View_TreeRows::mouseUp(AM_Point point) {
    const float y = point.y - rowsTop();
    if (y < 0 || y >= static_cast<float>(visibleRows()) * kRowHeight) {
        scrollBy(y < 0 ? -1 : 1);
        paintMode = kPaintHide;
        dragNode = nullptr;
        return;
    }
    // Has to run before the two resets below, as drop reads dragNode.
    if (paintMode == kPaintMove && dragNode != nullptr) drop();
    paintMode = kPaintHide;
    dragNode = nullptr;
    redraw();
    tellListed();
}

// Uses dragY, the last position tracked, and not the release point. A dragY of 95 is row 2 with 15
// pixels into it; 15 / 40 is 0.375, so the node goes before that row. At 105 the fraction is
// 0.625, and the view may take the node into a folder before it is placed after the row.
void AM_View_TreeRows::drop() {
    const Row target = rowAt(dragY);
    if (target.node == nullptr || refusesDrop(dragNode, target.node)) return;
    const float within = dragY - std::floor(dragY / kRowHeight) * kRowHeight;
    if (within / kRowHeight < 0.5f) {
        AM_STD::debugPrintf("inserting before %s", target.node->getName());
        placeNodeBefore(dragNode, target.node);
    } else if (!dropIntoFolder(dragNode, target.node)) {
        AM_STD::debugPrintf("inserting after %s", target.node->getName());
        placeNodeAfter(dragNode, target.node);
    }
    afterDrop(dragNode);
}

// A positive delta moves toward the top: 2 takes scrollRow from 5 to 3. Fractions are cut off, so
// a delta of 0.5 does not scroll.
void AM_View_TreeRows::mouseWheel(int32_t, float delta) {
    scrollRow = std::max(0, scrollRow - static_cast<int32_t>(delta));
    checkRows();
    redraw();
}

// ---- Drawing

void AM_View_TreeRows::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    const float previousSize = context->getFontSize();
    context->setFontSize(kTreeRowsFontSize);
    if (AM_Colour* back = getColour(kBackground)) {
        context->setPaintColour(back);
        context->fillRect(&b);
    }
    // Collects the rows anew for each drawing, so a change in the tree needs no more than a
    // redraw, and no node pointers from an earlier drawing are used.
    checkRows();
    for (size_t n = 0; n < rows.size(); ++n)
        drawRow(context, rows[n],
                {b.x + 1, rowsTop() + static_cast<float>(n) * kRowHeight, b.width - 2, kRowHeight});
    // Drawn after the rows so that it lies on top of them.
    if (paintMode == kPaintMove && dragNode != nullptr) drawMoveMarker(context);
    drawHeader(context, {b.x, b.y, b.width, kHeaderHeight});
    context->setFontSize(previousSize);
}

void AM_View_TreeRows::drawAtLeft(AM_Context* context, AM_Graphic* graphic, AM_Rect& area) {
    const float w = graphic->getWidth();
    const float h = graphic->getHeight();
    graphic->drawPlain(*context, {area.x, area.y + (area.height - h) / 2, w, h}, 0);
    area.x += w;
    area.width -= w;
}

void AM_View_TreeRows::drawRow(AM_Context* context, const Row& row, const AM_Rect& rowArea) {
    AM_Colour* fill = getColour(isRowSelected(row.node) ? kCellSelected : kCellBack);
    if (fill != nullptr) {
        context->setPaintColour(fill);
        context->fillRect(&rowArea);
    }
    if (AM_Colour* border = getColour(kBorder)) {
        context->setPaintColour(border);
        const AM_Point a{rowArea.x, rowArea.y + 0.5f};
        const AM_Point c{rowArea.x + rowArea.width, rowArea.y + 0.5f};
        context->drawLine(&a, &c, 1);
    }
    context->setPaintColour(0, 0, 0, 1);
    const AM_Point a{rowArea.x, rowArea.y + rowArea.height - 1.5f};
    const AM_Point c{rowArea.x + rowArea.width, rowArea.y + rowArea.height - 1.5f};
    context->drawLine(&a, &c, 1);

    // Leaves a pixel free on each side, so the contents are 38 high in a row of 40.
    AM_Rect area{rowArea.x + 1, rowArea.y + 1, rowArea.width - 2, rowArea.height - 2};
    AM_ViewControlHost* host = getControlHost();
    AM_Graphic* eye = host != nullptr ? host->getGraphic(isRowHidden(row.node) ? "empty" : "eye") : nullptr;
    if (eye != nullptr)
        drawAtLeft(context, eye, area);
    else
        AM_STD::debugPrint("no eye");
    useTextColour(context);
    // The 50 pixels for the count are kept free even in rows without children, so the bodies of
    // all rows end at the same x. A narrow view gives a body width of 0, never a negative one.
    const float countWidth = kRowHeight + kCountExtra;
    AM_Rect body{area.x, area.y, std::max(0.0f, rowArea.x + rowArea.width - countWidth - area.x),
                 area.height};
    drawRowBody(context, row, body);
    const int32_t children = countChildren(row.node);
    if (children <= 0) return;
    char count[24];
    AM_STD::sprintf(count, "> %d", children);
    // Set again because drawRowBody may have changed the paint, as the tree graph does for its
    // marked controls.
    useTextColour(context);
    const AM_Rect right{rowArea.x + rowArea.width - countWidth, area.y, countWidth, area.height};
    context->drawText(count, &right, static_cast<int32_t>(TextAlignment::centre), true);
}

void AM_View_TreeRows::useTextColour(AM_Context* context) {
    AM_ViewControlHost* host = getControlHost();
    AM_Colour* text = getColour(kText);
    if (text == nullptr && host != nullptr) text = host->getColour("black");
    if (text != nullptr)
        context->setPaintColour(text);
    else
        context->setPaintColour(0, 0, 0, 1);
}

// Splits the row at the same half as drop, so the line shows where the node would be inserted: a
// dragY of 95 puts it at the top edge of row 2, one of 105 at the bottom edge.
void AM_View_TreeRows::drawMoveMarker(AM_Context* context) {
    const int32_t visible = visibleRows();
    const auto index = static_cast<int32_t>(dragY / kRowHeight);
    if (index < 0 || index >= visible) return;
    const AM_Rect& b = getBounds();
    const float top = rowsTop() + static_cast<float>(index) * kRowHeight;
    const AM_Rect over{b.x + 1, top, b.width - 2, kRowHeight};
    // White with an alpha of 0x40, about a quarter, so the row stays readable beneath it.
    context->setPaintColourRGBA(0xFFFFFF40u);
    context->fillRect(&over);
    const float boundary =
        dragY - static_cast<float>(index) * kRowHeight < kRowHeight / 2 ? top : top + kRowHeight;
    const AM_Point a{b.x + 1, boundary};
    const AM_Point c{b.x + b.width - 1, boundary};
    context->setPaintColour(0, 0, 0, 1);
    context->drawLine(&a, &c, 2);
}
