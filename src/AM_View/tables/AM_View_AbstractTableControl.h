#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/Controls/values/View_AbstractButtonActionProvider.h"
#include "AM_View/tables/AM_TableElements.h"

class View_ButtonAction;

// The editor's generic table: a header line, numbered rows in fixed columns, a selected row, a scrollbar
// (single tables) or pages (chained tables), an optional pending new row after the last data row and a
// toolbar of buttons under the rows. It owns no data: a subclass says how many rows there are
// (getRowCount), its columns paint the cells and react to the pointer. A follower table continues the
// rows of its master; a chain pages together. It offers the button actions "next Page" and
// "previous Page". Everything on the [GUI thread].
class AM_View_AbstractTableControl : public AM_FontControl, public View_AbstractButtonActionProvider {
public:
    // The 13 fixed colour slots and the 2 fixed graphic slots; the elements' slots follow.
    enum ColourSlot : int32_t {
        kBackground,
        kBorder,
        kText,
        kBackgroundInactive,
        kBorderInactive,
        kTextInactive,
        kTextHighLight,
        kScrollbarBG,
        kScrollbarHandle,
        kHeaderTextColour,
        kCurrentRowBG,
        kCurrentRowText,
        kToolbarInactiveBG,
        kNumBaseColours
    };
    enum RowKind : int32_t { kRowNormal = 0, kRowCurrent = 1, kRowPending = 2 };
    // Hit-test answers besides a column's id.
    static constexpr int32_t kHitNothing = -1;
    static constexpr int32_t kHitScrollbar = -2;

    // Takes the columns and buttons, asks for their slots, applies the property defaults.
    AM_View_AbstractTableControl(AM_ViewControlHost* host, const AM_Rect& bounds,
                                 std::vector<std::unique_ptr<AbstractTableColumn>> columns,
                                 std::vector<std::unique_ptr<TableToolbarButton>> buttons);
    ~AM_View_AbstractTableControl() override;

    // ---- What a subclass provides
    virtual int32_t getRowCount() = 0;
    // The subclass re-reads its rows (after a chain's edit).
    virtual void refreshRows() {}

    // ---- Rows, selection and pages
    virtual void setAddingRow(bool on);
    bool isAddingRow() const { return addingRow; }
    // Selects visible line `line` (-1: none) and clears the selection of the master and follower chains.
    void selectRow(int32_t line, bool clearMaster, bool clearFollower);
    void setSelectedRow(int32_t line);
    int32_t getSelectedRow() const { return selectedRow; }
    int32_t getSelectedDataRow() const { return selectedDataRow; }
    // The data row of visible line `line`.
    int32_t toDataRow(int32_t line) const;
    // Lines with a row: rows + pending row − the masters' rows, within 0..maxDisplayedRows.
    int32_t getVisibleRowCount();
    // The data rows the masters show ahead of this table.
    int32_t getChainRowOffset() const;
    // The last page of the chain (pages run from 0 to it).
    int32_t getPageCount();
    virtual void setPage(int32_t page);
    int32_t getPage() const;
    int32_t getScrollOffset() const { return scrollOffset; }
    // Scrolls to `offset` (clamped at the next paint).
    void setScrollOffset(int32_t offset) { scrollOffset = offset; }
    void clampScrollOffset();

    // ---- Chains
    // Makes this table the master of `table` (null: none). A table that would end up in its own chain is
    // refused (logged); `table`'s old master lets go of it, this table's old follower loses its master.
    // False when refused.
    bool setFollowerTable(AM_View_AbstractTableControl* table);
    bool attachFollowerTable(AM_View_AbstractTableControl* table) { return setFollowerTable(table); }
    AM_View_AbstractTableControl* getMaster() const { return master; }
    AM_View_AbstractTableControl* getFollower() const { return follower; }
    void refreshFollowers();
    void refreshMasters();

    // ---- Delete-all pane
    AM_ViewControl* getDeleteAllPane() const { return deleteAllPane; }
    void setDeleteAllPane(AM_ViewControl* pane) { deleteAllPane = pane; }
    bool wasDeleteAllPaneShown() const { return deleteAllPaneShown; }
    void clearDeleteAllPaneShown() { deleteAllPaneShown = false; }

    // ---- Geometry and services for columns and buttons
    float getRowHeight() const { return fontSize * rowHeightFactor; }
    float getHeaderOffsetY() const { return headerOffsetY; }
    float getBodyHeight() const { return bodyHeight; }
    float getRowPitch() const { return rowPitch; }
    float getScrollbarX() const { return scrollbarX; }
    float getHandleStep() const { return handleStep; }
    float getHandleHeight() const { return handleHeight; }
    float getTrackLength() const { return trackLength; }
    int32_t getMaxDisplayedRows() const { return maxDisplayedRows; }
    // The working colour of slot `slot` (resolved with its fallback), or null.
    AM_Colour* getWorkingColour(int32_t slot) const;
    // Draws one cell: box, fill, frame and text, at `x` (relative to the table) and `y` (row top relative).
    void drawCellText(float x, AM_Context* context, const char* text, float y, float width, AM_Colour* border,
                      AM_Colour* textColour, AM_Colour* fill, int32_t alignment);
    void drawToolbarButton(AM_Context* context, const TableToolbarButton& button, bool inactive);
    // The answer of a hit test at (x, y), y relative to the first row's top: a column id, kHitScrollbar or
    // kHitNothing; `line` receives the visible line.
    int32_t hitTest(float x, float y, int32_t& line) const;
    void updateLayout();
    const std::vector<std::unique_ptr<AbstractTableColumn>>& getColumns() const { return columns; }
    const std::vector<std::unique_ptr<TableToolbarButton>>& getToolbarButtons() const {
        return toolbarButtons;
    }

    // ---- The control
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    void* getExtension() override { return static_cast<View_AbstractButtonActionProvider*>(this); }
    void getButtonActions(std::vector<View_ButtonAction*>& list) override;
    const char* getProviderName() override { return getName(); }
    const char* getProviderTypeName() override { return getTypeName(); }
    void draw(AM_Context* context) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t kind, float delta) override;
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t tag, int32_t command, int32_t checked,
                            const AM_MenuEntry* entry) override;
    // The font control's entries, the table's, then every element's, at most kMaxProperties in all.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* text) override;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;

    // The body of mouseDrag; true when something moved.
    virtual bool handleDrag(AM_Point point);

protected:
    // Edit-menu command kinds.
    static constexpr int32_t kMenuMasterTable = 5;
    static constexpr int32_t kMenuAttachPane = 16;

    virtual void paintRows(AM_Context* context);
    virtual void paintRow(AM_Context* context, int32_t dataRow, int32_t kind, float y);
    void drawScrollbar(AM_Context* context);
    float getCurrentScrollHandleOffsetY() const;
    void resolveColours();
    void createPageActions();
    // The mouse-down of a row or the toolbar; true when a drag is tracked.
    bool pressRowsOrToolbar(AM_Point point, uint32_t modifiers, float relX, float relY);
    bool pressScrollbar(float relY);
    bool dragHandle(AM_Point point);
    // Whether `line` of a press lies on a row (data row within rows + pending row).
    bool isValidLine(int32_t line);
    AbstractTableColumn* findColumn(int32_t id) const;
    AM_View_AbstractTableControl* chainRoot();
    AM_View_AbstractTableControl* chainEnd();
    void handOverSelection(bool forward);
    void setMasterByName(const char* name);
    // Every table of the tree of our type, for the "Master Table" menu.
    void addTableMenuItems(int32_t menu);

    bool addingRow = false;
    int32_t scrollOffset = 0;
    int32_t page = 0;
    int32_t selectedRow = -1;
    int32_t selectedDataRow = -1;

private:
    int32_t appendElementProperties(AM_View_PropertyInfo* list, int32_t count);
    void applyPropertyDefaults();
    void setUpSlots();
    void dropReferencesTo(const AM_ViewControl* gone);

    std::vector<std::unique_ptr<AbstractTableColumn>> columns;
    std::vector<std::unique_ptr<TableToolbarButton>> toolbarButtons;
    std::vector<std::unique_ptr<View_ButtonAction>> actions;
    std::vector<AM_Colour*> workingColours;
    float headerOffsetY = 10;
    float headerFontSize = 10;
    float scrollDownY = 0;
    float scrollHandleOffsetY = 0;
    float scrollUpLimit = 0;
    float trackLength = 0;
    float handleHeight = 0;
    float bodyHeight = 0;
    float grabOffset = 0;
    float offsetYToolbar = 20;
    float offsetXRowIndex = 10;
    float widthScrollbar = 10;
    float offsetXScrollbar = 0;
    float scrollbarX = 0;
    int32_t maxDisplayedRows = 15;
    float gapXColumn = 10;
    float gapYRow = 10;
    float rowPitch = 0;
    float handleStep = 0;
    bool draggingHandle = false;
    AM_Point lastMouse{};
    bool coloursResolved = false;
    AM_ViewControl* deleteAllPane = nullptr;
    bool deleteAllPaneShown = false;
    float rowHeightFactor = 1.2f;
    AM_View_AbstractTableControl* master = nullptr;
    AM_View_AbstractTableControl* follower = nullptr;
};
