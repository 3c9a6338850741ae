#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AudioModulesFrame/script/AM_KeyWordMan.h"
#include "AudioModulesFrame/script/AM_PScript.h"
#include "support/LogCapture.h"

// The script texts in the fixture folder (hostile programs and the script fuzz target's findings) are
// compiled and run block after block, as the fuzz target does; each must end without a fault, which the
// sanitizer build checks.
TEST(ScriptFixtures, HostileScriptsCompileAndRunToTheirEnd) {
    const std::filesystem::path folder = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "script";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        KeyWordMan keywords;
        auto program = std::make_unique<AM_PScript>(&keywords);
        LogCapture log;
        std::size_t at = 0;
        int line = 1;
        int blocks = 0;
        while (at < text.size()) {
            const std::int32_t used = program->compileAndRun(text.c_str() + at, line);
            ASSERT_GE(used, 0) << entry.path();
            if (used == 0) break;
            at += static_cast<std::size_t>(used);
            line = program->scriptLine();
            ++blocks;
        }
        program->dumpAndFreeVariables();
        EXPECT_GT(blocks, 0) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 7);
}
