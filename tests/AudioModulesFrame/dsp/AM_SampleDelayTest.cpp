#include "AudioModulesFrame/dsp/AM_SampleDelay.h"

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "support/LogCapture.h"
#include "support/ResidentPages.h"

TEST(SampleDelay, ReadsMatchAPlainHistory) {
    AM_SampleDelay<float> ring(64);
    ring.setLength(40);                  // mask 63
    std::deque<float> history(64, 0.0f); // front = most recent
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int n = 0; n < 500; ++n) {
        const float x = uniform(generator);
        ring.push(x);
        history.push_front(x);
        history.pop_back();
        EXPECT_EQ(ring.read(0), x);
        for (int d : {1, 17, 39, 40})
            ASSERT_EQ(ring.read(d), history[d]) << n << " " << d;
        const float d = 12.25f;
        EXPECT_FLOAT_EQ(ring.readFractional(d), history[12] + (history[13] - history[12]) * 0.25f);
    }
}

TEST(SampleDelay, PushEachMatchesSinglePushesAcrossTheWrapAndBeyondTheRing) {
    AM_SampleDelay<float> runs(64);
    AM_SampleDelay<float> single(64);
    runs.setLength(20); // mask 31
    single.setLength(20);
    float next = 0.0f;
    std::vector<int> order;
    for (int count : {0, 5, 30, 1, 31, 32, 33, 70, 3, 100}) {
        const float first = next;
        order.clear();
        runs.pushEach(count, [&](int j) {
            order.push_back(j);
            return first + static_cast<float>(j);
        });
        for (int j = 0; j < count; ++j)
            single.push(next++);
        ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
        for (int j = 0; j < count; ++j)
            ASSERT_EQ(order[j], j) << count;
        ASSERT_EQ(runs.writePosition(), single.writePosition()) << count;
        for (int d = 0; d < 32; ++d)
            ASSERT_EQ(runs.read(d), single.read(d)) << count << " " << d;
    }
}

// Skipping elements and filling them in behind afterwards gives the ring pushes give, across the top too;
// skipped elements nobody writes keep what they held.
TEST(SampleDelay, SkippedElementsFilledInBehindMatchPushes) {
    AM_SampleDelay<float> lazy(64);
    AM_SampleDelay<float> pushed(64);
    lazy.setLength(20); // mask 31
    pushed.setLength(20);
    for (int j = 0; j < 32; ++j) {
        lazy.push(-1.0f);
        pushed.push(-1.0f);
    }
    float next = 0.0f;
    for (int count : {0, 3, 29, 31, 32, 45}) {
        const float first = next;
        for (int j = 0; j < count; ++j)
            pushed.push(next++);
        lazy.skip(count);
        ASSERT_EQ(lazy.writePosition(), pushed.writePosition()) << count;
        // The length + 2 most recent, in two parts: the newest 5, then the older ones.
        const int written = std::min(count, 22);
        const int newest = std::min(written, 5);
        const auto fillFrom = [&](int oldest) { // element i is pushed value oldest + i
            return [oldest](float* out, int firstIndex, int length) {
                for (int i = 0; i < length; ++i)
                    out[i] = static_cast<float>(oldest + firstIndex + i);
            };
        };
        lazy.fillBehind(0, newest, fillFrom(static_cast<int>(first) + count - newest));
        lazy.fillBehind(newest, written - newest, fillFrom(static_cast<int>(first) + count - written));
        for (int d = 0; d < written; ++d)
            ASSERT_EQ(lazy.read(d), pushed.read(d)) << count << " " << d;
    }
    AM_SampleDelay<float> kept(64);
    kept.setLength(20);
    kept.push(7.0f);
    kept.skip(5);
    EXPECT_EQ(kept.read(5), 7.0f);
    EXPECT_EQ(kept.read(4), 0.0f);
}

TEST(SampleDelay, FourLaneRingInterpolatesEveryLane) {
    AM_SampleDelay<AM_Vec4> ring(8);
    for (int n = 0; n < 11; ++n) {
        const float x = static_cast<float>(n);
        ring.push(AM_vec4::pack(x, -x, 10 * x, 0.5f));
    }
    const AM_Vec4 newest = ring.read(0);
    EXPECT_EQ(newest[0], 10.0f);
    EXPECT_EQ(newest[2], 100.0f);
    const AM_Vec4 between = ring.readFractional(2.5f); // halfway between pushes 8 and 7
    const float expected[] = {7.5f, -7.5f, 75.0f, 0.5f};
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(between[k], expected[k]) << k;
}

TEST(SampleDelay, SetLengthPicksTheMaskAndRefusesWhatTheRingCannotHold) {
    struct Case {
        int capacity, length;
        uint32_t mask;
        int activeLength;
        const char* logged;
    };
    const Case cases[] = {
        {1048576, 524288, 1048575, 524288, ""},
        {1048576, 524289, 1048575, 524289, ""},
        {1048576, 1000, 1023, 1000, ""},
        {1048576, 1024, 2047, 1024, ""},
        {64, 3, 3, 3, ""},
        {64, 32, 63, 32, ""},
        {64, 63, 63, 63, ""},
        {64, 64, 63, 63, "ALERT! sampleDelay::set(): inLen (64) >= mask (63)"},
        {64, 100, 63, 63, "newmask 127 - 64"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        AM_SampleDelay<float> ring(c.capacity);
        ring.setLength(c.length);
        EXPECT_EQ(ring.mask(), c.mask) << c.length;
        EXPECT_EQ(ring.length(), c.activeLength) << c.length;
        if (std::string(c.logged).empty())
            EXPECT_EQ(log.text(), "") << c.length;
        else
            EXPECT_TRUE(log.contains(c.logged)) << c.length << ": " << log.text();
    }
}

TEST(SampleDelay, ShorterMaskKeepsIndexingInsideTheBuffer) {
    AM_SampleDelay<float> ring(16);
    for (int n = 1; n <= 16; ++n)
        ring.push(static_cast<float>(n));
    ring.setLength(3); // mask 3
    ring.setLength(0); // keeps the mask
    EXPECT_EQ(ring.mask(), 3u);
    ring.push(100.0f);
    EXPECT_EQ(ring.read(0), 100.0f);
    ring.clear();
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(ring.read(d), 0.0f);
}

// A ring set shorter keeps reading the most recent elements at their distances, whether or not they wrapped
// round the longer ring, and never an element from before them; the ring then goes on as a short one.
TEST(SampleDelay, ASetShorterKeepingRecentReadsTheMostRecentElements) {
    struct Case {
        int pushes;    // into a ring of length 1000 (mask 1023)
        int newLength; // then set to this length
    } cases[] = {{5000, 100},
                 {5000 + 1024 - 30, 100},
                 {1024 * 3 + 50, 100},
                 {700, 200},
                 {3000, 511},
                 {3000, 1},
                 {40, 100},
                 {3000, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pushes << " pushes, length " << c.newLength);
        AM_SampleDelay<float> ring(1024);
        ring.setLength(1000);
        for (int i = 1; i <= c.pushes; ++i)
            ring.push(static_cast<float>(i));
        ring.setLengthKeepingRecent(c.newLength);
        const int kept = std::min({c.newLength + 1, static_cast<int>(ring.mask()), c.pushes - 1});
        for (int d = 0; d <= kept; ++d)
            ASSERT_EQ(ring.read(d), static_cast<float>(c.pushes - d)) << d;
        for (int i = 1; i <= 3000; ++i)
            ring.push(static_cast<float>(c.pushes + i));
        for (int d = 0; d <= c.newLength; ++d)
            ASSERT_EQ(ring.read(d), static_cast<float>(c.pushes + 3000 - d)) << d;
    }
}

// A larger buffer takes over with the most recent elements at the same distances and zero behind them; the
// old buffer comes back to be freed, and the ring then uses the whole larger buffer for a longer length.
TEST(SampleDelay, AnExchangedBufferKeepsTheRecentElementsAndIsZeroBehindThem) {
    AM_SampleDelay<float> ring(256);
    ring.setLength(100); // mask 127
    for (int i = 1; i <= 300; ++i)
        ring.push(static_cast<float>(i));
    const int kept = std::min(static_cast<int>(ring.writePosition()), 100);
    AM_MEM_FREE(ring.exchangeBuffer(AM_SampleDelay<float>::allocateZeroed(1024), 1024, kept));
    EXPECT_EQ(ring.capacity(), 1024);
    for (int d = 0; d < kept; ++d)
        ASSERT_EQ(ring.read(d), static_cast<float>(300 - d)) << d;
    ring.setLength(600); // mask 1023
    for (int d = kept; d <= 600; ++d)
        ASSERT_EQ(ring.read(d), 0.0f) << d;
    for (int i = 1; i <= 2000; ++i)
        ring.push(static_cast<float>(i));
    for (int d = 0; d <= 600; ++d)
        ASSERT_EQ(ring.read(d), static_cast<float>(2000 - d)) << d;
}

// The two partial clears: clearRecent zeroes what was pushed since the buffer was all zero; clearReach
// zeroes what reads up to the reach find before pushes overwrite it, and no more.
// The buffers a ring starts with and the larger ones the audio thread takes over are all zero and every
// page of them resident, small or large (a large one comes zeroed from the kernel, made resident in one
// call): the audio thread takes no page fault in them.
TEST(SampleDelay, ZeroedBuffersAreZeroAndResident) {
    for (const int capacity : {64, 1024, 1 << 17}) {
        AM_Vec4* buffer = AM_SampleDelay<AM_Vec4>::allocateZeroed(capacity);
        ASSERT_NE(buffer, nullptr) << capacity;
        EXPECT_TRUE(pagesResident(buffer, sizeof(AM_Vec4) * capacity)) << capacity;
        EXPECT_TRUE(std::all_of(buffer, buffer + capacity, [](AM_Vec4 v) {
            return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f;
        })) << capacity;
        AM_MEM_FREE(buffer);
    }
}

TEST(SampleDelay, PartialClearsZeroWhatTheNextReadsFind) {
    AM_SampleDelay<float> fresh(128);
    fresh.setLength(100);
    for (int i = 1; i <= 40; ++i)
        fresh.push(1.0f);
    fresh.clearRecent(40);
    EXPECT_EQ(fresh.writePosition(), 0u);
    for (int d = 0; d < 128; ++d)
        ASSERT_EQ(fresh.read(d), 0.0f) << d;

    AM_SampleDelay<float> used(128);
    used.setLength(60); // mask 127
    for (int i = 0; i < 500; ++i)
        used.push(1.0f);
    used.clearReach(62);
    EXPECT_EQ(used.writePosition(), 0u);
    for (int step = 0; step < 300; ++step) {
        for (int d = step; d < 62; ++d) // not yet overwritten
            ASSERT_EQ(used.read(d), 0.0f) << step << " " << d;
        used.push(2.0f);
    }
    EXPECT_EQ(used.read(64), 2.0f);
    used.clearReach(1000); // held at the active part
    for (int d = 0; d < 128; ++d)
        ASSERT_EQ(used.read(d), 0.0f) << d;
}

TEST(SampleDelay, CapacityMustBeAPowerOfTwo) {
    LogCapture log;
    EXPECT_THROW(AM_SampleDelay<float> ring(1000), const char*);
    EXPECT_TRUE(log.contains("sample delay capacity must be a power of two"));
}
