/*
 * Connects columns and toolbar buttons to their table: offers their sizes as properties, passes
 * the table on to their interactions and decides when a button is greyed. A property entry holds
 * the address of the element's own field, so whoever writes through it changes the element
 * directly; the table does so with the defaults and then lays out from the results.
 */
#include "AM_View/tables/AM_TableElements.h"

#include "AM_View/tables/AM_View_AbstractTableControl.h"
#include "AudioModulesFrame/base/AM_Debug.h"

AbstractTableColumn::AbstractTableColumn(const char* columnName, int32_t columnId, int32_t textAlignment,
                                         std::unique_ptr<AbstractTableColumnInteraction> cellInteraction)
    : name(columnName != nullptr ? columnName : ""), id(columnId), alignment(textAlignment),
      interaction(std::move(cellInteraction)) {
    if (name.empty())
        AM_STD::debugPrint("if you want to define a column without header/headline. you should override "
                           "getWidthPropertyName as the name is defining the with propertys name.");
}

int32_t AbstractTableColumn::getPropertyList(AM_View_PropertyInfo* list) {
    list[0] = {PropertyType::floatValue,
               AM_Name32(getWidthPropertyName().c_str()),
               nullptr,
               &width,
               10,
               350,
               100,
               1,
               0};
    return 1;
}

void AbstractTableColumn::setTable(AM_View_AbstractTableControl* owner) {
    table = owner;
    // The interaction comes last, so the column has its table and has done its own set-up by the
    // time the interaction's tableAttached runs.
    tableAttached();
    if (interaction != nullptr) interaction->setTable(owner);
}

TableToolbarButton::TableToolbarButton(const char* buttonName, bool wide,
                                       std::unique_ptr<AbstractTableColumnInteraction> action)
    : wideOffset(wide), name(buttonName != nullptr ? buttonName : ""), interaction(std::move(action)) {}

int32_t TableToolbarButton::getPropertyList(AM_View_PropertyInfo* list) {
    list[0] = {PropertyType::floatValue,
               AM_Name32(getWidthPropertyName().c_str()),
               nullptr,
               &width,
               1,
               200,
               100,
               1,
               0};
    // This default replaces the member's initial 10 when the table applies its defaults, so a
    // button starts with an offset of 50 or 0.
    list[1] = {PropertyType::floatValue,
               AM_Name32(getOffsetXPropertyName().c_str()),
               nullptr,
               &offsetX,
               1,
               200,
               wideOffset ? 50.0f : 0.0f,
               1,
               0};
    return 2;
}

void TableToolbarButton::setTable(AM_View_AbstractTableControl* owner) {
    table = owner;
    if (interaction != nullptr) interaction->setTable(owner);
}

void TableToolbarButton::paint(AM_Context* context, bool inactive) {
    // Either reason greys the button: the caller's flag or the state its kind reports at this
    // paint.
    if (table != nullptr) table->drawToolbarButton(context, *this, inactive || isInactiveNow());
}

bool TableToolbarAddRowButton::isInactiveNow() const {
    return table != nullptr && table->isAddingRow();
}

bool TableToolbarDeleteAllButton::isInactiveNow() const {
    if (table == nullptr) return true;
    const AM_ViewControl* pane = table->getDeleteAllPane();
    // The row count is asked last, only when a hidden pane makes it matter.
    return pane == nullptr || pane->isVisible(false) || table->getRowCount() < 1;
}
