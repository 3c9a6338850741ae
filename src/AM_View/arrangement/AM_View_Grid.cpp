/*
 * Edits a grid of modules held as one record: the mouse selects, switches and moves modules, and
 * the menus choose inputs, remove modules and bring them back. An edit changes the cells in place,
 * then sendRecord sends the whole record. setParameterValue takes an arriving record, drops a
 * running drag and tells the attached rack and the bridge which modules are on, so their state
 * follows the record. mouseDown sets up the drag that mouseDrag and mouseUp continue. The attached
 * rack and pane are plain pointers, cleared when those controls go away.
 */
#include "AM_View/arrangement/AM_View_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/rack/AM_View_Rack.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

namespace {

constexpr int32_t kGridRecordTypes[] = {0x504};
const AM_ViewControl_PortDescription kGridPort{0, "Grid Structure", 1, kGridRecordTypes};
const AM_Name32 kGridColourNames[] = {"Background",   "Border",     "Dot",          "Line",
                                      "Text",         "Moduleback", "Moduleborder", "Moduleshade",
                                      "ModuleSelect", "TextSelect", "TextOff",      "ModulebackOff"};
const AM_Name32 kGridGraphicNames[] = {"Background", "ModuleBG", "ModuleBGSelect", "ModuleBGOff"};

// Menus: the cell menus' items are class 5 (the cell as the item's data), the edit menu's racks and panes
// class 16 (the control as the item's data).
constexpr int32_t kGridTag = 5;
constexpr int32_t kGridClientTag = 16;
// The number goes into the upper 16 bits and the class into the lower 16, where performMenuCommand
// takes them apart. Restoring to row 2, column 1 of a 4-column grid is 100 + 2 * 4 + 1 = 109,
// coded as (109 << 16) | 5.
constexpr int32_t gridItem(int32_t index) {
    return (index << 16) | kGridTag;
}
// Numbers below `columns` choose an input and `columns` itself means "same", so with at most 4
// columns they end at 4, clear of 10. Side-chain items end at 53, below the restore range.
constexpr int32_t kGridRemoveItem = 10;
constexpr int32_t kGridActiveItem = 11;
constexpr int32_t kGridSideChainItem = 50;
constexpr int32_t kGridRestoreItem = 100;

constexpr uint32_t kGridRightButton = 2;
constexpr uint32_t kGridAlt = 8;

uint32_t gridCheck(bool on) {
    return kMenuCheckable | (on ? kMenuChecked : 0u);
}

} // namespace

AM_View_Grid::AM_View_Grid(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_FontControl(host, bounds) {
    setNumberedName("Grid");
    setup({.numPorts = 1,
           .ports = &kGridPort,
           .numColours = 12,
           .colourNames = kGridColourNames,
           .numGraphics = 4,
           .graphicNames = kGridGraphicNames});
}

AM_ViewControl* AM_View_Grid::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Grid(host, *bounds);
}

// ---- The record

void AM_View_Grid::setParameterValue(int32_t port, const float* value) {
    AM_ViewControl::setParameterValue(port, value);
    if (port != 0) return;
    const ParamInfo* info = getParamInfo(0);
    if (value == nullptr || info == nullptr) {
        std::printf("AM_View_Grid::setParameterValue ( int inNumPort, void* inValue ) value NULL\n");
        return;
    }
    // Our own record comes back from the bridge after every edit: it is read from a copy, as the blocks may
    // not overlap.
    const AM_GridStructure own = record;
    const void* bytes = static_cast<const void*>(value) == &record ? &own : static_cast<const void*>(value);
    // Limiting the float first keeps the cast to an integer defined. A non-finite size becomes 0,
    // which AM_Grid::read refuses.
    const float size = std::isfinite(info->maxValue) ? std::clamp(info->maxValue, 0.0f, 1e9f) : 0.0f;
    if (!AM_Grid::read(bytes, static_cast<std::size_t>(size), record)) {
        std::printf("AM_View_Grid::setParameterValue encountered non-Grid parameter structure\n");
        return;
    }
    columns = record.columns;
    rows = record.rows;
    // The cells may have changed under a running drag, so it is dropped; mouseDrag and mouseUp
    // then do nothing until a new press.
    clearDrag();
    AM_View_Interface* bridge = getControlHost() != nullptr ? getControlHost()->getViewInterface() : nullptr;
    // The walk covers the full 16 by 4 cells and not just the part in use, so that a module lying
    // outside it is reported as off even when its active flag is set.
    for (int32_t r = 0; r < AM_GridStructure::kMaxRows; ++r)
        for (int32_t c = 0; c < AM_GridStructure::kMaxColumns; ++c) {
            const AM_GridCell& cell = record.cells[r][c];
            if (AM_Grid::isEmpty(cell)) continue;
            const std::string name = AM_Grid::nameOf(cell);
            const bool on = (cell.flags & AM_Grid::kActive) != 0 && r < rows && c < columns;
            tellRack(name, on ? AM_View_Rack::kModuleOn : AM_View_Rack::kModuleOff);
            if (bridge != nullptr) bridge->setModuleEnabled(name.c_str(), on);
        }
    redraw();
}

void AM_View_Grid::sendRecord() {
    // Before the first record arrives there is no grid to send.
    if (getParamInfo(0) == nullptr || record.magic != AM_GridStructure::kMagic) return;
    setValueFromUser(0, reinterpret_cast<const float*>(&record));
}

void AM_View_Grid::clearDrag() {
    dragSource = {};
    dropCell = {};
    dragMoved = false;
}

AM_View_Grid::Cell AM_View_Grid::cellAt(AM_Point point) const {
    const AM_Rect& b = getBounds();
    const auto index = [](float along, float size, int32_t count) {
        // With a width of 400 and 4 columns, 250 gives 2.5 and so column 2. A point left of the
        // grid gives a negative number and is limited to column 0. This test guards the division
        // below.
        if (size <= 0) return 0;
        const auto i = static_cast<int32_t>(std::floor(along * static_cast<float>(count) / size));
        return std::clamp(i, 0, count - 1);
    };
    return {index(point.x - b.x, b.width, columns), index(point.y - b.y, b.height, rows)};
}

AM_View_Grid::Cell AM_View_Grid::cellFromData(const void* data) const {
    // The pointer is compared and not followed, so one from elsewhere gives an invalid cell.
    // Unused rows are searched too, because openRemovedMenu lists modules from them.
    for (int32_t r = 0; r < AM_GridStructure::kMaxRows; ++r)
        for (int32_t c = 0; c < AM_GridStructure::kMaxColumns; ++c)
            if (data == &record.cells[r][c]) return {c, r};
    return {};
}

// ---- Rack, selection and toggles

void AM_View_Grid::tellRack(const std::string& name, int32_t state) {
    // setProperty attaches by name without checking the type, so clientRack may be another kind of
    // control; the cast then yields null and nothing is told.
    if (auto* rack = dynamic_cast<AM_View_Rack*>(clientRack)) rack->setModuleState(name.c_str(), state);
}

void AM_View_Grid::selectModule(const char* name) {
    if (!selectedModule.empty()) {
        // The old module is announced with 0 before the new one with 1. Its name is sent from a
        // copy, which stays intact if handling the message changes selectedModule.
        std::string old = selectedModule;
        sendMessage(0x800, kMessageShowModule, 0, old.data());
    }
    selectedModule = name != nullptr ? name : "";
    if (!selectedModule.empty()) sendMessage(0x800, kMessageShowModule, 1, selectedModule.data());
}

void AM_View_Grid::toggle(Cell c) {
    AM_GridCell& cell = cellOf(c);
    const std::string name = AM_Grid::nameOf(cell);
    // The rack is told at once, but the bridge's setModuleEnabled is called in setParameterValue,
    // when the record sent below comes back. Switching off clears the selection whichever module
    // it named.
    if ((cell.flags & AM_Grid::kActive) == 0) {
        tellRack(name, AM_View_Rack::kModuleOn);
        cell.flags |= AM_Grid::kActive;
        selectModule(name.c_str());
    } else {
        tellRack(name, AM_View_Rack::kModuleOff);
        selectModule(nullptr);
        cell.flags &= ~AM_Grid::kActive;
    }
    sendRecord();
}

// ---- Mouse

bool AM_View_Grid::mouseDown(AM_Point point, uint32_t modifiers) {
    const Cell c = cellAt(point);
    const AM_Rect r = cellRect(c.column, static_cast<float>(c.row));
    dragPoint = {r.x + r.width / 2, r.y + r.height / 2};
    // The drop cell is judged by the dragged cell's centre and not by the pointer. With the centre
    // at 50 and a press at 40 the offset is 10, so a pointer at 140 counts as 150.
    grabOffset = {dragPoint.x - point.x, dragPoint.y - point.y};
    const AM_GridCell& cell = cellOf(c);
    if (AM_Grid::isEmpty(cell) || (cell.flags & AM_Grid::kRemoved) != 0) {
        openRemovedMenu(point, c);
        return false;
    }
    dragSource = c;
    dropCell = c;
    dragMoved = false;
    // The cell menu needs two columns or more. With a single column a right press without Alt ends
    // in the last branch, which drops the drag.
    if ((modifiers & kGridRightButton) != 0 && columns >= 2) {
        // The menu's own choice is the edit: its release must not also switch a fixed module.
        clearDrag();
        openCellMenu(point, c);
    } else if (modifiers == 0) {
        // An inactive module is not selected by a plain press, but it can be dragged, as the drag
        // is already set up.
        if ((cell.flags & AM_Grid::kActive) != 0) {
            const std::string name = AM_Grid::nameOf(cell);
            tellRack(name, AM_View_Rack::kModuleSelected);
            selectModule(name.c_str());
        }
    } else if ((modifiers & kGridAlt) != 0) {
        toggle(c);
    } else {
        clearDrag();
    }
    redraw();
    return dragSource.valid();
}

void AM_View_Grid::mouseDrag(int32_t, float, float, AM_Point point) {
    if (!dragSource.valid()) return;
    dragPoint = {point.x + grabOffset.x, point.y + grabOffset.y};
    dropCell = cellAt(dragPoint);
    dragMoved = true;
    redraw();
}

void AM_View_Grid::mouseUp(AM_Point) {
    if (!dragSource.valid()) return;
    const Cell from = dragSource;
    const Cell to = dropCell.valid() ? dropCell : dragSource;
    // Dragging away and back to the same cell counts as a click, since dragMoved is not asked. A
    // click switches a fixed module; others need a double click, Alt or the menu.
    if (from == to) {
        if ((cellOf(from).flags & AM_Grid::kFixed) != 0) toggle(from);
    } else {
        drop(from, to);
        sendRecord();
    }
    clearDrag();
    redraw();
}

void AM_View_Grid::drop(Cell from, Cell to) {
    if (columns == 1) {
        // The module moves to the drop row; the modules between close up behind it.
        const AM_GridCell moved = record.cells[from.row][0];
        // With A, B, C, D and a move from row 0 to row 2, B and C go up one row and A lands in row
        // 2: B, C, A, D. The saved copy is needed because the first pass overwrites the source
        // row.
        const int32_t step = from.row < to.row ? 1 : -1;
        for (int32_t r = from.row; r != to.row; r += step)
            record.cells[r][0] = record.cells[r + step][0];
        record.cells[to.row][0] = moved;
    } else {
        std::swap(cellOf(from), cellOf(to));
    }
    // A "same" module takes its input from the column it now stands in (both of an exchanged pair moved).
    for (const Cell moved : {to, from}) {
        // The old input bits are cleared first, so exactly one remains: column 2 gives 0x400.
        AM_GridCell& cell = cellOf(moved);
        if ((cell.flags & AM_Grid::kSame) != 0)
            cell.flags = (cell.flags & ~AM_Grid::kInputBits) | AM_Grid::inputBit(moved.column);
    }
}

void AM_View_Grid::doubleClick(AM_Point point, uint32_t) {
    const Cell c = cellAt(point);
    const AM_GridCell& cell = cellOf(c);
    if (!AM_Grid::isEmpty(cell) && (cell.flags & AM_Grid::kRemoved) == 0) toggle(c);
}

// ---- Cell menus

void AM_View_Grid::openCellMenu(AM_Point point, Cell c) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    AM_GridCell& cell = cellOf(c);
    const uint32_t flags = cell.flags;
    const bool same = (flags & AM_Grid::kSame) != 0;
    host->beginMenu(0, point, 0);
    char text[32];
    // A cell set to "same" has an input bit as well. The numbered inputs stay unchecked then, so
    // that "same" alone shows as the choice.
    for (int32_t i = 0; i < columns; ++i) {
        std::snprintf(text, sizeof text, "Input %d", i + 1);
        host->addMenuItem(0, gridItem(i), text, this, gridCheck((flags & AM_Grid::inputBit(i)) != 0 && !same),
                          &cell);
    }
    host->addMenuItem(0, gridItem(columns), "same", this, gridCheck(same), &cell);
    if ((flags & AM_Grid::kHasSideChain) != 0) {
        host->addMenuItem(0, 0, "-", this, kMenuSeparator, nullptr);
        for (int32_t i = 0; i < columns; ++i) {
            std::snprintf(text, sizeof text, "SideChain %d", i + 1);
            host->addMenuItem(0, gridItem(kGridSideChainItem + i), text, this,
                              gridCheck((flags & AM_Grid::sideChainBit(i)) != 0), &cell);
        }
    }
    host->addMenuItem(0, 0, "-", this, kMenuSeparator, nullptr);
    host->addMenuItem(0, gridItem(kGridActiveItem), "active", this,
                      gridCheck((flags & AM_Grid::kActive) != 0), &cell);
    if ((flags & AM_Grid::kFixed) == 0) {
        host->addMenuItem(0, 0, "-", this, kMenuSeparator, nullptr);
        host->addMenuItem(0, gridItem(kGridRemoveItem), "remove", this, 0, &cell);
    }
    host->showPopupMenu(0, 0);
}

void AM_View_Grid::openRemovedMenu(AM_Point point, Cell target) {
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* bridge = host != nullptr ? host->getViewInterface() : nullptr;
    if (host == nullptr) return;
    struct Removed {
        int32_t moduleIndex;
        AM_GridCell* cell;
    };
    std::vector<Removed> removed;
    for (auto& row : record.cells)
        for (AM_GridCell& cell : row) {
            if (AM_Grid::isEmpty(cell) || (cell.flags & AM_Grid::kRemoved) == 0) continue;
            const ModuleInfo* module =
                bridge != nullptr ? bridge->findModuleInfo(AM_Grid::nameOf(cell).c_str()) : nullptr;
            // A module the bridge does not find gets the largest index and sorts to the end; the
            // stable sort keeps such modules in cell order.
            removed.push_back(
                {module != nullptr ? module->moduleIndex : std::numeric_limits<int32_t>::max(), &cell});
        }
    std::stable_sort(removed.begin(), removed.end(),
                     [](const Removed& a, const Removed& b) { return a.moduleIndex < b.moduleIndex; });
    host->beginMenu(0, point, 0);
    // The number carries the clicked cell and the item's data the module to restore, so the
    // entries share one number and differ in their cell pointer.
    const int32_t item = kGridRestoreItem + target.row * columns + target.column;
    for (const Removed& r : removed)
        host->addMenuItem(0, gridItem(item), AM_Grid::nameOf(*r.cell).c_str(), this, 0, r.cell);
    host->showPopupMenu(0, 0);
}

bool AM_View_Grid::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    const int32_t kind = entry->value & 0xFFFF;
    if (tag != kEditMenuTag && kind == kGridTag) {
        const Cell cell = cellFromData(entry->userData);
        const int32_t item = entry->value >> 16;
        if (cell.valid() && item >= kGridRestoreItem) {
            const int32_t target = item - kGridRestoreItem;
            // A smaller grid may have arrived while the menu was open, so the target is tested
            // against the size now in use. Item 109 leaves 9, which with 4 columns is column 1,
            // row 2.
            if (target < columns * rows) restoreModule(cell, {target % columns, target / columns});
        } else if (cell.valid()) {
            applyCellCommand(item, cell);
        }
        clearDrag();
        redraw();
        return true;
    }
    if (tag == kEditMenuTag && kind == kGridClientTag) {
        AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
        std::vector<AM_ViewControl*> listed;
        if (root != nullptr) {
            root->findControlsOfType("Rack", listed);
            root->findControlsOfType("Pane", listed);
        }
        auto* chosen = static_cast<AM_ViewControl*>(entry->userData);
        // The item's data is taken only while it is still a rack or pane of the tree.
        if (chosen == nullptr || std::find(listed.begin(), listed.end(), chosen) != listed.end())
            attachClient(chosen);
        redraw();
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, tag, c, entry);
}

void AM_View_Grid::applyCellCommand(int32_t item, Cell c) {
    AM_GridCell& cell = cellOf(c);
    if (item >= 0 && item < columns) {
        // Choosing an input by number drops "same", so that a later move keeps this input.
        cell.flags = (cell.flags & ~(AM_Grid::kInputBits | AM_Grid::kSame)) | AM_Grid::inputBit(item);
    } else if (item == columns) {
        // The present column is stored as the input along with the flag; drop and restoreModule
        // renew it when the module moves.
        cell.flags = (cell.flags & ~AM_Grid::kInputBits) | AM_Grid::inputBit(c.column) | AM_Grid::kSame;
    } else if (item >= kGridSideChainItem && item < kGridSideChainItem + columns) {
        if ((cell.flags & AM_Grid::kHasSideChain) == 0) return;
        cell.flags =
            (cell.flags & ~AM_Grid::kSideChainBits) | AM_Grid::sideChainBit(item - kGridSideChainItem);
    } else if (item == kGridActiveItem) {
        // toggle sends the record itself, so the send at the end must be skipped.
        toggle(c);
        return;
    } else if (item == kGridRemoveItem) {
        if ((cell.flags & AM_Grid::kFixed) != 0) return;
        // The cell keeps its name and place, which is how openRemovedMenu finds it again. The rack
        // hears of the removal when the record comes back.
        cell.flags = (cell.flags & ~AM_Grid::kActive) | AM_Grid::kRemoved;
        if (selectedModule == AM_Grid::nameOf(cell)) selectModule(nullptr);
    } else {
        return;
    }
    sendRecord();
}

void AM_View_Grid::restoreModule(Cell removed, Cell target) {
    AM_GridCell& module = cellOf(removed);
    // The flags are set before the swap, while `module` still refers to the removed module;
    // afterwards the same reference stands for what came from the target, so the name is read from
    // the target cell. Column 3 gives input flag 0x800.
    module.flags = (module.flags & ~(AM_Grid::kRemoved | AM_Grid::kInputBits)) | AM_Grid::kActive |
                   AM_Grid::inputBit(target.column);
    std::swap(module, cellOf(target));
    const std::string name = AM_Grid::nameOf(cellOf(target));
    tellRack(name, AM_View_Rack::kModuleOn);
    sendRecord();
    // This comes after the send because a returning record makes setParameterValue report the
    // module as kModuleOn, which would replace the selected state.
    tellRack(name, AM_View_Rack::kModuleSelected);
    selectModule(name.c_str());
}

// ---- Clients, edit menu and setup lines

void AM_View_Grid::attachClient(AM_ViewControl* control) {
    // Null detaches the rack and the pane together, while a control of another type changes
    // nothing.
    if (control == nullptr) {
        clientRack = nullptr;
        clientPane = nullptr;
    } else if (std::strcmp(control->getTypeName(), "Rack") == 0) {
        clientRack = control;
    } else if (std::strcmp(control->getTypeName(), "Pane") == 0) {
        clientPane = control;
    }
}

void AM_View_Grid::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageControlGoingAway && sender != nullptr) {
        // The clients are not owned here. Without this, tellRack and outputProperties would use a
        // deleted control.
        if (sender == clientRack) clientRack = nullptr;
        if (sender == clientPane) clientPane = nullptr;
    }
    AM_FontControl::receiveMessage(sender, message, argument, data);
}

void AM_View_Grid::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    AM_ViewControl* root = host->getRootControl();
    const struct {
        const char* title;
        const char* type;
        const AM_ViewControl* attached;
    } lists[] = {{"Attach Rack", "Rack", clientRack}, {"Attach Pane", "Pane", clientPane}};
    for (const auto& list : lists) {
        const int32_t menu = host->addSubMenu(0, list.title, this, false);
        std::vector<AM_ViewControl*> candidates;
        if (root != nullptr) root->findControlsOfType(list.type, candidates);
        // The control travels as the item's data, and performMenuCommand looks it up in the tree
        // again before attaching it.
        for (AM_ViewControl* control : candidates)
            host->addMenuItem(menu, kGridClientTag, control->getName(), this,
                              gridCheck(control == list.attached), control);
    }
}

void AM_View_Grid::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    // A client is saved by name and found again in setProperty, so the named control has to be in
    // the tree when the line is read.
    if (clientRack != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientRack' id='1' value='%s'", getName(),
                     clientRack->getName());
    if (clientPane != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientPane' id='1' value='%s'", getName(),
                     clientPane->getName());
}

void AM_View_Grid::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    AM_ViewControl** client = AM_ViewSetupWords::is(name, "clientRack")   ? &clientRack
                              : AM_ViewSetupWords::is(name, "clientPane") ? &clientPane
                                                                          : nullptr;
    if (client == nullptr) return;
    AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
    *client = root != nullptr ? dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, text)) : nullptr;
    // A name that finds no control leaves the client null, even where one was attached before.
    if (*client == nullptr) {
        std::printf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(), text);
        return;
    }
    // When the record comes back, setParameterValue tells the newly attached rack the state of the
    // modules.
    sendRecord();
}
