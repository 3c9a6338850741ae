// Calls between threads in the VST3 object: restart requests raised on any thread reach the host only on its
// user-interface thread, parameter changes from many threads cross to the audio thread without a lock, and
// only the audio thread's own set for the host is kept from going back to the host.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AM_VST3/AM_VST3_HostChangeMark.h"
#include "AM_VST3/AM_VST3_OutputQueue.h"
#include "AM_VST3/AM_VST3_Processor.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/Vst3TestHost.h"

using namespace vst3test;

TEST(Vst3OutputQueueThreads, ChangesFromManyWritersReachTheReaderInOrderWithoutLossWhileThereIsRoom) {
    AM_VST3_OutputQueue queue;
    constexpr int32_t kWriters = 4;
    constexpr int32_t kPerWriter = 20000;
    std::atomic<int32_t> dropped{0};
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (int32_t w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int32_t i = 0; i < kPerWriter; ++i)
                if (!queue.push({w, static_cast<float>(i)})) dropped.fetch_add(1);
        });
    int32_t received = 0;
    float last[kWriters] = {-1.0f, -1.0f, -1.0f, -1.0f};
    std::thread reader([&] {
        AM_VST3_OutputQueue::Change change{};
        for (;;) {
            const bool more = writing.load();
            while (queue.pop(change)) {
                ++received;
                EXPECT_GT(change.value, last[change.index]) << "writer " << change.index;
                last[change.index] = change.value;
            }
            if (!more) break;
        }
    });
    for (std::thread& writer : writers)
        writer.join();
    writing.store(false);
    reader.join();
    EXPECT_EQ(received + dropped.load(), kWriters * kPerWriter);
}

// While the audio thread sets a parameter for the host, the same parameter may be set on another thread (the
// host's user-interface thread): that set is not the host's automation coming back and must still be
// reported.
TEST(Vst3HostChangeMarkThreads, OnlyTheMarkingThreadFindsItsMarkAndOnlyForTheMarkedParameter) {
    AM_VST3_HostChangeMark mark;
    EXPECT_FALSE(mark.isHostChange(-1)) << "no mark before the first scope";
    bool foundElsewhere = true;
    {
        const AM_VST3_HostChangeMark::Scope scope(mark, 7);
        EXPECT_TRUE(mark.isHostChange(7));
        EXPECT_FALSE(mark.isHostChange(8)) << "another parameter set on the marking thread";
        std::thread other([&] { foundElsewhere = mark.isHostChange(7); });
        other.join();
    }
    EXPECT_FALSE(foundElsewhere) << "the same parameter set on another thread";
    EXPECT_FALSE(mark.isHostChange(7)) << "after the scope";
}

TEST(Vst3HostCallsThreads, RestartRequestsFromOtherThreadsReachTheHostOnlyOnItsRunLoop) {
    RunLoop runLoop;
    HostApplication host("Wendelgram Test Host", &runLoop);
    ComponentHandler handler;
    auto* processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
    ASSERT_EQ(processor->initialize(&host), vst3::kResultOk);
    ASSERT_EQ(runLoop.timers.size(), 1u) << "the object drives its host calls from the host's run loop";
    ASSERT_EQ(processor->setComponentHandler(&handler), vst3::kResultOk);

    const std::thread::id hostThread = std::this_thread::get_id();
    std::vector<std::thread> engineThreads;
    const int32_t codes[] = {kHostCallbackLatencyChanged, 2, 8};
    for (int32_t code : codes)
        engineThreads.emplace_back([&, code] {
            for (int i = 0; i < 200; ++i)
                AM_VST3_Processor::engineCallback(code, 0, processor);
        });
    for (int i = 0; i < 200; ++i)
        runLoop.fire();
    for (std::thread& thread : engineThreads)
        thread.join();
    runLoop.fire();

    EXPECT_EQ(handler.allFlags(),
              vst3::kLatencyChanged | vst3::kParamValuesChanged | vst3::kMidiCCAssignmentChanged);
    for (const std::thread::id& thread : handler.threads)
        EXPECT_EQ(thread, hostThread);
    const std::size_t calls = handler.restarts.size();
    runLoop.fire();
    EXPECT_EQ(handler.restarts.size(), calls) << "nothing is sent twice";

    processor->terminate();
    EXPECT_TRUE(runLoop.timers.empty()) << "terminate leaves the run loop";
    processor->setComponentHandler(nullptr);
    processor->release();
}
