#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/dsp/AM_Vec4.h"
#include "product/Wendelgram_DelayParameters.h"

namespace Wendelgram_delay {

// A tape entry of each channel.
struct EntryPair {
    AM_Vec4 left;
    AM_Vec4 right;
};

// What one sample of the tape stage does that does not depend on the audio, worked out for the whole block
// before the audio runs through it (see Wendelgram_DelayTapePlan.cpp).
struct TapeStep {
    AM_Vec4 writing;                // the writing speeds {left, right, left, right}
    AM_Vec4 hissed;                 // the hiss
    AM_Vec4 amplitude;              // the taps' amplitude modulation
    alignas(16) int32_t wholes[4];  // the reads: {playback left, right, tap left, right}, whole entries
    alignas(16) float fractions[4]; // and the fraction towards the next older entry
    alignas(16) float entries[4];   // the writes: {back left, back right, perEntry left, right}
    int32_t counts[2];              // entries written, left and right
    int32_t starts[2];              // entries each side wrote in the block before this sample
    int32_t scopeSteps[2];          // scope values pushed
    float freeze;
};

// What the tape stage works out for a chunk before and while the audio runs through it: the random words
// it draws, each sample's TapeStep and the history entries around each sample. About 23 KiB, so the voice
// holds it (built at set-up) rather than the audio thread's stack.
struct DelayTapePlan {
    static constexpr int32_t kMaxSamples = kMaxChunkFrames * kMaxDelayOversampling;
    static constexpr uint32_t kRandomWordsPerStep = 6; // wow and flutter 2, hiss 4

    alignas(16) uint32_t randomWords[kRandomWordsPerStep * kMaxSamples];
    alignas(16) TapeStep steps[kMaxSamples];
    EntryPair latestEntries[kMaxSamples + 1]; // the history entry before each sample, then after the last
    // A freeze or amplitude that stands through a block is the same at every sample, and usually the
    // same as in the block before: these say which steps still hold it, so that such a block does not
    // write it again.
    int32_t freezeFilled = 0; // steps 0 ... freezeFilled - 1 hold filledFreeze
    float filledFreeze = 0.0f;
    int32_t onesFilled = 0; // steps 0 ... onesFilled - 1 hold an amplitude of 1
};

} // namespace Wendelgram_delay
