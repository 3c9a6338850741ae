/*
 * Holds text as a zero-terminated UTF-16 buffer from the C allocator and converts it from and to
 * UTF-8. No length is stored, so `length` scans for the zero, and both appending and converting
 * begin with that scan. `toUTF8` and `describe` run the same loop: `decodeUTF16` takes one or two
 * units and `encodeUTF8` writes the bytes of that code point. A failed allocation ends in a null
 * buffer, the same state as a string that never had a text.
 */
#include "AudioModulesFrame/base/AM_String.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include <utf8.h>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::size_t kDescribeBytes = 32;

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

AM_String::~AM_String() {
    std::free(buffer);
}

void AM_String::assign(const char* text) {
    std::free(buffer);
    buffer = nullptr;
    if (text == nullptr) return;
    std::string valid;
    // Repairs the input first, because the checked `utf8to16` below throws on invalid UTF-8.
    utf8::replace_invalid(text, text + std::strlen(text), std::back_inserter(valid), kReplacement);
    std::u16string wide;
    utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
    // The extra unit is for the zero that `c_str` supplies. An empty text therefore still gets a
    // buffer of one unit, unlike a null text.
    buffer = static_cast<char16_t*>(std::malloc((wide.size() + 1) * sizeof(char16_t)));
    if (buffer == nullptr) return;
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
}

void AM_String::append(const char16_t* text) {
    AM_ASSERT(text != nullptr, "parameter error");
    int length = 0;
    while (text[length] != 0)
        ++length;
    append(text, length);
}

void AM_String::append(const char16_t* text, int length) {
    AM_ASSERT(text != nullptr, "parameter error");
    const std::size_t old = this->length();
    // A negative length counts as 0. Even then a buffer is allocated, so a string without text
    // becomes an empty one.
    const std::size_t added = length > 0 ? static_cast<std::size_t>(length) : 0;
    // With a null buffer `realloc` allocates anew, so appending also works on a string that holds
    // no text.
    void* grown = std::realloc(buffer, (old + added + 1) * sizeof(char16_t));
    if (grown == nullptr) {
        // A failed `realloc` leaves the old block allocated, so it has to be freed here.
        std::free(buffer);
        buffer = nullptr;
        return;
    }
    buffer = static_cast<char16_t*>(grown);
    std::memcpy(buffer + old, text, added * sizeof(char16_t));
    buffer[old + added] = 0;
}

const char* AM_String::describe() const {
    static constexpr char kPrefix[] = "AM_String:";
    // 43 bytes: 10 of the prefix, 32 of text and the zero, which `sizeof kPrefix` already counts.
    thread_local char result[sizeof kPrefix + kDescribeBytes];
    std::memcpy(result, kPrefix, sizeof kPrefix);
    std::size_t used = sizeof kPrefix - 1;
    const std::size_t units = length();
    for (std::size_t at = 0; at < units;) {
        char32_t codePoint;
        at += static_cast<std::size_t>(AM_STD::decodeUTF16(buffer + at, units - at, codePoint));
        char bytes[4];
        const int count = AM_STD::encodeUTF8(codePoint, bytes);
        // Stops before a character that does not fit whole: after 31 bytes of text, one of two
        // bytes is left out.
        if (used + static_cast<std::size_t>(count) > sizeof kPrefix - 1 + kDescribeBytes) break;
        std::memcpy(result + used, bytes, static_cast<std::size_t>(count));
        used += static_cast<std::size_t>(count);
    }
    result[used] = 0;
    return result;
}

std::size_t AM_String::length() const {
    if (buffer == nullptr) return 0;
    std::size_t length = 0;
    while (buffer[length] != 0)
        ++length;
    return length;
}

std::string AM_String::toUTF8() const {
    checkValid();
    std::string result;
    const std::size_t units = length();
    for (std::size_t at = 0; at < units;) {
        char32_t codePoint;
        at += static_cast<std::size_t>(AM_STD::decodeUTF16(buffer + at, units - at, codePoint));
        char bytes[4];
        result.append(bytes, static_cast<std::size_t>(AM_STD::encodeUTF8(codePoint, bytes)));
    }
    return result;
}

void AM_String::checkValid() const {
    AM_ASSERT(buffer != nullptr, "string not valid");
}

namespace AM_STD {

int decodeUTF16(const char16_t* text, std::size_t available, char32_t& codePoint) {
    const char32_t first = text[0];
    if (isHighSurrogate(first) && available > 1 && isLowSurrogate(text[1])) {
        // For example 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        codePoint = 0x10000 + ((first - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00);
        return 2;
    }
    // An unpaired surrogate takes one unit only, so the unit after it is decoded on its own.
    codePoint = isHighSurrogate(first) || isLowSurrogate(first) ? kReplacement : first;
    return 1;
}

int encodeUTF8(char32_t codePoint, char* out) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = kReplacement;
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        // For example U+20AC becomes E2 82 AC.
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

} // namespace AM_STD
