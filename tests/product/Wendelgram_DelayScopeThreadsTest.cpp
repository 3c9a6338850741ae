// The delay's scopes between the audio thread, which feeds the rings, and the editor, which draws them.
// Run under ThreadSanitizer as well.
#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "product/Wendelgram_Delay.h"
#include "product/Wendelgram_DelayParameters.h"
#include "support/DelayRig.h"

namespace {

float highestScopeLevel(DelayRig& rig, DelayKey key) {
    const auto* scope = static_cast<const ScopeGraph*>(rig.delay->getParameterData(delayIndexOfKey(key)));
    float highest = 0.0f;
    for (const auto& point : scope->graphs[0].points)
        highest = std::max(highest, point.y);
    return highest;
}

} // namespace

// The editor's timer asks for both scopes over and over while the audio thread renders loud noise; the
// editor only ever reads the copies the audio thread makes between its blocks, and the copy after the last
// request shows the noise.
TEST(DelayScopeThreads, TheEditorDrawsCopiesTheAudioThreadMakesWhileItFeedsTheRings) {
    DelayRig rig;
    std::atomic<bool> done{false};
    std::atomic<int> asked{0};
    std::thread editor([&] {
        while (!done.load()) {
            rig.delay->getParameterData(delayIndexOfKey(DelayKey::ScopeLeft));
            rig.delay->getParameterData(delayIndexOfKey(DelayKey::ScopeRight));
            asked.fetch_add(1);
        }
    });
    for (int i = 0; i < 200 || asked.load() == 0; ++i)
        rig.render(noiseSignal(512, 0.9f, static_cast<unsigned>(i)));
    done = true;
    editor.join();

    highestScopeLevel(rig, DelayKey::ScopeLeft); // asks for a fresh copy
    rig.render(noiseSignal(512, 0.9f, 1000));
    EXPECT_GT(highestScopeLevel(rig, DelayKey::ScopeLeft), 0.5f);
    EXPECT_GT(highestScopeLevel(rig, DelayKey::ScopeRight), 0.5f);
}
