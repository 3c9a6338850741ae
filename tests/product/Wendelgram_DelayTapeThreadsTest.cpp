// The hand-over of larger tape rings between the thread that prepares them and the audio thread. Run under
// ThreadSanitizer as well.
#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "product/Wendelgram_DelayVoice.h"
#include "support/DelayRig.h"

// The audio thread switches "Time Base" and "Quality" from block to block, as automation does, while
// another thread prepares the rings again and again, as the idle tick does. Offers, takes, withdrawals of
// offers that became too small and frees of the rings given back cross each other; at the end the voice
// runs the last setting on rings large enough for it and nothing is left over.
TEST(DelayTapeThreads, RingsPreparedOnAnotherThreadReachTheAudioThreadWhileSettingsChange) {
    constexpr float kRate = 48000.0f;
    const int before = AM_MemoryRecord::outstanding();
    {
        DelayRig rig(kRate);
        std::atomic<bool> done{false};
        std::thread idle([&] {
            while (!done.load())
                rig.delay->prepareTapes(kRate);
        });
        constexpr int kTimeBases[] = {3, 16, 8, 12, 20, 15, 16};
        bool clean = true;
        for (int i = 0; i < 300; ++i) {
            rig.setBeforeAnIdleTick(DelayKey::TimeBase, static_cast<float>(kTimeBases[i % 7]));
            rig.setBeforeAnIdleTick(DelayKey::Quality, static_cast<float>((i / 7) % 2));
            const StereoSignal out = rig.render(512);
            for (int f = 0; f < out.frames(); ++f)
                clean = clean && std::isfinite(out.left[f]) && std::isfinite(out.right[f]);
        }
        done = true;
        idle.join();
        EXPECT_TRUE(clean);

        rig.set(DelayKey::TimeBase, 16); // "2/1" at "High": 524,288 entries
        rig.set(DelayKey::Quality, 1);
        for (int i = 0; i < 100 && (rig.voice().ringChangePending || rig.voice().tapeTimeBase != 16); ++i)
            rig.render(512);
        EXPECT_EQ(rig.voice().tapeTimeBase, 16);
        EXPECT_EQ(rig.voice().ringLength, 524288);
        EXPECT_EQ(rig.voice().tapes[1].tape.capacity(), 1 << 20);
        rig.delay->prepareTapes(kRate); // frees what was given back
    }
    EXPECT_EQ(AM_MemoryRecord::outstanding(), before);
}
