/*
 * Exercises a registry of value lists that are looked up by list name and module name, with lists
 * under an empty module name as the fallback. Registration takes the module first, lookup takes
 * the list name first. The tests never remove what they register, so they use different list
 * names. Callers may keep the returned pointers, which later registrations must leave valid.
 */
#include "AudioModulesFrame/AM_NamedValueList.h"

#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

TEST(NamedValueList, ListsAreFoundByNameForAModuleOrForEveryName) {
    EXPECT_EQ(findNamedValueList("ModulationMenu", "Wendelgram"), nullptr);
    ASSERT_TRUE(registerNamedValueList("", "ModulationMenu", {{0, "none"}, {1, "LFO"}}));
    ASSERT_TRUE(
        registerNamedValueList("Wendelgram", "ModulationMenu", {{0, "none"}, {3, "ENV"}, {4, "LFO"}}));
    const AM_NamedValueList* product = findNamedValueList("ModulationMenu", "Wendelgram");
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->entries.size(), 3u);
    EXPECT_STREQ(product->entries[1].text.text, "ENV");
    EXPECT_EQ(product->entries[2].value, 4);
    // "Other" has no list of its own, so the lookup falls back to the one registered for the empty
    // module name; a null module does the same.
    const AM_NamedValueList* common = findNamedValueList("ModulationMenu", "Other");
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->moduleName, "");
    EXPECT_EQ(findNamedValueList("ModulationMenu", nullptr), common);
    EXPECT_EQ(findNamedValueList("Modulation", "Wendelgram"), nullptr);
    EXPECT_EQ(findNamedValueList(nullptr, "Wendelgram"), nullptr);

    // A second list for the same module and name is refused, not merged or swapped in.
    EXPECT_FALSE(registerNamedValueList("Wendelgram", "ModulationMenu", {{9, "other"}}));
    EXPECT_EQ(findNamedValueList("ModulationMenu", "Wendelgram"), product) << "the first list stays";
}

// Names are built with fmt::format: GCC 12 at -O3 reports a false -Wrestrict on "literal" + std::string.
TEST(NamedValueList, ListsRegisteredFromManyThreadsAreAllKeptWhereTheyWere) {
    ASSERT_TRUE(registerNamedValueList("", "First", {{1, "one"}}));
    const AM_NamedValueList* first = findNamedValueList("First", "");
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // All threads use the names L0 to L199, but each under its own module, so the 800
            // registrations never collide.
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
