#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ObjectLibrary/AM_Tuning.h"

// Each input is read as a tuning file: its "[Tuning]" and "[Exact Tuning]" sections are applied to the
// identity table as the reader does; every pitch stays finite.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    AM_TuningTable table;
    fillIdentityTuningTable(table);
    for (const char* section : {"[Tuning]", "[Exact Tuning]"})
        if (const char* body = findAfterSubstring(text.c_str(), section)) parseTuningNoteLines(table, body);
    parseTuningNoteLines(table, text.c_str());
    for (const float pitch : table)
        if (!std::isfinite(pitch)) std::abort();
    return 0;
}
