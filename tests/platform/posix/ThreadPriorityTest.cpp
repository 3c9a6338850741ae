#include "platform/posix/ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(ThreadPriority, AThreadAtIdlePriorityRunsInTheIdleClassAndLeavesTheOtherThreadsAsTheyWere) {
    const int callerPolicy = sched_getscheduler(0);
    int policy = -1;
    bool lowered = false;
    std::thread worker([&] {
        lowered = platform::runCurrentThreadAtIdlePriority();
        policy = sched_getscheduler(0);
    });
    worker.join();
    EXPECT_TRUE(lowered);
    EXPECT_EQ(policy, SCHED_IDLE);
    EXPECT_EQ(sched_getscheduler(0), callerPolicy);
}

} // namespace
