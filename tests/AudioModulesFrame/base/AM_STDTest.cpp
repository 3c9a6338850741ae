/*
 * Checks the framework's number-to-text functions and its own sprintf, whose conversions differ
 * from the C library's in several places. DtoA, ItoA, UtoA and ItoX write into a caller's buffer
 * and return a length, from which the tests build the text. The sprintf tests mostly go through
 * the format helper, which also compares the returned length with the terminated text. Failures
 * take two routes: a missing argument or an invalid AM_String throws a const char*, while a null
 * target or format is logged and gives 0.
 */
#include "AudioModulesFrame/base/AM_STD.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "AudioModulesFrame/base/AM_String.h"
#include "support/LogCapture.h"

namespace {

// The string is built from the returned length, so the test doesn't depend on a terminator.
std::string dtoa(double value, int decimals) {
    char out[AM_STD::kMaxNumberText];
    return std::string(out, static_cast<std::size_t>(DtoA(out, value, decimals)));
}

template <class... Args> std::string format(const char* format, const Args&... args) {
    char out[512];
    // The array is passed as an array and not as a pointer, because sprintf limits its output to
    // the size of an array target.
    const int length = AM_STD::sprintf(out, format, args...);
    EXPECT_EQ(length, static_cast<int>(std::strlen(out)));
    return out;
}

} // namespace

// 0.125 is an exact tie at two decimals and goes to the even 0.12, and 0.375 likewise to 0.38.
// -9.995 is no tie: the nearest double is slightly smaller in magnitude, so it gives -9.99. With
// zero or negative decimals the fraction is cut, so 2.7 gives 2. A negative value that rounds to
// zero keeps its sign, but negative zero prints none.
TEST(DtoA, RoundsHalfToEvenOnTheLastDigitAndCutsWithoutDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {99.999, 2, "100.00"},
        {-0.001, 2, "-0.00"},
        {2.7, 0, "2"},
        {-2.7, 0, "-2"},
        {1.0, 2, "1.00"},
        {1.0, 3, "1.000"},
        {0.5, 0, "0"},
        {9.96, 1, "10.0"},
        {-9.995, 2, "-9.99"},
        {123456.789, 2, "123456.79"},
        {0.1, 10, "0.1000000000"},
        {1.0 / 3.0, 9, "0.333333333"},
        {3000000000.5, 1, "3000000000.5"},
        {-4294967296.0, 0, "-4294967296"},
        {0.0, 2, "0.00"},
        {-0.0, 2, "0.00"},
        {1.5, -3, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dtoa(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST(DtoA, IsDefinedForNonFiniteAndHugeValues) {
    EXPECT_EQ(dtoa(std::numeric_limits<double>::quiet_NaN(), 2), "NaN");
    EXPECT_EQ(dtoa(std::numeric_limits<double>::infinity(), 2), "inf");
    EXPECT_EQ(dtoa(-std::numeric_limits<double>::infinity(), 2), "-inf");
    // Values this large switch to exponent form, whereas 3000000000.5 in the test above is still
    // written out in full.
    EXPECT_EQ(dtoa(1.5e20, 2), "1.50e+20");
    EXPECT_EQ(dtoa(-std::numeric_limits<double>::max(), 2), "-1.80e+308");
    const std::string manyDecimals = dtoa(-std::numeric_limits<double>::max(), 1000);
    EXPECT_LE(manyDecimals.size(), static_cast<std::size_t>(AM_STD::kMaxNumberText));
    // A request for 1000 decimals is cut to kMaxDecimals; the 2 stands for the leading "0.".
    EXPECT_EQ(dtoa(0.5, 1000).size(), 2u + AM_STD::kMaxDecimals);
}

TEST(IntegerToText, CoversTheWholeRange) {
    char out[AM_STD::kMaxNumberText];
    auto text = [&](int length) { return std::string(out, static_cast<std::size_t>(length)); };
    EXPECT_EQ(text(ItoA(out, 7, 3)), "007");
    // The last argument is the minimum number of digits and doesn't count the sign, so -7 with 3
    // becomes four characters.
    EXPECT_EQ(text(ItoA(out, -7, 3)), "-007");
    EXPECT_EQ(text(ItoA(out, 0, 0)), "0");
    // The smallest values have no positive counterpart in their own type, so a plain negation
    // before the digits are written would overflow.
    EXPECT_EQ(text(ItoA(out, INT_MIN, 0)), "-2147483648");
    EXPECT_EQ(text(ItoA(out, LLONG_MIN, 0)), "-9223372036854775808");
    EXPECT_EQ(text(UtoA(out, ULLONG_MAX)), "18446744073709551615");
    EXPECT_EQ(text(ItoX(out, 0)), "0");
    EXPECT_EQ(text(ItoX(out, 43981)), "ABCD");
    EXPECT_EQ(text(ItoX(out, 0xFFFFFFFFu)), "FFFFFFFF");
}

TEST(Sprintf, WritesTheFrameworksConversions) {
    // Without a precision %f writes two decimals, not the six of the C library.
    EXPECT_EQ(format("%f", 1.0), "1.00");
    EXPECT_EQ(format("%.3f", 1.0), "1.000");
    EXPECT_EQ(format("%.0f%%", 99.7), "99%");
    EXPECT_EQ(format("%f", 1.5f), "1.50");
    EXPECT_EQ(format("%d|%d|%u", -12, INT_MIN, 4000000000u), "-12|-2147483648|4000000000");
    EXPECT_EQ(format("%x %X %x", 0, 43981, 255), "0 ABCD ff");
    // The width comes from the argument's type: -1 as an int gives 8 hex digits, as a long long
    // 16.
    EXPECT_EQ(format("%X %u", -1, -1), "FFFFFFFF 4294967295");
    EXPECT_EQ(format("%X", -1LL), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(format("%d %d %d", 9000000000LL, ULLONG_MAX, static_cast<std::size_t>(5)),
              "9000000000 18446744073709551615 5");
    EXPECT_EQ(format("%c%c%d", 'o', 'k', true), "ok1");
    // %m writes a note name with the octave number being the note divided by 12, rounded down: 60
    // / 12 = 5 gives C5, and -1 falls into octave -1 as its last note, B.
    EXPECT_EQ(format("%m %M %m %m", 60, 62, 0, -1), "C5 D5 C0 B-1");
    EXPECT_EQ(format("[%s] [%s]", "text", static_cast<const char*>(nullptr)), "[text] [NULL]");
    char array[] = "array";
    EXPECT_EQ(format("%s %s", array, std::string("string")), "array string");
    // An integer is accepted for %f, but a double for %d prints [?] instead of being converted.
    EXPECT_EQ(format("%f %d", 3, 2.5), "3.00 [?]");
    EXPECT_EQ(format("%s", 42), "[?]");
    EXPECT_EQ(format("100%"), "100");
    // An unknown conversion writes its letter and takes no argument, so the 5 is left for %d.
    EXPECT_EQ(format("%q%d", 5), "q5");
}

TEST(Sprintf, RejectsAMalformedPrecisionWithoutTakingAnArgument) {
    // Each of the first three conversions leaves just its letter, and the 7 must still reach the
    // final %d.
    EXPECT_EQ(format("%.f|%.-2f|%.2x|%d", 7), "f|f|x|7");
    // A precision of minus zero counts as zero, so 2.5 is cut to 2.
    EXPECT_EQ(format("%.-0f", 2.5), "2");
}

TEST(Sprintf, PrintsPointersAsAddresses) {
    int value = 0;
    char expected[32];
    // The expected text is the bare address in upper-case hex, without a 0x prefix.
    std::snprintf(expected, sizeof expected, "%lX", reinterpret_cast<unsigned long>(&value));
    EXPECT_EQ(format("%X", &value), expected);
}

TEST(Sprintf, WritesAnAMStringAsUTF8) {
    AM_String text("Gr\xC3\xBC\xC3\x9F"
                   "e \xF0\x9F\x8E\xB5");
    EXPECT_EQ(format("<%S>", &text), "<Gr\xC3\xBC\xC3\x9F"
                                     "e \xF0\x9F\x8E\xB5>");
    AM_String empty("");
    EXPECT_EQ(format("<%S>", &empty), "<>");
    AM_String invalid;
    LogCapture log;
    try {
        format("%S", &invalid);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_NE(std::strstr(text, "\"string not valid\""), nullptr) << text;
    }
}

TEST(Sprintf, ThrowsForAMissingArgument) {
    char out[64];
    struct Case {
        const char* format;
        const char* error;
    } cases[] = {{"%d %d", "Error in getNextInt"},
                 {"%d %f", "Error in getNextDouble"},
                 {"%d %.1f", "Error in getNextDouble"},
                 {"%d %s", "Error in getNextPtr"}};
    // The 1 satisfies the first %d, so the second conversion is the one that fails; the error text
    // names the getter for the kind of argument it wanted.
    for (const Case& c : cases) {
        try {
            AM_STD::sprintf(out, c.format, 1);
            ADD_FAILURE() << "no exception for " << c.format;
        } catch (const char* text) {
            EXPECT_STREQ(text, c.error);
        }
    }
}

TEST(Sprintf, StaysWithinAnArrayTarget) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    // Eight bytes hold seven characters and the terminator. The result is the length written, not
    // the length the whole text would have needed as with snprintf.
    EXPECT_EQ(AM_STD::sprintf(out, "%s and %d", "a long text", 12345), 7);
    EXPECT_STREQ(out, "a long ");
}

TEST(Sprintf, LogsANullTargetOrFormat) {
    LogCapture log;
    char out[8] = "keep";
    EXPECT_EQ(AM_STD::sprintf(static_cast<char*>(nullptr), "%d", 1), 0);
    EXPECT_EQ(AM_STD::sprintf(out, nullptr), 0);
    // With a null format the target isn't even terminated at its start; its old content stays.
    EXPECT_STREQ(out, "keep");
    EXPECT_TRUE(log.contains("AM_STD::sprintv target NULL"));
    EXPECT_TRUE(log.contains("AM_STD::sprintv format NULL"));
}
