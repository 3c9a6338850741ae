/*
 * Drives a sustain-pedal hold with short scripts and compares what comes out behind it. The play
 * function turns each word of a script into an event for the hold, and a Listener linked in as the
 * next object of the chain writes down each event it receives as a short text. Expected and
 * received lists are compared whole, so order, repeats and surplus events all count. The tests
 * cover both hold logics, the pass-through switch, the separate pedal of each channel and the
 * declared parameters.
 */
#include "ObjectLibrary/AM_MIDI_Hold.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_EventChain.h"
#include "AudioModulesFrame/midi/AM_MidiEvent.h"

namespace {

// What the objects after the hold receive, as short texts: "on60", "off60", "sus-", "rel", "end", "all".
class Listener : public AM_MidiEventChain {
public:
    void handleEvent(int32_t type, int32_t, float field1, float field2, int32_t) override {
        const int32_t note = static_cast<int32_t>(field1);
        switch (type) {
        case kEventNote:
            // A note-off arrives as a note event with velocity 0, so the second field alone
            // decides between "on" and "off".
            seen.push_back((field2 > 0.0f ? "on" : "off") + std::to_string(note));
            return;
        case kEventSustainReleased:
            seen.push_back("rel");
            return;
        case kEventHeldNoteOffsDone:
            seen.push_back("end");
            return;
        case kEventAllNotesOff:
            seen.push_back("all");
            return;
        case kEventSustain:
            // Pedal values from 64 up count as down: the 127 sent by "down" gives "sus+", the 0
            // sent by "up" gives "sus-".
            seen.push_back(field2 >= 64.0f ? "sus+" : "sus-");
            return;
        default:
            // Types without a text of their own are kept by number, so an unexpected event shows
            // up in the comparison instead of vanishing.
            seen.push_back("type" + std::to_string(type));
        }
    }
    std::vector<std::string> seen;
};

// Plays a script of "down", "up", "on<n>", "off<n>", "all", "cc" through the hold.
void play(AM_MIDI_Hold& hold, const std::vector<std::string>& script) {
    for (const std::string& step : script) {
        // For the pedal the first field is the controller number 64 and the second its position.
        // The channel is 0 in everything play sends.
        if (step == "down") hold.receiveEvent(kEventSustain, 0, 64.0f, 127.0f, 0);
        if (step == "up") hold.receiveEvent(kEventSustain, 0, 64.0f, 0.0f, 0);
        if (step == "all") hold.receiveEvent(kEventAllNotesOff, 0, 123.0f, 0.0f, 0);
        if (step == "cc") hold.receiveEvent(kEventController, 0, 7.0f, 0.5f, 0);
        // Calling rfind with position 0 tests only the start of the word: "on60" becomes note 60
        // with velocity 100, and "off60" does not match because it starts differently.
        if (step.rfind("on", 0) == 0) hold.receiveEvent(kEventNote, 0, std::stof(step.substr(2)), 100.0f, 0);
        if (step.rfind("off", 0) == 0) hold.receiveEvent(kEventNote, 0, std::stof(step.substr(3)), 0.0f, 0);
    }
}

using HoldSteps = std::vector<std::string>;

} // namespace

// In the first case both note-offs are held while the pedal is down and come out together between
// "rel" and "end". In the second, note 60 has been struck again when the pedal rises, so nothing
// stands between the markers; its own note-off then brings the held one along, giving "off60"
// twice. With "all", the held note-off of 60 comes first and without markers, while 62, which had
// no note-off, gets none.
TEST(MIDI_Hold, TheHoldLogicReleasesHeldNoteOffsOfSilentNotesBetweenItsMarkers) {
    const struct {
        const char* name;
        HoldSteps script;
        HoldSteps seen;
    } cases[] = {
        {"two notes held and released",
         {"down", "on60", "off60", "on60", "off60", "up"},
         {"on60", "on60", "rel", "off60", "off60", "end"}},
        {"a sounding note keeps its held note-off until its own",
         {"down", "on60", "off60", "on60", "up", "off60"},
         {"on60", "on60", "rel", "end", "off60", "off60"}},
        {"without the pedal nothing is held", {"on60", "off60"}, {"on60", "off60"}},
        {"all notes off releases everything held, then passes",
         {"down", "on60", "off60", "on62", "all"},
         {"on60", "on62", "off60", "all"}},
        {"other events pass", {"down", "cc"}, {"type1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AM_MIDI_Hold hold(nullptr);
        // Mode 1 selects the logic with markers. The test of the simple logic leaves this field as
        // constructed.
        hold.holdMode = 1;
        Listener after;
        // The qualified name picks the link of the MIDI event chain, the one through which the
        // hold passes events on.
        hold.AM_MidiEventChain::next = &after;
        play(hold, c.script);
        EXPECT_EQ(after.seen, c.seen);
    }
}

// Here a rising pedal sends each held note-off even if the note was struck again: the second case
// ends with one "off60", where the logic with markers would keep it back.
TEST(MIDI_Hold, TheSimpleLogicHoldsAndReleasesWithoutMarkers) {
    const struct {
        const char* name;
        HoldSteps script;
        HoldSteps seen;
    } cases[] = {
        {"released when the pedal comes up",
         {"down", "on60", "off60", "on60", "off60", "up"},
         {"on60", "on60", "off60", "off60"}},
        {"a sounding note is released too",
         {"down", "on60", "off60", "on60", "up"},
         {"on60", "on60", "off60"}},
        {"all notes off releases and passes", {"down", "on60", "off60", "all"}, {"on60", "off60", "all"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AM_MIDI_Hold hold(nullptr);
        Listener after;
        hold.AM_MidiEventChain::next = &after;
        play(hold, c.script);
        EXPECT_EQ(after.seen, c.seen);
    }
}

TEST(MIDI_Hold, PassThroughForwardsEverythingAndThePedalStaysPerChannel) {
    AM_MIDI_Hold hold(nullptr);
    hold.holdMode = 1;
    Listener after;
    hold.AM_MidiEventChain::next = &after;
    hold.passThrough = 1;
    play(hold, {"down", "on60", "off60"});
    // The pedal event itself comes through as "sus+" only in pass-through; while the hold is at
    // work it swallows the pedal.
    EXPECT_EQ(after.seen, (HoldSteps{"sus+", "on60", "off60"}));

    hold.passThrough = 0;
    after.seen.clear();
    // The pedal is pressed again because the hold should take this event itself. It sends nothing
    // on, so the list stays empty until the note-off on channel 1.
    play(hold, {"down"});
    hold.receiveEvent(kEventNote, 1, 60.0f, 0.0f, 0);
    EXPECT_EQ(after.seen, HoldSteps{"off60"}) << "channel 1 has no pedal down";
    EXPECT_EQ(hold.sustain[0], 1);
}

TEST(MIDI_Hold, DeclaresTwoGatesWithTheirTexts) {
    AM_MIDI_Hold hold(nullptr);
    EXPECT_STREQ(hold.name, "Hold: MIDI Hold");
    EXPECT_NE(hold.flags & kFlagTakesMidi, 0);
    ASSERT_EQ(hold.numParameters, 2);
    EXPECT_STREQ(hold.getParameterInfo(0)->shortName, "GT01");
    EXPECT_STREQ(hold.getParameterInfo(1)->longName, "Gate 02");
    EXPECT_EQ(hold.getParameterInfo(1)->defaultValue, 1.0f);
    EXPECT_EQ(hold.getParameterInfo(2), nullptr);
    const AM_Name32* texts = nullptr;
    // Value texts are answered for more indexes than there are parameters: 15 still gives three,
    // 16 is the first without any, though only 0 and 1 have a parameter info.
    EXPECT_EQ(hold.getValueStrings(15, &texts), 3);
    EXPECT_STREQ(texts[2].text, "tie");
    EXPECT_EQ(hold.getValueStrings(16, &texts), 0);
    EXPECT_EQ(hold.getParameterPointer(0), nullptr);
}
