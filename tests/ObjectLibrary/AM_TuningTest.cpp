/*
 * Checks how tuning text becomes a table of 128 pitches in semitones, one for each note. A table
 * is first filled with each note's own number; findAfterSubstring then finds the start of a
 * section, and parseTuningNoteLines overwrites the notes listed there until a header or the end of
 * the text. One fixture file is read as a whole, while short texts made in the tests cover single
 * lines, line ends and null input.
 */
#include "ObjectLibrary/AM_Tuning.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

std::string readFixture(const char* name) {
    // Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives
    // an empty string.
    std::ifstream file(std::string(WENDELGRAM_TEST_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What a tuning-file loader does with the text: identity, then "[Tuning]", then "[Exact Tuning]".
AM_TuningTable loadTuningText(const std::string& text) {
    AM_TuningTable table;
    // Notes that no section mentions keep this value, their equal-tempered pitch.
    fillIdentityTuningTable(table);
    if (const char* tuning = findAfterSubstring(text.c_str(), "[Tuning]"))
        parseTuningNoteLines(table, tuning);
    // The exact section has to be read last, since later lines overwrite earlier ones and its
    // values are finer. Either section may be absent; the search then gives null and the step is
    // skipped.
    if (const char* exact = findAfterSubstring(text.c_str(), "[Exact Tuning]"))
        parseTuningNoteLines(table, exact);
    return table;
}

// Werckmeister III in cents above C.
constexpr double kWerckmeister3[12] = {0,       90.225,  192.180, 294.135, 390.225, 498.045,
                                       588.270, 696.090, 792.180, 888.270, 996.090, 1092.180};

} // namespace

TEST(Tuning, ScalaTuningMapGivesTheExactPitches) {
    const std::string text = readFixture("werckmeister3.tun");
    ASSERT_FALSE(text.empty());
    LogCapture log;
    const AM_TuningTable table = loadTuningText(text);
    for (int note = 0; note < 128; ++note) {
        // Note 61 is in octave 5 at step 1: 1200 * 5 + 90.225 = 6090.225 cents, which the table
        // holds as 60.90225.
        const double cents = 1200.0 * (note / 12) + kWerckmeister3[note % 12];
        // The tolerance is tighter than the rounding in the plain section: 60.90 instead of
        // 60.90225 would miss by 0.00225 and fail.
        ASSERT_NEAR(table[note], cents / 100.0, 1e-4) << note;
    }
    EXPECT_EQ(log.text(), "");
}

TEST(Tuning, TuningSectionStopsAtTheNextHeader) {
    const std::string text = readFixture("werckmeister3.tun");
    AM_TuningTable table;
    fillIdentityTuningTable(table);
    // A result other than 0 says that parsing stopped at a header, while 0 says that it ran to the
    // end of the text, as it does for the exact section below.
    EXPECT_NE(parseTuningNoteLines(table, findAfterSubstring(text.c_str(), "[Tuning]")), 0);
    EXPECT_FLOAT_EQ(table[61], 60.90f); // the quantised 6090 cents, not yet the exact 6090.225
    AM_TuningTable rest = table;
    EXPECT_EQ(parseTuningNoteLines(rest, findAfterSubstring(text.c_str(), "[Exact Tuning]")), 0);
    EXPECT_NEAR(rest[61], 60.90225f, 1e-4f);
}

TEST(Tuning, NoteLinesAreReadOrSkippedOneByOne) {
    struct Case {
        const char* line;
        int note;
        float expected; // table[note] afterwards (identity before)
        const char* logged;
    };
    // Values are cents and are divided by 100, so 6050 becomes 60.5, and a comma serves as decimal
    // point too. Lines that are no note line, lack the equals sign or name a note outside 0 to 127
    // are skipped silently; a missing or non-finite value is skipped with a log message. For notes
    // 200 and -1 the checked entry is the nearest valid one, which must not receive the value.
    const Case cases[] = {
        {"note 60=6050", 60, 60.5f, ""},
        {"  \tnote 60 = 6050.5", 60, 60.505f, ""},
        {"note 60=+6050,5", 60, 60.505f, ""},
        {"note60=-100", 60, -1.0f, ""},
        {"note 60 6050", 60, 60.0f, ""},
        {"; note 60=6050", 60, 60.0f, ""},
        {"note 200=6050", 127, 127.0f, ""},
        {"note -1=6050", 0, 0.0f, ""},
        {"note 99999999999=6050", 60, 60.0f, ""},
        {"Note 60=6050", 60, 60.0f, ""},
        {"note 60=abc", 60, 60.0f, "bad line! found vars: 0"},
        {"note 60=", 60, 60.0f, "bad line! found vars: 0"},
        {"note 60=inf", 60, 60.0f, "Warning: tuning value of note 60 is not a finite number, ignored"},
        {"note 60=nan", 60, 60.0f, "Warning: tuning value of note 60 is not a finite number, ignored"},
        {"note 60=1e999", 60, 60.0f, "Warning: tuning value of note 60 is not a finite number, ignored"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        AM_TuningTable table;
        fillIdentityTuningTable(table);
        EXPECT_EQ(parseTuningNoteLines(table, c.line), 0) << c.line;
        EXPECT_FLOAT_EQ(table[c.note], c.expected) << c.line;
        // A line may change its own note at most, so the other 127 entries must still equal their
        // numbers exactly.
        for (int note = 0; note < 128; ++note) {
            if (note == c.note) continue;
            ASSERT_EQ(table[note], static_cast<float>(note)) << c.line;
        }
        // An empty text here means that nothing at all may be logged; otherwise the message only
        // has to occur somewhere in the log.
        if (*c.logged == '\0')
            EXPECT_EQ(log.text(), "") << c.line;
        else
            EXPECT_TRUE(log.contains(c.logged)) << c.line << ": " << log.text();
    }
}

TEST(Tuning, WindowsLineEndsHeadersAndLongLines) {
    AM_TuningTable table;
    fillIdentityTuningTable(table);
    // The 600 blanks push the number past the part of the line that is read, so the parser sees an
    // equals sign with no value after it.
    const std::string longLine = "note 7=" + std::string(600, ' ') + "1234";
    // The header has a blank before it and must still end the section, which keeps note 3 at its
    // old pitch.
    const std::string text = "note 1=150\r\nnote 2=250\r\n" + longLine + "\n [Exact Tuning]\nnote 3=350\n";
    LogCapture log;
    EXPECT_NE(parseTuningNoteLines(table, text.c_str()), 0);
    EXPECT_FLOAT_EQ(table[1], 1.5f);
    EXPECT_FLOAT_EQ(table[2], 2.5f);
    EXPECT_FLOAT_EQ(table[7], 7.0f); // the value lies beyond the 512 characters read of the line
    EXPECT_FLOAT_EQ(table[3], 3.0f); // after the header
    EXPECT_TRUE(log.contains("bad line! found vars: 0"));
}

TEST(Tuning, FindAfterSubstring) {
    const char* text = "abc[Tuning]xyz";
    EXPECT_STREQ(findAfterSubstring(text, "[Tuning]"), "xyz");
    EXPECT_EQ(findAfterSubstring(text, "[Exact Tuning]"), nullptr);
    EXPECT_EQ(findAfterSubstring(nullptr, "[Tuning]"), nullptr);
    AM_TuningTable table;
    fillIdentityTuningTable(table);
    // A null text counts as an empty one, so the result of a failed search can be passed straight
    // on and the table stays as it was.
    EXPECT_EQ(parseTuningNoteLines(table, nullptr), 0);
    EXPECT_EQ(table[127], 127.0f);
}
