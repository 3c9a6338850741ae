#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "AM_View/Controls/values/AM_View_ModClient.h"

// The control of type "Knob": a rotary control for one continuous parameter ("Knob Value"), turned by a
// vertical drag, by an angle around it (radial mode, "radialExtent"), by the wheel, by a double click
// (back to the default) or by a typed value. Its pointer sweeps 300 degrees from 7 o'clock (minimum) to 5
// o'clock (maximum). An optional list parameter ("Menu") names entries shown in the knob's label and chosen
// from a popup; the entry "none" switches the knob off (default position, not turnable). A click selects
// the editor page named like the current entry ("touchSelect").
//
// The knob shows the parameter in display space (the parameter's value mapped through the inverse of its
// curve). While the user drags it, values that the host or the engine push for the same parameter do not
// move the knob: the gesture wins until release, and the knob then shows the engine's value.
//
// Threads: [GUI thread] for everything but setParameterValue, which stores the value and asks for a
// redraw.
class AM_View_Knob : public AM_View_ModClient {
public:
    AM_View_Knob(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Knob"; }
    // Message 190: offers itself in a control link's submenu; then the base handling.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Port 0 takes range and default (and the drag step), port 1 builds the entry texts.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Port 0: the position follows the engine's value (not during the user's drag); port 1: the entry.
    void setParameterValue(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // `kind` carries the modifiers, `delta` +1 or -1 per notch.
    void mouseWheel(int32_t kind, float delta) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // Shows the value information; false for parameters without hover value (flag 0x100).
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    // The base's items, then "touchSelect", "Value To CustomScale", "Value To CustomSnap", "Value To
    // Quantise", "Value To Modulo", "Value To PointerRadius", "Value To PointerSize" (each takes the knob's
    // value) and the "Value To String" submenu.
    void buildEditMenu(AM_Point point, bool open) override;
    // Context 0, tag 5: entry k of the Menu parameter is chosen. In the edit menu, the knob's items.
    // Everything else goes to the base.
    bool performMenuCommand(int32_t a, int32_t b, int32_t c, const AM_MenuEntry* entry) override;
    bool acceptsValueTyping() override;
    bool hasRoundOutline() const override { return true; }
    // With "radialExtent" the hit area is a circle of (1 + radialExtent) times half the width.
    AM_ViewControl* resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                               AM_ViewControl* later) override;
    // The first child is the label; with entries it shows the current entry.
    void addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) override;
    // The knob's pictures and the modulation spot; while a value is typed into the knob, the typed text
    // with a caret on a band across its middle.
    void draw(AM_Context* context) override;
    void drawModulationRing(AM_Context* context, float depth, bool halve, AM_Colour* colour,
                            AM_Colour* inner) override;
    // The value of `point` by its angle around the centre, in steps that suit the range.
    virtual float angleToValue(AM_Point point);

    // The modulation client's four records, then the knob's twelve.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then "touchSelect", "pointerSize", "pointerRadius",
    // "mouseTravelInPercentageOfUISize".
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // The pointer position from 0 (minimum) to 1 (maximum), as drawn.
    float getPosition() const;
    float getKnobValue() const { return value; }
    float getDragStep() const { return dragStep; }
    bool isEntryActive() const { return entryActive; }
    const char* getCurrentEntry() const;
    bool isDragging() const { return dragging; }
    float getQuantizeStep() const { return quantizeStep; }
    bool isModulo() const { return useModulo; }

private:
    void drawTypedText(AM_Context* context, const char* typed);
    float range() const;
    float readEngineValue(bool& known);
    void setUserValue(float display);
    bool openEntryMenu(AM_Point point);
    bool openParameterMenu(AM_Point point);
    bool performKnobEditCommand(const AM_MenuEntry& entry);
    void showEntryInLabel();
    double angleAt(AM_Point point) const;
    void announceModulationSource();

    float minValue = 0;
    float maxValue = 100;
    float defaultValue = 50;
    float value = 50;
    float menuMin = 0;
    float menuMax = 16;
    float menuDefault = 0;
    float menuValue = 0;
    std::vector<AM_Name32> menuEntries;
    bool entryActive = true;
    float dragStartValue = 0;
    AM_Point mouseDownPoint{};
    AM_Point lastMousePoint{};
    float dragStep = 1;
    float customScale = 0;
    float customSnap = 0;
    float radialExtent = 0;
    float quantizeStep = 0;
    bool useModulo = false;
    int32_t mouseTravelInPercentageOfUISize = 0;
    float pointerSize = 10;
    float pointerRadius = 50;
    int32_t foreGroundBlend = 0;
    int32_t pointerBlend = 0;
    bool pointerNeedsRotation = true;
    bool backgroundNeedsValue = false;
    bool touchSelect = true;
    float matrixRingRadius = 95;
    float matrixRingWidth = 4;
    uint8_t snapHoldCount = 0;
    bool fineMode = false;
    bool dragging = false;
    bool ownEdit = false;
    bool wheelStep = false; // a wheel notch turns the knob as a short drag
};
