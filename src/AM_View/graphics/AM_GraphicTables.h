#pragma once

#include <array>
#include <cstdint>

#include "AudioModulesFrame/core/AM_Types.h"

// Constant tables shared by the drawing code and the graphic-editing views. They are constant-initialised
// (no load-time code runs), so they are complete before any other static initialiser can read them.
// [any thread] Read-only.

// The 13 blend-mode names in 32-byte slots and an empty terminating slot; a name's index is its blend mode
// (BlendMode in Pixel32.h). The item list of every blend-mode property.
constexpr int32_t kBlendModeCount = 13;
extern const AM_Name32 kBlendModeNames[kBlendModeCount + 1];

// The image-filter kinds and the filter parameters of the graphic editing control, each ended by an empty
// slot.
constexpr int32_t kImageFilterKindCount = 10;
extern const AM_Name32 kImageFilterKindNames[kImageFilterKindCount + 1];
constexpr int32_t kImageFilterParameterCount = 10;
extern const AM_Name32 kImageFilterParameterNames[kImageFilterParameterCount + 1];

// Un-premultiply table: row j (alpha j, 1..255) holds j + 1 bytes, entry k being the straight value of the
// premultiplied component k, (255 * k + k / 2) / j. Row 0 is one byte 0. 32896 bytes in all.
constexpr int32_t kUnpremultiplyTableSize = 32896;
extern const std::array<uint8_t, kUnpremultiplyTableSize> kUnpremultiplyTable;
extern const std::array<uint16_t, 256> kUnpremultiplyRowStart;

// The straight value of premultiplied `component` at `alpha`. A component above its alpha (a pixel that is
// not premultiplied) is read as the alpha itself, so the lookup never leaves the alpha's row; alpha 0 gives
// 0.
uint8_t unpremultiply(uint8_t component, uint8_t alpha);
