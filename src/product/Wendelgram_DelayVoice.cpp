#include "product/Wendelgram_DelayVoice.h"

#include <algorithm>

#include "product/Wendelgram_DelayParameters.h"

namespace {

constexpr int kInitialClipHold = 22050; // samples, until the process function knows the rate

// Read offset of a tap at `percent` of a ring of `length` entries.
float tapOffset(float percent, int32_t length) {
    return 1.0f + percent * static_cast<float>(std::max(length - 2, 0)) / 100.0f;
}

} // namespace

TapeChannel::TapeChannel() : history(kHistoryCapacity), tape(kTapeCapacity), scope(kScopeCapacity) {
    history.setLength(kHistoryLength);
}

void TapeChannel::clear() {
    history.clear();
    tape.clear();
    scope.clear();
    writePhase = 0.0;
    scopePhase = 0.0;
}

void DelayFollowers::reset() {
    input.reset();
    output.reset();
    inputClip.reset();
    outputClip.reset();
    playbackCompander.reset();
    recordCompander.reset();
    tapCompander.reset();
    ducking.reset();
    scope.reset();
}

DelayVoice::DelayVoice() {
    followers.inputClip.setHoldLength(kInitialClipHold);
    followers.outputClip.setHoldLength(kInitialClipHold);
}

void DelayVoice::clear(const DelayParamBlock& params) {
    for (TapeChannel& channel : tapes)
        channel.clear();
    resamplers = DelayResamplers{};
    filters = DelayFilterStates{};
    followers.reset();
    smoothers.tapOffsets.state =
        AM_Vec4{tapOffset(params.tapLeft, ringLength), tapOffset(params.tapRight, ringLength), 0.0f, 0.0f};
    resetRequest.store(false, std::memory_order_relaxed);
}
