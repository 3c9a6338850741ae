#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

// Periodic callbacks for objects that need housekeeping at a fixed interval (the engines' 50 ms idle
// timers). One process-wide service keeps the registered clients; in its own-thread mode one thread ticks
// every client when its time has come, otherwise whoever drives the service (a host's run loop, a test)
// calls tick. Every client is ticked under a lock of its own, so removing a client waits for a tick of it
// that is running and no tick starts afterwards.
namespace platform {

// What the service calls. [worker thread] The service's, or the thread that drives the service.
class TimerClient {
public:
    virtual void onTimer() = 0;

protected:
    ~TimerClient() = default;
};

class TimerService {
public:
    using Clock = std::chrono::steady_clock;
    using Id = uint32_t;

    enum class Mode {
        OwnThread, // the service's thread ticks the clients (the default)
        Driven,    // nobody ticks unless tick or tickAll is called
    };

    // The process-wide service, made on first use; it outlives the library's static objects, so that an
    // instance ended from a host's exit handler can still remove its client. [any thread]
    static TimerService& instance();

    TimerService() = default;
    // Stops the service's thread.
    ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    // Registers `client` to be ticked every `interval`, the first time one interval from now; returns its
    // identifier, never 0. The client must stay alive until it is removed. [any thread]
    Id add(TimerClient& client, std::chrono::milliseconds interval);
    // Removes a client. When its tick is running on another thread, waits until it has ended; called from
    // the client's own tick, it only marks the client removed. False for an unknown identifier. [any thread]
    bool remove(Id id);
    // Ticks `id` every `interval` from now on, the first time one interval from now. False for an unknown
    // identifier. [any thread]
    bool setInterval(Id id, std::chrono::milliseconds interval);
    // The client's work ran elsewhere at `now` (its owner's thread, which runs anyway): its next tick here
    // is one interval after `now`. The service's thread is not woken for it: sleeping until the earlier
    // time, it then finds nothing due and sleeps on. False for an unknown identifier. [any thread]
    bool postpone(Id id, Clock::time_point now);
    bool contains(Id id) const;
    int32_t count() const;

    // Switching to Driven stops the service's thread (after the tick it may be running); switching back
    // starts it again when clients are registered. [any thread] Not from a client's tick.
    void setMode(Mode mode);
    Mode getMode() const;

    // Ticks every client whose time has come at `now`, in the order of registration; a client that missed
    // several intervals is ticked once. Returns the number of clients ticked. [any thread]
    int32_t tick(Clock::time_point now);
    // Ticks every client once, due or not. [any thread]
    int32_t tickAll();

private:
    struct Entry;

    int32_t runDue(Clock::time_point now, bool all);
    void runEntry(Entry& entry);
    void startThreadLocked();
    void stopThread();
    void threadLoop();

    mutable std::mutex mutex; // guards everything below
    std::condition_variable wake;
    std::map<Id, std::shared_ptr<Entry>> entries;
    Id nextId = 1;
    Mode mode = Mode::OwnThread;
    std::thread thread;
    bool stopping = false;
};

} // namespace platform
