/*
 * Converts texts between the engine's UTF-8 and the host's UTF-16. Both directions decode one code
 * point at a time and substitute U+FFFD for what cannot be decoded, so a damaged spot does not
 * stop the rest from coming through.
 */
#include "platform/vst3/Vst3String.h"

#include <utf8.h>

#include <cstring>
#include <iterator>

namespace vst3 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

void toUtf16(const char* text, char16* out, std::size_t capacity) {
    if (capacity == 0) return;
    std::size_t used = 0;
    if (text != nullptr) {
        std::string valid;
        utf8::replace_invalid(text, text + std::strlen(text), std::back_inserter(valid),
                              static_cast<uint32_t>(kReplacement));
        for (auto at = valid.begin(); at != valid.end();) {
            const auto codePoint = static_cast<char32_t>(utf8::next(at, valid.end()));
            const std::size_t units = codePoint > 0xFFFF ? 2 : 1;
            // Equality stops too, which keeps one unit for the terminator: with capacity 4 and 2
            // units used, a pair would fill units 2 and 3.
            if (used + units >= capacity) break;
            if (units == 2) {
                // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D, its lower ten
                // bits 0x200 give 0xDE00.
                out[used++] = static_cast<char16>(0xD800 + ((codePoint - 0x10000) >> 10));
                out[used++] = static_cast<char16>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
            } else {
                out[used++] = static_cast<char16>(codePoint);
            }
        }
    }
    out[used] = 0;
}

std::string toUtf8(const char16* text, std::size_t capacity) {
    std::string result;
    if (text == nullptr) return result;
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        char32_t codePoint = text[i];
        // The bound comes before the read of the next unit; a pair cut by `capacity` counts as
        // unpaired.
        if (isHighSurrogate(codePoint) && i + 1 < capacity && isLowSurrogate(text[i + 1])) {
            codePoint =
                0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(codePoint) || isLowSurrogate(codePoint)) {
            codePoint = kReplacement;
        }
        utf8::append(static_cast<uint32_t>(codePoint), std::back_inserter(result));
    }
    return result;
}

} // namespace vst3
