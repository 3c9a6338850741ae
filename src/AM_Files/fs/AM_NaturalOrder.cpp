#include "AM_Files/fs/AM_NaturalOrder.h"

#include <utf8proc.h>

namespace {

template <typename Char> bool isDigit(Char c) {
    return c >= '0' && c <= '9';
}

// Reads the code point at `at` and moves past it; invalid UTF-8 yields its first byte alone.
utf8proc_int32_t nextCodePoint(std::string_view text, std::size_t& at) {
    utf8proc_int32_t codePoint = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at);
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - at), &codePoint);
    if (length <= 0) {
        codePoint = static_cast<unsigned char>(text[at]);
        ++at;
        return codePoint;
    }
    at += static_cast<std::size_t>(length);
    return codePoint;
}

// Compares the digit runs that start at ia and ib by value and moves past both. Leading zeros are skipped;
// then the longer run is the larger number, and runs of equal length compare digit by digit, so numbers of
// any length compare without overflow.
template <typename Text> int compareNumbers(Text a, std::size_t& ia, Text b, std::size_t& ib) {
    while (ia < a.size() && a[ia] == '0')
        ++ia;
    while (ib < b.size() && b[ib] == '0')
        ++ib;
    const std::size_t startA = ia;
    const std::size_t startB = ib;
    while (ia < a.size() && isDigit(a[ia]))
        ++ia;
    while (ib < b.size() && isDigit(b[ib]))
        ++ib;
    const std::size_t lengthA = ia - startA;
    const std::size_t lengthB = ib - startB;
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    const int digits = a.substr(startA, lengthA).compare(b.substr(startB, lengthB));
    return digits < 0 ? -1 : (digits > 0 ? 1 : 0);
}

// The letter a user sees in the code point: case folded and accents stripped ("Ä" and "a" alike), so names
// sort as in a dictionary rather than by code point.
utf8proc_int32_t folded(utf8proc_int32_t codePoint) {
    constexpr auto kOptions =
        static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK);
    utf8proc_int32_t parts[8];
    utf8proc_int32_t boundary = 0;
    const utf8proc_ssize_t count = utf8proc_decompose_char(codePoint, parts, 8, kOptions, &boundary);
    return count > 0 ? parts[0] : codePoint;
}

} // namespace

int compareNaturalUtf8(std::string_view a, std::string_view b) {
    std::size_t ia = 0;
    std::size_t ib = 0;
    while (ia < a.size() && ib < b.size()) {
        if (isDigit(a[ia]) && isDigit(b[ib])) {
            if (const int numbers = compareNumbers(a, ia, b, ib); numbers != 0) return numbers;
            continue;
        }
        const utf8proc_int32_t ca = folded(nextCodePoint(a, ia));
        const utf8proc_int32_t cb = folded(nextCodePoint(b, ib));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (ia < a.size()) return 1;
    if (ib < b.size()) return -1;
    return 0;
}

bool naturalLess(std::string_view a, std::string_view b) {
    const int natural = compareNaturalUtf8(a, b);
    if (natural != 0) return natural < 0;
    return a < b;
}

std::u32string naturalOrderKey(std::string_view text) {
    std::u32string key;
    key.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (isDigit(text[at])) {
            key += static_cast<char32_t>(text[at++]);
            continue;
        }
        key += static_cast<char32_t>(folded(nextCodePoint(text, at)));
    }
    return key;
}

int compareNaturalKeys(std::u32string_view a, std::u32string_view b) {
    std::size_t ia = 0;
    std::size_t ib = 0;
    while (ia < a.size() && ib < b.size()) {
        if (isDigit(a[ia]) && isDigit(b[ib])) {
            if (const int numbers = compareNumbers(a, ia, b, ib); numbers != 0) return numbers;
            continue;
        }
        if (a[ia] != b[ib]) return a[ia] < b[ib] ? -1 : 1;
        ++ia;
        ++ib;
    }
    if (ia < a.size()) return 1;
    if (ib < b.size()) return -1;
    return 0;
}
