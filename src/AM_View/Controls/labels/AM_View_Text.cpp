/*
 * Cuts and walks UTF-8 text by its bytes: a byte of the form 10xxxxxx belongs to the character
 * before it, so cuts move back to a byte of another form.
 */
#include "AM_View/Controls/labels/AM_View_Text.h"

#include <cstdint>
#include <cstring>

namespace {

bool continues(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

std::size_t AM_View_Text::cutLength(const char* text, std::size_t maxBytes) {
    if (text == nullptr) return 0;
    const std::size_t length = ::strnlen(text, maxBytes + 1);
    if (length <= maxBytes) return length;
    // The bytes 61 C3 A9 with maxBytes 2: text[2] is A9, so the cut moves to 1 and keeps only 61.
    std::size_t cut = maxBytes;
    // Back to the first byte of the character the cut would split; at most three continuation bytes.
    for (int32_t steps = 0; cut > 0 && steps < 3 && continues(static_cast<unsigned char>(text[cut])); ++steps)
        --cut;
    // Still on a continuation byte means malformed text, so the cut stays at maxBytes.
    return continues(static_cast<unsigned char>(text[cut])) ? maxBytes : cut;
}

bool AM_View_Text::copy(char* buffer, std::size_t capacity, const char* text) {
    if (buffer == nullptr || capacity == 0) return false;
    const std::size_t length = cutLength(text, capacity - 1);
    if (length > 0) std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return text != nullptr && text[length] != '\0';
}

std::size_t AM_View_Text::previousCharacter(const std::string& text, std::size_t end) {
    std::size_t start = end;
    while (start > 0) {
        --start;
        if (!continues(static_cast<unsigned char>(text[start]))) break;
    }
    return start;
}
