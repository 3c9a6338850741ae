/*
 * Lowers a worker thread's priority and compares nice values by thread id, since Linux keeps one
 * for each thread.
 */
#include "platform/posix/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(ThreadPriority, AThreadAtIdlePriorityTakesTheLowestNiceValueAndLeavesTheOtherThreadsAsTheyWere) {
    const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    int nice = 0;
    bool lowered = false;
    std::thread worker([&] {
        // Run on a thread of its own because an unprivileged thread may be unable to raise its
        // priority again.
        lowered = platform::runCurrentThreadAtIdlePriority();
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    });
    worker.join();
    EXPECT_TRUE(lowered);
    EXPECT_EQ(nice, 19);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), callerNice);
}

} // namespace
