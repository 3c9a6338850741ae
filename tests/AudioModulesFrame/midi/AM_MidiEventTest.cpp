/*
 * Tests the event record, its byte form and the double-buffered queue that carries events to the
 * render. Events are pushed into a write buffer; swapBuffers turns it into the read range, sorted
 * by time, and starts an empty write buffer. Duplicate notes are then marked in the read range by
 * changing their type, so positions and size stay as they were. The order push, swap, remove, read
 * therefore holds in all the duplicate tests.
 */
#include "AudioModulesFrame/midi/AM_MidiEvent.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

// In these tests a velocity of 0 makes the event a note-off; other velocities make it a note-on.
AM_MidiEvent note(int32_t channel, float number, float velocity, int32_t time) {
    return AM_MidiEvent{kEventNote, channel, number, velocity, time};
}

// Returns a copy, so later marking in the queue does not change it.
std::vector<AM_MidiEvent> readRange(const AM_MidiEventFifo& fifo) {
    return std::vector<AM_MidiEvent>(fifo.begin(), fifo.end());
}

// The duplicate-note rule written the plain way, event after event (quadratic): the reference the queue's
// linear scan must agree with.
void removeDuplicatesNaively(std::vector<AM_MidiEvent>& events) {
    const auto same = [](const AM_MidiEvent& a, const AM_MidiEvent& b) {
        // Both events must still be of note type, so an event already marked removed is no longer
        // counted or removed again. A removed event taken as the start finds no partner for the
        // same reason.
        return a.type == kEventNote && b.type == kEventNote && a.id == b.id && a.field1 == b.field1;
    };
    for (std::size_t k = 0; k < events.size(); ++k) {
        if (!events[k].isNoteOn()) continue;
        int32_t ons = 0;
        int32_t offs = 0;
        for (std::size_t l = k + 1; l < events.size(); ++l) {
            if (same(events[k], events[l])) ++(events[l].isNoteOn() ? ons : offs);
            // The test comes after the count, so the first event past the window is still counted,
            // and only then does the scan stop.
            if (events[l].timestamp > events[k].timestamp + AM_MidiEventFifo::kDuplicateWindow) break;
        }
        // One following on and two offs are the least that counts as a duplicate. For on 0, off
        // 10, on 20, off 30 the first event sees one on and two offs.
        if (ons < 1 || offs < 2) continue;
        // Ons and offs are removed in equal numbers, so the remaining notes stay balanced. In the
        // example one of each goes: off 10 and on 20, which leaves one note from 0 to 30.
        int32_t onsLeft = std::min(ons, offs);
        int32_t offsLeft = onsLeft;
        // This loop needs no window test: it takes the earliest matches, and at least that many
        // were counted inside the range scanned above.
        for (std::size_t l = k + 1; l < events.size(); ++l) {
            if (!same(events[k], events[l])) continue;
            int32_t& left = events[l].isNoteOn() ? onsLeft : offsLeft;
            if (left == 0) continue;
            --left;
            events[l].type = kEventRemoved;
        }
    }
}

} // namespace

TEST(MidiEvent, SerialisesAsSixWordsBehindTheTag) {
    const AM_MidiEvent event{kEventController, 3, 7.0f, 0.5f, 88};
    const std::string bytes = event.toString();
    // The string holds binary data with zero bytes, so it is passed on by data and size, not as C
    // text.
    ASSERT_EQ(bytes.size(), AM_MidiEvent::kSerializedSize);
    int32_t tag = 0;
    std::memcpy(&tag, bytes.data(), sizeof tag);
    EXPECT_EQ(tag, 999);

    AM_MidiEvent back;
    ASSERT_TRUE(back.read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(back.type, event.type);
    EXPECT_EQ(back.id, 3);
    EXPECT_EQ(back.field1, 7.0f);
    EXPECT_EQ(back.field2, 0.5f);
    EXPECT_EQ(back.timestamp, 88);

    std::string wrong = bytes;
    // Changing one byte breaks the tag of 999, so the read must fail before it stores anything;
    // the id of 9 shows that it did.
    wrong[0] = 1;
    AM_MidiEvent untouched{kEventNote, 9, 1.0f, 1.0f, 1};
    EXPECT_FALSE(untouched.read(reinterpret_cast<const unsigned char*>(wrong.data()), wrong.size()));
    EXPECT_EQ(untouched.id, 9);
    // One byte short of the full size is refused as well, although the tag is right.
    EXPECT_FALSE(untouched.read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() - 1));
}

TEST(MidiEventFifo, TheEventBeyondTheCapacityIsRefusedUntilTheNextBlock) {
    LogCapture log;
    AM_MidiEventFifo fifo;
    for (int32_t i = 0; i < AM_MidiEventFifo::kCapacity; ++i)
        ASSERT_TRUE(fifo.push(note(0, 60.0f, 100.0f, i)));
    // The refused event is dropped and logged with its fields, and the stored ones are untouched,
    // as the full size after the swap shows.
    EXPECT_FALSE(fifo.push(note(1, 61.0f, 90.0f, 5)));
    EXPECT_TRUE(log.contains("BAD! difference between write and after-write pointer 0"));
    EXPECT_TRUE(log.contains("AM_MidiEvent( type 0, id 1, field1 61.00, field2 90.00, timestamp 5 ) "));
    fifo.swapBuffers();
    EXPECT_EQ(fifo.size(), AM_MidiEventFifo::kCapacity);
    // The swap has given the producer an empty buffer, so this push succeeds while the full block
    // is still the read range.
    EXPECT_TRUE(fifo.push(note(0, 60.0f, 0.0f, 0)));
    fifo.swapBuffers();
    EXPECT_EQ(fifo.size(), 1);
}

TEST(MidiEventFifo, TheReadRangeIsSortedByTimeKeepingTheOrderOfEqualTimes) {
    AM_MidiEventFifo fifo;
    const int32_t times[] = {30, 5, 30, 0, 5, 100, 30};
    for (int32_t i = 0; i < 7; ++i)
        fifo.push(AM_MidiEvent{kEventController, i, 0.0f, 0.0f, times[i]});
    fifo.swapBuffers();
    std::vector<int32_t> order;
    for (const AM_MidiEvent& event : fifo)
        order.push_back(event.id);
    // Ids follow the pushing order: time 0 is id 3, time 5 is 1 then 4, time 30 is 0, 2, 6, and
    // time 100 is 5. An unstable sort could swap the equal ones.
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 4, 0, 2, 6, 5}));
    fifo.swapBuffers();
    EXPECT_EQ(fifo.size(), 0) << "each swap starts an empty write buffer";
}

TEST(MidiEventFifo, DuplicateNotePairsAreMarkedRemoved) {
    LogCapture log;
    const struct {
        const char* name;
        std::vector<AM_MidiEvent> events;
        std::vector<int32_t> removed; // positions marked type 18
    } cases[] = {
        {"two pairs within 128 frames",
         {note(0, 60, 100, 0), note(0, 60, 0, 10), note(0, 60, 100, 20), note(0, 60, 0, 30)},
         {1, 2}},
        {"the second pair after 128 frames",
         {note(0, 60, 100, 0), note(0, 60, 0, 10), note(0, 60, 100, 200), note(0, 60, 0, 210)},
         {}},
        {"the event just past the window still counts",
         {note(0, 60, 100, 0), note(0, 60, 0, 10), note(0, 60, 100, 20), note(0, 60, 0, 129)},
         {1, 2}},
        {"another channel",
         {note(0, 60, 100, 0), note(0, 60, 0, 10), note(1, 60, 100, 20), note(1, 60, 0, 30)},
         {}},
        {"another note",
         {note(0, 60, 100, 0), note(0, 60, 0, 10), note(0, 61, 100, 20), note(0, 61, 0, 30)},
         {}},
        {"one pair", {note(0, 60, 100, 0), note(0, 60, 0, 10)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AM_MidiEventFifo fifo;
        for (const AM_MidiEvent& event : c.events)
            fifo.push(event);
        fifo.swapBuffers();
        fifo.removeDuplicateNotes();
        const std::vector<AM_MidiEvent> read = readRange(fifo);
        std::vector<int32_t> removed;
        for (std::size_t i = 0; i < read.size(); ++i)
            if (read[i].type == kEventRemoved) removed.push_back(static_cast<int32_t>(i));
        EXPECT_EQ(removed, c.removed);
    }
    // A case that removes something marks two events, an on and an off, and the message counts
    // them as 1.
    EXPECT_TRUE(log.contains("Removing 1 duplicate NoteOn/Offs"));
}

// Random blocks, dense in few notes so that duplicates overlap and chain, from a handful of events to a full
// queue: the linear scan marks exactly what the plain rule marks.
TEST(MidiEventFifo, TheDuplicateScanAgreesWithThePlainRuleOnRandomBlocks) {
    LogCapture log;
    // The fixed seed gives the same blocks on every run, so a failure can be repeated.
    std::mt19937 generator(1234);
    const int32_t sizes[] = {4, 30, 200, 1000, AM_MidiEventFifo::kCapacity};
    const int32_t spans[] = {1, 100, 400, 4096};
    for (const int32_t size : sizes) {
        for (const int32_t span : spans) {
            SCOPED_TRACE(testing::Message() << size << " events over " << span << " frames");
            AM_MidiEventFifo fifo;
            std::vector<AM_MidiEvent> pushed;
            for (int32_t i = 0; i < size; ++i) {
                // Each draw has its own statement, because the order in which function arguments
                // are evaluated is not fixed and would change the blocks. Two channels and three
                // notes give only six different keys.
                const auto channel = static_cast<int32_t>(generator() % 2);
                const auto number = static_cast<float>(60 + generator() % 3);
                const float velocity = generator() % 2 == 0 ? 0.0f : 100.0f;
                const auto time = static_cast<int32_t>(generator() % static_cast<uint32_t>(span));
                pushed.push_back(note(channel, number, velocity, time));
                fifo.push(pushed.back());
            }
            fifo.swapBuffers();
            // The copy has to be taken after the swap, which sorts, and before the queue marks its
            // own events.
            std::vector<AM_MidiEvent> expected = readRange(fifo);
            removeDuplicatesNaively(expected);
            fifo.removeDuplicateNotes();
            const std::vector<AM_MidiEvent> marked = readRange(fifo);
            ASSERT_EQ(marked.size(), expected.size());
            int32_t removed = 0;
            for (std::size_t i = 0; i < marked.size(); ++i) {
                ASSERT_EQ(marked[i].type, expected[i].type) << "event " << i;
                removed += marked[i].type == kEventRemoved ? 1 : 0;
            }
            // Small blocks may hold no duplicates at all, for example 4 events over 4096 frames,
            // so only larger ones must show some.
            if (size >= 200) {
                EXPECT_GT(removed, 0) << "the block should hold duplicates to compare";
            }
        }
    }
}

TEST(MidiEventFifo, ABlockOfManyNoteOnsIsLogged) {
    LogCapture log;
    AM_MidiEventFifo fifo;
    // The notes 40 to 56 are all different and only 40 gets an off, so no duplicate removal can
    // alter the totals.
    for (int32_t i = 0; i < 17; ++i)
        fifo.push(note(0, static_cast<float>(40 + i), 100.0f, i));
    fifo.push(note(0, 40.0f, 0.0f, 20));
    fifo.swapBuffers();
    fifo.removeDuplicateNotes();
    EXPECT_TRUE(log.contains("totalNoteOns 17 - totalNoteOffs 1"));
}
