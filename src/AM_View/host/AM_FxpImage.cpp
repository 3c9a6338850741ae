/*
 * Builds a preset file image in memory by appending to a byte vector, so the order of the calls is
 * the file layout. The header is seven 4-byte fields, the 28-byte name and the state's size, 60
 * bytes in all.
 */
#include "AM_View/host/AM_FxpImage.h"

#include <algorithm>

namespace {

constexpr std::size_t kHeaderSize = 60;
constexpr std::size_t kNameField = 28;
constexpr std::size_t kNameLimit = 27;

// Highest byte first whatever the machine's own order: 0x01020304 is written as 01 02 03 04.
void putWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void putTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

} // namespace

std::vector<uint8_t> buildFxpImage(uint32_t pluginId, int32_t numParameters, const std::string& presetName,
                                   const std::vector<uint8_t>& state) {
    std::vector<uint8_t> out;
    // The byte-size field counts from after itself; a state too big for it is not written at all.
    if (state.empty() || state.size() > 0x7FFFFFFFu - (kHeaderSize - 8)) return out;
    out.reserve(kHeaderSize + state.size());
    const auto size = static_cast<uint32_t>(state.size());
    putTag(out, "CcnK");
    // A state of 100 bytes gives 152 here: 160 in total, less the first 8.
    putWord(out, size + static_cast<uint32_t>(kHeaderSize - 8));
    putTag(out, "FPCh");
    putWord(out, 1);
    putWord(out, pluginId);
    putWord(out, 1);
    putWord(out, static_cast<uint32_t>(numParameters));
    const std::string name = presetName.empty() ? std::string("init") : presetName;
    // The limit of 27 bytes leaves at least one zero in the field; "init" is followed by 24.
    const std::size_t length = std::min(name.size(), kNameLimit);
    out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
    out.insert(out.end(), kNameField - length, 0);
    putWord(out, size);
    out.insert(out.end(), state.begin(), state.end());
    return out;
}
