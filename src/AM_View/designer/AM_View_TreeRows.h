#pragma once

#include <cstdint>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"

class AM_Graphic;

// The row list the designer's two tree views share: rows of 40 pixels under a 24-pixel header, an eye
// at each row's left that hides its node, a count of children at its right that opens them, and one
// gesture protocol. A click selects a row (Shift adds to the selection); pressing on a selected row and
// dragging moves it, dropped before or after the row under the pointer; pressing on an eye and dragging
// over further rows hides (or unhides) them all, as pressing on a row and dragging selects them. Dragging
// above or below the rows scrolls. What the nodes are, how they are selected and hidden and what may be
// dropped where, the views decide (AM_View_NodeView, AM_View_TreeGraph).
//
// Threads: [GUI thread], all of it.
class AM_View_TreeRows : public AM_ViewControl {
public:
    enum PaintMode : int32_t {
        kPaintHide = 0,
        kPaintUnhide = 1,
        kPaintSelect = 2,
        kPaintDeselect = 3,
        kPaintMove = 4
    };
    static constexpr float kRowHeight = 40;
    static constexpr float kHeaderHeight = 24;
    struct Row {
        AM_Tree* node = nullptr;
        int32_t depth = 0;
    };

    AM_View_TreeRows(AM_ViewControlHost* host, const AM_Rect& bounds);

    // Whole rows that fit under the header; 0 for a view no taller than it.
    int32_t visibleRows() const;
    // The node of the row at height `y` below the header, with its depth; no node beyond the rows shown
    // or the rows there are.
    Row rowAt(float y);
    int32_t getScrollRow() const { return scrollRow; }
    int32_t getPaintMode() const { return paintMode; }
    AM_Tree* getDragNode() const { return dragNode; }

    void draw(AM_Context* context) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void mouseWheel(int32_t kind, float delta) override;

protected:
    enum Colour : int32_t { kBackground, kBorder, kText, kCellBack, kCellSelected };

    // The node whose children are listed (the tree graph's falls back to the editor's main pane).
    virtual AM_Tree* listedParent() = 0;
    // One walk over the listed rows: fills `rows` with at most `count` of them from row `first` on and
    // answers how many rows there are in all.
    virtual int32_t collectRows(int32_t first, int32_t count, std::vector<Row>& rows) = 0;
    virtual bool isRowSelected(AM_Tree* node) const = 0;
    virtual void setRowSelected(AM_Tree* node, bool on) = 0;
    // Without Shift a click on an unselected row deselects everything first.
    virtual void deselectEverything() = 0;
    virtual bool isRowHidden(AM_Tree* node) const = 0;
    virtual void setRowHidden(AM_Tree* node, bool on) = 0;
    // The rows that a click on the count opens.
    virtual int32_t countChildren(AM_Tree* node) const = 0;
    // What the view does with a click on a row at `x` before the selection; true when it took the click.
    virtual bool takeRowClick(const Row&, float) { return false; }
    // A click below the last row.
    virtual void clickedBelowRows() {}
    // Whether a click at `x` in the header goes up to the listed parent's parent.
    virtual bool headerGoesUp(float x) const = 0;
    virtual void drawHeader(AM_Context*, const AM_Rect&) {}
    // Draws the view's part of a row (after the eye) and moves `area`'s left edge past it.
    virtual void drawRowBody(AM_Context* context, const Row& row, AM_Rect& area) = 0;
    // Whether `dragNode` may not be dropped on `target` (with the log line saying why).
    virtual bool refusesDrop(AM_Tree* dragged, AM_Tree* target) const = 0;
    // A drop on the lower half of `target`: true when the view placed `dragged` itself (into a folder).
    virtual bool dropIntoFolder(AM_Tree*, AM_Tree*) { return false; }
    virtual void afterDrop(AM_Tree*) {}
    // After a drop or a change painted over the rows: the tree's owner hears of it.
    virtual void tellListed() = 0;
    virtual void logRowBeyond(int32_t, int32_t) {}
    virtual const char* dragLogText() const = 0;

    // The rows' text colour: "Text", else the skin's "black". Icons set colours of their own.
    void useTextColour(AM_Context* context);
    // Lists the children of `node` from the top.
    void show(AM_Tree* node);
    // Lowers the first row shown when the rows no longer reach it; answers the number of rows.
    int32_t checkRows();
    void forgetNode(AM_Tree* node);

    AM_Tree* shownNode = nullptr;
    AM_Tree* dragNode = nullptr;
    int32_t scrollRow = 0;
    int32_t paintMode = kPaintHide;
    float dragY = 0;

private:
    bool pressRow(const Row& row, AM_Point point, uint32_t modifiers);
    void paintOver(const Row& row);
    void drop();
    void scrollBy(int32_t rows);
    void drawRow(AM_Context* context, const Row& row, const AM_Rect& area);
    void drawMoveMarker(AM_Context* context);
    // Draws `graphic` vertically centred at the left of `area` and moves the left edge past it.
    static void drawAtLeft(AM_Context* context, AM_Graphic* graphic, AM_Rect& area);
    float rowsTop() const { return getBounds().y + kHeaderHeight; }

    std::vector<Row> rows;
};

// Places `node` just before `target`, under `target`'s parent; just after it; or last under `folder`.
// [GUI thread]
void placeNodeBefore(AM_Tree* node, AM_Tree* target);
void placeNodeAfter(AM_Tree* node, AM_Tree* target);
void placeNodeInto(AM_Tree* node, AM_Tree* folder);
