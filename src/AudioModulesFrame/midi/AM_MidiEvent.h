#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Event types of the engine's MIDI queue and chain (the main loop's global-source types are in
// AM_MainLoopCircuit.h: 2 pitch bend, 3 mod wheel, 16 Control A, 17 Control B).
constexpr int32_t kEventNote = 0;              // field1 note, field2 velocity 0-127 (0: note off)
constexpr int32_t kEventController = 1;        // field1 controller, field2 value / 127
constexpr int32_t kEventAftertouch = 4;        // field1 note or -1 (channel pressure), field2 pressure / 127
constexpr int32_t kEventAllNotesOff = 6;       // controller 123: field1 123, field2 raw value
constexpr int32_t kEventParameterChange = 7;   // id: parameter index, field1 value; applied at once
constexpr int32_t kEventSustain = 8;           // controller 64: field1 64, field2 raw value 0-127
constexpr int32_t kEventSustainReleased = 9;   // sent by the MIDI hold before the held note-offs
constexpr int32_t kEventHeldNoteOffsDone = 10; // sent by the MIDI hold after them
constexpr int32_t kEventRemoved = 18;          // a duplicate note the queue took out

// A timestamped MIDI event as the engine queues it for the render. `id` is the channel 0-15 (for a
// parameter change, the parameter index); `timestamp` the frame offset from the start of the host block.
struct AM_MidiEvent {
    static constexpr int32_t kTag = 999;
    static constexpr std::size_t kSerializedSize = 6 * sizeof(int32_t);

    int32_t type = 0;
    int32_t id = 0;
    float field1 = 0.0f;
    float field2 = 0.0f;
    int32_t timestamp = 0;

    // Six 32-bit words in the machine's byte order: the tag 999, type, id, the bits of both fields, the
    // timestamp.
    void write(unsigned char* out) const;
    // Reads the words `write` wrote; reads nothing more and answers false when the tag is not 999 or fewer
    // than kSerializedSize bytes are given.
    bool read(const unsigned char* in, std::size_t size);
    // The serialised bytes.
    std::string toString() const;
    // Logs the diagnostic text "AM_MidiEvent( type %d, id %d, field1 %f, field2 %f, timestamp %d ) ".
    void log() const;

    bool isNoteOn() const { return type == kEventNote && field2 > 0.0f; }
    bool isNoteOff() const { return type == kEventNote && !(field2 > 0.0f); }
};

// The engine's MIDI queue: a double buffer of kCapacity events per block. Any thread pushes into the write
// buffer under a compare-and-swap spin lock held for a handful of stores; at the start of each block the
// render swaps the buffers under the same lock and then owns the read buffer until the next swap. Never
// allocates after construction.
class AM_MidiEventFifo {
public:
    static constexpr int32_t kCapacity = 3072;
    static constexpr int32_t kDuplicateWindow = 128; // frames within which duplicate notes are looked for

    // Allocates both buffers and the sort scratch. [set-up thread]
    AM_MidiEventFifo();
    ~AM_MidiEventFifo();
    AM_MidiEventFifo(const AM_MidiEventFifo&) = delete;
    AM_MidiEventFifo& operator=(const AM_MidiEventFifo&) = delete;

    // Queues an event for the next block; false (logged with the event) when the block's buffer is full.
    // [any thread]
    bool push(const AM_MidiEvent& event);
    // Makes the events written so far the read range and sorts it by time, keeping the order of events
    // with equal times; the write buffer starts empty. [audio thread]
    void swapBuffers();
    // Marks duplicate note-on/off pairs of the read range as kEventRemoved (see the .cpp). [audio thread]
    void removeDuplicateNotes();

    // The read range. [audio thread]
    const AM_MidiEvent* begin() const { return readBuffer; }
    const AM_MidiEvent* end() const { return readBuffer + readCount; }
    int32_t size() const { return readCount; }

private:
    void lock();
    void unlock();
    void sortReadRange();
    void prepareNoteKeys();
    void enterWindow(int32_t index);
    void leaveWindow(int32_t index);
    void removeLaterNotes(int32_t from, int32_t key, int32_t count, int32_t windowStart, int32_t windowEnd);

    // Tables of the duplicate-note scan, one row of kNoteKeys per table (channel x 128 + note).
    static constexpr int32_t kNoteKeys = 16 * 128;
    static constexpr int32_t kLastOn = 0;     // during the backward pass: the note's next note-on
    static constexpr int32_t kLastOff = 1;    // and next note-off
    static constexpr int32_t kOnCursor = 2;   // the first note-on not taken out yet (or earlier)
    static constexpr int32_t kOffCursor = 3;  // the same for note-offs
    static constexpr int32_t kWindowOns = 4;  // note-ons in the current window
    static constexpr int32_t kWindowOffs = 5; // note-offs in the current window
    static constexpr int32_t kKeyTableCount = 6;
    static constexpr int32_t kNoteLinkWords = 2 * kCapacity + kKeyTableCount * kNoteKeys;

    AM_MidiEvent* buffers[2] = {};
    AM_MidiEvent* scratch = nullptr;
    int32_t* noteLinks = nullptr;   // one allocation for the three arrays below
    int32_t* nextNoteOn = nullptr;  // per read event: its note's next note-on, -1 at the end
    int32_t* nextNoteOff = nullptr; // and next note-off
    int32_t* keyTables = nullptr;
    AM_MidiEvent* readBuffer = nullptr;
    int32_t readCount = 0;
    AM_MidiEvent* writeBase = nullptr;
    std::atomic<int32_t> writePosition{0}; // events written, may run past kCapacity
    std::atomic<int32_t> lockWord{0};
};
