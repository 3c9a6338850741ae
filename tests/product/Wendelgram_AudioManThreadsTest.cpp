// The product's idle tick beside the threads that set parameters and set up the sample rate. Run under
// ThreadSanitizer as well.
#include "product/Wendelgram_AudioMan.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_Delay.h"
#include "support/ProductHost.h"

// The host thread switches "Quality" and the sample rate while the idle timer ticks on its own thread and
// reports the resampling latency: once both stop, one more tick reports the latency of the last setting.
TEST(WendelgramAudioManThreads, TheIdleTickReportsTheLastQualitySetWhileItTicked) {
    ProductHost host(44100.0);
    host.engine.setPreference("BaseLatencyBuffer16", "NO");
    const int32_t quality = host.index("Delay", "HQ");
    std::atomic<bool> done{false};
    std::thread idle([&] {
        while (!done.load())
            platform::TimerService::instance().tickAll();
    });
    for (int i = 0; i < 2000; ++i) {
        host.engine.setParameterValue(quality, static_cast<float>(i % 2), false);
        storeSampleRateDouble(*host.engine.getRenderContext(), i % 3 == 0 ? 48000.0 : 44100.0);
    }
    host.engine.setParameterValue(quality, 1.0f, false);
    storeSampleRateDouble(*host.engine.getRenderContext(), 44100.0);
    done = true;
    idle.join();

    EXPECT_EQ(host.latency(), 3) << "Quality high adds three frames at 44.1 kHz";
    EXPECT_EQ(host.engine.getDelay()->lastReportedLatency, 3);
}
