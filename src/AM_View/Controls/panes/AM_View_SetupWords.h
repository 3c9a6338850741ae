#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>

// The words of a control's setup lines ("Keyword value"), as every control reads them.
namespace AM_ViewSetupWords {

// [any thread] Whether a setup line's keyword is `keyword` (exact, case-sensitive).
inline bool is(const char* name, const char* keyword) {
    return std::strcmp(name, keyword) == 0;
}

// [any thread] A number of a setup line; text that is not a finite number reads as 0.
inline float numberOf(const char* text) {
    char* end = nullptr;
    const float number = std::strtof(text, &end);
    return end != text && std::isfinite(number) ? number : 0.0f;
}

} // namespace AM_ViewSetupWords
