// The view manager's periodic tick and its paint pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "presets/library/ModulePresetList.h"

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
    complexParameterRefresh();
    // Values the host or the engine handed over since the last tick.
    bridge->applyExternalChanges();
    if (pendingSkinIndex >= 0) {
        const int32_t index = pendingSkinIndex;
        pendingSkinIndex = -1;
        finishLoading(index);
    }
    inTick = true;
    if (modulatorLightsRequested) {
        const bool force = modulatorLightsForced;
        modulatorLightsRequested = false;
        modulatorLightsForced = false;
        bridge->updateModulatorLights(force);
    }
    if (timerChainRebuildRequested) {
        rebuildTimerChain();
        timerChainRebuildRequested = false;
    }
    runTimerClients();
    tickWheelGesture();
    stepPendingPresets();
    if (timerChainHead != nullptr) timerChainHead->runTimerChain();
    draw();
    if (scaleReapplyCountdown > 0 && --scaleReapplyCountdown == 0) setGuiScale(guiScale);
    inTick = false;
}

// The engine names complex parameters whose data changed inside it by queueing their parameter records
// (ParamInfo) on "PCore"/"updCplx"; each read of that parameter takes one record out of the queue. The
// editor takes every queued record and keeps the last one's parameter, which it shows again on every tick,
// as a value that stays until the engine names another parameter. An idle tick, with no record queued,
// takes nothing.
void AM_ViewMan::complexParameterRefresh() {
    if (complexUpdateParam <= 0 || !bridge->hasEngine()) return;
    if (bridge->complexUpdateQueued()) takeComplexUpdates();
    if (complexUpdateId <= 0) return;
    const float value = bridge->getParameterValue(complexUpdateId, false);
    bridge->extern_setParameter(complexUpdateId, &value, false);
}

void AM_ViewMan::takeComplexUpdates() {
    for (int32_t n = 0; n < AM_ParaMan::kComplexUpdateSlots; ++n) {
        auto* const* queued = static_cast<void* const*>(bridge->getParameterRecord(complexUpdateParam));
        if (queued == nullptr || *queued == nullptr) break;
        // Only a record of this engine is taken: the queue's entries are compared, never read.
        const int32_t count = bridge->getNumInternalParameters();
        for (int32_t index = 1; index < count; ++index)
            if (bridge->getParameterInfo(index, false) == *queued) {
                complexUpdateId = index;
                break;
            }
    }
}

void AM_ViewMan::requestModulatorLights(int32_t force) {
    modulatorLightsRequested = true;
    modulatorLightsForced = modulatorLightsForced || force != 0;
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
    // A client that asked to leave in this tick's walk and is added again stays.
    std::erase(timerClientRemovals, client);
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

void AM_ViewMan::sendPresetListMessage(int32_t message, int32_t value, void* data) {
    if (AM_ViewControl* root = getRootControl()) root->sendMessage(0, message, value, data);
}

void AM_ViewMan::showPresetListMessageBox(const char* title, const char* text) {
    queueMessageBox(title, text, "OK");
}

const ProcessDescription* AM_ViewMan::getPresetLibraryIdentity() {
    return bridge != nullptr ? bridge->getProcessDescription() : nullptr;
}

std::optional<std::filesystem::path> AM_ViewMan::getPresetLibraryDataFolder() {
    if (!getPath(kPathScripts)) return std::nullopt;
    return SFindPluginDirectory(AM_FolderType::kData, 0, getPresetLibraryIdentity(), AM_LookupMode::kCreate);
}

std::optional<std::string> AM_ViewMan::getCoreText(const char* name) {
    const ParamInfo* info =
        bridge != nullptr && bridge->hasEngine() ? bridge->findParameter("PCore", name) : nullptr;
    if (info == nullptr || !(info->maxValue >= 1)) return std::nullopt;
    const auto* block = static_cast<const char*>(bridge->getParameterRecord(info->ParamID));
    if (block == nullptr) return std::string();
    // The block holds maxValue bytes and need not end in a zero.
    return std::string(block, strnlen(block, static_cast<std::size_t>(info->maxValue)));
}

bool AM_ViewMan::setCoreText(const char* name, const std::string& text) {
    const ParamInfo* info = bridge != nullptr ? bridge->findParameter("PCore", name) : nullptr;
    if (info == nullptr) return false;
    bridge->setStringParameter(info, text.c_str());
    return true;
}

void AM_ViewMan::beginPresetUndo() {
    beginUndo(new AM_ViewControl_StateUndo(this, "preset", getRootControl()));
}

std::vector<uint8_t> AM_ViewMan::getPresetListState(const char* listName) {
    return bridge != nullptr ? bridge->getModuleState(listName) : std::vector<uint8_t>();
}

void AM_ViewMan::setPresetListState(const char* listName, const std::vector<uint8_t>& state) {
    if (bridge == nullptr) return;
    bridge->setStateInfo(state, listName, 0);
    requestInterfaceUpdate();
}

void AM_ViewMan::sendInterComToEngine(const char* message) {
    if (bridge != nullptr) bridge->sendInterComMessage("AudioMan", message, "");
}

void AM_ViewMan::editorGainedFocus() {
    if (ModulePresetList* list = bridge != nullptr ? bridge->getModulePresetList("Presets") : nullptr)
        list->pollDatabase();
}

void AM_ViewMan::showModalMessageBox(std::unique_ptr<AM_View_IModalMessageBox> box) {
    if (box) messageBoxQueue.push_back(std::move(box));
}

void AM_ViewMan::rebuildTimerChain() {
    timerChainHead = nullptr;
    AM_ViewControl** tail = &timerChainHead;
    if (rootView != nullptr) AM_ViewControl::collectTimerChain(rootView, tail);
}

void AM_ViewMan::paint(const AM_Rect& area, bool overlaysInStrips) {
    AM_Context* context = getContext();
    if (context == nullptr || rootView == nullptr) return;
    const AM_Rect& e = paintExclusion;
    const bool excluded = e.width > 0 && area.x <= e.x + e.width && e.x <= area.x + area.width &&
                          area.y <= e.y + e.height && e.y <= area.y + area.height;
    if (!excluded) {
        const AM_Rect aligned = alignToDevicePixels(area, guiScale, rootView->getBounds());
        context->pushClip();
        context->setClipRect(&aligned);
        context->intersectClipRect(&aligned);
        if (!drawOverlays(aligned)) rootView->paintTree(context, aligned, true, true, true);
        paintOverlays(aligned, aligned);
        context->popClip();
        notePainted(aligned);
        return;
    }
    AM_Rect strips[4];
    const int32_t count = exclusionStrips(area, paintExclusion, strips);
    for (int32_t i = 0; i < count; ++i) {
        context->pushClip();
        context->intersectClipRect(&strips[i]);
        rootView->paintTree(context, strips[i], true, true, true);
        if (overlaysInStrips) paintOverlays(area, strips[i]);
        context->popClip();
        notePainted(strips[i]);
    }
}

bool AM_ViewMan::drawOverlays(const AM_Rect& area) {
    if (overlays.empty() || overlaySuspendCount > 0) return false;
    for (const AM_ViewControl* overlay : overlays)
        if ((overlay->getDrawBounds().touches(area) || (overlay->getEditFlags() & kEditMode) != 0) &&
            overlay->coversRect(area))
            return true;
    return false;
}

// Overlays whose drawing area meets `area` (or that are in edit mode) paint themselves within `clip`, above
// the tree; the drawing area, not the bounds: a patch cable reaches far beyond its socket.
void AM_ViewMan::paintOverlays(const AM_Rect& area, const AM_Rect& clip) {
    if (overlays.empty() || overlaySuspendCount > 0) return;
    AM_Context* context = getContext();
    // A copy: painting may change the list, which the next pass then shows.
    const std::vector<AM_ViewControl*> listed = overlays;
    for (AM_ViewControl* overlay : listed) {
        if (!overlay->getDrawBounds().touches(area) && (overlay->getEditFlags() & kEditMode) == 0) continue;
        context->intersectClipRect(&clip);
        overlay->drawOverlay(context, clip);
    }
}

// Records the device pixels (of the offscreen buffer) that `area` covers, for the window side.
void AM_ViewMan::notePainted(const AM_Rect& area) {
    // Aligned rectangles lie on whole device pixels up to float rounding, which the tolerance absorbs.
    constexpr float kTolerance = 0.001f;
    const float x = area.x - rootView->getBounds().x;
    const float y = area.y - rootView->getBounds().y;
    // Kept inside what a pixel map can hold before the conversion to integers.
    const auto pixel = [](float value) {
        const float limit = static_cast<float>(PixelMap::kMaxSide);
        return static_cast<int32_t>(std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, limit));
    };
    const AM_IntRect device{pixel(std::floor(x * guiScale + kTolerance)),
                            pixel(std::floor(y * guiScale + kTolerance)),
                            pixel(std::ceil((x + area.width) * guiScale - kTolerance)),
                            pixel(std::ceil((y + area.height) * guiScale - kTolerance))};
    if (device.width() > 0 && device.height() > 0) painted.push_back(device);
}

void AM_ViewMan::finishPass() {
    if (painted.empty()) return;
    presentPainted(painted);
    painted.clear();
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
        paint(area, false);
    context->endDraw();
    finishPass();
}

void AM_ViewMan::drawRect(const AM_Rect& area) {
    AM_Context* context = getContext();
    if (context == nullptr) return;
    context->beginDraw();
    paint(area, true);
    context->endDraw();
    finishPass();
}

void AM_ViewMan::redrawAll() {
    if (rootView != nullptr) drawRect(rootView->getBounds());
}
