/*
 * Implements a preset list in one or more columns in which presets are clicked, stepped through
 * with the arrow keys, dragged and renamed. The list is found by name through the interface and
 * its pointer cached; messages from the list scroll or repaint the control. Clicked and renamed
 * presets are remembered by file path, because a load may list the presets anew and leave old rows
 * or pointers stale. The scroll position counts rows in a vertical layout and columns in a
 * horizontal one, so columns, scroll type and orientation must change together. Names of loaded
 * presets are passed on to an attached saver.
 */
#include "AM_View/browser/AM_View_PresetSelector.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_OptionLists.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/browser/AM_View_PresetSaver.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "presets/library/ModulePresetList.h"

using AM_ViewSetupWords::is;

namespace {

constexpr int32_t kSelectorTextTypes[] = {kParamTypeComplexText};
const AM_ViewControl_PortDescription kSelectorPorts[] = {{0, "MPreset", 1, kSelectorTextTypes}};
const AM_Name32 kSelectorColourNames[] = {"PresetSelectorBackground",
                                          "Text",
                                          "HiliteBack",
                                          "HiliteText",
                                          "ScrollBorder",
                                          "ScrollBar",
                                          "FavText",
                                          "FavHiliteText",
                                          "FavBack",
                                          "FavHiliteBack",
                                          "JunkText",
                                          "JunkHiliteText",
                                          "JunkBack",
                                          "JunkHiliteBack"};
const AM_Name32 kSelectorGraphicNames[] = {"PresetSelectorBackground",
                                           "JunkIcon",
                                           "FavIcon1",
                                           "FavIcon2",
                                           "FavIcon3",
                                           "FavIcon4",
                                           "FavIcon5",
                                           "FavIcon6",
                                           "FavIcon7",
                                           "FavIcon8"};

// Modifier bits of a click.
constexpr uint32_t kSelectorShift = 1;
// Tested before the other modifiers in mouseDown, so a secondary click with Shift or Alt still
// opens the context menu and selects nothing.
constexpr uint32_t kSelectorSecondary = 2;
constexpr uint32_t kSelectorAlt = 8;

// Key codes of the arrows.
constexpr int32_t kSelectorKeyLeft = 28;
constexpr int32_t kSelectorKeyRight = 29;
constexpr int32_t kSelectorKeyUp = 30;
constexpr int32_t kSelectorKeyDown = 31;

// The edit menu's column entries: the count in the high 16 bits.
constexpr int32_t kSelectorColumnsCommand = 5;
// The table's size sets both the number of menu entries and the highest count performMenuCommand
// accepts, so a title added here extends both.
constexpr const char* kSelectorColumnTitles[] = {"1 Column", "2 Cols", "3 Cols", "4 Cols"};

// Returns a reference, so an item without an entry needs a string that outlives the call; the
// static empty one serves for that.
const std::string& selectorEntryName(const PresetListItem& item) {
    static const std::string none;
    return item.getEntry() != nullptr ? item.getEntry()->name : none;
}

// An empty text counts as blank too, since the search then also finds no other character.
bool selectorIsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

AM_View_PresetSelector::AM_View_PresetSelector(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    // The name must be set before the next line, which copies it as the first label text.
    setNumberedName("PresetSelector");
    AM_View_Text::copy(labelText, sizeof labelText, getName());
    setup({.numPorts = 1,
           .ports = kSelectorPorts,
           .numColours = static_cast<int32_t>(std::size(kSelectorColourNames)),
           .colourNames = kSelectorColourNames,
           .numGraphics = static_cast<int32_t>(std::size(kSelectorGraphicNames)),
           .graphicNames = kSelectorGraphicNames});
    // Black is the fallback when the setup left the text without a colour; it comes from the host,
    // hence the null test.
    if (getColour(kColourText) == nullptr && host != nullptr)
        setColour(host->getColour("black"), kColourText);
}

// Clears the pointer that lifetime refers to, so code still holding it can see that the control is
// gone.
AM_View_PresetSelector::~AM_View_PresetSelector() {
    *lifetime = nullptr;
}

// The rectangle is dereferenced unchecked, so bounds must not be null.
AM_ViewControl* AM_View_PresetSelector::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_PresetSelector(host, *bounds);
}

// ---- The list

void AM_View_PresetSelector::setListName(const std::string& name) {
    // The same name is skipped only once its list has been found; otherwise the call goes on and
    // resets the view.
    if (name == listName && list != nullptr) return;
    listName = name;
    // Dropping the cached pointer makes the next getList look up the new name; keeping it would go
    // on showing the old list.
    list = nullptr;
    first = 0;
    redraw();
}

ModulePresetList* AM_View_PresetSelector::getList() {
    // A lookup that fails is not remembered: the pointer stays null and each later call tries
    // again, so a list registered late is still found.
    if (list != nullptr) return list;
    AM_View_Interface* link = bridge();
    if (link != nullptr) list = link->getModulePresetList(listName.c_str());
    return list;
}

// The flags sit in the list, not in this control, so they apply to whoever else uses the same
// list. Without a list the request is dropped and not made up for later.
void AM_View_PresetSelector::setSaveSuppression(bool on) {
    ModulePresetList* shown = getList();
    if (shown == nullptr) return;
    shown->getFlags().suppressGenerationalName = on;
    shown->getFlags().suppressUserFolderRedirect = on;
}

bool AM_View_PresetSelector::listAcceptsInput() {
    ModulePresetList* shown = getList();
    // A list without a database takes input at once; one with a database does so only while that
    // is usable. Clicks and keys both ask here first.
    return shown != nullptr && (!shown->hasDatabase() || shown->isDatabaseUsable());
}

void AM_View_PresetSelector::connectParameterPort(int32_t port, ParamInfo* info) {
    AM_ViewControl::connectParameterPort(port, info);
    AM_View_Interface* link = bridge();
    // Unbinding the port, with a null info, keeps the list bound before.
    if (port != 0 || info == nullptr || link == nullptr) return;
    // The long name identifies the list, so two modules with different long names get separate
    // lists even when their short names agree after the trimming below.
    listName = info->longName;
    std::string shortName = info->shortName;
    // Strips the trailing number and spaces, so "Filter 12" becomes "Filter" and a name of digits
    // alone becomes empty. The cast matters because isdigit is undefined for negative char values,
    // which bytes beyond ASCII can have.
    while (!shortName.empty() &&
           (std::isdigit(static_cast<unsigned char>(shortName.back())) != 0 || shortName.back() == ' '))
        shortName.pop_back();
    // Looked up before being added, so a second control on the same parameter shares the list
    // already there.
    list = link->getModulePresetList(listName.c_str());
    if (list == nullptr)
        list = link->addModulePresetList(listName.c_str(), shortName.c_str(), PresetListKind::module,
                                         static_cast<int32_t>(info->maxValue));
}

// ---- Columns and orientation

void AM_View_PresetSelector::updateOrientation() {
    // Automatic scrolling follows the column count: one column runs vertically, two or more
    // horizontally. The other types fix the direction whatever the count.
    if (getScrollType() == ScrollType::automatic)
        horizontal = columns != 1;
    else
        horizontal = getScrollType() == ScrollType::horizontal;
}

void AM_View_PresetSelector::setColumns(int32_t count) {
    // Counts below 1 become 1, which keeps the divisions by columns valid. No upper limit is
    // applied here.
    const int32_t wanted = std::max(1, count);
    if (wanted == columns) return;
    columns = wanted;
    const bool wasHorizontal = horizontal;
    updateOrientation();
    // When the direction flips, first changes its unit: 12 meant row 12 and would now mean column
    // 12. The position is therefore worked out anew from the current preset.
    if (getScrollType() == ScrollType::automatic && wasHorizontal != horizontal) makeCurrentPresetVisible();
    redraw();
}

void AM_View_PresetSelector::setScrollType(ScrollType type) {
    scrollType = static_cast<int32_t>(type);
    updateOrientation();
    redraw();
}

void AM_View_PresetSelector::setFirst(int32_t value) {
    // Only the lower end is held here; pullFirstIntoRange deals with a position past the end of
    // the list.
    first = std::max(0, value);
    redraw();
}

int32_t AM_View_PresetSelector::rowsThatFit() const {
    // Rounds down, so a row that is cut off does not count: a height of 9.5 rows gives 9.
    return static_cast<int32_t>(std::floor(getBounds().height / kRowHeight));
}

void AM_View_PresetSelector::updateVisibleRows() {
    const int32_t fit = rowsThatFit();
    // A control too low for one row keeps its previous visibleRows.
    if (fit <= 0) return;
    const int32_t count = list != nullptr ? countOf(*list) : 0;
    // One row is given up in automatic mode, and in horizontal mode when the presets overflow.
    // With 10 rows fitting and 2 horizontal columns, 25 presets exceed 20 and leave 9 rows, while
    // 20 presets keep all 10.
    if (getScrollType() == ScrollType::automatic ||
        (getScrollType() == ScrollType::horizontal && fit * columns < count))
        visibleRows = fit - 1;
    else
        visibleRows = fit;
}

void AM_View_PresetSelector::pullFirstIntoRange() {
    // The test for zero rows protects the division by visibleRows below.
    if (list == nullptr || visibleRows == 0) return;
    const int32_t count = countOf(*list);
    if (horizontal) {
        // Here first counts columns. With 25 presets, 9 visible rows and 2 columns, a first of 5
        // gives 63 >= 25 and is pulled back to 25 / 9 - 2 + 1 = 1, which shows presets 9 to 24.
        if ((first + columns) * visibleRows >= count) first = std::max(0, count / visibleRows - columns + 1);
        return;
    }
    // Here first counts rows. With 30 rows in one column, 10 fitting and no row given up, a first
    // of 25 gives 30 < 34 and moves back to 20, so the last page is full.
    const int32_t rows = ceilDivide(count, columns);
    const int32_t fit = rowsThatFit() - (getScrollType() == ScrollType::automatic ? 1 : 0);
    if (rows < fit)
        first = 0;
    else if (rows < first - 1 + visibleRows)
        first = std::max(0, rows - fit);
}

// ---- Clicks

bool AM_View_PresetSelector::mouseDown(AM_Point point, uint32_t modifiers) {
    // Returns true only when a press on a row goes on to the clipboard operation; the menu, empty
    // space and rows that end up unselected return false.
    ModulePresetList* shown = getList();
    if (shown == nullptr || !listAcceptsInput()) return false;
    thumbDrag = 0;
    clickedFile.reset();
    // The scroll bar is tested before the rows, so a press on it cannot select or load a preset.
    if (scrollUnit > 0.0f && contains(scrollBarRect, point)) return scrollBarClick(point);
    const int32_t index = hitTest(point);
    if ((modifiers & kSelectorSecondary) != 0) {
        // Beside the rows clickedFile stays empty, yet the menu still opens.
        if (index >= 0) clickedFile = shown->getPresets()[static_cast<std::size_t>(index)].getPath();
        showContextMenu(point);
        return false;
    }
    if (index < 0) {
        shown->selectOnlyPreset(nullptr);
        redraw();
        return false;
    }
    // The path is copied before clickRow, since a load may replace the items that the index points
    // into.
    const std::filesystem::path file = shown->getPresets()[static_cast<std::size_t>(index)].getPath();
    clickedFile = file;
    // A load may list the presets anew: the row is then found again by its file.
    const PresetListItem* clicked = clickRow(*shown, index, modifiers)
                                        ? shown->findPresetItem(file)
                                        : &shown->getPresets()[static_cast<std::size_t>(index)];
    // An Alt click that has just deselected the preset ends here without a drag, as does a preset
    // no longer found after a load or a database that is not ready.
    const bool keepForDrag = clicked != nullptr && shown->isPresetSelected(clicked) &&
                             (!shown->hasDatabase() || shown->isDatabaseReady());
    if (!keepForDrag) return false;
    // Stored before the operation begins, so anything called back during it already sees the
    // modifiers of this click.
    dragModifiers = static_cast<int32_t>(modifiers);
    if (AM_ViewControlHost* host = getControlHost())
        host->beginClipboardOperation(getAllowedOperations(), this);
    return true;
}

bool AM_View_PresetSelector::clickRow(ModulePresetList& shown, int32_t index, uint32_t modifiers) {
    const PresetListItem& item = shown.getPresets()[static_cast<std::size_t>(index)];
    const bool shift = (modifiers & kSelectorShift) != 0;
    const bool alt = (modifiers & kSelectorAlt) != 0;
    // True with neither key or with both, so Shift and Alt together act as a plain click. The
    // result tells mouseDown whether a load took place and the index may be stale.
    if (shift == alt) {
        // A click on one of several selected presets keeps them for a drag.
        if (shown.isPresetSelected(&item) && shown.getSelection().size() > 1) {
            redraw();
            return false;
        }
        loadAndTell(shown, item);
        return true;
    }
    if (shift) {
        selectRange(shown, index);
    } else if (shown.isPresetSelected(&item)) {
        shown.deselectPreset(&item);
    } else {
        shown.addToSelection(item);
        shown.notifyBrowser(AM_PresetListMessage::kSelectionChanged);
    }
    redraw();
    return false;
}

void AM_View_PresetSelector::selectRange(ModulePresetList& shown, int32_t index) {
    const PresetListItem& item = shown.getPresets()[static_cast<std::size_t>(index)];
    const int32_t current = shown.findCurrentPreset().second;
    // Without a current preset there is no start for a range, so the clicked preset itself joins
    // the selection.
    if (current < 0) {
        if (shown.addToSelection(item)) shown.notifyBrowser(AM_PresetListMessage::kSelectionChanged);
    }
    // A Shift click on a preset already selected shortens the selection at that preset instead of
    // building a new range.
    if (current < 0 || shown.isPresetSelected(&item)) {
        shown.trimSelectionAfter(item);
        shown.notifyBrowser(AM_PresetListMessage::kSelectionChanged);
        return;
    }
    // From the current preset to the clicked one, in that order, whichever way round they lie.
    const int32_t step = index >= current ? 1 : -1;
    std::vector<std::filesystem::path> range;
    range.reserve(static_cast<std::size_t>(std::abs(index - current) + 1));
    // Both ends are included, as the test follows the push. With current 7 and a click on 4 the
    // order is 7, 6, 5, 4, matching the four places reserved.
    for (int32_t k = current;; k += step) {
        range.push_back(shown.getPresets()[static_cast<std::size_t>(k)].getPath());
        if (k == index) break;
    }
    shown.selectInOrder(range);
    // One notice for the whole range: the views repaint once, however many presets joined.
    shown.notifyBrowser(AM_PresetListMessage::kSelectionChanged);
}

void AM_View_PresetSelector::loadAndTell(ModulePresetList& shown, const PresetListItem& item) {
    // The load may list the presets anew: the name is taken first.
    const std::string name = selectorEntryName(item);
    shown.loadPreset(item);
    redraw();
    // The saver cuts the name to its parameter's length, between whole characters.
    const auto limit = static_cast<std::size_t>(std::max(1, shown.getMaxNameLength()) - 1);
    tellSaver(name.substr(0, AM_View_Text::cutLength(name.c_str(), limit)));
}

void AM_View_PresetSelector::tellSaver(const std::string& name) {
    // The pointer is not owned; receiveMessage clears it when the saver announces that it is going
    // away.
    if (presetSaver != nullptr) presetSaver->setDisplayName(name);
}

// ---- Keys

bool AM_View_PresetSelector::stepColumn(ModulePresetList& shown, int32_t direction) {
    if (columns <= 1 || visibleRows <= 0) return false;
    const int32_t current = shown.findCurrentPreset().second;
    if (current < 0) return false;
    // The neighbour in the next column lies visibleRows presets away: with 9 rows, right from 3
    // leads to 12, while left gives -6 and is refused rather than moved to the nearest preset.
    const int32_t target = current + direction * visibleRows;
    if (target < 0 || target >= countOf(shown)) return false;
    shown.loadPreset(shown.getPresets()[static_cast<std::size_t>(target)]);
    if (!horizontal) {
        makeCurrentPresetVisible();
        return true;
    }
    // The columns shown hold presets first * visibleRows up to visibleRows * (first + columns) -
    // 1. With first 1, 9 rows and 2 columns that is 9 to 26, so target 27 scrolls on by one
    // column.
    if (target < first * visibleRows)
        first = std::max(0, first - 1);
    else if (target >= visibleRows * (first + columns))
        ++first;
    redraw();
    return true;
}

bool AM_View_PresetSelector::keyDown(int32_t character, uint32_t) {
    ModulePresetList* shown = getList();
    if (shown == nullptr || !listAcceptsInput()) return false;
    switch (character) {
    case kSelectorKeyLeft:
    case kSelectorKeyRight:
        // At the edge of the list the key counts as unhandled and the saver is not told.
        if (!stepColumn(*shown, character == kSelectorKeyLeft ? -1 : 1)) return false;
        break;
    case kSelectorKeyUp:
    case kSelectorKeyDown:
        if (character == kSelectorKeyUp)
            shown->navigation().loadPreviousPreset();
        else
            shown->navigation().loadNextPreset();
        // Must come before the scrolling: the load may have changed the number of presets, and
        // with it the rows that fit.
        updateVisibleRows();
        makeCurrentPresetVisible();
        break;
    default:
        return false;
    }
    tellSaver(shown->getCurrentPresetName());
    return true;
}

// ---- Renaming

PresetListItem* AM_View_PresetSelector::getClickedItem() {
    // Looks the path up on every call; the pointer returned should not be kept across a load or
    // rename.
    ModulePresetList* shown = getList();
    return shown != nullptr && clickedFile ? shown->findPresetItem(*clickedFile) : nullptr;
}

AM_Rect AM_View_PresetSelector::textInputArea() const {
    // Reads the cached pointer because a const method cannot call getList. Without a rename, or
    // when the row has no rectangle, the whole control is the input area.
    if (list == nullptr || !renameFile) return getBounds();
    const std::vector<PresetListItem>& shown = list->getPresets();
    for (std::size_t index = 0; index < shown.size(); ++index) {
        if (shown[index].getPath() != *renameFile) continue;
        if (const std::optional<AM_Rect> row = rowRect(static_cast<int32_t>(index))) return *row;
        break;
    }
    return getBounds();
}

bool AM_View_PresetSelector::beginPresetRename(const PresetListItem& item) {
    clickedFile = item.getPath();
    // Set before the input opens, so textInputArea can already answer with the row of this preset.
    // The host is used unchecked below, so the control must have one.
    renameFile = clickedFile;
    AM_View_Text::copy(renameBuffer, kRenameTextBytes + 1, selectorEntryName(item).c_str());
    renameOpen = getControlHost()->beginTextInput(this, kRenameInputBytes, renameBuffer, renameBuffer, false);
    // A refused input forgets the file again; otherwise textInputArea would go on pointing at a
    // row that is not being edited.
    if (!renameOpen) renameFile.reset();
    return renameOpen;
}

void AM_View_PresetSelector::finishRename() {
    // Cleared first, so another closing message arriving during the rename does not run it twice.
    renameOpen = false;
    const std::optional<std::filesystem::path> file = std::exchange(renameFile, std::nullopt);
    const std::string typed = renameBuffer;
    AM_STD::debugPrintf("rename preset '%s'", typed.c_str());
    ModulePresetList* shown = getList();
    // The preset is found again by its file: the list may have listed its presets anew meanwhile.
    PresetListItem* item = shown != nullptr && file ? shown->findPresetItem(*file) : nullptr;
    if (item == nullptr) {
        AM_STD::debugPrint("preset to rename is no longer listed - preset rename discarted");
        return;
    }
    // Blank or unchanged text leaves the preset as it is, so closing the input without typing
    // renames nothing.
    if (selectorIsBlank(typed) || typed == selectorEntryName(*item)) {
        AM_STD::debugPrint("zero length or same name - preset rename discarted");
        return;
    }
    // Asked before the rename, after which the item pointer may no longer be valid.
    const bool wasCurrent = shown->findCurrentPreset().first == item;
    shown->fileOps().renamePreset(*item, typed);
    if (wasCurrent) makeCurrentPresetVisible();
    redraw();
}

// ---- Messages

void AM_View_PresetSelector::receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) {
    // A text only in the messages that carry a list name; kSelectionChanged carries the list
    // itself, so text must not be read there.
    const char* text = static_cast<const char*>(data);
    switch (message) {
    case kMessageControlGoingAway:
        // A saver that goes hears no more names.
        if (presetSaver != nullptr && dynamic_cast<AM_View_PresetSaver*>(sender) == presetSaver)
            presetSaver = nullptr;
        break;
    case kMessageLayerChanged: {
        const auto* from = dynamic_cast<AM_ViewControl*>(sender);
        bool ancestor = false;
        for (AM_ViewControl* up = getParentControl(); up != nullptr && !ancestor; up = up->getParentControl())
            ancestor = up == from;
        // Only a new layer value from one of the control's ancestors counts; the rest returns
        // without reaching the base class.
        if (!ancestor || value == lastLayer) return;
        if (listAcceptsInput()) redraw();
        lastLayer = value;
        break;
    }
    case kMessageTextInputClosed:
        if (renameOpen) {
            finishRename();
            return;
        }
        break;
    case AM_PresetListMessage::kPresetsChanged:
    case AM_PresetListMessage::kFoldersChanged:
        // News of another list goes on to the base class; news of this one ends here.
        if (text == nullptr || listName != text) break;
        if (getList() == nullptr) return;
        // A non-zero value scrolls to the current preset. Zero leaves the user's position alone,
        // except where the list has become too short for it.
        if (value != 0) {
            makeCurrentPresetVisible();
        } else {
            pullFirstIntoRange();
            redraw();
        }
        return;
    case AM_PresetListMessage::kFolderCacheChanged:
    case AM_PresetListMessage::kDatabaseRefreshing:
    case kMessageViewInitialised:
        // Called for its side effect: it fills the cached pointer, which several methods here read
        // directly.
        getList();
        redraw();
        break;
    case AM_PresetListMessage::kSelectionChanged:
        // With several presets selected the view stays put, so extending a selection does not
        // scroll the rows away.
        if (data != nullptr && data == list && list->getSelection().size() == 1) makeCurrentPresetVisible();
        break;
    default:
        break;
    }
    AM_ViewControl::receiveMessage(sender, message, value, data);
}

// ---- The edit menu and the setup script

void AM_View_PresetSelector::buildEditMenu(AM_Point point, bool open) {
    AM_ViewControlHost& host = *getControlHost();
    // With open false the entries are appended to a menu the caller has begun, and the caller
    // shows it.
    if (open) {
        host.beginMenu(0, point, kEditMenuTag);
        host.addMenuItem(0, 0, getName(), this, 0, nullptr);
    }
    host.addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    for (int32_t count = 1; count <= static_cast<int32_t>(std::size(kSelectorColumnTitles)); ++count) {
        const uint32_t ticked = count == columns ? kMenuItemChecked : 0u;
        // The count travels in the high half: 3 columns give (3 << 16) | 5 = 196613, which
        // performMenuCommand splits back into 5 and 3.
        host.addMenuItem(0, (count << 16) | kSelectorColumnsCommand, kSelectorColumnTitles[count - 1], this,
                         kMenuItemCheckable | ticked, nullptr);
    }
    // Passing false makes the base class add to this menu instead of starting its own.
    AM_ViewControl::buildEditMenu(point, false);
    if (open) host.showPopupMenu(0, 0);
}

bool AM_View_PresetSelector::performMenuCommand(int32_t a, int32_t tag, int32_t c,
                                                const AM_MenuEntry* entry) {
    if (entry != nullptr && tag == kEditMenuTag && (entry->value & 0xFFFF) == kSelectorColumnsCommand) {
        const int32_t count = entry->value >> 16;
        // A count outside the titles changes nothing, but the command still counts as handled.
        if (count >= 1 && count <= static_cast<int32_t>(std::size(kSelectorColumnTitles))) setColumns(count);
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, tag, c, entry);
}

void AM_View_PresetSelector::copyStateTo(AM_ViewControl* copy) {
    auto* other = dynamic_cast<AM_View_PresetSelector*>(copy);
    // A control of another type is left untouched. For a selector, just the four label settings
    // below are copied, not its list, columns or scroll type.
    if (other == nullptr) return;
    other->labelTextAlignment = labelTextAlignment;
    other->labelTextVAlignment = labelTextVAlignment;
    other->labelTextSize = labelTextSize;
    other->labelTextVOffset = labelTextVOffset;
}

int32_t AM_View_PresetSelector::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // The base class fills the front of the caller's array. If it wrote 5 entries, these two take
    // places 5 and 6 and the resize entries start at 7, so the array needs room for all of them.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::integer, "Columns", nullptr, &columns, 1, kMaxColumns, 1, 1, 0};
    own[1] = {PropertyType::integer,
              "ScrollType",
              AM_View_OptionLists::texts("scroll type"),
              &scrollType,
              0,
              2,
              0,
              1,
              0};
    return count + 2 + getResizeProperties(own + 2);
}

void AM_View_PresetSelector::outputControl(std::FILE* file) {
    AM_ViewControl::outputControl(file);
    if (file == nullptr) return;
    const char* name = getName();
    std::fprintf(file, "\nPROPERTY control='%s' name='labeltext' id='%d' value='%s'", name, 0, labelText);
    std::fprintf(file, "\nPROPERTY control='%s' name='mLabelTextAlignment' id='0' value='%d'", name,
                 labelTextAlignment);
    std::fprintf(file, "\nPROPERTY control='%s' name='mLabelTextVAlignment' id='0' value='%d'", name,
                 labelTextVAlignment);
    std::fprintf(file, "\nPROPERTY control='%s' name='mLabelTextSize' id='0' value='%.2f'", name,
                 static_cast<double>(labelTextSize));
    std::fprintf(file, "\nPROPERTY control='%s' name='mLabelTextVOffset' id='0' value='%.2f'", name,
                 static_cast<double>(labelTextVOffset));
    std::fprintf(file, "\nPROPERTY control='%s' name='Columns' id='1' value='%d'", name, columns);
    // Written as its text rather than its number, which setProperty turns back. The clamp keeps an
    // odd value from reading outside the three options.
    std::fprintf(file, "\nPROPERTY control='%s' name='ScrollType' id='1' value='%s'", name,
                 AM_View_OptionLists::texts("scroll type")[std::clamp(scrollType, 0, 2)].text);
}

void AM_View_PresetSelector::setProperty(const char* name, int32_t id, const char* value) {
    AM_ViewControl::setProperty(name, id, value);
    if (name == nullptr || value == nullptr) return;
    if (is(name, "Columns")) {
        // Starts from the present count, so a value from which no number is read changes nothing.
        int32_t count = columns;
        SScanf(value, "%d", &count);
        // Clamped here because the field is set directly, without setColumns; the orientation must
        // then be brought up to date by hand.
        columns = std::clamp(count, 1, kMaxColumns);
        updateOrientation();
    } else if (is(name, "labeltext")) {
        AM_View_Text::copy(labelText, sizeof labelText, value);
    } else if (is(name, "mLabelTextAlignment")) {
        SScanf(value, "%d", &labelTextAlignment);
    } else if (is(name, "mLabelTextVAlignment")) {
        SScanf(value, "%d", &labelTextVAlignment);
    } else if (is(name, "mLabelTextSize")) {
        SScanf(value, "%f", &labelTextSize);
    } else if (is(name, "mLabelTextVOffset")) {
        SScanf(value, "%f", &labelTextVOffset);
    } else if (is(name, "ScrollType")) {
        const int32_t type = AM_View_OptionLists::valueOf(*AM_View_OptionLists::find("scroll type"), value);
        // A negative result means the text matches no option, and the previous type stays.
        if (type >= 0) scrollType = type;
        updateOrientation();
    }
}
