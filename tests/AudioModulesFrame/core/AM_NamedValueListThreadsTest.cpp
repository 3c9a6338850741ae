#include "AudioModulesFrame/core/AM_NamedValueList.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

// The registry keeps every list for the life of the process, so each run of the test (--gtest_repeat, or
// after other tests) registers names of its own, marked with the run's number.
// Names are built with fmt::format: GCC 12 at -O3 reports a false -Wrestrict on "literal" + std::string.
TEST(NamedValueListThreads, ListsRegisteredFromManyThreadsAreAllKeptWhereTheyWere) {
    static std::atomic<int> runs{0};
    const int run = runs++;
    const std::string firstName = fmt::format("First.{}", run);
    ASSERT_TRUE(registerNamedValueList("", firstName, {{1, "one"}}));
    const AM_NamedValueList* first = findNamedValueList(firstName.c_str(), "");
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back([t, run] {
            for (int32_t i = 0; i < 200; ++i)
                registerNamedValueList(fmt::format("M{}.{}", t, run), fmt::format("L{}", i), {{i, "x"}});
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int32_t t = 0; t < 4; ++t)
        for (int32_t i = 0; i < 200; i += 37) {
            const AM_NamedValueList* list =
                findNamedValueList(fmt::format("L{}", i).c_str(), fmt::format("M{}.{}", t, run).c_str());
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->entries[0].value, i);
        }
    EXPECT_EQ(findNamedValueList(firstName.c_str(), ""), first);
    EXPECT_STREQ(first->entries[0].text.text, "one");
}
