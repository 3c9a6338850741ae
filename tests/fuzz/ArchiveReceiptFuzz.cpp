#include <cstdint>
#include <cstdlib>

#include "AM_Files/archive/AM_FileArchiveManifest.h"

// An install receipt as a later install of the same title reads it: either a JSON object or nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto receipt = AM_FileArchive::parseInstallReceipt(data, size, "fuzz.json");
    if (receipt && !receipt->is_object()) std::abort();
    return 0;
}
