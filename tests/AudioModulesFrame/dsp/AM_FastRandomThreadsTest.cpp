// The shared generator drawn by several audio threads at once. Run under ThreadSanitizer as well.
#include "AudioModulesFrame/dsp/AM_FastRandom.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The first `count` words of the sequence, from the load state.
std::vector<uint32_t> sequenceWords(std::size_t count) {
    uint32_t randomSum = 0;
    uint32_t randomValue = 0;
    std::vector<uint32_t> words(count);
    for (uint32_t& word : words)
        word = AM_fastRandomDetail::step(randomSum, randomValue);
    return words;
}

} // namespace

// Two instances rendering at once, each drawing a run per block (as the delay's hiss and flutter do),
// must not get the same numbers: together they take every place of the sequence exactly once.
TEST(FastRandomThreads, RunsOnTwoThreadsClaimDistinctPlacesOfTheSequence) {
    constexpr int kBlocks = 300;
    constexpr uint32_t kDrawsPerBlock = 6 * 64;
    fastRandomReset();
    std::vector<uint32_t> drawn[2];
    {
        std::vector<std::jthread> instances;
        for (std::vector<uint32_t>& words : drawn) {
            instances.emplace_back([&words] {
                words.reserve(kBlocks * kDrawsPerBlock);
                for (int block = 0; block < kBlocks; ++block) {
                    AM_FastRandomRun run(kDrawsPerBlock);
                    for (uint32_t i = 0; i < kDrawsPerBlock; ++i)
                        words.push_back(run.nextBits());
                }
            });
        }
    }
    EXPECT_NE(std::vector<uint32_t>(drawn[0].begin(), drawn[0].begin() + kDrawsPerBlock),
              std::vector<uint32_t>(drawn[1].begin(), drawn[1].begin() + kDrawsPerBlock));
    std::vector<uint32_t> all = drawn[0];
    all.insert(all.end(), drawn[1].begin(), drawn[1].end());
    std::vector<uint32_t> expected = sequenceWords(all.size());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

// Single draws on several threads are claimed the same way.
TEST(FastRandomThreads, SingleDrawsOnFourThreadsTakeEveryPlaceOnce) {
    constexpr int kThreads = 4;
    constexpr int kDraws = 20000;
    fastRandomReset();
    std::vector<std::vector<float>> drawn(kThreads, std::vector<float>(kDraws));
    {
        std::vector<std::jthread> threads;
        for (std::vector<float>& values : drawn) {
            threads.emplace_back([&values] {
                for (float& x : values)
                    x = fastRandomFloat(0.0f, 1.0f);
            });
        }
    }
    std::vector<float> all;
    for (const std::vector<float>& values : drawn)
        all.insert(all.end(), values.begin(), values.end());
    std::vector<float> expected;
    for (const uint32_t word : sequenceWords(all.size()))
        expected.push_back(AM_fastRandomDetail::toFloat(word, 0.0f, 1.0f));
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}
