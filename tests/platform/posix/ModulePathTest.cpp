#include "platform/posix/ModulePath.h"

#include <gtest/gtest.h>

TEST(ModulePath, NamesTheFileThatHoldsThisCode) {
    // The framework is linked statically into the test program, so the program is the module.
    const auto path = platform::modulePath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(std::filesystem::equivalent(*path, std::filesystem::read_symlink("/proc/self/exe")));
    // Still this file once the working folder is another (the program may have been started by a
    // relative path, which dladdr hands back as it was given).
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    std::filesystem::current_path("/");
    const auto elsewhere = platform::modulePath();
    std::filesystem::current_path(workingFolder);
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(elsewhere->is_absolute()) << *elsewhere;
    EXPECT_TRUE(std::filesystem::equivalent(*elsewhere, std::filesystem::read_symlink("/proc/self/exe")));
    platform::setModulePathOverride("/plugins/Wendelgram.so");
    EXPECT_EQ(platform::modulePath(), std::filesystem::path("/plugins/Wendelgram.so"));
    platform::setModulePathOverride(std::nullopt);
    EXPECT_EQ(platform::modulePath(), path);
}
