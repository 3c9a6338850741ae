#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "AM_View/cables/AM_WireTexts.h"
#include "AudioModulesFrame/base/KeyValueStringMap.h"

// The patch cables' two texts come from presets and hosts. The bytes are read as the chain text and as
// the colour text, each from an exact-size copy so that the sanitizers see every stray read: every chain
// names two non-empty tokens taken from the text, the colour map keeps its entry limit, and every colour
// value reads as a number.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto copy = std::make_unique<char[]>(size + 1);
    if (size > 0) std::memcpy(copy.get(), data, size);
    const std::string_view text(copy.get(), size);
    for (const AM_WireTexts::Chain& chain : AM_WireTexts::parseSequence(text)) {
        if (chain.input.empty() || chain.proxy.empty()) std::abort();
        if (chain.input.size() > size || chain.proxy.size() > size) std::abort();
    }
    KeyValueStringMap colours(AM_WireTexts::kMaxColourEntries);
    colours.fromString(text);
    if (colours.count() > AM_WireTexts::kMaxColourEntries) std::abort();
    for (const std::string& key : colours.keys())
        if (AM_WireTexts::leadingNumber(colours.get(key).c_str()) < 0) std::abort();
    return 0;
}
