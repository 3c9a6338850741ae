/*
 * Checks AM_String, which is built from UTF-8, holds UTF-16 and converts back with toUTF8. A
 * string without text returns null from text(); appending makes it valid and assigning null
 * empties it again. Null arguments and converting an empty string are logged and throw a const
 * char*.
 */
#include "AudioModulesFrame/base/AM_String.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

TEST(AM_String, HoldsUTF16AndAppends) {
    AM_String text("K\xC3\xB6ln \xF0\x9F\x8E\xB5");
    EXPECT_EQ(std::u16string(text.text()), u"K\u00F6ln \U0001F3B5");
    // The count limits the append to the '!'.
    text.append(u"!?", 1);
    text.append(u" end");
    EXPECT_EQ(std::u16string(text.text()), u"K\u00F6ln \U0001F3B5! end");
    EXPECT_EQ(text.toUTF8(), "K\xC3\xB6ln \xF0\x9F\x8E\xB5! end");

    AM_String grown;
    EXPECT_EQ(grown.text(), nullptr);
    grown.append(u"abc");
    EXPECT_EQ(std::u16string(grown.text()), u"abc");
    grown.assign(nullptr);
    EXPECT_EQ(grown.text(), nullptr);
}

TEST(AM_String, ReplacesInvalidUTF8) {
    // The literal is split because "\xFFb" would be read as one hex escape.
    AM_String text("a\xFF"
                   "b");
    EXPECT_EQ(std::u16string(text.text()), u"a\uFFFDb");
}

TEST(AM_String, DescribesItsFirst32Bytes) {
    AM_String text(std::string(40, 'x').c_str());
    EXPECT_STREQ(text.describe(), ("AM_String:" + std::string(32, 'x')).c_str());
    // These are 33 bytes, and the limit falls inside the two-byte last character, which is dropped
    // whole.
    AM_String wide((std::string(31, 'y') + "\xC3\xA4").c_str());
    EXPECT_STREQ(wide.describe(), ("AM_String:" + std::string(31, 'y')).c_str()) << "no half characters";
}

TEST(AM_String, NullArgumentsAreAssertionFailures) {
    LogCapture log;
    AM_String text("a");
    EXPECT_THROW(text.append(static_cast<const char16_t*>(nullptr)), const char*);
    EXPECT_THROW(text.append(nullptr, 3), const char*);
    AM_String empty;
    EXPECT_THROW(empty.toUTF8(), const char*);
    EXPECT_TRUE(log.contains("\"parameter error\""));
    EXPECT_TRUE(log.contains("\"string not valid\""));
}
