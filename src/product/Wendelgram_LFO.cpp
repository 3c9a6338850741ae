/*
 * Generates a pair of low-frequency waves, left and right, as two modulation rows with one value
 * per step. processLfo ramps the rate and stereo settings over the block, bends the rate with the
 * envelope source's row, and advances a single phase from which both outputs are read at opposite
 * offsets. Phase, offset and ramps persist in the voice record between blocks; resetVoices
 * restarts them. The module also reports whether it reads the envelope, which depends on its own
 * output being in use.
 */
#include "product/Wendelgram_LFO.h"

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

constexpr float kDecadeSpan = 2.60206f;    // log10(400): 0.05 Hz to 20 Hz
constexpr float kLowestDecade = -1.30103f; // log10(0.05)
constexpr float kLog2Of10 = 3.32192809f;
constexpr float kFullCircle = 360.0f;
constexpr int32_t kLfoDescriptor = 1;
constexpr int32_t kLfoOtherSourceDescriptor = 0xA0000;

// Indexed by the "Wave" value, so the order must match the cases in waveAt.
constexpr AM_Name32 kWaveNames[] = {"Sine", "Triangle"};

std::array<ParamInfo, Wendelgram_LFO::kNumParameters> buildLfoParameters() {
    std::array<ParamInfo, Wendelgram_LFO::kNumParameters> table;
    declareParameter(table[0], ParamInfo("Rate", "Frequency", ParamKind::Continuous, 0, 100, 50), 0x4);
    declareParameter(table[1], ParamInfo("Stereo", "Stereo Phase", ParamKind::Continuous, 0, 180, 90), 0x4);
    declareParameter(table[2], ParamInfo("FMod", "Frequency Dynamic", ParamKind::Continuous, -100, 100, 0),
                     0x4);
    declareParameter(table[3], ParamInfo("Wave", "Waveform", ParamKind::Integer, 0, 1, 0), 0x4);
    return table;
}

std::array<ParamInfo, Wendelgram_LFO::kNumParameters>& lfoParameters() {
    static std::array<ParamInfo, Wendelgram_LFO::kNumParameters> table = buildLfoParameters();
    return table;
}

[[maybe_unused]] const auto& lfoParametersAtLoad = lfoParameters();

float fraction(double phase) {
    // floor rounds downward, so a negative phase wraps correctly: -0.1 gives 0.9. The left output
    // needs this whenever the phase is smaller than half the offset.
    return static_cast<float>(phase - std::floor(phase));
}

// -1 ... 1 at phase p: a sine, or a triangle from -1 at p = 0 up to +1 at p = 0.5 and back.
float waveAt(int32_t wave, float p) {
    if (wave == 0) return std::sin(2.0f * std::numbers::pi_v<float> * p);
    return p < 0.5f ? 4.0f * p - 1.0f : 1.0f - 4.0f * (p - 0.5f);
}

// [audio thread] One value per four frames for each output row. The cells are read through loadCell: a
// host may set them from another thread meanwhile.
void processLfo(int32_t* firstSubBlock, int32_t* numSubBlocks, ModuleEntry* entry, RenderContext* ctx) {
    auto* voice = reinterpret_cast<LfoVoice*>(entry->voiceState);
    const auto* params = reinterpret_cast<const LfoParamBlock*>(entry->data);
    const auto* object = static_cast<const Wendelgram_LFO*>(entry->object);
    const int32_t steps = *numSubBlocks * kModValuesPerSubBlock;
    voice->rate.start(loadCell(params->rate) / 100.0f, steps, voice->firstBlock);
    voice->stereo.start(loadCell(params->stereo) / kFullCircle, steps, voice->firstBlock);
    // Cleared only after both ramps have received it; resetVoices sets it again.
    voice->firstBlock = false;

    // Limits the stereo offset to 1 / rate of a cycle per step. With rate / 4 steps a second that
    // is a quarter cycle per second, so moving from 0 to 180 degrees takes about 2 s and does not
    // click.
    const float slewLimit = ctx->inverseSampleRate;
    // Cycles per step at 1 Hz: 4 / 48000 at 48 kHz, so one cycle takes 12000 steps, which is one
    // second.
    const double phasePerHertz = kModulationStepFrames * ctx->inverseSampleRateDouble;
    // Full "FMod" is worth 2, twice the whole rate range, so an envelope of 0.5 can already sweep
    // from the lowest to the highest frequency. With "Rate" 50, "FMod" 50 and an envelope of 0.25,
    // the position is 0.75, about 4.5 Hz.
    const float fmod = loadCell(params->frequencyModulation) / 100.0f * 2.0f;
    const int32_t wave = loadCell(params->wave);
    const float* env = modSourceRow(*ctx, object->envSourceIndex);
    float* left = modSourceRow(*ctx, object->firstModRow);
    float* right = modSourceRow(*ctx, object->firstModRow + 1);
    const int32_t firstStep = *firstSubBlock * kModValuesPerSubBlock;
    for (int32_t step = firstStep; step < firstStep + steps; ++step) {
        const float rate = voice->rate.advance();
        const float stereo = voice->stereo.advance();
        const float frequency = Wendelgram_LFO::frequencyOf(rate + fmod * env[step]);
        voice->stereoOffset += AM_math::clamp(stereo - voice->stereoOffset, -slewLimit, slewLimit);
        voice->phase += frequency * phasePerHertz;
        // One subtraction is enough, as frequencyOf stops at 20 Hz and a step therefore advances
        // far less than a cycle at audio rates.
        if (voice->phase > 1.0) voice->phase -= 1.0;
        // Each side takes half of the offset. At 90 degrees the left lags by 0.125 cycle and the
        // right leads by 0.125, so a stereo change leaves the midpoint where it was.
        const double halfOffset = 0.5 * voice->stereoOffset;
        left[step] = waveAt(wave, fraction(voice->phase - halfOffset));
        right[step] = waveAt(wave, fraction(voice->phase + halfOffset));
    }
}

} // namespace

Wendelgram_LFO::Wendelgram_LFO(AM_IAudioEngine* owner) : AM_AudioObject(owner, "LFO: LFO") {
    flags |= kFlagModulationDependent;
    numParameters = kNumParameters;
    numChannels = 0;
    numModSources = 2;
    numModRows = 2;
}

float Wendelgram_LFO::frequencyOf(float w) {
    // The position is linear in decades, so equal steps of the control multiply the frequency
    // equally: 0 gives 0.05 Hz, 0.5 gives 1 Hz and 1 gives 20 Hz. The clamp catches envelope
    // modulation that pushes past either end.
    const float decades = AM_math::clamp(w, 0.0f, 1.0f) * kDecadeSpan + kLowestDecade;
    return std::exp2(decades * kLog2Of10);
}

int32_t Wendelgram_LFO::getVoiceStateSize() {
    return sizeof(LfoVoice);
}

int32_t Wendelgram_LFO::getDataSize() {
    return sizeof(LfoParamBlock);
}

void Wendelgram_LFO::initVoices() {
    if (voiceState != nullptr) new (voiceState) LfoVoice;
}

ParamInfo* Wendelgram_LFO::getParameterInfo(int32_t local) {
    if (local < 0 || local >= kNumParameters) return nullptr;
    return &lfoParameters()[local];
}

int32_t Wendelgram_LFO::getValueStrings(int32_t local, const AM_Name32** list) {
    // Only "Wave" has named values; for the others `list` is left untouched.
    if (local != 3) return 0;
    *list = kWaveNames;
    return static_cast<int32_t>(std::size(kWaveNames));
}

void* Wendelgram_LFO::getParameterPointer(int32_t local) {
    if (local < 0 || local >= kNumParameters || data == nullptr) return nullptr;
    // The parameter number is also the cell number, so the table in buildLfoParameters and the
    // fields of LfoParamBlock must keep the same order.
    return data + local;
}

ProcessFunction Wendelgram_LFO::getProcessFunction(RenderContext*) {
    return &processLfo;
}

void Wendelgram_LFO::resetVoices() {
    LfoVoice* voice = lfoVoice();
    if (voice == nullptr || data == nullptr) return;
    voice->phase = 0.0;
    // Set directly to the target, as the slew limit in processLfo would otherwise take up to 2 s
    // to bring the outputs apart.
    voice->stereoOffset = loadCell(reinterpret_cast<const LfoParamBlock*>(data)->stereo) / kFullCircle;
    voice->firstBlock = true;
}

void Wendelgram_LFO::getModSourceName(int32_t index, ModSourceName* out) {
    std::memset(out->name, 0, sizeof out->name);
    if (index == 0 || index == 1) {
        std::memcpy(out->name, index == 0 ? "LFO L" : "LFO R", 5);
        out->descriptor = kLfoDescriptor;
    } else {
        fmt::format_to_n(out->name, sizeof out->name - 1, "{} {}", name, index);
        out->descriptor = kLfoOtherSourceDescriptor;
    }
    out->size = 1;
}

bool Wendelgram_LFO::isModulationActive(RenderContext* ctx) {
    return AM_AudioObject::isModulationActive(ctx) || readers.anyReads(this, ctx);
}

bool Wendelgram_LFO::readsSource(const AM_AudioObject* source, RenderContext* ctx) {
    if (data == nullptr || source == nullptr || source->firstModSource != envSourceIndex) return false;
    // With "FMod" at 0 the envelope has no effect on the frequency, and an LFO that nobody uses
    // needs no envelope, so neither case counts as reading the source.
    return loadCell(reinterpret_cast<const LfoParamBlock*>(data)->frequencyModulation) != 0.0f &&
           isModulationActive(ctx);
}
