/*
 * Serialises a plug-in state behind a fixed header into one byte vector, which stays empty when
 * the state is empty or too large.
 */
#include "AM_View/host/AM_TfxImage.h"

#include <limits>

namespace {

constexpr std::size_t kTfxHeaderSize = 56;
constexpr std::size_t kTfxNameField = 32;

// Most significant byte first: 0x01020304 is appended as 01 02 03 04.
void appendTfxWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace

std::vector<uint8_t> buildTfxImage(const AM_TfxCodes& codes, const std::vector<uint8_t>& state) {
    std::vector<uint8_t> out;
    // The size field counts the whole file in 32 bits.
    if (state.empty() || state.size() > std::numeric_limits<uint32_t>::max() - kTfxHeaderSize) return out;
    out.reserve(kTfxHeaderSize + state.size());
    // Six 4-byte words and the 32 zero bytes make the 56 counted here; a 100-byte state gives 156.
    appendTfxWord(out, static_cast<uint32_t>(kTfxHeaderSize + state.size()));
    appendTfxWord(out, 1);
    appendTfxWord(out, codes.manufacturer);
    appendTfxWord(out, codes.product);
    appendTfxWord(out, codes.plugin);
    appendTfxWord(out, codes.chunk);
    out.insert(out.end(), kTfxNameField, 0);
    out.insert(out.end(), state.begin(), state.end());
    return out;
}
