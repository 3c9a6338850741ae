/*
 * Feeds MIDI to the engine, as raw bytes or as ready-made events, and checks what a recording
 * module receives. An event carries a frame time, waits in the engine's queue and reaches the
 * recorder only when a block is rendered, so the tests hand events in and then render silence.
 * Parameter changes, bank and program changes, learn targets and the page take effect without a
 * render and are read straight from the engine or from its recorded callbacks.
 */
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/midi/AM_MidiEvent.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/LogCapture.h"
#include "support/TestAudioMan.h"

namespace {

// An engaged engine with one MIDI recorder, ready to render blocks of silence.
struct MidiEngine {
    explicit MidiEngine(const char* host = nullptr) {
        // The host name has to be known before the engine is engaged, so it is set first.
        if (host != nullptr) engine.setHostName(host);
        recorder = new RecordingModule(&engine, "Rec: Recorder", true);
        engine.engageWith({recorder});
        // The sample rate goes into the render context before reset(), so that the reset already
        // runs with 48 kHz.
        storeSampleRateSingle(*engine.getRenderContext(), 48000.0f);
        engine.reset();
    }

    void render(int32_t frames) { renderSilentBlock(engine, frames); }

    TestAudioMan engine;
    RecordingModule* recorder;
};

// Reduces events to their types, so that a whole sequence can be compared at once, order and
// length included.
std::vector<int32_t> typesOf(const std::vector<RecordingModule::Event>& events) {
    std::vector<int32_t> types;
    for (const auto& event : events)
        types.push_back(event.type);
    return types;
}

} // namespace

TEST(AudioManMidi, AnEventBeyondTheBlockArrivesInTheNextBlock) {
    MidiEngine m;
    // Frame 600 lies past the first block of 512, so it is due at 600 - 512 = 88 in the second.
    // The recorder sees offsets relative to a 64-frame chunk, hence 88 - 64 = 24.
    m.engine.handleEvent(kEventNote, 0, 60.0f, 100.0f, 600);
    m.render(512);
    EXPECT_TRUE(m.recorder->events.empty());
    m.render(512);
    ASSERT_EQ(m.recorder->events.size(), 1u);
    const RecordingModule::Event& event = m.recorder->events[0];
    EXPECT_EQ(event.type, kEventNote);
    EXPECT_EQ(event.field1, 60.0f);
    EXPECT_EQ(event.offset, 88 - 64) << "frame 88 of the block, inside the chunk that starts at 64";
}

TEST(AudioManMidi, EventsAreDispatchedInTheChunkTheyFallIn) {
    MidiEngine m;
    // The times are handed in out of order and straddle the chunk borders. Each note number equals
    // its time, which identifies the event after sorting: 63 is the last frame of the first chunk,
    // 64 becomes offset 0 of the second, and 130 becomes 130 - 2 * 64 = 2 in the third.
    const int32_t times[] = {130, 0, 63, 64};
    for (int32_t time : times)
        m.engine.handleEvent(kEventNote, 0, static_cast<float>(time), 100.0f, time);
    m.render(256);
    ASSERT_EQ(m.recorder->events.size(), 4u);
    const float notes[] = {0.0f, 63.0f, 64.0f, 130.0f};
    const int32_t offsets[] = {0, 63, 0, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m.recorder->events[i].field1, notes[i]) << i;
        EXPECT_EQ(m.recorder->events[i].offset, offsets[i]) << i;
    }
}

TEST(AudioManMidi, TheHostAULabGetsEveryEventAtTimeZero) {
    MidiEngine m("AULab");
    // Time 300 is beyond the 64 frames rendered below, so the event can only arrive in this block
    // if its time was replaced by 0.
    m.engine.handleEvent(kEventNote, 0, 60.0f, 100.0f, 300);
    m.render(64);
    ASSERT_EQ(m.recorder->events.size(), 1u);
    EXPECT_EQ(m.recorder->events[0].offset, 0);
}

TEST(AudioManMidi, RawMessagesAreParsedIntoEvents) {
    MidiEngine m;
    // The low half of the status byte is the channel. A note-off with release velocity 64 comes
    // out as a note with velocity 0, and channel pressure uses two bytes and has -1 in place of a
    // note. Pitch bend is centred: data bytes 0 and 64 give 64 * 128 = 8192, the middle, so 0.0,
    // while 0 and 0 give -1.0.
    const struct {
        std::vector<uint8_t> bytes;
        int32_t used;
        int32_t type;
        int32_t channel;
        float field1;
        float field2;
    } cases[] = {
        {{0x93, 60, 100}, 3, kEventNote, 3, 60.0f, 100.0f},
        {{0x80, 60, 64}, 3, kEventNote, 0, 60.0f, 0.0f},
        {{0xA1, 61, 127}, 3, kEventAftertouch, 1, 61.0f, 1.0f},
        {{0xD2, 127, 0}, 2, kEventAftertouch, 2, -1.0f, 1.0f},
        {{0xE0, 0, 64}, 3, kEventPitchBend, 0, 0.0f, 0.0f},
        {{0xE0, 0, 0}, 3, kEventPitchBend, 0, 0.0f, -1.0f},
        {{0xB5, 7, 127}, 3, kEventController, 5, 7.0f, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.engine.processMidiMessage(c.bytes.data(), 0), c.used);
        m.render(64);
        ASSERT_EQ(m.recorder->events.size(), 1u);
        const RecordingModule::Event& event = m.recorder->events[0];
        EXPECT_EQ(event.type, c.type);
        EXPECT_EQ(event.id, c.channel);
        EXPECT_FLOAT_EQ(event.field1, c.field1);
        EXPECT_FLOAT_EQ(event.field2, c.field2);
        // Emptied so that the next case again finds exactly one event.
        m.recorder->events.clear();
    }
    // A message that starts with a data byte, a system message and a null pointer consume no
    // bytes, which the return value 0 tells the caller.
    const uint8_t dataByte[] = {0x40, 1, 2};
    const uint8_t system[] = {0xF8, 0, 0};
    EXPECT_EQ(m.engine.processMidiMessage(dataByte, 0), 0);
    EXPECT_EQ(m.engine.processMidiMessage(system, 0), 0);
    EXPECT_EQ(m.engine.processMidiMessage(nullptr, 0), 0);
}

TEST(AudioManMidi, ControllersReachTheObjectsAsTheirOwnEventTypes) {
    LogCapture log;
    MidiEngine m;
    const uint8_t bank[] = {0xB0, 0, 5};
    const uint8_t wheel[] = {0xB0, 1, 127};
    const uint8_t sustain[] = {0xB0, 64, 100};
    const uint8_t allOff[] = {0xB0, 123, 0};
    const uint8_t controlA[] = {0xB0, 2, 64}; // "CtrlA" defaults to controller 2
    m.engine.processMidiMessage(bank, 0);
    EXPECT_EQ(m.engine.getMidiBank(), 5);
    EXPECT_TRUE(log.contains("MidiBankSelect 5"));
    m.engine.processMidiMessage(wheel, 0);
    m.engine.processMidiMessage(sustain, 0);
    m.engine.processMidiMessage(allOff, 0);
    m.engine.processMidiMessage(controlA, 0);
    m.render(64);
    // The exact list also fixes the order. Controller 2 arrives as its own type and then as a
    // plain controller event, while the bank select, already applied above, leaves no event here.
    EXPECT_EQ(typesOf(m.recorder->events),
              (std::vector<int32_t>{kEventModWheel, kEventController, kEventSustain, kEventAllNotesOff,
                                    kEventControlA, kEventController}));
    EXPECT_EQ(m.recorder->events[2].field2, 100.0f) << "sustain carries the raw value";
}

TEST(AudioManMidi, WithoutAChainOfObjectsNothingIsQueuedButActivityShows) {
    // This engine is never engaged, so it has no objects to deliver to.
    TestAudioMan engine;
    engine.handleEvent(kEventNote, 0, 60.0f, 100.0f, 0);
    EXPECT_EQ(engine.midiActivity.load(), 1.0f);
    // Swapped before counting, so that an event waiting in the other buffer would show up in
    // size().
    engine.getMidiQueue().swapBuffers();
    EXPECT_EQ(engine.getMidiQueue().size(), 0);
}

TEST(AudioManMidi, AParameterChangeEventIsSetAtOnce) {
    MidiEngine m;
    const int32_t swing = m.engine.getParameterIndex("PCore", "Swing");
    ASSERT_GE(swing, 0);
    // For this event type the id is the internal parameter index and the first field the plain
    // value. No block is rendered before the value is read back.
    m.engine.handleEvent(kEventParameterChange, swing, 25.0f, 0.0f, 0);
    EXPECT_EQ(m.engine.getParameterValue(swing, false), 25.0f);
    // Indices below and above the valid range must simply be ignored; the calls only have to
    // return.
    m.engine.handleEvent(kEventParameterChange, -1, 25.0f, 0.0f, 0);
    m.engine.handleEvent(kEventParameterChange, 100000, 25.0f, 0.0f, 0);
}

TEST(AudioManMidi, AProgramChangeThatLoadsTellsTheHostAllValuesChanged) {
    MidiEngine m;
    const uint8_t program[] = {0xC0, 7};
    // Drops callbacks from the setup, so that the ones compared below come from the program
    // changes alone.
    m.engine.callbacks.clear();
    EXPECT_EQ(m.engine.processMidiMessage(program, 0), 2);
    EXPECT_EQ(m.engine.programs, std::vector<int32_t>{7});
    EXPECT_TRUE(m.engine.callbacks.empty()) << "nothing was loaded";
    // The same message now reports a successful load, and only then does the host get its one
    // callback.
    m.engine.programLoads = true;
    m.engine.processMidiMessage(program, 0);
    EXPECT_EQ(m.engine.callbacks, (std::vector<std::pair<int32_t, int32_t>>{{2, 0}}));
}

TEST(AudioManMidi, DuplicateNotesReachTheObjectsMarkedRemoved) {
    MidiEngine m;
    // On at 0, off at 10, on at 20, off at 30, all for the same note. The inner off and on are
    // marked removed but still delivered, which leaves one note lasting from 0 to 30.
    m.engine.handleEvent(kEventNote, 0, 60.0f, 100.0f, 0);
    m.engine.handleEvent(kEventNote, 0, 60.0f, 0.0f, 10);
    m.engine.handleEvent(kEventNote, 0, 60.0f, 100.0f, 20);
    m.engine.handleEvent(kEventNote, 0, 60.0f, 0.0f, 30);
    m.render(64);
    EXPECT_EQ(typesOf(m.recorder->events),
              (std::vector<int32_t>{kEventNote, kEventRemoved, kEventRemoved, kEventNote}));
}

// Two threads hand the engine notes while the render takes them; every note reaches the objects once. (Both
// together stay within one block's capacity, so that none is refused however the threads interleave.)
TEST(AudioManMidi, TwoProducerThreadsAndTheRender) {
    constexpr int32_t kPerProducer = 1500;
    MidiEngine m;
    std::atomic<int32_t> finished{0};
    const auto produce = [&](int32_t channel) {
        for (int32_t i = 0; i < kPerProducer; ++i)
            m.engine.handleEvent(kEventNote, channel, static_cast<float>(i % 128), 100.0f, 0);
        ++finished;
    };
    std::thread first(produce, 0);
    std::thread second(produce, 1);
    // Rendering goes on while the producers write, and only this thread touches the recorder's
    // list.
    while (finished.load() < 2)
        m.render(64);
    first.join();
    second.join();
    // A producer can queue its last notes after the loop's final render, so one more block
    // collects them.
    m.render(64);
    EXPECT_EQ(m.recorder->events.size(), static_cast<std::size_t>(2 * kPerProducer));
}

TEST(AudioManMidi, LearnTargetsAndPages) {
    MidiEngine m;
    TestAudioMan& engine = m.engine;
    // Starting sets the first target, 6 is appended and the negative index is refused, which makes
    // two.
    engine.startMidiLearn(5);
    engine.addMidiLearnTarget(6);
    engine.addMidiLearnTarget(-3);
    EXPECT_EQ(engine.getNumMidiLearnTargets(), 2);
    EXPECT_EQ(engine.getMidiLearnTarget(1), 6);
    // Ten more targets would make twelve, but the count stops at the limit. Starting again
    // replaces the whole list with one target.
    for (int32_t target = 10; target < 20; ++target)
        engine.addMidiLearnTarget(target);
    EXPECT_EQ(engine.getNumMidiLearnTargets(), kMaxMidiLearnTargets);
    engine.startMidiLearn(9);
    EXPECT_EQ(engine.getNumMidiLearnTargets(), 1);
    engine.stopMidiLearn();
    EXPECT_EQ(engine.getNumMidiLearnTargets(), 0);

    EXPECT_EQ(engine.getPage(), -1);
    engine.callbacks.clear();
    engine.setPage(2);
    const int32_t page = engine.getParameterIndex("PCore", "PAGE");
    ASSERT_GE(page, 0);
    EXPECT_EQ(engine.getParameterValue(page, false), 2.0f);
    // Setting the page writes the PAGE parameter and makes two callbacks in this order: one naming
    // the parameter, one carrying the new page.
    EXPECT_EQ(engine.callbacks, (std::vector<std::pair<int32_t, int32_t>>{{1, page}, {0, 2}}));
    engine.setPage(2);
    EXPECT_EQ(engine.callbacks.size(), 2u) << "the same page again changes nothing";
}
