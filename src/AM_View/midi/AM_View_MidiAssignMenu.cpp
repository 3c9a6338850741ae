/*
 * Shows the editor's copy of the MIDI assignments as table rows and turns edits into messages for
 * the engine side. An edit reads an entry, changes it and puts it back through readEntry and
 * writeEntry, which use the pending entry for the extra row past the map while one is being added;
 * sendChanged then reports a real row. The menus built here come back through performMenuCommand,
 * which acts on the selected row. The timer and receiveCom both lead to followChangeCount, which
 * reloads the copy when the change count has moved.
 */
#include "AM_View/midi/AM_View_MidiAssignMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControlLearnMenu.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/midi/AM_MidiAssignColumns.h"
#include "AM_View/midi/AM_View_MidiServices.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

namespace {

constexpr const char* kPreferencesReceiver = "Preferences";
// The highest mode the mode menu offers, for an instrument and for other plug-ins; the menu runs
// from kStepNormal up to it without gaps.
constexpr int32_t kLastInstrumentMode = kStepSemitone;
constexpr int32_t kLastEffectMode = kStepFine;

// In these modes the target is whatever control was clicked last, so the entry's parameter does
// not name the target.
bool isSelectedMode(int32_t mode) {
    return mode == kStepSelected || mode == kStepFineSelected;
}

} // namespace

AM_View_MidiAssignMenu::AM_View_MidiAssignMenu(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_AbstractTableControl(host, bounds, AM_MidiAssignColumns::makeColumns(),
                                   AM_MidiAssignColumns::makeButtons()) {
    setNumberedName(getTypeName());
    // What the pending row shows until it is edited. Later adds start from what the last one left:
    // channel, controller and type are not reset.
    pending.channel = 1;
    pending.controller = 1;
    pending.parameter = 0;
    pending.stepMode = kStepNormal;
    pending.controllerType = kControllerContinuous7;
    pending.loaded = 1;
    pending.loadedToo = 1;
    setProperty("gapXColumn", 0, "10");
    setProperty("gapYRow", 0, "5");
    AM_STD::debugPrintf("AM_View_MidiAssignMenu::AM_View_MidiAssignMenu number of graphics: %d",
                        getNumGraphics());
    // The parameters and module names are gathered once, so the parameter menu works from this
    // snapshot for the table's whole life.
    collectLearnableParameters();
    setTimerEnabled(true);
    updateLayout();
}

AM_ViewControl* AM_View_MidiAssignMenu::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_MidiAssignMenu(host, *bounds);
}

bool AM_View_MidiAssignMenu::moduleNameBefore(const std::string& a, const std::string& b) {
    if (a.size() == b.size()) return a < b;
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    // For unequal lengths only the text before the shorter name's last character is compared:
    // "Filter2" and "Filter12" share "Filter", so "Filter2" comes first although byte order says
    // otherwise. A one-character name shares the empty prefix with everything and so precedes any
    // longer name. An empty name skips this test and sorts first by bytes.
    if (!shorter.empty() && longer.compare(0, shorter.size() - 1, shorter, 0, shorter.size() - 1) == 0)
        return &shorter == &a;
    return a < b;
}

void AM_View_MidiAssignMenu::collectLearnableParameters() {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    const int32_t count = link->getNumParameters(false);
    for (int32_t i = 0; i < count; ++i) {
        ParamInfo* info = link->getParameterInfo(i, false);
        if (info == nullptr || !AM_ViewControlLearnMenu::isLearnable(*info)) continue;
        // Added before the module is looked up, so a parameter without module info is in the list,
        // although openParameterMenu has no submenu to put it in.
        learnable.push_back(info);
        const ModuleInfo* module = link->getModuleInfo(info->moduleIndex);
        if (module == nullptr) {
            AM_STD::debugPrint("no module info???");
            continue;
        }
        if (module->longName[0] == '\0') AM_STD::debugPrint("what?? no module name?");
        // The length is capped at the array's size, so a name that fills the field without a
        // terminator is not read past its end.
        const std::string name(module->longName, strnlen(module->longName, sizeof module->longName));
        if (std::find(moduleNames.begin(), moduleNames.end(), name) == moduleNames.end())
            moduleNames.push_back(name);
    }
    // The sort is by bytes, and being stable it keeps parameters with equal long names in index
    // order.
    std::stable_sort(learnable.begin(), learnable.end(), [](const ParamInfo* a, const ParamInfo* b) {
        return std::strcmp(a->longName, b->longName) < 0;
    });
    // The name order is not a strict weak order for every set of names, so no sort that relies on one
    // (std::sort may run past the range then): an insertion sort stays within it whatever the comparison.
    for (std::size_t i = 1; i < moduleNames.size(); ++i)
        for (std::size_t j = i; j > 0 && moduleNameBefore(moduleNames[j], moduleNames[j - 1]); --j)
            std::swap(moduleNames[j], moduleNames[j - 1]);
    // With a single module its name tells the user nothing: parameterText then drops the prefix
    // and openParameterMenu lists the parameters at the top level. With several modules this stays
    // empty.
    if (moduleNames.size() == 1) singleModule = moduleNames.front();
}

// Null without the services, a case the callers treat as a table without rows.
MidiAssignMap* AM_View_MidiAssignMenu::map() const {
    AM_View_MidiServices* services = AM_View_MidiServices::of(getControlHost());
    return services != nullptr ? services->getEditorMidiAssignMap() : nullptr;
}

// The pending row is not counted; its index equals this count. The call takes the map's lock, a
// plain std::mutex, so it must not be made while that lock is held.
int32_t AM_View_MidiAssignMenu::getRowCount() {
    MidiAssignMap* assigns = map();
    if (assigns == nullptr) return 0;
    std::lock_guard<std::mutex> guard(assigns->lock());
    return assigns->getCount();
}

bool AM_View_MidiAssignMenu::readEntry(int32_t row, AM_MidiAssign& entry) {
    MidiAssignMap* assigns = map();
    // Counted before the lock below is taken, because getRowCount locks the same mutex and would
    // deadlock inside it.
    const int32_t count = getRowCount();
    if (addingRow && row == count) {
        entry = pending;
        return true;
    }
    if (assigns == nullptr || row < 0 || row >= count) return false;
    std::lock_guard<std::mutex> guard(assigns->lock());
    // The map may have shrunk between the count and this lock, so the row is checked again before
    // it is used.
    if (row >= assigns->getCount()) return false;
    entry = assigns->at(row);
    return true;
}

void AM_View_MidiAssignMenu::writeEntry(int32_t row, const AM_MidiAssign& entry) {
    MidiAssignMap* assigns = map();
    const int32_t count = getRowCount();
    if (addingRow && row == count) {
        pending = entry;
        return;
    }
    if (assigns == nullptr || row < 0 || row >= count) return;
    std::lock_guard<std::mutex> guard(assigns->lock());
    if (row >= assigns->getCount()) return;
    assigns->at(row) = entry;
    // A drag can write the row many times; the flag lets mouseUp report the result once. Writes to
    // the pending entry returned earlier and leave it unset.
    dirty = true;
}

std::string AM_View_MidiAssignMenu::parameterText(int32_t, const AM_MidiAssign& entry) {
    if (entry.stepMode == kStepSelected) return "Last Clicked Control";
    if (entry.stepMode == kStepFineSelected) return "Last Clicked Control Fine";
    AM_View_Interface* link = bridge();
    const int32_t count = link != nullptr ? link->getNumParameters(false) : 0;
    // Without a bridge the count is 0, so the range test fails and the null link is not used. The
    // same test turns a parameter number the plug-in does not have into "?".
    ParamInfo* info = entry.parameter >= 0 && entry.parameter < count
                          ? link->getParameterInfo(entry.parameter, false)
                          : nullptr;
    if (info == nullptr) return "?";
    const ModuleInfo* module = link->getModuleInfo(info->moduleIndex);
    const std::string moduleName =
        module != nullptr ? std::string(module->longName, strnlen(module->longName, sizeof module->longName))
                          : "";
    // With several modules a parameter "Cutoff" of module "Filter" reads "Filter:Cutoff"; with one
    // module, or an unnamed one, it reads "Cutoff".
    if (moduleName.empty() || moduleName == singleModule) return info->longName;
    return moduleName + ":" + info->longName;
}

int32_t AM_View_MidiAssignMenu::getLastOfferedMode() const {
    AM_View_MidiServices* services = AM_View_MidiServices::of(getControlHost());
    // Without the services the shorter effect range applies.
    return services != nullptr && services->isInstrumentPlugin() ? kLastInstrumentMode : kLastEffectMode;
}

void AM_View_MidiAssignMenu::send(const char* message, const std::string& data) {
    // Without a bridge the message is dropped, while the caller's change to the editor's copy
    // stays.
    if (AM_View_Interface* link = bridge())
        link->sendInterComMessage(kPreferencesReceiver, message, data.c_str());
}

void AM_View_MidiAssignMenu::sendChanged(int32_t row) {
    AM_MidiAssign entry;
    // The pending row is left out because the receiver has no entry under that index until
    // "ADD_MIDI_ASSIGN" has been sent.
    if (isPendingRow(row) || !readEntry(row, entry)) return;
    // The data is the row index, "->" and the printed entry, so a change to the fourth row starts
    // with "3->".
    send("SINGLE_MIDI_ASSIGN_CHANGED",
         std::to_string(row) + "->" + MidiAssignMap::printLine(entry, bridge()));
}

// ---- Rows and the toolbar

void AM_View_MidiAssignMenu::setAddingRow(bool on) {
    // chooseParameter sends the pending entry with its mode as it stands, so a last-clicked mode
    // left here would make the picked parameter meaningless.
    if (on && isSelectedMode(pending.stepMode)) pending.stepMode = kStepNormal;
    AM_View_AbstractTableControl::setAddingRow(on);
}

void AM_View_MidiAssignMenu::deleteRow(int32_t row) {
    // The pending row exists only in this table, so dropping it needs no message.
    if (isPendingRow(row)) {
        setAddingRow(false);
        redraw();
        return;
    }
    MidiAssignMap* assigns = map();
    if (assigns == nullptr || row < 0 || row >= getRowCount()) return;
    // The entry itself goes from the editor's copy, so the rows below keep their assignments until the
    // engine's reload, and an edit made meanwhile reaches the right one.
    assigns->removeAssign(row);
    // The index is the one the row had before its removal.
    send("SINGLE_MIDI_ASSIGN_DELETED", std::to_string(row));
    // The rows below have moved up by one, so the old index would now select a different
    // assignment.
    selectRow(-1, true, true);
    redraw();
}

void AM_View_MidiAssignMenu::deleteAllMidiAssigns() {
    AM_ViewControl* pane = getDeleteAllPane();
    // Nothing is deleted here; the attached pane is only brought up. It stays closed when it is
    // already showing or the map is empty, and a pending row alone does not count as content.
    if (pane != nullptr && !pane->isVisible(false) && getRowCount() > 0) {
        pane->setVisible(true, kAllLayers, false);
        if (pane->getZOrder() != 0 && getControlHost() != nullptr) {
            getControlHost()->addOverlay(pane, false);
            getControlHost()->addOverlay(pane, true);
        }
        pane->redraw();
    } else {
        AM_STD::debugPrint("AM_View_MidiAssignMenu::deleteAllMidiAssigns -> no pane attached!");
    }
    redraw();
}

void AM_View_MidiAssignMenu::mouseUp(AM_Point point) {
    AM_View_AbstractTableControl::mouseUp(point);
    // A click that changed nothing, or a drag on the pending row, leaves the flag unset and sends
    // nothing.
    if (!dirty) return;
    dirty = false;
    if (selectedDataRow >= 0) sendChanged(selectedDataRow);
}

// ---- Menus

void AM_View_MidiAssignMenu::openChoiceMenu(AM_Point point, int32_t row, int32_t column) {
    AM_ViewControlHost* host = getControlHost();
    AM_MidiAssign entry;
    if (host == nullptr || !readEntry(row, entry)) return;
    const bool mode = column == kMenuColumnMode;
    const int32_t current = mode ? entry.stepMode : entry.controllerType;
    int32_t first = mode ? kStepNormal : 0;
    int32_t last = mode ? getLastOfferedMode() : kNumControllerTypes - 1;
    // An entry in a last-clicked mode gets a menu with just that mode. Picking a parameter is what
    // takes it back to kStepNormal.
    if (mode && isSelectedMode(current)) first = last = current;
    const AM_Name32* names = mode ? AM_MidiAssignColumns::modeNames() : AM_MidiAssignColumns::typeNames();
    host->beginMenu(0, point, 0);
    // The command value holds the column in its high 16 bits and the command kind in the low 16:
    // for the mode column (3 << 16) + 5 = 196613. The chosen line itself is not in the value;
    // chooseName finds it again by its text.
    for (int32_t i = first; i <= last; ++i)
        host->addMenuItem(0, (column << 16) + kCommandChooseName, names[i].text, this,
                          kMenuCheckable | (i == current ? kMenuChecked : 0),
                          const_cast<AM_Name32*>(&names[i]));
    host->showPopupMenu(0, 0);
}

void AM_View_MidiAssignMenu::openParameterMenu(AM_Point point, int32_t row) {
    AM_ViewControlHost* host = getControlHost();
    AM_MidiAssign entry;
    AM_View_Interface* link = bridge();
    if (host == nullptr || link == nullptr || !readEntry(row, entry)) return;
    // The pending entry's parameter is only a placeholder and a last-clicked entry has no fixed
    // one, so a check mark would mislead in both cases.
    const bool markCurrent = !isPendingRow(row) && !isSelectedMode(entry.stepMode);
    host->beginMenu(0, point, 0);
    for (const std::string& moduleName : moduleNames) {
        const int32_t parent =
            moduleName == singleModule ? 0 : host->addSubMenu(0, moduleName.c_str(), this, true);
        for (ParamInfo* info : learnable) {
            const ModuleInfo* module = link->getModuleInfo(info->moduleIndex);
            // Modules are matched by name, not by index, so modules that share a name also share
            // one submenu.
            if (module == nullptr ||
                moduleName != std::string(module->longName, strnlen(module->longName, 24)))
                continue;
            const bool checked = markCurrent && info->ParamID == entry.parameter;
            host->addMenuItem(parent, (info->ParamID << 16) + kCommandChooseParameter, info->longName, this,
                              kMenuCheckable | (checked ? kMenuChecked : 0), info);
        }
    }
    const AM_Name32* names = AM_MidiAssignColumns::modeNames();
    // These two use the choose-name kind with values 5 and 6, which are no column ids of the
    // choice menus. chooseLastClicked identifies the pick by comparing its text with modeNames, so
    // the labels here must equal the table's texts.
    host->addMenuItem(0, (kMenuLastClicked << 16) + kCommandChooseName, "Last Clicked Control", this,
                      kMenuCheckable | (entry.stepMode == kStepSelected ? kMenuChecked : 0),
                      const_cast<AM_Name32*>(&names[kStepSelected]));
    host->addMenuItem(0, (kMenuLastClickedFine << 16) + kCommandChooseName, "Last Clicked Control Fine", this,
                      kMenuCheckable | (entry.stepMode == kStepFineSelected ? kMenuChecked : 0),
                      const_cast<AM_Name32*>(&names[kStepFineSelected]));
    host->showPopupMenu(0, 0);
}

bool AM_View_MidiAssignMenu::performMenuCommand(int32_t a, int32_t tag, int32_t checked,
                                                const AM_MenuEntry* entry) {
    if (entry == nullptr) return false;
    const int32_t kind = entry->value & 0xFFFF;
    // Undoes the packing of the menus: parameter 300 was sent as (300 << 16) + 6 = 19660806 and
    // splits into value 300 and kind 6. Only 16 bits are kept, so an id above 65535 would not come
    // back whole.
    const int32_t value = (entry->value >> 16) & 0xFFFF;
    const bool popup = tag == 0;
    // The command carries no row, so it applies to the row selected when the pick arrives. With no
    // selection, -1, readEntry fails and nothing is changed.
    const int32_t row = selectedDataRow;
    // Both kinds of name menu share one command kind; the value tells columns 3 and 4 from the
    // last-clicked items 5 and 6.
    if (popup && kind == kCommandChooseName && (value == kMenuColumnMode || value == kMenuColumnType)) {
        chooseName(row, value, entry->text);
    } else if (popup && kind == kCommandChooseName &&
               (value == kMenuLastClicked || value == kMenuLastClickedFine)) {
        chooseLastClicked(row, value, entry->text);
    } else if ((popup || tag == kEditMenuTag) && kind == kCommandChooseParameter) {
        // This is the one command also taken from the edit menu, so a parameter can be assigned to
        // the selected row without its popup.
        chooseParameter(row, value);
    } else {
        return AM_View_AbstractTableControl::performMenuCommand(a, tag, checked, entry);
    }
    redraw();
    return true;
}

bool AM_View_MidiAssignMenu::chooseName(int32_t row, int32_t column, const char* text) {
    AM_MidiAssign entry;
    if (text == nullptr || !readEntry(row, entry)) return false;
    const bool mode = column == kMenuColumnMode;
    const int32_t first = mode ? kStepNormal : 0;
    const int32_t last = mode ? getLastOfferedMode() : kNumControllerTypes - 1;
    const AM_Name32* names = mode ? AM_MidiAssignColumns::modeNames() : AM_MidiAssignColumns::typeNames();
    for (int32_t i = first; i <= last; ++i) {
        // Only the offered range is searched, so a text from outside it changes nothing and the
        // result is false.
        if (std::strcmp(names[i].text, text) != 0) continue;
        (mode ? entry.stepMode : entry.controllerType) = static_cast<uint8_t>(i);
        const bool real = !isPendingRow(row);
        writeEntry(row, entry);
        // The change is reported right below; a flag left set would make the next mouseUp send it
        // a second time.
        dirty = false;
        if (real) sendChanged(row);
        return true;
    }
    return false;
}

void AM_View_MidiAssignMenu::chooseLastClicked(int32_t row, int32_t, const char* text) {
    AM_MidiAssign entry;
    if (text == nullptr || !readEntry(row, entry)) return;
    const AM_Name32* names = AM_MidiAssignColumns::modeNames();
    int32_t mode = -1;
    for (int32_t i = 0; i <= kStepPage && mode < 0; ++i)
        if (std::strcmp(names[i].text, text) == 0) mode = i;
    if (mode < 0) return;
    // On the pending row the pick completes the add. The entry is sent but not put into the map
    // here, so the row appears with a later reload. The mode then goes back to kStepNormal for the
    // next add.
    if (isPendingRow(row)) {
        pending.stepMode = static_cast<uint8_t>(mode);
        pending.parameter = 0;
        send("ADD_MIDI_ASSIGN", MidiAssignMap::printLine(pending, bridge()));
        pending.stepMode = kStepNormal;
        AM_View_AbstractTableControl::setAddingRow(false);
        return;
    }
    entry.stepMode = static_cast<uint8_t>(mode);
    writeEntry(row, entry);
    dirty = false;
    sendChanged(row);
}

void AM_View_MidiAssignMenu::chooseParameter(int32_t row, int32_t parameter) {
    AM_MidiAssign entry;
    if (!readEntry(row, entry)) return;
    // Choosing the parameter is what completes an add; channel, controller, mode and type are sent
    // as they were set on the pending row before.
    if (isPendingRow(row)) {
        pending.parameter = parameter;
        send("ADD_MIDI_ASSIGN", MidiAssignMap::printLine(pending, bridge()));
        AM_View_AbstractTableControl::setAddingRow(false);
        return;
    }
    // A last-clicked mode would hide the parameter just chosen, so the entry returns to the normal
    // mode.
    if (isSelectedMode(entry.stepMode)) entry.stepMode = kStepNormal;
    entry.parameter = parameter;
    writeEntry(row, entry);
    dirty = false;
    sendChanged(row);
}

// ---- Keeping the copy current

void AM_View_MidiAssignMenu::followChangeCount(int32_t count) {
    // lastChangeCount starts at -1, so the first count of zero or more causes a reload. The timer
    // and the message can report the same change, and the second report stops here.
    if (count == lastChangeCount) return;
    if (AM_View_MidiServices* services = AM_View_MidiServices::of(getControlHost()))
        services->reloadMidiAssignMap();
    lastChangeCount = count;
    // A selection past the reloaded rows would address an entry that is gone.
    if (selectedDataRow >= getRowCount() + (addingRow ? 1 : 0)) setSelectedRow(-1);
    redraw();
}

bool AM_View_MidiAssignMenu::isTimerQuiet() const {
    // While the delete-all pane is marked as shown, even a hidden table keeps its timer, because
    // that is where the mark is cleared.
    return !wasDeleteAllPaneShown() && !isVisible(false);
}

void AM_View_MidiAssignMenu::timer() {
    if (++ticks >= kPollTicks) {
        ticks = 0;
        // The counter is only looked at while the table shows; after a change missed while hidden,
        // the first poll once it is visible catches up.
        if (isVisible(false)) followChangeCount(MidiAssignMap::changeCounter());
    }
    AM_ViewControl* pane = getDeleteAllPane();
    // Checked on every tick, not just on polling ticks, so the toolbar button is released soon
    // after the pane closes or goes away.
    if (wasDeleteAllPaneShown() && (pane == nullptr || !pane->isVisible(false))) {
        AM_STD::debugPrint(
            "AM_View_MidiAssignMenu::timer resetting button state because client pane is null / not visible");
        redraw();
        clearDeleteAllPaneShown();
    }
}

void AM_View_MidiAssignMenu::receiveCom(const char* message, const char* data) {
    AM_STD::debugPrintf("AM_View_MidiAssignMenu::receiveCom: %s %s", message != nullptr ? message : "",
                        data != nullptr ? data : "");
    if (message == nullptr || std::strcmp(message, "MIDI_ASSIGN_MAP_CHANGED") != 0) return;
    int32_t count = 0;
    // Without a readable number the copy stays as it is; the timer's poll still finds the change
    // while the table is shown.
    if (data == nullptr || std::sscanf(data, "%d", &count) != 1) {
        AM_STD::debugPrint("format error.. will not do anything");
        return;
    }
    followChangeCount(count);
}

void AM_View_MidiAssignMenu::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    const bool was = isVisible(false);
    AM_View_AbstractTableControl::setVisible(on, layerMask, withSiblings);
    // Showing the table hides the overlay panes and hiding it brings them back. A call that
    // repeats the current state must not touch them.
    if (was != on) overlays.setOverlaysHidden(getControlHost(), on);
}
