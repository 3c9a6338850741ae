/*
 * Counts note-offs that arrive under a held pedal instead of passing them on, and sends them later
 * as ordinary note-offs. receiveEvent forwards an event unchanged or hands it to holdLogic or
 * simpleLogic. Both share the pedal state and the heldOffs counts, which releaseChannel and
 * releaseNote turn back into events; only holdLogic also tracks which notes are sounding.
 */
#include "ObjectLibrary/AM_MIDI_Hold.h"

#include <cmath>
#include <iterator>

#include "AudioModulesFrame/midi/AM_MidiEvent.h"

namespace {

constexpr int32_t kMaxGateIndex = 15;
constexpr float kPedalDown = 64.0f;

constexpr AM_Name32 kGateNames[] = {"rest", "gate", "tie"};

// The range 0 to 2 indexes kGateNames, so the default of 1 reads as "gate".
ParamInfo gateInfo(const char* shortName, const char* longName) {
    ParamInfo info(shortName, longName, ParamKind::Integer, 0.0f, 2.0f, 1.0f);
    info.flags = kParamFlagAutomatable;
    return info;
}

} // namespace

AM_MIDI_Hold::AM_MIDI_Hold(AM_IAudioEngine* owner, const char* objectName)
    : AM_AudioObject(owner, objectName), gates{gateInfo("GT01", "Gate 01"), gateInfo("GT02", "Gate 02")} {
    flags |= kTypeAudioModulator | kFlagTakesMidi;
    numParameters = kNumGates;
}

ParamInfo* AM_MIDI_Hold::getParameterInfo(int32_t local) {
    return local >= 0 && local < kNumGates ? &gates[local] : nullptr;
}

int32_t AM_MIDI_Hold::getValueStrings(int32_t local, const AM_Name32** list) {
    if (local < 0 || local > kMaxGateIndex) return 0;
    *list = kGateNames;
    return static_cast<int32_t>(std::size(kGateNames));
}

void AM_MIDI_Hold::receiveEvent(int32_t type, int32_t id, float field1, float field2, int32_t offset) {
    // The id serves as the channel index into the per-channel arrays, so a value outside 0 to 15
    // must not get past this test.
    if (passThrough != 0 || id < 0 || id >= kChannels) {
        forwardEvent(type, id, field1, field2, offset);
        return;
    }
    if (holdMode != 0)
        holdLogic(type, id, field1, field2, offset);
    else
        simpleLogic(type, id, field1, field2, offset);
}

void AM_MIDI_Hold::holdLogic(int32_t type, int32_t channel, float field1, float field2, int32_t offset) {
    const auto note = static_cast<int32_t>(std::lround(field1));
    const bool validNote = note >= 0 && note < kNotes;
    if (type == kEventNote && validNote) {
        if (field2 > 0.0f) {
            // Marking the note as sounding makes a pedal release skip it, so its held note-offs
            // wait for its own note-off.
            noteOn[channel][note] = 1;
            forwardEvent(type, channel, field1, field2, offset);
            return;
        }
        noteOn[channel][note] = 0;
        if (sustain[channel] != 0) {
            ++heldOffs[channel][note];
            return;
        }
        // The extra one is the note-off that just arrived. With pedal down, note 60 on, off, on,
        // pedal up, off: the first off raises the count to 1, the pedal release skips the sounding
        // note, and the last off sends 1 + 1 = 2.
        releaseNote(channel, note, heldOffs[channel][note] + 1, offset);
        heldOffs[channel][note] = 0;
        return;
    }
    if (type == kEventSustain) {
        if (field2 >= kPedalDown) {
            sustain[channel] = 1;
            return;
        }
        sustain[channel] = 0;
        forwardEvent(kEventSustainReleased, channel, 0.0f, 0.0f, offset);
        releaseChannel(channel, true, offset);
        forwardEvent(kEventHeldNoteOffsDone, channel, 0.0f, 0.0f, offset);
        return;
    }
    if (type == kEventAllNotesOff) releaseChannel(channel, false, offset);
    forwardEvent(type, channel, field1, field2, offset);
}

void AM_MIDI_Hold::simpleLogic(int32_t type, int32_t channel, float field1, float field2, int32_t offset) {
    if (type == kEventSustain) {
        // Pedal events stop here; later objects see only the note-offs released, even for a note
        // that was replayed and still sounds.
        sustain[channel] = field2 >= kPedalDown ? 1 : 0;
        if (sustain[channel] == 0) releaseChannel(channel, false, offset);
        return;
    }
    if (type == kEventAllNotesOff) releaseChannel(channel, false, offset);
    const auto note = static_cast<int32_t>(std::lround(field1));
    if (type == kEventNote && !(field2 > 0.0f) && sustain[channel] != 0 && note >= 0 && note < kNotes) {
        ++heldOffs[channel][note];
        return;
    }
    forwardEvent(type, channel, field1, field2, offset);
}

void AM_MIDI_Hold::releaseNote(int32_t channel, int32_t note, int32_t count, int32_t offset) {
    for (int32_t i = 0; i < count; ++i)
        forwardEvent(kEventNote, channel, static_cast<float>(note), 0.0f, offset);
}

void AM_MIDI_Hold::releaseChannel(int32_t channel, bool silentOnly, int32_t offset) {
    for (int32_t note = 0; note < kNotes; ++note) {
        // A skipped note keeps its count for holdLogic to send later.
        if (silentOnly && noteOn[channel][note] != 0) continue;
        releaseNote(channel, note, heldOffs[channel][note], offset);
        heldOffs[channel][note] = 0;
    }
}
