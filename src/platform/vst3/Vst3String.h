#pragma once

#include <cstddef>
#include <string>

#include "platform/vst3/Vst3Base.h"

// Texts between the engine (UTF-8) and a VST3 host (zero-terminated UTF-16). [any thread]
namespace vst3 {

// Writes `text` as UTF-16 into `out` of `capacity` units, always zero-terminated; a text that does not fit is
// cut before the code point that would not fit, never inside a surrogate pair. Invalid UTF-8 bytes become
// U+FFFD. Nothing is written when `capacity` is 0.
void toUtf16(const char* text, char16* out, std::size_t capacity);

// The UTF-8 text of the UTF-16 text at `text`, read up to its terminator or `capacity` units, whichever comes
// first; unpaired surrogates become U+FFFD. Null gives an empty text.
std::string toUtf8(const char16* text, std::size_t capacity);

} // namespace vst3
