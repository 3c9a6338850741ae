// The table's pointer, wheel and edit-menu handling.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/tables/AM_View_AbstractTableControl.h"
#include "AM_View/tables/AM_View_TableServices.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The pane types a table offers as its delete-all pane.
constexpr const char* kTablePaneTypes[] = {"Pane", "RoundedPane", "CollPane"};

} // namespace

// Both coordinates are relative: x to the table's left edge, y to the top of the first row. The
// line is written even when nothing is hit and isn't range-checked here, so callers pass it to
// isValidLine. Rounding down matters above the rows: with a pitch of 20, y = -5 gives line -1,
// where a plain cast would give 0.
int32_t AM_View_AbstractTableControl::hitTest(float x, float y, int32_t& line) const {
    line = rowPitch > 0 ? static_cast<int32_t>(std::floor(y / rowPitch)) : 0;
    int32_t answer = kHitNothing;
    // The loop runs on after a match and both edges count as inside, so where two columns touch or
    // overlap the later one answers.
    for (const auto& column : columns)
        if (x >= column->getX() && x <= column->getX() + column->getWidth()) answer = column->getId();
    if (answer != kHitNothing) return answer;
    // Tested after the columns, so a column lying over the scrollbar takes the press.
    if (x >= scrollbarX && x <= scrollbarX + widthScrollbar) return kHitScrollbar;
    return kHitNothing;
}

AbstractTableColumn* AM_View_AbstractTableControl::findColumn(int32_t id) const {
    for (const auto& column : columns)
        if (column->getId() == id) return column.get();
    return nullptr;
}

// Line counts displayed rows from 0, while the row count limits data rows, so both are checked.
// With 4 rows the last accepted data row is 3, or 4 while a row is being added.
bool AM_View_AbstractTableControl::isValidLine(int32_t line) {
    return line >= 0 && line <= maxDisplayedRows - 1 &&
           toDataRow(line) <= getRowCount() + (addingRow ? 1 : 0) - 1;
}

// Turns the point into table coordinates and leaves the rest to pressRowsOrToolbar. The point is
// stored before the header test because handleDrag measures its first movement from it.
bool AM_View_AbstractTableControl::mouseDown(AM_Point point, uint32_t modifiers) {
    redraw();
    lastMouse = point;
    const AM_Rect& b = getBounds();
    if (point.y < b.y + headerOffsetY) return false;
    return pressRowsOrToolbar(point, modifiers, point.x - b.x, point.y - (b.y + headerOffsetY));
}

// relY is 0 at the top of the first row. The toolbar is tried first, then the scrollbar, then the
// cells; only a cell press changes the selection.
bool AM_View_AbstractTableControl::pressRowsOrToolbar(AM_Point point, uint32_t modifiers, float relX,
                                                      float relY) {
    if (relY > bodyHeight + 3) {
        // The first button under the point that has an interaction takes the press and gets the
        // selected row; one without an interaction is passed over.
        for (auto& button : toolbarButtons) {
            const bool inside = relX >= button->getX() && relX <= button->getX() + button->getWidth() &&
                                relY >= button->getY() && relY <= button->getY() + button->getHeight();
            if (inside && button->getInteraction() != nullptr)
                return button->getInteraction()->beginPress(point, modifiers, selectedRow);
        }
        return false;
    }
    int32_t line = 0;
    const int32_t id = hitTest(relX, relY, line);
    if (id == kHitNothing) return false;
    // A table linked to a master or a follower ignores presses on its scrollbar, as mouseWheel
    // ignores the wheel there.
    if (id == kHitScrollbar) return master == nullptr && follower == nullptr && pressScrollbar(relY);
    if (!isValidLine(line)) return false;
    // The selection works with the displayed line, the cell's interaction with the data row.
    const int32_t dataRow = toDataRow(line);
    selectRow(line, true, true);
    // The selection shows before a cell's popup menu opens; only the paint runs here, nothing that could
    // reload the rows or delete this table under the press.
    if (AM_View_TableServices* services = AM_View_TableServices::of(getControlHost()))
        services->paintInvalidatedNow();
    AbstractTableColumn* column = findColumn(id);
    // The row is already selected here, so a press on a column without an interaction still moves
    // the selection.
    if (column == nullptr || column->getInteraction() == nullptr) return false;
    return column->getInteraction()->beginPress(point, modifiers, dataRow);
}

// Steps one row in the end zones and otherwise starts a handle drag. A step returns false because
// there is nothing to drag afterwards. With a scrollbar 10 wide the upper zone is the first 12
// units; at offset 0 it no longer steps and the press starts a drag instead.
bool AM_View_AbstractTableControl::pressScrollbar(float relY) {
    if (relY <= 1.2f * widthScrollbar && scrollOffset > 0) {
        --scrollOffset;
        redraw();
        return false;
    }
    if (relY >= scrollDownY && scrollOffset <= std::max(getRowCount() - maxDisplayedRows, 0)) {
        ++scrollOffset;
        redraw();
        return false;
    }
    draggingHandle = true;
    // scrollHandleOffsetY is in the same coordinates as the mouse point, so the origin of the rows
    // is subtracted before comparing it with relY.
    const float handleTop = scrollHandleOffsetY - (getBounds().y + headerOffsetY);
    // Remembers where the handle was gripped, so that it doesn't jump: a handle top of 40 and a
    // press at 52 give 12. A press on the track beside the handle gives 0, and the drag then
    // measures from the handle's top.
    grabOffset = relY >= handleTop && relY <= handleTop + handleHeight ? relY - handleTop : 0;
    return true;
}

void AM_View_AbstractTableControl::mouseDrag(int32_t, float, float, AM_Point point) {
    handleDrag(point);
}

// A handle drag takes the whole movement; the columns are asked only when none is running.
bool AM_View_AbstractTableControl::handleDrag(AM_Point point) {
    if (draggingHandle) return dragHandle(point);
    bool changed = false;
    for (auto& column : columns) {
        AbstractTableColumnInteraction* interaction = column->getInteraction();
        if (interaction == nullptr || !interaction->isActive()) continue;
        // lastMouse moves on only when an interaction accepts the movement, so refused small moves
        // add up: pressed at 100 and refused at 102, a move to 105 is offered as 5.
        const AM_Point delta{point.x - lastMouse.x, point.y - lastMouse.y};
        if (!interaction->onMouseDrag(point, delta)) continue;
        lastMouse = point;
        changed = true;
    }
    if (changed) redraw();
    return changed;
}

// Turns pointer travel into whole row steps and returns true only when the offset changed.
bool AM_View_AbstractTableControl::dragHandle(AM_Point point) {
    // With every row in view the handle fills the track: there is no step to take.
    if (!(handleStep > 0)) return false;
    const AM_Rect& b = getBounds();
    const float d = std::floor(point.y - b.y);
    // Outside the track the handle stays where it is, and the drag goes on once the pointer
    // returns.
    if (d < scrollUpLimit || d > scrollUpLimit + trackLength) return false;
    // The distance from the gripped spot to the pointer, positive downwards. With the table at
    // 100, the handle at 150, a grip of 5 and the pointer at 180, d is 80 and g is 25.
    float g = d - (scrollHandleOffsetY + grabOffset - b.y);
    const int32_t before = scrollOffset;
    const int32_t lastStart = getRowCount() - maxDisplayedRows;
    // Each step uses up one handleStep of the distance. The extra limit of 1 keeps a very small
    // handleStep from scrolling on tiny movements.
    while (g < -1 && std::fabs(g) > handleStep && scrollOffset >= 1) {
        --scrollOffset;
        g += handleStep;
    }
    // With g at 25 and a handleStep of 10 this runs twice, leaving 5. That rest isn't lost,
    // because the handle moves by only 20 and the next drag measures from there.
    while (g > 1 && std::fabs(g) > handleStep && scrollOffset <= lastStart) {
        ++scrollOffset;
        g -= handleStep;
    }
    if (scrollOffset == before) return false;
    // The handle follows at once, so the next step measures from where it now is.
    scrollHandleOffsetY += static_cast<float>(scrollOffset - before) * handleStep;
    lastMouse = point;
    redraw();
    return true;
}

// Every interaction is told of the release, active or not. The linked tables are refreshed last,
// after the interactions have finished.
void AM_View_AbstractTableControl::mouseUp(AM_Point) {
    draggingHandle = false;
    for (auto& column : columns)
        if (column->getInteraction() != nullptr) column->getInteraction()->endPress(getMouseDownModifiers());
    if (follower != nullptr) follower->refreshFollowers();
    if (master != nullptr) master->refreshMasters();
}

// Runs a full press first, then searches for the cell again, since the press may have scrolled the
// table. Header and toolbar points end after the press.
void AM_View_AbstractTableControl::doubleClick(AM_Point point, uint32_t modifiers) {
    mouseDown(point, modifiers);
    const AM_Rect& b = getBounds();
    const float relY = point.y - (b.y + headerOffsetY);
    if (relY < 0 || relY > bodyHeight + 3) return;
    int32_t line = 0;
    // hitTest fills in the line here, which isValidLine then reads.
    AbstractTableColumn* column = findColumn(hitTest(point.x - b.x, relY, line));
    if (column == nullptr || column->getInteraction() == nullptr || !isValidLine(line)) return;
    setSelectedRow(line);
    redraw();
    if (AM_View_TableServices* services = AM_View_TableServices::of(getControlHost()))
        services->paintInvalidatedNow();
    column->getInteraction()->doubleClick(modifiers);
}

// Only the sign of a full notch counts, so an amount of 3 still scrolls one row. Downwards, 15
// rows with 10 displayed allow a step from offset 5 to 6; with fewer rows than lines the limit is
// negative and nothing scrolls.
void AM_View_AbstractTableControl::mouseWheel(int32_t, float amount) {
    if (master != nullptr || follower != nullptr) return;
    // Our window reports one step per notch (±1): a notch scrolls one row.
    if (amount >= 1 && scrollOffset > 0) {
        --scrollOffset;
        redraw();
    } else if (amount <= -1 && scrollOffset <= getRowCount() - maxDisplayedRows) {
        ++scrollOffset;
        redraw();
    }
}

// ---- The edit menu

void AM_View_AbstractTableControl::buildEditMenu(AM_Point point, bool open) {
    // With open set, this call begins the popup and shows it at the end; otherwise it only adds
    // its items to a menu that the caller has begun.
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    if (open) {
        host->beginMenu(0, point, kEditMenuTag);
        host->addMenuItem(0, 0, getName(), this, 0, nullptr);
    }
    // Passing false makes the base class add to the menu begun above instead of opening one
    // itself.
    AM_ViewControl::buildEditMenu(point, false);
    host->addMenuItem(0, 0, "", this, kMenuSeparator, nullptr);
    const int32_t panes = host->addSubMenu(0, "Attach Pane", this, false);
    AM_ViewControl* root = host->getRootControl();
    std::vector<AM_ViewControl*> candidates;
    for (const char* type : kTablePaneTypes)
        if (root != nullptr) root->findControlsOfType(type, candidates);
    // Each item carries its pane as user data, which performMenuCommand looks up again when the
    // item is chosen. The check mark shows the present choice.
    for (AM_ViewControl* pane : candidates)
        host->addMenuItem(panes, kMenuAttachPane, pane->getName(), this,
                          kMenuCheckable | (pane == deleteAllPane ? kMenuChecked : 0), pane);
    host->addMenuItem(0, 0, "", this, kMenuSeparator, nullptr);
    addTableMenuItems(host->addSubMenu(0, "Master Table", this, false));
    host->addMenuItem(0, 0, "", this, kMenuSeparator, nullptr);
    if (open) host->showPopupMenu(0, 0);
}

void AM_View_AbstractTableControl::addTableMenuItems(int32_t menu) {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    if (root == nullptr) return;
    // Tables are searched by this table's own type name, and the table itself is left out so that
    // it can't become its own master.
    std::vector<AM_ViewControl*> tables;
    root->findControlsOfType(getTypeName(), tables);
    for (AM_ViewControl* table : tables)
        if (table != this)
            host->addMenuItem(menu, kMenuMasterTable, table->getName(), this,
                              kMenuCheckable | (table == master ? kMenuChecked : 0), table);
}

bool AM_View_AbstractTableControl::performMenuCommand(int32_t a, int32_t tag, int32_t checked,
                                                      const AM_MenuEntry* entry) {
    if (entry == nullptr) return false;
    if (tag == kEditMenuTag) {
        // The low 16 bits hold the command kind; 0x10005, for example, gives 5. Attaching a pane
        // also requires that no higher bit is set.
        const int32_t kind = entry->value & 0xFFFF;
        // The item's data is taken only while it is still a control of the tree of the wanted kind.
        AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
        std::vector<AM_ViewControl*> listed;
        if (root != nullptr && kind == kMenuMasterTable) root->findControlsOfType(getTypeName(), listed);
        if (root != nullptr && kind == kMenuAttachPane)
            for (const char* type : kTablePaneTypes)
                root->findControlsOfType(type, listed);
        // Only pointer values are compared, so the user data of a control that has since been
        // deleted is never followed.
        const auto found =
            std::find(listed.begin(), listed.end(), static_cast<AM_ViewControl*>(entry->userData));
        // The link is made from the chosen table's side, with this table as its follower.
        if (kind == kMenuMasterTable && found != listed.end()) {
            if (auto* table = dynamic_cast<AM_View_AbstractTableControl*>(*found))
                table->setFollowerTable(this);
            return true;
        }
        if (kind == kMenuAttachPane && entry->value < 0x10000 && found != listed.end()) {
            deleteAllPane = *found;
            return true;
        }
    }
    // Other tags and items whose control is gone reach the base class. In edit mode the layout is
    // then redone whether or not the command was handled.
    const bool handled = AM_FontControl::performMenuCommand(a, tag, checked, entry);
    if (isEditMode()) {
        updateLayout();
        redraw();
    }
    return handled;
}
