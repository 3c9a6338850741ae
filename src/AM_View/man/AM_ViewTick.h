#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "AM_View/man/AM_TimerClient.h"

class AM_View_Interface;
class AM_ViewControl;
class AM_ViewMan;

// One editor's tick, every 25 ms from the editor window: it refreshes the controls when asked, brings in the
// engine's messages and its complex updates, shows the queued message boxes one at a time, shows the values
// handed over by the host, switches to a chosen skin, lights the modulators, runs the timer clients and the
// control timers' chain (whose polls of meter levels and plots wait for a block rendered or a value set),
// steps the wheel gesture and the preset steps, paints what was invalidated and applies the GUI scale once
// more a few ticks after construction. It acts through its owner (the skin loader, the input, the commands,
// the paint pass). [GUI thread]
class AM_ViewTick {
public:
    // Ticks after construction until the GUI scale is applied once more, when the host window has its final
    // size.
    static constexpr int32_t kScaleReapplyTicks = 5;

    // `owner` holds this and outlives it; `bridge` (may be null) is the owner's link to the engine. With an
    // engine, its complex-update queue ("PCore"/"updCplx") is found here.
    AM_ViewTick(AM_ViewMan& owner, AM_View_Interface* bridge);
    AM_ViewTick(const AM_ViewTick&) = delete;
    AM_ViewTick& operator=(const AM_ViewTick&) = delete;

    // One tick; a tick entered within a tick does nothing, and without a bridge the tick only logs.
    void run();
    // Whether a tick is running.
    bool isRunning() const { return inTick; }
    // Whether the next tick has anything to do: a request of its own, a message box, a parameter re-sent on
    // every tick, a block rendered or a paint since the last tick (the engine poll's reasons), news of the
    // engine, a timer client or a control timer that is not quiet. False without a bridge.
    bool isWanted() const;

    // ---- What the next tick does
    bool isInterfaceUpdatePending() const { return interfaceUpdatePending; }
    void requestInterfaceUpdate() { interfaceUpdatePending = true; }
    // The next tick shows the modulators' activity (all of it when any request asked with `force`).
    void requestModulatorLights(bool force);
    // A skin's setup is being applied over several ticks (index 0 or more); the next tick switches to it.
    void setPendingSkinIndex(int32_t index) { pendingSkinIndex = index; }
    bool isSkinPending() const { return pendingSkinIndex >= 0; }

    // ---- Polling the engine (AM_ViewControlHost::isEnginePollDue), decided as each tick begins
    bool isEnginePollDue() const { return enginePollDue; }

    // ---- The control timers' chain, collected from the owner's root control
    void requestTimerChainRebuild() { timerChainRebuildRequested = true; }
    void rebuildTimerChain();

    // ---- Timer clients
    // Appends `client` unless it is listed; a removal of it that waits for the pass to end is dropped.
    void addTimerClient(AM_TimerClient* client);
    // Removes `client`; during the clients' pass the removal waits for the pass to end.
    void removeTimerClient(AM_TimerClient* client);

    // ---- Message boxes
    // Queues `box`; the tick shows one box at a time, in order.
    void queueMessageBox(std::unique_ptr<AM_View_IModalMessageBox> box);
    // The box shown and not yet dropped, or null.
    AM_View_IModalMessageBox* getCurrentMessageBox() const { return currentMessageBox.get(); }

    // `control` goes: the chain, which may hold it, is built again before the next timers run, and the
    // message boxes let go of it.
    void forgetControl(const AM_ViewControl* control);

private:
    void showNextMessageBox();
    void complexParameterRefresh();
    // Takes every queued record, keeping the last one's parameter.
    void takeComplexUpdates();
    void runTimerClients();
    // `changed`: the tick refreshed the controls, switched skins or showed values set in the engine.
    void decideEnginePoll(bool changed);

    AM_ViewMan& owner;
    AM_View_Interface* bridge;
    bool inTick = false;
    bool interfaceUpdatePending = false;
    int32_t complexUpdateParam = 0;
    // The parameter last named by the engine's complex-update queue, re-sent on every tick.
    int32_t complexUpdateId = 0;
    bool modulatorLightsRequested = false;
    bool modulatorLightsForced = false;
    int32_t scaleReapplyCountdown = kScaleReapplyTicks;
    int32_t pendingSkinIndex = -1;
    bool timerChainRebuildRequested = false;
    bool enginePollDue = true;
    // The engine's render count and the owner's paint passes as the previous tick saw them; none before
    // the first tick, which polls.
    std::optional<uint32_t> renderCountSeen;
    int64_t paintPassesSeen = 0;
    AM_ViewControl* timerChainHead = nullptr;
    std::vector<AM_TimerClient*> timerClients;
    std::vector<AM_TimerClient*> timerClientRemovals;
    bool timerClientsIterating = false;
    std::deque<std::unique_ptr<AM_View_IModalMessageBox>> messageBoxQueue;
    std::unique_ptr<AM_View_IModalMessageBox> currentMessageBox;
};
