#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ObjectLibrary/AM_Tuning.h"

// Each input is read as the text of a tuning file, as the tuning list reads it: the table handed to the
// engine holds finite pitches no higher than the limit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const float pitch : readTuningFileText(text.c_str()))
        if (!std::isfinite(pitch) || pitch > kMaxTuningPitch) std::abort();
    return 0;
}
