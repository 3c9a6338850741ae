#include "AudioModulesFrame/dsp/AM_SampleDelay.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"

template <class T>
AM_SampleDelay<T>::AM_SampleDelay(int capacity)
    : activeLength(capacity), size(capacity), indexMask(static_cast<uint32_t>(capacity) - 1) {
    AM_ASSERT(capacity > 0 && std::has_single_bit(static_cast<uint32_t>(capacity)) &&
                  static_cast<uint64_t>(capacity) * sizeof(T) <= UINT32_MAX,
              "sample delay capacity must be a power of two");
    buffer = allocateZeroed(capacity);
}

template <class T> T* AM_SampleDelay<T>::allocateZeroed(int capacity) {
    const auto bytes = static_cast<std::size_t>(capacity) * sizeof(T);
    T* zeroed = static_cast<T*>(AM_MEM_ALLOC_ZEROED(bytes));
    AM_STD::memMakeResident(zeroed, bytes);
    return zeroed;
}

template <class T> T* AM_SampleDelay<T>::exchangeBuffer(T* zeroed, int newCapacity, int keep) {
    AM_ASSERT(std::has_single_bit(static_cast<uint32_t>(newCapacity)) &&
                  static_cast<uint32_t>(newCapacity) > indexMask && static_cast<uint32_t>(keep) <= position,
              "a ring's new buffer must be larger and keep only what lies below the write position");
    std::copy(buffer + position - keep, buffer + position, zeroed + position - keep);
    T* old = buffer;
    buffer = zeroed;
    size = newCapacity;
    return old;
}

template <class T> AM_SampleDelay<T>::~AM_SampleDelay() {
    AM_MEM_FREE(buffer);
}

template <class T> void AM_SampleDelay<T>::setLength(int n) {
    if (n > 0) {
        uint64_t newMask = (uint64_t{1} << std::bit_width(static_cast<uint32_t>(n))) - 1;
        const uint64_t largestMask = static_cast<uint64_t>(size) - 1;
        if (newMask > largestMask) {
            AM_STD::debugPrintf("newmask %d - %d", static_cast<int>(std::min<uint64_t>(newMask, INT32_MAX)),
                                size);
            newMask = largestMask;
        }
        indexMask = static_cast<uint32_t>(newMask);
    }
    if (static_cast<int64_t>(indexMask) < n) {
        AM_STD::debugPrintf("ALERT! sampleDelay::set(): inLen (%d) >= mask (%d)", n,
                            static_cast<int>(indexMask));
        activeLength = static_cast<int>(indexMask);
        return;
    }
    activeLength = n;
}

// The elements to keep are the `keep` ones below the old write position, the older of them wrapped round to
// the top of the old ring. They move to [0, keep), oldest first. The new mask is at most half the old one,
// so the wrapped part (in the old ring's upper half) never overlaps the destination.
template <class T> void AM_SampleDelay<T>::setLengthKeepingRecent(int n) {
    const uint32_t oldMask = indexMask;
    const uint32_t oldPosition = position & oldMask;
    setLength(n);
    if (indexMask >= oldMask) return;
    const uint32_t keep = std::min(static_cast<uint32_t>(activeLength) + 2, indexMask + 1);
    const uint32_t direct = std::min(keep, oldPosition);
    const uint32_t wrapped = keep - direct;
    std::memmove(static_cast<void*>(buffer + wrapped), buffer + oldPosition - direct, sizeof(T) * direct);
    std::memmove(static_cast<void*>(buffer), buffer + oldMask + 1 - wrapped, sizeof(T) * wrapped);
    position = keep & indexMask;
}

template <class T> void AM_SampleDelay<T>::clear() {
    std::fill(buffer, buffer + size, T{});
    position = 0;
}

template <class T> void AM_SampleDelay<T>::clearRecent(int count) {
    std::fill(buffer + position - static_cast<uint32_t>(count), buffer + position, T{});
    position = 0;
}

template <class T> void AM_SampleDelay<T>::clearReach(int reach) {
    position = 0;
    clearBehind(0, static_cast<int>(std::min(static_cast<uint32_t>(std::max(reach, 0)), indexMask + 1)));
}

// The elements from ... to - 1 places behind lie at descending indices, so they fill at most two runs: one
// ending just below the write position and one wrapping around from the top of the active part.
template <class T> void AM_SampleDelay<T>::clearBehind(int from, int to) {
    if (to <= from) return;
    const uint32_t newest = (position + indexMask - static_cast<uint32_t>(from)) & indexMask;
    const uint32_t count = static_cast<uint32_t>(to - from);
    const uint32_t low = std::min(count, newest + 1);
    std::fill(buffer + newest + 1 - low, buffer + newest + 1, T{});
    std::fill(buffer + indexMask + 1 - (count - low), buffer + indexMask + 1, T{});
}

static_assert(std::is_trivially_copyable_v<AM_Vec4>, "ring elements are moved as bytes");

template class AM_SampleDelay<float>;
template class AM_SampleDelay<AM_Vec4>;
