// Openers started from several threads at once while the timer service collects the ended ones.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/ShellOpen.h"
#include "support/RecordingOpener.h"

TEST(ShellOpenThreads, EveryOpenerStartedFromSeveralThreadsRunsOnceAndIsCollected) {
    constexpr int kThreads = 4;
    constexpr int kOpensEach = 5;
    RecordingOpener opener;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&opener, t] {
            for (int i = 0; i < kOpensEach; ++i) {
                // The blank in the name would split the path into two arguments if it passed
                // through a shell unquoted.
                const auto target =
                    opener.folder.path / ("file " + std::to_string(t) + "-" + std::to_string(i));
                EXPECT_EQ(platform::openWithDesktop(target), std::error_code{});
                // Called from each thread right after its start, so collecting overlaps with
                // openers the other threads are just starting.
                platform::reapDesktopOpeners();
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    const auto runs = opener.waitForRuns(kThreads * kOpensEach);
    std::set<std::string> targets;
    for (const RecordingOpener::Arguments& run : runs) {
        ASSERT_EQ(run.size(), 1u);
        targets.insert(run.front());
    }
    // Four threads with five targets each make 20 runs. The set has 20 entries just when no target
    // ran twice in place of another.
    EXPECT_EQ(targets.size(), std::size_t{kThreads * kOpensEach}) << "each target once";
    EXPECT_TRUE(openersCollected());
}
