#include "platform/posix/ConfigStore.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// A settings key file's text, searched for a value whose name is taken from the input's first bytes: the
// answer must lie inside the text and never span a line break.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t nameLength = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::string_view name(reinterpret_cast<const char*>(data + 1), nameLength);
    const std::string_view text(reinterpret_cast<const char*>(data + 1 + nameLength), size - 1 - nameLength);
    const auto value = platform::findConfigValue(text, name);
    if (value && (value->size() > text.size() || value->find('\n') != std::string::npos)) std::abort();
    return 0;
}
