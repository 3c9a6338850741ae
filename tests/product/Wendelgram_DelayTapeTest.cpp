#include "product/Wendelgram_DelayTape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

// The tape writes and the scope feed against plain scalar versions of what they stand for, for each
// instruction set the processor runs.
namespace {

using namespace Wendelgram_delay;

constexpr DelayInstructionSet kSets[] = {DelayInstructionSet::Sse2, DelayInstructionSet::Avx2Fma};

const char* nameOf(DelayInstructionSet set) {
    return set == DelayInstructionSet::Sse2 ? "SSE2" : "AVX2/FMA";
}

// Lane l of entry i, rounded as the SSE2 form rounds it: one multiplication and one addition at a time.
float scalarEntry(int i, int lane, float back, float perEntry, AM_Vec4 current, AM_Vec4 step) {
    const float point = back - static_cast<float>(i) * perEntry;
    return current[lane] + step[lane] * point;
}

// How far a fused multiply-add form may lie from the scalar one: a few float steps of the largest term.
float fusedTolerance(int i, int lane, float back, float perEntry, AM_Vec4 current, AM_Vec4 step) {
    const float terms = std::fabs(current[lane]) +
                        std::fabs(step[lane]) * (std::fabs(back) + static_cast<float>(i) * perEntry);
    return 4.0f * std::numeric_limits<float>::epsilon() * terms;
}

void expectEntry(AM_Vec4 got, int i, float back, float perEntry, AM_Vec4 current, AM_Vec4 step,
                 DelayInstructionSet set, const char* where) {
    for (int lane = 0; lane < 4; ++lane) {
        const float want = scalarEntry(i, lane, back, perEntry, current, step);
        const float tolerance =
            set == DelayInstructionSet::Sse2 ? 0.0f : fusedTolerance(i, lane, back, perEntry, current, step);
        ASSERT_NEAR(got[lane], want, tolerance) << where << " entry " << i << " lane " << lane;
    }
}

} // namespace

// Each write's entries at their points, for runs that fill none, some or all of the eight- and
// four-entry groups and leave every remainder, starting at entry 0 or further on (a run after the top of
// the ring), at tape speeds from just over one entry per sample to the cap, and for the one to four
// entries most samples write.
TEST(DelayTape, InterpolatedEntriesLieAtTheirPointsInTheSample) {
    struct Case {
        int first;
        int length;
        float back;
        float perEntry;
    };
    const Case table[] = {{0, 0, 0.5f, 0.25f},      {0, 1, 0.9f, 0.8f},           {0, 3, 0.75f, 0.3f},
                          {0, 4, 0.2f, 0.05f},      {0, 7, 0.99f, 1.0f / 7.0f},   {0, 8, 0.6f, 0.125f},
                          {0, 9, 0.1f, 0.1f},       {0, 16, 0.33f, 0.02f},        {3, 13, 0.5f, 0.03f},
                          {37, 100, 0.95f, 0.007f}, {5, 250, 0.4f, 1.0f / 300.0f}};
    const AM_Vec4 current = {0.25f, -0.1f, 1.5f, 1.02f};
    const AM_Vec4 previous = {-0.75f, -0.12f, 1.25f, 1.03f};
    const AM_Vec4 step = previous - current;
    for (DelayInstructionSet set : kSets) {
        if (!delayInstructionSetAvailable(set)) continue;
        for (const Case& c : table) {
            std::vector<AM_Vec4> out(static_cast<std::size_t>(c.length) + 1, AM_vec4::splat(-99.0f));
            if (set == DelayInstructionSet::Sse2)
                interpolateEntries(out.data(), c.first, c.length, c.back, c.perEntry, current, step);
            else
                interpolateEntriesAvx2(out.data(), c.first, c.length, c.back, c.perEntry, current, step);
            for (int i = 0; i < c.length; ++i)
                expectEntry(out[i], c.first + i, c.back, c.perEntry, current, step, set, nameOf(set));
            for (int lane = 0; lane < 4; ++lane) // nothing written past the run
                EXPECT_EQ(out[c.length][lane], -99.0f) << nameOf(set) << " length " << c.length;
        }
    }
}

// A whole write through the tape ring: the entries in order behind the write point, across the top of
// the ring, and with freeze the blend with the entry a ring length back.
TEST(DelayTape, WritesReachTheRingInOrderAcrossItsTop) {
    const AM_Vec4 current = {0.5f, 0.2f, 1.1f, 1.01f};
    const AM_Vec4 previous = {-0.25f, 0.2f, 1.0f, 1.02f};
    const AM_Vec4 step = previous - current;
    constexpr int kRing = 100; // mask 127
    constexpr float kBack = 0.8f;
    for (DelayInstructionSet set : kSets) {
        if (!delayInstructionSetAvailable(set)) continue;
        for (const auto& [count, perEntry, freeze] :
             {std::tuple{30, 1.0f / 30.0f, 0.0f}, std::tuple{90, 0.01f, 0.0f}, std::tuple{12, 0.07f, 0.25f},
              std::tuple{1, 0.9f, 0.0f}, std::tuple{3, 0.4f, 0.0f}, std::tuple{4, 0.3f, 0.0f}}) {
            TapeChannel channel(kMinTapeCapacity);
            channel.tape.setLength(kRing);
            for (int j = 0; j < 110; ++j) // the next writes pass the top of the 128-entry buffer
                channel.tape.push(AM_vec4::splat(static_cast<float>(j)));
            std::vector<AM_Vec4> before(static_cast<std::size_t>(count));
            for (int j = 0; j < count; ++j) // the entries a ring length back when entry j is written
                before[j] = channel.tape.read(kRing - 1 - j);
            if (set == DelayInstructionSet::Sse2)
                writeEntries<DelayInstructionSet::Sse2>(channel, count, kBack, perEntry, current, previous,
                                                        freeze, kRing);
            else
                writeEntries<DelayInstructionSet::Avx2Fma>(channel, count, kBack, perEntry, current, previous,
                                                           freeze, kRing);
            for (int j = 0; j < count; ++j) {
                const AM_Vec4 got = channel.tape.read(count - 1 - j);
                if (freeze == 0.0f) {
                    expectEntry(got, j, kBack, perEntry, current, step, set, nameOf(set));
                    continue;
                }
                for (int lane = 0; lane < 4; ++lane) {
                    const float fresh = scalarEntry(j, lane, kBack, perEntry, current, step);
                    EXPECT_FLOAT_EQ(got[lane], fresh * (1.0f - freeze) + before[j][lane] * freeze)
                        << nameOf(set) << " frozen entry " << j << " lane " << lane;
                }
            }
        }
    }
}

// The scope takes the value once for each step, across the top of its ring too, in every build.
TEST(DelayTape, ScopeFeedPushesOnceForEachStep) {
    for (DelayInstructionSet set : kSets) {
        if (!delayInstructionSetAvailable(set)) continue;
        TapeChannel channel(kMinTapeCapacity);
        channel.scope.setLength(1000); // mask 1023
        float value = 0.0f;
        for (const int passed : {0, 1, 3, 40, 1023, 2500}) {
            value += 1.0f;
            channel.scope.push(-1.0f);
            if (set == DelayInstructionSet::Sse2)
                feedScope<DelayInstructionSet::Sse2>(channel, passed, value);
            else
                feedScope<DelayInstructionSet::Avx2Fma>(channel, passed, value);
            const int kept = std::min(passed, 1023);
            for (int d = 0; d < kept; ++d)
                ASSERT_EQ(channel.scope.read(d), value) << nameOf(set) << " " << passed << " " << d;
            if (passed < 1023) {
                EXPECT_EQ(channel.scope.read(passed), -1.0f) << nameOf(set) << " " << passed;
            }
        }
    }
}
