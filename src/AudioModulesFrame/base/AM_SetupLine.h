#pragma once

#include <cstdint>

// How getAttribute converts an attribute's value.
enum class AM_SetupValue : int32_t {
    Text,    // the value token itself
    Decimal, // signed decimal numbers, into intValues
    Float,   // floating-point numbers, into floatValues
    Hex,     // hexadecimal numbers without prefix ("ffffffff"), into hexValues
};

// One tokenized line of the framework's setup text format: a keyword followed by attributes written
// name='value' ("V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:OFF'"). The same
// reader serves the editor's setup scripts and the preferences file.
//
// Tokenizing rules: blanks, tabs and '=' separate tokens (a run of them counts once; leading ones are
// skipped); a single quote starts or ends a quoted part and is not stored, and inside quotes a tab or '='
// becomes a blank; "//" comments out the rest of the line and "/*" everything up to "*/" (which may lie on
// a later line), both also inside quotes. There is no escape: a value cannot hold a single quote. A line
// keeps at most 1,023 bytes of tokens and 32 tokens; what does not fit is dropped (bytes) or joined to the
// last token (separators), never written beyond the record; a line or value cut so logs it.
//
// The record lives on its reader's stack; nothing is shared. [any thread]
struct AM_SetupLine {
    static constexpr int32_t kTextSize = 1024;
    static constexpr int32_t kMaxTokens = 32;
    static constexpr int32_t kValueTextSize = 128;
    static constexpr int32_t kMaxNumbers = 16;

    char text[kTextSize];
    int32_t tokenCount;       // index of the last token (0 for a line with one token)
    char* tokens[kMaxTokens]; // token 0 is the keyword; then attribute names and values in turn
    char valueText[kValueTextSize];
    float floatValues[kMaxNumbers];
    int32_t intValues[kMaxNumbers];
    uint32_t hexValues[kMaxNumbers];

    AM_SetupLine() { clear(); }

    // Token count 0, the token pointers and number arrays zeroed, the text empty.
    void clear();
    // Tokenizes the line that starts at `position` in `source` (`length` bytes; a zero byte also ends
    // it) and moves `position` past the character that ended the line. A block comment that opens on this
    // line and closes on a later one belongs to this line.
    void readLine(int32_t& position, const char* source, int32_t length);
    // The value token of the first token named `name` (exact, case-sensitive) that has a token after
    // it; null when there is none. Numeric kinds also convert the value's blank-separated numbers (at most
    // 16, from the first 127 characters) into the matching array. `count` (optional) receives 1 for text,
    // the numbers converted for numeric kinds, 0 when not found.
    const char* getAttribute(const char* name, AM_SetupValue kind, int32_t* count = nullptr);

    // Token `i`, or null outside 0..tokenCount.
    const char* token(int32_t i) const { return i >= 0 && i <= tokenCount ? tokens[i] : nullptr; }

private:
    void convertNumbers(AM_SetupValue kind, int32_t& count);
};
