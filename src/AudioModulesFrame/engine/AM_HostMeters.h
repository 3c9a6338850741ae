#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_RenderContext.h"

struct AM_EngineMeters;

// The engine's meters of the host's channels: peak and RMS of every input and output channel, the loudest
// channel of each side in dB and the output's held peak, published into the cells the parameter manager's
// meter parameters read. [audio thread]
class AM_HostMeters {
public:
    enum Side : int32_t { kInputs = 0, kOutputs = 1 };

    // Meters the first `channels` (at most 16) of the block's channel pointers `pointers` on `side` over
    // `frames` frames; the other channels count as absent. The output's held peak decays after four seconds
    // of `secondsPerFrame` each.
    void meter(Side side, float* const* pointers, int32_t channels, int32_t frames, double secondsPerFrame);
    // An instance without input buses: the input meters show no input.
    void showNoInput();
    // A block the host bypasses: channel `channel` shows silence on both sides when present, else absence.
    void showBypassed(int32_t channel, bool present);
    // Copies the readings into `cells`, with the MIDI activity and the count of metered channels.
    void publish(AM_EngineMeters& cells, float midiActivity, int32_t meterChannels) const;

    // Linear; an RMS of -1 marks an absent channel.
    float getRms(Side side, int32_t channel) const { return rms[side][channel]; }
    float getPeak(Side side, int32_t channel) const { return peak[side][channel]; }
    // dB of the loudest channel.
    float getVu(Side side) const { return vu[side]; }
    float getPeakDb(Side side) const { return peakDb[side]; }
    float getPeakHold() const { return peakHold; } // linear

private:
    float rms[2][kMaxHostChannels] = {};
    float peak[2][kMaxHostChannels] = {};
    float vu[2] = {-120.0f, -120.0f};
    float peakDb[2] = {-120.0f, -120.0f};
    float peakHold = 0.0f;
    double peakHoldTime = 0.0;
};
