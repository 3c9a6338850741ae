#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

// The one process-wide fast pseudo-random generator, shared by the delay's noise and wow and flutter, the
// script machine's "rand", the drawing noise filters and the step editor. It has no seeding: every
// process starts from the same state and draws the same sequence.
//
// The state is the pair of 32-bit words (randomSum, randomValue), both 0 at load, packed into one 64-bit
// atomic so that a caller always reads a whole, consistent pair. Callers on different threads do not
// lock: a step is a relaxed load and a relaxed store, so two threads drawing at once may both draw the
// same number and one of the steps is lost. Every number drawn is still one of the sequence, and in
// [a, b). Callers that need independent sequences must not use this generator.
namespace AM_fastRandomDetail {

extern std::atomic<uint64_t> state; // randomSum in the high word, randomValue in the low word

static_assert(std::atomic<uint64_t>::is_always_lock_free);

} // namespace AM_fastRandomDetail

// A pseudo-random float (f - 1) * (b - a) + a, where f in [1, 2) has the low 23 bits of the new
// randomValue as its mantissa after one step: randomSum += 859219139, then
// randomValue = (randomValue XOR 0x8C52F) + randomSum (both wrapping). In [a, b) for a < b; a = b gives a.
// [any thread] Lock-free, no allocation.
inline float fastRandomFloat(float a, float b) {
    const uint64_t packed = AM_fastRandomDetail::state.load(std::memory_order_relaxed);
    const uint32_t randomSum = static_cast<uint32_t>(packed >> 32) + 859219139u;
    const uint32_t randomValue = (static_cast<uint32_t>(packed) ^ 0x0008C52Fu) + randomSum;
    AM_fastRandomDetail::state.store((static_cast<uint64_t>(randomSum) << 32) | randomValue,
                                     std::memory_order_relaxed);
    const float f = std::bit_cast<float>((randomValue & 0x007FFFFFu) | 0x3F800000u);
    return (f - 1.0f) * (b - a) + a;
}
