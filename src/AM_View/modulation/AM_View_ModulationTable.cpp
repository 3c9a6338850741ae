/*
 * Shows as table rows the slots whose selector parameter currently holds one watched modulation
 * source, and edits them by writing those parameters. Adding or deleting a row writes a selector,
 * then refreshRows brings the rows in line with the parameter values; the timer runs the same
 * step, so changes made elsewhere appear too. Names must be read before a source can be watched,
 * because watchSource looks its argument up among them and only then gathers the candidate slots.
 * In a chain of master and follower tables, the candidates and the watched source come from the
 * top. Column interactions reach the table through a cast of their table pointer.
 */
#include "AM_View/modulation/AM_View_ModulationTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/tables/AM_TableColumns.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

namespace {

// Counts the tables constructed and not yet destroyed. It is a plain integer, so tables have to be
// created and destroyed on one thread.
int32_t& modulationTableCount() {
    static int32_t count = 0;
    return count;
}

// Gives null both for a null pointer and for a table of another type, so callers test the result
// once for either case.
AM_View_ModulationTable* modulationTableOf(AM_View_AbstractTableControl* table) {
    return dynamic_cast<AM_View_ModulationTable*>(table);
}

// A selector's value as the slot reads it: whole numbers toward zero, -1 for one that is none.
int32_t selectorValue(float value) {
    // The magnitude test comes before the cast because converting a float outside the int32_t
    // range is undefined. For example 3.9 gives 3, while NaN, infinity and 2.0e9 give -1.
    if (!std::isfinite(value) || std::fabs(value) > 1.0e9f) return -1;
    return static_cast<int32_t>(value);
}

// "Parameter": the slot's module and selector; on the pending row, what a click does.
class ModulationTableColumn_Parameter final : public AbstractTableColumn {
public:
    explicit ModulationTableColumn_Parameter(std::unique_ptr<AbstractTableColumnInteraction> interaction)
        : AbstractTableColumn("Parameter", AM_View_ModulationTable::kParameterColumn, 0,
                              std::move(interaction)) {}
    void paintCell(AM_Context* context, int32_t dataRow, float y, float, AM_Colour* border, AM_Colour* text,
                   AM_Colour* background) override {
        AM_View_ModulationTable* owner = modulationTableOf(table);
        if (owner == nullptr) return;
        owner->drawCellText(x, context, owner->parameterText(dataRow).c_str(), y, width, border, text,
                            background, alignment);
    }
};

// A press on the pending row's "Parameter" cell while adding opens the menu of free selectors.
class ModulationTableColumn_ParameterInteraction final : public AbstractTableColumnInteraction {
public:
    // Only opens the menu; the slot is assigned later, when the chosen entry comes back through
    // performMenuCommand. On any row but the pending one the press does nothing.
    bool onMouseDown(AM_Point point, uint32_t, int32_t dataRow) override {
        AM_STD::debugPrint("ModulationTableTableColumn_ParameterInteraction::onMouseDown");
        AM_View_ModulationTable* owner = modulationTableOf(table);
        if (owner == nullptr || !owner->isPendingRow(dataRow)) return false;
        AM_STD::debugPrint("ModulationTableTableColumn_ParameterInteraction::onMouseDown hier");
        owner->openAssignMenu(point);
        return false;
    }
    bool isActive() const override { return false; }
};

// The depth of a row dragged along one axis: one undo record per press, closed at the release (or, for
// a press the table never releases, by the editor when the next gesture starts).
class ModulationTable_DragDepthInteraction final : public DragFloatValueInteraction {
public:
    explicit ModulationTable_DragDepthInteraction(int32_t axis) : DragFloatValueInteraction(0.25f, axis) {}

    // A slot without a depth parameter reads as 1, which is also the maximum getMaximum reports
    // for it, so it counts as full depth; a row without a slot reads as 0.
    float getValue(int32_t r) override {
        const AM_View_ModulationTable::Slot* slot = slotOf(r);
        if (slot == nullptr) return 0;
        return slot->depth != nullptr ? owner()->depthValue(*slot) : 1;
    }
    void setValue(int32_t r, float value) override {
        const AM_View_ModulationTable::Slot* slot = slotOf(r);
        if (slot != nullptr && slot->depth != nullptr) owner()->setDepth(*slot, value);
    }
    float getMinimum(int32_t r) override { return withDepth(r) ? slotOf(r)->depth->minValue : 0; }
    float getMaximum(int32_t r) override { return withDepth(r) ? slotOf(r)->depth->maxValue : 1; }
    float getDefault(int32_t r) override { return withDepth(r) ? slotOf(r)->depth->defaultValue : 0; }
    // True only for an existing slot that lacks a depth parameter; a row without a slot answers
    // false.
    bool hasNoValue(int32_t r) override { return slotOf(r) != nullptr && slotOf(r)->depth == nullptr; }

    bool onMouseDown(AM_Point point, uint32_t modifiers, int32_t r) override {
        DragFloatValueInteraction::onMouseDown(point, modifiers, r);
        // Taken at the press because onDoubleClick resets to this value.
        pressDefault = getDefault(r);
        // A flag left over from a press without a release is dropped here without calling endUndo,
        // since that record is not this press's to close.
        undoOpen = false;
        if (!withDepth(r)) return false;
        if (AM_View_ControlServices* services = AM_View_ControlServices::of(table->getControlHost()))
            services->beginParameterUndo(table, "Change Parameter", slotOf(r)->depth);
        undoOpen = true;
        return true;
    }
    void onMouseUp(uint32_t) override { closeUndo(); }
    // Uses the row kept by the base class, as no row is passed in. The slot is looked up again
    // because a refresh since the press may have removed or moved it.
    void onDoubleClick() override {
        if (owner() == nullptr || owner()->isPendingRow(row)) return;
        const AM_View_ModulationTable::Slot* slot = slotOf(row);
        if (slot == nullptr || slot->depth == nullptr) return;
        // The press's record closed at its release: the reset is an undo step of its own.
        if (AM_View_ControlServices* services = AM_View_ControlServices::of(table->getControlHost()))
            services->beginParameterUndo(table, "Change Parameter", slot->depth);
        undoOpen = true;
        owner()->setDepth(*slot, pressDefault);
        closeUndo();
    }

private:
    // Looked up on every call instead of cached; null when the column sits in a table of another
    // type.
    AM_View_ModulationTable* owner() const { return modulationTableOf(table); }
    // The pointer leads into the table's rows and is good only until the next refreshRows, which
    // may erase or append. Fetch it anew for each event.
    const AM_View_ModulationTable::Slot* slotOf(int32_t r) const {
        return owner() != nullptr ? owner()->slotAt(r) : nullptr;
    }
    bool withDepth(int32_t r) const { return slotOf(r) != nullptr && slotOf(r)->depth != nullptr; }
    void closeUndo() {
        // The flag makes closing idempotent: a release that follows a double click finds it
        // cleared and does not end a record that someone else opened.
        if (!undoOpen) return;
        undoOpen = false;
        if (AM_ViewControlHost* host = table->getControlHost()) host->endUndo();
    }

    float pressDefault = 0;
    bool undoOpen = false;
};

// Passes the row on as it is; deleteRow itself tells the pending row, where the press cancels
// adding, from a real slot.
class ModulationTableColumn_DeleteInteraction final : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(AM_Point, uint32_t, int32_t dataRow) override {
        if (AM_View_ModulationTable* owner = modulationTableOf(table)) owner->deleteRow(dataRow);
        return false;
    }
};

// Switches the table to adding mode, in which the pending row takes the click that opens the
// assign menu. No parameter changes until a selector is chosen there.
class ModulationTable_AddNewRowInteraction final : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(AM_Point, uint32_t, int32_t) override {
        if (table != nullptr) table->setAddingRow(true);
        return false;
    }
};

// Runs as an argument of the base constructor, before the table's own members exist, so it must
// not depend on any table state.
std::vector<std::unique_ptr<AbstractTableColumn>> modulationTableColumns() {
    std::vector<std::unique_ptr<AbstractTableColumn>> columns;
    columns.push_back(std::make_unique<ModulationTableColumn_Parameter>(
        std::make_unique<ModulationTableColumn_ParameterInteraction>()));
    // Each depth column owns its own interaction, so the press state and the undo flag of one
    // column never mix with those of the other. The two differ in the drag axis they are given.
    columns.push_back(std::make_unique<GenericTableColumn_FloatValueSlider>(
        "Mod Depth", std::make_unique<ModulationTable_DragDepthInteraction>(1)));
    columns.push_back(std::make_unique<GenericTableColumn_FloatValueDisplay>(
        "Mod Depth 2", AM_View_ModulationTable::kDepth2Column,
        std::make_unique<ModulationTable_DragDepthInteraction>(0)));
    columns.push_back(std::make_unique<GenericTableColumn_NoHeaderTrigger>(
        "Delete", AM_View_ModulationTable::kDeleteColumn, "deleteRow",
        std::make_unique<ModulationTableColumn_DeleteInteraction>()));
    return columns;
}

std::vector<std::unique_ptr<TableToolbarButton>> modulationTableButtons() {
    std::vector<std::unique_ptr<TableToolbarButton>> buttons;
    buttons.push_back(std::make_unique<TableToolbarButton>(
        "Add", false, std::make_unique<ModulationTable_AddNewRowInteraction>()));
    return buttons;
}

} // namespace

AM_View_ModulationTable::AM_View_ModulationTable(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_AbstractTableControl(host, bounds, modulationTableColumns(), modulationTableButtons()) {
    setNumberedName(getTypeName());
    // Has to happen before any watchSource call, which can only find names that are already in the
    // list.
    readSourceNames();
    ++modulationTableCount();
    setTimerEnabled(true);
    updateLayout();
}

AM_View_ModulationTable::~AM_View_ModulationTable() {
    --modulationTableCount();
    AM_STD::debugPrintf("instantCounter: %d", modulationTableCount());
}

// The caller takes over the new object. The bounds are dereferenced without a test and must not be
// null.
AM_ViewControl* AM_View_ModulationTable::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_ModulationTable(host, *bounds);
}

int32_t AM_View_ModulationTable::liveTables() {
    return modulationTableCount();
}

// Climbs master by master, so a follower reports the source of the table above it and its own
// field is ignored. The climb ends at a table whose master is absent or of another type.
int32_t AM_View_ModulationTable::getWatchedSource() const {
    const auto* root = dynamic_cast<const AM_View_ModulationTable*>(getMaster());
    return root != nullptr ? root->getWatchedSource() : watched;
}

// ---- Candidates and source names

void AM_View_ModulationTable::parseParameterList(std::vector<Slot>& list) const {
    // The list is emptied even when there is no interface, so a caller never keeps slots from an
    // earlier run.
    list.clear();
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    const int32_t count = link->getNumParameters(false);
    for (int32_t i = 0; i < count; ++i) {
        ParamInfo* info = link->getParameterInfo(i, false);
        if (info == nullptr || (info->flags & kParamFlagModSource) == 0) continue;
        // Slots hold plain pointers to parameter and module records that belong to the interface.
        // The table's candidates are gathered only when a source is watched, so they must stay
        // valid until then.
        Slot slot;
        slot.selector = info;
        slot.module = link->getModuleInfo(info->moduleIndex);
        // A selector's unit string is used as the name of the depth parameter in the same module.
        // With an empty unit no lookup is made, and a slot without a module is still listed.
        if (slot.module == nullptr)
            AM_STD::debugPrint("WARNING! AM_View_ModulationTable::parseParameterList: no module info???");
        else if (info->unit[0] != '\0')
            slot.depth = link->findParameter(slot.module->shortName, info->unit);
        // The comparison is strict because a selector's maximum is not counted as a source, just
        // as the names stop one before it. With source 5 watched, a selector with maximum 5 is
        // left out and one with maximum 6 is kept. A watched value of -1 lifts the filter.
        if (watched == -1 || selectorValue(info->maxValue) > watched) list.push_back(slot);
    }
}

// The names come from the widest selector: its value texts from its minimum to one before its maximum.
void AM_View_ModulationTable::readSourceNames() {
    std::vector<Slot> all;
    parseParameterList(all);
    const Slot* widest = nullptr;
    // The strict comparison keeps the first of several equally wide selectors.
    for (const Slot& slot : all)
        if (widest == nullptr || slot.selector->maxValue - slot.selector->minValue >
                                     widest->selector->maxValue - widest->selector->minValue)
            widest = &slot;
    sourceNames.clear();
    if (widest == nullptr) return;
    const ParamInfo* selector = widest->selector;
    const float span = selector->maxValue - selector->minValue;
    // A range that is none, or one too wide for a menu's 16 bits, names nothing.
    if (!(span >= 0) || span > kMaxSourceNames) return;
    // Position 0 in sourceNames stands for this value, so the two must change together. With a
    // minimum of 0 and a maximum of 4 the list holds the names of 0, 1, 2 and 3.
    firstSource = selectorValue(selector->minValue);
    const int32_t last = selectorValue(selector->maxValue);
    AM_View_Interface* link = bridge();
    const AM_Name32* listed = nullptr;
    const int32_t numListed = link != nullptr ? link->getParameterValueTexts(selector->ParamID, &listed) : 0;
    for (int32_t value = firstSource; value < last; ++value) {
        const int32_t position = value - firstSource;
        char text[AM_Name32::kCapacity] = {};
        // The text list may be shorter than the range. Values beyond its end are asked for one at
        // a time, and without an interface the zeroed buffer yields an empty name, which keeps the
        // positions aligned with the values.
        if (listed != nullptr && position < numListed) {
            AM_View_Text::copy(text, sizeof text, listed[position].text);
        } else if (link != nullptr) {
            const auto v = static_cast<float>(value);
            link->getParameterText(selector->ParamID, &v, text);
        }
        sourceNames.emplace_back(text);
    }
}

std::string AM_View_ModulationTable::sourceName(int32_t value) const {
    // Subtracted in 64 bits so that extreme values cannot overflow. With firstSource 1, value 0
    // gives position -1 and thus an empty name.
    const int64_t position = static_cast<int64_t>(value) - firstSource;
    if (position < 0 || position >= static_cast<int64_t>(sourceNames.size())) return {};
    return sourceNames[static_cast<std::size_t>(position)].text;
}

void AM_View_ModulationTable::watchSource(const char* name) {
    // A null name skips the loop and ends in the error message. The first of several equal names
    // wins, and when none matches the current source and rows are kept.
    for (std::size_t j = 0; name != nullptr && j < sourceNames.size(); ++j) {
        if (std::strncmp(sourceNames[j].text, name, AM_Name32::kCapacity) != 0) continue;
        // Must be set before parseParameterList, which filters by it; the refresh then compares
        // the selectors of the new candidates with it.
        watched = firstSource + static_cast<int32_t>(j);
        parseParameterList(candidates);
        refreshRows();
        // Only the direct follower is refreshed at once; tables further down the chain catch up on
        // their own timer.
        if (auto* next = dynamic_cast<AM_View_ModulationTable*>(getFollower())) next->refreshRows();
        return;
    }
    AM_STD::debugPrintf("ERROR: mod source '%s' not found.. that's suboptimal..",
                        name != nullptr ? name : "");
}

const std::vector<AM_View_ModulationTable::Slot>& AM_View_ModulationTable::chainCandidates() {
    // Unlike getWatchedSource, this climbs through masters of any type and casts only the topmost
    // one; if that is no modulation table, the table's own candidates serve.
    AM_View_AbstractTableControl* root = this;
    while (root->getMaster() != nullptr)
        root = root->getMaster();
    auto* table = dynamic_cast<AM_View_ModulationTable*>(root);
    return table != nullptr ? table->candidates : candidates;
}

// ---- Rows

void AM_View_ModulationTable::refreshRows() {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    // Two passes follow: the first updates or drops the rows shown, the second appends matching
    // candidates that are missing. Rows that stay keep their order, and an unchanged table is not
    // redrawn.
    const int32_t source = getWatchedSource();
    bool changed = false;
    for (auto it = rows.begin(); it != rows.end();) {
        if (it->depth != nullptr) {
            const float depth = link->getParameterValue(it->depth->ParamID, false);
            if (depth != it->lastDepth) {
                it->lastDepth = depth;
                changed = true;
            }
        }
        if (selectorValue(link->getParameterValue(it->selector->ParamID, false)) != source) {
            AM_STD::debugPrintf("removing %s %s", it->module != nullptr ? it->module->longName : "",
                                it->selector->longName);
            // erase returns the next element, so this path must skip the increment at the end of
            // the loop.
            it = rows.erase(it);
            changed = true;
            continue;
        }
        ++it;
    }
    for (const Slot& candidate : chainCandidates()) {
        if (selectorValue(link->getParameterValue(candidate.selector->ParamID, false)) != source) continue;
        // Rows are matched by selector pointer, which keeps a slot from being listed twice.
        const bool shown = std::any_of(rows.begin(), rows.end(), [&candidate](const Slot& s) {
            return s.selector == candidate.selector;
        });
        if (shown) continue;
        AM_STD::debugPrintf("updating / adding %s %s",
                            candidate.module != nullptr ? candidate.module->longName : "",
                            candidate.selector->longName);
        // The row is a copy of the candidate, so lastDepth has to be filled in from the live
        // value; otherwise the next refresh could report a change that never happened.
        rows.push_back(candidate);
        if (candidate.depth != nullptr)
            rows.back().lastDepth = link->getParameterValue(candidate.depth->ParamID, false);
        changed = true;
    }
    if (changed) redraw();
}

void AM_View_ModulationTable::dragInterrupted() {
    // Sends an interrupted drag down the same path as a normal release, so there is one place
    // where a gesture ends.
    mouseUp({});
}

void AM_View_ModulationTable::timer() {
    // Only every kRefreshTicks-th call gets further. The counter restarts even while the table is
    // hidden, so a table that becomes visible may wait up to a full interval for its refresh.
    if (++ticks < kRefreshTicks) return;
    ticks = 0;
    if (isVisible(true)) refreshRows();
}

const AM_View_ModulationTable::Slot* AM_View_ModulationTable::slotAt(int32_t row) const {
    if (row < 0 || row >= static_cast<int32_t>(rows.size())) return nullptr;
    return &rows[static_cast<std::size_t>(row)];
}

std::string AM_View_ModulationTable::parameterText(int32_t row) const {
    // Tested before slotAt because the pending row has text but no slot behind it.
    if (isPendingRow(row)) return "-click to assign-";
    const Slot* slot = slotAt(row);
    if (slot == nullptr) return {};
    return std::string(slot->module != nullptr ? slot->module->longName : "") + ":" +
           slot->selector->longName;
}

float AM_View_ModulationTable::depthValue(const Slot& slot) const {
    AM_View_Interface* link = bridge();
    return slot.depth != nullptr && link != nullptr ? link->getParameterValue(slot.depth->ParamID, false) : 0;
}

void AM_View_ModulationTable::setDepth(const Slot& slot, float value) {
    AM_View_Interface* link = bridge();
    if (slot.depth == nullptr || link == nullptr) return;
    // lastDepth is left alone here, so the next refreshRows sees the new value as a change and
    // redraws once more.
    link->view_setParameter(slot.depth->ParamID, &value);
    redraw();
}

// Opens and closes an undo record around the single write, so each assignment or deletion is a
// step of its own. Callers refresh the rows afterwards, as this does not touch them.
void AM_View_ModulationTable::setSelector(ParamInfo* selector, float value) {
    AM_View_Interface* link = bridge();
    AM_ViewControlHost* host = getControlHost();
    if (selector == nullptr || link == nullptr || host == nullptr) return;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(host))
        services->beginParameterUndo(this, "Change Parameter", selector);
    link->view_setParameter(selector->ParamID, &value);
    host->endUndo();
}

// ---- Adding and deleting

AM_ControlMenu AM_View_ModulationTable::buildAssignMenu() {
    AM_ControlMenu menu;
    // Command numbers index this list, so it is rebuilt together with the menu and entries of an
    // older menu lose their meaning.
    offeredSelectors.clear();
    AM_View_Interface* link = bridge();
    if (link == nullptr) return menu;
    const std::vector<Slot>& offered = chainCandidates();
    std::vector<const ModuleInfo*> modules;
    // Collects each flagged module once, in the order of first appearance; slots without a module
    // are never offered.
    for (const Slot& slot : offered)
        if (slot.module != nullptr && AM_View_Interface::isModuleFlagged(slot.module) &&
            std::find(modules.begin(), modules.end(), slot.module) == modules.end())
            modules.push_back(slot.module);
    for (const ModuleInfo* module : modules) {
        menu.push_back({AM_ControlMenuEntry::Kind::BeginSubMenu, module->longName, 0, 0, nullptr});
        for (const Slot& slot : offered) {
            // An index has to fit the upper 16 bits of a command, hence the limit of 0x10000
            // offered selectors.
            if (slot.module != module || offeredSelectors.size() >= 0x10000) continue;
            const int32_t value = selectorValue(link->getParameterValue(slot.selector->ParamID, false));
            AM_ControlMenuEntry item{AM_ControlMenuEntry::Kind::Item, slot.selector->longName, 0, 0,
                                     slot.selector};
            // A selector at 0 counts as free, the same value deleteRow writes. An occupied one is
            // shown disabled with its source's name and takes no index, so the third free selector
            // has index 2 and the command (2 << 16) plus the low half of kCommandAssignSelector.
            if (value == 0) {
                item.command =
                    static_cast<int32_t>(offeredSelectors.size() << 16) | (kCommandAssignSelector & 0xFFFF);
                offeredSelectors.push_back(slot.selector);
            } else {
                item.title += " (" + sourceName(value) + ")";
                item.flags = kMenuDisabled;
            }
            menu.push_back(item);
        }
        menu.push_back({AM_ControlMenuEntry::Kind::EndSubMenu, {}, 0, 0, nullptr});
    }
    return menu;
}

void AM_View_ModulationTable::openAssignMenu(AM_Point point) {
    const AM_ControlMenu menu = buildAssignMenu();
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->showControlMenu(this, point, menu);
}

void AM_View_ModulationTable::assignSelector(ParamInfo* selector) {
    const int32_t source = getWatchedSource();
    // Without a watched source nothing is written and the pending row stays open.
    if (selector == nullptr || source < 0) return;
    setSelector(selector, static_cast<float>(source));
    // The refresh comes after the write, so that the slot can show up as a real row before the
    // pending row is taken away.
    refreshRows();
    setAddingRow(false);
}

void AM_View_ModulationTable::deleteRow(int32_t row) {
    if (isPendingRow(row)) {
        setAddingRow(false);
        return;
    }
    const Slot* slot = slotAt(row);
    if (slot == nullptr) return;
    const int32_t pages = getPageCount();
    // Noted before the deletion, because only a table on its last page can be left on a page that
    // no longer exists. Deleting the sole row on page 3 of 3 leaves two pages and moves to page 2.
    const bool onLastPage = getPage() == pages;
    // Frees the slot by clearing its selector; the depth parameter keeps its value. The slot
    // pointer must not be used after the refresh below, which may erase the row it leads to.
    setSelector(slot->selector, 0);
    refreshRows();
    if (onLastPage && getPageCount() != pages) {
        setPage(getPageCount());
        refreshRows();
    }
}

// ---- Menus and setup

bool AM_View_ModulationTable::performMenuCommand(int32_t menu, int32_t tag, int32_t checked,
                                                 const AM_MenuEntry* entry) {
    // The menu tag separates the two kinds of command: source names come from the edit menu,
    // selector indices from the assign menu.
    if (entry != nullptr && tag == kEditMenuTag && entry->value == kCommandWatchSource &&
        entry->userData != nullptr) {
        setProperty("watchedModSource", 0, static_cast<const char*>(entry->userData));
        return true;
    }
    if (entry != nullptr && tag != kEditMenuTag &&
        (entry->value & 0xFFFF) == (kCommandAssignSelector & 0xFFFF)) {
        // Masking after the shift removes the sign extension of indices from 0x8000 up, whose
        // commands are negative. The bounds test and the clearing below make a stale or repeated
        // command do nothing.
        const auto index = static_cast<std::size_t>((entry->value >> 16) & 0xFFFF);
        if (index < offeredSelectors.size()) assignSelector(offeredSelectors[index]);
        offeredSelectors.clear();
        return true;
    }
    return AM_View_AbstractTableControl::performMenuCommand(menu, tag, checked, entry);
}

void AM_View_ModulationTable::buildEditMenu(AM_Point point, bool open) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    // With open false the caller has already begun the menu and shows it itself; entries are only
    // appended. The base is called in that way too, so its entries land in the menu begun here.
    if (open) {
        host->beginMenu(0, point, kEditMenuTag);
        host->addMenuItem(0, 0, getName(), this, 0, nullptr);
    }
    AM_View_AbstractTableControl::buildEditMenu(point, false);
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    const int32_t sub = host->addSubMenu(0, "Mod Source", nullptr, false);
    for (std::size_t j = 0; j < sourceNames.size(); ++j) {
        const bool checked = firstSource + static_cast<int32_t>(j) == watched;
        // The entry carries a pointer into sourceNames, which performMenuCommand reads as the name
        // to watch, so the list must not be rebuilt while the menu is up.
        host->addMenuItem(sub, kCommandWatchSource, sourceNames[j].text, this,
                          kMenuCheckable | (checked ? kMenuChecked : 0u),
                          const_cast<char*>(sourceNames[j].text));
    }
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    if (open) host->showPopupMenu(0, 0);
}

void AM_View_ModulationTable::outputProperties(std::FILE* file) {
    if (file == nullptr) {
        AM_STD::debugPrint("ERROR! AM_View_ModulationTable::outputProperties file NULL?");
        return;
    }
    AM_View_AbstractTableControl::outputProperties(file);
    const std::string name = sourceName(watched);
    // Stores the name and not the number, so a saved setting still finds its source if the
    // numbering shifts. Sources at 0 or below are not written.
    if (watched > 0 && !name.empty())
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='1' value='%s'", getName(),
                     "watchedModSource", name.c_str());
}

void AM_View_ModulationTable::setProperty(const char* name, int32_t id, const char* text) {
    if (name != nullptr && std::strcmp(name, "watchedModSource") == 0) {
        // A table with a master ignores the property, since it takes its source from the chain,
        // yet the name still counts as handled and does not reach the base.
        if (getMaster() == nullptr) watchSource(text);
        return;
    }
    AM_View_AbstractTableControl::setProperty(name, id, text);
}
