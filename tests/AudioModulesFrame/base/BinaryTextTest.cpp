/*
 * Exercises the binary-to-text codec in both directions: encodeBinaryText() is held to known
 * texts, lengths and an alphabet, decodeBinaryText() to round trips, hand-written texts and
 * garbage. A text runs from '?' through a table of ten words and 26 bytes to '!', then come data
 * tokens, '=' and a checksum. The tests reach the codec through encode(), decode() and walk(),
 * which use heap blocks of exact size. withChecksum() gives hand-made or altered texts a fitting
 * sum, so that the stages behind the checksum are reached too. The random tests use fixed seeds.
 */
#include "AudioModulesFrame/base/BinaryText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes into a heap block of exactly the stated size, so the sanitizer build catches a longer text.
std::string encode(const Bytes& data) {
    // The block has room for the stated maximum and nothing more. For an empty vector data() may
    // be null, so the encoder can get a null pointer together with size 0.
    const std::size_t room = binaryTextMaxLength(static_cast<std::int32_t>(data.size()));
    const auto out = std::make_unique<char[]>(room);
    const std::int32_t length =
        encodeBinaryText(out.get(), data.data(), static_cast<std::int32_t>(data.size()));
    // A negative length would turn into a huge size_t here and fail the check as well. The string
    // is built from the returned length, so no zero byte behind the text is relied on.
    EXPECT_LE(static_cast<std::size_t>(length), room);
    return std::string(out.get(), static_cast<std::size_t>(length));
}

// The decoder's verdict together with the whole output block, untouched bytes included, so a test
// can see where writing stopped.
struct Decoded {
    bool ok = false;
    Bytes bytes;
};

// Decodes from a heap copy that ends at its zero byte into a heap block of exactly `capacity` bytes, so the
// sanitizer build catches any read past the text or write past the capacity. Unwritten bytes stay 0xee.
Decoded decode(const std::string& text, std::int32_t capacity) {
    const auto input = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(input.get(), text.c_str(), text.size() + 1);
    const auto out = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(capacity));
    std::memset(out.get(), 0xee, static_cast<std::size_t>(capacity));
    Decoded result;
    result.ok = decodeBinaryText(out.get(), input.get(), capacity);
    // The block is copied back after a failure too, since a refused text may already have produced
    // bytes: "?!A3B" fills four bytes before B is refused.
    result.bytes.assign(out.get(), out.get() + capacity);
    return result;
}

// Runs the decoder with a null output, which checks the text against the capacity but stores
// nothing. Tests hold its verdict against that of decode() for the same text and capacity.
bool walk(const std::string& text, std::int32_t capacity) {
    const auto input = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(input.get(), text.c_str(), text.size() + 1);
    return decodeBinaryText(nullptr, input.get(), capacity);
}

// Appends "=" and the checksum of everything from the first "?" on, as a writer of the text would.
std::string withChecksum(const std::string& body) {
    std::int32_t sum = 0;
    const std::size_t start = body.find('?');
    // Characters up to the space are not summed, nor are bytes from 0x80 on, which are negative as
    // signed char; the cast keeps this true where plain char is unsigned. For "?!A" the sum is 63
    // + 33 + 65 = 161. Without a '?' the loop does not run and the sum is 0.
    for (std::size_t i = start == std::string::npos ? body.size() : start; i < body.size(); ++i)
        if (static_cast<signed char>(body[i]) > ' ') sum += static_cast<signed char>(body[i]);
    return body + "=" + std::to_string(sum);
}

// Line feeds lie outside the checksum, so the flattened text keeps a valid sum.
std::string withoutLineFeeds(std::string text) {
    std::erase(text, '\n');
    return text;
}

// The tables of an input without repeated words: ten zero words, then the bytes 0 to 25 in order.
const std::string kEmptyTables = "?aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:\n"
                                 "aaaaaaaa:aaaaaaaa:aaaaaaaa:aa:ab:ac:ad:ae:af:ag:ah:ai:aj:ak:al:a\n"
                                 "m:an:ao:ap:ba:bb:bc:bd:be:bf:bg:bh:bi:bj!";

std::string repeated(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

Bytes range(int first, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(first + i));
    return bytes;
}

// Blocks of parameter-like data: noise, few distinct values, long runs, repeated words at any offset.
Bytes randomBlock(std::mt19937& random, std::size_t size, int kind) {
    Bytes bytes(size);
    // mt19937 gives the same numbers everywhere for one seed, but how the distribution maps them
    // is left to the standard library, so tests must not depend on the exact bytes of a block.
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (std::size_t i = 0; i < size; ++i) {
        switch (kind) {
        case 0:
            bytes[i] = static_cast<std::uint8_t>(anyByte(random));
            break;
        case 1:
            bytes[i] = static_cast<std::uint8_t>(anyByte(random) % 3);
            break;
        case 2:
            // The first draw repeats the previous byte in 230 of 256 cases, about 90 percent;
            // otherwise a second draw supplies a new one. Testing i first keeps bytes[i - 1] in
            // range at the start.
            bytes[i] =
                i > 0 && anyByte(random) < 230 ? bytes[i - 1] : static_cast<std::uint8_t>(anyByte(random));
            break;
        default:
            // In each group of twelve bytes, 0 to 7 spell 00 11 22 33 twice, as i % 4 times 17,
            // and 8 to 11 are noise from 0 to 39.
            bytes[i] = static_cast<std::uint8_t>(i % 12 < 8 ? (i % 4) * 17 : anyByte(random) % 40);
            break;
        }
    }
    return bytes;
}

} // namespace

// The expected byte tables rank bytes by their runs less the runs that table words claim, ties by
// value. In 1 2 1 2 1, byte 1 has three runs and byte 2 has two; the word 01020102 claims two of
// each, so 1 leads with one left and 2 falls behind 0. In 1 2 3 1 1 2 3 1 the word claims 1 four
// times against three runs, and 1 still comes first.
TEST(BinaryTextEncoding, SmallInputsGiveTheirKnownTexts) {
    struct Case {
        const char* what;
        Bytes input;
        // The sum of kEmptyTables is 15105. The repeated word raises four of its letters by 6 in
        // total and adds q and 1, which are 113 + 49, so its text ends in 15273.
        std::string text;
    };
    // Letters a to p are nibbles 0 to 15, high one first, so abac is 01 02. In the data, q to z
    // name the ten table words, A to Z the 26 table bytes, a pair from a to p is a literal byte,
    // and a number repeats the token before it that many more times: q1 is the first word twice,
    // A2 the first byte three times. substr(65) drops the first table line, 64 characters and its
    // line feed.
    const Case cases[] = {
        {"empty input", {}, kEmptyTables + "=15105"},
        {"repeated word",
         {1, 2, 1, 2, 1, 2, 1, 2},
         "?abacabac:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:\n" + kEmptyTables.substr(65) +
             "q1=15273"},
        {"zero words use an unfilled entry", {0, 0, 0, 0, 0, 0, 0, 0}, kEmptyTables + "q1=15267"},
        {"run of a table byte",
         {5, 5, 5},
         "?aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:\n"
         "aaaaaaaa:aaaaaaaa:aaaaaaaa:af:aa:ab:ac:ad:ae:ag:ah:ai:aj:ak:al:a\n"
         "m:an:ao:ap:ba:bb:bc:bd:be:bf:bg:bh:bi:bj!A2=15220"},
        {"length not a multiple of 4 writes no words",
         {1, 2, 1, 2, 1},
         "?abacabac:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:\n"
         "aaaaaaaa:aaaaaaaa:aaaaaaaa:ab:aa:ac:ad:ae:af:ag:ah:ai:aj:ak:al:a\n"
         "m:an:ao:ap:ba:bb:bc:bd:be:bf:bg:bh:bi:bj!ACACA=15440"},
        {"bytes outside the table as nibble letters", range(0, 30),
         "?aaabacad:aeafagah:aiajakal:amanaoap:babbbcbd:bebfbgbh:bibjbkbl:\n"
         "aaaaaaaa:aaaaaaaa:aaaaaaaa:bm:bn:aa:ab:ac:ad:ae:af:ag:ah:ai:aj:a\n"
         "k:al:am:an:ao:ap:ba:bb:bc:bd:be:bf:bg:bh!CDEFGHIJKLMNOPQRSTUVWXY\n"
         "ZbibjbkblAB=18144"},
        {"a word claiming more runs than its byte has ranks that byte first",
         {1, 2, 3, 1, 1, 2, 3, 1},
         "?abacadab:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:aaaaaaaa:\n"
         "aaaaaaaa:aaaaaaaa:aaaaaaaa:ab:aa:ac:ad:ae:af:ag:ah:ai:aj:ak:al:a\n"
         "m:an:ao:ap:ba:bb:bc:bd:be:bf:bg:bh:bi:bj!q1=15274"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encode(c.input), c.text);
        // Decoding starts from the expected text, so this half of the check does not depend on
        // what encode() returned.
        const Decoded back = decode(c.text, static_cast<std::int32_t>(c.input.size()));
        EXPECT_TRUE(back.ok);
        EXPECT_EQ(back.bytes, c.input);
    }
}

TEST(BinaryTextEncoding, PicksTheMostFrequentWordsFirstKeepingFirstSeenOrderOnTies) {
    // Word 0a0b0c0d once, then 05060708 and 01020304 twice each (05060708 seen first); 09090909 is left out
    // because its bytes are all equal.
    const Bytes input = {10, 11, 12, 13, 5, 6, 7, 8, 1, 2, 3, 4, 9, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8};
    const std::string text = encode(input);
    // The 37 characters are '?' and four entries of eight letters and a colon. The fourth is an
    // unfilled entry, which shows that 09090909 took no place.
    EXPECT_EQ(text.substr(0, 37), "?afagahai:abacadae:akalaman:aaaaaaaa:");
    const Decoded back = decode(text, static_cast<std::int32_t>(input.size()));
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.bytes, input);
}

TEST(BinaryTextEncoding, StaysWithinTheStatedLengthLineWidthAndAlphabet) {
    std::mt19937 random(11);
    Bytes everyByteOnce = range(0, 256);
    Bytes noRunsNoWords;
    // Neighbours always differ by 7 modulo 230, so there are no runs to shorten; the bytes start
    // 26, 33, 40 and stay between 26 and 255.
    for (int i = 0; i < 3000; ++i)
        noRunsNoWords.push_back(static_cast<std::uint8_t>(26 + (i * 7) % 230));
    // 4093 is no multiple of four, so that block is written without word tokens, while 4096
    // permits them. The 100000 equal bytes form one run with a large count.
    const Bytes inputs[] = {{},
                            everyByteOnce,
                            noRunsNoWords,
                            randomBlock(random, 4093, 0),
                            randomBlock(random, 4096, 0),
                            Bytes(100000, 0x42)};
    for (const Bytes& input : inputs) {
        const std::string text = encode(input);
        EXPECT_LE(text.size(), binaryTextMaxLength(static_cast<std::int32_t>(input.size())));
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("?:!=-\n", c) != nullptr)
                << int(c);
            if (c == '\n') {
                // A line feed may stand only behind 64 full characters. The last line is checked
                // after the loop, since it may be shorter, or full without a line feed.
                EXPECT_EQ(i - lineStart, 64u);
                lineStart = i + 1;
            }
        }
        EXPECT_LE(text.size() - lineStart, 64u);
    }
    // The limit is 181 plus two characters for each byte, plus a line feed for each full 64 of
    // these: 181 / 64 = 2 and 2181 / 64 = 34. The tables with their marks take 169 of the 181,
    // which leaves 12 for '=' and the checksum.
    EXPECT_EQ(binaryTextMaxLength(0), 181u + 2u);
    EXPECT_EQ(binaryTextMaxLength(1000), 2181u + 34u);
}

TEST(BinaryTextRoundTrip, RandomBlocksOfManySizesComeBackUnchanged) {
    std::mt19937 random(7);
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 80; ++size)
        sizes.push_back(size);
    // Apart from 1000 these sizes sit at or beside powers of two, and 65537 no longer fits 16
    // bits. The sizes 0 to 80 cover each remainder modulo four, with and without word tokens.
    for (std::size_t size : {127u, 128u, 255u, 1000u, 1023u, 4096u, 65537u})
        sizes.push_back(size);
    for (const std::size_t size : sizes) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE("size " + std::to_string(size) + " kind " + std::to_string(kind));
            const Bytes input = randomBlock(random, size, kind);
            const std::string text = encode(input);
            const Decoded exact = decode(text, static_cast<std::int32_t>(size));
            ASSERT_TRUE(exact.ok);
            ASSERT_EQ(exact.bytes, input);
            EXPECT_TRUE(walk(text, static_cast<std::int32_t>(size)));

            // With eight spare bytes the decoder must stop at the end of the data, not at the
            // capacity: the spare bytes keep the 0xee that decode() filled in.
            const Decoded roomy = decode(text, static_cast<std::int32_t>(size + 8));
            ASSERT_TRUE(roomy.ok);
            EXPECT_EQ(Bytes(roomy.bytes.begin(), roomy.bytes.begin() + static_cast<std::ptrdiff_t>(size)),
                      input);
            EXPECT_EQ(Bytes(roomy.bytes.end() - 8, roomy.bytes.end()), Bytes(8, 0xee));
        }
    }
}

TEST(BinaryTextDecoding, IgnoresLineBreaksIndentationAndTextBeforeTheStart) {
    std::mt19937 random(3);
    const Bytes input = randomBlock(random, 700, 3);
    const std::string text = encode(input);
    const std::string flat = withoutLineFeeds(text);
    // What stands before the first '?' is skipped. Pieces of 17 characters can cut through table
    // entries, tokens and checksum digits, and the white space between them does not enter the
    // sum.
    std::string indented = "$$$$700\n";
    for (std::size_t i = 0; i < flat.size(); i += 17)
        indented += "\r\n    \t" + flat.substr(i, 17);
    for (const std::string& form : {flat, indented, "// binary\n" + text + "\n"}) {
        const Decoded back = decode(form, 700);
        EXPECT_TRUE(back.ok);
        EXPECT_EQ(back.bytes, input);
    }
}

TEST(BinaryTextDecoding, RefusesEveryChangedCharacter) {
    std::mt19937 random(5);
    const Bytes input = randomBlock(random, 300, 2);
    const std::string text = encode(input);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A line feed turned into a tab would still be ignored, and without '?' or '=' there is no
        // start or no sum to compare, so these are left out.
        if (c == '\n' || c == '?' || c == '=' || c == '-') continue;
        std::string changed = text;
        // The character moves by one, up for a, A and 0 and down for the others. In the body this
        // shifts the sum by one, or by 33 when '!' becomes a space that no longer counts; in the
        // checksum it changes the stated number.
        changed[i] = c == 'a' || c == 'A' || c == '0' ? char(c + 1) : char(c - 1);
        LogCapture log;
        EXPECT_FALSE(decode(changed, 300).ok) << "position " << i;
        EXPECT_TRUE(log.contains("Checksum mismatch: ")) << "position " << i;
    }
}

TEST(BinaryTextDecoding, RefusesAnExpansionLargerThanTheCapacityWithoutWritingPastIt) {
    std::mt19937 random(9);
    for (int kind = 0; kind < 4; ++kind) {
        const Bytes input = randomBlock(random, 400, kind);
        const std::string text = encode(input);
        // 400 is a multiple of four, so word tokens can occur and 397 and 399 can end inside the
        // last word. Capacity 0 still gives a non-null pointer, so decode() differs from walk()
        // even there.
        for (const std::int32_t capacity : {0, 1, 3, 397, 399}) {
            LogCapture log;
            const Decoded back = decode(text, capacity);
            EXPECT_FALSE(back.ok);
            EXPECT_TRUE(log.contains("BUG! - bytesExpanded > maxBytes "));
            EXPECT_FALSE(walk(text, capacity));
        }
    }
}

TEST(BinaryTextDecoding, ReadsHandWrittenTextsAndRefusesMalformedOnes) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        Bytes bytes;
        // Null means that the log is not examined, not that it has to be empty.
        const char* logged;
    };
    const std::uint8_t u = 0xee; // untouched
    // The expected bytes show how far a refused text got. "A3B" leaves four zeros, because A3
    // exactly fills the capacity of 4 before B exceeds it, while the huge count is refused before
    // its first byte. Its message ends in 2 of 18, which matches the index of A and the length of
    // the text before '='.
    const Case cases[] = {
        {"no start mark", "abc!A=65", false, {u, u, u, u}, nullptr},
        {"no checksum", "?ab!A", false, {u, u, u, u}, nullptr},
        {"empty tables and data", withChecksum("?!"), true, {u, u, u, u}, nullptr},
        {"table entries never read are zero", withChecksum("?!A1"), true, {0, 0, u, u}, nullptr},
        {"word token with a count", withChecksum("?abcdefgh:!q"), true, {0x01, 0x23, 0x45, 0x67}, nullptr},
        {"literal byte split by a line break",
         withChecksum("?!p\n  o2"),
         true,
         {0xfe, 0xfe, 0xfe, u},
         nullptr},
        {"characters outside the tokens are ignored",
         withChecksum("?ab:ac!A[~`B\x80"),
         true,
         {1, 2, u, u},
         nullptr},
        {"entries of odd length are dropped", withChecksum("?abc:ad!A"), true, {3, u, u, u}, nullptr},
        {"data ended by a count", withChecksum("?ab!A2"), true, {1, 1, 1, u}, "EEEK! - We've read '?' at "},
        {"tables without an end",
         withChecksum("?aaaaaaaa:ab"),
         false,
         {u, u, u, u},
         "reached EOF too early!\n"},
        {"eleven words",
         withChecksum("?" + repeated("aaaaaaaa:", 11) + "!"),
         false,
         {u, u, u, u},
         "more than 10 reference longs!\n"},
        {"twenty-seven bytes",
         withChecksum("?" + repeated("aa:", 27) + "!"),
         false,
         {u, u, u, u},
         "more than 26 reference bytes!\n"},
        {"entry of sixteen nibbles",
         withChecksum("?" + std::string(16, 'b') + "!"),
         false,
         {u, u, u, u},
         nullptr},
        {"count without a token",
         withChecksum("?!5A"),
         false,
         {u, u, u, u},
         "BUG! - Number identifier omitted by previous action/n"},
        {"literal byte without its low nibble", withChecksum("?!a"), false, {u, u, u, u}, nullptr},
        {"count of sixteen digits", withChecksum("?!A" + std::string(16, '0')), false, {u, u, u, u}, nullptr},
        {"huge count",
         withChecksum("?!A999999999999999"),
         false,
         {u, u, u, u},
         "BUG! - bytesExpanded > maxBytes 0 : 4 at 2 of 18/n"},
        {"token after a full output", withChecksum("?!A3B"), false, {0, 0, 0, 0}, "BUG! - bytesExpanded"},
        {"wrong checksum", "?!A=1", false, {u, u, u, u}, "Checksum mismatch: 161\n"},
        {"checksum cut short", "?!A=13", false, {u, u, u, u}, "Checksum mismatch: 161\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const Decoded back = decode(c.text, 4);
        EXPECT_EQ(back.ok, c.ok);
        EXPECT_EQ(back.bytes, c.bytes);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        }
        // Without an output block the verdict must be the same, for refused texts as well as
        // accepted ones.
        EXPECT_EQ(walk(c.text, 4), c.ok);
    }
}

// Random texts must never make the decoder read past the zero byte or write past the capacity (the
// sanitizer build checks both through the exact-size blocks), and checking a text without output must
// agree with decoding it.
TEST(BinaryTextDecoding, SurvivesRandomGarbage) {
    std::mt19937 random(2024);
    // Zero is left out because the text ends at its first zero byte.
    std::uniform_int_distribution<int> anyChar(1, 255);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789?:!= \n[~";
    std::uniform_int_distribution<std::size_t> alphabetChar(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 400);
    std::uniform_int_distribution<std::int32_t> capacity(0, 600);
    const std::string valid = withoutLineFeeds(encode(randomBlock(random, 150, 3)));

    // One capture spans the rounds, and its text is not examined.
    LogCapture log;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Three kinds take turns: arbitrary bytes, token characters, and a valid text with one to
        // seven characters replaced. The last two get a new checksum, because without it nearly
        // all of them would fail on the sum alone and leave tables and data untested.
        const int kind = round % 3;
        if (kind == 0) {
            for (int i = length(random); i > 0; --i)
                text += static_cast<char>(anyChar(random));
        } else if (kind == 1) {
            text = "?";
            for (int i = length(random); i > 0; --i)
                text += alphabet[alphabetChar(random)];
            text = withChecksum(text);
        } else {
            text = valid.substr(0, valid.find('='));
            for (int i = round % 7 + 1; i > 0; --i)
                text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random)] =
                    alphabet[alphabetChar(random)];
            text = withChecksum(text);
        }
        const std::int32_t room = capacity(random);
        EXPECT_EQ(decode(text, room).ok, walk(text, room)) << text;
    }
}
