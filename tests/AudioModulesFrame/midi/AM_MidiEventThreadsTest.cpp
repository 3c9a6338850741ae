#include "AudioModulesFrame/midi/AM_MidiEvent.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Two producers push while the render swaps; every event arrives once, and each producer's events in the
// order it pushed them. A push the full buffer refuses is repeated.
TEST(MidiEventFifoThreads, TwoProducerThreadsAndTheRender) {
    constexpr int32_t kPerProducer = 20000;
    AM_MidiEventFifo fifo;
    std::atomic<int32_t> finished{0};
    const auto produce = [&](int32_t producer) {
        for (int32_t i = 0; i < kPerProducer; ++i) {
            const AM_MidiEvent event{kEventController, producer, static_cast<float>(i), 0.0f, 0};
            while (!fifo.push(event))
                std::this_thread::yield();
        }
        ++finished;
    };
    std::thread first(produce, 0);
    std::thread second(produce, 1);
    std::vector<int32_t> next(2, 0);
    bool ordered = true;
    int32_t received = 0;
    const auto take = [&] {
        fifo.swapBuffers();
        for (const AM_MidiEvent& event : fifo) {
            ordered = ordered && event.field1 == static_cast<float>(next[event.id]);
            ++next[event.id];
            ++received;
        }
    };
    while (finished.load() < 2)
        take();
    take();
    first.join();
    second.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received, 2 * kPerProducer);
    EXPECT_EQ(next, (std::vector<int32_t>{kPerProducer, kPerProducer}));
}
