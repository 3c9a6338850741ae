#include "product/Wendelgram_DelayVoice.h"

#include <algorithm>

#include "product/Wendelgram_DelayParameters.h"

namespace {

constexpr int kInitialClipHold = 22050; // samples, until the process function knows the rate

// Read offset of a tap at `percent` of a ring of `length` entries.
double tapOffset(float percent, int32_t length) {
    return 1.0 + percent * static_cast<double>(std::max(length - 2, 0)) / 100.0;
}

} // namespace

TapeChannel::TapeChannel() : history(kHistoryCapacity), tape(kTapeCapacity), scope(kScopeCapacity) {
    history.setLength(kHistoryLength);
}

void TapeChannel::clear() {
    history.clear();
    tape.clearActive();
    scope.clear();
    writePhase = 0.0;
    scopePhase = 0.0;
}

void DelayFollowers::reset() {
    input.reset();
    output.reset();
    inputClip.reset();
    outputClip.reset();
    companders.reset();
    tapAndScope.reset();
    ducking.reset();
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
    smoothers.tapOffsets[0].state = tapOffset(loadCell(params.tapLeft), ringLength);
    smoothers.tapOffsets[1].state = tapOffset(loadCell(params.tapRight), ringLength);
    tapeTimeBase = -1;
    tapeQuality = -1;
    ringChangePending = false;
    pendingFactor = 0;
    resetRequest.store(false, std::memory_order_relaxed);
}
