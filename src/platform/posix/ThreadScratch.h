#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>

// Work memory of type T, one per thread that asks for it: made on the thread's first call and reused from
// call to call, so that two threads never share it.
//
// Not a thread_local object with a destructor: the C library keeps a loaded library in memory as long as
// a thread that made such an object lives (its destructor must still run), and a host's GUI thread lives
// as long as the host. A plug-in that had drawn once would then never unload: a host that unloads it and
// loads it again (updated, or from another folder) would get the old library back, with its statics and
// the folder it was first loaded from. Here a thread's T goes when the thread ends, and the library's
// static destruction (at unload, or at the process's exit) takes the T of threads still running; asked for
// after that, a T is made anew and left to the process's end. [any thread]
namespace platform {

template <class T> class ThreadScratch {
public:
    // The calling thread's T.
    static T& mine() {
        if (keyMade.load(std::memory_order_acquire))
            if (void* held = pthread_getspecific(key)) return static_cast<Entry*>(held)->value;
        return make();
    }

private:
    struct Entry {
        T value{};
        Entry* previous = nullptr;
        Entry* next = nullptr;
    };

    // Takes every T still held when the library's statics go, and the key with them: a thread ending after
    // an unload must not call into the unloaded code.
    struct Release {
        ~Release() {
            const std::lock_guard lock(mutex);
            if (keyMade.exchange(false)) pthread_key_delete(key);
            while (Entry* entry = entries) {
                entries = entry->next;
                delete entry;
            }
            sharedEntry = nullptr;
        }
    };

    static T& make() {
        const std::lock_guard lock(mutex);
        static const Release release;
        if (!keyMade.load(std::memory_order_relaxed)) {
            // Out of keys (the process's limit is shared with every other library): one T for all threads.
            if (pthread_key_create(&key, &threadEnded) != 0) return shared().value;
            keyMade.store(true, std::memory_order_release);
        }
        auto* entry = new Entry;
        link(entry);
        pthread_setspecific(key, entry);
        return entry->value;
    }

    static Entry& shared() {
        if (sharedEntry == nullptr) link(sharedEntry = new Entry);
        return *sharedEntry;
    }

    static void link(Entry* entry) {
        entry->next = entries;
        if (entries != nullptr) entries->previous = entry;
        entries = entry;
    }

    static void threadEnded(void* held) {
        auto* entry = static_cast<Entry*>(held);
        const std::lock_guard lock(mutex);
        if (entry->previous != nullptr) entry->previous->next = entry->next;
        if (entry->next != nullptr) entry->next->previous = entry->previous;
        if (entries == entry) entries = entry->next;
        delete entry;
    }

    // All trivially destructible, so they stay usable through the static destruction.
    static inline constinit pthread_key_t key{};
    static inline constinit std::atomic<bool> keyMade{false};
    static inline constinit std::mutex mutex{};
    static inline constinit Entry* entries = nullptr;
    static inline constinit Entry* sharedEntry = nullptr;
};

} // namespace platform
