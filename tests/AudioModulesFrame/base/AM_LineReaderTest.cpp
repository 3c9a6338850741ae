/*
 * Checks how LineReader splits a text into lines, with and without comment skipping. The allLines
 * helper calls readLine until it returns 0, and the tests compare the collected lines and, in two
 * cases, the reader's lineCount.
 */
#include "AudioModulesFrame/base/AM_LineReader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> allLines(AM_STD::LineReader& reader, int maxLen = 64) {
    std::vector<std::string> lines;
    char line[65];
    for (int length; (length = reader.readLine(line, maxLen)) != 0;) {
        // The returned length includes the terminator, so an empty line gives 1 and stays distinct
        // from the 0 that ends the loop.
        EXPECT_EQ(length, static_cast<int>(std::string(line).size()) + 1);
        lines.push_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(LineReader, DropsCommentsWhenAsked) {
    struct Case {
        const char* text;
        Lines lines;
    } cases[] = {
        {"a // x", {"a "}},
        {"a /* x */ b", {"a ", "b"}},
        {"  one\n\ttwo // note\nthree", {"one", "two ", "three"}},
        {"x /* never closed", {"x "}},
        {"// only\nline", {"", "line"}},
    };
    for (const Case& c : cases) {
        AM_STD::LineReader reader(c.text, true);
        EXPECT_EQ(allLines(reader), c.lines) << c.text;
    }
}

TEST(LineReader, KeepsEverythingWithoutCommentSkipping) {
    AM_STD::LineReader reader("  a // b\r\nc", false);
    // CR and LF each end a line, hence the empty one between them.
    EXPECT_EQ(allLines(reader), (Lines{"  a // b", "", "c"}));
    EXPECT_EQ(reader.lineCount, 3);
}

TEST(LineReader, CountsLinesInsideBlockComments) {
    AM_STD::LineReader reader("a /* 1\n2\n3 */\nb", true);
    EXPECT_EQ(allLines(reader), (Lines{"a ", "b"}));
    EXPECT_EQ(reader.lineCount, 4);
}

TEST(LineReader, CutsLongLinesAndSkipsTheirRest) {
    // The limit of 3 leaves out the terminator.
    AM_STD::LineReader reader("abcdefgh\nij", false);
    EXPECT_EQ(allLines(reader, 3), (Lines{"abc", "ij"}));
}
