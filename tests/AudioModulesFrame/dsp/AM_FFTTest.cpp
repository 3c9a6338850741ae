/*
 * Runs a known signal forward and back through the plan of each slot, checking spectrum and round
 * trip, and checks that the scratch buffers are distinct, zeroed and 16-byte aligned.
 */
#include "AudioModulesFrame/dsp/AM_FFT.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

TEST(FFT, PlansHaveTheirSizesAndTransformBothWays) {
    const AM_FFT fft;
    // The last slot repeats 2048, so a size cannot be computed as 256 << slot.
    const int sizes[AM_FFT::kPlanSlots] = {256, 512, 1024, 2048, 4096, 8192, 16384, 2048};
    for (int slot = 0; slot < AM_FFT::kPlanSlots; ++slot) {
        const int n = AM_FFT::planSize(slot);
        ASSERT_EQ(n, sizes[slot]);
        // A cosine on bin 5 plus a DC offset of 0.25.
        std::vector<float> time(n), back(n);
        for (int i = 0; i < n; ++i)
            time[i] = 0.25f + static_cast<float>(std::cos(2 * std::numbers::pi * 5 * i / n));
        std::vector<kiss_fft_cpx> bins(n / 2 + 1);
        kiss_fftr(fft.forwardPlan(slot), time.data(), bins.data());
        for (int k = 0; k <= n / 2; ++k) {
            // A real cosine shares its amplitude with the mirrored bin n - 5: for n = 256 bin 5
            // holds 128 and bin 0 holds 64.
            const double expected = k == 0 ? 0.25 * n : k == 5 ? 0.5 * n : 0.0;
            ASSERT_NEAR(std::hypot(bins[k].r, bins[k].i), expected, 1e-3 * n) << n << " " << k;
        }
        kiss_fftri(fft.inversePlan(slot), bins.data(), back.data());
        // kiss_fft does not normalise, so the round trip comes back n times too large.
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(back[i] / n, time[i], 1e-4) << n << " " << i;
    }
}

TEST(FFT, ScratchBuffersAreZeroedAndAligned) {
    const AM_FFT fft;
    for (int which : {0, 1}) {
        const float* buffer = fft.scratch(which);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 16, 0u);
        for (int i = 0; i < AM_FFT::kScratchSize; ++i)
            ASSERT_EQ(buffer[i], 0.0f);
    }
    EXPECT_NE(fft.scratch(0), fft.scratch(1));
}
