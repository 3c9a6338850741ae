/*
 * Turns a mouse press into a system drag and routes drags over the window to whoever can take
 * them. Both directions share sessionCore, which holds the clipboard, the pointer position and the
 * current drop answer. For an outgoing drag, beginClipboardOperation puts the core into the
 * offered state and maybeStartSystemDrag starts it once the pointer has gone far and long enough.
 * For one over the window, beginDragSession settles whether it carries archives; handleDragOver
 * and handleDrop then ask either the archive receiver or the control under the pointer, and
 * handleDragEnd clears up.
 */
#include <cmath>
#include <system_error>
#include <tuple>

#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/files/AM_TypeScanner.h"

namespace {

// Every path is a folder holding an unpacked archive (an empty list counts as such).
bool allUnpackedArchives(const AM_Clipboard::PathList& paths) {
    for (const auto& path : paths) {
        std::error_code error;
        // The error_code overload makes a missing or unreadable path count as "no folder" instead
        // of throwing.
        if (!std::filesystem::is_directory(path, error) || !AM_FileArchive::isUnpackedArchive(path))
            return false;
    }
    return true;
}

// One matching item is enough. Sound sets are looked for first, as that needs only the item's
// type, while the folder pass goes to the disk. Within a folder item all paths must qualify: an
// unpacked archive together with a plain folder does not count.
bool carriesArchives(const AM_Clipboard::Clipboard& clipboard) {
    for (const auto& item : clipboard.items)
        if (item->getItemClass() == AM_Clipboard::kItemClassFile &&
            item->getType() == AM_Clipboard::kTypeSoundSet)
            return true;
    for (const auto& item : clipboard.items)
        if (item->getItemClass() == AM_Clipboard::kItemClassFile &&
            item->getType() == AM_Clipboard::kTypeFolder && item->getPaths() != nullptr &&
            allUnpackedArchives(*item->getPaths()))
            return true;
    return false;
}

} // namespace

void AM_Linux_ViewMan::noteMouseDown(AM_Point point) {
    // Converts window pixels to unscaled view units: x 310 with origin 10 and scale 1.5 gives 200.
    // maybeStartSystemDrag converts the same way, so the two points can be compared and the drag
    // distance does not depend on the scale.
    point.x = std::round((point.x - getWindowOriginX()) / getGuiScale());
    point.y = std::round((point.y - getWindowOriginY()) / getGuiScale());
    mouseDownPoint = point;
    mouseDownTime = dragClock();
}

bool AM_Linux_ViewMan::maybeStartSystemDrag(AM_Point point) {
    AM_DragDrop::SessionCore& core = sessionCore;
    const AM_Clipboard::Clipboard& clipboard = core.getClipboard();
    // Something must be on offer: either items already in the clipboard or an initiator.
    if (core.state != AM_DragDrop::SessionCore::offered ||
        (clipboard.initiator == nullptr && clipboard.items.empty()))
        return false;
    point.x = std::round((point.x - getWindowOriginX()) / getGuiScale());
    point.y = std::round((point.y - getWindowOriginY()) / getGuiScale());
    const AM_ViewControl* root = getRootControl();
    // Without a root control the rectangle is empty, so no point is inside and the delay and
    // distance below do not apply.
    const AM_Rect bounds = root != nullptr ? root->getBounds() : AM_Rect{};
    const bool inside = point.x >= bounds.x && point.y >= bounds.y && point.x < bounds.x + bounds.width &&
                        point.y < bounds.y + bounds.height;
    // Horizontal and vertical travel are added: 3 across and 4 down count as 7, not 5.
    const float distance = std::fabs(point.x - mouseDownPoint.x) + std::fabs(point.y - mouseDownPoint.y);
    // Inside the view both the delay and the distance must be reached, so a click with a small
    // jitter stays a click. A pointer that has left the view starts the drag at once.
    if (inside && (dragClock() - mouseDownTime < kDragDelay || distance < kDragDistance)) return false;
    if (systemDragStarter == nullptr) return false;
    systemDragStarter->startSystemDrag();
    return true;
}

void AM_Linux_ViewMan::beginClipboardOperation(int32_t allowedOperations,
                                               AM_Clipboard::Initiator* initiator) {
    if (sessionCore.state == AM_DragDrop::SessionCore::systemDrag) return; // one drag at a time
    AM_Clipboard::Clipboard& clipboard = sessionCore.getClipboard();
    clipboard.clear();
    clipboard.allowedOperations = allowedOperations;
    clipboard.initiator = initiator;
    // The control's address is taken now, while the cast still works, for forgetDragControl to
    // compare later. It is null when the initiator is not a control.
    initiatorControl = dynamic_cast<AM_ViewControl*>(initiator);
    sessionCore.state = AM_DragDrop::SessionCore::offered;
    dragSession = std::make_unique<AM_DragDrop::Session>(sessionCore);
}

void AM_Linux_ViewMan::beginDragSession(AM_DragDrop::SessionCore& core) {
    dragSession = std::make_unique<AM_DragDrop::Session>(core);
    // Decided once per session: handleDragOver and handleDrop follow this flag without looking at
    // the clipboard again.
    archiveDrag = prepareArchiveReceiver(*dragSession);
}

// Returns whether the drag carries archives, not whether a new receiver was made: with a task
// running it can be true while the old receiver stays.
bool AM_Linux_ViewMan::prepareArchiveReceiver(AM_DragDrop::Session& session) {
    const bool archives = carriesArchives(session.getCore().getClipboard());
    // Replacing a receiver whose task runs would abandon the task: it stays, and answers as blocked.
    if (isArchiveTaskRunning()) return archives;
    // The receiver of an earlier drag goes even when this one carries no archives.
    archiveReceiver.reset();
    if (!archives) return false;
    archiveReceiver = std::make_unique<AM_ArchiveReceiver>(*this);
    archiveReceiver->dragEnter(session);
    return true;
}

// `control` and the result are either both set or both null. A control that is no receiver counts
// as empty ground; its parents are not tried here.
AM_DragDrop::Receiver* AM_Linux_ViewMan::receiverAt(float x, float y, AM_ViewControl*& control) {
    AM_ViewControl* root = getRootControl();
    control = root != nullptr ? root->getControlInPoint(AM_Point{x, y}, false, nullptr) : nullptr;
    auto* receiver = dynamic_cast<AM_DragDrop::Receiver*>(control);
    if (receiver == nullptr) control = nullptr;
    return receiver;
}

int32_t AM_Linux_ViewMan::handleDragOver(AM_DragDrop::Session& session) {
    AM_DragDrop::SessionCore& core = session.getCore();
    if (archiveDrag) {
        core.updateDropAction(archiveReceiver != nullptr ? archiveReceiver->dragOver(session)
                                                         : AM_DragDrop::DropAction{});
        return core.answer.operation;
    }
    AM_ViewControl* control = nullptr;
    AM_DragDrop::Receiver* receiver = receiverAt(core.pointerX, core.pointerY, control);
    // The pointer has moved to another receiver or off the last one. The old answer is reset first
    // so it cannot carry over, then the previous receiver is left before the new one is entered.
    if (control != dragOverControl) {
        core.resetDropAction();
        if (auto* previous = dynamic_cast<AM_DragDrop::Receiver*>(dragOverControl))
            previous->dragLeave(session);
        dragOverControl = control;
        if (receiver != nullptr) receiver->dragEnter(session);
    }
    if (receiver == nullptr) {
        core.resetDropAction();
        return 0;
    }
    core.updateDropAction(receiver->dragOver(session));
    return core.answer.operation;
}

bool AM_Linux_ViewMan::handleDrop(AM_DragDrop::Session& session) {
    if (archiveDrag) return archiveReceiver != nullptr && archiveReceiver->drop(session);
    const AM_DragDrop::SessionCore& core = session.getCore();
    AM_ViewControl* control = nullptr;
    // The receiver is looked up again at the drop position instead of taken from dragOverControl.
    AM_DragDrop::Receiver* receiver = receiverAt(core.pointerX, core.pointerY, control);
    return receiver != nullptr && receiver->drop(session);
}

void AM_Linux_ViewMan::handleDragEnd(AM_DragDrop::Session& session) {
    // Balances the dragEnter that handleDragOver sent. The archive receiver is not released here,
    // as its task may still be running; prepareArchiveReceiver replaces it at a later drag.
    if (auto* receiver = dynamic_cast<AM_DragDrop::Receiver*>(dragOverControl)) receiver->dragLeave(session);
    dragOverControl = nullptr;
    archiveDrag = false;
    session.getCore().resetDropAction();
}

// Sorts the paths into groups of equal product, module and type and appends one item per group, in
// order of first appearance. Paths a1, b1, a2 give one item with a1 and a2, then one with b1.
void AM_Linux_ViewMan::dropClipboardItem(const AM_Clipboard::PathList& paths,
                                         std::vector<std::unique_ptr<AM_Clipboard::Item>>& items) {
    struct Group {
        std::string product, module;
        int type = 0;
        AM_Clipboard::PathList paths;
    };
    std::vector<Group> groups;
    const std::string product = getProductName();
    for (const auto& path : paths) {
        AM_Parser::TypeScanResult scan = determinteTypeFromFile(path, product);
        // Looked up afresh for each path, because push_back may move the groups and leave an older
        // pointer dangling.
        Group* group = nullptr;
        for (Group& g : groups)
            if (std::tie(g.product, g.module, g.type) == std::tie(scan.product, scan.module, scan.type))
                group = &g;
        if (group == nullptr) {
            groups.push_back(Group{std::move(scan.product), std::move(scan.module), scan.type, {}});
            group = &groups.back();
        }
        group->paths.push_back(path);
    }
    for (Group& group : groups) {
        // Paths whose scan gave type 0 get no item and are left out of the result.
        if (group.type == 0) continue;
        // Only the paths are moved out; product and module are still read below.
        auto item = std::make_unique<AM_Clipboard::Item>(group.type, std::move(group.paths));
        item->setUserData(AM_Clipboard::kKeyDropSource, std::string());
        item->setUserData(AM_Clipboard::kKeyProduct, group.product);
        item->setUserData(AM_Clipboard::kKeyShortModuleType, group.module);
        items.push_back(std::move(item));
    }
}

void AM_Linux_ViewMan::forgetDragControl(AM_ViewControl* control) {
    // Otherwise the next handleDragOver or handleDragEnd would call dragLeave on a destroyed
    // control.
    if (control == dragOverControl) dragOverControl = nullptr;
    AM_Clipboard::Clipboard& clipboard = sessionCore.getClipboard();
    // Compared by the control's own address: its initiator part is already gone here.
    if (control == initiatorControl) {
        // The offer itself stays: items already in the clipboard can still be dragged, while an
        // offer without items is now refused by maybeStartSystemDrag.
        clipboard.initiator = nullptr;
        initiatorControl = nullptr;
    }
}
