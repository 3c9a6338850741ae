/*
 * Checks that a list lookup prefers the one registered for the given module and otherwise falls
 * back to the one registered under the empty module name.
 */
#include "AudioModulesFrame/core/AM_NamedValueList.h"

#include <gtest/gtest.h>

TEST(NamedValueList, ListsAreFoundByNameForAModuleOrForEveryName) {
    // Must run before the name's first registration in the process, since lists are never dropped.
    EXPECT_EQ(findNamedValueList("ModulationMenu", "Wendelgram"), nullptr);
    ASSERT_TRUE(registerNamedValueList("", "ModulationMenu", {{0, "none"}, {1, "LFO"}}));
    ASSERT_TRUE(
        registerNamedValueList("Wendelgram", "ModulationMenu", {{0, "none"}, {3, "ENV"}, {4, "LFO"}}));
    const AM_NamedValueList* product = findNamedValueList("ModulationMenu", "Wendelgram");
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->entries.size(), 3u);
    EXPECT_STREQ(product->entries[1].text.text, "ENV");
    // Index 2 holds value 4: values may skip numbers, so position and value differ.
    EXPECT_EQ(product->entries[2].value, 4);
    const AM_NamedValueList* common = findNamedValueList("ModulationMenu", "Other");
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->moduleName, "");
    EXPECT_EQ(findNamedValueList("ModulationMenu", nullptr), common);
    // A mere prefix of a registered name finds nothing.
    EXPECT_EQ(findNamedValueList("Modulation", "Wendelgram"), nullptr);
    EXPECT_EQ(findNamedValueList(nullptr, "Wendelgram"), nullptr);

    EXPECT_FALSE(registerNamedValueList("Wendelgram", "ModulationMenu", {{9, "other"}}));
    EXPECT_EQ(findNamedValueList("ModulationMenu", "Wendelgram"), product) << "the first list stays";
}
