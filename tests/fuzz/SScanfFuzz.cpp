#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "AudioModulesFrame/base/AM_STD.h"

// Scans the bytes (up to their first zero) from an exact-size copy with the formats the preferences and
// preset readers use. Whatever the text, every number read must be finite, and a target the text gives no
// number for keeps its value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = std::make_unique<char[]>(size + 1);
    std::memcpy(text.get(), data, size);
    text[size] = 0;
    float single = 1.5f;
    double precise = 2.5;
    int whole = 0;
    char word[8] = {};
    SScanf(text.get(), "%f", &single);
    SScanf(text.get(), "%f", &precise);
    SScanf(text.get(), "%d:%f %s", &whole, &single, word);
    if (!std::isfinite(single) || !std::isfinite(precise)) std::abort();
    if (std::strlen(word) >= sizeof word) std::abort();
    return 0;
}
