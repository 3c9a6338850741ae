/*
 * Holds one table row for each delay parameter and answers the lookups by key or by local index
 * from it. While the library loads, the rows are turned into index tables in both directions and a
 * description for each key. After that the lookup functions only read. A key is first checked for
 * range, then used directly or turned into its row through the index table. Option lists stand
 * apart from the rows and are chosen by a switch on the key, so a change to a stepped parameter's
 * range may need a matching change there.
 */
#include "product/Wendelgram_DelayParameters.h"

#include <array>
#include <cmath>

namespace {

// Zero can't mark a missing word, because offset 0 is the real place of `brightness`; hence a
// negative value.
constexpr int32_t kNoCell = -1;

// The continuous rows all carry this set, while the stepped ones take kSwitchFlags and so are not
// marked as smoothed. "Quality" lists its flags itself and leaves out the automatable one.
constexpr uint32_t kControlFlags =
    kParamFlagCarriedBit0 | kParamFlagSmoothed | kParamFlagAutomatable | kParamFlagAssignable;
constexpr uint32_t kSwitchFlags = kParamFlagAutomatable;
constexpr uint32_t kDataFlags = kParamFlagNotInState;
constexpr uint32_t kMeterFlags = 0;

// One row per parameter: how the host and the editor see it, where the signal path reads it (its word in
// DelayParamBlock) or where the process function writes it (its meter). The settings reader holds every
// value to the row's range.
struct Declaration {
    // The key fixes which slots the row fills in the tables, while the row's position fixes its
    // local index. Moving a row therefore changes the index the host sees but not the key.
    DelayKey key;
    const char* shortName;
    const char* longName;
    ParamKind kind;
    float minimum;
    // For a stepped row with a word this is the highest option number, counted from 0: "Time Base"
    // ends at 20 for its 21 table entries, and its default 8 is "1/8 dot".
    float maximum;
    float defaultValue;
    uint32_t flags;
    // Rows with a word leave `meter` null, meter rows pass kNoCell here to reach the next field,
    // and data rows leave both at their defaults.
    int32_t cell = kNoCell; // offset of the parameter's word in DelayParamBlock
    float DelayMeters::*meter = nullptr;
};

// The kind has to agree with the type of the row's word in DelayParamBlock: stepped rows point at
// int32_t words and continuous rows at float words. The offset alone carries no type, so a
// mismatch would compile unnoticed.
constexpr ParamKind kStepped = ParamKind::Integer;
constexpr ParamKind kContinuous = ParamKind::Continuous;
constexpr ParamKind kMeter = ParamKind::Display;
constexpr ParamKind kData = ParamKind::Complex;

// In declaration order, which is the order of the local indices. For data blocks the maximum is the size
// of the block in bytes.
const Declaration kDeclarations[kNumDelayParameters] = {
    {DelayKey::SyncDisplay, "SDisp", "Sync Display", kData, 0, 328, 0, kDataFlags},
    {DelayKey::ScopeLeft, "ScopeDL", "Scope Data Left", kData, 0, 4176, 1, kDataFlags},
    {DelayKey::ScopeRight, "ScopeDR", "Scope Data Right", kData, 0, 4176, 1, kDataFlags},
    {DelayKey::ScopeConfig, "ScopeC", "Scope Config", kData, 0, 24, 1, kDataFlags},
    {DelayKey::TapSnap, "TapSnap", "Tap Snap Pos", kData, 0, 388, 1, kDataFlags | kParamFlagNoGestureUndo},
    {DelayKey::TimeBase, "TimeB", "Time Base", kStepped, 0, 20, 8, kSwitchFlags,
     offsetof(DelayParamBlock, timeBase)},
    {DelayKey::DelayRate, "DlyRate", "Delay Rate", kContinuous, -100, 100, 0, kControlFlags,
     offsetof(DelayParamBlock, delayRate)},
    {DelayKey::KeyControl, "NoteCtr", "Key Control", kStepped, 0, 1, 0, kSwitchFlags | kParamFlagNotifyOwner,
     offsetof(DelayParamBlock, keyControl)},
    {DelayKey::TapLeft, "TapL", "Tap Left", kContinuous, 0, 100, 100, kControlFlags,
     offsetof(DelayParamBlock, tapLeft)},
    {DelayKey::TapRight, "TapR", "Tap Right", kContinuous, 0, 100, 100, kControlFlags,
     offsetof(DelayParamBlock, tapRight)},
    {DelayKey::LfoTarget, "LFOTrg", "LFO Target", kStepped, 0, 3, 0, kSwitchFlags,
     offsetof(DelayParamBlock, lfoTarget)},
    {DelayKey::LfoDepth, "LFODpt", "LFO Depth", kContinuous, 0, 100, 0, kControlFlags,
     offsetof(DelayParamBlock, lfoDepth)},
    {DelayKey::LfoDepthDynamics, "LFODyn", "LFO Depth Dyn.", kContinuous, -100, 100, 0, kControlFlags,
     offsetof(DelayParamBlock, lfoDepthDynamics)},
    {DelayKey::Regeneration, "Regen", "Regeneration", kContinuous, 0, 100, 50, kControlFlags,
     offsetof(DelayParamBlock, regeneration)},
    {DelayKey::InvertFeedback, "Invert", "Invert FB", kStepped, 0, 1, 0, kSwitchFlags,
     offsetof(DelayParamBlock, invertFeedback)},
    {DelayKey::Brightness, "Bright", "Brightness", kContinuous, -100, 100, 0, kControlFlags,
     offsetof(DelayParamBlock, brightness)},
    {DelayKey::Saturation, "Sat", "Saturation", kContinuous, 0, 100, 50, kControlFlags,
     offsetof(DelayParamBlock, saturation)},
    {DelayKey::Colour, "Colour", "Colour", kContinuous, 1, 5, 3, kControlFlags,
     offsetof(DelayParamBlock, colour)},
    {DelayKey::Floor, "Floor", "Floor", kStepped, 0, 1, 1, kSwitchFlags, offsetof(DelayParamBlock, floor)},
    {DelayKey::DuckingMode, "Duck", "Ducking Mode", kStepped, 0, 3, 0, kSwitchFlags,
     offsetof(DelayParamBlock, duckingMode)},
    {DelayKey::DuckingTarget, "DuckTrg", "Ducking Target", kStepped, 0, 1, 0, kSwitchFlags,
     offsetof(DelayParamBlock, duckingTarget)},
    {DelayKey::DuckingThreshold, "DuckThr", "Ducking Thres.", kContinuous, -48, 24, 0, kControlFlags,
     offsetof(DelayParamBlock, duckingThreshold)},
    {DelayKey::RoutingIn, "RoutIN", "Routing IN", kStepped, 0, 4, 0, kSwitchFlags,
     offsetof(DelayParamBlock, routingIn)},
    {DelayKey::RoutingFeedback, "RoutFB", "Routing FB", kStepped, 0, 2, 0, kSwitchFlags,
     offsetof(DelayParamBlock, routingFeedback)},
    {DelayKey::StereoWidth, "Width", "Stereo Width ", kContinuous, 0, 100, 100, kControlFlags,
     offsetof(DelayParamBlock, stereoWidth)},
    {DelayKey::Mix, "Mix", "Mix", kContinuous, 0, 100, 50, kControlFlags, offsetof(DelayParamBlock, mix)},
    {DelayKey::InputGain, "InG", "Input Gain", kContinuous, -24, 24, 0, kControlFlags,
     offsetof(DelayParamBlock, inputGain)},
    {DelayKey::OutputGain, "OutG", "Output Gain", kContinuous, -24, 24, 0, kControlFlags,
     offsetof(DelayParamBlock, outputGain)},
    {DelayKey::Panic, "Panic", "Panic", kStepped, 0, 1, 0,
     kSwitchFlags | kParamFlagNotifyOwner | kParamFlagInstanceSetting | kParamFlagNoGestureUndo,
     offsetof(DelayParamBlock, panic)},
    {DelayKey::Freeze, "Freeze", "Freeze", kStepped, 0, 1, 0, kSwitchFlags | kParamFlagInstanceSetting,
     offsetof(DelayParamBlock, freeze)},
    {DelayKey::Bypass, "Bypass", "Bypass", kStepped, 0, 1, 0,
     kSwitchFlags | kParamFlagNotifyOwner | kParamFlagInstanceSetting, offsetof(DelayParamBlock, bypass)},
    {DelayKey::LfoMeter1, "LFOMet1", "LFO Meter 1", kMeter, 0, 1, 0, kMeterFlags, kNoCell,
     &DelayMeters::lfo1},
    {DelayKey::LfoMeter2, "LFOMet2", "LFO Meter 2", kMeter, 0, 1, 0, kMeterFlags, kNoCell,
     &DelayMeters::lfo2},
    {DelayKey::SampleRateMeter, "SRMet", "Sample Rate Meter", kMeter, 0, 1000000, 0, kMeterFlags, kNoCell,
     &DelayMeters::sampleRate},
    {DelayKey::InputMeter, "InMet", "Input Meter", kMeter, 0, 1, 0, kMeterFlags, kNoCell,
     &DelayMeters::input},
    {DelayKey::OutputMeter, "OutMet", "Output Meter", kMeter, 0, 1, 0, kMeterFlags, kNoCell,
     &DelayMeters::output},
    {DelayKey::InputClipMeter, "InCMet", "Input Clipping Meter", kMeter, 0, 1, 0, kMeterFlags, kNoCell,
     &DelayMeters::inputClip},
    {DelayKey::OutputClipMeter, "OutCMet", "Output Clipping Meter", kMeter, 0, 1, 0, kMeterFlags, kNoCell,
     &DelayMeters::outputClip},
    {DelayKey::CompressorMeter, "CompMet", "Compressor Meter", kMeter, 0, 1, 0, kMeterFlags, kNoCell,
     &DelayMeters::compressor},
    {DelayKey::TimeMeter, "TimeMet", "Time Meter", kMeter, 0, 1000, 0, kMeterFlags, kNoCell,
     &DelayMeters::time},
    {DelayKey::TapMeterLeft, "TapMetL", "Tap Meter L", kMeter, 0, 1000, 0, kMeterFlags, kNoCell,
     &DelayMeters::tapLeft},
    {DelayKey::TapMeterRight, "TapMetR", "Tap Meter R", kMeter, 0, 1000, 0, kMeterFlags, kNoCell,
     &DelayMeters::tapRight},
    {DelayKey::Quality, "HQ", "Quality", kStepped, 0, std::log2(static_cast<float>(kMaxDelayOversampling)), 0,
     kParamFlagNotifyOwner | kParamFlagInstanceSetting, offsetof(DelayParamBlock, quality)},
};

// Serves for local indices as well as keys, since both run from 0 to 42.
bool isKey(int32_t key) {
    return key >= 0 && key < kNumDelayParameters;
}

// The three tables every delay object reads: local index to key, key to local index, key to description.
struct Tables {
    std::array<int32_t, kNumDelayParameters> keyOfIndex{};
    std::array<int32_t, kNumDelayParameters> indexOfKey{};
    std::array<ParamInfo, kNumDelayParameters> infoOfKey{};

    // Walks the rows once and fills both directions together. This relies on the row keys being a
    // permutation of 0 to 42: a key used twice would overwrite its first entry and leave another
    // key at index 0. For example, the row at index 31 has key 37, so keyOfIndex[31] is 37 and
    // indexOfKey[37] is 31.
    Tables() {
        for (int32_t local = 0; local < kNumDelayParameters; ++local) {
            const Declaration& d = kDeclarations[local];
            const auto key = static_cast<int32_t>(d.key);
            keyOfIndex[local] = key;
            indexOfKey[key] = local;
            // The description is stored under the key, not the row's index, so delayParameterInfo
            // can reach it without going through indexOfKey.
            declareParameter(infoOfKey[key],
                             ParamInfo(d.shortName, d.longName, d.kind, d.minimum, d.maximum, d.defaultValue),
                             d.flags);
        }
    }
};

// Declared ahead of its body because declarationOf below already needs it.
Tables& tables();

// Rows lie in index order, so the key has to pass through indexOfKey: key 31 finds row 33, not row
// 31. The range check comes first because an enum value cast from an arbitrary integer could
// otherwise read outside the table.
const Declaration* declarationOf(DelayKey key) {
    const auto k = static_cast<int32_t>(key);
    return isKey(k) ? &kDeclarations[tables().indexOfKey[k]] : nullptr;
}

Tables& tables() {
    // Built on the first call, and C++ lets only one thread do so. tablesAtLoad makes that call
    // during loading and has to stay below kDeclarations, since objects in one source file are
    // initialised in order and the "Quality" row calls std::log2 for its maximum.
    static Tables built;
    return built;
}

// Built while the library loads, before any engine exists.
[[maybe_unused]] const Tables& tablesAtLoad = tables();

// In these lists the position of a name is the parameter value it stands for, so reordering names
// changes what a stored number is shown as.
constexpr AM_Name32 kOffOn[] = {"Off", "On"};
constexpr AM_Name32 kLfoTargets[] = {"Rate", "Rate +", "Tap Pos", "Amp"};
constexpr AM_Name32 kFloors[] = {"Low", "Vintage"};
constexpr AM_Name32 kDuckingModes[] = {"Off", "Fast", "Medium", "Slow"};
constexpr AM_Name32 kDuckingTargets[] = {"Feedback", "Out Amp"};
constexpr AM_Name32 kRoutingIn[] = {"Stereo", "Cross", "Mono", "Mono-L", "Mono-R"};
constexpr AM_Name32 kRoutingFeedback[] = {"Stereo", "Cross", "Mix"};
constexpr AM_Name32 kQualities[] = {"Normal", "High", "2x High"};

// Copies the names out of kTimeBaseTable at compile time, because option lists are handed out as
// AM_Name32 arrays while the table holds plain character pointers. Taking them from the table
// keeps names and entries in the same order.
struct TimeBaseNames {
    AM_Name32 names[kNumTimeBaseEntries];

    constexpr TimeBaseNames() {
        for (int32_t i = 0; i < kNumTimeBaseEntries; ++i)
            names[i] = AM_Name32(kTimeBaseTable[i].name);
    }
};
constexpr TimeBaseNames kTimeBaseNames;

// Takes the array by reference so that N, the returned count, comes from its type and can't drift
// from the list. The pointer stored in `list` refers to a constant with static lifetime, so
// callers don't free it.
template <std::size_t N> int32_t answer(const AM_Name32 (&names)[N], const AM_Name32** list) {
    *list = names;
    return static_cast<int32_t>(N);
}

} // namespace

int32_t delayKeyOfIndex(int32_t local) {
    return isKey(local) ? tables().keyOfIndex[local] : -1;
}

int32_t delayIndexOfKey(DelayKey key) {
    const auto k = static_cast<int32_t>(key);
    return isKey(k) ? tables().indexOfKey[k] : -1;
}

// Returns a pointer into the shared table itself, not a copy, so it stays the same for a key from
// call to call.
ParamInfo* delayParameterInfo(DelayKey key) {
    const auto k = static_cast<int32_t>(key);
    return isKey(k) ? &tables().infoOfKey[k] : nullptr;
}

// The -1 has two sources: no row for an invalid key, or kNoCell in the row of a data block or
// meter. "Time Base" gives 24, the seventh 32-bit word.
int32_t delayParamBlockOffset(DelayKey key) {
    const Declaration* d = declarationOf(key);
    return d == nullptr ? -1 : d->cell;
}

// The result is a pointer to a member, which the caller applies to a particular DelayMeters
// object; the table itself holds no meter values.
float DelayMeters::*delayMeterField(DelayKey key) {
    const Declaration* d = declarationOf(key);
    return d == nullptr ? nullptr : d->meter;
}

// For data keys the maximum is a block size in bytes, not a value limit: ScopeConfig gives {0,
// 24}.
DelayParameterRange delayParameterRange(DelayKey key) {
    const Declaration* d = declarationOf(key);
    return d == nullptr ? DelayParameterRange{} : DelayParameterRange{d->minimum, d->maximum};
}

// `list` must point to a writable pointer for keys that have options, as it is written without a
// check.
int32_t delayOptionList(DelayKey key, const AM_Name32** list) {
    switch (key) {
    case DelayKey::TimeBase:
        return answer(kTimeBaseNames.names, list);
    case DelayKey::KeyControl:
    case DelayKey::InvertFeedback:
    case DelayKey::Panic:
    case DelayKey::Freeze:
    case DelayKey::Bypass:
        return answer(kOffOn, list);
    case DelayKey::LfoTarget:
        return answer(kLfoTargets, list);
    case DelayKey::Floor:
        return answer(kFloors, list);
    case DelayKey::DuckingMode:
        return answer(kDuckingModes, list);
    case DelayKey::DuckingTarget:
        return answer(kDuckingTargets, list);
    case DelayKey::RoutingIn:
        return answer(kRoutingIn, list);
    case DelayKey::RoutingFeedback:
        return answer(kRoutingFeedback, list);
    case DelayKey::Quality:
        return answer(kQualities, list);
    // Continuous, data and meter keys end here, as do invalid values. A new stepped parameter also
    // does until it gets its own case.
    default:
        return 0;
    }
}
