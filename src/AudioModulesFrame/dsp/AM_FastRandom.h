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
// lock: each claims its draws by moving the shared state past them with a compare-and-swap, so no two
// draws of the process get the same place in the sequence, even when two instances render at once on
// different threads. A single thread draws exactly the sequence.
namespace AM_fastRandomDetail {

extern std::atomic<uint64_t> state; // randomSum in the high word, randomValue in the low word

static_assert(std::atomic<uint64_t>::is_always_lock_free);

// One step of the generator on the two words; returns the new randomValue.
inline uint32_t step(uint32_t& randomSum, uint32_t& randomValue) {
    randomSum += 859219139u;
    randomValue = (randomValue ^ 0x0008C52Fu) + randomSum;
    return randomValue;
}

// The number in [a, b) that the word `bits` stands for: its low 23 bits as the mantissa of f in [1, 2),
// then (f - 1) * (b - a) + a.
inline float toFloat(uint32_t bits, float a, float b) {
    const float f = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
    return (f - 1.0f) * (b - a) + a;
}

inline uint64_t pack(uint32_t randomSum, uint32_t randomValue) {
    return (static_cast<uint64_t>(randomSum) << 32) | randomValue;
}

// Moves the shared state past `draws` steps; returns the state before them, from which the caller draws.
// The word of step i goes to keep(i, word) on the way (again for every step of a claim that has to be
// retried because another thread claimed meanwhile).
template <class Keep> inline uint64_t claimKeeping(uint32_t draws, Keep&& keep) {
    uint64_t packed = state.load(std::memory_order_relaxed);
    for (;;) {
        auto randomSum = static_cast<uint32_t>(packed >> 32);
        auto randomValue = static_cast<uint32_t>(packed);
        // Each step waits for the one before; unrolled, the loop's own counting no longer adds to them.
#pragma GCC unroll 16
        for (uint32_t i = 0; i < draws; ++i)
            keep(i, step(randomSum, randomValue));
        if (state.compare_exchange_weak(packed, pack(randomSum, randomValue), std::memory_order_relaxed))
            return packed;
    }
}

inline uint64_t claim(uint32_t draws) {
    return claimKeeping(draws, [](uint32_t, uint32_t) {});
}

} // namespace AM_fastRandomDetail

// A pseudo-random float (f - 1) * (b - a) + a, where f in [1, 2) has the low 23 bits of the new
// randomValue as its mantissa after one step: randomSum += 859219139, then
// randomValue = (randomValue XOR 0x8C52F) + randomSum (both wrapping). In [a, b) for a < b; a = b gives a.
// [any thread] Lock-free, no allocation.
inline float fastRandomFloat(float a, float b) {
    const uint64_t packed = AM_fastRandomDetail::claim(1);
    auto randomSum = static_cast<uint32_t>(packed >> 32);
    auto randomValue = static_cast<uint32_t>(packed);
    return AM_fastRandomDetail::toFloat(AM_fastRandomDetail::step(randomSum, randomValue), a, b);
}

// A run of draws from the shared generator, for loops that draw many numbers: it claims `draws` numbers of
// the sequence when built and then steps a copy in registers. A single thread draws exactly the sequence
// fastRandomFloat would give it; a run on another thread meanwhile gets the numbers after this claim. A run
// that draws more than it claimed repeats numbers of later claims. [any thread] Lock-free, no allocation;
// the claim costs one extra step per draw.
class AM_FastRandomRun {
public:
    explicit AM_FastRandomRun(uint32_t draws) {
        const uint64_t packed = AM_fastRandomDetail::claim(draws);
        randomSum = static_cast<uint32_t>(packed >> 32);
        randomValue = static_cast<uint32_t>(packed);
    }
    AM_FastRandomRun(const AM_FastRandomRun&) = delete;
    AM_FastRandomRun& operator=(const AM_FastRandomRun&) = delete;

    // The next number of the sequence in [a, b), as fastRandomFloat(a, b).
    float next(float a, float b) { return AM_fastRandomDetail::toFloat(nextBits(), a, b); }

    // The word the next number is made from, for callers that turn several into floats at once; the
    // number is the one toFloat makes of it.
    uint32_t nextBits() { return AM_fastRandomDetail::step(randomSum, randomValue); }

private:
    uint32_t randomSum;
    uint32_t randomValue;
};

// Claims `draws` numbers of the shared sequence as an AM_FastRandomRun of `draws` does and writes the words
// they are made from to words[0] ... words[draws - 1], in the order the run would give them: for loops
// that would otherwise step the generator twice, once to claim and once to draw. [any thread] Lock-free,
// no allocation.
inline void fastRandomClaimWords(uint32_t* words, uint32_t draws) {
    AM_fastRandomDetail::claimKeeping(draws, [words](uint32_t i, uint32_t word) { words[i] = word; });
}

// Puts the shared generator back to its load state (both words 0), so that a test can render the same
// noise twice. [test set-up only] A draw on another thread at the same time may be lost.
inline void fastRandomReset() {
    AM_fastRandomDetail::state.store(0, std::memory_order_relaxed);
}
