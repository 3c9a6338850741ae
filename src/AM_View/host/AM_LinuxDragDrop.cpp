/*
 * Carries drags between XDND and the view manager's session core, in both directions. For a drag
 * over the editor, dndEnter fills the core's items if it came from outside, each dndPosition asks
 * the receiver and translates its answer back, and dndLeave or dndDrop closes the visit. For a
 * drag going out, startSystemDrag collects the paths and endSystemDrag cleans up, whether the drag
 * finished or could not start. Both directions share one core, so its state and its inSystemDrag
 * flag decide whether a visit may replace or reset the items.
 */
#include "AM_View/host/AM_LinuxDragDrop.h"

#include <cmath>

#include "AM_View/base/AM_ViewMessage.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/PrivateFolder.h"

namespace {

x11::DndAction toAction(AM_DragDrop::DropEffect effect) {
    switch (effect) {
    case AM_DragDrop::DropEffect::move:
        return x11::DndAction::move;
    case AM_DragDrop::DropEffect::copy:
        return x11::DndAction::copy;
    case AM_DragDrop::DropEffect::link:
        return x11::DndAction::link;
    case AM_DragDrop::DropEffect::none:
        break;
    }
    return x11::DndAction::none;
}

int32_t operationsOf(x11::DndAction action) {
    return AM_DragDrop::allowedFromEffects(action == x11::DndAction::move, action == x11::DndAction::copy,
                                           action == x11::DndAction::link);
}

// The editor's modifier bits (1 Shift, 4 Ctrl, 8 Alt) as a drag's (1 Shift, 2 Ctrl, 4 Alt).
int32_t dragModifiers(uint32_t editor) {
    // Bits are mapped one by one because the layouts differ: Ctrl with Alt is 12 for the editor
    // and 6 for a drag. Other editor bits are dropped.
    return ((editor & 1u) != 0 ? AM_DragDrop::kModifierShift : 0) |
           ((editor & 4u) != 0 ? AM_DragDrop::kModifierCtrl : 0) |
           ((editor & 8u) != 0 ? AM_DragDrop::kModifierAlt : 0);
}

} // namespace

AM_LinuxDragDrop::AM_LinuxDragDrop(x11::X11ChildWindow& window, AM_Linux_ViewMan& viewMan)
    : viewMan(viewMan), dnd(window, this, this) {
    viewMan.setSystemDragStarter(this);
}

AM_LinuxDragDrop::~AM_LinuxDragDrop() {
    // Unhooked first, so that the view manager keeps no pointer to an object that is going.
    viewMan.setSystemDragStarter(nullptr);
    platform::removeFolderTree(promisesFolder);
    // The window goes during a drag: the view manager's session must not wait for an end that never comes.
    AM_DragDrop::SessionCore& core = viewMan.getSessionCore();
    if (core.inSystemDrag || dnd.isTargetActive()) {
        core.inSystemDrag = false;
        core.reset();
    }
}

AM_DragDrop::Session& AM_LinuxDragDrop::session() {
    // Makes the handle on demand, so callers can use the result without a null check.
    if (viewMan.getDragSession() == nullptr) viewMan.beginDragSession(viewMan.getSessionCore());
    return *viewMan.getDragSession();
}

void AM_LinuxDragDrop::dndEnter(const std::vector<std::string>& paths) {
    AM_DragDrop::SessionCore& core = viewMan.getSessionCore();
    core.droppedHere = false;
    // startSystemDrag leaves the core in systemDrag, so an idle core means the drag began
    // elsewhere. This has to be read before the state is set below; dndPosition uses the flag
    // later.
    fromOutside = core.state == AM_DragDrop::SessionCore::idle;
    if (!fromOutside) return; // our own drag came back over the editor: its items stay
    core.reset();
    AM_Clipboard::PathList list(paths.begin(), paths.end());
    viewMan.dropClipboardItem(list, core.getClipboard().items);
    core.state = AM_DragDrop::SessionCore::systemDrag;
    viewMan.beginDragSession(core);
}

x11::DndAction AM_LinuxDragDrop::dndPosition(int32_t x, int32_t y, uint32_t modifiers,
                                             x11::DndAction requested) {
    AM_DragDrop::SessionCore& core = viewMan.getSessionCore();
    // An outside source tells its actions one at a time: each one asked for is allowed from then on.
    if (fromOutside) core.getClipboard().allowedOperations |= operationsOf(requested);
    const float scale = viewMan.getGuiScale();
    // The window origin is in pixels and comes off before the scale. With x 210, origin 10 and
    // scale 2 the pointer is at unit 100.
    core.pointerX = std::round((static_cast<float>(x) - viewMan.getWindowOriginX()) / scale);
    core.pointerY = std::round((static_cast<float>(y) - viewMan.getWindowOriginY()) / scale);
    core.modifiers = dragModifiers(modifiers);
    const int32_t operation = viewMan.handleDragOver(session());
    showDropDescription();
    return toAction(AM_DragDrop::toDropEffect(operation));
}

void AM_LinuxDragDrop::dndLeave() {
    AM_DragDrop::SessionCore& core = viewMan.getSessionCore();
    viewMan.handleDragEnd(session());
    // While our own drag runs, its items must outlast the leave, as the pointer may come back;
    // endSystemDrag does the reset then.
    if (!core.inSystemDrag) core.reset();
    clearDropDescription();
}

bool AM_LinuxDragDrop::dndDrop(x11::DndAction& performed) {
    AM_DragDrop::SessionCore& core = viewMan.getSessionCore();
    AM_DragDrop::Session& current = session();
    const bool taken = viewMan.handleDrop(current);
    // Taken before handleDragEnd, which forgets the answer.
    performed = taken ? toAction(AM_DragDrop::toDropEffect(core.answer.operation)) : x11::DndAction::none;
    if (taken) current.setDroppedHere(true);
    viewMan.handleDragEnd(current);
    // For our own drag the core waits for dndSourceFinished, which still needs the initiator and
    // droppedHere.
    if (!core.inSystemDrag) core.reset();
    clearDropDescription();
    return taken;
}

void AM_LinuxDragDrop::showDropDescription() {
    AM_DragDrop::SessionCore& core = viewMan.getSessionCore();
    if (!core.descriptionChanged) return;
    // Cleared so that further pointer moves with an unchanged answer send nothing.
    core.descriptionChanged = false;
    viewMan.sendAlongDisplayChain(kMessageDragText, core.answer.operation, &core.answer);
}

void AM_LinuxDragDrop::clearDropDescription() {
    viewMan.sendAlongDisplayChain(kMessageDragText, 0, nullptr);
    // Nothing is shown now: the next drag's first answer is news, whatever the last one said.
    viewMan.getSessionCore().descriptionChanged = true;
}

void AM_LinuxDragDrop::startSystemDrag() {
    AM_DragDrop::SessionCore& core = viewMan.getSessionCore();
    AM_Clipboard::Clipboard& clipboard = core.getClipboard();
    core.droppedHere = false;
    if (clipboard.initiator != nullptr) {
        // The initiator supplies its items before the loop below reads them, and its operations
        // replace those stored in the clipboard.
        clipboard.initiator->provideItems(clipboard);
        clipboard.allowedOperations = clipboard.initiator->getAllowedOperations();
    }
    offeredPaths.clear();
    for (const auto& item : clipboard.items) {
        if (item->getItemClass() != AM_Clipboard::kItemClassFile) continue;
        if (!item->isPromised()) {
            if (item->getPaths() != nullptr)
                offeredPaths.insert(offeredPaths.end(), item->getPaths()->begin(), item->getPaths()->end());
            continue;
        }
        // One folder serves all promised items of the drag and is made when the first turns up. If
        // that fails, the item is left out, the next promised one tries again, and plain files are
        // still offered.
        if (promisesFolder.empty()) promisesFolder = platform::makePrivateFolder("wendelgram-promises");
        if (promisesFolder.empty()) {
            AM_STD::debugPrint("ERROR: drag: the folder for promised files could not be made");
            continue;
        }
        if (AM_Clipboard::Promiser* promiser = item->getPromiser()) {
            const AM_Clipboard::PathList made = promiser->getPromisedPaths(*item, promisesFolder);
            offeredPaths.insert(offeredPaths.end(), made.begin(), made.end());
        }
    }
    // Set before startDrag: if the drag comes back over the editor, dndEnter must not find an idle
    // core, or it would replace the items.
    core.state = AM_DragDrop::SessionCore::systemDrag;
    core.inSystemDrag = true;
    std::vector<std::string> paths;
    for (const auto& path : offeredPaths)
        paths.push_back(path.string());
    const int32_t allowed = clipboard.allowedOperations;
    const bool move = (allowed & (AM_DragDrop::kOperationAny | AM_DragDrop::kOperationMove |
                                  AM_DragDrop::kOperationMoveLabel)) != 0;
    const bool copy = (allowed & (AM_DragDrop::kOperationCopy | AM_DragDrop::kOperationCopyLabel)) != 0;
    // A failed start ends at once with none, which removes the promised files and resets the core
    // without telling the initiator.
    if (!dnd.startDrag(paths, move, copy, true)) endSystemDrag(x11::DndAction::none);
}

void AM_LinuxDragDrop::dndSourceFinished(x11::DndAction performed) {
    endSystemDrag(performed);
}

void AM_LinuxDragDrop::endSystemDrag(x11::DndAction performed) {
    AM_DragDrop::SessionCore& core = viewMan.getSessionCore();
    AM_Clipboard::Clipboard& clipboard = core.getClipboard();
    // The initiator hears only of moves made without a promises folder. With one, offered paths
    // may lie in the folder removed below, so even a mix of plain and promised files reports
    // nothing. The call precedes the clean-up because it passes offeredPaths and droppedHere.
    if (performed == x11::DndAction::move && !offeredPaths.empty() && promisesFolder.empty() &&
        clipboard.initiator != nullptr)
        clipboard.initiator->finished(offeredPaths, core.droppedHere);
    platform::removeFolderTree(promisesFolder);
    promisesFolder.clear();
    offeredPaths.clear();
    core.droppedHere = false;
    core.inSystemDrag = false;
    core.reset();
}
