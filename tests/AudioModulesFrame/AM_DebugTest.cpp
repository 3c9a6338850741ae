/*
 * Checks that a failed AM_ASSERT logs its message and throws it as a C string; the expected text
 * contains the assertion's own line number.
 */
#include "AudioModulesFrame/AM_Debug.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

TEST(Assertion, LogsTheFixedTextAndThrowsIt) {
    LogCapture log;
    try {
        AM_ASSERT(1 + 1 == 3, "Arithmetic broke");
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text,
                     ("Assert failed at AudioModulesFrame/AM_DebugTest.cpp line 10: \"Arithmetic broke\""));
    }
    EXPECT_TRUE(log.contains("Assert failed at "));
}
