#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/arrangement/AM_GridStructure.h"

class AM_View_Rack;

// The control of type "Grid": the audio modules of an engine arranged in up to 4 columns and 16 rows (the
// "Grid Structure" record, port 0). The user drags modules between cells (with one column a module moves
// and the others shift; with more the two cells exchange), switches them on and off (Alt-click, double
// click, the cell menu), picks the column that feeds each input and side-chain, removes modules and brings
// them back from an empty cell's menu. Every edit sends the whole record. The attached rack ("clientRack")
// and the engine's module records hear which modules are active; message 78 hides the old selected
// module and shows the new one.
//
// Threads: [GUI thread], setParameterValue included (host values reach controls on the editor's tick).
class AM_View_Grid : public AM_FontControl {
public:
    struct Cell {
        int32_t column = -1;
        int32_t row = -1;
        bool valid() const { return column >= 0 && row >= 0; }
        bool operator==(const Cell&) const = default;
    };

    AM_View_Grid(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Grid"; }
    // Takes a record that reads as a grid (AM_Grid::read) and tells the rack and the engine which modules
    // are active: those whose bit is set and whose cell lies within the record's columns and rows. Anything
    // else is logged and leaves the grid as it was.
    void setParameterValue(int32_t port, const float* value) override;
    // Message 38: a rack or pane that goes is dropped.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t, float) override {}
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;

    // The base's lines, then "clientRack" and "clientPane" when attached.
    void outputProperties(std::FILE* file) override;
    // "clientRack" and "clientPane" by control name (a missing one is logged and attaches nothing).
    void setProperty(const char* name, int32_t id, const char* text) override;

    // Message 78 hides the previously selected module (value 0) and shows `name` (value 1); null or empty
    // selects none.
    void selectModule(const char* name);

    // The cell under `point`, held to the columns and rows in use (a point on the right or bottom edge
    // lies in the last column or row).
    Cell cellAt(AM_Point point) const;
    const AM_GridStructure& getRecord() const { return record; }
    const std::string& getSelectedModule() const { return selectedModule; }
    AM_ViewControl* getClientRack() const { return clientRack; }
    AM_ViewControl* getClientPane() const { return clientPane; }

private:
    AM_GridCell& cellOf(Cell c) { return record.cells[c.row][c.column]; }
    const AM_GridCell& cellOf(Cell c) const { return record.cells[c.row][c.column]; }
    // The cell that `data` (a menu item's user data) points to, if it points into the record.
    Cell cellFromData(const void* data) const;
    void tellRack(const std::string& name, int32_t state);
    void toggle(Cell c);
    void sendRecord();
    void clearDrag();
    void drop(Cell from, Cell to);
    void openCellMenu(AM_Point point, Cell c);
    void openRemovedMenu(AM_Point point, Cell target);
    void applyCellCommand(int32_t item, Cell c);
    void restoreModule(Cell removed, Cell target);
    void attachClient(AM_ViewControl* control);

    // Painting (AM_View_Grid_Paint.cpp).
    AM_Rect cellRect(int32_t column, float row) const;
    void drawCell(AM_Context* context, const AM_Rect& rect, Cell c, bool dragging);
    void drawCellText(AM_Context* context, const AM_Rect& rect, Cell c);
    void drawConnections(AM_Context* context);
    void drawLink(AM_Context* context, AM_Point from, AM_Point to);
    // The nearest active cell above row `row` (or at it, for a column left of the target) in `column`.
    int32_t sourceRow(int32_t column, int32_t row, int32_t target) const;
    bool isActive(int32_t column, int32_t row) const;

    AM_GridStructure record{};
    int32_t columns = AM_GridStructure::kMaxColumns;
    int32_t rows = AM_GridStructure::kMaxRows;
    std::string selectedModule;
    Cell dragSource;
    Cell dropCell;
    AM_Point grabOffset{};
    AM_Point dragPoint{};
    bool dragMoved = false; // the pointer moved since the press: the dragged module follows it
    AM_ViewControl* clientRack = nullptr;
    AM_ViewControl* clientPane = nullptr;
};
