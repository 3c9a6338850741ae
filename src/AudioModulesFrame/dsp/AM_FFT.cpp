/*
 * Owns the real-FFT plans and the scratch buffers. forwardPlan and inversePlan both go through
 * plan, which builds a slot's plan on the first request and returns the same one afterwards.
 * Callers only borrow what they get: the destructor frees it all.
 */
#include "AudioModulesFrame/dsp/AM_FFT.h"

#include <algorithm>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"

AM_FFT::AM_FFT() {
    for (float*& buffer : scratchBuffers) {
        buffer = static_cast<float*>(AM_MEM_ALLOC(kScratchSize * sizeof(float)));
        std::fill(buffer, buffer + kScratchSize, 0.0f);
    }
}

AM_FFT::~AM_FFT() {
    for (int slot = 0; slot < kPlanSlots; ++slot) {
        if (forwardPlans[slot] != nullptr) kiss_fftr_free(forwardPlans[slot]);
        if (inversePlans[slot] != nullptr) kiss_fftr_free(inversePlans[slot]);
    }
    for (float* buffer : scratchBuffers)
        AM_MEM_FREE(buffer);
}

int AM_FFT::planSize(int slot) {
    AM_ASSERT(slot >= 0 && slot < kPlanSlots, "FFT plan slot out of range");
    // Without the special case slot 7 would give 256 << 7 = 32768.
    return slot == kPlanSlots - 1 ? 2048 : 256 << slot;
}

kiss_fftr_cfg AM_FFT::plan(std::array<kiss_fftr_cfg, kPlanSlots>& plans, int slot, bool inverse) const {
    AM_ASSERT(slot >= 0 && slot < kPlanSlots, "FFT plan slot out of range");
    // The lock covers the null test as well as the allocation, so two threads asking for the same
    // empty slot cannot both allocate.
    std::lock_guard<std::mutex> guard(planLock);
    if (plans[slot] == nullptr) {
        plans[slot] = kiss_fftr_alloc(planSize(slot), inverse ? 1 : 0, nullptr, nullptr);
        AM_ASSERT(plans[slot] != nullptr, "FFT plan allocation failed");
    }
    return plans[slot];
}

kiss_fftr_cfg AM_FFT::forwardPlan(int slot) const {
    return plan(forwardPlans, slot, false);
}

kiss_fftr_cfg AM_FFT::inversePlan(int slot) const {
    return plan(inversePlans, slot, true);
}

float* AM_FFT::scratch(int which) const {
    AM_ASSERT(which == 0 || which == 1, "FFT scratch buffer index out of range");
    return scratchBuffers[which];
}
