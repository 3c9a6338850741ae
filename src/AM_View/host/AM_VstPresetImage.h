#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The plug-in state as a VST3 preset file (".vstpreset"), in the container's public layout, all integers
// little-endian: the 48-byte header ("VST3", version 1, the processor's class id as 32 hexadecimal
// characters, the offset of the chunk list), the component state ("Comp": the state's length as a 32-bit
// word, then the state, as the processor's getState writes it), and the chunk list ("List", the entry
// count, each entry's id, offset and size). No state gives no bytes. [any thread]
std::vector<uint8_t> buildVstPresetImage(const std::array<uint8_t, 16>& classId,
                                         const std::vector<uint8_t>& state);
