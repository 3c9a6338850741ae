#pragma once

#include <array>
#include <cstdint>

#include "AM_View/keys/AM_View_KeyControl.h"

// The control of type "KeyboardV2": a keyboard laid out from the skin's graphics that also edits a scale.
// The white-key width is the width of "key_wp" scaled to the control's height, the number of keys follows
// from the width of "KeyboardBackground" (whole octaves plus the top C), the black keys' width from
// "key_csp" and their centres from the properties "cs_pos_norm" ... "as_pos_norm".
//
// Playing: a press plays the key under it with a velocity from 1 at the top to 127 at the bottom (black
// keys measure over their own height); dragging plays each key the pointer crosses; in mode 1
// ("NoteOffOnMouseUp", the default) the release ends the note, in mode 0 the next press does. Held keys
// are drawn faded by the velocity reported for them as far as "velocityEffectOnAlpha" says.
//
// The scale: with a parameter on "QuantizeBits" (a 12-bit mask, bit 0 = C) round markers on the lowest
// octave show the mask; a click on a marker toggles its semitone, a right click offers fifteen named
// scales built on that key and "Clear". Colour "Quantize" paints the markers (opaque red without it).
//
// Notes never pass 127, however wide the background. [GUI thread] for everything.
class AM_View_KeyboardV2 : public AM_View_KeyControl {
public:
    static constexpr int32_t kQuantizePort = 5;
    static constexpr int32_t kNumColours = 4;
    static constexpr int32_t kScaleCommand = 5;
    static constexpr int32_t kClearIndex = 100;
    static constexpr int32_t kNoteOffIndex = 2;
    static constexpr int32_t kNumScales = 15;
    static constexpr uint32_t kRightButton = 4;

    struct Scale {
        const char* name;
        const char* pattern;
    };
    // The named scales: "H" a half step, "W" a whole step, a digit multiplies the step that follows.
    static const Scale kScales[kNumScales];
    // The mask of scale `pattern` built on semitone `root`. A step that would pass the octave marks
    // nothing.
    static int32_t scaleMask(const char* pattern, int32_t root);

    AM_View_KeyboardV2(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "KeyboardV2"; }
    // A parameter on "QuantizeBits" turns the markers on for good.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // As the first keyboard; a reported velocity also sets its note's fade, and "QuantizeBits" the mask.
    void setParameterValue(int32_t port, const float* value) override;
    // A marker: toggles it, or (right button) opens the scale menu. Otherwise plays the key and answers
    // true, so drags and the release follow.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    // Inside the control's width: when the key under the pointer changes, ends the note and plays it.
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    // In mode 1 ends the note; then the release point is handled as a drag.
    void mouseUp(AM_Point point) override;
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void draw(AM_Context* context) override;
    void boundsChanged() override { updateGeometry(); }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base lines, then "controlMode" and (when set) "RelHeightSeparation".
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* text) override;

    // The note under `point`, at most 127; -1 while the keys have no width.
    int32_t noteAtPoint(AM_Point point) const;
    // The velocity of `point` on `note`: 1 at the top, 127 at the bottom.
    float velocityAt(AM_Point point, int32_t note) const;
    int32_t getKeyCount() const { return keyCount; }
    int32_t getQuantizeMask() const { return quantizeMask; }
    int32_t getControlMode() const { return controlMode; }
    float getNoteAlpha(int32_t note) const { return noteAlpha[static_cast<std::size_t>(note & 127)]; }
    const AM_Rect& getMarkerRect(int32_t k) const { return markerRects[static_cast<std::size_t>(k)]; }

protected:
    void meterVelocityChanged() override { setNoteAlpha(meterKey, meterVelocity); }

private:
    void updateGeometry();
    void setNoteAlpha(float note, float velocity);
    int32_t markerAt(AM_Point point) const;
    bool openScaleMenu(AM_Point point);
    void playDragged(AM_Point point);
    void drawKey(AM_Context* context, int32_t note, const KeyMask& held, const float rgba[4]);
    void drawTopKey(AM_Context* context, const KeyMask& held);
    float fadeOf(int32_t note) const;

    KeyMask allKeys{};
    float relHeightSeparation = 0;
    float keyScale = 1;
    int32_t graphicWhiteKeys = 0;
    int32_t keyCount = 61;
    float whiteKeyWidth = 0;
    float octaveWidth = 0;
    float blackKeyWidth = 0;
    float blackKeyHeight = 0;
    std::array<float, 12> keyLeft{};
    std::array<float, 5> blackKeyCentre{0.13f, 0.3f, 0.55f, 0.71f, 0.87f};
    int32_t controlMode = 1;
    std::array<float, 128> noteAlpha{};
    float velocityEffectOnAlpha = 0;
    bool quantizeConnected = false;
    int32_t quantizeMask = 4085;
    std::array<AM_Rect, 12> markerRects{};
    int32_t selectedMarker = -1;
};
