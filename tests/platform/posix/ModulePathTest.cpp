#include "platform/posix/ModulePath.h"

#include <gtest/gtest.h>

TEST(ModulePath, NamesTheFileThatHoldsThisCode) {
    // The framework is linked statically into the test program, so the program is the module.
    const auto path = platform::modulePath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(std::filesystem::equivalent(*path, std::filesystem::read_symlink("/proc/self/exe")));
    platform::setModulePathOverride("/plugins/Wendelgram.so");
    EXPECT_EQ(platform::modulePath(), std::filesystem::path("/plugins/Wendelgram.so"));
    platform::setModulePathOverride(std::nullopt);
    EXPECT_EQ(platform::modulePath(), path);
}
