#pragma once

#include <array>
#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// What the two on-screen keyboards share: their first five ports, the note protocol by which they play
// and the timer that follows the engine's held keys and meters.
//
// Ports: "KeyMeter" (meter: the note the engine reports as current), "VelMeter" (meter: its velocity),
// "InternalKey" (stepped: the note the keyboard writes), "InternalVel" (stepped: the velocity written after
// the note; 0 ends the note) and "KeyPressed" (16 bytes: note n is held when bit n mod 8 of byte n div 8 is
// set). The engine turns a velocity above 0 into a note-on of the note last written and 0 into its
// note-off; the keyboard itself produces no MIDI.
//
// The graphics of both keyboards, in slot order: "KeyboardBackground", "KeyboardValue", "KeyboardHandle",
// "key_wp" (the held top key) and the held-key graphics of the twelve semitones "key_cp" ... "key_hp".
//
// [GUI thread] for everything.
class AM_View_KeyControl : public AM_ViewControl {
public:
    static constexpr int32_t kKeyMeterPort = 0;
    static constexpr int32_t kVelMeterPort = 1;
    static constexpr int32_t kNotePort = 2;
    static constexpr int32_t kVelocityPort = 3;
    static constexpr int32_t kPressedPort = 4;
    static constexpr int32_t kNumCommonPorts = 5;
    static constexpr int32_t kMaskBytes = 16;
    static constexpr int32_t kFirstNote = 36;
    static constexpr int32_t kNumGraphics = 16;
    static constexpr int32_t kBackgroundGraphic = 0;
    static constexpr int32_t kValueGraphic = 1;
    static constexpr int32_t kTopKeyGraphic = 3;
    static constexpr int32_t kFirstSemitoneGraphic = 4;
    // The names of those graphics, in slot order, for `setup`.
    static const AM_Name32 kGraphicNames[kNumGraphics];

    // The semitone of the white keys C ... B, and whether a semitone is a black key.
    static constexpr int32_t kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr bool kBlackSemitone[12] = {false, true,  false, true,  false, false,
                                                true,  false, true,  false, true,  false};
    // The white-key index of each semitone (a black key has the index of the white key before it).
    static constexpr int32_t kWhiteIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

    AM_View_KeyControl(AM_ViewControlHost* host, const AM_Rect& bounds);

    // The keyboard's value is the note it last wrote.
    float* getValuePointer(int32_t) override { return &noteValue; }
    // Ports 0 to 3 store their value (a value that is not finite changes nothing); then the base.
    void setParameterValue(int32_t port, const float* value) override;
    // The wheel has no effect on a keyboard.
    void mouseWheel(int32_t, float) override {}
    // While visible: the meters and the held keys from the engine; a change redraws. A hidden keyboard
    // reads nothing, so its first visible tick picks every change up.
    void timer() override;

    bool isHeld(int32_t note) const { return isBitSet(pressedKeys, note); }
    float getMeterKey() const { return meterKey; }
    float getMeterVelocity() const { return meterVelocity; }
    float getNoteValue() const { return noteValue; }
    float getVelocityValue() const { return velocityValue; }

protected:
    using KeyMask = std::array<uint8_t, kMaskBytes>;
    static bool isBitSet(const KeyMask& mask, int32_t note);
    // The graphic of semitone `k`'s held key, or null.
    AM_Graphic* semitoneGraphic(int32_t k) const { return getGraphic(kFirstSemitoneGraphic + k); }
    // Draws graphic slot `slot` over the bounds when it is set.
    void drawOverBounds(AM_Context* context, int32_t slot);
    // A note of the keyboard that is sounding is ended first: (its note, 0).
    void endSoundingNote();
    // Writes the note, then its velocity.
    void writeNote(int32_t note, float velocity);
    // Overridden by a keyboard that keeps more per reported velocity.
    virtual void meterVelocityChanged() {}

    float meterKey = 60;
    float meterVelocity = 64;
    float noteValue = 0;
    float velocityValue = 0;
    KeyMask pressedKeys{};

private:
    bool pollMeter(int32_t port, float& field);
    bool pollPressedKeys();
};
