#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "AM_View/tables/AM_TableElements.h"

// The ready-made cell interactions and column kinds the concrete tables are assembled from. [GUI thread]

// An integer value of a row, shown through an index into the column's name table.
class IntValueInteraction : public AbstractTableColumnInteraction {
public:
    virtual int32_t getValue(int32_t row) = 0;
    virtual void setValue(int32_t row, int32_t value) = 0;
    // The entry of the column's name table that shows the row's value; may lie outside the table, which
    // the column shows as "?".
    virtual int32_t getValueIndex(int32_t row) = 0;
};

// An integer dragged vertically: `sensitivity` steps per pixel, kept within minimum..maximum; dragging up
// raises it. Movement below one step accumulates (the table keeps its last point until a step is taken).
class DragIntValueInteraction : public IntValueInteraction {
public:
    DragIntValueInteraction(float sensitivity, int32_t minimum, int32_t maximum)
        : sensitivity(sensitivity), minimum(minimum), maximum(maximum) {}
    bool onMouseDown(AM_Point, uint32_t, int32_t) override { return true; }
    bool onMouseDrag(AM_Point point, AM_Point delta) override;

private:
    float sensitivity;
    int32_t minimum;
    int32_t maximum;
};

// An integer chosen from a popup menu that onMouseDown opens; never tracks a drag.
class ValueChooserMenuInteraction : public IntValueInteraction {
public:
    int32_t getValueIndex(int32_t row) override { return getValue(row); }
    bool isActive() const override { return false; }
};

// A one-shot action carried out in onMouseDown; never tracks a drag.
class AbstractTriggerColumnInteraction : public AbstractTableColumnInteraction {
public:
    bool isActive() const override { return false; }
};

// A float dragged along `axis` (0 vertical, 1 horizontal): a pixel moves it by range / 100 × sensitivity,
// a hundredth of that in fine mode (Shift at the press); movement under 0.2 pixel is ignored.
class DragFloatValueInteraction : public AbstractTableColumnInteraction {
public:
    DragFloatValueInteraction(float sensitivity, int32_t axis) : sensitivity(sensitivity), axis(axis) {}
    virtual float getValue(int32_t row) = 0;
    virtual void setValue(int32_t row, float value) = 0;
    virtual float getMinimum(int32_t row) = 0;
    virtual float getMaximum(int32_t row) = 0;
    virtual float getDefault(int32_t row) = 0;
    // Caches the row's range and default and the fine flag; tracks the drag.
    bool onMouseDown(AM_Point, uint32_t modifiers, int32_t dataRow) override;
    bool onMouseDrag(AM_Point point, AM_Point delta) override;

private:
    float sensitivity;
    int32_t axis;
    float minimum = 0;
    float maximum = 1;
    float range = 1;
    float defaultValue = 0;
    bool fine = false;
};

// A square cell with a frame and the column's graphic (slot named after `graphicName`).
class GenericTableColumn_Trigger : public AbstractTableColumn {
public:
    GenericTableColumn_Trigger(const char* name, int32_t id, const char* graphicName,
                               std::unique_ptr<AbstractTableColumnInteraction> interaction,
                               int32_t alignment = 0);
    bool isTrigger() const override { return true; }
    void paintCell(AM_Context* context, int32_t dataRow, float y, float rowHeight, AM_Colour* border,
                   AM_Colour* text, AM_Colour* background) override;

private:
    std::string graphicName;
    int32_t graphicSlot = 0;
};

// A trigger without header text, centred.
class GenericTableColumn_NoHeaderTrigger : public GenericTableColumn_Trigger {
public:
    GenericTableColumn_NoHeaderTrigger(const char* name, int32_t id, const char* graphicName,
                                       std::unique_ptr<AbstractTableColumnInteraction> interaction)
        : GenericTableColumn_Trigger(name, id, graphicName, std::move(interaction), 1) {}
    std::string getHeaderText() const override { return {}; }
};

// The name of the cell's value from a table of `count` names (not owned), centred; an index outside the
// table shows "?".
class GenericTableColumn_Enum : public AbstractTableColumn {
public:
    GenericTableColumn_Enum(const char* name, int32_t id, const AM_Name32* names, int32_t count,
                            std::unique_ptr<IntValueInteraction> interaction);
    void paintCell(AM_Context* context, int32_t dataRow, float y, float rowHeight, AM_Colour* border,
                   AM_Colour* text, AM_Colour* background) override;

private:
    const AM_Name32* names;
    int32_t count;
};

// A float value as a bar with a handle: unipolar from the left, bipolar (minimum below 0) from the middle.
class GenericTableColumn_FloatValueSlider : public AbstractTableColumn {
public:
    // Its id is 1, as the tables' hit tests know it.
    GenericTableColumn_FloatValueSlider(const char* name,
                                        std::unique_ptr<DragFloatValueInteraction> interaction);
    // The width, then "valueBarHeightShrink" and "valueBarHeightYOffset".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void paintCell(AM_Context* context, int32_t dataRow, float y, float rowHeight, AM_Colour* border,
                   AM_Colour* text, AM_Colour* background) override;
    // The bar's position 0..1 of `value` in lo..hi: (v / hi) × 0.5 + 0.5 when bipolar (lo < 0), else
    // (v − lo) / (hi − lo); always within 0..1, and 0 for an empty range or a bipolar maximum of 0.
    static float barPosition(float value, float lo, float hi);

private:
    DragFloatValueInteraction* drag() const;
    float valueBarHeightShrink = 5;
    float valueBarHeightYOffset = 0;
    int32_t uniGraphic = 0;
    int32_t biGraphic = 0;
    int32_t neutralColour = 0;
    int32_t handleColour = 0;
    int32_t meterColour = 0;
};

// A float value as text ("%f"), "-" for rows without a value.
class GenericTableColumn_FloatValueDisplay : public AbstractTableColumn {
public:
    GenericTableColumn_FloatValueDisplay(const char* name, int32_t id,
                                         std::unique_ptr<DragFloatValueInteraction> interaction);
    void paintCell(AM_Context* context, int32_t dataRow, float y, float rowHeight, AM_Colour* border,
                   AM_Colour* text, AM_Colour* background) override;

private:
    char textBuffer[32] = {};
};
