#pragma once

#include <cstddef>
#include <string>

// A heap-allocated UTF-16 text, the form in which texts cross into wide-character interfaces. The buffer
// is zero-terminated and lives on the C heap; a string without a buffer holds no text at all, which is
// not the same as an empty text. Not copyable: the buffer has one owner. [any thread] for distinct objects.
class AM_String {
public:
    AM_String() = default;
    explicit AM_String(const char* text) { assign(text); }
    virtual ~AM_String();
    AM_String(const AM_String&) = delete;
    AM_String& operator=(const AM_String&) = delete;

    // Replaces the text by UTF-8 `text` converted to UTF-16 (invalid bytes become U+FFFD); null leaves no
    // buffer.
    void assign(const char* text);
    // Appends a zero-terminated text, or `length` units of one. A null text is an assertion failure. When
    // the buffer cannot grow it is released and the string holds no text.
    void append(const char16_t* text);
    void append(const char16_t* text, int length);

    // "AM_String:" and the first 32 bytes of the text in UTF-8. The result lives in a per-thread buffer
    // that the next call on the same thread overwrites.
    virtual const char* describe() const;

    // The text, or null when the string has no buffer.
    const char16_t* text() const { return buffer; }
    // UTF-16 units before the terminating zero; 0 without a buffer.
    std::size_t length() const;
    // The text in UTF-8 (unpaired surrogates become U+FFFD). Without a buffer this is an assertion failure.
    std::string toUTF8() const;
    // Assertion failure "string not valid" when the string has no buffer.
    void checkValid() const;

private:
    char16_t* buffer = nullptr;
};

namespace AM_STD {

// Decodes one code point of UTF-16 text at `text` (which has `available` units, at least 1) and returns
// how many units it took; an unpaired surrogate gives U+FFFD.
int decodeUTF16(const char16_t* text, std::size_t available, char32_t& codePoint);

// Writes a code point as UTF-8 into out (room for 4 bytes) and returns the byte count.
int encodeUTF8(char32_t codePoint, char* out);

} // namespace AM_STD
