// The engine's meters of the host's channels and the cells the parameter manager's meter parameters read.
#include "AudioModulesFrame/engine/AM_HostMeters.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "AudioModulesFrame/dsp/AM_math.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"

namespace {

constexpr float kPeakDecayPerCall = 0.999f;
constexpr float kPeakDecayPerGroup = 0.997f;
constexpr float kRmsShare = 0.03f;
constexpr float kRmsKeep = 0.93f;
constexpr double kPeakHoldSeconds = 4.0;
constexpr float kPeakHoldDecay = 0.9f;
constexpr float kSilenceLevel = 1e-5f;
constexpr float kNoInputDb = -100.0f;
constexpr float kSilenceDb = -120.0f;
constexpr int32_t kMeterLanes = 4;

// dB of a linear level with the meters' fast log2: the exponent, and a parabola through the mantissa.
float meterDecibels(float level) {
    // The negated comparison also sends NaN to the silence value, which a plain `level <
    // kSilenceLevel` would let through.
    if (!(level >= kSilenceLevel)) return kSilenceDb;
    const uint32_t bits = std::bit_cast<uint32_t>(level);
    // Subtracting 128 instead of the format's bias of 127 matches the parabola's offset. For level
    // 1.0 the exponent is -1 and the mantissa 1, so -1 + 5/3 - 2/3 = 0 dB; level 2.0 gives 6.04
    // dB.
    const auto exponent = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFFu) - 128);
    const float mantissa = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);
    return 6.0377364f * (exponent + (2.0f - mantissa / 3.0f) * mantissa - 2.0f / 3.0f);
}

// Peak and RMS of one channel. The peak decays once per call and then per 4-frame group in four lanes,
// whose mean is stored; the RMS is a leaky sum over the calls.
void meterChannel(const float* samples, int32_t frames, float& rms, float& peak) {
    if (samples == nullptr) {
        rms = -1.0f;
        peak = 0.0f;
        return;
    }
    float lanes[kMeterLanes];
    std::fill_n(lanes, kMeterLanes, peak * kPeakDecayPerCall);
    float sumOfSquares = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
        // A single NaN would otherwise stay in the RMS, which feeds on its own previous value.
        const float x = AM_math::finiteOrZero(samples[i]);
        float& lane = lanes[i % kMeterLanes];
        lane = std::max(lane * kPeakDecayPerGroup, std::fabs(x));
        sumOfSquares += x * x;
    }
    // With no frames the RMS stays as it was, avoiding a division by zero. A steady signal settles
    // at about 2.47 times its true RMS: sqrt(0.03) / (1 - 0.93).
    if (frames > 0) rms = std::sqrt(kRmsShare / static_cast<float>(frames) * sumOfSquares) + kRmsKeep * rms;
    // Averaging the lanes softens single spikes: one sample of 1.0 in the last group, after
    // silence, reads 0.25.
    peak = (lanes[0] + lanes[1] + lanes[2] + lanes[3]) / kMeterLanes;
}

} // namespace

// Visits all channels, so those beyond `channels` are marked absent; their -1 cannot win because
// the loudest values start at 0.
void AM_HostMeters::meter(Side side, float* const* pointers, int32_t channels, int32_t frames,
                          double secondsPerFrame) {
    channels = std::clamp(channels, 0, kMaxHostChannels);
    float loudestRms = 0.0f;
    float loudestPeak = 0.0f;
    for (int32_t channel = 0; channel < kMaxHostChannels; ++channel) {
        meterChannel(channel < channels ? pointers[channel] : nullptr, frames, rms[side][channel],
                     peak[side][channel]);
        loudestRms = std::max(loudestRms, rms[side][channel]);
        loudestPeak = std::max(loudestPeak, peak[side][channel]);
    }
    vu[side] = meterDecibels(loudestRms);
    peakDb[side] = meterDecibels(loudestPeak);
    if (side == kInputs) return;
    peakHoldTime += frames * secondsPerFrame;
    // The decay applies once per call, not per second, so after the hold time 0.5 becomes 0.45 and
    // then 0.405. Only a louder peak restarts the timer.
    if (peakHoldTime > kPeakHoldSeconds && peakHold > kSilenceLevel) peakHold *= kPeakHoldDecay;
    if (loudestPeak > peakHold) {
        peakHold = loudestPeak;
        peakHoldTime = 0.0;
    }
}

// Uses -100 dB, distinct from the -120 dB of measured silence.
void AM_HostMeters::showNoInput() {
    std::fill_n(rms[kInputs], kMaxHostChannels, 0.0f);
    std::fill_n(peak[kInputs], kMaxHostChannels, -1.0f);
    vu[kInputs] = kNoInputDb;
    peakDb[kInputs] = kNoInputDb;
}

// Leaves the dB readings and the held peak as they were; `channel` is not range checked.
void AM_HostMeters::showBypassed(int32_t channel, bool present) {
    for (const Side side : {kInputs, kOutputs}) {
        rms[side][channel] = present ? 0.0f : -1.0f;
        peak[side][channel] = 0.0f;
    }
}

void AM_HostMeters::publish(AM_EngineMeters& cells, float midiActivity, int32_t meterChannels) const {
    cells.midiActivity = midiActivity;
    cells.channelMeter = static_cast<float>(meterChannels);
    cells.inputVU = vu[kInputs];
    cells.inputPeak = peakDb[kInputs];
    cells.outputVU = vu[kOutputs];
    cells.outputPeak = peakDb[kOutputs];
    std::copy_n(rms[kInputs], kMaxHostChannels, cells.inputLevels);
    std::copy_n(rms[kOutputs], kMaxHostChannels, cells.outputLevels);
}
