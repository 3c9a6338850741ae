/*
 * Checks that clock readings are multiples of 1000 and do not run backwards across construction, a
 * sleep and a restart, and pins the build number.
 */
#include "AudioModulesFrame/dsp/AM_Clock.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_BuildNumber.h"

TEST(AM_Clock, CountsNanosecondsInWholeMicroseconds) {
    const std::int64_t first = AM_Clock::now();
    EXPECT_EQ(first % 1000, 0);
    AM_Clock clock;
    EXPECT_EQ(clock.userValue, 0);
    EXPECT_GE(clock.start, first);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::int64_t later = AM_Clock::now();
    // sleep_for may overshoot, so only a lower bound holds.
    EXPECT_GE(later - clock.start, 2000000);
    clock.restart();
    EXPECT_GE(clock.start, later);
}

TEST(BuildNumber, Is12092) {
    EXPECT_EQ(getBuildNo(), 12092);
}
