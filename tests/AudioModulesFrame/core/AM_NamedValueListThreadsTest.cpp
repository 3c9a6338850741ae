#include "AudioModulesFrame/core/AM_NamedValueList.h"

#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

// Names are built with fmt::format: GCC 12 at -O3 reports a false -Wrestrict on "literal" + std::string.
TEST(NamedValueListThreads, ListsRegisteredFromManyThreadsAreAllKeptWhereTheyWere) {
    ASSERT_TRUE(registerNamedValueList("", "First", {{1, "one"}}));
    const AM_NamedValueList* first = findNamedValueList("First", "");
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int32_t i = 0; i < 200; ++i)
                registerNamedValueList(fmt::format("M{}", t), fmt::format("L{}", i), {{i, "x"}});
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int32_t t = 0; t < 4; ++t)
        for (int32_t i = 0; i < 200; i += 37) {
            const AM_NamedValueList* list =
                findNamedValueList(fmt::format("L{}", i).c_str(), fmt::format("M{}", t).c_str());
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->entries[0].value, i);
        }
    EXPECT_EQ(findNamedValueList("First", ""), first);
    EXPECT_STREQ(first->entries[0].text.text, "one");
}
