#include "platform/posix/TemporaryFileCleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace platform {
namespace {

// A handful of outputs per process: the render tool writes at most two files at once.
constexpr int kSlots = 8;
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Static storage only: the handler may neither allocate nor lock. `used` is set after the path is complete
// and cleared before the path is reused.
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flags");

std::array<Slot, kSlots> slots;

extern "C" void removeTemporariesAndDie(int signal) {
    for (Slot& slot : slots)
        if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

} // namespace

void installTemporaryFileCleanup() {
    for (const int signal : kFatalSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndDie;
        sigfillset(&action.sa_mask); // one handler at a time: a second signal waits until the first is done
        ::sigaction(signal, &action, nullptr);
    }
}

int rememberTemporaryFile(const std::filesystem::path& path) noexcept {
    const std::string& text = path.native();
    if (text.size() >= PATH_MAX) return -1;
    for (int index = 0; index < kSlots; ++index) {
        Slot& slot = slots[static_cast<std::size_t>(index)];
        if (slot.used.load(std::memory_order_relaxed)) continue;
        std::memcpy(slot.path, text.c_str(), text.size() + 1);
        slot.used.store(true, std::memory_order_release);
        return index;
    }
    return -1;
}

void forgetTemporaryFile(int slot) noexcept {
    if (slot >= 0 && slot < kSlots) slots[static_cast<std::size_t>(slot)].used.store(false);
}

} // namespace platform
