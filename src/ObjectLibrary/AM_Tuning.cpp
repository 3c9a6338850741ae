/*
 * Turns the text of a tuning file into 128 pitches. The table starts as the identity, then each of
 * the two sections is located by its header and its lines are applied one at a time, overwriting
 * single entries. Because of that start, a note that no line sets keeps its own number as pitch,
 * and a missing section changes nothing. A final pass limits the highest values.
 */
#include "ObjectLibrary/AM_Tuning.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr std::size_t kMaxLineLength = 512;

enum class LineResult { Continue, SectionEnd };

std::string_view skipBlanks(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t");
    return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

// Reads an integer the way "%d" does: leading blanks, an optional sign, digits; false when there is none
// or it overflows. Moves `text` past what it read.
bool readInteger(std::string_view& text, int& value) {
    text = skipBlanks(text);
    // std::from_chars accepts a minus sign but no plus, so the plus has to go first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

enum class ValueRead { None, NotFinite, Finite };

// Reads a number the way the framework's "%f" does: an optional sign, '.' or ',' as the decimal
// separator, independent of the locale.
ValueRead readValue(std::string_view text, float& value) {
    text = skipBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // The number is copied because the comma is replaced in place and the source text is
    // read-only. At most 63 characters are taken, which leaves the zero that strchr needs.
    char number[64] = {};
    const std::size_t length = std::min(text.size(), sizeof number - 1);
    std::copy_n(text.begin(), length, number);
    if (char* comma = std::strchr(number, ',')) *comma = '.';
    const auto [end, error] = std::from_chars(number, number + length, value);
    // This test comes before the error test: text without a number leaves end at the start,
    // whereas a number out of range, such as 1e99, moves end forward and sets an error.
    if (end == number) return ValueRead::None;
    if (error != std::errc{} || !std::isfinite(value)) return ValueRead::NotFinite;
    return ValueRead::Finite;
}

// For "note 69=6900" the word is removed, readInteger takes 69 and leaves "=6900", and entry 69
// becomes 6900 * 0.01 = 69 semitones.
LineResult applyLine(AM_TuningTable& table, std::string_view line) {
    line = skipBlanks(line);
    if (line.starts_with(';')) return LineResult::Continue;
    if (line.starts_with('[')) return LineResult::SectionEnd;
    if (!line.starts_with("note")) return LineResult::Continue;
    line.remove_prefix(4);
    int note = -1;
    if (!readInteger(line, note) || note < 0 || note >= static_cast<int>(table.size()))
        return LineResult::Continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return LineResult::Continue;
    float cents = 0.0f;
    switch (readValue(line.substr(equals + 1), cents)) {
    case ValueRead::None:
        AM_STD::debugPrintf("bad line! found vars: %d", 0);
        break;
    case ValueRead::NotFinite:
        AM_STD::debugPrintf("Warning: tuning value of note %d is not a finite number, ignored", note);
        break;
    case ValueRead::Finite:
        table[note] = cents * 0.01f;
        break;
    }
    return LineResult::Continue;
}

} // namespace

const char* findAfterSubstring(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) return nullptr;
    const char* found = std::strstr(text, pattern);
    return found == nullptr ? nullptr : found + std::strlen(pattern);
}

void fillIdentityTuningTable(AM_TuningTable& table) {
    for (std::size_t n = 0; n < table.size(); ++n)
        table[n] = static_cast<float>(n);
}

int parseTuningNoteLines(AM_TuningTable& table, const char* text) {
    std::string_view rest = text == nullptr ? std::string_view{} : std::string_view{text};
    while (!rest.empty()) {
        // Either character ends a line, so a "\r\n" pair yields an extra empty line, which
        // applyLine passes over. Without a line end, npos is reduced to the length of the rest.
        const std::size_t lineEnd = std::min(rest.find_first_of("\r\n"), rest.size());
        const std::string_view line = rest.substr(0, std::min(lineEnd, kMaxLineLength));
        // Advances by the full line and not by the cut one, so the tail of an overlong line is
        // dropped instead of being read as a new line.
        rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
        if (applyLine(table, line) == LineResult::SectionEnd) return 1;
    }
    return 0;
}

AM_TuningTable readTuningFileText(const char* text) {
    AM_TuningTable table;
    fillIdentityTuningTable(table);
    // Both passes write to the same table, so the order decides which section wins. The opening
    // bracket in the pattern keeps "[Tuning]" from matching inside "[Exact Tuning]".
    for (const char* section : {"[Tuning]", "[Exact Tuning]"})
        if (const char* lines = findAfterSubstring(text, section)) parseTuningNoteLines(table, lines);
    // Only the upper end is limited: 20000 cents gives 200 and is stored as 150, while a negative
    // pitch stays as it is.
    for (float& pitch : table)
        pitch = std::min(pitch, kMaxTuningPitch);
    return table;
}
