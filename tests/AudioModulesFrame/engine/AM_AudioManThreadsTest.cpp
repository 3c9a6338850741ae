// The engine's latency bookkeeping with the idle timer and the render changing it at once. Run under
// ThreadSanitizer as well.
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <thread>

#include <gtest/gtest.h>

#include "support/RenderTestEngine.h"
#include "support/TestAudioMan.h"

// The render switches the base latency on (a block that is no multiple of 16 frames) while the idle timer
// reports a new module latency: the reported latency must end as the sum of both, whichever came last.
TEST(AudioManThreads, TheReportedLatencyEndsWithBothTheIdleAndTheRenderChange) {
    for (int run = 0; run < 20; ++run) {
        RenderTestEngine engine;
        engine.build({});
        std::thread idle([&engine] {
            for (int frames = 100; frames >= 5; --frames)
                engine.setLatency(frames);
        });
        std::thread audio([&engine] {
            for (int block = 0; block < 4; ++block)
                renderSilentBlock(engine, 100);
        });
        idle.join();
        audio.join();
        ASSERT_EQ(engine.getProcessDescription()->latency, 5 + kBaseLatencyFrames) << "run " << run;
    }
}
