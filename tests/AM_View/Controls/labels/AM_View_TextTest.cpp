// Texts of the controls are cut between whole UTF-8 characters.
#include "AM_View/Controls/labels/AM_View_Text.h"

#include <string>

#include <gtest/gtest.h>

TEST(ViewText, CutsBeforeACharacterThatWouldNotFitWhole) {
    struct Case {
        const char* text;
        std::size_t maxBytes;
        std::size_t expected;
    };
    const Case cases[] = {
        {"abcdef", 4, 4},
        {"abc", 10, 3},
        {"ab\xC3\xA9", 3, 2},               // a two-byte letter split after its first byte
        {"ab\xE2\x82\xAC", 4, 2},           // a three-byte sign split after two bytes
        {"a\xF0\x9F\x8E\xB8z", 4, 1},       // a four-byte character split after three bytes
        {"a\xF0\x9F\x8E\xB8z", 5, 5},       // ... and kept whole when it fits
        {"\x80\x80\x80\x80\x80\x80", 4, 4}, // stray continuation bytes are characters of their own
        {"", 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AM_View_Text::cutLength(c.text, c.maxBytes), c.expected) << c.text << " " << c.maxBytes;
    EXPECT_EQ(AM_View_Text::cutLength(nullptr, 4), 0u);
}

TEST(ViewText, CopyTerminatesAndTellsWhetherItCut) {
    char buffer[4];
    EXPECT_TRUE(AM_View_Text::copy(buffer, sizeof buffer, "ab\xC3\xA9"));
    EXPECT_STREQ(buffer, "ab");
    EXPECT_FALSE(AM_View_Text::copy(buffer, sizeof buffer, "abc"));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_FALSE(AM_View_Text::copy(buffer, sizeof buffer, nullptr));
    EXPECT_STREQ(buffer, "");
    const std::string text = "x\xC3\xA9";
    EXPECT_EQ(AM_View_Text::previousCharacter(text, text.size()), 1u);
    EXPECT_EQ(AM_View_Text::previousCharacter(text, 1), 0u);
}
