/*
 * Checks the delay object from the outside: its parameter table, memory set-up, reset, switches,
 * held notes, old-preset conversion and the data blocks its editor draws. Most tests build a
 * fixture that registers the parameters in a fake engine; those that need a voice then engage it,
 * which assigns memory, stores defaults and builds and resets the voice, in that order. From there
 * they change parameter cells, voice state or the delay length by hand and read the result back
 * through the object's own calls. Blocks returned to the editor belong to the delay and are
 * refilled in place, so several tests keep one pointer across calls.
 */
#include "product/Wendelgram_Delay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/FakeEngine.h"

namespace {

int32_t localOf(DelayKey key) {
    return delayIndexOfKey(key);
}

// A delay with its parameters registered in a fake engine and its memory assigned as the engine does at
// engage. The memory is declared before the delay so that it outlives the voice the delay destroys.
class DelayFixture {
public:
    // The engine member is declared before the delay, so it already exists when its address is
    // passed here. Parameters are registered under the module index plus the local index, the pair
    // by which findParameterIndex later finds their engine-wide index.
    DelayFixture() : delay(std::make_unique<Wendelgram_Delay>(&engine)) {
        for (int32_t local = 0; local < kNumDelayParameters; ++local) {
            const ParamInfo* info = delay->getParameterInfo(local);
            engine.addParameter(*info, delay->moduleIndex, local, info->defaultValue);
        }
    }

    // Sizes and assigns the voice and data areas, writes the defaults into the parameter block as the
    // parameter manager does, and builds and resets the voices.
    void engage() {
        // Both sizes are in bytes and the division drops a remainder, so they must be whole
        // multiples of an AM_Vec4 for the areas to be large enough. Vector elements also give the
        // storage the alignment the voice's vector members need.
        voiceMemory.resize(static_cast<std::size_t>(delay->sizeVoiceMemory()) / sizeof(AM_Vec4));
        dataMemory.resize(static_cast<std::size_t>(delay->sizeDataMemory()) / sizeof(AM_Vec4));
        auto* voice = reinterpret_cast<float*>(voiceMemory.data());
        auto* dataArea = reinterpret_cast<float*>(dataMemory.data());
        // The call receives the addresses of the two pointers and can move them, so it gets local
        // copies and not the vectors' own data.
        delay->assignMemory(&voice, &dataArea, &engine.context);
        // The defaults can only be stored once the block has its memory, and must be there before
        // the voices are built and reset: the tape rings are sized for the stored time base and
        // quality, and a reset reads colour, saturation, taps and bypass from the block.
        for (int32_t local = 0; local < kNumDelayParameters; ++local)
            store(local, delay->getParameterInfo(local)->defaultValue);
        delay->initVoicesAll();
        delay->resetVoicesAll();
    }

    // Writes a value into its cell as the parameter manager does: stepped kinds as integers.
    void store(int32_t local, float value) {
        void* cell = delay->getParameterPointer(local);
        // Some parameters have no cell, among them those with keys 0 to 4, so the loop over all
        // defaults in engage() has to pass over them.
        if (cell == nullptr) return;
        if (delay->getParameterInfo(local)->kind() == ParamKind::Integer) {
            const auto word = static_cast<int32_t>(value);
            // The cast cuts off the fraction, so 14.9 would be stored as 14. Copying the bytes
            // writes the number in the type the cell holds without reading the untyped pointer as
            // one or the other.
            std::memcpy(cell, &word, sizeof word);
        } else {
            std::memcpy(cell, &value, sizeof value);
        }
    }
    void store(DelayKey key, float value) { store(localOf(key), value); }

    std::vector<AM_Vec4> voiceMemory;
    std::vector<AM_Vec4> dataMemory;
    // Members are destroyed in reverse order: first the delay, then the engine whose address it
    // was given, then the memory its voice lives in. Moving the delay above any of them would
    // leave its destructor working on dead objects.
    FakeEngine engine;
    std::unique_ptr<Wendelgram_Delay> delay;
};

DelayTransport transportOf(DelayVoice& voice) {
    return static_cast<DelayTransport>(voice.transportState.load());
}

} // namespace

TEST(Delay, AnAudioObjectThatTakesMidiAndDeclaresFortyThreeParameters) {
    FakeEngine engine;
    Wendelgram_Delay delay(&engine);
    EXPECT_STREQ(delay.getName(), "Delay: Delay");
    EXPECT_STREQ(delay.shortName, "Delay");
    // Only these two flags are compared; the mask lets other flags be set without failing the
    // test.
    EXPECT_EQ(delay.flags & (kFlagTakesMidi | kFlagSplitPerChannel), kFlagTakesMidi | kFlagSplitPerChannel);
    EXPECT_EQ(delay.numParameters, 43);
    EXPECT_EQ(delay.numChannels, 1);
    EXPECT_EQ(delay.numModSources, 0);
    EXPECT_EQ(delay.numModRows, 0);
    // The latencies tested further down are 0, 3 and 6 samples, so -1 cannot be mistaken for one
    // that has been reported.
    EXPECT_EQ(delay.lastReportedLatency, -1);
    EXPECT_EQ(delay.currentKey.load(), 60);
    EXPECT_EQ(delay.getDataSize(), static_cast<int32_t>(sizeof(DelayParamBlock)));

    for (int32_t local = 0; local < delay.numParameters; ++local)
        ASSERT_NE(delay.getParameterInfoInTree(local), nullptr) << local;
    EXPECT_STREQ(delay.getParameterInfo(31)->shortName, "LFOMet1");
    EXPECT_STREQ(delay.getParameterInfo(33)->shortName, "SRMet");
    // With 43 parameters the valid local indices run from 0 to 42, so 43 is the first one past the
    // end.
    EXPECT_EQ(delay.getParameterInfo(43), nullptr);
    EXPECT_EQ(delay.getParameterInfo(-1), nullptr);

    // "Time Base" names come from the object's own copy of the table.
    const AM_Name32* list = nullptr;
    // The assertion has to stop the test on a wrong count, because the loop below reads through a
    // pointer that starts out null. For the calls that return 0, only the count is checked, not
    // what the pointer then holds.
    ASSERT_EQ(delay.getValueStrings(localOf(DelayKey::TimeBase), &list), 21);
    for (int32_t i = 0; i < kNumTimeBaseEntries; ++i)
        EXPECT_STREQ(list[i].text, kTimeBaseTable[i].name);
    ASSERT_EQ(delay.getValueStrings(localOf(DelayKey::Quality), &list), 3);
    EXPECT_STREQ(list[2].text, "2x High");
    EXPECT_EQ(delay.getValueStrings(localOf(DelayKey::Mix), &list), 0);
    EXPECT_EQ(delay.getValueStrings(99, &list), 0);
}

TEST(Delay, OwnsItsColourTableAndATuningClient) {
    AM_MTSEntryPoints entries;
    // The callbacks capture nothing, so the counters they raise must be static. Being static, they
    // also keep their values when the test is repeated in one process, which is why they are set
    // to 0 before use.
    static int registered;
    static int deregistered;
    registered = deregistered = 0;
    entries.registerClient = [] { ++registered; };
    entries.deregisterClient = [] { ++deregistered; };
    // The entry points must be attached before the delay is built, since its constructor is what
    // registers the client: the count is already 1 on the next check. The inner block then ends
    // the delay's life, so that deregistration can be counted after it.
    mtsclientglobal::instance().attachEntryPoints(entries);
    {
        Wendelgram_Delay delay(nullptr);
        EXPECT_EQ(registered, 1);
        ASSERT_NE(delay.tuningClient, nullptr);
        EXPECT_STREQ(delay.tuningClient->tuningName, "12-TET");
        Wendelgram_ColorTable expected;
        setupColorTable(expected);
        for (int record = 0; record < 5; ++record)
            EXPECT_EQ(std::memcmp(&delay.colours[record], &expected[record], sizeof(Wendelgram_Color)), 0)
                << record;
        EXPECT_EQ(deregistered, 0);
    }
    EXPECT_EQ(deregistered, 1);
}

TEST(Delay, ParameterPointersByKey) {
    DelayFixture f;
    f.engage();
    Wendelgram_Delay& delay = *f.delay;
    auto* block = reinterpret_cast<uint8_t*>(delay.params());
    ASSERT_NE(block, nullptr);
    for (int32_t key = 5; key <= 30; ++key)
        EXPECT_EQ(delay.getParameterPointer(localOf(static_cast<DelayKey>(key))),
                  block + delayParamBlockOffset(static_cast<DelayKey>(key)))
            << key;
    EXPECT_EQ(delay.getParameterPointer(localOf(DelayKey::Quality)), &delay.params()->quality);

    const std::pair<DelayKey, float*> meters[] = {
        {DelayKey::SampleRateMeter, &delay.meters.sampleRate},
        {DelayKey::InputMeter, &delay.meters.input},
        {DelayKey::OutputMeter, &delay.meters.output},
        {DelayKey::InputClipMeter, &delay.meters.inputClip},
        {DelayKey::OutputClipMeter, &delay.meters.outputClip},
        {DelayKey::CompressorMeter, &delay.meters.compressor},
        {DelayKey::LfoMeter1, &delay.meters.lfo1},
        {DelayKey::LfoMeter2, &delay.meters.lfo2},
        {DelayKey::TimeMeter, &delay.meters.time},
        {DelayKey::TapMeterLeft, &delay.meters.tapLeft},
        {DelayKey::TapMeterRight, &delay.meters.tapRight},
    };
    for (const auto& [key, cell] : meters)
        EXPECT_EQ(delay.getParameterPointer(localOf(key)), cell) << static_cast<int>(key);
    for (int32_t key = 0; key <= 4; ++key)
        EXPECT_EQ(delay.getParameterPointer(localOf(static_cast<DelayKey>(key))), nullptr) << key;
    EXPECT_EQ(delay.getParameterPointer(43), nullptr);

    // Stepped words are integers, continuous ones floats; the defaults arrived where the signal path reads.
    EXPECT_EQ(delay.params()->timeBase, 8);
    EXPECT_EQ(delay.params()->floor, 1);
    EXPECT_EQ(delay.params()->colour, 3.0f);
    EXPECT_EQ(delay.params()->mix, 50.0f);
    EXPECT_EQ(delay.params()->tapLeft, 100.0f);
    f.store(DelayKey::TimeBase, 14);
    // The cell now holds the integer 14, and the getter must convert it. Read as float bits, the
    // same word would be about 2e-44 instead of 14.0.
    EXPECT_EQ(delay.getParameterFloat(localOf(DelayKey::TimeBase)), 14.0f);
    delay.meters.time = 0.5f;
    EXPECT_EQ(delay.getParameterFloat(localOf(DelayKey::TimeMeter)), 0.5f);
}

TEST(Delay, VoiceSetUpAllocatesTheRingsOnceAndTheObjectFreesThem) {
    const int before = AM_MemoryRecord::outstanding();
    {
        DelayFixture f;
        // Taken after the object exists but before its voice does, so whatever the object itself
        // allocates is left out of the six ring records counted below.
        const int withObject = AM_MemoryRecord::outstanding();
        EXPECT_EQ(f.delay->voice(), nullptr);
        f.engage();
        EXPECT_EQ(f.delay->getVoiceStateSize(), static_cast<int32_t>(sizeof(DelayVoice)));
        EXPECT_EQ(f.delay->getVoiceStateSize() % 16, 0);
        // Two tape channels of three rings each.
        EXPECT_EQ(AM_MemoryRecord::outstanding(), withObject + 6);
        DelayVoice* voice = f.delay->voice();
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(reinterpret_cast<void*>(voice), f.delay->voiceState);
        for (const TapeChannel& channel : voice->tapes) {
            // The buffer holds 131,072 entries, twice the ring length in use. The history ring
            // shows the same scheme in small: capacity 8, length 4, and a mask of capacity minus
            // 1, which wraps an index with a single AND and therefore needs a power of two.
            EXPECT_EQ(channel.tape.capacity(), 1 << 17); // "1/8 dot" at "Normal": 65,536 entries
            EXPECT_EQ(channel.history.capacity(), 8);
            EXPECT_EQ(channel.history.length(), 4);
            EXPECT_EQ(channel.history.mask(), 7u);
            EXPECT_EQ(channel.scope.capacity(), 1024);
        }
        EXPECT_EQ(voice->followers.inputClip.heldExcess(), 0.0f);

        // Setting the voices up again, or a reset, allocates nothing and keeps the voice.
        voice->tapes[0].tape.push(AM_Vec4{1, 2, 3, 4});
        f.delay->initVoicesAll();
        f.delay->resetVoicesAll();
        EXPECT_EQ(AM_MemoryRecord::outstanding(), withObject + 6);
        EXPECT_EQ(f.delay->voice(), voice);
        EXPECT_EQ(f.delay->voice(1), nullptr);
    }
    // The fixture's delay is gone by now. The rings are allocated apart from the voice memory, so
    // releasing the vectors alone would not bring the count back; the object has to free them.
    EXPECT_EQ(AM_MemoryRecord::outstanding(), before);
}

TEST(Delay, ResetClearsTheVoiceAndStartsItFromTheParameters) {
    DelayFixture f;
    f.engage();
    DelayVoice& voice = *f.delay->voice();
    // Each part of the voice is given a value it would not have after a reset: rings, write phase,
    // resamplers, filters, followers and smoothers. A part that the reset skipped would then show
    // up in the checks.
    voice.tapes[1].tape.push(AM_Vec4{1, 1, 1, 1});
    voice.tapes[0].history.push(AM_Vec4{1, 1, 1, 1});
    voice.tapes[0].scope.push(0.5f);
    voice.tapes[0].writePhase = 0.25;
    voice.resamplers.wetIn[0].input = AM_Vec4{1, 1, 1, 1};
    voice.filters.filterA.s1 = AM_Vec4{1, 1, 1, 1};
    voice.followers.input.process(1.0f);
    voice.followers.inputClip.setHoldLength(10);
    voice.followers.inputClip.process(4.0f, 1.0f);
    voice.smoothers.mute[1].state = 0.0;
    voice.firstBlock = false;
    // The reset places the taps from this length and does not replace it. With n = 1002 there are
    // 1000 usable steps, so 50 % lands at 1 + 500 = 501 and 0 % at 1, the smallest offset.
    voice.ringLength = 1002;
    voice.ramp(DelayRamp::Width).value = 0.3f;
    f.delay->currentKey = 72;
    f.store(DelayKey::Colour, 4.0f);
    f.store(DelayKey::Saturation, 80.0f);
    f.store(DelayKey::Bypass, 1.0f);
    f.store(DelayKey::TapLeft, 50.0f);
    f.store(DelayKey::TapRight, 0.0f);

    f.delay->resetVoices();

    EXPECT_EQ(voice.tapes[1].tape.read(0)[0], 0.0f);
    EXPECT_EQ(voice.tapes[0].history.read(0)[0], 0.0f);
    EXPECT_EQ(voice.tapes[0].history.length(), 4);
    EXPECT_EQ(voice.tapes[0].scope.read(0), 0.0f);
    EXPECT_EQ(voice.tapes[0].writePhase, 0.0);
    EXPECT_EQ(voice.resamplers.wetIn[0].input[0], 0.0f);
    EXPECT_EQ(voice.filters.filterA.s1[0], 0.0f);
    EXPECT_EQ(voice.followers.input.value(), 0.0f);
    EXPECT_EQ(voice.followers.inputClip.heldExcess(), 0.0f);
    // Both mute gains return to 1 although bypass is on; after a reset the transport state alone
    // carries the bypass.
    EXPECT_EQ(voice.smoothers.mute[0].state, 1.0);
    EXPECT_EQ(voice.smoothers.mute[1].state, 1.0);
    EXPECT_TRUE(voice.firstBlock);
    EXPECT_FALSE(voice.resetRequest.load());
    // A reset goes straight to Bypassed, while switching bypass on through setParameter starts
    // with FadingOut, as the next test shows.
    EXPECT_EQ(transportOf(voice), DelayTransport::Bypassed);
    // Colour 4 on the scale from 1 to 5 becomes (4 - 1) / 4 = 0.75.
    EXPECT_EQ(voice.colourPosition, 0.75f);
    EXPECT_FLOAT_EQ(voice.saturation, 0.8f);
    EXPECT_DOUBLE_EQ(voice.smoothers.tapOffsets[0].state, 1.0 + 500.0); // 1 + 50 % of (n - 2)
    EXPECT_DOUBLE_EQ(voice.smoothers.tapOffsets[1].state, 1.0);
    EXPECT_EQ(voice.ramp(DelayRamp::Width).value, 0.3f); // the ramps jump on the next block instead
    EXPECT_EQ(f.delay->currentKey.load(), 60);

    f.store(DelayKey::Bypass, 0.0f);
    f.delay->resetVoices();
    EXPECT_EQ(transportOf(voice), DelayTransport::Running);
}

// Panic and bypass do not silence or clear anything at once: setParameter only moves the transport
// to FadingOut, and the rest is left to the signal path. None of these switches may raise a reset
// request.
TEST(Delay, SwitchesActOnTheVoice) {
    struct Case {
        DelayKey key;
        float value;
        DelayTransport transport;
        bool resetRequest;
    };
    const Case cases[] = {
        {DelayKey::Panic, 1.0f, DelayTransport::FadingOut, false},
        {DelayKey::Panic, 0.6f, DelayTransport::FadingOut, false}, // rounded to 1
        {DelayKey::Panic, 0.4f, DelayTransport::Running, false},
        {DelayKey::Panic, 0.0f, DelayTransport::Running, false},
        {DelayKey::Bypass, 1.0f, DelayTransport::FadingOut, false},
        {DelayKey::Bypass, 0.0f, DelayTransport::Running, false},
        // The process function takes a new Quality itself, after fading the wet signal out.
        {DelayKey::Quality, 1.0f, DelayTransport::Running, false},
        {DelayKey::Quality, 0.0f, DelayTransport::Running, false},
        {DelayKey::Mix, 100.0f, DelayTransport::Running, false},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh voice, because a switch that was turned on leaves the transport
        // in FadingOut and the cases that expect Running would then fail.
        DelayFixture f;
        f.engage();
        DelayVoice& voice = *f.delay->voice();
        ASSERT_FALSE(voice.resetRequest.load());
        float value = c.value;
        f.delay->setParameter(localOf(c.key), value, 44100.0f);
        EXPECT_EQ(transportOf(voice), c.transport) << static_cast<int>(c.key) << " " << c.value;
        EXPECT_EQ(voice.resetRequest.load(), c.resetRequest) << static_cast<int>(c.key) << " " << c.value;
    }
    Wendelgram_Delay withoutVoices(nullptr);
    float on = 1.0f;
    // Without an engine or memory there is no voice to act on, so both a switch and an unknown
    // index must return without touching one.
    withoutVoices.setParameter(localOf(DelayKey::Panic), on, 0.0f);
    withoutVoices.setParameter(99, on, 0.0f);
}

TEST(Delay, HeldNotesStackForKeyControl) {
    DelayFixture f;
    Wendelgram_Delay& delay = *f.delay;
    // Before the voices are set up there is no room reserved: a note-on is dropped, never allocated.
    delay.handleEvent(0, 0, 60.0f, 100.0f, 0);
    EXPECT_EQ(delay.numHeldNotes(), 0);
    EXPECT_FALSE(delay.lastHeldNote().has_value());
    f.engage();

    delay.handleEvent(0, 0, 60.0f, 100.0f, 0);
    delay.handleEvent(0, 0, 64.4f, 1.0f, 0); // note and velocity are rounded
    delay.handleEvent(0, 0, 67.0f, 90.0f, 0);
    delay.handleEvent(2, 0, 50.0f, 90.0f, 0); // only note events count
    // The stack now reads 60, 64, 67: 64.4 was rounded to 64, and its velocity of 1 is enough to
    // count as held. The type-2 event left no trace.
    EXPECT_EQ(delay.numHeldNotes(), 3);
    EXPECT_EQ(delay.lastHeldNote(), 67);
    delay.handleEvent(0, 0, 67.0f, 0.4f, 0); // velocity 0: released
    EXPECT_EQ(delay.lastHeldNote(), 64);
    delay.handleEvent(0, 0, 60.0f, 0.0f, 0); // the order of the others is kept
    EXPECT_EQ(delay.lastHeldNote(), 64);
    delay.handleEvent(0, 0, 64.0f, 0.0f, 0);
    EXPECT_FALSE(delay.lastHeldNote().has_value());
    delay.handleEvent(0, 0, 61.0f, 0.0f, 0); // releasing a note not held changes nothing
    EXPECT_EQ(delay.numHeldNotes(), 0);

    // A 129th note replaces the 128th; releasing it removes it.
    for (int note = 0; note < 128; ++note)
        delay.handleEvent(0, 0, static_cast<float>(note), 100.0f, 0);
    EXPECT_EQ(delay.numHeldNotes(), 128);
    // The full stack ends in 127, and that top entry gives way to 200 while the count stays at
    // 128. The replaced note is forgotten: once 200 is released the top is 126, not 127. Notes
    // above 127 are stored as they come.
    delay.handleEvent(0, 0, 200.0f, 100.0f, 0);
    EXPECT_EQ(delay.numHeldNotes(), 128);
    EXPECT_EQ(delay.lastHeldNote(), 200);
    delay.handleEvent(0, 0, 200.0f, 0.0f, 0);
    EXPECT_EQ(delay.numHeldNotes(), 127);
    EXPECT_EQ(delay.lastHeldNote(), 126);

    // Changing "Key Control" returns the key to 60 even while notes are held.
    delay.currentKey = 126;
    float value = 1.0f;
    delay.setParameter(localOf(DelayKey::KeyControl), value, 0.0f);
    EXPECT_EQ(delay.currentKey.load(), 60);
    EXPECT_EQ(delay.numHeldNotes(), 127);
}

TEST(Delay, LegacyPresetsHaveTheirMixMovedOntoTheCurrentCurve) {
    // Mix m of an old preset meant the effective blend m; the current curve maps x to
    // 0.5 (2x)^1.414 below 0.5 (mirrored above), so the remapped value must come back to m through it.
    const auto currentCurve = [](double x) {
        return x < 0.5 ? 0.5 * std::pow(2 * x, 1.414) : 1 - 0.5 * std::pow(2 * (1 - x), 1.414);
    };
    struct Case {
        int32_t revision;
        bool remapped;
    };
    // Revisions 1 to 7615 are converted; 0 is left alone like the newer ones. For mixes up to one
    // half the conversion is the inverse curve, 0.5 (2m)^(1/1.414): a stored 25 % becomes about
    // 30.6 %, while 50 % and 100 % map to themselves and are still written once.
    const Case cases[] = {{0, false}, {1, true}, {5000, true}, {7615, true}, {7616, false}, {12092, false}};
    for (const Case& c : cases) {
        for (float mix : {10.0f, 25.0f, 50.0f, 80.0f, 100.0f}) {
            DelayFixture f;
            const int32_t index = f.engine.findParameterIndex(f.delay->moduleIndex, localOf(DelayKey::Mix));
            // Assigning the engine's value directly leaves the list of sets empty, so whatever
            // appears there later was written by the delay. The fixture is not engaged, which
            // shows that the conversion needs neither voice nor parameter block.
            f.engine.values[index] = mix;
            f.delay->receiveMessage(nullptr, kMessageReadingState, c.revision, nullptr);
            if (!c.remapped) {
                EXPECT_TRUE(f.engine.sets.empty()) << c.revision;
                continue;
            }
            ASSERT_EQ(f.engine.sets.size(), 1u) << c.revision;
            EXPECT_EQ(f.engine.sets[0].first, index);
            const double remapped = f.engine.sets[0].second / 100.0;
            EXPECT_NEAR(currentCurve(remapped), mix / 100.0, 2e-4) << c.revision << " " << mix;
            ASSERT_EQ(f.engine.callbacks.size(), 1u);
            EXPECT_EQ(f.engine.callbacks[0], std::make_pair(1, index)); // the host is told
        }
    }
}

TEST(Delay, ALockedMixKeepsItsValue) {
    DelayFixture f;
    f.engage();
    const int32_t index = f.engine.findParameterIndex(f.delay->moduleIndex, localOf(DelayKey::Mix));
    f.engine.values[index] = 25.0f;
    f.engine.params[index].flags |= kParamFlagLocked;
    // Revision 100 lies in the range that is converted, so only the lock keeps the 25 % from being
    // rewritten.
    f.delay->receiveMessage(nullptr, kMessageReadingState, 100, nullptr);
    EXPECT_TRUE(f.engine.sets.empty());

    Wendelgram_Delay alone(nullptr); // no engine: nothing to remap
    alone.receiveMessage(nullptr, kMessageReadingState, 100, nullptr);
}

TEST(Delay, SyncDisplayMarksSubdivisionsOfTheDelayLength) {
    DelayFixture f;
    Wendelgram_Delay& delay = *f.delay;
    const int32_t local = localOf(DelayKey::SyncDisplay);
    auto* block = static_cast<SyncDisplayBlock*>(delay.getParameterData(local));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->count, 0); // no delay length yet
    EXPECT_EQ(block->changed, 0);

    // A quarter-note delay: b = fraction / 0.25 must lie in (0.1, 1.5) with a weight above 0.
    delay.wholeNoteLength = 0.25f;
    delay.getParameterData(local);
    struct Mark {
        float b;
        int32_t index;
        float weight;
    };
    // Dividing by the delay length gives 1/32 at 0.125 and 1/4 at 1.0; 1/4 dotted would be 1.5 and
    // falls out. Weights rise from 0 at b = 0.1 to 1 at b = 0.2, so 0.125 gets 0.25 and 0.1875
    // gets 0.875. Marks come in table order, not by position, and a dotted value's index is its
    // plain value's plus 7.
    const Mark expected[] = {
        {0.125f, 0, 0.25f}, {0.25f, 1, 1.0f}, {0.1875f, 7, 0.875f}, {0.5f, 2, 1.0f},
        {0.375f, 8, 1.0f},  {1.0f, 3, 1.0f},  {0.75f, 9, 1.0f},
    };
    ASSERT_EQ(block->count, static_cast<int32_t>(std::size(expected)));
    EXPECT_EQ(block->changed, 1);
    for (int32_t i = 0; i < block->count; ++i) {
        const SyncMark& mark = block->marks[i];
        // The whole delay length sits at 0.9 of the width, which leaves room to its right for the
        // marks that are fading out beyond it.
        EXPECT_FLOAT_EQ(mark.position, expected[i].b * 0.9f) << i;
        EXPECT_EQ(mark.index, expected[i].index) << i;
        EXPECT_NEAR(mark.weight, expected[i].weight, 1e-5) << i;
        EXPECT_EQ(mark.half1, 0.5f);
        EXPECT_EQ(mark.half2, 0.5f);
    }

    // Rebuilt only when the length changes.
    block->changed = 0;
    // The flag is set by the delay and cleared by whoever reads the block, here the test. Asking
    // again with the same length must leave it cleared.
    delay.getParameterData(local);
    EXPECT_EQ(block->changed, 0);

    // Marks fade out between the whole length and 1.05 of it: the quarter at b = 1.025 has half weight.
    delay.wholeNoteLength = 0.25f / 1.025f;
    // The quarter now lies at 0.25 / (0.25 / 1.025) = 1.025, halfway through the fade: (1.05 -
    // 1.025) / 0.05 = 0.5.
    delay.getParameterData(local);
    EXPECT_EQ(block->changed, 1);
    bool found = false;
    for (int32_t i = 0; i < block->count; ++i) {
        if (block->marks[i].index != 3) continue;
        found = true;
        EXPECT_NEAR(block->marks[i].weight, 0.5f, 1e-4);
    }
    EXPECT_TRUE(found);

    // Losing the delay length empties this block, unlike the tap-snap block, which keeps its last
    // marks.
    delay.wholeNoteLength = 0.0f;
    delay.getParameterData(local);
    EXPECT_EQ(block->count, 0);
}

TEST(Delay, TapSnapMarksSubdivisionsWithinTheDelayLength) {
    DelayFixture f;
    Wendelgram_Delay& delay = *f.delay;
    const int32_t local = localOf(DelayKey::TapSnap);
    delay.wholeNoteLength = 0.25f;
    auto* block = static_cast<TapSnapBlock*>(delay.getParameterData(local));
    ASSERT_NE(block, nullptr);
    const std::pair<float, std::string> expected[] = {
        {0.125f, "1/32"},     {0.25f, "1/16"}, {0.1875f, "1/32 dot"}, {0.5f, "1/8"},
        {0.375f, "1/16 dot"}, {1.0f, "1/4"},   {0.75f, "1/8 dot"},
    };
    // Positions are the plain ratio to the delay length, without the 0.9 of the sync display,
    // because they stand for tap settings. The mark at 1.0 is included, and 1/4 dotted at 1.5 is
    // not.
    ASSERT_EQ(block->count, static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < block->count; ++i) {
        EXPECT_FLOAT_EQ(block->marks[i].position, expected[i].first) << i;
        EXPECT_EQ(std::string(block->marks[i].name), expected[i].second) << i;
    }

    // A whole-note delay: only subdivisions above a tenth of it.
    delay.wholeNoteLength = 1.0f;
    delay.getParameterData(local);
    ASSERT_EQ(block->count, 7); // 1/8 and longer; 1/32, 1/16, 1/32 dot and 1/16 dot lie at or below 0.1
    EXPECT_EQ(std::string(block->marks[0].name), "1/8");
    EXPECT_EQ(std::string(block->marks[6].name), "1/2 dot");
    // Without a delay length the block keeps what it had.
    delay.wholeNoteLength = 0.0f;
    delay.getParameterData(local);
    EXPECT_EQ(block->count, 7);
}

TEST(Delay, ScopesShowTheLevelOfTheLast512ScopeValues) {
    DelayFixture f;
    Wendelgram_Delay& delay = *f.delay;
    // Without a voice the graphs stay empty.
    auto* left = static_cast<ScopeGraph*>(delay.getParameterData(localOf(DelayKey::ScopeLeft)));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->graphs[0].numPoints, 0);

    f.engage();
    DelayVoice& voice = *delay.voice();
    // Newest value last: j places behind the newest is the value pushed j steps earlier.
    const float values[] = {0.001f, 1.0f, -0.5f, 4.0f, 0.0f, 0.125f};
    for (float v : values)
        voice.tapes[1].scope.push(v);
    // The value goes in twice because the newest one is never drawn: point 0 is fixed at the
    // bottom, and the check below reads point 1, the value before it.
    voice.tapes[0].scope.push(1.0f);
    voice.tapes[0].scope.push(1.0f);
    // The editor asks; until the audio thread's first copy the graphs stay empty, and they show the copy
    // the next blocks make.
    auto* right = static_cast<ScopeGraph*>(delay.getParameterData(localOf(DelayKey::ScopeRight)));
    EXPECT_EQ(right->graphs[0].enabled, 0);
    // The earlier request made a copy due, and passing the full frame count lets this one call
    // make it. The graph itself is only seen filled after the editor asks again.
    delay.publishScopes(voice, Wendelgram_Delay::kScopeCopyFrames);
    right = static_cast<ScopeGraph*>(delay.getParameterData(localOf(DelayKey::ScopeRight)));
    ASSERT_NE(right, nullptr);
    const Plot::StaticGraph<512>& graph = right->graphs[0];
    EXPECT_EQ(right->numGraphs, 1);
    EXPECT_EQ(graph.numPoints, 512);
    EXPECT_EQ(graph.drawStyle, 2);
    EXPECT_EQ(graph.colourIndex, 1);
    EXPECT_EQ(graph.enabled, 1);
    // y = (dB - 12) / 72 + 1 within 0 ... 1: +12 dB at the top, -60 dB at the bottom.
    const auto height = [](double s) {
        // For example, 1.0 is 0 dB and gives 1 - 12/72 = 0.833, -0.5 gives about 0.75 by its
        // magnitude, and 4.0 is just over +12 dB and is held to 1. A zero has a logarithm of minus
        // infinity, which the clamp turns into 0.
        return std::clamp((20 * std::log10(std::fabs(s)) - 12) / 72 + 1, 0.0, 1.0);
    };
    for (int j = 1; j < 6; ++j) {
        // Point 1 shows values[4], one place behind the newest, and point 5 shows values[0]. The x
        // steps are 1/512, so the last point would end at 511/512 if it were not set to 1.
        EXPECT_FLOAT_EQ(graph.points[j].x, j / 512.0f) << j;
        EXPECT_NEAR(graph.points[j].y, height(values[5 - j]), 1e-5) << j;
    }
    EXPECT_EQ(graph.points[6].y, 0.0f); // older values are silence
    EXPECT_EQ(graph.points[0].x, 0.0f);
    // Both end points lie on the bottom edge whatever the ring holds: the newest value, 0.125,
    // would otherwise stand at about 0.58 here.
    EXPECT_EQ(graph.points[0].y, 0.0f);
    EXPECT_EQ(graph.points[511].x, 1.0f);
    EXPECT_EQ(graph.points[511].y, 0.0f);

    // The left scope was not asked for after the copy, so its record was filled along with the
    // right one, and the pointer fetched before the voice existed still reaches it.
    EXPECT_EQ(left->graphs[0].colourIndex, 0);
    EXPECT_NEAR(left->graphs[0].points[1].y, 1.0 - 12.0 / 72.0, 1e-6);
    EXPECT_NE(left, right);
}

// Over silence the audio thread copies the rings all the time; a copy that shows nothing new must leave the
// records' versions alone, or every editor tick builds and draws both scopes again.
TEST(Delay, ScopeRecordsChangeVersionOnlyWhenWhatTheyShowChanged) {
    DelayFixture f;
    Wendelgram_Delay& delay = *f.delay;
    f.engage();
    DelayVoice& voice = *delay.voice();
    // Reading the version asks for both scopes, which also makes the next copy due. Only the left
    // record's number is returned, and a change in the right channel alone must move it too.
    const auto version = [&delay] {
        delay.getParameterData(localOf(DelayKey::ScopeRight));
        return static_cast<ScopeGraph*>(delay.getParameterData(localOf(DelayKey::ScopeLeft)))->version;
    };
    const auto copy = [&delay, &voice] { delay.publishScopes(voice, Wendelgram_Delay::kScopeCopyFrames); };
    const auto before = version();
    copy(); // the first copy after the editor asked shows the scopes, silent as they are
    const auto shown = version();
    EXPECT_NE(shown, before);
    // The limit is -60 dB and includes it: 0.0009 is about -60.9 dB and changes nothing, while
    // 0.001 counts although it sits at the very bottom of the plot. The cases share one voice and
    // compare with the version before them, so their order matters.
    const struct {
        const char* what;
        float left, right;
        bool changes;
    } cases[] = {
        {"the same silence again", 0.0f, 0.0f, false},
        {"values below -60 dB only", 0.0009f, -0.0005f, false},
        {"a value at -60 dB in the left channel", 0.001f, 0.0f, true},
        {"a louder value in the right channel", 0.0f, 0.5f, true},
        {"nothing new since", 0.0f, 0.0f, false},
    };
    auto last = shown;
    for (const auto& c : cases) {
        // Cases with two zeros push nothing, so the copy finds exactly the rings of the round
        // before.
        if (c.left != 0.0f || c.right != 0.0f) {
            voice.tapes[0].scope.push(c.left);
            voice.tapes[1].scope.push(c.right);
        }
        copy();
        const auto now = version();
        EXPECT_EQ(now != last, c.changes) << c.what;
        last = now;
    }
}

TEST(Delay, ScopeConfigurationIsTheUnitSquare) {
    Wendelgram_Delay delay(nullptr);
    auto* config = static_cast<ScopeConfigBlock*>(delay.getParameterData(localOf(DelayKey::ScopeConfig)));
    ASSERT_NE(config, nullptr);
    // The block is written anew on each request, so a value changed by its reader is back at 1
    // after the next call.
    config->values[1] = 7.0f;
    delay.getParameterData(localOf(DelayKey::ScopeConfig));
    const float expected[6] = {0, 1, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(config->values[i], expected[i]) << i;
    for (DelayKey key : {DelayKey::Mix, DelayKey::TimeMeter, DelayKey::Quality})
        EXPECT_EQ(delay.getParameterData(localOf(key)), nullptr);
    EXPECT_EQ(delay.getParameterData(-3), nullptr);
}

TEST(Delay, OversamplingFactorAndItsLatency) {
    struct Case {
        int32_t quality;
        float rate;
        int32_t factor;
        int32_t latency;
    };
    // Oversampling by 2 needs a quality of 1 or more and a rate below a limit that lies above 80
    // kHz and no higher than 88.2 kHz. Qualities outside the list act like the nearest end: 5
    // oversamples as 1 does, and -1 does not, like 0.
    const Case cases[] = {
        {0, 44100.0f, 1, 0}, {1, 44100.0f, 2, 3},  {1, 48000.0f, 2, 3},  {1, 80000.0f, 2, 3},
        {1, 88200.0f, 1, 0}, {1, 96000.0f, 1, 0},  {1, 192000.0f, 1, 0}, {0, 192000.0f, 1, 0},
        {5, 44100.0f, 2, 3}, {-1, 44100.0f, 1, 0},
    };
    for (const Case& c : cases) {
        const int32_t factor = Wendelgram_Delay::oversamplingFactor(c.quality, c.rate);
        EXPECT_EQ(factor, c.factor) << c.quality << " " << c.rate;
        EXPECT_EQ(Wendelgram_Delay::resamplingLatency(factor), c.latency) << c.quality << " " << c.rate;
    }
    // A factor of 4 does not occur in the table above, so it is passed directly: latency grows by
    // 3 samples for each doubling, 0, 3 and 6.
    EXPECT_EQ(Wendelgram_Delay::resamplingLatency(4), 6);
}
