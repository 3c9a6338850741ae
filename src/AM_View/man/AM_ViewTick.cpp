// The view manager's periodic tick.
#include "AM_View/man/AM_ViewTick.h"

#include <algorithm>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"

AM_ViewTick::AM_ViewTick(AM_ViewMan& owner, AM_View_Interface* bridge) : owner(owner), bridge(bridge) {
    if (bridge == nullptr || !bridge->hasEngine()) return;
    if (const ParamInfo* update = bridge->findParameter("PCore", "updCplx"))
        complexUpdateParam = update->ParamID;
}

void AM_ViewTick::run() {
    if (inTick) return;
    if (bridge == nullptr) {
        AM_STD::debugPrint("Timer call when Interface is disconnected");
        return;
    }
    bool changed = interfaceUpdatePending || pendingSkinIndex >= 0 || timerChainRebuildRequested;
    if (interfaceUpdatePending) {
        interfaceUpdatePending = false;
        bridge->refreshAllControls();
    }
    bridge->pollInterComMessages();
    showNextMessageBox();
    complexParameterRefresh();
    // Values the host or the engine handed over since the last tick.
    changed = bridge->applyExternalChanges() || changed;
    if (pendingSkinIndex >= 0) {
        const int32_t index = pendingSkinIndex;
        pendingSkinIndex = -1;
        owner.finishLoading(index);
    }
    decideEnginePoll(changed);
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
    owner.getUserInput().tickWheelGesture();
    owner.getCommands().stepPendingPresets();
    if (timerChainHead != nullptr) timerChainHead->runTimerChain();
    owner.draw();
    if (scaleReapplyCountdown > 0 && --scaleReapplyCountdown == 0) owner.setGuiScale(owner.getGuiScale());
    inTick = false;
}

bool AM_ViewTick::isWanted() const {
    if (bridge == nullptr) return false;
    if (interfaceUpdatePending || pendingSkinIndex >= 0 || timerChainRebuildRequested ||
        modulatorLightsRequested || currentMessageBox || !messageBoxQueue.empty() ||
        scaleReapplyCountdown > 0 || complexUpdateId > 0)
        return true;
    if (!renderCountSeen || *renderCountSeen != bridge->getRenderCount() ||
        owner.getPaintPassCount() != paintPassesSeen || bridge->hasEngineNews())
        return true;
    for (const AM_TimerClient* client : timerClients)
        if (!client->isQuiet()) return true;
    for (const AM_ViewControl* control = timerChainHead; control != nullptr;
         control = control->getTimerNext())
        if (!control->isTimerQuiet()) return true;
    return false;
}

// The engine names complex parameters whose data changed inside it by queueing their parameter records
// (ParamInfo) on "PCore"/"updCplx"; each read of that parameter takes one record out of the queue. The
// editor takes every queued record and keeps the last one's parameter, which it shows again on every tick,
// as a value that stays until the engine names another parameter. An idle tick, with no record queued,
// takes nothing.
void AM_ViewTick::complexParameterRefresh() {
    if (complexUpdateParam <= 0 || !bridge->hasEngine()) return;
    if (bridge->complexUpdateQueued()) takeComplexUpdates();
    if (complexUpdateId <= 0) return;
    const float value = bridge->getParameterValue(complexUpdateId, false);
    bridge->extern_setParameter(complexUpdateId, &value, false);
}

void AM_ViewTick::takeComplexUpdates() {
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

// Meter levels and plots change only as the engine renders; a value set in the engine (a reset among
// them) names its parameter; a control shown or moved is painted. Without any of them since the previous
// tick a poll would find what the controls show already.
void AM_ViewTick::decideEnginePoll(bool changed) {
    const uint32_t rendered = bridge->getRenderCount();
    const int64_t passes = owner.getPaintPassCount();
    enginePollDue = changed || !renderCountSeen || *renderCountSeen != rendered || passes != paintPassesSeen;
    renderCountSeen = rendered;
    paintPassesSeen = passes;
}

void AM_ViewTick::requestModulatorLights(bool force) {
    modulatorLightsRequested = true;
    modulatorLightsForced = modulatorLightsForced || force;
}

void AM_ViewTick::showNextMessageBox() {
    if (currentMessageBox && currentMessageBox->isFinished()) currentMessageBox.reset();
    if (currentMessageBox || messageBoxQueue.empty()) return;
    std::unique_ptr<AM_View_IModalMessageBox> box = std::move(messageBoxQueue.front());
    messageBoxQueue.pop_front();
    if (!box->init()) return;
    box->show();
    currentMessageBox = std::move(box);
}

void AM_ViewTick::runTimerClients() {
    timerClientsIterating = true;
    const std::size_t listed = timerClients.size();
    for (std::size_t i = 0; i < listed && i < timerClients.size(); ++i)
        if (!timerClients[i]->onTimer()) timerClientRemovals.push_back(timerClients[i]);
    timerClientsIterating = false;
    for (AM_TimerClient* client : timerClientRemovals)
        removeTimerClient(client);
    timerClientRemovals.clear();
}

void AM_ViewTick::addTimerClient(AM_TimerClient* client) {
    // A client that asked to leave in this tick's walk and is added again stays.
    std::erase(timerClientRemovals, client);
    if (client == nullptr ||
        std::find(timerClients.begin(), timerClients.end(), client) != timerClients.end())
        return;
    timerClients.push_back(client);
}

void AM_ViewTick::removeTimerClient(AM_TimerClient* client) {
    const auto at = std::find(timerClients.begin(), timerClients.end(), client);
    if (at == timerClients.end()) return;
    if (timerClientsIterating) {
        timerClientRemovals.push_back(client);
        return;
    }
    timerClients.erase(at);
}

void AM_ViewTick::queueMessageBox(std::unique_ptr<AM_View_IModalMessageBox> box) {
    if (box) messageBoxQueue.push_back(std::move(box));
}

void AM_ViewTick::rebuildTimerChain() {
    timerChainHead = nullptr;
    AM_ViewControl** tail = &timerChainHead;
    if (AM_ViewControl* root = owner.getRootControl()) AM_ViewControl::collectTimerChain(root, tail);
}

void AM_ViewTick::forgetControl(const AM_ViewControl* control) {
    timerChainHead = nullptr;
    timerChainRebuildRequested = true;
    if (currentMessageBox) currentMessageBox->forgetControl(control);
    for (const auto& box : messageBoxQueue)
        box->forgetControl(control);
}
