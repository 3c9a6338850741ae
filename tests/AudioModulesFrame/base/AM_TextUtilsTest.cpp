/*
 * Checks the text helpers: escaping, searching, trimming and splitting, UTF-8 decoding and
 * truncation, and conversion from two code pages. The escape tests run the in-place and the
 * string-returning unescape side by side, since they differ for unknown escapes. The code page
 * tests compare single bytes with what iconv gives, and fixed values cover the bytes where the two
 * tables disagree. Malformed UTF-8 is logged and still yields a code point and a length.
 */
#include "AudioModulesFrame/base/AM_TextUtils.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <iconv.h>

#include "support/LogCapture.h"

namespace {

using Texts = std::vector<std::string>;

// Unescaping can work in place because no escape grows: the two characters of an escaped line feed
// become the two of CR LF. Returning c_str() rebuilds the string up to the new terminator, as the
// std::string itself still has its old size.
std::string unescapedInPlace(std::string text) {
    AM_STD::unescapeInPlace(text.data());
    return text.c_str();
}

// The C library's own decoding of one byte, as an independent reference; empty when it has none.
std::string iconvDecode(const char* encoding, unsigned char byte) {
    iconv_t converter = iconv_open("UTF-8", encoding);
    // iconv_open reports an unknown encoding with -1 and not with null.
    if (converter == reinterpret_cast<iconv_t>(-1)) return {};
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inAt = in;
    char* outAt = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    const std::size_t result = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) return {};
    // iconv lowers outLeft by what it writes, so the difference is the length of the result.
    // Counting, instead of looking for a terminator, keeps the decoded byte 0 as a string of one
    // character.
    return std::string(out, sizeof out - outLeft);
}

std::string convertByte(int encoding, unsigned char byte) {
    const char in = static_cast<char>(byte);
    // The byte has no terminator behind it, so the length must be passed.
    return AM_STD::toUTF8(encoding, &in, 1);
}

} // namespace

TEST(Escapes, RoundTripExceptThatLineFeedsComeBackAsCrLf) {
    const std::string text = "a\tb \"q\" 'x' \\ end\nnext";
    const std::string escaped = AM_STD::escapeString(text);
    EXPECT_EQ(escaped, "a\\tb \\\"q\\\" \\'x\\' \\\\ end\\nnext");
    // A line feed is escaped as \n, but unescaping writes CR LF for it, so this text returns one
    // character longer.
    EXPECT_EQ(unescapedInPlace(escaped), "a\tb \"q\" 'x' \\ end\r\nnext");
    EXPECT_EQ(AM_STD::unescapeToString(escaped.data(), escaped.size()), "a\tb \"q\" 'x' \\ end\r\nnext");
}

TEST(Escapes, AnEscapedTextNeverEndsTheCommentItIsWrittenIn) {
    const std::string text = "a */ b **/ c /* d /";
    const std::string escaped = AM_STD::escapeString(text);
    EXPECT_EQ(escaped.find("*/"), std::string::npos) << escaped;
    EXPECT_EQ(escaped, "a *\\/ b **\\/ c /* d /");
    EXPECT_EQ(unescapedInPlace(escaped), text);
    EXPECT_EQ(AM_STD::unescapeToString(escaped.data(), escaped.size()), text);
}

// An escaped CR and LF next to each other, in either order, form one line end, while two escaped
// line feeds form two. For an unknown escape the in-place version keeps both characters and the
// other gives just the backslash. An escaped backslash is used up first, so the 'n' behind it
// stays a plain letter.
TEST(Escapes, UnescapeLineEndsAndUnknownEscapes) {
    struct Case {
        const char* text;
        const char* inPlace;
        const char* toString;
    } cases[] = {
        {"a\\r\\nb", "a\r\nb", "a\r\nb"},
        {"a\\n\\rb", "a\r\nb", "a\r\nb"},
        {"\\n", "\r\n", "\r\n"},
        {"\\r\\n\\r\\n", "\r\n\r\n", "\r\n\r\n"},
        {"\\n\\n", "\r\n\r\n", "\r\n\r\n"},
        {"\\x", "\\x", "\\"},
        {"\\\\n", "\\n", "\\n"},
        {"end\\", "end\\", "end\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unescapedInPlace(c.text), c.inPlace) << c.text;
        EXPECT_EQ(AM_STD::unescapeToString(c.text, std::strlen(c.text)), c.toString) << c.text;
    }
    const char counted[] = {'a', '\\', 't', 0, 'b'};
    // A zero byte ends the text even though the given size reaches beyond it.
    EXPECT_EQ(AM_STD::unescapeToString(counted, sizeof counted), "a\t");
}

TEST(TextHelpers, FindUpperAndStrip) {
    // The text to look for comes first, and the result is its index in the second. An empty one
    // counts as not found.
    EXPECT_EQ(AM_STD::findString("", "abc"), -1);
    EXPECT_EQ(AM_STD::findString("b", "abc"), 1);
    EXPECT_EQ(AM_STD::findString("x", "abc"), -1);
    EXPECT_EQ(AM_STD::toUpper('q'), 'Q');
    // Bytes outside ASCII stay unchanged, which keeps the parts of a UTF-8 sequence intact.
    EXPECT_EQ(AM_STD::toUpper('\xE4'), '\xE4');
    // Just the last extension is removed, and it must equal an entry of the list in full and in
    // case: "nksf" isn't taken for "nks". A name without a dot stays whole even when it equals an
    // entry, and the empty entry in "txt," doesn't match the bare dot of "a.".
    struct Case {
        const char* name;
        const char* list;
        const char* stripped;
    } cases[] = {
        {"preset.h2p", "txt,h2p", "preset"},
        {"h2p", "h2p", "h2p"},
        {"a.txt.h2p", "txt,h2p", "a.txt"},
        {"a.H2P", "h2p", "a.H2P"},
        {"ah2p", "h2p", "ah2p"},
        {"a.", "txt,", "a."},
        {"x.fxp", "", "x.fxp"},
        {"b.nksf", "nks,nksf", "b"},
    };
    for (const Case& c : cases) {
        char name[32];
        std::strcpy(name, c.name);
        AM_STD::stripExtension(name, c.list);
        EXPECT_STREQ(name, c.stripped) << c.name << " / " << c.list;
    }
}

TEST(TextHelpers, TrimAndSplit) {
    EXPECT_EQ(AM_STD::trimWhitespace(" \t a b \t", false), "a b");
    // The flag decides whether CR and LF are trimmed as well as blanks and tabs.
    EXPECT_EQ(AM_STD::trimWhitespace("\r\n a \n", false), "\r\n a \n");
    EXPECT_EQ(AM_STD::trimWhitespace("\r\n a \n", true), "a");
    EXPECT_EQ(AM_STD::trimWhitespace("  ", true), "");
    EXPECT_EQ(AM_STD::trimAll({" a ", "  ", "b"}, true, false), (Texts{"a", "b"}));
    // The first flag drops texts that are empty after trimming; without it they keep their place
    // in the list.
    EXPECT_EQ(AM_STD::trimAll({" a ", "  ", "b"}, false, false), (Texts{"a", "", "b"}));
    // The escape character stays in the piece and only stops the separator behind it from
    // splitting. The last argument drops empty pieces.
    EXPECT_EQ(AM_STD::split("a,b\\,c,,d", ',', '\\', true), (Texts{"a", "b\\,c", "d"}));
    EXPECT_EQ(AM_STD::split("a,b\\,c,,d", ',', '\\', false), (Texts{"a", "b\\,c", "", "d"}));
    // The first backslash escapes the second, so the comma is free to split.
    EXPECT_EQ(AM_STD::split("a\\\\,b", ',', '\\', true), (Texts{"a\\\\", "b"}));
    EXPECT_EQ(AM_STD::split(",x,", ',', '\\', false), (Texts{"", "x", ""}));
    EXPECT_EQ(AM_STD::split("", ':', '\\', true), Texts{});
}

// A broken sequence still gives the bits collected so far. For C3 followed by '(' that is (3 << 6)
// | 0x28 = 0xE8 with length 2. E2 82 stops at the terminator after two bytes, and an encoded
// surrogate is returned but logged. A well-formed sequence must log nothing.
TEST(UTF8, DecodesSequencesAndLogsMalformedOnes) {
    struct Case {
        const char* bytes;
        int codePoint;
        int length;
        const char* logged;
    } cases[] = {
        {"A", 'A', 1, ""},
        {"\xC3\xA4", 0xE4, 2, ""},
        {"\xE2\x82\xAC", 0x20AC, 3, ""},
        {"\xF0\x9F\x8E\xB5", 0x1F3B5, 4, ""},
        {"\x80", 0x80, 1, "not a UTF-8 character\n"},
        {"\xFF", 0xFF, 1, "not a UTF-8 character\n"},
        {"\xC3(", (0x03 << 6) | ('(' & 0x3F), 2, "not a UTF-8 string\n"},
        {"\xED\xA0\x80", 0xD800, 3, "not a UTF-8 string\n"},
        {"\xE2\x82", 0x82, 2, "not a UTF-8 string\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        int length = 0;
        EXPECT_EQ(AM_STD::decodeUTF8Char(reinterpret_cast<const std::uint8_t*>(c.bytes), &length),
                  c.codePoint)
            << c.bytes;
        EXPECT_EQ(length, c.length) << c.bytes;
        EXPECT_EQ(log.text(), c.logged) << c.bytes;
    }
}

// maxBytes includes the terminator, so "abcde" needs 6. Clusters are kept or dropped whole: in the
// third case the bare 'a' would still fit, but it would lose its accent. The thumb with its skin
// tone is 4 + 4 bytes and needs 9. Invalid input and a size of 0 give an empty text.
TEST(UTF8, TruncatesAtGraphemeBoundariesAfterDecomposing) {
    struct Case {
        const char* text;
        std::size_t maxBytes;
        const char* result;
    } cases[] = {
        {"abcde", 5, "abcd"},
        {"abcde", 6, "abcde"},
        {"abc\xC3\xA4", 5, "abc"},                    // ä decomposes to a + U+0308: one cluster of 3 bytes
        {"abc\xC3\xA4", 7, "abca\xCC\x88"},           // the whole text in NFD
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 8, ""}, // thumbs up with a skin tone is one cluster
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 9, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"ab\xFF", 10, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AM_STD::truncateUTF8(c.text, c.maxBytes), c.result) << c.text << " " << c.maxBytes;
}

TEST(CodePages, AgreeWithTheCLibrarysDecoding) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        // Where Apple's current table differs from the C library's older one: 0xC6 is U+2206 INCREMENT
        // there, not the Greek capital delta, and the Apple logo 0xF0 is U+F8FF, not another private code.
        if (byte != 0xC6 && byte != 0xF0) {
            EXPECT_EQ(convertByte(AM_STD::kEncodingMacRoman, byte), iconvDecode("MACINTOSH", byte))
                << "Mac OS Roman " << value;
        }
        // The C library refuses the five bytes Windows-1252 leaves undefined.
        const std::string reference = iconvDecode("CP1252", byte);
        if (!reference.empty() || byte == 0) {
            EXPECT_EQ(convertByte(AM_STD::kEncodingWindows1252, byte), reference) << "Windows-1252 " << value;
        }
    }
}

TEST(CodePages, HandleUndefinedBytesAndOtherEncodings) {
    // The same byte 0x80 is the euro sign in Windows-1252 and a capital A with diaeresis in Mac OS
    // Roman.
    EXPECT_EQ(convertByte(AM_STD::kEncodingWindows1252, 0x80), "\xE2\x82\xAC");
    EXPECT_EQ(convertByte(AM_STD::kEncodingMacRoman, 0x80), "\xC3\x84");
    EXPECT_EQ(convertByte(AM_STD::kEncodingMacRoman, 0xC6), "\xE2\x88\x86");
    EXPECT_EQ(convertByte(AM_STD::kEncodingMacRoman, 0xF0), "\xEF\xA3\xBF");
    const char undefined[] = "\x81\x8D\x8F\x90\x9D";
    EXPECT_EQ(AM_STD::toUTF8(AM_STD::kEncodingWindows1252, undefined, 5), "    ");
    // For encoding 7 the bytes come back unconverted.
    EXPECT_EQ(AM_STD::toUTF8(7, undefined, 5), undefined);
}
