#include "AM_View/host/AM_Linux_ViewMan.h"

#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_AGG_Context.h"

AM_Linux_ViewMan::AM_Linux_ViewMan(AM_View_Interface* bridge) : AM_AGG_ViewMan(bridge) {
    if (bridge != nullptr) bridge->connectViewMan(this);
}

AM_Linux_ViewMan::~AM_Linux_ViewMan() = default;

bool AM_Linux_ViewMan::inputMouseDown(AM_Point point, uint32_t modifiers, uint32_t timeMs) {
    modifierKeys = modifiers;
    AM_ViewControl* root = getRootControl();
    if (inputLocked || root == nullptr || tracked != nullptr) return false;
    AM_ViewControl* control = root->getControlInPoint(point, false, nullptr);
    const bool doubleClick = hasLastClick && point.x == lastClickPoint.x && point.y == lastClickPoint.y &&
                             timeMs - lastClickTime <= kDoubleClickMs;
    if (doubleClick) {
        hasLastClick = false;
        if (control != nullptr) control->handleDoubleClick(point, modifiers);
        return false;
    }
    hasLastClick = true;
    lastClickPoint = point;
    lastClickTime = timeMs;
    keyFocus = control;
    if (control == nullptr) return false;
    const ParamInfo* info = control->getNumPorts() > 0 ? control->getParamInfo(0) : nullptr;
    AM_View_Interface* bridge = getViewInterface();
    if (info != nullptr && bridge != nullptr && bridge->hostMouseDown(info->ParamID, modifiers)) return false;
    if (!control->handleMouseDown(point, modifiers)) return false;
    tracked = control;
    return true;
}

void AM_Linux_ViewMan::inputMouseMove(AM_Point point) {
    if (tracked != nullptr && !inputLocked) tracked->handleMouseDrag(0, point);
}

void AM_Linux_ViewMan::inputMouseUp(AM_Point point) {
    AM_ViewControl* control = tracked;
    tracked = nullptr;
    if (control == nullptr) return;
    control->handleMouseUp(point);
    endUndo();
}

void AM_Linux_ViewMan::inputMouseWheel(AM_Point point, uint32_t modifiers, float step) {
    modifierKeys = modifiers;
    AM_ViewControl* root = getRootControl();
    if (inputLocked || root == nullptr) return;
    AM_ViewControl* control = root->getControlInPoint(point, false, nullptr);
    if (control == nullptr || !control->handlesWheel()) return;
    control->beginWheel();
    control->mouseWheel(0, step);
    control->endWheel();
}

bool AM_Linux_ViewMan::inputKeyDown(int32_t code, uint32_t modifiers) {
    modifierKeys = modifiers;
    if (inputLocked || code == 0 || keyFocus == nullptr) return false;
    return keyFocus->handleKey(code, modifiers);
}

void AM_Linux_ViewMan::controlDestroyed(AM_ViewControl* control) {
    if (tracked == control) tracked = nullptr;
    if (keyFocus == control) keyFocus = nullptr;
    AM_AGG_ViewMan::controlDestroyed(control);
}

AM_ModalSession* AM_Linux_ViewMan::beginModalSession(std::unique_ptr<AM_ModalSession> session) {
    inputLocked = true;
    modalSession = std::move(session);
    return modalSession.get();
}

void AM_Linux_ViewMan::endModalSession() {
    inputLocked = false;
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

void AM_Linux_ViewMan::areaPainted(const AM_Rect& area) {
    const AM_AGG_Context* context = getOffscreenContext();
    if (context == nullptr) return;
    const float scale = getGuiScale();
    AM_IntRect r{static_cast<int32_t>(std::floor(area.x * scale)),
                 static_cast<int32_t>(std::floor(area.y * scale)),
                 static_cast<int32_t>(std::ceil((area.x + area.width) * scale)),
                 static_cast<int32_t>(std::ceil((area.y + area.height) * scale))};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, context->getBufferWidth());
    r.bottom = std::min(r.bottom, context->getBufferHeight());
    if (r.width() < 1 || r.height() < 1) return;
    ++paintCount;
    painted.push_back(r);
}

void AM_Linux_ViewMan::takePaintedRects(std::vector<AM_IntRect>& out) {
    out.swap(painted);
    painted.clear();
}
