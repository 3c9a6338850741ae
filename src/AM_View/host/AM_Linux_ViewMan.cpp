#include "AM_View/host/AM_Linux_ViewMan.h"

#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/host/AM_PopupMenu.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11PopupWindows.h"
#include "presets/library/ModulePresetList.h"

namespace {

// One clipboard for every editor of the process: a text copied in one editor pastes in another without a
// request to the server, which this thread would have to answer while it waits for the answer.
std::shared_ptr<x11::X11Clipboard> sharedClipboard() {
    static std::weak_ptr<x11::X11Clipboard> shared;
    std::shared_ptr<x11::X11Clipboard> clipboard = shared.lock();
    if (clipboard) return clipboard;
    clipboard = x11::X11Clipboard::open();
    shared = clipboard;
    return clipboard;
}

} // namespace

AM_Linux_ViewMan::AM_Linux_ViewMan(AM_View_Interface* bridge) : AM_AGG_ViewMan(bridge) {
    if (bridge != nullptr) bridge->connectViewMan(this);
    // Double clicks are timed by the events themselves, not by when the window gets round to them.
    setClock([this] { return static_cast<uint64_t>(eventTimeMs); });
}

AM_Linux_ViewMan::~AM_Linux_ViewMan() = default;

bool AM_Linux_ViewMan::inputMouseDown(AM_Point point, uint32_t modifiers, uint32_t timeMs) {
    modifierKeys = modifiers;
    eventTimeMs = timeMs;
    if (modalSession) {
        // The session works in editor pixels, as the controls do.
        const float scale = getGuiScale() > 0 ? getGuiScale() : 1.0f;
        modalSession->mouseDown(
            {(point.x - getWindowOriginX()) / scale, (point.y - getWindowOriginY()) / scale}, modifiers);
        return false;
    }
    noteMouseDown(point);
    return handleMouseDown(point, modifiers);
}

void AM_Linux_ViewMan::inputMouseMove(AM_Point point) {
    if (!isTracking()) {
        handleMouseHover(point);
        return;
    }
    maybeStartSystemDrag(point);
    handleMouseDrag(point);
}

void AM_Linux_ViewMan::inputMouseUp(AM_Point point) {
    handleMouseUp(point);
    // The press that armed items ended without a system drag.
    if (sessionCore.state == AM_DragDrop::SessionCore::offered && !sessionCore.inSystemDrag)
        sessionCore.reset();
}

void AM_Linux_ViewMan::inputMouseWheel(AM_Point point, uint32_t modifiers, float step) {
    modifierKeys = modifiers;
    if (step == 0.0f) return;
    handleMouseWheel(point, modifiers, step > 0.0f ? 1 : -1);
}

bool AM_Linux_ViewMan::inputKeyDown(int32_t code, uint32_t modifiers) {
    modifierKeys = modifiers;
    if (code == 0) return false;
    if (modalSession && modalSession->keyDown(code, modifiers)) return true;
    return handleKeyEvent(code, modifiers);
}

bool AM_Linux_ViewMan::inputText(const char* text) {
    return modalSession && text != nullptr && modalSession->typeText(text);
}

void AM_Linux_ViewMan::timerTick() {
    AM_AGG_ViewMan::timerTick();
    // A receiver that finished its task in this tick's timer walk goes now that the walk is over.
    retiredReceiver.reset();
    AM_ArchiveReceiver::finishOrphanedTasks();
    finishModalSession();
}

bool AM_Linux_ViewMan::isTickWanted() const {
    return AM_AGG_ViewMan::isTickWanted() || modalSession || retiredReceiver ||
           AM_ArchiveReceiver::hasOrphanedTasks();
}

// The session goes before its answer is handed over, so that the caller continues with the editor unlocked
// and may open the next session.
void AM_Linux_ViewMan::finishModalSession() {
    if (!modalSession || !modalSession->isDone()) return;
    std::unique_ptr<AM_ModalSession> done = std::move(modalSession);
    setInputLocked(false);
    setModalInputState(0);
    done->finish();
}

AM_ModalSession* AM_Linux_ViewMan::beginModalSession(std::unique_ptr<AM_ModalSession> session) {
    setInputLocked(true);
    modalSession = std::move(session);
    return modalSession.get();
}

void AM_Linux_ViewMan::endModalSession() {
    setInputLocked(false);
    modalSession.reset();
}

void AM_Linux_ViewMan::attachWindow(unsigned long window) {
    shownWindow = window;
    if (window == 0) openPopup.reset();
    // A shown editor keeps the process's clipboard, and with it a copy made in an editor closed since.
    if (window != 0 && !clipboard) clipboard = sharedClipboard();
}

void AM_Linux_ViewMan::showPopupMenu(int32_t, int32_t) {
    openPopup.reset();
    if (shownWindow == 0) return;
    openPopup =
        AM_PopupMenu::open(getMenuTable(), modifierKeys, getGuiScale(), AM_PopupMenu::paletteOf(*this));
}

bool AM_Linux_ViewMan::getPaneMenuWorkArea(AM_Rect& area) const {
    if (shownWindow == 0) return false;
    const std::unique_ptr<x11::X11PopupWindows> server = x11::X11PopupWindows::open();
    if (!server) return false;
    const x11::X11Rect work = server->getWorkArea();
    area = {static_cast<float>(work.x), static_cast<float>(work.y), static_cast<float>(work.width),
            static_cast<float>(work.height)};
    return true;
}

void AM_Linux_ViewMan::closePopupMenu() {
    if (!openPopup) return;
    openPopup.reset();
    endMenu();
}

void AM_Linux_ViewMan::processWindowSystemEvents() {
    if (clipboard) clipboard->processEvents();
    if (!openPopup) return;
    const AM_PopupMenu::Outcome outcome = openPopup->process();
    if (outcome == AM_PopupMenu::Outcome::open) return;
    const int32_t chosen = openPopup->getChosenEntry();
    openPopup.reset();
    const AM_MenuEntry* entry = getMenuTable().getEntry(chosen);
    if (outcome == AM_PopupMenu::Outcome::chosen && entry != nullptr) {
        // Entries of a kept menu carry tags as targets; the others carry the control that handles them.
        // The tag the menu began with (the table's first entry) tells a control which of its menus it was.
        AM_ViewControl* control =
            getKeptMenu() != nullptr ? nullptr : static_cast<AM_ViewControl*>(entry->target);
        const AM_MenuEntry* head = getMenuTable().getEntry(0);
        handleMenuCommand(control, chosen, head != nullptr ? head->value : 0, 0, entry);
    }
    // A command may have opened the next menu: its table stays.
    if (!openPopup) endMenu();
}

bool AM_Linux_ViewMan::getClipboardText(std::string& text) {
    if (!clipboard) clipboard = sharedClipboard();
    return clipboard && clipboard->getText(text);
}

bool AM_Linux_ViewMan::setClipboardText(const char* text) {
    if (text == nullptr) return false;
    if (!clipboard) clipboard = sharedClipboard();
    return clipboard && clipboard->setText(text);
}

void AM_Linux_ViewMan::publishPresetName() {
    AM_View_Interface* bridge = getViewInterface();
    AM_ViewControl* root = getRootControl();
    if (bridge == nullptr || root == nullptr) return;
    const ModulePresetList* list = bridge->getModulePresetList("Presets");
    if (list == nullptr) return;
    std::string name = list->getCurrentPresetName();
    sendAlongDisplayChain(AM_PresetListMessage::kCurrentPresetName, 0, name.data());
}

void AM_Linux_ViewMan::presentPainted(const std::vector<AM_IntRect>& rects) {
    AM_AGG_ViewMan::presentPainted(rects);
    paintCount += static_cast<int64_t>(rects.size());
    painted.insert(painted.end(), rects.begin(), rects.end());
}

void AM_Linux_ViewMan::takePaintedRects(std::vector<AM_IntRect>& out) {
    out.swap(painted);
    painted.clear();
}
