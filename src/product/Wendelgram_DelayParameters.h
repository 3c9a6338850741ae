#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "AudioModulesFrame/core/AM_Types.h"

// The vocabulary of the delay module: its 43 parameters, their option lists, the Time Base table that sets
// the delay length and the table of note values that marks musical subdivisions of the delay length for the
// editor. Built when the library loads and read-only afterwards. [any thread]

// Every delay parameter has a fixed key. The key, not the local index, selects the behaviour everywhere;
// the local index (the order in which the host, the preset text and the editor see the parameters) is the
// declaration order: keys 0 to 30, then 37, 38, 31 to 36, 39 to 42.
enum class DelayKey : int32_t {
    SyncDisplay = 0,
    ScopeLeft = 1,
    ScopeRight = 2,
    ScopeConfig = 3,
    TapSnap = 4,
    TimeBase = 5,
    DelayRate = 6,
    KeyControl = 7,
    TapLeft = 8,
    TapRight = 9,
    LfoTarget = 10,
    LfoDepth = 11,
    LfoDepthDynamics = 12,
    Regeneration = 13,
    InvertFeedback = 14,
    Brightness = 15,
    Saturation = 16,
    Colour = 17,
    Floor = 18,
    DuckingMode = 19,
    DuckingTarget = 20,
    DuckingThreshold = 21,
    RoutingIn = 22,
    RoutingFeedback = 23,
    StereoWidth = 24,
    Mix = 25,
    InputGain = 26,
    OutputGain = 27,
    Panic = 28,
    Freeze = 29,
    Bypass = 30,
    SampleRateMeter = 31,
    InputMeter = 32,
    OutputMeter = 33,
    InputClipMeter = 34,
    OutputClipMeter = 35,
    CompressorMeter = 36,
    LfoMeter1 = 37,
    LfoMeter2 = 38,
    TimeMeter = 39,
    TapMeterLeft = 40,
    TapMeterRight = 41,
    Quality = 42,
};

inline constexpr int32_t kNumDelayParameters = 43;

// The highest oversampling factor "Quality" can select; the parameter's maximum is its base-2 logarithm.
inline constexpr int32_t kMaxDelayOversampling = 2;

// The module's parameter values, one 32-bit word per parameter the signal path reads: continuous
// parameters as floats, stepped ones as signed integers. The parameter manager writes the words in place
// and the process function reads them in place. The data parameters (keys 0 to 4) and the meters (keys 31
// to 41) live in the object instead.
struct DelayParamBlock {
    float brightness;        // key 15, -100 ... 100
    int32_t duckingTarget;   // key 20, 0 "Feedback", 1 "Out Amp"
    int32_t duckingMode;     // key 19, 0 "Off" ... 3 "Slow"
    float duckingThreshold;  // key 21, dB
    float saturation;        // key 16, 0 ... 100
    float colour;            // key 17, 1 ... 5
    int32_t timeBase;        // key 5, index into the Time Base table
    float delayRate;         // key 6, -100 ... 100
    int32_t keyControl;      // key 7
    float tapLeft;           // key 8, percent of the ring
    float tapRight;          // key 9
    float lfoDepth;          // key 11
    float lfoDepthDynamics;  // key 12
    int32_t lfoTarget;       // key 10
    int32_t routingIn;       // key 22
    int32_t routingFeedback; // key 23
    float stereoWidth;       // key 24
    float regeneration;      // key 13
    int32_t invertFeedback;  // key 14
    int32_t floor;           // key 18, 0 "Low", 1 "Vintage"
    float mix;               // key 25, 0 ... 100
    float inputGain;         // key 26, dB
    float outputGain;        // key 27, dB
    int32_t bypass;          // key 30
    int32_t panic;           // key 28
    int32_t freeze;          // key 29
    int32_t quality;         // key 42, oversampling factor 2^quality
};

static_assert(sizeof(DelayParamBlock) == 27 * 4);
static_assert(offsetof(DelayParamBlock, timeBase) == 6 * 4);
static_assert(offsetof(DelayParamBlock, quality) == 26 * 4);

// The meter values the process function writes and the parameter manager reads through the parameter
// pointers ("InMet" ... "TapMetR"). Plain floats: the readers take them without a lock.
struct DelayMeters {
    float input = 0.0f;
    float output = 0.0f;
    float inputClip = 0.0f;
    float outputClip = 0.0f;
    float compressor = 0.0f;
    float lfo1 = 0.0f;
    float lfo2 = 0.0f;
    float sampleRate = 0.0f; // tape speed
    float time = 0.0f;       // delay time in seconds
    float tapLeft = 0.0f;
    float tapRight = 0.0f;
};

// The key of local index `local`, or -1 outside 0 ... 42.
int32_t delayKeyOfIndex(int32_t local);

// The local index of `key`, or -1 for a value that is no key.
int32_t delayIndexOfKey(DelayKey key);

// The process-wide description of `key`, or null for a value that is no key. The records are shared by
// every delay object; callers must not change them.
ParamInfo* delayParameterInfo(DelayKey key);

// Offset in DelayParamBlock of the word of `key`, or -1 for keys that have none (data and meters).
int32_t delayParamBlockOffset(DelayKey key);

// The meter `key` is shown from, or null for keys that are no meter.
float DelayMeters::*delayMeterField(DelayKey key);

// The declared range of `key`; {0, 0} for a value that is no key. The settings reader holds every value the
// signal path reads to it.
struct DelayParameterRange {
    float minimum = 0.0f;
    float maximum = 0.0f;
};
DelayParameterRange delayParameterRange(DelayKey key);

// The option list of `key` through `list` and its number of entries; 0 (and `list` untouched) for keys
// without one. "Time Base" answers with the names of the Time Base table. The Quality list names three
// factors while the parameter's range admits only the first two.
int32_t delayOptionList(DelayKey key, const AM_Name32** list);

// One entry of the Time Base table. `tapeLength` is the length of the recording ring in units of four
// samples per oversampling step; `fraction` is a length in whole notes when `synced` is set, otherwise in
// seconds.
struct TimeBaseEntry {
    const char* name;
    int32_t tapeLength;
    float fraction;
    bool synced;
};

inline constexpr TimeBaseEntry kTimeBaseTable[] = {
    {"1/32", 2048, 0.03125f, true},
    {"1/16 trip", 2048, 1.0f / 24.0f, true},
    {"1/32 dot", 4096, 0.046875f, true},
    {"1/16", 4096, 0.0625f, true},
    {"1/8 trip", 4096, 1.0f / 12.0f, true},
    {"1/16 dot", 8192, 0.09375f, true},
    {"1/8", 8192, 0.125f, true},
    {"1/4 trip", 8192, 1.0f / 6.0f, true},
    {"1/8 dot", 16384, 0.1875f, true},
    {"1/4", 16384, 0.25f, true},
    {"1/2 trip", 16384, 1.0f / 3.0f, true},
    {"1/4 dot", 32768, 0.375f, true},
    {"1/2", 32768, 0.5f, true},
    {"1/1 trip", 32768, 2.0f / 3.0f, true},
    {"1/2 dot", 65536, 0.75f, true},
    {"1/1", 65536, 1.0f, true},
    {"2/1", 65536, 2.0f, true},
    {"1s", 32768, 1.0f, false},
    {".1s", 4096, 0.1f, false},
    {".01s", 512, 0.01f, false},
    {".001s", 64, 0.001f, false},
};
inline constexpr int32_t kNumTimeBaseEntries = std::size(kTimeBaseTable);
static_assert(kNumTimeBaseEntries == 21);

// One musical subdivision: a length in whole notes, the mark index the editor draws it with (straight
// values 0 to 5, dotted values 7 to 11) and its name.
struct TapSnapEntry {
    float fraction;
    int32_t index;
    const char* name;
};

inline constexpr TapSnapEntry kSubdivisionTable[] = {
    {0.03125f, 0, "1/32"},     {0.0625f, 1, "1/16"}, {0.046875f, 7, "1/32 dot"}, {0.125f, 2, "1/8"},
    {0.09375f, 8, "1/16 dot"}, {0.25f, 3, "1/4"},    {0.1875f, 9, "1/8 dot"},    {0.5f, 4, "1/2"},
    {0.375f, 10, "1/4 dot"},   {1.0f, 5, "1"},       {0.75f, 11, "1/2 dot"},
};
inline constexpr int32_t kNumSubdivisions = std::size(kSubdivisionTable);
static_assert(kNumSubdivisions == 11);
