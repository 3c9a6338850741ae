#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "MultiKnob": one knob face with three values. The main value ("Value") is turned by a
// vertical drag in the knob's middle, two side values ("Aux1" left, "Aux2" right) by drags at its edges;
// each value may have a list parameter ("Menu", "Menu1", "Menu2") whose value names the knob shows and
// offers in a popup. The side values are drawn as arcs around the face in the colours "positive" and
// "negative"; the names of Menu1 and Menu2 stand side by side near the bottom in the colour "label".
//
// Zones: in the bottom 12 pixels the left and right halves are the side zones and a click there counts as
// a context click; elsewhere the outer quarters are. A context click on a zone without a list offers MIDI
// learn for the zone's parameter (the control base's learn commands), on a zone with a list the list's
// names. A plain click drags the zone's value (fine with Shift, 0.01 per pixel; else 0.5 x the sensitivity
// of the main range per pixel), Ctrl resets it to its default. Values land on multiples of 0.01.
//
// The knob is inactive (no drag, no wheel, "..." in its label) while the main list shows "none".
// Threads: [GUI thread] for everything.
class AM_View_MultiKnob : public AM_ViewControl {
public:
    static constexpr int32_t kValuePort = 0;
    static constexpr int32_t kAux1Port = 2;
    static constexpr int32_t kAux2Port = 4;
    static constexpr int32_t kNumPorts = 6;
    // The command of a list entry (its index in the high 16 bits) in the knob's popup, and of the edit
    // menu's "touchSelect" (with 1).
    static constexpr int32_t kEntryCommand = 5;
    // The strip along the bottom whose side zones are halves and whose clicks are context clicks.
    static constexpr float kBottomStrip = 12;

    AM_View_MultiKnob(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "MultiKnob"; }
    // Copies range, default and value of the parameter into the port's slot; port 0 sets the sensitivity,
    // a list port builds its value names.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    void setParameterValue(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // `kind` carries the modifiers, `delta` the notches.
    void mouseWheel(int32_t kind, float delta) override;
    // The main value back to its default.
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // Popup command 5 with n: entry n of the edited zone's list; edit-menu 5 with 1: "touchSelect".
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    // The first child is the label: it shows the main list's current name, "..." while inactive.
    void addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) override;
    void draw(AM_Context* context) override;
    // The base's lines, then "touchSelect" (when off), "TextAlignment", "TextVAlignment", "TextSize" and
    // "TextVOffset", always.
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* text) override;

    // The value port of the zone under `point` (kValuePort, kAux1Port or kAux2Port); `context` tells
    // whether the point lies in the bottom strip.
    int32_t zoneAt(AM_Point point, bool& context) const;
    // The port's value in the control's position space (the parameter's range).
    float getPortValue(int32_t port) const { return slots[static_cast<std::size_t>(port)].value; }
    float getSensitivity() const { return sensitivity; }
    bool isActive() const { return active; }
    bool isDragging() const { return dragging; }
    bool getTouchSelect() const { return touchSelect; }
    float getTextSize() const { return textSize; }
    // The current name of the list of value port `valuePort`, "" without one.
    const char* getCurrentName(int32_t valuePort) const;

private:
    struct Slot {
        float minimum = 0;
        float maximum = 0;
        float defaultValue = 0;
        float value = 0;
    };

    ParamInfo* parameterOf(int32_t port) const;
    std::vector<AM_Name32>& namesOf(int32_t listPort);
    const std::vector<AM_Name32>& namesOf(int32_t listPort) const;
    void startDrag(int32_t zone, AM_Point point, bool fine);
    void evaluateDrag(AM_Point point);
    void setZoneValue(int32_t port, float value);
    bool openLearnMenu(AM_Point point, int32_t zone);
    bool openListMenu(AM_Point point, int32_t zone);
    void showNameInLabel();
    void drawSideArc(AM_Context* context, int32_t port, bool right);
    void drawMenuNames(AM_Context* context);

    std::array<Slot, kNumPorts> slots;
    std::array<std::vector<AM_Name32>, 3> names; // of the list ports 1, 3 and 5
    float sensitivity = 1;
    AM_Point pressPoint{};
    AM_Point lastPoint{};
    float dragBase = 0;
    bool fine = false;
    bool dragging = false;
    int32_t editedZone = kValuePort;
    bool active = true;
    bool touchSelect = true;
    int32_t textAlignment = 1;
    int32_t textVAlignment = 1;
    float textSize = 9;
    float textVOffset = -2;
};
