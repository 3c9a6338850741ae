// The VST 2.4 effect between threads: what the engine reports from its idle timer or the audio thread
// reaches the host only from the host's user-interface thread, and the idle timer may tick while the
// effect is still being built.

#include "AM_VST/common/AM_VST_Edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "AudioModulesFrame/core/AM_IAudioEngine.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/Vst2FakeHost.h"

namespace {

bool asked(const Vst2FakeHost& host, int32_t opcode) {
    return std::find(host.calls.begin(), host.calls.end(), opcode) != host.calls.end();
}

intptr_t dispatch(AM_VST_Edit& effect, int32_t opcode, intptr_t value = 0, void* ptr = nullptr) {
    AEffect* record = effect.getAEffect();
    return record->dispatcher(record, opcode, 0, value, ptr, 0.0f);
}

} // namespace

TEST(Vst2EffectThreads, HostCallsRaisedOnOtherThreadsWaitForTheHostsOwnThread) {
    platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
    Vst2FakeHost host;
    host.canDoNks = true;
    AM_VST_Edit effect(Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID);
    effect.getEngine()->setPresetName("Elsewhere");
    host.calls.clear();

    // The idle timer's latency report and the audio thread's program change, and the audio thread's
    // own dispatcher call: none of them calls the host back.
    std::thread other([&] {
        effect.engineCallback(kHostCallbackLatencyChanged, 0);
        effect.engineCallback(kHostCallbackAllValuesChanged, 0);
        effect.engineCallback(AM_VST_base::kEngineCallbackControllerAssignments, 0);
        VstEvents events{};
        dispatch(effect, vst2::effProcessEvents, 0, &events);
    });
    other.join();
    EXPECT_FALSE(asked(host, vst2::audioMasterIOChanged));
    EXPECT_FALSE(asked(host, vst2::audioMasterUpdateDisplay));
    EXPECT_TRUE(host.vendorMessages.empty());

    dispatch(effect, vst2::effEditIdle);
    EXPECT_TRUE(asked(host, vst2::audioMasterIOChanged));
    EXPECT_TRUE(asked(host, vst2::audioMasterUpdateDisplay));
    char name[vst2::kMaxProgramNameLength] = {};
    dispatch(effect, vst2::effGetProgramName, 0, name);
    EXPECT_STREQ(name, "Elsewhere");
    ASSERT_EQ(host.vendorMessages.size(), 1u);
    EXPECT_EQ(host.vendorMessages[0].index, AM_VST_Edit::kMessageControllerAssignments);

    host.calls.clear();
    dispatch(effect, vst2::effEditIdle);
    EXPECT_FALSE(asked(host, vst2::audioMasterIOChanged)) << "each call goes out once";
}

// The engine's idle timer starts inside the effect's constructor; its ticks report to the effect while
// the constructor still sets the effect up.
TEST(Vst2EffectThreads, TheIdleTimerMayTickWhileTheEffectIsBuiltAndTornDown) {
    platform::TimerService& timers = platform::TimerService::instance();
    timers.setMode(platform::TimerService::Mode::Driven);
    Vst2FakeHost host;
    std::atomic<bool> building{true};
    std::thread ticker([&] {
        while (building.load())
            timers.tickAll();
    });
    for (int i = 0; i < 4; ++i) {
        auto effect = std::make_unique<AM_VST_Edit>(Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID);
        EXPECT_GE(std::atomic_ref<int32_t>(effect->getAEffect()->initialDelay).load(), 0);
    }
    building = false;
    ticker.join();
}
