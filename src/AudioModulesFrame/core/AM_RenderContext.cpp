/*
 * Fills a RenderContext from host data, replacing or refusing unusable values before they are
 * stored. A block brings channels, tempo and bar length; a sample rate is stored together with its
 * inverse and integer forms, or refused with the context unchanged. The sample rate and smoothing
 * mode go through relaxed atomic references, so another thread can read them without a lock, but
 * this orders none of the plain fields around them.
 */
#include "AudioModulesFrame/core/AM_RenderContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// Slots past the used count become null, so no pointer from an earlier block survives: with count
// 2, slots 0 and 1 are copied and the rest cleared.
void storeChannels(float** target, float* const* source, int32_t count) {
    const int32_t used = source == nullptr ? 0 : std::clamp(count, 0, kMaxHostChannels);
    for (int32_t channel = 0; channel < kMaxHostChannels; ++channel)
        target[channel] = channel < used ? source[channel] : nullptr;
}

// A time signature whose parts are both positive; any other is missing and counts as 4/4.
bool isTimeSignature(int32_t numerator, int32_t denominator) {
    return numerator > 0 && denominator > 0;
}

// The truncated rate must fit its unsigned 32-bit field.
bool isUsableRate(double rate) {
    // NaN fails both comparisons and is refused as well.
    if (rate > 0.0 && rate < 4294967296.0) return true;
    AM_STD::debugPrintf("ERROR: refusing sample rate %f", rate);
    return false;
}

} // namespace

double tempoOrDefault(double tempo) {
    return std::isfinite(tempo) && tempo > 0.0 ? tempo : kDefaultTempo;
}

float quartersPerBarOf(int32_t numerator, int32_t denominator) {
    if (!isTimeSignature(numerator, denominator)) return kDefaultQuartersPerBar;
    // 6/8 gives 6 * 4 / 8 = 3 quarters.
    return static_cast<float>(numerator) * 4.0f / static_cast<float>(denominator);
}

double quartersPerBeatOf(int32_t numerator, int32_t denominator) {
    // 6/8 gives 4 / 8 = 0.5; the numerator only decides whether the signature counts.
    return isTimeSignature(numerator, denominator) ? 4.0 / denominator : 1.0;
}

void storeHostChannels(RenderContext& ctx, const HostBlock& block) {
    ctx.numSamples = std::max(block.numSamples, 0);
    storeChannels(ctx.outputs, block.outputs, block.numOutputs);
    storeChannels(ctx.inputs, block.inputs, block.numInputs);
    storeChannels(ctx.sideChain, block.sideChain, block.numSideChain);
}

void storeHostBlock(RenderContext& ctx, const HostBlock& block) {
    storeHostChannels(ctx, block);
    ctx.tempo = tempoOrDefault(block.tempo);
    // NaN fails the comparison too and takes the default.
    ctx.quartersPerBar = block.quartersPerBar > 0.0f ? block.quartersPerBar : kDefaultQuartersPerBar;
}

bool storeSampleRateSingle(RenderContext& ctx, float rate) {
    if (!isUsableRate(rate)) return false;
    // Only this field is atomic, for sampleRateForIdle; the derived fields are plain writes, so
    // another thread must not read them meanwhile.
    std::atomic_ref<float>(ctx.sampleRate).store(rate, std::memory_order_relaxed);
    ctx.sampleRateDouble = rate;
    ctx.inverseSampleRate = 1.0f / rate;
    ctx.inverseSampleRateDouble = 1.0 / static_cast<double>(rate);
    ctx.sampleRateInt = static_cast<uint32_t>(rate);
    return true;
}

bool storeSampleRateDouble(RenderContext& ctx, double rate) {
    if (!isUsableRate(rate)) return false;
    ctx.sampleRateDouble = rate;
    std::atomic_ref<float>(ctx.sampleRate).store(static_cast<float>(rate), std::memory_order_relaxed);
    ctx.inverseSampleRateDouble = 1.0 / rate;
    // Rounded once from the double inverse, not divided again in single precision.
    ctx.inverseSampleRate = static_cast<float>(ctx.inverseSampleRateDouble);
    ctx.frequencyPerSample = static_cast<float>(static_cast<double>(ctx.frequency) / rate);
    ctx.sampleRateInt = static_cast<uint32_t>(rate);
    return true;
}

float sampleRateForIdle(RenderContext& ctx) {
    return std::atomic_ref<float>(ctx.sampleRate).load(std::memory_order_relaxed);
}

void storeSmoothingMode(RenderContext& ctx, int32_t mode) {
    std::atomic_ref<int32_t>(ctx.smoothingMode).store(mode, std::memory_order_relaxed);
}

int32_t smoothingModeOf(RenderContext& ctx) {
    return std::atomic_ref<int32_t>(ctx.smoothingMode).load(std::memory_order_relaxed);
}
