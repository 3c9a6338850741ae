#include "AudioModulesFrame/dsp/AM_FastRandom.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// The generator is shared by the whole process: each test that expects the fixed sequence starts it again,
// so that the tests hold in any order and in one process.
namespace {

// The generator written out with two separate words, as a reference.
class ReferenceGenerator {
public:
    float next(float a, float b) {
        randomSum += 859219139u;
        randomValue = (randomValue ^ 0x0008C52Fu) + randomSum;
        const float f = std::bit_cast<float>((randomValue & 0x007FFFFFu) | 0x3F800000u);
        return (f - 1.0f) * (b - a) + a;
    }

private:
    uint32_t randomSum = 0;
    uint32_t randomValue = 0;
};

} // namespace

TEST(FastRandom, StartsWithTheFixedSequence) {
    fastRandomReset();
    EXPECT_NEAR(fastRandomFloat(-1.0f, 1.0f), -0.0091586f, 5e-7f);
    EXPECT_NEAR(fastRandomFloat(-1.0f, 1.0f), -0.4224617f, 5e-7f);
    EXPECT_NEAR(fastRandomFloat(-1.0f, 1.0f), 0.2520497f, 5e-7f);

    ReferenceGenerator reference;
    for (int i = 0; i < 3; ++i)
        reference.next(0.0f, 1.0f);
    for (int i = 0; i < 10000; ++i) {
        const float a = static_cast<float>(i % 7) - 3.0f;
        const float b = a + static_cast<float>(i % 5);
        ASSERT_EQ(fastRandomFloat(a, b), reference.next(a, b)) << i;
    }
}

TEST(FastRandom, StaysInItsHalfOpenRange) {
    for (int i = 0; i < 200000; ++i) {
        const float x = fastRandomFloat(-1.0f, 1.0f);
        ASSERT_GE(x, -1.0f);
        ASSERT_LT(x, 1.0f);
    }
    EXPECT_EQ(fastRandomFloat(0.25f, 0.25f), 0.25f);
}

// Threads drawing at once may repeat numbers, but every number drawn is one of the sequence: a torn
// state (one word from one step, the other from another) would leave it.
TEST(FastRandom, ConcurrentDrawsStayOnTheSequence) {
    constexpr int kThreads = 4;
    constexpr int kDraws = 20000;
    std::vector<std::vector<float>> drawn(kThreads, std::vector<float>(kDraws));
    fastRandomReset();
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&drawn, t] {
                for (float& x : drawn[t])
                    x = fastRandomFloat(0.0f, 1.0f);
            });
        }
    }
    ReferenceGenerator reference;
    std::vector<float> sequence(kThreads * kDraws);
    for (float& x : sequence)
        x = reference.next(0.0f, 1.0f);
    std::sort(sequence.begin(), sequence.end());
    for (const std::vector<float>& values : drawn) {
        for (float x : values)
            ASSERT_TRUE(std::binary_search(sequence.begin(), sequence.end(), x)) << x;
    }
}

// A run claims its draws and steps a copy of the shared state: one thread gets exactly the sequence single
// draws give, and the reset hook starts that sequence again.
TEST(FastRandom, ARunDrawsTheSharedSequenceAndResetStartsItAgain) {
    fastRandomReset();
    std::vector<float> single(1000);
    for (float& x : single)
        x = fastRandomFloat(-1.0f, 1.0f);
    fastRandomReset();
    {
        AM_FastRandomRun run(600);
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(run.next(-1.0f, 1.0f), single[i]) << i;
        for (int i = 500; i < 600; ++i)
            ASSERT_EQ(AM_fastRandomDetail::toFloat(run.nextBits(), -1.0f, 1.0f), single[i]) << i;
    }
    for (int i = 600; i < 1000; ++i)
        ASSERT_EQ(fastRandomFloat(-1.0f, 1.0f), single[i]) << i; // the run claimed exactly its draws
}

// Claimed words are the words a run of the same length draws, and the claim moves the shared sequence past
// exactly them.
TEST(FastRandom, ClaimedWordsAreTheRunsWords) {
    fastRandomReset();
    std::vector<uint32_t> drawn(700);
    {
        AM_FastRandomRun run(600);
        for (int i = 0; i < 600; ++i)
            drawn[i] = run.nextBits();
    }
    const float following = fastRandomFloat(-1.0f, 1.0f);
    fastRandomReset();
    std::vector<uint32_t> claimed(700, 0);
    fastRandomClaimWords(claimed.data(), 600);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(claimed[i], drawn[i]) << i;
    EXPECT_EQ(claimed[600], 0u); // nothing written past the claim
    EXPECT_EQ(fastRandomFloat(-1.0f, 1.0f), following);
}
