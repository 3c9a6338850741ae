#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "AudioModulesFrame/base/KeyValueStringMap.h"

// Key/value texts come from presets and skins. The bytes are read as one text, copied into an
// exact-size buffer so that the sanitizers see every stray read; the map never holds more entries than
// it allows, and the text it writes reads back to no more entries.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto copy = std::make_unique<char[]>(size);
    if (size > 0) std::memcpy(copy.get(), data, size);
    KeyValueStringMap map(8);
    map.fromString(std::string_view(copy.get(), size));
    if (map.count() > map.getMaxEntries()) std::abort();
    KeyValueStringMap again(8);
    again.fromString(map.toString());
    if (again.count() > map.count()) std::abort();
    return 0;
}
