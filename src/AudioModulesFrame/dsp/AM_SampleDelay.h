#pragma once

#include <algorithm>
#include <cstdint>

#include "AudioModulesFrame/dsp/AM_Vec4.h"

// A ring of samples with a power-of-two capacity, indexed by masks, for float elements or for four-float
// vectors. The active length only changes the index mask, never the buffer, so the ring can follow a
// changing delay length on the audio thread without allocating.
//
// Construction, destruction and allocateZeroed allocate and free through the tracked allocator
// [not the audio thread] The GUI or the set-up thread.; everything else is [audio thread] safe: no
// allocation, no locks. Not shared between threads.
template <class T> class AM_SampleDelay {
public:
    // `capacity` elements, a power of two, all zero and all resident (see allocateZeroed); length =
    // capacity, mask = capacity - 1.
    explicit AM_SampleDelay(int capacity);
    ~AM_SampleDelay();
    AM_SampleDelay(const AM_SampleDelay&) = delete;
    AM_SampleDelay& operator=(const AM_SampleDelay&) = delete;

    // Writes x at the write position and advances it.
    void push(T x) {
        buffer[position & indexMask] = x;
        position = (position + 1) & indexMask;
    }

    // The element `d` places behind the next write position: d = 0 is the most recently pushed one.
    T read(int d) const { return buffer[(position + indexMask - static_cast<uint32_t>(d)) & indexMask]; }

    // Linear interpolation between the elements trunc(d) and trunc(d) + 1 behind: e + (next - e) * f with
    // f the fraction of d (0 <= d < capacity; four lanes at once for vectors).
    T readFractional(float d) const {
        const int i = static_cast<int>(d);
        return readBetween(i, d - static_cast<float>(i));
    }

    // The elements `whole` and `whole` + 1 behind, interpolated: e + (next - e) * fraction. For callers that
    // keep the whole and fractional distance apart (a float cannot hold a fraction of a long distance).
    T readBetween(int whole, float fraction) const {
        const uint32_t index = (position + indexMask - static_cast<uint32_t>(whole)) & indexMask;
        const T e = buffer[index];
        return e + (buffer[(index - 1) & indexMask] - e) * fraction;
    }

    // Pushes `count` elements, element j being make(j) (called in order of j), in runs that end at the top
    // of the ring, so that no index inside a run is masked.
    template <class Make> void pushEach(int count, Make&& make) {
        pushRuns(count, [&make](T* out, int first, int length) {
            for (int i = 0; i < length; ++i)
                out[i] = make(first + i);
        });
    }

    // Pushes `count` elements through fill(out, first, length), which writes elements first ... first +
    // length - 1 to out[0] ... out[length - 1]; called in order, once per run that ends at the top of the
    // ring, so that a caller can make several elements at once.
    template <class Fill> void pushRuns(int count, Fill&& fill) {
        uint32_t p = position & indexMask;
        int j = 0;
        for (uint32_t room = indexMask + 1 - p; static_cast<uint32_t>(count - j) > room;
             room = indexMask + 1) {
            fill(buffer + p, j, static_cast<int>(room));
            j += static_cast<int>(room);
            p = 0;
        }
        const int rest = count - j;
        fill(buffer + p, j, rest);
        position = (p + static_cast<uint32_t>(rest)) & indexMask;
    }

    // Elements the ring takes before its write position wraps to the start.
    uint32_t roomBeforeTop() const { return indexMask + 1 - (position & indexMask); }

    // Pushes `count` elements (at most roomBeforeTop()) through fill(out), which writes them to out[0] ...
    // out[count - 1]: one run, for a caller that makes a few elements at once without the runs' bookkeeping.
    template <class Fill> void pushRun(int count, Fill&& fill) {
        const uint32_t p = position & indexMask;
        fill(buffer + p);
        position = (p + static_cast<uint32_t>(count)) & indexMask;
    }

    // Moves the write position on by `count` without writing: the elements passed keep what they held
    // until fillBehind fills them, for a caller that works out only the elements its reads reach.
    void skip(int count) { position = (position + static_cast<uint32_t>(count)) & indexMask; }

    // Fills the `count` elements `newest` ... `newest` + count - 1 places behind the next write position
    // (0 = the most recently pushed) through fill(out, first, length), which writes elements first ...
    // first + length - 1, counted from the oldest of them, to out[0] ... out[length - 1]; called in order,
    // once per run that ends at the top of the ring (newest + count at most mask + 1).
    template <class Fill> void fillBehind(int newest, int count, Fill&& fill) {
        uint32_t p = (position + indexMask - static_cast<uint32_t>(newest + count - 1)) & indexMask;
        for (int j = 0; j < count; p = 0) {
            const int length = std::min(count - j, static_cast<int>(indexMask + 1 - p));
            fill(buffer + p, j, length);
            j += length;
        }
    }

    // Sets the active length n: the mask becomes 2^(floor(log2 n) + 1) - 1, so a read up to n behind
    // never meets the write position. A mask above capacity - 1 is outside the contract: it is logged and
    // held at capacity - 1. When the mask is below n (only then) the length is cut to the mask and the
    // cut is logged. n <= 0 keeps the mask.
    void setLength(int n);

    // Sets the active length n as setLength does, and when that shrinks the mask, moves the n + 2 most recent
    // elements (as many as the new mask holds) to where reads up to n + 1 behind find them under the new
    // mask. Without the move those reads would land on whatever the short ring's part of the buffer held
    // from long ago. A mask that stays or grows leaves every element in place. Costs n + 2 moves at most.
    void setLengthKeepingRecent(int n);

    // Takes `zeroed` (`newCapacity` elements from the tracked allocator, all zero, `newCapacity` a power of
    // two above the mask) as the buffer in place of the current one, with the `keep` most recent elements
    // (keep <= writePosition()) copied to the same indices, so that reads up to `keep` - 1 behind find what
    // they found before and reads further behind find zero. The mask, length and write position stay.
    // Returns the old buffer, which the caller frees off the audio thread (AM_MEM_FREE). Costs `keep` copies.
    T* exchangeBuffer(T* zeroed, int newCapacity, int keep);

    // A buffer of `capacity` elements from the tracked allocator, every element zero and every page of it
    // resident, so that the audio thread takes no page fault in it once an exchangeBuffer hands it over. A
    // large buffer comes zeroed from the kernel and is made resident in one system call
    // (AM_STD::memMakeResident), which costs far less than clearing it, a page fault per page.
    // [not the audio thread]
    static T* allocateZeroed(int capacity);

    // Zeroes every element and returns the write position to the start.
    void clear();

    // Zeroes the `count` most recent elements (count <= writePosition()) and returns the write position to
    // the start: for a ring whose other elements are known to be zero, a clear that zeroes only those.
    void clearRecent(int count);

    // Returns the write position to the start and zeroes the `reach` elements behind it (at most mask + 1,
    // at the top of the active part): a ring whose reads reach at most `reach` - 1 behind finds nothing
    // else before pushes overwrite it. The rest of the buffer keeps what it held.
    void clearReach(int reach);

    // Zeroes the elements `from` ... `to` - 1 places behind the most recent one, so that read(d) gives
    // zero for those d (0 <= from <= to; `to` at most mask + 1).
    void clearBehind(int from, int to);

    // Index the next push writes to, 0 ... mask. Since the last clear or mask change, the elements
    // 0 ... writePosition() - 1 places behind are the ones pushed at those distances.
    uint32_t writePosition() const { return position; }

    int length() const { return activeLength; }
    int capacity() const { return size; }
    uint32_t mask() const { return indexMask; }

private:
    T* buffer;
    int activeLength;
    int size;
    uint32_t indexMask;
    uint32_t position = 0;
};

extern template class AM_SampleDelay<float>;
extern template class AM_SampleDelay<AM_Vec4>;
