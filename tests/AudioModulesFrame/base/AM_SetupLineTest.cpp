/*
 * Checks AM_SetupLine, which reads one line of a setup text into tokens and then looks up
 * attribute values among them. The helpers tokensOf, allLines and firstLine turn what readLine
 * left behind into vectors that can be compared. Position is passed by reference and moves on with
 * each read, so repeated calls walk through the text. getAttribute returns the token after the
 * named one and can also convert its numbers into the line's own arrays. Token, text and number
 * limits cut the input, and the cuts that the last test covers are logged.
 */
#include "AudioModulesFrame/base/AM_SetupLine.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

using Tokens = std::vector<std::string>;

// tokenCount is the index of the last token and not the number of tokens, hence the <= below. An
// empty line therefore gives one empty token.
Tokens tokensOf(const AM_SetupLine& line) {
    Tokens out;
    for (int32_t i = 0; i <= line.tokenCount; ++i)
        out.emplace_back(line.tokens[i]);
    return out;
}

// Every line of `text` as its tokens.
std::vector<Tokens> allLines(const std::string& text) {
    std::vector<Tokens> lines;
    AM_SetupLine line;
    for (int32_t position = 0; position < static_cast<int32_t>(text.size());) {
        // The record is reused for the whole text, so the previous line's tokens are cleared
        // before the next read.
        line.clear();
        line.readLine(position, text.c_str(), static_cast<int32_t>(text.size()));
        lines.push_back(tokensOf(line));
    }
    return lines;
}

Tokens firstLine(const std::string& text) {
    AM_SetupLine line;
    int32_t position = 0;
    line.readLine(position, text.c_str(), static_cast<int32_t>(text.size()));
    return tokensOf(line);
}

} // namespace

TEST(SetupLine, TokenizesQuotesSeparatorsAndComments) {
    struct Case {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"COLOUR name='defaultBackground' rgba='c0c0c0ff'",
         {"COLOUR", "name", "defaultBackground", "rgba", "c0c0c0ff"}},
        {"   \t KEY  a =  'b'", {"KEY", "a", "b"}},
        {"KEY a='x=y\tz w'", {"KEY", "a", "x y z w"}},
        {"KEY a='b' // c='d'", {"KEY", "a", "b", ""}},
        {"KEY a='http://x'", {"KEY", "a", "http:"}},
        {"KEY a='b /* c */ d'", {"KEY", "a", "b  d"}},
        {"KEY a=/b", {"KEY", "a", "/b"}},
        {"KEY a='\xC3\xA4'", {"KEY", "a", "\xC3\xA4"}},
        {"", {""}},
        {"// only a comment", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstLine(c.text), c.tokens) << c.text;
}

TEST(SetupLine, SplitsLinesAtLineFeedsAndCarriageReturns) {
    // CR and LF each end a line, so CRLF leaves an empty one in between. The final LF adds none,
    // because the position has then reached the end of the text.
    EXPECT_EQ(allLines("A x='1'\r\nB y='2'\n"),
              (std::vector<Tokens>{{"A", "x", "1"}, {""}, {"B", "y", "2"}}));
    // A block comment may span lines; the tokens after it belong to the line it started on.
    EXPECT_EQ(allLines("A /* one\ntwo */ b\nC"), (std::vector<Tokens>{{"A", "b"}, {"C"}}));
    // One that never closes runs to the end of the text.
    EXPECT_EQ(allLines("A /* open\nB"), (std::vector<Tokens>{{"A", ""}}));
}

TEST(SetupLine, NeverWritesBeyondItsRecordOnLongLines) {
    std::string longWord(3000, 'w');
    Tokens tokens = firstLine("KEY v='" + longWord + "'");
    ASSERT_EQ(tokens.size(), 3u);
    // The tokens share one buffer. "KEY" and "v" with their terminators take 6 bytes and the long
    // word's own terminator 1, and the word is cut to what remains.
    EXPECT_EQ(tokens[2].size(), static_cast<size_t>(AM_SetupLine::kTextSize - 1 - 6));

    std::string many = "KEY";
    for (int i = 0; i < 40; ++i)
        many += " t" + std::to_string(i);
    tokens = firstLine(many);
    ASSERT_EQ(tokens.size(), static_cast<size_t>(AM_SetupLine::kMaxTokens));
    // KEY and t0 to t29 fill the first 31 tokens. The 32nd begins at t30 and takes the rest of the
    // line, blanks included, instead of dropping it.
    EXPECT_EQ(tokens.back().rfind("t30 t31", 0), 0u);

    std::string separators = "K";
    for (int i = 0; i < 600; ++i)
        separators += " x";
    EXPECT_EQ(firstLine(separators).size(), static_cast<size_t>(AM_SetupLine::kMaxTokens));
}

TEST(SetupLine, LooksUpAttributesAndConvertsNumbers) {
    const std::string text = "CONTROL type='Pane' name='MsgPane' bounds='0.00 0.00 600.00 400.00' "
                             "layerMask='ffffffff' id='-3 7  12'";
    AM_SetupLine line;
    int32_t position = 0;
    line.readLine(position, text.c_str(), static_cast<int32_t>(text.size()));
    // Starting at -1 shows that the count is written on each path, including the 0 for a missing
    // attribute.
    int32_t count = -1;
    EXPECT_STREQ(line.getAttribute("name", AM_SetupValue::Text, &count), "MsgPane");
    EXPECT_EQ(count, 1);
    EXPECT_NE(line.getAttribute("bounds", AM_SetupValue::Float, &count), nullptr);
    EXPECT_EQ(count, 4);
    // Converted numbers are left in the array for their kind: floatValues here, hexValues and
    // intValues below. The count tells how many entries belong to this value.
    EXPECT_FLOAT_EQ(line.floatValues[2], 600.0f);
    line.getAttribute("layerMask", AM_SetupValue::Hex, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(line.hexValues[0], 0xffffffffu);
    line.getAttribute("id", AM_SetupValue::Decimal, &count);
    // The two blanks between 7 and 12 don't produce an extra number.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(line.intValues[0], -3);
    EXPECT_EQ(line.intValues[2], 12);
    EXPECT_EQ(line.getAttribute("missing", AM_SetupValue::Text, &count), nullptr);
    EXPECT_EQ(count, 0);
    // The first token of that name wins, whatever its place: here the keyword's value "type".
    EXPECT_STREQ(line.getAttribute("CONTROL", AM_SetupValue::Text), "type");
    // The last token has no value after it.
    EXPECT_EQ(line.getAttribute("-3 7  12", AM_SetupValue::Text), nullptr);
}

TEST(SetupLine, CutLinesAndValuesAreLogged) {
    struct Case {
        std::string line;
        const char* attribute;
        AM_SetupValue kind;
        const char* logged; // null: nothing logged
        // The count getAttribute must report: 1 for a text, otherwise the numbers stored after any
        // cut.
        int32_t numbers;
    };
    std::string manyTokens = "KEY";
    for (int i = 0; i < 40; ++i)
        manyTokens += " t" + std::to_string(i);
    std::string exactTokens = "KEY";
    // KEY and t0 to t30 make exactly 32 tokens. The blanks added behind them in the table must not
    // be taken for a 33rd.
    for (int i = 0; i < 31; ++i)
        exactTokens += " t" + std::to_string(i);
    std::string seventeen, sixteen;
    for (int i = 0; i < 17; ++i)
        seventeen += std::to_string(i) + " ";
    for (int i = 0; i < 16; ++i)
        sixteen += std::to_string(i) + " ";
    // Cases come in pairs around a limit: 41 tokens are logged and 32 are not, 17 numbers are
    // logged and 16 are not. The value of 200 digits is logged as too long and still yields one
    // number.
    const Case cases[] = {
        {manyTokens, "t0", AM_SetupValue::Text, "Setup line of more than 32 tokens", 1},
        {exactTokens + "   ", "t0", AM_SetupValue::Text, nullptr, 1},
        {"KEY v='" + seventeen + "'", "v", AM_SetupValue::Decimal, "Setup value of more than 16 numbers", 16},
        {"KEY v='" + sixteen + "'", "v", AM_SetupValue::Decimal, nullptr, 16},
        {"KEY v='" + std::string(200, '7') + "'", "v", AM_SetupValue::Hex, "Setup value of v longer than 127",
         1},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps an earlier message from satisfying or spoiling a later
        // check.
        LogCapture log;
        AM_SetupLine line;
        int32_t position = 0;
        line.readLine(position, c.line.c_str(), static_cast<int32_t>(c.line.size()));
        int32_t count = 0;
        line.getAttribute(c.attribute, c.kind, &count);
        EXPECT_EQ(count, c.numbers) << c.line;
        if (c.logged != nullptr)
            EXPECT_TRUE(log.contains(c.logged)) << c.line;
        else
            EXPECT_FALSE(log.contains("Setup ")) << c.line;
    }
}
