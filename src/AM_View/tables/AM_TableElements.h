#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/AM_View_Property.h"
#include "AM_View/draw/AM_Rect.h"
#include "AudioModulesFrame/core/AM_Types.h"

class AM_Colour;
class AM_Context;
class AM_View_AbstractTableControl;

// One colour or graphic slot an element of a table asks for: its name, and where the table writes the
// index of the table's slot of that name (0 until it does).
struct ElementResourceInfo {
    AM_Name32 name;
    int32_t* index = nullptr;
};

// The graphic and colour slots an element of a table asks for. [GUI thread]
class IView_GraphicInfoProvider {
public:
    virtual ~IView_GraphicInfoProvider() = default;
    virtual int32_t getGraphicCount() const = 0;
    virtual ElementResourceInfo getGraphicInfo(int32_t i) const = 0;
};
class IView_ColourInfoProvider {
public:
    virtual ~IView_ColourInfoProvider() = default;
    virtual int32_t getColourCount() const = 0;
    virtual ElementResourceInfo getColourInfo(int32_t i) const = 0;
};

// What columns and toolbar buttons share: their slot requests and their property entries. [GUI thread]
class AM_TableElement : public iView_PropertyInterface,
                        public IView_GraphicInfoProvider,
                        public IView_ColourInfoProvider {
public:
    ~AM_TableElement() override = default;
    int32_t getGraphicCount() const override { return static_cast<int32_t>(graphicInfos.size()); }
    ElementResourceInfo getGraphicInfo(int32_t i) const override { return graphicInfos.at(std::size_t(i)); }
    int32_t getColourCount() const override { return static_cast<int32_t>(colourInfos.size()); }
    ElementResourceInfo getColourInfo(int32_t i) const override { return colourInfos.at(std::size_t(i)); }

protected:
    // `index` must live as long as the element (a member of it).
    void requestGraphic(const char* name, int32_t* index) {
        graphicInfos.push_back({AM_Name32(name), index});
    }
    void requestColour(const char* name, int32_t* index) { colourInfos.push_back({AM_Name32(name), index}); }

private:
    std::vector<ElementResourceInfo> graphicInfos;
    std::vector<ElementResourceInfo> colourInfos;
};

// How a column's cell reacts to the pointer. A press goes beginPress -> onMouseDown, drags to onMouseDrag
// while isActive, the release endPress -> onMouseUp. Points are the editor's points as the table got
// them; a drag's `delta` is the movement since the last drag step that changed something. [GUI thread]
class AbstractTableColumnInteraction {
public:
    virtual ~AbstractTableColumnInteraction() = default;
    virtual void tableAttached() {}
    void setTable(AM_View_AbstractTableControl* owner) {
        table = owner;
        tableAttached();
    }
    AM_View_AbstractTableControl* getTable() const { return table; }
    // Whether `row` has no value to show ("-").
    virtual bool hasNoValue(int32_t) { return false; }
    // Stores the row, becomes active and calls onMouseDown; its answer says whether the table tracks the
    // drag.
    bool beginPress(AM_Point point, uint32_t modifiers, int32_t dataRow) {
        row = dataRow;
        active = true;
        return onMouseDown(point, modifiers, dataRow);
    }
    virtual bool onMouseDown(AM_Point point, uint32_t modifiers, int32_t dataRow) = 0;
    // True when the drag changed something.
    virtual bool onMouseDrag(AM_Point, AM_Point) { return false; }
    virtual void onMouseUp(uint32_t) {}
    void endPress(uint32_t modifiers) {
        active = false;
        onMouseUp(modifiers);
    }
    virtual void onDoubleClick() {}
    void doubleClick(uint32_t modifiers) {
        endPress(modifiers);
        onDoubleClick();
    }
    virtual bool isActive() const { return active; }
    int32_t getRow() const { return row; }

protected:
    AM_View_AbstractTableControl* table = nullptr;
    int32_t row = -1;
    bool active = false;
};

// A column: its header, its width (a property named getWidthPropertyName), its x (set by the table's
// layout), the id hit tests report, the alignment of its text and the interaction of its cells (owned).
class AbstractTableColumn : public AM_TableElement {
public:
    // An empty name is logged: the width's property name is made from it.
    AbstractTableColumn(const char* name, int32_t id, int32_t alignment,
                        std::unique_ptr<AbstractTableColumnInteraction> interaction);
    // One float entry: the width, 10 to 350, default 100.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    AbstractTableColumnInteraction* getInteraction() const { return interaction.get(); }
    const std::string& getName() const { return name; }
    virtual std::string getHeaderText() const { return name; }
    int32_t getId() const { return id; }
    float getWidth() const { return width; }
    void setWidth(float w) { width = w; }
    float getX() const { return x; }
    void setX(float newX) { x = newX; }
    int32_t getAlignment() const { return alignment; }
    virtual std::string getWidthPropertyName() const { return "width" + name; }
    // Trigger columns are square: the layout gives them the row height as width.
    virtual bool isTrigger() const { return false; }
    void setTable(AM_View_AbstractTableControl* owner);
    virtual void tableAttached() {}
    // Paints the cell of data row `dataRow` whose row starts `y` below the table's top.
    virtual void paintCell(AM_Context* context, int32_t dataRow, float y, float rowHeight, AM_Colour* border,
                           AM_Colour* text, AM_Colour* background) = 0;

protected:
    AM_View_AbstractTableControl* table = nullptr;
    std::string name;
    float width = 100;
    float x = 0;
    int32_t id;
    int32_t alignment;
    std::unique_ptr<AbstractTableColumnInteraction> interaction;
};

// A button of the table's toolbar: its box (x, y relative to the row area), its x offset from the button
// before it, its name (shown centred) and its interaction (owned).
class TableToolbarButton : public AM_TableElement {
public:
    // `wideOffset` selects the default x offset 50 (else 0).
    TableToolbarButton(const char* name, bool wideOffset,
                       std::unique_ptr<AbstractTableColumnInteraction> action);
    // "width" + name (1 to 200, default 100) and "offsetX" + name (1 to 200, default 50 or 0).
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void setTable(AM_View_AbstractTableControl* owner);
    // Draws the button through the table, greyed when `inactive` or when its kind says so.
    virtual void paint(AM_Context* context, bool inactive);
    float getX() const { return x; }
    float getY() const { return y; }
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    float getOffsetX() const { return offsetX; }
    void setX(float v) { x = v; }
    void setY(float v) { y = v; }
    void setWidth(float v) { width = v; }
    void setHeight(float v) { height = v; }
    const std::string& getName() const { return name; }
    virtual std::string getWidthPropertyName() const { return "width" + name; }
    virtual std::string getOffsetXPropertyName() const { return "offsetX" + name; }
    AbstractTableColumnInteraction* getInteraction() const { return interaction.get(); }

protected:
    // Whether the button's kind draws it greyed now.
    virtual bool isInactiveNow() const { return false; }
    AM_View_AbstractTableControl* table = nullptr;

private:
    bool wideOffset;
    float x = 0;
    float y = 0;
    float width = 100;
    float height = 100;
    float offsetX = 10;
    std::string name;
    std::unique_ptr<AbstractTableColumnInteraction> interaction;
};

// Greyed while the table shows its pending row.
class TableToolbarAddRowButton : public TableToolbarButton {
public:
    using TableToolbarButton::TableToolbarButton;

protected:
    bool isInactiveNow() const override;
};

// Greyed unless the table has a delete-all pane, that pane is hidden and the table has rows.
class TableToolbarDeleteAllButton : public TableToolbarButton {
public:
    using TableToolbarButton::TableToolbarButton;

protected:
    bool isInactiveNow() const override;
};
