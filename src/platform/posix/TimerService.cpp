/*
 * Keeps timer clients in a map and ticks those that are due, either from its own thread or from
 * the caller of tick or tickAll. Both ways meet in runDue, which picks entries under the service's
 * mutex and then calls the clients with only each entry's own lock held. The thread sleeps until
 * the earliest due time and is woken when a timer is added or its interval changes, or when it
 * must stop.
 */
#include "platform/posix/TimerService.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/posix/DebugOutput.h"
#include "platform/posix/ProcessWide.h"

namespace platform {

// Shared between the map and the list of a running runDue, so an entry taken out of the map stays
// valid until that pass is over.
struct TimerService::Entry {
    TimerClient* client;
    Clock::duration interval;
    Clock::time_point due;
    std::mutex lock; // held while the client is ticked
    bool removed = false;
    // Lets remove recognise a call from inside the client's own tick, where taking `lock` again
    // would deadlock.
    std::atomic<std::thread::id> tickingThread{};
};

namespace {

// At the library's static destruction the service's thread stops (as at ModuleExit), so that no thread
// runs the library's code while the process ends or the library is unloaded; the service itself goes only
// when no client is left.
bool releaseService(TimerService& service) {
    service.setMode(TimerService::Mode::Driven);
    return service.count() == 0;
}

} // namespace

TimerService& TimerService::instance() {
    return processWide<TimerService, &releaseService>();
}

TimerService::~TimerService() {
    stopThread();
}

TimerService::Id TimerService::add(TimerClient& client, std::chrono::milliseconds interval) {
    auto entry = std::make_shared<Entry>();
    entry->client = &client;
    // At least 1 ms: with a zero interval the entry would be due again at once and the thread
    // would spin.
    entry->interval = std::max<Clock::duration>(interval, std::chrono::milliseconds(1));
    entry->due = Clock::now() + entry->interval;
    std::lock_guard<std::mutex> guard(mutex);
    const Id id = nextId++;
    entries.emplace(id, std::move(entry));
    if (mode == Mode::OwnThread) startThreadLocked();
    // The new entry may be due before the time the thread sleeps until.
    wake.notify_all();
    return id;
}

bool TimerService::remove(Id id) {
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto found = entries.find(id);
        if (found == entries.end()) return false;
        entry = std::move(found->second);
        entries.erase(found);
    }
    if (entry->tickingThread.load() == std::this_thread::get_id()) {
        entry->removed = true; // this thread is inside the client's tick and holds its lock
        return true;
    }
    // The service's mutex is already released here, so a tick that is being waited for can still
    // call the service. A pass that picked the entry earlier finds `removed` set and skips it.
    std::lock_guard<std::mutex> guard(entry->lock);
    entry->removed = true;
    return true;
}

bool TimerService::setInterval(Id id, std::chrono::milliseconds interval) {
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = entries.find(id);
    if (found == entries.end()) return false;
    Entry& entry = *found->second;
    entry.interval = std::max<Clock::duration>(interval, std::chrono::milliseconds(1));
    entry.due = Clock::now() + entry.interval;
    // The thread may sleep until a later time than the new one.
    wake.notify_all();
    return true;
}

bool TimerService::postpone(Id id, Clock::time_point now) {
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = entries.find(id);
    if (found == entries.end()) return false;
    // Never brings a tick forward: with an interval of 50 and a due time of 120, now = 100 gives
    // 150, but now = 60 leaves 120.
    found->second->due = std::max(found->second->due, now + found->second->interval);
    return true;
}

bool TimerService::contains(Id id) const {
    std::lock_guard<std::mutex> guard(mutex);
    return entries.count(id) != 0;
}

int32_t TimerService::count() const {
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int32_t>(entries.size());
}

void TimerService::setMode(Mode newMode) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        mode = newMode;
        if (mode == Mode::OwnThread) {
            if (!entries.empty()) startThreadLocked();
            return;
        }
    }
    // Outside the guarded block, because stopThread locks the mutex itself and joins a thread that
    // needs it to finish.
    stopThread();
}

TimerService::Mode TimerService::getMode() const {
    std::lock_guard<std::mutex> guard(mutex);
    return mode;
}

int32_t TimerService::tick(Clock::time_point now) {
    return runDue(now, false);
}

int32_t TimerService::tickAll() {
    return runDue(Clock::now(), true);
}

// The due clients are taken out under the service's lock and ticked after it is released, so that a
// client may add or remove timers from its tick.
int32_t TimerService::runDue(Clock::time_point now, bool all) {
    std::vector<std::shared_ptr<Entry>> due;
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (auto& [id, entry] : entries) {
            if (!all && entry->due > now) continue;
            // Keeps the rhythm while on time and drops missed ticks: with an interval of 50 and
            // due at 100, now = 120 gives 150; now = 270 also gives 150 first, which has passed,
            // so it becomes 320.
            entry->due += entry->interval;
            if (entry->due <= now) entry->due = now + entry->interval;
            due.push_back(entry);
        }
    }
    for (const std::shared_ptr<Entry>& entry : due)
        runEntry(*entry);
    return static_cast<int32_t>(due.size());
}

void TimerService::runEntry(Entry& entry) {
    // Two threads that picked the same entry tick it one after the other.
    std::lock_guard<std::mutex> guard(entry.lock);
    if (entry.removed) return;
    entry.tickingThread.store(std::this_thread::get_id());
    // An exception leaving the service's thread would end the process; caught here, it also lets
    // the ticking mark be cleared below.
    try {
        entry.client->onTimer();
    } catch (...) {
        debugOutput("TimerService: a timer client's tick threw; the exception was dropped\n");
    }
    entry.tickingThread.store(std::thread::id{});
}

void TimerService::startThreadLocked() {
    // Expects the mutex to be held. A joinable handle means the thread is already started; a new
    // one blocks in threadLoop until the caller releases the mutex.
    if (thread.joinable()) return;
    stopping = false;
    thread = std::thread([this] { threadLoop(); });
}

void TimerService::stopThread() {
    std::thread running;
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (!thread.joinable()) return;
        stopping = true;
        // Taking the handle under the mutex leaves the join to one caller; another finds nothing
        // joinable and returns.
        running = std::move(thread);
    }
    wake.notify_all();
    running.join();
    std::lock_guard<std::mutex> guard(mutex);
    stopping = false;
}

void TimerService::threadLoop() {
    pthread_setname_np(pthread_self(), "AM_TimerService");
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        if (entries.empty()) {
            wake.wait(lock);
            continue;
        }
        Clock::time_point next = Clock::time_point::max();
        for (const auto& [id, entry] : entries)
            next = std::min(next, entry->due);
        if (Clock::now() < next) {
            wake.wait_until(lock, next);
            // Looks at everything afresh after each wake, since the due times, the entries or
            // `stopping` may have changed meanwhile.
            continue;
        }
        // runDue takes the mutex itself, and clients may call the service from their ticks.
        lock.unlock();
        runDue(Clock::now(), false);
        lock.lock();
    }
}

} // namespace platform
