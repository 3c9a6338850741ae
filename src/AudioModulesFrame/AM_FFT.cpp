/*
 * Keeps ready-made kiss_fftr plans, a forward and an inverse one per size slot, and two
 * zero-filled float scratch buffers. The constructor allocates them and the destructor frees them,
 * so the accessors just check the index and hand out pointers that the object still owns.
 */
#include "AudioModulesFrame/AM_FFT.h"

#include <algorithm>

#include "AudioModulesFrame/AM_Debug.h"
#include "AudioModulesFrame/AM_MemoryRecord.h"

AM_FFT::AM_FFT() {
    for (float*& buffer : scratchBuffers) {
        buffer = static_cast<float*>(AM_MEM_ALLOC(kScratchSize * sizeof(float)));
        std::fill(buffer, buffer + kScratchSize, 0.0f);
    }
    for (int slot = 0; slot < kPlanSlots; ++slot) {
        forwardPlans[slot] = kiss_fftr_alloc(planSize(slot), 0, nullptr, nullptr);
        inversePlans[slot] = kiss_fftr_alloc(planSize(slot), 1, nullptr, nullptr);
        AM_ASSERT(forwardPlans[slot] && inversePlans[slot], "FFT plan allocation failed");
    }
}

AM_FFT::~AM_FFT() {
    for (int slot = 0; slot < kPlanSlots; ++slot) {
        kiss_fftr_free(forwardPlans[slot]);
        kiss_fftr_free(inversePlans[slot]);
    }
    for (float* buffer : scratchBuffers)
        AM_MEM_FREE(buffer);
}

int AM_FFT::planSize(int slot) {
    AM_ASSERT(slot >= 0 && slot < kPlanSlots, "FFT plan slot out of range");
    // Sizes double from 256, so slot 2 gives 256 << 2 = 1024, while the last slot is fixed at
    // 2048.
    return slot == kPlanSlots - 1 ? 2048 : 256 << slot;
}

kiss_fftr_cfg AM_FFT::forwardPlan(int slot) const {
    AM_ASSERT(slot >= 0 && slot < kPlanSlots, "FFT plan slot out of range");
    return forwardPlans[slot];
}

kiss_fftr_cfg AM_FFT::inversePlan(int slot) const {
    AM_ASSERT(slot >= 0 && slot < kPlanSlots, "FFT plan slot out of range");
    return inversePlans[slot];
}

float* AM_FFT::scratch(int which) const {
    AM_ASSERT(which == 0 || which == 1, "FFT scratch buffer index out of range");
    return scratchBuffers[which];
}
