#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

// The reference file tests/golden/`name` as it stands; empty (and a failure) when it is missing.
inline std::string readGolden(const std::string& name) {
    std::ifstream in(std::filesystem::path(WENDELGRAM_TEST_GOLDEN) / name, std::ios::binary);
    EXPECT_TRUE(in) << "no golden file " << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares `actual` with the reference file tests/golden/`name`. A difference fails with the first
// differing line of each side and leaves the whole actual text in the test's working folder as
// `name`.actual, ready for a diff. With WENDELGRAM_REGENERATE_GOLDEN=1 in the environment the reference
// file is rewritten instead: golden texts change only on purpose.
inline void expectMatchesGolden(const std::string& name, const std::string& actual) {
    const std::filesystem::path golden = std::filesystem::path(WENDELGRAM_TEST_GOLDEN) / name;
    const char* regenerate = std::getenv("WENDELGRAM_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        std::ofstream(golden, std::ios::binary) << actual;
        std::cout << "regenerated " << golden << "\n";
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << golden << "; create it with WENDELGRAM_REGENERATE_GOLDEN=1";
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (expected == actual) return;

    const std::filesystem::path actualPath = std::filesystem::absolute(name + ".actual");
    std::ofstream(actualPath, std::ios::binary) << actual;
    std::istringstream expectedLines(expected);
    std::istringstream actualLines(actual);
    std::string expectedLine;
    std::string actualLine;
    int line = 1;
    while (true) {
        const bool moreExpected = static_cast<bool>(std::getline(expectedLines, expectedLine));
        const bool moreActual = static_cast<bool>(std::getline(actualLines, actualLine));
        if (!moreExpected || !moreActual || expectedLine != actualLine) {
            if (!moreExpected) expectedLine = "<end of text>";
            if (!moreActual) actualLine = "<end of text>";
            break;
        }
        ++line;
    }
    ADD_FAILURE() << golden << " differs at line " << line << ":\n  expected: " << expectedLine
                  << "\n  actual:   " << actualLine << "\nfull text: diff " << golden << " " << actualPath
                  << "\n(regenerate on purpose with WENDELGRAM_REGENERATE_GOLDEN=1)";
}
