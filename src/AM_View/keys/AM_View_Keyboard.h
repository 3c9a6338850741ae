#pragma once

#include <array>
#include <cstdint>

#include "AM_View/keys/AM_View_KeyControl.h"

// The control of type "Keyboard": a piano keyboard of 61 keys, notes 36 to 96, laid out over its bounds.
// A click plays the key under it with a velocity from the click's height (127 at the top, 1 at the bottom;
// black keys measure over their own height), ending a note the keyboard left sounding first; a click on a
// key the engine holds releases that key instead. Releasing the mouse ends nothing: the note sounds until
// the next click. The engine's held keys are drawn with the semitone graphics, and the key "KeyMeter"
// reports gets a thick bottom outline.
//
// Colours: "Background" (fills the bounds), "Border" (the key outlines), "Value" (unused).
// [GUI thread] for everything.
class AM_View_Keyboard : public AM_View_KeyControl {
public:
    static constexpr int32_t kNumKeys = 61;
    static constexpr int32_t kNumColours = 3;
    // The edit menu's "vertical" item: it exists and has no effect.
    static constexpr int32_t kVerticalCommand = 5;

    AM_View_Keyboard(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Keyboard"; }
    // Plays the key under the point; answers false, so no drag follows.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // The second press of a double click is a further click at the same point.
    void doubleClick(AM_Point point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // Background, key outlines, held keys and the overlay graphic.
    void draw(AM_Context* context) override;
    void boundsChanged() override { layOut(); }

    // The note and velocity a click at `point` plays; false (nothing to play) when the keys have no width.
    bool noteAtPoint(AM_Point point, int32_t& note, float& velocity) const;
    float getWhiteKeyWidth() const { return whiteKeyWidth; }
    float getOctaveWidth() const { return octaveWidth; }
    float getBlackKeyHeight() const { return blackKeyHeight; }
    float getKeyLeft(int32_t semitone) const { return keyLeft[static_cast<std::size_t>(semitone)]; }

private:
    void layOut();
    void drawOutlines(AM_Context* context);
    void drawHeldKeys(AM_Context* context);

    int32_t whiteKeyCount = 0;
    int32_t blackKeyCount = 0;
    int32_t octaveCount = 0;
    float whiteKeyWidth = 0;
    float octaveWidth = 0;
    float blackKeyWidth = 0;
    float blackKeyHeight = 0;
    std::array<float, 12> keyLeft{};
};
