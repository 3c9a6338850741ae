#include "product/Wendelgram_DelayParameters.h"

#include <array>
#include <cmath>

namespace {

struct Declaration {
    DelayKey key;
    const char* shortName;
    const char* longName;
    ParamKind kind;
    float minimum;
    float maximum;
    float defaultValue;
    uint32_t flags;
};

constexpr ParamKind kStepped = ParamKind::Integer;
constexpr ParamKind kContinuous = ParamKind::Continuous;
constexpr ParamKind kMeter = ParamKind::Display;
constexpr ParamKind kData = ParamKind::Complex;

// In declaration order, which is the order of the local indices. For data blocks the maximum is the size
// of the block in bytes.
const Declaration kDeclarations[kNumDelayParameters] = {
    {DelayKey::SyncDisplay, "SDisp", "Sync Display", kData, 0, 328, 0, 0x400},
    {DelayKey::ScopeLeft, "ScopeDL", "Scope Data Left", kData, 0, 4176, 1, 0x400},
    {DelayKey::ScopeRight, "ScopeDR", "Scope Data Right", kData, 0, 4176, 1, 0x400},
    {DelayKey::ScopeConfig, "ScopeC", "Scope Config", kData, 0, 24, 1, 0x400},
    {DelayKey::TapSnap, "TapSnap", "Tap Snap Pos", kData, 0, 388, 1, 0x20000400},
    {DelayKey::TimeBase, "TimeB", "Time Base", kStepped, 0, 20, 8, 0x4},
    {DelayKey::DelayRate, "DlyRate", "Delay Rate", kContinuous, -100, 100, 0, 0xF},
    {DelayKey::KeyControl, "NoteCtr", "Key Control", kStepped, 0, 1, 0, 0x84},
    {DelayKey::TapLeft, "TapL", "Tap Left", kContinuous, 0, 100, 100, 0xF},
    {DelayKey::TapRight, "TapR", "Tap Right", kContinuous, 0, 100, 100, 0xF},
    {DelayKey::LfoTarget, "LFOTrg", "LFO Target", kStepped, 0, 3, 0, 0x4},
    {DelayKey::LfoDepth, "LFODpt", "LFO Depth", kContinuous, 0, 100, 0, 0xF},
    {DelayKey::LfoDepthDynamics, "LFODyn", "LFO Depth Dyn.", kContinuous, -100, 100, 0, 0xF},
    {DelayKey::Regeneration, "Regen", "Regeneration", kContinuous, 0, 100, 50, 0xF},
    {DelayKey::InvertFeedback, "Invert", "Invert FB", kStepped, 0, 1, 0, 0x4},
    {DelayKey::Brightness, "Bright", "Brightness", kContinuous, -100, 100, 0, 0xF},
    {DelayKey::Saturation, "Sat", "Saturation", kContinuous, 0, 100, 50, 0xF},
    {DelayKey::Colour, "Colour", "Colour", kContinuous, 1, 5, 3, 0xF},
    {DelayKey::Floor, "Floor", "Floor", kStepped, 0, 1, 1, 0x4},
    {DelayKey::DuckingMode, "Duck", "Ducking Mode", kStepped, 0, 3, 0, 0x4},
    {DelayKey::DuckingTarget, "DuckTrg", "Ducking Target", kStepped, 0, 1, 0, 0x4},
    {DelayKey::DuckingThreshold, "DuckThr", "Ducking Thres.", kContinuous, -48, 24, 0, 0xF},
    {DelayKey::RoutingIn, "RoutIN", "Routing IN", kStepped, 0, 4, 0, 0x4},
    {DelayKey::RoutingFeedback, "RoutFB", "Routing FB", kStepped, 0, 2, 0, 0x4},
    {DelayKey::StereoWidth, "Width", "Stereo Width ", kContinuous, 0, 100, 100, 0xF},
    {DelayKey::Mix, "Mix", "Mix", kContinuous, 0, 100, 50, 0xF},
    {DelayKey::InputGain, "InG", "Input Gain", kContinuous, -24, 24, 0, 0xF},
    {DelayKey::OutputGain, "OutG", "Output Gain", kContinuous, -24, 24, 0, 0xF},
    {DelayKey::Panic, "Panic", "Panic", kStepped, 0, 1, 0, 0x20008084},
    {DelayKey::Freeze, "Freeze", "Freeze", kStepped, 0, 1, 0, 0x8004},
    {DelayKey::Bypass, "Bypass", "Bypass", kStepped, 0, 1, 0, 0x8084},
    {DelayKey::LfoMeter1, "LFOMet1", "LFO Meter 1", kMeter, 0, 1, 0, 0},
    {DelayKey::LfoMeter2, "LFOMet2", "LFO Meter 2", kMeter, 0, 1, 0, 0},
    {DelayKey::SampleRateMeter, "SRMet", "Sample Rate Meter", kMeter, 0, 1000000, 0, 0},
    {DelayKey::InputMeter, "InMet", "Input Meter", kMeter, 0, 1, 0, 0},
    {DelayKey::OutputMeter, "OutMet", "Output Meter", kMeter, 0, 1, 0, 0},
    {DelayKey::InputClipMeter, "InCMet", "Input Clipping Meter", kMeter, 0, 1, 0, 0},
    {DelayKey::OutputClipMeter, "OutCMet", "Output Clipping Meter", kMeter, 0, 1, 0, 0},
    {DelayKey::CompressorMeter, "CompMet", "Compressor Meter", kMeter, 0, 1, 0, 0},
    {DelayKey::TimeMeter, "TimeMet", "Time Meter", kMeter, 0, 1000, 0, 0},
    {DelayKey::TapMeterLeft, "TapMetL", "Tap Meter L", kMeter, 0, 1000, 0, 0},
    {DelayKey::TapMeterRight, "TapMetR", "Tap Meter R", kMeter, 0, 1000, 0, 0},
    {DelayKey::Quality, "HQ", "Quality", kStepped, 0, std::log2(static_cast<float>(kMaxDelayOversampling)), 0,
     0x8080},
};

bool isKey(int32_t key) {
    return key >= 0 && key < kNumDelayParameters;
}

// The three tables every delay object reads: local index to key, key to local index, key to description.
struct Tables {
    std::array<int32_t, kNumDelayParameters> keyOfIndex{};
    std::array<int32_t, kNumDelayParameters> indexOfKey{};
    std::array<ParamInfo, kNumDelayParameters> infoOfKey{};

    Tables() {
        for (int32_t local = 0; local < kNumDelayParameters; ++local) {
            const Declaration& d = kDeclarations[local];
            const auto key = static_cast<int32_t>(d.key);
            keyOfIndex[local] = key;
            indexOfKey[key] = local;
            declareParameter(infoOfKey[key],
                             ParamInfo(d.shortName, d.longName, d.kind, d.minimum, d.maximum, d.defaultValue),
                             d.flags);
        }
    }
};

Tables& tables() {
    static Tables built;
    return built;
}

// Built while the library loads, before any engine exists.
[[maybe_unused]] const Tables& tablesAtLoad = tables();

constexpr AM_Name32 kOffOn[] = {"Off", "On"};
constexpr AM_Name32 kLfoTargets[] = {"Rate", "Rate +", "Tap Pos", "Amp"};
constexpr AM_Name32 kFloors[] = {"Low", "Vintage"};
constexpr AM_Name32 kDuckingModes[] = {"Off", "Fast", "Medium", "Slow"};
constexpr AM_Name32 kDuckingTargets[] = {"Feedback", "Out Amp"};
constexpr AM_Name32 kRoutingIn[] = {"Stereo", "Cross", "Mono", "Mono-L", "Mono-R"};
constexpr AM_Name32 kRoutingFeedback[] = {"Stereo", "Cross", "Mix"};
constexpr AM_Name32 kQualities[] = {"Normal", "High", "2x High"};

struct TimeBaseNames {
    AM_Name32 names[kNumTimeBaseEntries];

    constexpr TimeBaseNames() {
        for (int32_t i = 0; i < kNumTimeBaseEntries; ++i)
            names[i] = AM_Name32(kTimeBaseTable[i].name);
    }
};
constexpr TimeBaseNames kTimeBaseNames;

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

ParamInfo* delayParameterInfo(DelayKey key) {
    const auto k = static_cast<int32_t>(key);
    return isKey(k) ? &tables().infoOfKey[k] : nullptr;
}

int32_t delayParamBlockOffset(DelayKey key) {
    switch (key) {
    case DelayKey::Brightness:
        return offsetof(DelayParamBlock, brightness);
    case DelayKey::DuckingTarget:
        return offsetof(DelayParamBlock, duckingTarget);
    case DelayKey::DuckingMode:
        return offsetof(DelayParamBlock, duckingMode);
    case DelayKey::DuckingThreshold:
        return offsetof(DelayParamBlock, duckingThreshold);
    case DelayKey::Saturation:
        return offsetof(DelayParamBlock, saturation);
    case DelayKey::Colour:
        return offsetof(DelayParamBlock, colour);
    case DelayKey::TimeBase:
        return offsetof(DelayParamBlock, timeBase);
    case DelayKey::DelayRate:
        return offsetof(DelayParamBlock, delayRate);
    case DelayKey::KeyControl:
        return offsetof(DelayParamBlock, keyControl);
    case DelayKey::TapLeft:
        return offsetof(DelayParamBlock, tapLeft);
    case DelayKey::TapRight:
        return offsetof(DelayParamBlock, tapRight);
    case DelayKey::LfoDepth:
        return offsetof(DelayParamBlock, lfoDepth);
    case DelayKey::LfoDepthDynamics:
        return offsetof(DelayParamBlock, lfoDepthDynamics);
    case DelayKey::LfoTarget:
        return offsetof(DelayParamBlock, lfoTarget);
    case DelayKey::RoutingIn:
        return offsetof(DelayParamBlock, routingIn);
    case DelayKey::RoutingFeedback:
        return offsetof(DelayParamBlock, routingFeedback);
    case DelayKey::StereoWidth:
        return offsetof(DelayParamBlock, stereoWidth);
    case DelayKey::Regeneration:
        return offsetof(DelayParamBlock, regeneration);
    case DelayKey::InvertFeedback:
        return offsetof(DelayParamBlock, invertFeedback);
    case DelayKey::Floor:
        return offsetof(DelayParamBlock, floor);
    case DelayKey::Mix:
        return offsetof(DelayParamBlock, mix);
    case DelayKey::InputGain:
        return offsetof(DelayParamBlock, inputGain);
    case DelayKey::OutputGain:
        return offsetof(DelayParamBlock, outputGain);
    case DelayKey::Bypass:
        return offsetof(DelayParamBlock, bypass);
    case DelayKey::Panic:
        return offsetof(DelayParamBlock, panic);
    case DelayKey::Freeze:
        return offsetof(DelayParamBlock, freeze);
    case DelayKey::Quality:
        return offsetof(DelayParamBlock, quality);
    default:
        return -1;
    }
}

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
    default:
        return 0;
    }
}
