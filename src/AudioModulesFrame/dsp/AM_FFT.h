#pragma once

#include <array>
#include <mutex>

#include <kiss_fftr.h>

// The FFT front end the engine carries: real-FFT plans (KISS FFT) for the sizes 256 to 16384, forward and
// inverse, and two scratch buffers of 2048 floats. Slots 0 to 6 hold the sizes 256 << slot; slot 7 holds
// 2048 again. Construction allocates the scratch buffers; a plan is allocated when it is first asked for
// (nothing uses them on the audio path, so an engine that never asks pays nothing)
// [not the audio thread]. A plan may be run on any one thread at a time with kiss_fftr (forward: kSize reals
// in, kSize / 2 + 1 bins out) and kiss_fftri (inverse, unscaled: a round trip multiplies by the size).
class AM_FFT {
public:
    static constexpr int kPlanSlots = 8;
    static constexpr int kScratchSize = 2048;

    AM_FFT();
    ~AM_FFT();
    AM_FFT(const AM_FFT&) = delete;
    AM_FFT& operator=(const AM_FFT&) = delete;

    // The transform size of a slot (0 ... 7).
    static int planSize(int slot);

    kiss_fftr_cfg forwardPlan(int slot) const;
    kiss_fftr_cfg inversePlan(int slot) const;

    // Scratch buffer 0 or 1, kScratchSize floats, 16-byte aligned, zero after construction.
    float* scratch(int which) const;

private:
    kiss_fftr_cfg plan(std::array<kiss_fftr_cfg, kPlanSlots>& plans, int slot, bool inverse) const;

    mutable std::mutex planLock; // guards the allocation of plans
    mutable std::array<kiss_fftr_cfg, kPlanSlots> forwardPlans{};
    mutable std::array<kiss_fftr_cfg, kPlanSlots> inversePlans{};
    std::array<float*, 2> scratchBuffers{};
};
