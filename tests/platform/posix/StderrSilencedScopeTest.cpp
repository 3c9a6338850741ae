/*
 * Redirects standard error into a file, writes before, during and after the scope, and reads back
 * what arrived.
 */
#include "platform/posix/StderrSilencedScope.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

TEST(StderrSilencedScope, WhatIsWrittenMeanwhileIsDroppedAndStandardErrorComesBack) {
    TempFolder folder("stderr");
    const auto captured = folder / "stderr.txt";
    std::fflush(stderr);
    // Keeps the real standard error open under a second descriptor, so that it can be put back
    // before the expectations report anything.
    const int original = ::dup(STDERR_FILENO);
    const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, STDERR_FILENO);
    ::close(file);

    std::fputs("before\n", stderr);
    {
        platform::StderrSilencedScope silenced;
        std::fputs("during\n", stderr);
    }
    std::fputs("after\n", stderr);

    std::fflush(stderr);
    ::dup2(original, STDERR_FILENO);
    ::close(original);
    EXPECT_EQ(readFileBytes(captured), "before\nafter\n");
}
