#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_Types.h"

// The drag sensitivity of the multi-knob and the record knob, by the range r = maximum - minimum of the
// parameter on their main port: 4 above 190, 2 above 130, 0.04 below 8, 0.2 below 16, 0.4 below 75, else 1.
// A coarse drag moves the value by 0.5 x sensitivity per pixel. With `fineSmallRanges` false (a record
// knob whose parameter lacks flag 0x1) the three small ranges keep 1. [any thread]
namespace AM_KnobSensitivity {

inline float forRange(float r, bool fineSmallRanges = true) {
    if (r > 190) return 4;
    if (r > 130) return 2;
    if (!fineSmallRanges) return 1;
    if (r < 8) return 0.04f;
    if (r < 16) return 0.2f;
    if (r < 75) return 0.4f;
    return 1;
}

// The flag of a parameter that keeps a record knob's small ranges fine.
inline constexpr uint32_t kFineSmallRangesFlag = 0x1;

} // namespace AM_KnobSensitivity
