#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_Types.h"

// The modulation sources a parameter admits, as its record's `sourceMask` keeps them: bit n of word n / 32
// for the sources 0 to 127. [any thread]
namespace AM_SourceMask {

// Every source when the record has no mask (`hasSourceMask` 0); with one, the sources whose bit is set,
// never one outside 0..127.
inline bool admits(const ParamInfo& info, int32_t source) {
    if (info.hasSourceMask == 0) return true;
    if (source < 0 || source >= 128) return false;
    return (info.sourceMask[source / 32] & (1u << (source % 32))) != 0;
}

} // namespace AM_SourceMask
