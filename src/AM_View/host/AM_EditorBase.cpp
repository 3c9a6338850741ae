/*
 * Runs one editor's life over a bridge. The view manager is built first, so the size can be asked
 * for before a parent window exists; opening then fixes the scale, lets the view manager paint and
 * creates the window at the scaled size. The window holds a raw pointer to the view manager and
 * must go first. Idle calls serve the window, then the engine through the bridge.
 */
#include "AM_View/host/AM_EditorBase.h"

#include <cmath>
#include <utility>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"

void AM_EditorBase::prepare(AM_View_Interface* bridge) {
    if (viewMan) return;
    viewMan = std::make_unique<AM_Linux_ViewMan>(bridge);
    viewMan->useDataFolderSkin();
    viewMan->initialize(AM_Rect{0, 0, kDefaultWidth, kDefaultHeight});
    const AM_Rect& bounds = viewMan->getRootControl()->getBounds();
    guiWidth = bounds.width;
    guiHeight = bounds.height;
}

bool AM_EditorBase::open(unsigned long parent, AM_View_Interface* bridge) {
    // A view manager prepared for the same bridge is kept; an open window or another bridge forces
    // a full close, after which prepare builds anew.
    if (window || (viewMan && viewMan->getViewInterface() != bridge)) close();
    prepare(bridge);
    contentScale = openingScale();
    // The buffer takes the window's bounds (which clears it) before the scale, whose change paints the
    // whole editor: the first frame is painted once.
    viewMan->applyWindowBounds();
    viewMan->setGuiScale(contentScale);
    // A GUI scale chosen in the editor's menu sizes the window as the host's content scale does.
    viewMan->setGuiScaleListener([this](float scale) {
        // The scale is stored before the listener runs, so a getSize call from it already gives
        // the new size.
        resizeToScale(scale);
        if (resizeListener) resizeListener();
    });
    int32_t width = 0, height = 0;
    getSize(width, height);
    window = AM_WindowsWindow::create(width, height, parent, viewMan.get());
    if (!window) {
        AM_STD::debugPrint("AM_EditorBase::open: no X display or no parent window");
        close();
        return false;
    }
    viewMan->publishPresetName();
    window->idle();
    idleBridge = bridge;
    if (idleBridge != nullptr) idleBridge->beginEditorIdle();
    return true;
}

void AM_EditorBase::close() {
    // The pointer is cleared before the call, so each beginEditorIdle is ended once, however often
    // close runs.
    if (idleBridge != nullptr) std::exchange(idleBridge, nullptr)->endEditorIdle();
    window.reset();
    if (!viewMan) return;
    if (AM_View_Interface* bridge = viewMan->getViewInterface()) {
        bridge->endOpenGestures();
        bridge->clearPresetLists();
    }
    viewMan.reset();
}

void AM_EditorBase::idle() {
    if (!window) return;
    window->idle();
    if (idleBridge != nullptr) idleBridge->idleFromEditor();
}

void AM_EditorBase::processEvents() {
    if (window) window->processEvents();
}

bool AM_EditorBase::keyDown(int32_t code, uint32_t modifiers) {
    return viewMan && window && code != 0 && viewMan->inputKeyDown(code, modifiers);
}

bool AM_EditorBase::setContentScale(float scale) {
    // The negated comparison also refuses NaN.
    if (!(scale > 0) || !std::isfinite(scale) || scale == contentScale) return false;
    contentScale = scale;
    if (!viewMan || !window) return true;
    viewMan->setGuiScale(scale);
    resizeToScale(scale);
    return true;
}

void AM_EditorBase::resizeToScale(float scale) {
    contentScale = scale;
    if (!window) return;
    int32_t width = 0, height = 0;
    getSize(width, height);
    window->setSize(width, height);
}

float AM_EditorBase::openingScale() const {
    // With a stored GUI scale of 1.5 and a content scale of 1, a 1200 by 600 skin opens at 1800 by
    // 900.
    return contentScale == 1 && viewMan && !window ? viewMan->getGuiScale() : contentScale;
}

void AM_EditorBase::getSize(int32_t& width, int32_t& height) const {
    const float scale = openingScale();
    width = static_cast<int32_t>(std::floor(guiWidth * scale));
    height = static_cast<int32_t>(std::floor(guiHeight * scale));
}
