/*
 * Runs the stop watch on a clock that moves only when a test adds to it, so times and loads have
 * exact expected values. A measurement is a start, a step of the clock and a stop that gives the
 * number of samples covered. The load is microseconds per sample times 4.8, because at 48000 Hz a
 * full load of 100 percent is 1000000 / 48000 us per sample.
 */
#include "AudioModulesFrame/engine/AM_StopWatch.h"

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "support/LogCapture.h"

namespace {

// A stop watch on a clock the test moves by hand.
class ManualWatch : public AM_StopWatch {
public:
    using AM_StopWatch::AM_StopWatch;
    // Starts above zero, so that a kept startTime of 1000 differs from a field left at 0.
    uint64_t clock = 1000;

protected:
    uint64_t now() override { return clock; }
};

// One measurement of `samples` samples that took `nanoseconds`.
void measure(AM_StopWatch& watch, ManualWatch& clock, uint64_t nanoseconds, uint64_t samples) {
    watch.startStop(48000.0, AM_StopWatch::kStart, 0);
    clock.clock += nanoseconds;
    watch.startStop(48000.0, AM_StopWatch::kStop, samples);
}

} // namespace

TEST(StopWatch, LoadIsTheProcessingTimeInPercentOfTheAudioTime) {
    ManualWatch watch(nullptr);
    EXPECT_STREQ(watch.getName(), "watch: watch");
    // 2600 us / 512 * 4.8 = 24.375; a second equal measurement doubles both sums and leaves the
    // ratio as it is.
    measure(watch, watch, 2'600'000, 512);
    measure(watch, watch, 2'600'000, 512);
    EXPECT_DOUBLE_EQ(watch.load, 24.375);
    EXPECT_DOUBLE_EQ(watch.maxLoad, 24.375);
    // The elapsed time is that of the last measurement, not the sum of 5'200'000.
    EXPECT_EQ(watch.getElapsed(), 2'600'000u);
}

TEST(StopWatch, TheRingForgetsMeasurementsOlderThan200EntriesOf64Samples) {
    ManualWatch watch(nullptr);
    measure(watch, watch, 50'000'000, 64);
    const double slow = watch.load;
    for (int32_t i = 0; i < AM_StopWatch::kRingSize - 1; ++i)
        measure(watch, watch, 100'000, 64);
    // The quick entries alone give 100 / 64 * 4.8 = 7.5, so the limit here is 15.
    EXPECT_GT(watch.load, 2.0 * (100'000.0 / 1000.0 / 64.0 * 4.8)) << "the slow entry still counts";
    // This entry pushes the slow one out of the ring, while maxLoad keeps it.
    measure(watch, watch, 100'000, 64);
    EXPECT_DOUBLE_EQ(watch.load, 100'000.0 / 1000.0 / 64.0 * 4.8);
    EXPECT_DOUBLE_EQ(watch.maxLoad, slow);
}

TEST(StopWatch, UnpairedCommandsAreLoggedAndChangeNothing) {
    LogCapture log;
    ManualWatch watch(nullptr);
    watch.startStop(48000.0, AM_StopWatch::kStop, 512);
    EXPECT_TRUE(log.contains("StopWatch watch: watch stopped while idle"));
    EXPECT_EQ(watch.samplesSum, 0u);
    watch.startStop(48000.0, AM_StopWatch::kStart, 0);
    watch.clock += 500;
    EXPECT_EQ(watch.getElapsed(), 500u) << "a running measurement";
    // The clock stands at 1500 now, but the refused start must leave the first start time in
    // place.
    watch.startStop(48000.0, AM_StopWatch::kStart, 0);
    EXPECT_TRUE(log.contains("StopWatch watch: watch started while running"));
    EXPECT_EQ(watch.startTime, 1000u);
}

TEST(StopWatch, AWatchWithAParentMeasuresThroughIt) {
    LogCapture log;
    ManualWatch parent(nullptr, "outer: Outer");
    ManualWatch child(nullptr, "inner: Inner");
    child.parentWatch = &parent;
    child.startStop(48000.0, AM_StopWatch::kStart, 0);
    EXPECT_EQ(parent.running, 1);
    EXPECT_EQ(child.running, 0);
    parent.clock += 1000;
    child.startStop(48000.0, AM_StopWatch::kStop, 64);
    EXPECT_EQ(parent.samplesSum, 64u);
    EXPECT_EQ(parent.timeSum, 1000u);
}

TEST(StopWatch, TheProcessFunctionMeasuresTheRangeAndTheDestructorReportsTheMaximum) {
    LogCapture log;
    {
        // The inner scope destroys the watch before the log is read, since the maximum is reported
        // on destruction.
        ManualWatch watch(nullptr);
        RenderContext ctx{};
        ctx.sampleRateDouble = 48000.0;
        int32_t first = 0;
        int32_t count = 4;
        watch.command = AM_StopWatch::kStart;
        watch.process(&first, &count, nullptr, &ctx);
        watch.clock += 640'000;
        watch.command = AM_StopWatch::kStop;
        watch.process(&first, &count, nullptr, &ctx);
        // A count of 4 stands for 64 samples, 16 each, and 640 us / 64 * 4.8 = 48.
        EXPECT_EQ(watch.samplesSum, 64u);
        EXPECT_DOUBLE_EQ(watch.load, 48.0);
    }
    EXPECT_TRUE(log.contains("max CPU @ watch: watch: 48.00"));
}
