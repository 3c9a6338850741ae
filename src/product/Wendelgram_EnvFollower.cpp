/*
 * Turns a stereo input into one modulation row that follows its level. For each step,
 * processEnvelope takes one frame, converts it to dB above a -60 dB floor, smooths it with
 * separate attack and release, and writes it scaled to 0 ... 1. The smoothing state lives in the
 * voice record, which initVoices must have built before processing starts, while the meter value
 * lives in the object, where the editor can read it during processing. The remaining methods
 * describe the parameters and the source to the host.
 */
#include "product/Wendelgram_EnvFollower.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include <fmt/format.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/dsp/AM_math.h"

namespace {

constexpr float kFloorDecibels = 60.0f; // the level counts dB above -60
constexpr float kMeterSmoothingHz = 10.0f;
constexpr float kAttackSeconds = 0.05f;        // 99 % per sample count; applied once per 4 frames: 0.2 s
constexpr float kReleaseSeconds = 0.5f;        // 2 s at one step per 4 frames
constexpr float kLogOfHundredth = -4.6051702f; // ln 0.01
constexpr int32_t kEnvDescriptor = 0x90000;
constexpr int32_t kEnvOtherSourceDescriptor = 0xA0000;

std::array<ParamInfo, Wendelgram_EnvFollower::kNumParameters> buildEnvParameters() {
    std::array<ParamInfo, Wendelgram_EnvFollower::kNumParameters> table;
    declareParameter(table[0], ParamInfo("Ampl", "Amplitude", ParamKind::Continuous, -100, 100, 100),
                     0x10000100);
    declareParameter(table[1], ParamInfo("Meter", "Meter", ParamKind::Display, 0, 1, 0), 0);
    return table;
}

// A function-local static is built on first use, so the table is valid even when another static
// initialiser asks for it first.
std::array<ParamInfo, Wendelgram_EnvFollower::kNumParameters>& envParameters() {
    static std::array<ParamInfo, Wendelgram_EnvFollower::kNumParameters> table = buildEnvParameters();
    return table;
}

// Calls envParameters during static initialisation, so that the table is normally built before the
// first getParameterInfo call.
[[maybe_unused]] const auto& envParametersAtLoad = envParameters();

float releaseOrAttack(float seconds, float rate) {
    // After seconds * rate steps, one hundredth of the distance is left. At 48000 Hz the attack
    // has 0.05 * 48000 = 2400 steps and a coefficient of about 0.0019; at four frames a step that
    // lasts 9600 frames, or 0.2 s.
    return 1.0f - std::exp(kLogOfHundredth / (seconds * rate));
}

// [audio thread] One level per four frames: the first frame of each group, (L + R) / 2 scaled by "Ampl",
// without taking its magnitude, so only one half-wave counts.
void processEnvelope(int32_t* firstSubBlock, int32_t* numSubBlocks, ModuleEntry* entry, RenderContext* ctx) {
    auto* voice = reinterpret_cast<EnvVoice*>(entry->voiceState);
    const auto* params = reinterpret_cast<const EnvParamBlock*>(entry->data);
    auto* object = static_cast<Wendelgram_EnvFollower*>(entry->object);
    const float rate = ctx->sampleRate;
    voice->meterCoefficient = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * kMeterSmoothingHz / rate);
    voice->level.setCoefficients(releaseOrAttack(kAttackSeconds, rate),
                                 releaseOrAttack(kReleaseSeconds, rate));

    const float* left = audioRow(*ctx, entry->inputRow);
    const float* right = audioRow(*ctx, entry->inputRow + 1);
    float* row = modSourceRow(*ctx, object->firstModRow);
    // The 0.5 averages the two channels. "Ampl" at -100 gives -0.5, which flips the signal so that
    // the other half-wave is measured.
    const float scale = loadCell(params->amplitude) / 100.0f * 0.5f;
    const int32_t firstStep = *firstSubBlock * kModValuesPerSubBlock;
    const int32_t endStep = firstStep + *numSubBlocks * kModValuesPerSubBlock;
    for (int32_t step = firstStep; step < endStep; ++step) {
        // The same step number selects the input frame and the row entry, so a call that starts at
        // a later sub-block writes to its own place in the row.
        const int32_t frame = step * kModulationStepFrames;
        const float x = (left[frame] + right[frame]) * scale;
        // The clamp keeps silence and the unmeasured half-wave at 0 and anything above full scale
        // at 60. An input at -20 dB gives 40, which becomes 0.67 in the row once the follower has
        // settled.
        const float level = AM_math::clamp(AM_math::toDecibels(x) + kFloorDecibels, 0.0f, kFloorDecibels);
        const float state = voice->level.process(level);
        row[step] = std::max(state / kFloorDecibels, 0.0f);
        voice->meterSmoothed += (state - kFloorDecibels - voice->meterSmoothed) * voice->meterCoefficient;
    }
    storeCell(object->meter, voice->meterSmoothed); // the editor reads it meanwhile
}

} // namespace

Wendelgram_EnvFollower::Wendelgram_EnvFollower(AM_IAudioEngine* owner) : AM_AudioObject(owner, "ENV: ENV") {
    flags |= kFlagModulationDependent;
    numParameters = kNumParameters;
    numChannels = 2;
    numModSources = 1;
    numModRows = 1;
}

int32_t Wendelgram_EnvFollower::getVoiceStateSize() {
    return sizeof(EnvVoice);
}

int32_t Wendelgram_EnvFollower::getDataSize() {
    return sizeof(EnvParamBlock);
}

void Wendelgram_EnvFollower::initVoices() {
    // Built in place in memory that this class does not allocate here; without that memory the
    // call does nothing.
    if (voiceState != nullptr) new (voiceState) EnvVoice;
}

ParamInfo* Wendelgram_EnvFollower::getParameterInfo(int32_t local) {
    if (local < 0 || local >= kNumParameters) return nullptr;
    return &envParameters()[local];
}

void* Wendelgram_EnvFollower::getParameterPointer(int32_t local) {
    // "Ampl" is the only field of the block, so its address is the block's own. "Meter" is an
    // output and points into the object instead.
    if (local == 0) return data;
    if (local == 1) return &meter;
    return nullptr;
}

ProcessFunction Wendelgram_EnvFollower::getProcessFunction(RenderContext*) {
    return &processEnvelope;
}

void Wendelgram_EnvFollower::resetVoices() {
    if (EnvVoice* voice = envVoice()) {
        voice->level.reset();
        voice->meterSmoothed = 0.0f;
    }
}

void Wendelgram_EnvFollower::getModSourceName(int32_t index, ModSourceName* out) {
    std::memset(out->name, 0, sizeof out->name);
    if (index == 0) {
        std::memcpy(out->name, "Env", 3);
        out->descriptor = kEnvDescriptor;
    } else {
        // format_to_n cuts off a long name and writes no terminator. The last byte is left out, so
        // the zero from the memset ends the string.
        fmt::format_to_n(out->name, sizeof out->name - 1, "{} {}", name, index);
        out->descriptor = kEnvOtherSourceDescriptor;
    }
    out->size = 1;
}

bool Wendelgram_EnvFollower::isModulationActive(RenderContext* ctx) {
    return AM_AudioObject::isModulationActive(ctx) || readers.anyReads(this, ctx);
}
