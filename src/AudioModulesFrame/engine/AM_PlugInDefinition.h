#pragma once

#include <cstdint>

// The four-character code that `text` spells, as the integer whose big-endian bytes are its characters.
constexpr uint32_t fourCharCode(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// Plug-in kinds of a definition (the AAX adapter maps them to its categories). The engine treats kind 0
// as an instrument; 2 and 7 are both modulation, 4 and 8 both harmonic, any other value has no category.
constexpr int32_t kPlugInKindInstrument = 0;
constexpr int32_t kPlugInKindDelay = 1;
constexpr int32_t kPlugInKindModulation = 2;
constexpr int32_t kPlugInKindReverb = 3;
constexpr int32_t kPlugInKindHarmonic = 4;
constexpr int32_t kPlugInKindEQ = 5;
constexpr int32_t kPlugInKindDynamics = 6;

// One plug-in the library offers. The engine reads the kind, the plug-in id, the product name and the
// bus layout; the host adapters read the same and keep their own copies of the manufacturer code and the
// editor size.
struct PlugInDefinition {
    int32_t kind;
    uint32_t pluginID;       // four-character code (fourCharCode); 0: the record is free
    const char* productName; // compared exactly, case included
    uint32_t manufacturerCode;
    const char* makerName;
    int32_t inputBusses; // 2: a side-chain bus follows the main input
    int32_t channelsPerBus;
    int32_t outputBusses;
    int32_t editorWidth; // default editor size in pixels
    int32_t editorHeight;
};

constexpr int32_t kMaxPlugInDefinitions = 32;

// The library's table, in order; the first free record (plug-in id 0) ends every walk through it. The
// product defines it; it is constant for the life of the process. [any thread]
extern const PlugInDefinition kPlugInDefinitions[kMaxPlugInDefinitions];

// The first definition whose product name equals `productName` exactly; null when none (or for null).
// [any thread]
const PlugInDefinition* findPlugInDefinition(const char* productName);

// The first definition of plug-in id `id`; null when none. [any thread]
const PlugInDefinition* findPlugInDefinitionByID(uint32_t id);

// Exported for the installer: the product name of record `n` (0 to 31), null for a free record or any
// other `n`. Logs "getPlugName %d". [any thread]
extern "C" __attribute__((visibility("default"))) const char* getPlugName(int32_t n);
