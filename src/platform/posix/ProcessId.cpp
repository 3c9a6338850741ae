/*
 * Gives the process id and tells a forked child by a flag set there after fork.
 */
#include "platform/posix/ProcessId.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace platform {

int32_t currentProcessId() {
    return static_cast<int32_t>(getpid());
}

namespace {

std::atomic<bool> forkedChild{false};

void noteForkedChild() {
    forkedChild.store(true);
}

} // namespace

bool isForkedChild() {
    // Static, so the handler is registered once, even with concurrent first calls.
    static const bool watching = ::pthread_atfork(nullptr, nullptr, noteForkedChild) == 0;
    static_cast<void>(watching);
    return forkedChild.load();
}

} // namespace platform
