// The edit field's text: whole characters only, never past its capacity, line breaks by the field's mode,
// and the caret and selection keys.
#include "AM_View/Controls/labels/AM_TextEditBuffer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Buffer = AM_TextEditBuffer;

} // namespace

TEST(TextEditBuffer, EverythingThatComesInIsCutBetweenWholeCharactersToTheCapacity) {
    const struct {
        // Counted in bytes, not characters. "a" and "é" take 3 bytes and the euro sign 3 more, so
        // all of them fit into 6, while a capacity of 5 drops the euro sign whole.
        std::size_t capacity;
        std::string before;
        std::string typed;
        std::string after;
        bool fitted;
    } rows[] = {
        {5, "", "abcdef", "abcde", false},
        {5, "a", "\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9", false}, // "é€": the euro sign would end at byte 6
        {6, "a", "\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9\xE2\x82\xAC", true},
        {4, "abc", "\xF0\x9F\x8E\xB5", "abc", false}, // a four-byte character into one byte of room
        {1024, "", std::string(2000, 'x'), std::string(1024, 'x'), false},
    };
    for (const auto& row : rows) {
        Buffer buffer(row.capacity, false);
        buffer.setText(row.before);
        // insert works at the caret, so it is put behind the existing text first.
        buffer.setCaret(row.before.size(), false);
        EXPECT_EQ(buffer.insert(row.typed), row.fitted) << row.typed;
        EXPECT_EQ(buffer.getText(), row.after);
        EXPECT_LE(buffer.getText().size(), row.capacity);
    }
    Buffer set(3, false);
    // The two calls report a cut differently: insert returns false, while setText returns true
    // here. Of the 6 bytes one euro sign of 3 remains.
    EXPECT_TRUE(set.setText("\xE2\x82\xAC\xE2\x82\xAC")) << "cut";
    EXPECT_EQ(set.getText(), "\xE2\x82\xAC");
}

TEST(TextEditBuffer, LineBreaksOfEveryKindBecomeOneLineFeedOrOneBlank) {
    Buffer lines(64, true);
    // Both "\r\n" and "\n\r" count as one break, and so does a single "\r" or "\n".
    lines.setText("a\r\nb\n\rc\rd\ne");
    EXPECT_EQ(lines.getText(), "a\nb\nc\nd\ne");
    Buffer oneLine(64, false);
    oneLine.setText("a\r\nb\nc");
    EXPECT_EQ(oneLine.getText(), "a b c");
}

TEST(TextEditBuffer, KeysMoveTheCaretByWholeCharactersAndShiftSelects) {
    Buffer buffer(64, true);
    buffer.setText("a\xC3\xA9z\nxy");
    buffer.setCaret(0, false);
    EXPECT_TRUE(buffer.move(Buffer::kKeyRight, false));
    // The caret moves from byte 1 to byte 3, over both bytes of the letter.
    EXPECT_TRUE(buffer.move(Buffer::kKeyRight, true));
    EXPECT_EQ(buffer.selectedText(), "\xC3\xA9");
    // With a selection, erase removes just that and leaves the caret at byte 1.
    buffer.erase(false);
    EXPECT_EQ(buffer.getText(), "az\nxy");
    buffer.move(Buffer::kKeyEnd, false);
    EXPECT_EQ(buffer.getCaret(), 2u);
    // Column 2 of the second line, which starts at byte 3: 3 + 2 = 5.
    buffer.move(Buffer::kKeyDown, false);
    EXPECT_EQ(buffer.getCaret(), 5u) << "the same column of the next line";
    buffer.move(Buffer::kKeyHome, true);
    EXPECT_EQ(buffer.selectedText(), "xy");
    EXPECT_EQ(buffer.cutSelection(), "xy");
    // The cut left the caret at the start of the empty second line, so up leads to column 0 of the
    // first.
    buffer.move(Buffer::kKeyUp, false);
    EXPECT_EQ(buffer.getCaret(), 0u);
    // true deletes forwards, here the "a"; false is backspace.
    buffer.erase(true);
    EXPECT_EQ(buffer.getText(), "z\n");
    buffer.setCaret(0, false);
    buffer.erase(false);
    EXPECT_EQ(buffer.getText(), "z\n") << "backspace at the start removes nothing";
    EXPECT_FALSE(buffer.move('Q', false));
    buffer.setCaret(2, false);
    // The text is 2 bytes long, so the caret does not go past 2.
    buffer.setCaret(1000, false);
    EXPECT_EQ(buffer.getCaret(), 2u);
}
