#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// The engine parameter that one thread (the audio thread, or the host's user-interface thread) is setting
// for the host right now, and that thread. The engine
// tells its change listener of every value set, on the thread that sets it, whoever asked for the set: a
// listener that finds the mark knows the report is the host's own automation coming back, and leaves it out
// of the host's output. Only the thread that set the mark ever finds it, so a set of the same parameter on
// another thread at the same moment (the host's user-interface thread, the idle timer) is never taken for
// the host's; nor is the plug-in's own set on this thread outside the mark (a MIDI assignment, a program).
//
// Both fields are relaxed atomics: a thread compares the stored thread with its own id, which matches only
// on the thread that stored it, and that thread sees its own stores in order.
class AM_VST3_HostChangeMark {
public:
    // Marks internal parameter `index` as set for the host by the calling thread until the scope ends.
    // Scopes do not nest. [one thread] A second thread setting the same mark at
    // once can only make a host change go unrecognised (reported back), never hide one of ours.
    class [[nodiscard]] Scope {
    public:
        Scope(AM_VST3_HostChangeMark& mark, int32_t index) : mark(mark) {
            mark.index.store(index, std::memory_order_relaxed);
            mark.thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~Scope() { mark.thread.store(std::thread::id{}, std::memory_order_relaxed); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        AM_VST3_HostChangeMark& mark;
    };

    // True when the calling thread is inside a scope for internal parameter `index`. [any thread]
    bool isHostChange(int32_t index) const {
        return thread.load(std::memory_order_relaxed) == std::this_thread::get_id() &&
               this->index.load(std::memory_order_relaxed) == index;
    }

private:
    static_assert(std::atomic<std::thread::id>::is_always_lock_free,
                  "the audio thread never waits for a lock");

    std::atomic<std::thread::id> thread{};
    std::atomic<int32_t> index{-1};
};
