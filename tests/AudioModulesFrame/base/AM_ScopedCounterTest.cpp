/*
 * Checks that a ScopedCounter raises its counter by one while it lives, from 7 to 9 for two nested
 * guards, and accepts a null pointer.
 */
#include <gtest/gtest.h>

#include "AudioModulesFrame/base/AM_ScopedCounter.h"

TEST(ScopedCounter, NestedGuardsCountTheirDepthAndReturnTheCounterToItsValueBeforeTheFirst) {
    int32_t counter = 7;
    {
        const ScopedCounter outer(&counter);
        EXPECT_EQ(counter, 8);
        {
            const ScopedCounter inner(&counter);
            EXPECT_EQ(counter, 9);
        }
        EXPECT_EQ(counter, 8);
    }
    EXPECT_EQ(counter, 7);
    // A guard without a counter guards nothing.
    const ScopedCounter none(nullptr);
}
