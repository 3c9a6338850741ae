#include "AM_View/graphics/AM_PngImage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Any bytes: either refused with a reason and an empty map, or a map whose size matches its pixels.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AM_PixelMap map;
    std::string error;
    const bool ok = AM_PngImage::decode(data, size, 2.2, map, error);
    const size_t count = static_cast<size_t>(map.width) * static_cast<size_t>(map.height);
    if (ok && (count != map.pixels.size() || count == 0)) std::abort();
    if (!ok && (error.empty() || !map.pixels.empty())) std::abort();
    return 0;
}
