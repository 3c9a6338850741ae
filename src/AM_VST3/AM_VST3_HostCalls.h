#pragma once

#include <atomic>
#include <cstdint>

#include "platform/vst3/Vst3Component.h"

// Restart requests on their way to the host. A VST3 host expects restartComponent on its user-interface
// thread, but the engine raises the reasons on its idle timer's thread, on the audio thread or inside a state
// load. request only collects the flags (lock-free, from any thread); deliver sends everything collected so
// far in one call from the thread the host expects.
class AM_VST3_HostCalls {
public:
    // Adds restart flags (vst3::RestartFlags). [any thread]
    void request(int32_t flags) { pending.fetch_or(flags, std::memory_order_acq_rel); }
    // The flags waiting to be sent. [any thread]
    int32_t pendingFlags() const { return pending.load(std::memory_order_acquire); }
    // Sends the collected flags to `handler` once and clears them; without a handler they keep waiting. The
    // flags are taken before the call, so a host that calls back into the plug-in from restartComponent finds
    // nothing left to send. [GUI thread]
    void deliver(vst3::IComponentHandler* handler) {
        if (handler == nullptr || pending.load(std::memory_order_acquire) == 0) return;
        const int32_t flags = pending.exchange(0, std::memory_order_acq_rel);
        if (flags != 0) handler->restartComponent(flags);
    }

private:
    std::atomic<int32_t> pending{0};
};
