#pragma once

#include <cstdint>

// The binary interface between a VST 2.4 host and a plug-in library, as far as this plug-in uses it: the
// effect record the host drives, the host callback, the opcodes both sides send, and the records passed
// through them (events, time information, pins, speaker arrangements, the editor rectangle). Every
// layout here is the one hosts on x86-64 Linux expect: pointer-sized fields are 8 bytes, everything else
// keeps its natural alignment. The names are our own; only the numbers and layouts are fixed by the hosts.

struct AEffect;

// The host callback: (effect, opcode, index, value, pointer, float) -> a pointer-sized answer.
using VstHostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                     void* ptr, float opt);
using VstDispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                       void* ptr, float opt);
using VstProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
using VstProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, int32_t frames);
using VstSetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using VstGetParameterProc = float (*)(AEffect* effect, int32_t index);

// The effect record a plug-in hands to the host. `object` points back at the plug-in's own object.
struct AEffect {
    int32_t magic;
    VstDispatcherProc dispatcher;
    VstProcessProc process; // the accumulating process of old hosts
    VstSetParameterProc setParameter;
    VstGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    VstProcessProc processReplacing;
    VstProcessDoubleProc processDoubleReplacing;
    char future[56];
};

namespace vst2 {

// 'VstP', the magic of every effect record.
constexpr int32_t kEffectMagic = 0x56737450;
// The interface version this plug-in speaks (2.4).
constexpr intptr_t kVstVersion = 2400;

// Bits of AEffect::flags.
constexpr int32_t kFlagHasEditor = 1;
constexpr int32_t kFlagCanReplacing = 16;
constexpr int32_t kFlagProgramChunks = 32;
constexpr int32_t kFlagIsSynth = 256;
constexpr int32_t kFlagNoSoundInStop = 512;

// Opcodes the host sends to the plug-in's dispatcher.
enum Opcode : int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetVstVersion = 58,
    effEditKeyDown = 59, // index: the character, value: the virtual key, opt: the modifier flags
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetSpeakerArrangement = 69,
    effStartProcess = 71,
    effStopProcess = 72,
};

// Opcodes the plug-in sends to the host callback.
enum HostOpcode : int32_t {
    audioMasterAutomate = 0, // index: the parameter, opt: its normalised value
    audioMasterVersion = 1,
    audioMasterWantMidi = 6, // value: 1 (the filter); asks for MIDI events
    audioMasterGetTime = 7,  // value: the wanted fields (VstTimeInfo flags); answers a VstTimeInfo* or 0
    audioMasterIOChanged = 13,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetProductString = 33, // ptr: a buffer of kMaxProductStringLength bytes
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,      // ptr: the text asked for; answers 1 for yes
    audioMasterSizeWindow = 15, // index: width, value: height
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43, // index: the parameter
    audioMasterEndEdit = 44,
};

// Virtual keys of effEditKeyDown (those the editor uses, and Space and F6, which it leaves to the host).
enum VirtualKey : int32_t {
    VKEY_RETURN = 4,
    VKEY_ESCAPE = 6,
    VKEY_SPACE = 7,
    VKEY_LEFT = 11,
    VKEY_UP = 12,
    VKEY_RIGHT = 13,
    VKEY_DOWN = 14,
    VKEY_DELETE = 22,
    VKEY_F1 = 40,
    VKEY_F2 = 41,
    VKEY_F3 = 42,
    VKEY_F4 = 43,
    VKEY_F5 = 44,
    VKEY_F6 = 45,
    VKEY_EQUALS = 57, // the last virtual key
};
// Modifier flags of effEditKeyDown (opt).
constexpr int32_t MODIFIER_SHIFT = 1;
constexpr int32_t MODIFIER_ALTERNATE = 2;
constexpr int32_t MODIFIER_COMMAND = 4; // Ctrl on Linux and Windows
constexpr int32_t MODIFIER_CONTROL = 8;

// Documented sizes of the text buffers, each with its terminating zero.
constexpr int kMaxProgramNameLength = 24;
constexpr int kMaxEffectNameLength = 32;
constexpr int kMaxVendorStringLength = 64;
constexpr int kMaxProductStringLength = 64;
constexpr int kMaxLabelLength = 64;
constexpr int kMaxShortLabelLength = 8;
// Parameter names, labels and display texts. The 2.4 interface names 8 bytes, which no parameter name
// fits in; hosts give at least the 32 bytes that the interface's own extensions use, and plug-ins write
// that much.
constexpr int kMaxParameterTextLength = 32;

// Process levels answered by audioMasterGetCurrentProcessLevel.
constexpr intptr_t kProcessLevelOffline = 4;

constexpr intptr_t kPlugCategoryEffect = 1;

} // namespace vst2

// One event of a VstEvents list; `type` tells which record it really is.
struct VstEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

// A MIDI event (type 1): up to three bytes of a channel message at `deltaFrames` in the block.
struct VstMidiEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// The events of one block; the host allocates as many entries of `events` as numEvents says.
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};

namespace vst2 {
constexpr int32_t kEventTypeMidi = 1;
} // namespace vst2

// The host's transport at the start of a block.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos; // song position in quarters
    double tempo;
    double barStartPos; // in quarters
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

namespace vst2 {
// VstTimeInfo::flags and the filter of audioMasterGetTime.
constexpr int32_t kTransportChanged = 1;
constexpr int32_t kTransportPlaying = 2;
constexpr int32_t kTransportCycleActive = 4;
constexpr int32_t kPpqPosValid = 512;
constexpr int32_t kTempoValid = 1024;
constexpr int32_t kBarsValid = 2048;
constexpr int32_t kTimeSigValid = 8192;
constexpr int32_t kClockValid = 32768;
} // namespace vst2

// The editor's rectangle in pixels.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// One input or output pin.
struct VstPinProperties {
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

namespace vst2 {
constexpr int32_t kPinIsActive = 1;
constexpr int32_t kPinIsStereo = 2;
} // namespace vst2

// One speaker of an arrangement.
struct VstSpeakerProperties {
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    int32_t type;
    char future[28];
};

// A speaker arrangement: `numChannels` speakers, of which the record holds 8; hosts and plug-ins allocate
// longer records for more.
struct VstSpeakerArrangement {
    int32_t type;
    int32_t numChannels;
    VstSpeakerProperties speakers[8];
};

namespace vst2 {
// Arrangement types by channel count.
constexpr int32_t kArrangementMono = 0;
constexpr int32_t kArrangementStereo = 1;
constexpr int32_t kArrangement30Music = 7;
constexpr int32_t kArrangement40Music = 11;
constexpr int32_t kArrangement50 = 14;
constexpr int32_t kArrangement51 = 15;
constexpr int32_t kArrangement70Music = 21;
constexpr int32_t kArrangement71Music = 23;
constexpr int32_t kArrangement81Music = 27;
constexpr int32_t kArrangement102 = 28;
} // namespace vst2

static_assert(sizeof(AEffect) == 192, "the effect record is 192 bytes on 64-bit hosts");
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(sizeof(VstSpeakerProperties) == 112);
