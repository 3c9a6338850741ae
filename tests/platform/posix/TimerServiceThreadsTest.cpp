/*
 * Exercises the timer service in its two modes. In driven mode the test passes in the times
 * itself, so due times are checked without sleeping; with the service's own thread it has to wait
 * for real ticks. Clients are held by reference and live on the test's stack, so the tests remove
 * them before they go.
 */
#include "platform/posix/TimerService.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::TimerService;
using namespace std::chrono_literals;

class Counter : public platform::TimerClient {
public:
    void onTimer() override {
        ++ticks;
        if (action) action();
    }
    // Atomic, since the service's own thread counts while the test reads.
    std::atomic<int32_t> ticks{0};
    // Not locked: the tests set it before they add the client.
    std::function<void()> action;
};

} // namespace

TEST(TimerServiceThreads, ADrivenServiceTicksTheClientsWhoseTimeHasCome) {
    TimerService service;
    service.setMode(TimerService::Mode::Driven);
    Counter fast, slow;
    // The clients fall due one interval after their add, which lies between these two times however
    // long a loaded machine takes over it.
    const auto beforeAdd = TimerService::Clock::now();
    const TimerService::Id fastId = service.add(fast, 50ms);
    const TimerService::Id slowId = service.add(slow, 200ms);
    const auto start = TimerService::Clock::now();
    EXPECT_NE(fastId, 0u);
    EXPECT_NE(fastId, slowId);
    EXPECT_EQ(service.count(), 2);
    EXPECT_EQ(service.tick(beforeAdd), 0);
    EXPECT_EQ(service.tick(start + 60ms), 1);
    EXPECT_EQ(service.tick(start + 60ms), 0) << "not due again before the next interval";
    // Each of the two is due and gets one tick, although about twenty of the fast client's
    // intervals fit into the second.
    EXPECT_EQ(service.tick(start + 1s), 2) << "missed intervals give one tick";
    EXPECT_EQ(fast.ticks.load(), 2);
    EXPECT_EQ(slow.ticks.load(), 1);
    // Ticks both clients whether due or not, which brings fast to 3 and slow to 2.
    EXPECT_EQ(service.tickAll(), 2);

    EXPECT_TRUE(service.remove(fastId));
    EXPECT_FALSE(service.remove(fastId));
    EXPECT_FALSE(service.contains(fastId));
    service.tickAll();
    EXPECT_EQ(fast.ticks.load(), 3);
    // Two from tickAll and one from the tick at one second.
    EXPECT_EQ(slow.ticks.load(), 3);
    service.remove(slowId);
}

TEST(TimerServiceThreads, AClientMayRemoveItselfAndOthersFromItsTick) {
    TimerService service;
    service.setMode(TimerService::Mode::Driven);
    Counter first, second;
    TimerService::Id firstId = 0;
    TimerService::Id secondId = 0;
    first.action = [&] {
        // Runs inside the client's own tick, so remove must not wait for that tick to end here, or
        // the test would hang.
        service.remove(firstId);
        service.remove(secondId);
    };
    // The action holds the ids by reference, so it sees the values assigned here although it was
    // set earlier.
    firstId = service.add(first, 50ms);
    secondId = service.add(second, 50ms);
    service.tickAll();
    EXPECT_EQ(first.ticks.load(), 1);
    EXPECT_EQ(second.ticks.load(), 0) << "removed before its turn";
    EXPECT_EQ(service.count(), 0);
}

TEST(TimerServiceThreads, TheOwnThreadTicksAndRemoveWaitsForARunningTick) {
    TimerService service;
    Counter client;
    std::atomic<bool> inTick{false};
    client.action = [&] {
        inTick = true;
        // Keeps the tick running long enough for the remove below to fall into it.
        std::this_thread::sleep_for(40ms);
        inTick = false;
    };
    const TimerService::Id id = service.add(client, 10ms);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!inTick.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(inTick.load());
    EXPECT_TRUE(service.remove(id));
    // Shows that remove came back after the tick had ended. An owner can therefore destroy its
    // client once remove returns.
    EXPECT_FALSE(inTick.load());
    const int32_t ticks = client.ticks.load();
    // Six intervals of 10 ms, in which a client that was still registered would have been ticked
    // again.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(client.ticks.load(), ticks);

    service.setMode(TimerService::Mode::Driven);
    EXPECT_EQ(service.getMode(), TimerService::Mode::Driven);
    Counter later;
    const TimerService::Id laterId = service.add(later, 1ms);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(later.ticks.load(), 0) << "a driven service has no thread";
    // The client was added in driven mode, so the new thread has to pick up those already
    // registered.
    service.setMode(TimerService::Mode::OwnThread);
    while (later.ticks.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_GT(later.ticks.load(), 0);
    // The service outlives the client on this stack: its thread must not tick it after the test.
    service.remove(laterId);
}

// A client whose owner runs its work on a thread that wakes anyway stands by at a long interval and is
// postponed by every run there: the service ticks it only when the owner stopped.
TEST(TimerServiceThreads, APostponedClientIsTickedOnlyWhenItsOwnerStopsRunningIt) {
    TimerService service;
    service.setMode(TimerService::Mode::Driven);
    Counter client;
    const TimerService::Id id = service.add(client, 50ms);
    // Taken before the change, so it serves below as a time earlier than the client's present
    // schedule.
    const auto beforeChange = TimerService::Clock::now();
    ASSERT_TRUE(service.setInterval(id, 1000ms));
    const auto start = TimerService::Clock::now();
    EXPECT_EQ(service.tick(start + 900ms), 0) << "the new interval counts from the change";
    // The owner runs the work every 50 ms for two seconds.
    for (auto owner = start + 50ms; owner < start + 2s; owner += 50ms) {
        ASSERT_TRUE(service.postpone(id, owner));
        EXPECT_EQ(service.tick(owner), 0);
    }
    // The loop's last run is at 1950 ms, so the client falls due at 2950 ms: not at 2900, but at
    // 3000.
    EXPECT_EQ(service.tick(start + 2s + 900ms), 0) << "one interval after the owner's last run";
    EXPECT_EQ(service.tick(start + 3s), 1) << "the owner stopped: the service ticks";
    // The call succeeds because the id is known, but the due time stays. Had it moved back, the
    // tick at 3500 ms would have found the client due.
    EXPECT_TRUE(service.postpone(id, beforeChange)) << "an earlier time moves nothing";
    EXPECT_EQ(service.tick(start + 3s + 500ms), 0);
    EXPECT_FALSE(service.setInterval(id + 1, 10ms));
    EXPECT_FALSE(service.postpone(id + 1, start));
    service.remove(id);
}
