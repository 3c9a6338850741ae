#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

// Runs `body` in a newly started copy of the test program, for a test about state the process keeps once
// set (the log's first destination and message cap, a project load seen by the plug-in), so that it holds
// even when all tests share one process, in any order. The child prints its own failures.
template <class Body> void expectInFreshProcess(Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
