#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <utility>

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
        const Held held = current;
        if (held.entry != nullptr && held.generation == generation.load(std::memory_order_acquire))
            return held.entry->value;
        return make();
    }

private:
    struct Entry {
        T value{};
        Entry* previous = nullptr;
        Entry* next = nullptr;
    };
    // What a thread holds: its T, valid while the generation is the current one.
    struct Held {
        Entry* entry = nullptr;
        unsigned generation = 0;
    };

    // Takes every T still held when the library's statics go, and the key with them: a thread ending after
    // an unload must not call into the unloaded code.
    struct Release {
        ~Release() {
            const std::lock_guard lock(mutex);
            generation.fetch_add(1, std::memory_order_release);
            if (std::exchange(keyMade, false)) pthread_key_delete(key);
            while (Entry* entry = entries) {
                entries = entry->next;
                delete entry;
            }
        }
    };

    static T& make() {
        const std::lock_guard lock(mutex);
        static const Release release;
        auto* entry = new Entry;
        entry->next = entries;
        if (entries != nullptr) entries->previous = entry;
        entries = entry;
        // Without a key (the process's limit is shared with every other library) the T stays until the
        // library goes, however early its thread ends.
        if (!keyMade) keyMade = pthread_key_create(&key, &threadEnded) == 0;
        if (keyMade) pthread_setspecific(key, entry);
        current = {entry, generation.load(std::memory_order_relaxed)};
        return entry->value;
    }

    static void threadEnded(void* held) {
        auto* entry = static_cast<Entry*>(held);
        const std::lock_guard lock(mutex);
        if (entry->previous != nullptr) entry->previous->next = entry->next;
        if (entry->next != nullptr) entry->next->previous = entry->previous;
        if (entries == entry) entries = entry->next;
        delete entry;
    }

    // All trivially destructible, so they stay usable through the static destruction and pin nothing.
    static inline thread_local constinit Held current{};
    static inline constinit std::atomic<unsigned> generation{0};
    static inline constinit std::mutex mutex{};
    static inline constinit pthread_key_t key{};
    static inline constinit bool keyMade = false;
    static inline constinit Entry* entries = nullptr;
};

} // namespace platform
