#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The plug-in state as a VST program file with an opaque chunk ("CcnK" ... "FPCh"), as the editors hand it
// to a host or the desktop: 60 header bytes, big-endian, then the state. The program name field holds at
// most 27 characters of `presetName` ("init" when empty) and is zero-filled. No state gives no bytes.
// [any thread]
std::vector<uint8_t> buildFxpImage(uint32_t pluginId, int32_t numParameters, const std::string& presetName,
                                   const std::vector<uint8_t>& state);
