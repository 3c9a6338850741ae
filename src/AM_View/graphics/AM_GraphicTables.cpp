/*
 * Defines the name lists and builds the un-premultiply lookup at compile time, so that a division
 * per colour channel becomes two array reads. Rows lengthen with alpha and lie packed end to end:
 * one array holds the row starts, the other the bytes. Both builders must walk the same row
 * lengths, or lookups land in the wrong row.
 */
#include "AM_View/graphics/AM_GraphicTables.h"

#include <algorithm>
#include <array>

const AM_Name32 kBlendModeNames[kBlendModeCount + 1] = {
    "selected",    "normal",     "multiply",   "screen", "overlay", "darken", "lighten",
    "colourdodge", "colourburn", "difference", "colour", "alpha",   "erase",  "",
};

const AM_Name32 kImageFilterKindNames[kImageFilterKindCount + 1] = {
    "blur", "hsv", "gamma", "noise", "b+c", "turbulence", "gradient", "mask", "glow", "texture", "",
};

const AM_Name32 kImageFilterParameterNames[kImageFilterParameterCount + 1] = {
    "scale",      "blur",    "contrast",   "brightness", "gamma", "perlinAlpha",
    "perlinBeta", "perlinN", "WorleySeed", "WorleyZoom", "",
};

namespace {

// Row j starts right after row j - 1; the addend is k / 2 (not j / 2), which the stored pixels rely on.
constexpr std::array<uint16_t, 256> buildRowStarts() {
    std::array<uint16_t, 256> rowStart{};
    int32_t offset = 1;
    for (int32_t j = 1; j <= 255; ++j) {
        rowStart[j] = static_cast<uint16_t>(offset);
        offset += j + 1;
    }
    return rowStart;
}

constexpr std::array<uint8_t, kUnpremultiplyTableSize> buildRows() {
    std::array<uint8_t, kUnpremultiplyTableSize> bytes{};
    int32_t offset = 1;
    // For j = 128, k = 64 this gives (16320 + 32) / 128 = 127, where an addend of j / 2 would give
    // 128. At k = j the result is 255, so the byte never overflows.
    for (int32_t j = 1; j <= 255; ++j)
        for (int32_t k = 0; k <= j; ++k)
            bytes[offset++] = static_cast<uint8_t>((255 * k + k / 2) / j);
    return bytes;
}

} // namespace

constexpr std::array<uint16_t, 256> kUnpremultiplyRowStart = buildRowStarts();
constexpr std::array<uint8_t, kUnpremultiplyTableSize> kUnpremultiplyTable = buildRows();
static_assert(kUnpremultiplyRowStart[255] == 32640 &&
              kUnpremultiplyRowStart[255] + 255 == kUnpremultiplyTableSize - 1);

uint8_t unpremultiply(uint8_t component, uint8_t alpha) {
    return kUnpremultiplyTable[kUnpremultiplyRowStart[alpha] + std::min(component, alpha)];
}
