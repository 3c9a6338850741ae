#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_Types.h"

// The sustain pedal for the objects after it in the MIDI chain: while the pedal is down, note-offs are held
// back and released when it comes up. With the hold logic (holdMode, the product's choice) a note that is
// played again while held keeps its held note-offs until its own note-off, and the release is framed by a
// "sustain released" event (type 9) and an "end of released note-offs" event (type 10); the simple logic
// only holds and releases. Two gate parameters "GT01" and "GT02" ("rest", "gate", "tie") are declared for
// the editor. Pedal state survives between blocks. [audio thread] through the MIDI chain.
class AM_MIDI_Hold : public AM_AudioObject {
public:
    static constexpr int32_t kChannels = 16;
    static constexpr int32_t kNotes = 128;
    static constexpr int32_t kNumGates = 2;

    explicit AM_MIDI_Hold(AM_IAudioEngine* owner, const char* objectName = "Hold: MIDI Hold");

    int32_t getVoiceStateSize() override { return 1; }
    int32_t getDataSize() override { return 1; }
    ParamInfo* getParameterInfo(int32_t local) override;
    // "rest", "gate" and "tie" for any gate index up to 15.
    int32_t getValueStrings(int32_t local, const AM_Name32** list) override;
    // Decides what the objects after the hold receive (see the class comment).
    void receiveEvent(int32_t type, int32_t id, float field1, float field2, int32_t offset) override;

    uint8_t sustain[kChannels] = {};
    int32_t heldOffs[kChannels][kNotes] = {};
    int32_t noteOn[kChannels][kNotes] = {};
    uint8_t holdMode = 0;
    uint8_t passThrough = 0;

private:
    void holdLogic(int32_t type, int32_t channel, float field1, float field2, int32_t offset);
    void simpleLogic(int32_t type, int32_t channel, float field1, float field2, int32_t offset);
    // Forwards `count` note-offs of `note` on `channel`.
    void releaseNote(int32_t channel, int32_t note, int32_t count, int32_t offset);
    // Forwards every held note-off of the channel (only those of silent notes when `silentOnly`).
    void releaseChannel(int32_t channel, bool silentOnly, int32_t offset);

    ParamInfo gates[kNumGates];
};
