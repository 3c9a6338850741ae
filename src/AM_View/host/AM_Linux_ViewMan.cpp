#include "AM_View/host/AM_Linux_ViewMan.h"

#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_AGG_Context.h"

AM_Linux_ViewMan::AM_Linux_ViewMan(AM_View_Interface* bridge) : AM_AGG_ViewMan(bridge) {
    if (bridge != nullptr) bridge->connectViewMan(this);
    // Double clicks are timed by the events themselves, not by when the window gets round to them.
    setClock([this] { return static_cast<uint64_t>(eventTimeMs); });
}

AM_Linux_ViewMan::~AM_Linux_ViewMan() = default;

bool AM_Linux_ViewMan::inputMouseDown(AM_Point point, uint32_t modifiers, uint32_t timeMs) {
    modifierKeys = modifiers;
    eventTimeMs = timeMs;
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
    return handleKeyEvent(code, modifiers);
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

void AM_Linux_ViewMan::publishPresetName() {
    AM_View_Interface* bridge = getViewInterface();
    AM_ViewControl* root = getRootControl();
    if (bridge == nullptr || root == nullptr) return;
    const ModulePresetList* list = bridge->getModulePresetList("Presets");
    if (list == nullptr) return;
    AM_ViewControl* head = nullptr;
    AM_ViewControl** tail = &head;
    AM_ViewControl::collectDisplayChain(root, tail);
    std::string name = list->getCurrentPresetName();
    for (AM_ViewControl* control = head; control != nullptr; control = control->getDisplayNext())
        control->receiveMessage(nullptr, kMessagePresetName, 0, name.data());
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
