/*
 * Checks how SScanf reads numbers, characters and strings from a text, and how parseHex reads hex
 * digits. SScanf walks the format beside the text: a conversion stores through the next target,
 * and an ordinary format character steps over one text character. Its result can count a
 * conversion that stored nothing, so the tests preset their variables and check them along with
 * the count. Numbers too large for a floating-point target are refused, while an integer is
 * clamped. A missing target throws a const char*.
 */
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "AudioModulesFrame/base/AM_STD.h"
#include "support/LogCapture.h"

// Both '.' and ',' act as the decimal point, whatever the locale. Exponents aren't read: "1e3"
// stops at the 'e' and gives 1.
TEST(SScanf, ReadsFloatsWithPointOrComma) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {{"  12.5", 12.5f}, {"3,25", 3.25f}, {"-0.125", -0.125f}, {"7.", 7.0f},
                 {"42abc", 42.0f},  {".5", 0.5f},    {"1e3", 1.0f},       {"0.000001", 0.000001f}};
    for (const Case& c : cases) {
        // None of the cases yields -99, so a target left alone would show up.
        float value = -99.0f;
        EXPECT_EQ(SScanf(c.text, "%f", &value), 1) << c.text;
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
    double precise = 0.0;
    // The same %f fills a float or a double according to the target's type; a float could not hold
    // these ten digits.
    EXPECT_EQ(SScanf("2,000000001", "%f", &precise), 1);
    EXPECT_DOUBLE_EQ(precise, 2.000000001);
}

// Texts a preferences or preset file may hold: long digit strings must give the nearest float (what the
// standard library's correctly rounded conversion gives for the same digits) or leave the target alone.
TEST(SScanf, ReadsAnyDigitStringToTheNearestFloatOrRefusesIt) {
    const std::string ones300(300, '1');
    const std::string zeros60(60, '0');
    const std::string nines50(50, '9');
    const std::string thousandDigits = "0." + std::string(1000, '3');
    const std::string tinyText = "0." + std::string(50, '0') + "1";
    const std::string denormalText = "0." + std::string(44, '0') + "1"; // 1e-45: the smallest denormal
    // Just above the halfway point between 1 and the next float: decided by a digit far behind.
    const std::string aboveHalfway = "1.000000059604644775390625" + std::string(900, '0') + "1";
    // 1.000000059604644775390625 is 1 + 2^-24, exactly midway between 1 and the next float, 1 +
    // 2^-23. The zeros change nothing here, while the final 1 in aboveHalfway must tip the result
    // upward.
    const std::string exactHalfway = "1.000000059604644775390625" + std::string(900, '0');
    // GCC 12 at -O3 inlines "literal" + std::string far enough to see a copy of up to PTRDIFF_MAX bytes and
    // reports it as overlapping its source (-Wrestrict) or, depending on what else it inlined, as too large
    // (-Wstringop-overflow): known false positives of that compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    const std::string hundredThousandDigits = "1" + std::string(100000, '0');
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // Rows marked false hold numbers beyond FLT_MAX, about 3.4e38: fifty nines are already near
    // 1e50. Their expected value is the preset -99, which means the target was not written.
    struct Case {
        std::string text;
        bool stored;
        float value;
    } cases[] = {
        {"3.14159265358979323846264338327950288419716939937510", true, 3.14159265358979323846f},
        {"0.1000000000000000000000000000000000001", true, 0.1f},
        {thousandDigits, true, 1.0f / 3.0f},
        {"340282346638528859811704183484516925440", true, FLT_MAX},
        {"-" + zeros60 + "42." + zeros60, true, -42.0f},
        {tinyText, true, 0.0f},
        {denormalText, true, std::numeric_limits<float>::denorm_min()},
        {aboveHalfway, true, std::nextafter(1.0f, 2.0f)},
        {exactHalfway, true, 1.0f}, // ties go to the even neighbour
        {ones300, false, -99.0f},
        {nines50, false, -99.0f},
        {hundredThousandDigits, false, -99.0f},
    };
    for (const Case& c : cases) {
        float value = -99.0f;
        // A refused number still counts as a conversion, so the result is 1 for all rows; the
        // value alone tells the two outcomes apart.
        EXPECT_EQ(SScanf(c.text.c_str(), "%f", &value), 1) << c.text.substr(0, 40);
        // This compares exactly and not with EXPECT_FLOAT_EQ, which would accept a neighbouring
        // float and so miss a wrong rounding.
        EXPECT_EQ(value, c.value) << c.text.substr(0, 40);
        EXPECT_TRUE(std::isfinite(value)) << c.text.substr(0, 40);
    }
    const std::string longPi = "3," + std::string(2000, '1');
    double precise = 0.0;
    EXPECT_EQ(SScanf(longPi.c_str(), "%f", &precise), 1);
    EXPECT_DOUBLE_EQ(precise, 3.0 + 1.0 / 9.0);
    double huge = 5.0;
    // 400 sevens exceed the largest double, about 1.8e308, and leave the 5.0 in place; 300 sevens
    // still fit.
    EXPECT_EQ(SScanf(std::string(400, '7').c_str(), "%f", &huge), 1);
    EXPECT_EQ(huge, 5.0) << "beyond the double range: refused";
    EXPECT_EQ(SScanf(std::string(300, '7').c_str(), "%f", &huge), 1);
    EXPECT_DOUBLE_EQ(huge, 7.777777777777778e299);
}

TEST(SScanf, ReadsIntegersAndCountsConversionsThatFoundNothing) {
    int value = 5;
    // A lone minus sign is taken as a number without digits and stores 0, whereas "abc" below
    // stores nothing. Both count as one conversion.
    EXPECT_EQ(SScanf("-", "%d", &value), 1);
    EXPECT_EQ(value, 0);
    value = 5;
    EXPECT_EQ(SScanf("abc", "%d", &value), 1);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(SScanf("-17 x", "%d", &value), 1);
    EXPECT_EQ(value, -17);
    // Twenty digits overflow an int, and the result is clamped to INT_MAX instead of wrapping.
    EXPECT_EQ(SScanf("99999999999999999999", "%d", &value), 1);
    EXPECT_EQ(value, 2147483647);
    unsigned count = 0;
    EXPECT_EQ(SScanf("4000000000", "%u", &count), 1);
    EXPECT_EQ(count, 4000000000u);
    int hex = 0;
    EXPECT_EQ(SScanf("ff00AB", "%X", &hex), 1);
    EXPECT_EQ(hex, 0xFF00AB);
    // An empty text or an empty format gives 0.
    EXPECT_EQ(SScanf("", "%d", &value), 0);
    EXPECT_EQ(SScanf("12", "", &value), 0);
}

TEST(SScanf, SkipsOneTextCharacterPerOrdinaryFormatCharacter) {
    float v[4] = {};
    EXPECT_EQ(SScanf("1 2 3 4", "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]), 4);
    EXPECT_EQ(v[3], 4.0f);
    int x = 0, y = 0;
    // The 'M' and 'L' of the format step over two text characters, which leaves %d at the '2'.
    EXPECT_EQ(SScanf("ML25", "ML%d", &x), 1);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(SScanf("3;4", "%d,%d", &x, &y), 2) << "the format character is skipped, not compared";
    EXPECT_EQ(y, 4);
}

TEST(SScanf, CopiesTextsUpToTheNextFormatCharacterWithinTheTarget) {
    char key[16] = {}, value[6] = {};
    // A %s copies up to the format character that follows it, here ':', and the last one runs to
    // the end of the text.
    EXPECT_EQ(SScanf("key:value", "%s:%s", key, value), 2);
    EXPECT_STREQ(key, "key");
    EXPECT_STREQ(value, "value");
    char small[4];
    std::memset(small, 'x', sizeof small);
    int after = 0;
    // Three characters and the terminator fill the array. The rest of the word up to '=' is still
    // skipped, otherwise %d would start at 'd' and not find the 7.
    EXPECT_EQ(SScanf("abcdefgh=7", "%s=%d", small, &after), 2);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(after, 7);
    char c = 0;
    // %c passes over leading blanks, unlike the C library's.
    EXPECT_EQ(SScanf("  q", "%c", &c), 1);
    EXPECT_EQ(c, 'q');
}

TEST(SScanf, SkipsNullTargetsAndRejectsPercentS) {
    int second = 0;
    EXPECT_EQ(SScanf("1 2", "%d %d", nullptr, &second), 1);
    EXPECT_EQ(second, 2) << "the null target read nothing; the format's blank skipped the '1'";
    LogCapture log;
    char rest[8] = {};
    // %S logs its message and isn't counted, yet it uses up its target argument and the text
    // before ';', so that %s gets the right pair.
    EXPECT_EQ(SScanf("wide;text", "%S;%s", nullptr, rest), 1);
    EXPECT_STREQ(rest, "text");
    EXPECT_TRUE(log.contains("percent-S not supported in SScanf!"));
}

TEST(SScanf, ThrowsWhenATargetIsMissing) {
    int value = 0;
    try {
        SScanf("1 2", "%d %d", &value);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Error in getNextPtr");
    }
}

TEST(ParseHex, ReadsUpToTheFirstNonDigit) {
    int value = -1;
    // The result is the number of digits read. With none, the target keeps its value.
    EXPECT_EQ(AM_STD::parseHex("zz", &value), 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(AM_STD::parseHex("1aF!", &value), 3);
    EXPECT_EQ(value, 0x1AF);
    // All nine digits are counted, but the value keeps just the last eight, which fill 32 bits;
    // the leading 1 is shifted out.
    EXPECT_EQ(AM_STD::parseHex("123456789", &value), 9);
    EXPECT_EQ(value, 0x23456789);
}
