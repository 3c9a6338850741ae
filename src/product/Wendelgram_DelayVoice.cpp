/*
 * Keeps the delay's tape rings and running state, and swaps in larger rings while audio runs. One
 * thread allocates zeroed buffers in TapeHandover::prepare and offers them; the audio thread
 * claims them in takeTapeBuffers, fits them to both channels and gives the old pair back for the
 * preparing thread to free. Clearing the voice relies on tapesZeroBeyondRecent to know how much of
 * each tape still needs zeroing.
 */
#include "product/Wendelgram_DelayVoice.h"

#include <algorithm>
#include <bit>

#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "product/Wendelgram_DelayParameters.h"

namespace {

constexpr int kInitialClipHold = 22050; // samples, until the process function knows the rate

// Read offset of a tap at `percent` of a ring of `length` entries.
double tapOffset(float percent, int32_t length) {
    // The result runs from 1 to length - 1: for 1002 entries, 50 percent gives 501 and 100 percent
    // gives 1001. A length below 2 gives 1 at every percentage.
    return 1.0 + percent * static_cast<double>(std::max(length - 2, 0)) / 100.0;
}

} // namespace

TapeChannel::TapeChannel(int tapeCapacity)
    : history(kHistoryCapacity), tape(tapeCapacity), scope(kScopeCapacity) {
    history.setLength(kHistoryLength);
}

void TapeChannel::clear(int recent, bool othersZero) {
    history.clear();
    if (othersZero)
        tape.clearRecent(recent);
    else
        tape.clearReach(tape.length() + 2);
    scope.clear();
    writePhase = 0.0;
    scopePhase = 0.0;
}

int32_t tapeCapacityFor(int32_t ringLength) {
    // Adding 1 moves an exact power of two up to the next one: 4096 gives 8192, while 4095 gives
    // 4096.
    const auto above =
        static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::max(ringLength, 0)) + 1));
    return std::clamp(above, kMinTapeCapacity, kMaxTapeCapacity);
}

TapeHandover::~TapeHandover() {
    for (AM_Vec4* buffer : buffers)
        if (buffer != nullptr) AM_MEM_FREE(buffer);
}

void TapeHandover::prepare(int32_t wanted, int32_t current) {
    int32_t seen = Retired;
    // A failed exchange leaves the actual state in `seen`. Empty carries on below, and Taking
    // returns because the audio thread then owns the buffers.
    if (!state.compare_exchange_strong(seen, Empty, std::memory_order_acquire) && seen != Empty) {
        if (seen != Offered || capacity >= wanted) return;
        // An offer too small for the settings now: withdraw it, unless the audio thread is taking it.
        if (!state.compare_exchange_strong(seen, Empty, std::memory_order_acquire)) return;
    }
    for (AM_Vec4*& buffer : buffers) {
        if (buffer != nullptr) AM_MEM_FREE(buffer);
        buffer = nullptr;
    }
    capacity = 0;
    // The check follows the freeing, so a retired pair is released even when no larger one is
    // wanted.
    if (wanted <= current) return;
    for (AM_Vec4*& buffer : buffers)
        buffer = AM_SampleDelay<AM_Vec4>::allocateZeroed(wanted);
    capacity = wanted;
    // Stored last: the release makes the buffers and `capacity` visible to the acquire in take.
    state.store(Offered, std::memory_order_release);
}

// The capacity is read only once the slot is the audio thread's, as the preparing thread may be
// withdrawing the offer meanwhile; one too small goes back on offer.
bool TapeHandover::take(int32_t wanted) {
    int32_t offered = Offered;
    if (!state.compare_exchange_strong(offered, Taking, std::memory_order_acquire)) return false;
    if (capacity >= wanted) return true;
    state.store(Offered, std::memory_order_release);
    return false;
}

void TapeHandover::retire() {
    state.store(Retired, std::memory_order_release);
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

DelayVoice::DelayVoice(int32_t capacity)
    : tapeCapacity(capacity), tapes{TapeChannel(capacity), TapeChannel(capacity)} {
    followers.inputClip.setHoldLength(kInitialClipHold);
    followers.outputClip.setHoldLength(kInitialClipHold);
}

bool DelayVoice::takeTapeBuffers(int32_t capacity) {
    // The size test comes first because a successful take leaves the slot in Taking until retire
    // is called.
    if (capacity <= tapeCapacity.load(std::memory_order_relaxed) || !handover.take(capacity)) return false;
    for (int c = 0; c < 2; ++c) {
        AM_SampleDelay<AM_Vec4>& tape = tapes[c].tape;
        const auto recent = std::min(static_cast<int32_t>(tape.writePosition()), ringLength);
        handover.buffers[c] = tape.exchangeBuffer(handover.buffers[c], handover.capacity, recent);
    }
    // Must precede retire, after which the preparing thread may free the old pair and set
    // handover.capacity to 0.
    tapeCapacity.store(handover.capacity, std::memory_order_relaxed);
    handover.retire();
    tapesZeroBeyondRecent = true;
    return true;
}

void DelayVoice::clear(const DelayParamBlock& params) {
    for (TapeChannel& channel : tapes)
        channel.clear(std::min(static_cast<int32_t>(channel.tape.writePosition()), ringLength),
                      tapesZeroBeyondRecent);
    resamplers = DelayResamplers{};
    filters = DelayFilterStates{};
    followers.reset();
    // Written straight into the smoother states, so the taps start at their targets instead of
    // gliding there from the old offsets.
    smoothers.tapOffsets[0].state = tapOffset(loadCell(params.tapLeft), ringLength);
    smoothers.tapOffsets[1].state = tapOffset(loadCell(params.tapRight), ringLength);
    tapeTimeBase = -1;
    tapeQuality = -1;
    ringChangePending = false;
    pendingFactor = 0;
    resetRequest.store(false, std::memory_order_relaxed);
}
