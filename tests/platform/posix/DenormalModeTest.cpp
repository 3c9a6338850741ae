/*
 * Checks that a scope object switches denormal flushing on and puts the caller's floating-point
 * mode back when it ends.
 */
#include "platform/posix/DenormalMode.h"

#include <limits>

#include <gtest/gtest.h>

TEST(DenormalMode, TheScopeFlushesDenormalsAndRestoresTheCallersMode) {
    const uint32_t before = platform::floatingPointControlWord();
    ASSERT_FALSE(platform::denormalsAreOff());
    // Volatile keeps the compiler from working out the product before the mode changes.
    volatile float tiny = std::numeric_limits<float>::min();
    {
        const platform::DenormalsOffScope scope;
        EXPECT_TRUE(platform::denormalsAreOff());
        const float half = tiny * 0.5f;
        EXPECT_EQ(half, 0.0f) << "a denormal result is flushed";
    }
    EXPECT_EQ(platform::floatingPointControlWord(), before);
    EXPECT_NE(tiny * 0.5f, 0.0f);
}
