/*
 * Works the folder tree of a preset list: it turns points into rows, clicks into expanding or
 * showing folders, and drags into clipboard items or drops. Rows are fetched anew for each hit
 * test, which also refreshes the counts that scrolling is clamped against. The dragged folder and
 * the drop target are kept as paths, not pointers, because the tree may be rebuilt in between.
 * Until connect() finds the list by its name, clicks, drops and folder lookups do nothing.
 * Messages and the timer then keep the view in step with the library.
 */
#include "AM_View/browser/AM_View_PresetManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetBrowserPreferences.h"
#include "presets/library/PresetFolderDragDrop.h"
#include "presets/library/PresetLibraryDoor.h"

using AM_ViewSetupWords::is;

namespace {

const AM_Name32 kManagerColourNames[] = {
    "PresetManagerBackground", "Text", "HiliteBack", "HiliteText", "ScrollBorder", "ScrollBar"};
const AM_Name32 kManagerGraphicNames[] = {"PresetManagerBackground"};

// Modifier bits of a click.
constexpr uint32_t kManagerShift = 1;
constexpr uint32_t kManagerSecondary = 2;
constexpr uint32_t kManagerAlt = 8;

// The modifier flags of the mouse turned into the drag's mode: plain, with Shift, with Shift and Alt.
int32_t managerDragMode(uint32_t modifiers) {
    // Alt counts just together with Shift: modifiers 8 give mode 0, 1 gives 1 and 9 gives 2.
    if ((modifiers & kManagerShift) == 0) return 0;
    return (modifiers & kManagerAlt) != 0 ? 2 : 1;
}

} // namespace

AM_View_PresetManager::AM_View_PresetManager(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("PresetManager");
    // The label starts as the control's own name, so this must follow setNumberedName.
    AM_View_Text::copy(labelText, sizeof labelText, getName());
    setup({.numColours = static_cast<int32_t>(std::size(kManagerColourNames)),
           .colourNames = kManagerColourNames,
           .numGraphics = static_cast<int32_t>(std::size(kManagerGraphicNames)),
           .graphicNames = kManagerGraphicNames,
           .timerEnabled = true});
    // What the timer follows (the library's reconnection, a missing folder, a failed update, the folder
    // counts) waits while the folder view is hidden: a shown view takes it up on its first tick.
    setTimerOnlyWhileShown();
    // Black is a fallback for when setup() left no text colour, so it has to come after that call.
    if (getColour(kColourText) == nullptr && host != nullptr)
        setColour(host->getColour("black"), kColourText);
    weightH = 100.0f;
    weightV = 100.0f;
}

AM_View_PresetManager::~AM_View_PresetManager() = default;

// The caller receives a bare pointer to a new control, and bounds must not be null.
AM_ViewControl* AM_View_PresetManager::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_PresetManager(host, *bounds);
}

// ---- The list

void AM_View_PresetManager::connect() {
    // Without a name the present list pointer is left as it is. With one, a missing interface
    // resets it to null.
    if (listName.empty()) return;
    AM_View_Interface* link = bridge();
    list = link != nullptr ? link->getModulePresetList(listName.c_str()) : nullptr;
    // The database exists but cannot be used yet. The timer watches this flag and sends the change
    // notices once it can.
    if (list != nullptr && list->hasDatabase() && !list->isDatabaseUsable()) reconnectPending = true;
}

void AM_View_PresetManager::setListName(const std::string& name) {
    listName = name;
    // The old scroll position belongs to another tree.
    firstRow = 0;
    connect();
    redraw();
}

void AM_View_PresetManager::connectParameterPort(int32_t port, ParamInfo* info) {
    AM_View_Interface* link = bridge();
    // Port 0 alone carries the names of the list; the other ports go straight to the base class.
    if (port == 0 && info != nullptr && link != nullptr) {
        listName = info->longName;
        // A name already registered is not added a second time. connect() below then joins the
        // existing list.
        if (link->getModulePresetList(listName.c_str()) != nullptr) {
            AM_STD::debugPrintf(
                "ERROR: Module '%s' got connected again with ModulePresetList in PresetManager",
                listName.c_str());
        } else {
            std::string shortName = info->shortName;
            // Trailing digits and spaces are cut, so "Synth 12" becomes "Synth". The cast is
            // needed because isdigit is undefined for negative char values.
            while (!shortName.empty() && (std::isdigit(static_cast<unsigned char>(shortName.back())) != 0 ||
                                          shortName.back() == ' '))
                shortName.pop_back();
            link->addModulePresetList(listName.c_str(), shortName.c_str(), PresetListKind::module,
                                      static_cast<int32_t>(info->maxValue));
        }
        connect();
    }
    AM_ViewControl::connectParameterPort(port, info);
}

bool AM_View_PresetManager::databaseUsableOrAbsent() const {
    // A list without a database counts as usable here, but a missing list does not.
    return list != nullptr && (!list->hasDatabase() || list->isDatabaseUsable());
}

bool AM_View_PresetManager::databaseAcceptsActions() const {
    // Unlike databaseUsableOrAbsent, this also answers true when there is no list.
    return list == nullptr || !list->hasDatabase() || PresetLibraryDoor(*list).acceptsWrites();
}

bool AM_View_PresetManager::dragsBlocked() const {
    const AM_ViewControlHost* host = getControlHost();
    // Without a host there is no task to wait for, so drags are allowed.
    return host != nullptr && (host->isArchiveTaskRunning() || host->isPresetScanRunning());
}

PresetFolder* AM_View_PresetManager::lookUp(const std::optional<std::string>& path) const {
    if (!path || list == nullptr || list->getRootFolder() == nullptr) return nullptr;
    PresetRootFolder* root = list->getRootFolder();
    // The root is matched by its own path before the search below it. The result points into the
    // tree and must not be kept across a rebuild.
    if (*path == root->getPath()) return root;
    return root->findFolderByPath(*path, false);
}

// ---- Rows

std::vector<PresetFolderMenuEntry> AM_View_PresetManager::rows() const {
    if (list == nullptr || list->getRootFolder() == nullptr) return {};
    // The entries hold bare folder pointers, so they are to be used at once and not stored.
    return list->navigation().getFolderMenuEntries(false);
}

AM_Rect AM_View_PresetManager::textInputArea() const {
    const AM_Rect& b = getBounds();
    if (pendingTag == kInputNone) return b;
    const std::vector<PresetFolderMenuEntry> entries = rows();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // The row is found by path, so it is still found if the folder object was replaced while
        // the input was open.
        if (entries[index].folder == nullptr || entries[index].folder->getPath() != pendingPath) continue;
        const auto row = static_cast<int32_t>(index);
        // With firstRow 3 and 10 visible rows, rows 3 to 12 qualify. For a row scrolled out of
        // view the input takes the whole control.
        if (row < firstRow || row >= firstRow + visibleRows) break;
        return AM_Rect{b.x, rowTop(row), b.width, kRowHeight};
    }
    return b;
}

float AM_View_PresetManager::rowTop(int32_t index) const {
    // The index counts from the top of the tree, not of the view: with firstRow 3, row 5 lies two
    // row heights down, and a row above the view gets a position above the top.
    return getBounds().y + labelTextVOffset + kRowHeight * static_cast<float>(index - firstRow);
}

int32_t AM_View_PresetManager::rowIndexAt(AM_Point point) const {
    const float dy = point.y - (getBounds().y + labelTextVOffset);
    // This must be tested before the conversion below, which cuts towards zero: -0.5 of a row
    // would otherwise become row 0.
    if (dy < 0.0f) return -1;
    const int32_t onScreen = static_cast<int32_t>(dy / kRowHeight);
    // Equality is let through because a row cut off by the lower edge can still be hit. With five
    // full rows, screen row 5 is that partial one and 6 is refused.
    if (visibleRows > 0 && onScreen > visibleRows) return -1;
    return firstRow + onScreen;
}

int32_t AM_View_PresetManager::lastFirstRow() const {
    // Twelve rows with ten visible give 2; a tree that fits gives 0. The result is as fresh as the
    // stored counts, which rowAtPoint and keepCurrentFolderVisible renew.
    return std::max(0, rowCount - visibleRows);
}

PresetFolderMenuEntry AM_View_PresetManager::rowAtPoint(AM_Point point) {
    const std::vector<PresetFolderMenuEntry> entries = rows();
    // Both counts are stored before rowIndexAt runs, since it reads visibleRows. Scrolling uses
    // them later too.
    rowCount = static_cast<int32_t>(entries.size());
    visibleRows = static_cast<int32_t>(getBounds().height / kRowHeight);
    const int32_t index = rowIndexAt(point);
    // A miss gives a null folder, which is what the callers test.
    if (index < 0 || index >= rowCount) return {-1, nullptr};
    return entries[static_cast<std::size_t>(index)];
}

PresetFolder* AM_View_PresetManager::folderAtPoint(AM_Point point) {
    return rowAtPoint(point).folder;
}

void AM_View_PresetManager::keepCurrentFolderVisible() {
    if (list == nullptr) return;
    const PresetFolder* current = list->getCurrentFolder();
    const std::vector<PresetFolderMenuEntry> entries = rows();
    rowCount = static_cast<int32_t>(entries.size());
    visibleRows = static_cast<int32_t>(getBounds().height / kRowHeight);
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [current](const PresetFolderMenuEntry& e) { return e.folder == current; });
    // The folder may be missing from the rows, for instance under a collapsed parent. The view
    // then stays put, though the counts are already renewed.
    if (current == nullptr || found == entries.end()) return;
    const auto index = static_cast<int32_t>(found - entries.begin());
    // Scrolls no further than needed. With firstRow 0 and 10 visible rows, index 12 gives firstRow
    // 3, which makes it the last full row.
    if (index < firstRow)
        firstRow = index;
    else if (index >= firstRow + visibleRows)
        firstRow = index - visibleRows + 1;
}

// ---- Clicks

bool AM_View_PresetManager::mouseDown(AM_Point point, uint32_t modifiers) {
    thumbDrag = false;
    if (list == nullptr) return false;
    const AM_Rect& b = getBounds();
    // The scroll column comes first, so a press there never reaches the row behind it.
    if (point.x >= b.x + b.width - kScrollColumn) return scrollBarDown(point, modifiers);
    const PresetFolderMenuEntry row = rowAtPoint(point);
    // Handled before the null test below, so a secondary press on empty space opens the menu too,
    // with no folder.
    if ((modifiers & kManagerSecondary) != 0) {
        showContextMenu(point, modifiers, row.folder);
        return false;
    }
    if (row.folder == nullptr) return false;
    const float dx = point.x - b.x;
    // Levels count from 1, so the top level is not indented. With an indent of 16 and a gap of 20,
    // level 3 begins at 32: a press from there up to 52 toggles the folder, one from 52 on shows
    // it.
    const float indent = rowIndent * static_cast<float>(row.level - 1);
    if (dx < indent) return false;
    if (dx < indent + iconTextGap) {
        toggleExpansion(*row.folder);
        redraw();
        return false;
    }
    showClickedFolder(*row.folder, modifiers);
    redraw();
    // True just when showClickedFolder has prepared a folder for dragging.
    return draggedFolderPath.has_value();
}

void AM_View_PresetManager::toggleExpansion(PresetFolder& folder) {
    // A folder without children takes the collapsing path as well, so it never ends up expanded
    // here.
    if (folder.isExpanded() || folder.getNumChildren() == 0) {
        folder.setExpanded(false);
        // When the current folder lies inside the one being collapsed, its row would vanish. The
        // collapsed folder is shown in its place.
        PresetFolder* current = list->getCurrentFolder();
        if (current == nullptr)
            list->setCountState(1);
        else if (folder.contains(current))
            list->showFolder(&folder, true);
        return;
    }
    folder.setExpanded(true);
    list->setCountState(1);
}

void AM_View_PresetManager::showClickedFolder(PresetFolder& folder, uint32_t modifiers) {
    list->showFolder(&folder, true);
    if (list->getCurrentFolder() == nullptr && list->getRootFolder() != nullptr) {
        // The folder's directory vanished: its parent (or the parent's first child) is shown instead.
        const std::string& path = list->getCurrentFolderPath();
        const std::size_t cut = path.find_last_of('\\');
        // "A\B\C" gives "A\B". A path with no backslash, or with its last one at the very front,
        // gives no parent, and nothing else is tried.
        const std::string parentPath =
            cut == std::string::npos || cut == 0 ? std::string() : path.substr(0, cut);
        PresetFolder* parent = parentPath.empty() ? nullptr : lookUp(parentPath);
        if (parent != nullptr) {
            PresetFolder* child = parent->firstChild();
            list->showFolder(child != nullptr ? child : parent, true);
        }
    }
    // Cleared ahead of the early return, so that a folder from an earlier click cannot be dragged
    // by this one.
    draggedFolderPath.reset();
    PresetFolder* current = list->getCurrentFolder();
    if (current == nullptr || (list->hasDatabase() && !list->isDatabaseReady()) ||
        !current->canDrag(static_cast<int32_t>(modifiers)))
        return;
    draggedFolderPath = current->getPath();
    // The mode must be set before the host is called, because the allowed operations depend on it.
    dragMode = managerDragMode(modifiers);
    if (AM_ViewControlHost* host = getControlHost())
        host->beginClipboardOperation(current->getAllowedOperations(dragMode), this);
}

bool AM_View_PresetManager::scrollBarDown(AM_Point point, uint32_t modifiers) {
    if (!rowsOverflow()) return false;
    if ((modifiers & kManagerSecondary) != 0) {
        showContextMenu(point, modifiers, nullptr);
        return false;
    }
    if (point.y >= thumbRect.y && point.y <= thumbRect.y + thumbRect.height) {
        // The thumb is held from here on: mouseDrag moves it, and mouseUp or the next press lets
        // go.
        thumbDrag = true;
        dragAnchor = point;
        return true;
    }
    // A press beside the thumb moves the thumb's middle there at once.
    dragAnchor = {point.x, thumbRect.y + thumbRect.height / 2.0f};
    // moveThumb does nothing unless this flag is set, so it is raised for one call and lowered
    // again: such a press does not begin a drag.
    thumbDrag = true;
    moveThumb(point.y);
    thumbDrag = false;
    return false;
}

void AM_View_PresetManager::moveThumb(float y) {
    // A bar not painted yet, or one whose rows all fit, has no scale to move by.
    if (!thumbDrag || pixelsPerRow <= 0.0f) return;
    // Whole rows alone count: at 4 pixels per row, a move of 10 gives 2 rows.
    const auto wanted = static_cast<int32_t>((y - dragAnchor.y) / pixelsPerRow);
    // Clamping comes before the subtraction, so `moved` is the distance really covered, also at
    // either end of the tree.
    const int32_t moved = std::clamp(firstRow + wanted, 0, lastFirstRow()) - firstRow;
    if (moved == 0) return;
    firstRow += moved;
    // The anchor follows by the rows moved and not by the pointer. In the example it advances 8
    // pixels, and the other 2 count towards the next row.
    dragAnchor.y += static_cast<float>(moved) * pixelsPerRow;
    redraw();
}

void AM_View_PresetManager::mouseDrag(int32_t, float, float, AM_Point point) {
    // While this is set the timer leaves the folder counts alone.
    mouseDragging = true;
    moveThumb(point.y);
}

void AM_View_PresetManager::mouseUp(AM_Point) {
    mouseDragging = false;
    thumbDrag = false;
}

void AM_View_PresetManager::doubleClick(AM_Point point, uint32_t) {
    if (!doubleClickSelects || list == nullptr) return;
    const AM_Rect& b = getBounds();
    if (point.x >= b.x + b.width - kScrollColumn) return;
    const PresetFolderMenuEntry row = rowAtPoint(point);
    if (row.folder == nullptr) return;
    const float textStart = static_cast<float>(row.level) * rowIndent + iconTextGap;
    // Taking one indent off gives the same border as in mouseDown: with indent 16, gap 20 and
    // level 3 it is 68 - 16 = 52. A double click on the part that toggles a folder therefore
    // selects nothing.
    if (point.x - b.x < textStart - rowIndent) return;
    list->selectFolder(row.folder);
    redraw();
}

void AM_View_PresetManager::mouseWheel(int32_t, float delta) {
    // A positive delta scrolls towards the top. Fractions are dropped, so a delta of 0.5 moves
    // nothing.
    firstRow = std::clamp(firstRow - static_cast<int32_t>(delta), 0, lastFirstRow());
    redraw();
}

// ---- Messages and the timer

void AM_View_PresetManager::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    // Visibility is compared before and after the base call, so showing a view that is already
    // shown does not read the folders again.
    const bool was = isVisible(false);
    AM_ViewControl::setVisible(on, layerMask, withSiblings);
    if (was == isVisible(false)) return;
    // The first show connects the list; every change then reads the folder, the first included: a manager
    // first shown on the page it lives on lists its folder at once.
    if (listName.empty()) {
        // The default name serves a manager that was given none by setListName or a port.
        listName = "Presets";
        connect();
    }
    if (list != nullptr) PresetLibraryDoor(*list).rebuildFolders();
}

void AM_View_PresetManager::receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) {
    const char* text = static_cast<const char*>(data);
    // Cases that compare a name need both the text and the list; they do nothing if either is
    // absent.
    const bool ours = text != nullptr && list != nullptr;
    // A case that breaks passes the message on to the base class; one that returns ends it here.
    switch (message) {
    case kMessageTextInputClosed:
        // With no input of our own open, the closing belongs to someone else and goes on to the
        // base class.
        if (pendingTag == kInputNone) break;
        finishInput(value != 0);
        return;
    case AM_PresetListMessage::kFolderCacheChanged:
    case AM_PresetListMessage::kFolderShown:
        redraw();
        break;
    case kMessageModuleContentChanged:
        // Content changes are matched by group name, while the folder commands below are matched
        // by list name.
        if (ours && list->getGroupName() == text) PresetLibraryDoor(*list).rebuildFolders();
        return;
    case kMessageViewInitialised:
        // The list must be looked up first, as keepCurrentFolderVisible returns at once without
        // one.
        connect();
        keepCurrentFolderVisible();
        redraw();
        break;
    case kMessageFolderUp:
        if (ours && listName == text) {
            PresetFolder* display = lookUp(list->getDisplayFolderPath());
            // At the root, or where there is no parent, the command is taken but changes nothing.
            if (display != nullptr && !display->isRoot() && display->getParent() != nullptr)
                list->selectFolder(display->getParent());
        }
        return;
    case kMessageClearFolder:
        if (ours && listName == text) list->selectFolder(list->getRootFolder());
        return;
    case AM_PresetListMessage::kSaveFolderShown:
        if (list == nullptr) break;
        keepCurrentFolderVisible();
        redraw();
        break;
    case AM_PresetListMessage::kDatabaseReady:
        // A folder picked before the database became ready is no longer offered for dragging.
        draggedFolderPath.reset();
        if (list == nullptr) break;
        if ((static_cast<uint32_t>(getFlags()) & 0x10000u) == 0) keepCurrentFolderVisible();
        redraw();
        break;
    default:
        break;
    }
    AM_ViewControl::receiveMessage(sender, message, value, data);
}

void AM_View_PresetManager::timer() {
    // dragOver sets the direction, 1 for up and 2 for down. The steps are made here so that
    // scrolling goes on while the pointer rests in the band.
    if (autoScroll != 0 && std::chrono::steady_clock::now() - autoScrollTime >= kAutoScrollStep) {
        autoScrollTime = std::chrono::steady_clock::now();
        const int32_t before = firstRow;
        firstRow = std::clamp(firstRow + (autoScroll == 1 ? -1 : 1), 0, lastFirstRow());
        if (firstRow != before) redraw();
    }
    if (list == nullptr) return;
    // One branch at most runs in a tick, in this order: reconnection, missing folder, failed
    // update, dropped tags. A later one waits for a tick in which those before it do not apply.
    if (reconnectPending && list->isDatabaseUsable()) {
        // Cleared before the notices go out, so that a single reconnection sends them once.
        reconnectPending = false;
        if (AM_ViewControlHost* host = getControlHost())
            for (const int32_t notice :
                 {AM_PresetListMessage::kFolderCacheChanged, AM_PresetListMessage::kFoldersChanged,
                  AM_PresetListMessage::kPresetsChanged})
                host->sendPresetListMessage(notice, 0, const_cast<char*>(listName.c_str()));
    } else if (list->isFolderMissing()) {
        list->refreshLibrary();
    } else if (list->isDatabaseUsable() && PresetLibraryDoor(*list).takeUpdateFailure()) {
        if (AM_ViewControlHost* host = getControlHost())
            host->showPresetListMessageBox(kRefreshFailedTitle, kRefreshFailedText);
    } else if (list->isDatabaseUsable()) {
        if (const std::string notice = PresetLibraryDoor(*list).takeDroppedTagsNotice(); !notice.empty())
            if (AM_ViewControlHost* host = getControlHost())
                host->showPresetListMessageBox(kTagsTakenOffTitle, notice.c_str());
    }
    // The counts wait for the end of a mouse drag. The view is painted again just when the list
    // reports a change.
    if (!mouseDragging && list->updateFolderCounts(isVisible(false))) redraw();
}

// ---- Dragging folders out

void AM_View_PresetManager::provideItems(AM_Clipboard::Clipboard& clipboard) {
    // The folder can be gone by the time the items are asked for; the clipboard then gets none
    // from here.
    PresetFolder* folder = getDraggedFolder();
    if (folder == nullptr) return;
    folder->addClipboardItems(clipboard.items, this, dragMode);
}

int32_t AM_View_PresetManager::getAllowedOperations() {
    PresetFolder* folder = getDraggedFolder();
    return folder != nullptr ? folder->getAllowedOperations(dragMode) : AM_DragDrop::kOperationCopy;
}

void AM_View_PresetManager::finished(const AM_Clipboard::PathList& paths, bool cancelled) {
    // A cancelled drag moved nothing, so the library is not searched for vanished files.
    if (cancelled || list == nullptr) return;
    list->fileOps().removeVanishedAfterDrag(paths, true);
}

std::string AM_View_PresetManager::getSourceName() {
    return list != nullptr ? list->getGroupShortName() : std::string();
}

AM_Clipboard::PathList AM_View_PresetManager::getPromisedPaths(const AM_Clipboard::Item& item,
                                                               const std::filesystem::path& target) {
    PresetFolder* folder = getDraggedFolder();
    // The paths are kept in the member as well as returned, and a vanished folder replaces them
    // with an empty list.
    promisedPaths = folder != nullptr ? folder->getPromisedPaths(item, target) : AM_Clipboard::PathList{};
    return promisedPaths;
}

// ---- Drops onto folders

AM_DragDrop::DropAction AM_View_PresetManager::dragOver(AM_DragDrop::Session& session) {
    AM_DragDrop::DropAction answer;
    AM_Clipboard::Initiator* initiator = session.getCore().getClipboard().initiator;
    // A drag with no initiator is let through. One that has an initiator must give this list's
    // group short name as its source, which is what getSourceName returns for this view.
    if (dragsBlocked() || list == nullptr ||
        (initiator != nullptr && initiator->getSourceName() != list->getGroupShortName()))
        return answer;
    const AM_Point point{session.getCore().pointerX, session.getCore().pointerY};
    const AM_Rect& b = getBounds();
    const std::optional<std::string> before = dropTargetPath;
    autoScroll = 0;
    // The band scrolls just while there are rows left in that direction. At the end of the tree it
    // behaves like the rest of the view, so the first and last rows can still take a drop.
    if (point.y < b.y + kAutoScrollBand && firstRow > 0) {
        autoScroll = 1;
    } else if (point.y > b.y + b.height - kAutoScrollBand && firstRow < lastFirstRow()) {
        autoScroll = 2;
    } else {
        PresetFolder* folder = folderAtPoint(point);
        if (folder != nullptr) answer = folder->getDropAction(session);
        dropTargetPath.reset();
        // A folder that refuses the drop is not remembered as the target.
        if (folder != nullptr && answer.operation != 0) dropTargetPath = folder->getPath();
    }
    // dragOver runs repeatedly during a drag, so it paints again just when the target changes.
    if (before != dropTargetPath) redraw();
    return answer;
}

void AM_View_PresetManager::dragLeave(AM_DragDrop::Session&) {
    forgetDraggedPresetFacts();
    dropTargetPath.reset();
    autoScroll = 0;
    mouseDragging = false;
    redraw();
}

bool AM_View_PresetManager::drop(AM_DragDrop::Session& session) {
    if (dragsBlocked() || list == nullptr) return false;
    const AM_Point point{session.getCore().pointerX, session.getCore().pointerY};
    // The folder is looked up again from the pointer position, not taken from dropTargetPath.
    PresetFolder* folder = folderAtPoint(point);
    forgetDraggedPresetFacts();
    dropTargetPath.reset();
    mouseDragging = false;
    autoScroll = 0;
    redraw();
    if (folder == nullptr) return false;
    // The drop may rebuild the tree: what the input needs is taken first.
    const std::optional<std::string> action = folder->getNewValueAction();
    const std::string path = folder->getPath();
    const bool done = folder->performDrop(session);
    // The input opens after a successful drop that asks for a value. It gets the copied path,
    // since `folder` may no longer exist by now.
    if (done && action) {
        pendingAction = *action;
        openInput(kInputNewValue, path, "new");
    }
    return done;
}

// ---- Label and setup lines

void AM_View_PresetManager::setLabelText(const char* text) {
    AM_View_Text::copy(labelText, sizeof labelText, text);
    redraw();
}

void AM_View_PresetManager::setLabelTextSize(float size) {
    labelTextSize = size;
    redraw();
}

void AM_View_PresetManager::setLabelTextAlignment(int32_t alignment) {
    labelTextAlignment = alignment;
    redraw();
}

void AM_View_PresetManager::setLabelTextVAlignment(int32_t alignment) {
    labelTextVAlignment = alignment;
    redraw();
}

void AM_View_PresetManager::setLabelTextVOffset(float offset) {
    labelTextVOffset = offset;
    redraw();
}

// A copy of another type is left alone. The label's settings are handed over here, but not its
// text.
void AM_View_PresetManager::copyStateTo(AM_ViewControl* copy) {
    auto* other = dynamic_cast<AM_View_PresetManager*>(copy);
    if (other == nullptr) return;
    other->labelTextSize = labelTextSize;
    other->labelTextAlignment = labelTextAlignment;
    other->labelTextVAlignment = labelTextVAlignment;
    other->labelTextVOffset = labelTextVOffset;
}

int32_t AM_View_PresetManager::getPropertyList(AM_View_PropertyInfo* info) {
    const int32_t count = AM_ViewControl::getPropertyList(info);
    // The base class fills the front of the array and ours follow. The caller must provide room
    // for those, the two here and the resize entries.
    AM_View_PropertyInfo* own = info + count;
    // The entry holds the member's address, so it must not be used after the control is gone.
    own[0] = {PropertyType::floatValue, "row intend per level", nullptr, &rowIndent, 0, 99, 0, 1, 0};
    own[1] = {PropertyType::floatValue, "text distance to icon", nullptr, &iconTextGap, 0, 99, 0, 1, 0};
    return count + 2 + getResizeProperties(own + 2);
}

void AM_View_PresetManager::outputControl(std::FILE* file) {
    AM_ViewControl::outputControl(file);
    if (file == nullptr) return;
    const char* name = getName();
    // The names written here are the ones setProperty looks for; change both together, or saved
    // values will not be read back.
    std::fprintf(file, "\nPROPERTY control='%s' name='labeltext' id='%d' value='%s'", name, 0, labelText);
    std::fprintf(file, "\nPROPERTY control='%s' name='labelTextAlignment' id='0' value='%d'", name,
                 labelTextAlignment);
    std::fprintf(file, "\nPROPERTY control='%s' name='labelTextVAlignment' id='0' value='%d'", name,
                 labelTextVAlignment);
    // Two decimals are kept, so a size of 12.126 is written as 12.13.
    std::fprintf(file, "\nPROPERTY control='%s' name='labelTextSize' id='0' value='%.2f'", name,
                 static_cast<double>(labelTextSize));
    std::fprintf(file, "\nPROPERTY control='%s' name='labelTextVOffset' id='0' value='%.2f'", name,
                 static_cast<double>(labelTextVOffset));
}

void AM_View_PresetManager::setProperty(const char* name, int32_t id, const char* value) {
    // The base class sees the property first, even with a null name or value; the test for those
    // guards just the comparisons below.
    AM_ViewControl::setProperty(name, id, value);
    if (name == nullptr || value == nullptr) return;
    // The fields are written directly, without the redraw that the setters make. A name that
    // matches none of these changes nothing here.
    if (is(name, "labeltext"))
        AM_View_Text::copy(labelText, sizeof labelText, value);
    else if (is(name, "labelTextAlignment"))
        SScanf(value, "%d", &labelTextAlignment);
    else if (is(name, "labelTextVAlignment"))
        SScanf(value, "%d", &labelTextVAlignment);
    else if (is(name, "labelTextSize"))
        SScanf(value, "%f", &labelTextSize);
    else if (is(name, "labelTextVOffset"))
        SScanf(value, "%f", &labelTextVOffset);
}
