// The view manager's periodic tick and its paint pass.
#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_Types.h"

void AM_ViewMan::timerTick() {
    if (inTick) return;
    if (bridge == nullptr) {
        AM_STD::debugPrint("Timer call when Interface is disconnected");
        return;
    }
    if (interfaceUpdatePending) {
        interfaceUpdatePending = false;
        bridge->refreshAllControls();
    }
    bridge->pollInterComMessages();
    showNextMessageBox();
    // Values the host or the engine handed over since the last tick.
    bridge->applyExternalChanges();
    inTick = true;
    if (timerChainRebuildRequested) {
        rebuildTimerChain();
        timerChainRebuildRequested = false;
    }
    runTimerClients();
    if (timerChainHead != nullptr) timerChainHead->runTimerChain();
    draw();
    inTick = false;
}

void AM_ViewMan::showNextMessageBox() {
    if (currentMessageBox && currentMessageBox->isFinished()) currentMessageBox.reset();
    if (currentMessageBox || messageBoxQueue.empty()) return;
    std::unique_ptr<AM_View_IModalMessageBox> box = std::move(messageBoxQueue.front());
    messageBoxQueue.pop_front();
    if (!box->init()) return;
    box->show();
    currentMessageBox = std::move(box);
}

void AM_ViewMan::runTimerClients() {
    timerClientsIterating = true;
    const std::size_t listed = timerClients.size();
    for (std::size_t i = 0; i < listed && i < timerClients.size(); ++i)
        if (!timerClients[i]->onTimer()) timerClientRemovals.push_back(timerClients[i]);
    timerClientsIterating = false;
    for (AM_TimerClient* client : timerClientRemovals)
        removeTimerClient(client);
    timerClientRemovals.clear();
}

void AM_ViewMan::addTimerClient(AM_TimerClient* client) {
    if (client == nullptr ||
        std::find(timerClients.begin(), timerClients.end(), client) != timerClients.end())
        return;
    timerClients.push_back(client);
}

void AM_ViewMan::removeTimerClient(AM_TimerClient* client) {
    const auto at = std::find(timerClients.begin(), timerClients.end(), client);
    if (at == timerClients.end()) return;
    if (timerClientsIterating) {
        timerClientRemovals.push_back(client);
        return;
    }
    timerClients.erase(at);
}

void AM_ViewMan::showModalMessageBox(std::unique_ptr<AM_View_IModalMessageBox> box) {
    if (box) messageBoxQueue.push_back(std::move(box));
}

void AM_ViewMan::rebuildTimerChain() {
    timerChainHead = nullptr;
    AM_ViewControl** tail = &timerChainHead;
    if (rootView != nullptr) AM_ViewControl::collectTimerChain(rootView, tail);
}

void AM_ViewMan::paint(const AM_Rect& area) {
    if (getContext() == nullptr || rootView == nullptr) return;
    const AM_Rect& e = paintExclusion;
    const bool excluded = e.width > 0 && area.x <= e.x + e.width && e.x <= area.x + area.width &&
                          area.y <= e.y + e.height && e.y <= area.y + area.height;
    if (!excluded) {
        paintAligned(alignToDevicePixels(area, guiScale, rootView->getBounds()));
        return;
    }
    AM_Rect strips[4];
    const int32_t count = exclusionStrips(area, paintExclusion, strips);
    for (int32_t i = 0; i < count; ++i)
        paintAligned(strips[i]);
}

void AM_ViewMan::paintAligned(const AM_Rect& area) {
    AM_Context* context = getContext();
    context->pushClip();
    context->setClipRect(&area);
    context->intersectClipRect(&area);
    rootView->paintTree(context, area, true, true, true);
    context->popClip();
}

void AM_ViewMan::setGuiScale(float scale) {
    if (!(scale > 0) || rootView == nullptr) return;
    guiScale = scale;
    const float w = std::floor(rootView->getBounds().width * scale);
    const float h = std::floor(rootView->getBounds().height * scale);
    if (AM_Context* context = getContext()) context->setScale(scale, w, h);
    objects.broadcast(nullptr, 0, kMessageGuiScaleChanged, 0, nullptr);
    redrawAll();
}

void AM_ViewMan::setWindowOrigin(float x, float y) {
    if (rootView != nullptr) {
        windowOriginX = x - rootView->getBounds().x;
        windowOriginY = y - rootView->getBounds().y;
    }
    if (AM_Context* context = getContext()) context->setDeviceOffset(x, y);
}

void AM_ViewMan::setInvalidationClip(const AM_Rect* clip) {
    dirtyRects.setClip(clip != nullptr ? *clip : AM_Rect{});
}

void AM_ViewMan::setPaintExclusionRect(const AM_Rect* area) {
    paintExclusion = area != nullptr ? *area : AM_Rect{};
}

void AM_ViewMan::draw() {
    if (absolutelyNoDrawing) return;
    AM_Context* context = getContext();
    AM_Rect area;
    if (context == nullptr) {
        // Without a context the recorded rectangles are dropped: nothing can show them.
        while (dirtyRects.takeNext(area)) {
        }
        return;
    }
    context->beginDraw();
    for (int32_t n = 0; n < AM_DirtyRects::kSlots && dirtyRects.takeNext(area); ++n)
        paint(area);
    context->endDraw();
}

void AM_ViewMan::drawRect(const AM_Rect& area) {
    AM_Context* context = getContext();
    if (context == nullptr) return;
    context->beginDraw();
    paint(area);
    context->endDraw();
}

void AM_ViewMan::redrawAll() {
    if (rootView != nullptr) drawRect(rootView->getBounds());
}
