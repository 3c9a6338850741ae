#include <cstdint>
#include <string_view>

#include "presets/db/AM_OldMarkList.h"

// An old mark list as any file on disk may hold it: every entry names a file (never empty, never a
// folder line) and holds no control byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const AM_Presets::OldMarkListEntry& entry : AM_Presets::parseOldMarkList(bytes)) {
        if (entry.fileName.empty() || entry.fileName.front() == '\\') __builtin_trap();
        for (const char c : entry.fileName + entry.folder)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
    }
    return 0;
}
