#pragma once

#include <cstdint>

class AM_AudioObject;
class AM_MidiEventChain;
class AM_GateEventChain;

// Time units of the render. A chunk is what the render hands to the root circuit at once: at most 64
// frames, made of whole sub-blocks of 16 frames. Modulation runs at one value per 4 frames.
constexpr int32_t AM_SIZE_CHUNK = 16; // frames per sub-block
constexpr int32_t kMaxSubBlocksPerChunk = 4;
constexpr int32_t kMaxChunkFrames = AM_SIZE_CHUNK * kMaxSubBlocksPerChunk;
constexpr int32_t kModulationStepFrames = 4;
constexpr int32_t kModValuesPerSubBlock = AM_SIZE_CHUNK / kModulationStepFrames;

// Buffers inside the instance's memory block.
constexpr int32_t kAudioRowFrames = kMaxChunkFrames;                             // floats per audio row
constexpr int32_t kModRowValues = kMaxSubBlocksPerChunk * kModValuesPerSubBlock; // floats per modulation row
constexpr int32_t kCrossfadeFloatsPerChannel = 256;
constexpr int32_t kFirstModSource = 1; // source numbers and rows start at 1; row 0 is never written
constexpr int32_t kMaxModSourceValues = 128;
constexpr int32_t kMaxHostChannels = 16; // channel pointers per direction
constexpr int32_t kMainAudioRows = 2;    // left and right

constexpr double kDefaultTempo = 120.0;
constexpr float kDefaultQuartersPerBar = 4.0f;

// One modulation of one parameter by one source, applied by the circuits around their modules. Lives zeroed
// in the instance memory block until the engine's routing rebuild fills it.
struct ModAssignment {
    int32_t source;    // modulation source number (row index)
    int32_t parameter; // internal index of the target parameter; negative: record not in use
    float depth;       // percent, -100 to 100
    int32_t viaSource; // source number that scales the depth; 0 = none
    float viaAmount;   // percent, -100 to 100
    float* target;     // the target parameter's value cell
    float baseValue;   // the target's value before modulation in this chunk
    float lastWritten; // the value this record last wrote
    int32_t written;   // 1 after the record wrote in the current range
    float range;       // (maximum - minimum) * 0.01 of the target
    float minimum;
    float maximum;
};

// The per-instance working record of the render. The engine places it, zeroed, at the aligned head of the
// instance's memory block; host adapters fill the host-facing fields before each render call, the render
// advances the transport chunk by chunk and every process function reads it. Never copied.
// [audio thread] during a render; set up on the engaging thread.
struct RenderContext {
    float sampleRate;         // Hz
    float inverseSampleRate;  // 1 / sampleRate
    float frequency;          // 0; nothing sets it
    float frequencyPerSample; // frequency / sample rate, written by the VST3 and AAX adapters
    double sampleRateDouble;  // Hz
    double inverseSampleRateDouble;
    uint32_t sampleRateInt; // the rate truncated towards zero
    double tempo;           // quarters per minute; 120 when the host reports none
    double currentQuarter;  // song position at the start of the current chunk
    double lastQuarter;     // the last position the host reported
    double endQuarter;      // song position at the end of the current chunk
    double quarterAdvance;  // quarters advanced over the chunk (the swung advance with swing)
    int32_t swingBase;      // index of the swing note value
    float swing;            // swing amount; 0 = none
    double swingTempo;      // tempo seen through swing, never below 1
    double swingCycle;      // highest whole swing-cycle count reached
    float swingGate;        // 1 in the first part of a swing cycle, 0 in the second
    int32_t swingReferenceSet;
    double swingReference; // quarters
    double swingPhase;     // 0 to 1 in the current swing cycle
    double swingShapedPhase;
    float quartersPerBar; // numerator * 4 / denominator; 4 when unknown
    double barStartQuarter;
    uint8_t barCrossed;   // the chunk reaches the end of the bar
    int32_t guiCountdown; // host adapters' refresh countdown
    int32_t guiReload;
    int32_t hostPlaying;      // 1 while the host transport runs
    uint64_t subBlockCounter; // sub-blocks rendered since engage, advanced once per chunk
    int32_t subBlocksLeft;    // sub-blocks of the host block still to render
    uint8_t firstChunk;       // 1 while the first chunk of a host block renders
    int32_t subBlocksInChunk;
    int32_t patchVersion;
    float* outputs[kMaxHostChannels]; // host channels of this block; null = absent
    float* inputs[kMaxHostChannels];
    float* sideChain[kMaxHostChannels];
    float* audioRows;                           // first audio row: main rows, then the side-chain rows
    float* crossfadeRows;                       // a module's input while its bypass crossfade runs
    float* channelPositions;                    // 16 values placing each output channel in the layout
    float* modSourceRows;                       // first modulation row
    float modSourceValues[kMaxModSourceValues]; // each source's value at the end of the last range
    AM_AudioObject** moduleTable;               // audio object by module index
    AM_MidiEventChain* midiChainHead;
    AM_GateEventChain* gateChainHead;
    int32_t numModSources; // modulation rows: 1 + the number of sources
    int32_t numAudioRows;  // main audio rows; the side-chain rows after them are not counted
    int32_t numModules;
    int32_t numModSourceNumbers;
    int32_t* modSourcePositions; // per source number, its first position
    int32_t* modSourceSizes;     // per source number, its size
    float modUsageBits[2];       // floats in [1, 2) whose mantissa bits flag the sources in use
    int32_t runningMasks[2];     // sources that always run
    int32_t numVoiceModulators;
    int32_t* voiceModulatorSources;
    int32_t numSamples;            // frames of the current host block
    int32_t simdLevel;             // 3 or 1
    int32_t smoothingMode;         // 0 linear, 1 linear at 30 %, 2 adaptive; see storeSmoothingMode
    int32_t numModAssignments;     // N
    int32_t numCircuits;           // C
    ModAssignment* modAssignments; // N records
    int32_t* circuitModuleIndices; // C entries
    int32_t* applyCounts;          // C entries
    int32_t* applyLists;           // C x N entries, circuit c's at c * N
    int32_t* restoreCounts;        // C entries
    int32_t* restoreLists;         // C x N entries
    int32_t channelLayout;         // output channel layout code 0-8
    int32_t surroundOptions;
    double loopStart; // the host's loop (cycle) in quarters where the host reports it; else 0
    double loopEnd;
    uint8_t loopActive; // 1 while the host's loop is on
};

// The instance's static audio set-up, held by the engine and read by the adapters and the editor.
struct ProcessDescription {
    static constexpr int kNameSize = 32;

    char displayName[kNameSize]; // "AM_Plugin" until the product sets it
    char makerName[kNameSize];
    char componentName[kNameSize]; // "AM_PluginComponent" until the product sets it
    char productName[kNameSize];   // used in log texts
    uint8_t isInstrument;          // the product's plug-in definition is of the instrument kind
    int32_t inputBusses;           // 0, 1, or 2 with a side-chain bus
    int32_t outputBusses;
    int32_t channelsPerBus; // 2 for stereo
    int32_t latency;        // frames reported to the host
    uint8_t hasModSources;  // the product declares modulation sources
    uint8_t projectLoad;    // a host adapter received a state while the host opened a project
    uint8_t skinEditing;    // the editor edits its own skin (a skin designer's build of the product)
};

// What names an instance and its layout, copied from a running engine's description by another thread (an
// editor opening): the names and buses are fixed once the engine is built, while the idle thread stores
// `latency` and a host's state call `projectLoad` at any time, so the copy leaves those two at 0 rather
// than read them unsynchronised.
inline ProcessDescription identityOf(const ProcessDescription& description) {
    ProcessDescription identity{};
    for (int i = 0; i < ProcessDescription::kNameSize; ++i) {
        identity.displayName[i] = description.displayName[i];
        identity.makerName[i] = description.makerName[i];
        identity.componentName[i] = description.componentName[i];
        identity.productName[i] = description.productName[i];
    }
    identity.isInstrument = description.isInstrument;
    identity.inputBusses = description.inputBusses;
    identity.outputBusses = description.outputBusses;
    identity.channelsPerBus = description.channelsPerBus;
    identity.hasModSources = description.hasModSources;
    identity.skinEditing = description.skinEditing;
    return identity;
}

// Audio row `row` (64 frames; frame f of sub-block s at element s * 16 + f).
inline float* audioRow(const RenderContext& ctx, int32_t row) {
    return ctx.audioRows + row * kAudioRowFrames;
}

// Modulation row of source number `source` (16 values, one per 4 frames).
inline float* modSourceRow(const RenderContext& ctx, int32_t source) {
    return ctx.modSourceRows + source * kModRowValues;
}

// Element of a modulation row that holds a source's value at the end of the sub-blocks
// [firstSubBlock, firstSubBlock + numSubBlocks).
constexpr int32_t modValueIndexAtEnd(int32_t firstSubBlock, int32_t numSubBlocks) {
    return (firstSubBlock + numSubBlocks) * kModValuesPerSubBlock - 1;
}

// What a host hands over for one block before the render: its channels, and for storeHostBlock a tempo and
// a bar length. The plug-in adapters hand their host's transport to the engine's intake (takeHostTransport)
// instead.
struct HostBlock {
    int32_t numSamples = 0;
    float* const* outputs = nullptr; // `numOutputs` channel pointers; a null entry is an absent channel
    int32_t numOutputs = 0;
    float* const* inputs = nullptr; // a mono input is input 0 only
    int32_t numInputs = 0;
    float* const* sideChain = nullptr;
    int32_t numSideChain = 0;
    double tempo = 0.0;          // the host tempo; 0 when the host reports none
    float quartersPerBar = 0.0f; // from quartersPerBarOf; 0 when the host gives no time signature
};

// The tempo the render context takes for a host's: kDefaultTempo (120) for one that is not finite or not
// above 0, which means the host reports none. A finite tempo above 0 is kept as it is, however fast: the
// render context carries what the host said, and whatever derives a time from it bounds it for its own use.
// [any thread]
double tempoOrDefault(double tempo);

// Bar length in quarters of a time signature; 4 when either part is missing (not positive).
float quartersPerBarOf(int32_t numerator, int32_t denominator);

// Beat length in quarters of a time signature (4 / denominator); 1, the beat of 4/4, when either part is
// missing, as quartersPerBarOf has it. [any thread]
double quartersPerBeatOf(int32_t numerator, int32_t denominator);

// Stores a host block's frame count and 16 pointers per direction (null beyond the host's channels;
// channels beyond 16 are not used). [audio thread]
void storeHostChannels(RenderContext& ctx, const HostBlock& block);

// storeHostChannels, and the block's tempo (tempoOrDefault) and bar length (4 for a missing one): for a host
// that reports no more of its transport than these. [audio thread]
void storeHostBlock(RenderContext& ctx, const HostBlock& block);

// Stores a sample rate given in single precision, as the VST 2.4 adapter does: the rate, its single- and
// double-precision inverses and the truncated rate. A rate that is not a positive finite number is refused
// with a logged error and changes nothing. Returns whether it was stored. `sampleRate` is written as one
// atomic word, as the idle timer reads it while the adapter sets up (sampleRateForIdle).
// [set-up thread]
bool storeSampleRateSingle(RenderContext& ctx, float rate);

// Stores a sample rate given in double precision, as the VST3 and AAX adapters do: also sets
// `frequencyPerSample`. Refuses a rate as above.
bool storeSampleRateDouble(RenderContext& ctx, double rate);

// `sampleRate`, read as one atomic word: the idle timer and the host's parameter setters run while an
// adapter may store a new rate. [any thread]
float sampleRateForIdle(RenderContext& ctx);

// `smoothingMode`, written and read as one atomic word: the editor's preference sets it while the render
// ramps the global sources with it. [any thread]
void storeSmoothingMode(RenderContext& ctx, int32_t mode);
int32_t smoothingModeOf(RenderContext& ctx);
