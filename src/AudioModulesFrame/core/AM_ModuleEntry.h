#pragma once

#include <cstdint>

class AM_AudioObject;
struct ModuleEntry;
struct RenderContext;

// The plain function an audio object hands to its circuit. It processes the sub-blocks
// [*firstSubBlock, *firstSubBlock + *numSubBlocks) of the current chunk and may change both counts.
// [audio thread]
using ProcessFunction = void (*)(int32_t* firstSubBlock, int32_t* numSubBlocks, ModuleEntry* entry,
                                 RenderContext* ctx);

// What a circuit keeps per module (or per channel instance of a module); every process function gets one.
struct ModuleEntry {
    float* voiceState;       // the module's voice state for this channel instance
    float* data;             // the module's data area
    AM_AudioObject* object;  // the module
    ProcessFunction process; // from the module's getProcessFunction
    uint8_t inputRow;        // first input audio row (left; right is the next)
    uint8_t outputRow;       // first output audio row
    uint8_t parentFlag;      // copied from the parent entry before each run
    uint8_t inputTag;
    int32_t entryFlags;   // bit 0: the module is switched on
    uint8_t crossfading;  // a bypass crossfade is running
    float fadeTime;       // crossfade length in seconds
    float fadePosition;   // 0 = module output, 1 = input passed through
    uint8_t fadeToBypass; // 1: moving towards 1; 0: towards 0
    uint64_t switchTime;  // sub-block counter when the switch last changed
};
