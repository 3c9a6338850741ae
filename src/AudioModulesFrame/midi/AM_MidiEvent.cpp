#include "AudioModulesFrame/midi/AM_MidiEvent.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"

namespace {

constexpr int32_t kCrowdedNoteOns = 16; // more note-ons than this in one block are logged
constexpr int32_t kMidiChannels = 16;
constexpr int32_t kMidiNotes = 128;

// A default event is all zero bytes and an implicit-lifetime type, so zeroed memory holds default events
// as it comes: running the constructor over it would only write those zeros, and every page of the queue's
// buffers would be written at start-up (where pages are dear, the first write to each costs more than
// everything else an instance does with it before its first notes).
using EventBytes = std::array<unsigned char, sizeof(AM_MidiEvent)>;
static_assert(std::is_aggregate_v<AM_MidiEvent> && std::is_trivially_copyable_v<AM_MidiEvent> &&
                  std::is_trivially_destructible_v<AM_MidiEvent>,
              "events live in zeroed memory without a constructor run");
static_assert(std::bit_cast<EventBytes>(AM_MidiEvent{}) == EventBytes{}, "a default event is all zero bytes");

// `count` default events in zeroed memory made resident (for large blocks straight from the kernel, see
// AM_STD::memAllocZeroed), so that the render's first events take no page fault.
AM_MidiEvent* allocEvents(int32_t count) {
    const std::size_t bytes = sizeof(AM_MidiEvent) * static_cast<std::size_t>(count);
    auto* events = static_cast<AM_MidiEvent*>(AM_MEM_ALLOC_ZEROED(bytes));
    AM_STD::memMakeResident(events, bytes);
    return events;
}

void storeWord(unsigned char* out, std::size_t index, int32_t word) {
    std::memcpy(out + index * sizeof(int32_t), &word, sizeof word);
}

int32_t loadWord(const unsigned char* in, std::size_t index) {
    int32_t word;
    std::memcpy(&word, in + index * sizeof(int32_t), sizeof word);
    return word;
}

long noteNumber(const AM_MidiEvent& event) {
    return std::lround(event.field1);
}

// Channel and note of a note event as one index below AM_MidiEventFifo::kNoteKeys; -1 for other events and
// for notes outside the MIDI ranges.
int32_t noteKey(const AM_MidiEvent& event) {
    if (event.type != kEventNote || event.id < 0 || event.id >= kMidiChannels) return -1;
    const float note = event.field1;
    if (!(note > -0.5f && note < kMidiNotes - 0.5f)) return -1;
    return event.id * kMidiNotes + static_cast<int32_t>(noteNumber(event));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// AM_MidiEvent

void AM_MidiEvent::write(unsigned char* out) const {
    storeWord(out, 0, kTag);
    storeWord(out, 1, type);
    storeWord(out, 2, id);
    storeWord(out, 3, std::bit_cast<int32_t>(field1));
    storeWord(out, 4, std::bit_cast<int32_t>(field2));
    storeWord(out, 5, timestamp);
}

bool AM_MidiEvent::read(const unsigned char* in, std::size_t size) {
    if (size < kSerializedSize || loadWord(in, 0) != kTag) return false;
    type = loadWord(in, 1);
    id = loadWord(in, 2);
    field1 = std::bit_cast<float>(loadWord(in, 3));
    field2 = std::bit_cast<float>(loadWord(in, 4));
    timestamp = loadWord(in, 5);
    return true;
}

std::string AM_MidiEvent::toString() const {
    unsigned char bytes[kSerializedSize];
    write(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), kSerializedSize);
}

void AM_MidiEvent::log() const {
    AM_STD::debugPrintf("AM_MidiEvent( type %d, id %d, field1 %f, field2 %f, timestamp %d ) ", type, id,
                        field1, field2, timestamp);
}

// ---------------------------------------------------------------------------------------------------------
// AM_MidiEventFifo

AM_MidiEventFifo::AM_MidiEventFifo() {
    for (AM_MidiEvent*& buffer : buffers)
        buffer = allocEvents(kCapacity);
    scratch = allocEvents(kCapacity);
    // The render fills the note tables as it needs them; resident from the start, so that the first block
    // with notes takes no page fault in them.
    noteLinks = static_cast<int32_t*>(AM_MEM_ALLOC_ZEROED(sizeof(int32_t) * kNoteLinkWords));
    AM_STD::memMakeResident(noteLinks, sizeof(int32_t) * kNoteLinkWords);
    nextNoteOn = noteLinks;
    nextNoteOff = noteLinks + kCapacity;
    keyTables = noteLinks + 2 * kCapacity;
    readBuffer = buffers[1];
    writeBase = buffers[0];
}

AM_MidiEventFifo::~AM_MidiEventFifo() {
    for (AM_MidiEvent* buffer : buffers)
        AM_MEM_FREE(buffer);
    AM_MEM_FREE(scratch);
    AM_MEM_FREE(noteLinks);
}

void AM_MidiEventFifo::lock() {
    int32_t expected = 0;
    while (!lockWord.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        while (lockWord.load(std::memory_order_relaxed) != 0) {
        }
    }
}

void AM_MidiEventFifo::unlock() {
    lockWord.store(0, std::memory_order_release);
}

bool AM_MidiEventFifo::push(const AM_MidiEvent& event) {
    lock();
    const int32_t position = writePosition.fetch_add(1, std::memory_order_relaxed);
    if (position < kCapacity) {
        writeBase[position] = event;
        unlock();
        return true;
    }
    unlock();
    AM_STD::debugPrintf("BAD! difference between write and after-write pointer %d", kCapacity - position);
    event.log();
    return false;
}

void AM_MidiEventFifo::swapBuffers() {
    lock();
    readBuffer = writeBase;
    readCount = std::min(writePosition.load(std::memory_order_relaxed), kCapacity);
    writeBase = writeBase == buffers[0] ? buffers[1] : buffers[0];
    writePosition.store(0, std::memory_order_relaxed);
    unlock();
    sortReadRange();
}

// A merge sort from the read buffer through the scratch buffer and back: stable, and it allocates nothing.
// A range already in order (the usual case) is only checked.
void AM_MidiEventFifo::sortReadRange() {
    const auto later = [](const AM_MidiEvent& a, const AM_MidiEvent& b) { return a.timestamp > b.timestamp; };
    if (std::adjacent_find(readBuffer, readBuffer + readCount, later) == readBuffer + readCount) return;
    AM_MidiEvent* from = readBuffer;
    AM_MidiEvent* to = scratch;
    for (int32_t width = 1; width < readCount; width *= 2) {
        for (int32_t low = 0; low < readCount; low += 2 * width) {
            const int32_t middle = std::min(low + width, readCount);
            const int32_t high = std::min(low + 2 * width, readCount);
            int32_t left = low;
            int32_t right = middle;
            for (int32_t out = low; out < high; ++out) {
                const bool takeLeft =
                    right >= high || (left < middle && from[left].timestamp <= from[right].timestamp);
                to[out] = takeLeft ? from[left++] : from[right++];
            }
        }
        std::swap(from, to);
    }
    if (from != readBuffer) std::copy_n(from, readCount, readBuffer);
}

// For each note-on, the events of its channel and note up to the first one more than 128 frames later (that
// one included) are counted; with at least one further note-on and two note-offs, the smaller count of both
// is taken out: that many later note-ons and that many later note-offs of the note.
//
// Linear in the events, as a full queue must not take longer than a chunk: the range is sorted by time, so
// the counted events form a window that only moves forward, with a count per note kept as events enter
// and leave it. Each note's later note-ons and note-offs are reached through chains built in one backward
// pass; the ones taken out are always the first not yet taken out after the note-on, so a cursor per note
// that only moves forward finds them. Events outside the MIDI channel and note ranges are no notes the
// hosts send and are left alone.
void AM_MidiEventFifo::removeDuplicateNotes() {
    prepareNoteKeys();
    int32_t windowEnd = 0; // the window is (k, windowEnd)
    for (int32_t k = 0; k < readCount; ++k) {
        if (k < windowEnd) leaveWindow(k);
        windowEnd = std::max(windowEnd, k + 1);
        const int32_t reach = readBuffer[k].timestamp + kDuplicateWindow;
        while (windowEnd < readCount && (windowEnd == k + 1 || readBuffer[windowEnd - 1].timestamp <= reach))
            enterWindow(windowEnd++);
        const AM_MidiEvent& note = readBuffer[k];
        const int32_t key = noteKey(note);
        if (key < 0 || !note.isNoteOn()) continue;
        const int32_t noteOns = keyTables[kWindowOns * kNoteKeys + key];
        const int32_t noteOffs = keyTables[kWindowOffs * kNoteKeys + key];
        if (noteOns < 1 || noteOffs < 2) continue;
        const int32_t count = std::min(noteOns, noteOffs);
        AM_STD::debugPrintf("Removing %d duplicate NoteOn/Offs", count);
        removeLaterNotes(k, key, count, k, windowEnd);
    }
    int32_t totalOns = 0;
    int32_t totalOffs = 0;
    for (int32_t k = 0; k < readCount; ++k) {
        if (readBuffer[k].isNoteOn()) ++totalOns;
        if (readBuffer[k].isNoteOff()) ++totalOffs;
    }
    if (totalOns > kCrowdedNoteOns)
        AM_STD::debugPrintf("totalNoteOns %d - totalNoteOffs %d", totalOns, totalOffs);
}

// Resets the tables of the notes the range holds and links each note event to its note's next note-on and
// next note-off.
void AM_MidiEventFifo::prepareNoteKeys() {
    for (int32_t i = 0; i < readCount; ++i) {
        const int32_t key = noteKey(readBuffer[i]);
        if (key < 0) continue;
        for (int32_t table = 0; table < kKeyTableCount; ++table)
            keyTables[table * kNoteKeys + key] = table < kWindowOns ? -1 : 0;
    }
    for (int32_t i = readCount - 1; i >= 0; --i) {
        const int32_t key = noteKey(readBuffer[i]);
        if (key < 0) continue;
        nextNoteOn[i] = keyTables[kLastOn * kNoteKeys + key];
        nextNoteOff[i] = keyTables[kLastOff * kNoteKeys + key];
        keyTables[(readBuffer[i].isNoteOn() ? kLastOn : kLastOff) * kNoteKeys + key] = i;
    }
}

void AM_MidiEventFifo::enterWindow(int32_t index) {
    const int32_t key = noteKey(readBuffer[index]);
    if (key >= 0) ++keyTables[(readBuffer[index].isNoteOn() ? kWindowOns : kWindowOffs) * kNoteKeys + key];
}

void AM_MidiEventFifo::leaveWindow(int32_t index) {
    const int32_t key = noteKey(readBuffer[index]);
    if (key >= 0) --keyTables[(readBuffer[index].isNoteOn() ? kWindowOns : kWindowOffs) * kNoteKeys + key];
}

// Takes out the first `count` note-ons and the first `count` note-offs of the note after event `from` that
// are not taken out yet; those inside the window (windowStart, windowEnd) leave its counts.
void AM_MidiEventFifo::removeLaterNotes(int32_t from, int32_t key, int32_t count, int32_t windowStart,
                                        int32_t windowEnd) {
    const auto take = [&](const int32_t* chain, int32_t cursorTable) {
        int32_t& cursor = keyTables[cursorTable * kNoteKeys + key];
        int32_t index = chain[from] >= 0 ? std::max(chain[from], cursor) : -1;
        for (int32_t left = count; index >= 0 && left > 0; index = chain[index]) {
            AM_MidiEvent& later = readBuffer[index];
            if (later.type != kEventNote) continue;
            if (index > windowStart && index < windowEnd) leaveWindow(index);
            later.type = kEventRemoved;
            --left;
        }
        cursor = index;
    };
    take(nextNoteOn, kOnCursor);
    take(nextNoteOff, kOffCursor);
}
