// An XY controller's targets changed by the editor while a host converts the values of the target's
// offsets on its own thread: the host never sees the minimum of one range with the maximum of another.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "AM_View/base/AM_View_Interface.h"
#include "support/ControlRig.h"

TEST(MetaRangeThreads, AHostConvertingOffsetValuesNeverSeesHalfOfANewRange) {
    TestAudioMan engine;
    engine.setEngageConfig(1, 2);
    auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
    knobs->declare(ParamInfo("Unit", "Unit", ParamKind::Continuous, 0.0f, 1.0f, 0.25f));
    knobs->declare(ParamInfo("Wide", "Width", ParamKind::Continuous, -50.0f, 50.0f, 0.0f));
    engine.engageWith({knobs});
    RecordingBridge bridge(engine);
    TestViewHost host;
    host.bridge = &bridge;
    bridge.connectViewMan(&host);
    const int32_t targets[] = {engine.getParameterIndex("Knobs", "Unit"),
                               engine.getParameterIndex("Knobs", "Wide")};
    const ParamInfo* offsets[] = {engine.findParameter("PCore", "ML11"),
                                  engine.findParameter("PCore", "MR11")};
    ASSERT_NE(offsets[0], nullptr);
    ASSERT_NE(offsets[1], nullptr);

    std::atomic<bool> done{false};
    std::atomic<int32_t> torn{0};
    std::atomic<int32_t> conversions{0};
    std::thread hostThread([&] {
        while (!done.load(std::memory_order_acquire)) {
            for (const ParamInfo* offset : offsets) {
                // Every range the offsets get is symmetric about 0.
                if (offset->toPlain(0.5) != 0.0f || offset->toNormalized(0.0) != 0.5) torn.fetch_add(1);
                conversions.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    for (int32_t i = 0; i < 4000; ++i)
        bridge.assignMetaTarget(0, targets[i % 2], 0);
    while (conversions.load(std::memory_order_relaxed) < 1000)
        std::this_thread::yield();
    done.store(true, std::memory_order_release);
    hostThread.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_FLOAT_EQ(offsets[0]->readRange().maximum, 100.0f) << "the last target is the wide one";
}
