#pragma once

#include <cstddef>

class AM_View_Interface;
struct ParamInfo;

// Writes `size` bytes to the block parameter `info`: parameter texts and the "MidiC" record travel as a
// block of the parameter's bytes, padded with zeros to the parameter's length. [GUI thread]
void writeParameterBlock(AM_View_Interface& bridge, const ParamInfo& info, const void* bytes,
                         std::size_t size);
