#pragma once

#include <bit>
#include <cstdint>

// The engine's generator for parameter randomisation: Marsaglia's multiply-with-carry pair on 32-bit words.
// Not thread-safe; each engine owns one.
class AM_RandomGenerator {
public:
    // The next value, uniform in [0, 1), built from the low 23 bits of the combined state.
    float next() {
        z = step(36969u, z);
        w = step(18000u, w);
        const uint32_t result = (static_cast<uint32_t>(z) << 16) + static_cast<uint32_t>(w);
        return std::bit_cast<float>(0x3F800000u | (result & 0x7FFFFFu)) - 1.0f;
    }

    int32_t z = 5687865;
    int32_t w = 65107134;

private:
    // factor x (low half) + (high half, shifted arithmetically), wrapping in 32 bits.
    static int32_t step(uint32_t factor, int32_t state) {
        return static_cast<int32_t>(factor * static_cast<uint32_t>(state & 65535) +
                                    static_cast<uint32_t>(state >> 16));
    }
};
