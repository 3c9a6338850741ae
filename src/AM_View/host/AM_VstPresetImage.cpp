/*
 * Serialises a plug-in state into a preset container held in one byte vector. The offsets are
 * computed before anything is written, so the appends below must keep their order and widths to
 * match them.
 */
#include "AM_View/host/AM_VstPresetImage.h"

#include <limits>

namespace {

constexpr uint64_t kVstPresetHeaderSize = 48;

// The array of 5 includes the literal's closing zero, which is not written.
void appendVstPresetTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

void appendVstPresetInteger(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

std::vector<uint8_t> buildVstPresetImage(const std::array<uint8_t, 16>& classId,
                                         const std::vector<uint8_t>& state) {
    std::vector<uint8_t> out;
    // The component state's length field is a signed 32-bit word.
    if (state.empty() || state.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return out;
    // The 4 is the length word before the state. A 100-byte state gives a component of 104 bytes,
    // a list at 48 + 104 = 152 and a file of 180.
    const uint64_t componentSize = 4 + state.size();
    const uint64_t listOffset = kVstPresetHeaderSize + componentSize;
    out.reserve(listOffset + 28);
    appendVstPresetTag(out, "VST3");
    appendVstPresetInteger(out, 1, 4);
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const uint8_t byte : classId) {
        // High half first: the byte 0xA7 becomes "A7".
        out.push_back(static_cast<uint8_t>(kHex[byte >> 4]));
        out.push_back(static_cast<uint8_t>(kHex[byte & 0xF]));
    }
    appendVstPresetInteger(out, listOffset, 8);
    appendVstPresetInteger(out, state.size(), 4);
    out.insert(out.end(), state.begin(), state.end());
    appendVstPresetTag(out, "List");
    appendVstPresetInteger(out, 1, 4);
    appendVstPresetTag(out, "Comp");
    appendVstPresetInteger(out, kVstPresetHeaderSize, 8);
    appendVstPresetInteger(out, componentSize, 8);
    return out;
}
