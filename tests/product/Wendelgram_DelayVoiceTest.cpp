#include "product/Wendelgram_DelayVoice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "support/DelayRig.h"

namespace {

float voicePeak(const std::vector<float>& x) {
    float largest = 0.0f;
    for (const float v : x)
        largest = std::max(largest, std::fabs(v));
    return largest;
}

} // namespace

// A clear zeroes only the tape entries written since the last clear while those lie within a ring length,
// as the rest of the ring is still zero; once the tape has written more than that, the entries the reads
// reach. Either way no recorded tape plays after it: the noise recorded before would come back one pass
// (0.1 s) later at about the level it went in.
TEST(DelayVoice, AClearLeavesNoRecordedTapeWhetherTheTapeWroteLittleOrMuch) {
    constexpr float kRate = 48000.0f;
    struct Case {
        const char* name;
        double seconds; // of noise recorded before the clear, the pass lasting 0.1 s
        bool onlyWrittenZeroed;
    };
    const Case cases[] = {{"a tenth of a pass", 0.01, true},
                          {"most of a pass", 0.08, true},
                          {"two and a half passes", 0.25, false}};
    for (const Case& c : cases) {
        DelayRig rig(kRate);
        rig.set(DelayKey::TimeBase, 18); // ".1s": 16,384 entries a pass
        rig.set(DelayKey::Mix, 100);
        rig.set(DelayKey::Saturation, 0);
        rig.set(DelayKey::Floor, 0);
        rig.set(DelayKey::Regeneration, 0);
        const auto frames = static_cast<int>(std::lround(c.seconds * kRate / 16.0)) * 16;
        rig.render(noiseSignal(frames, 0.5f, 41));
        EXPECT_EQ(rig.voice().tapesZeroBeyondRecent, c.onlyWrittenZeroed) << c.name;

        rig.voice().resetRequest.store(true);
        const StereoSignal after = rig.render(static_cast<int>(0.3f * kRate));
        EXPECT_LT(voicePeak(after.left), 0.005f) << c.name;
        EXPECT_LT(voicePeak(after.right), 0.005f) << c.name;
    }
}
