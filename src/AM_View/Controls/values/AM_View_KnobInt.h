#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "Rotary Switch": a small stepped knob for a list parameter ("Knob Value"). Its value
// is a whole step; its picture is a frame of a multi-frame graphic between "angleValue1" and "angleValueN"
// percent. A vertical drag moves one step per "stepSize" pixels (or the whole range over "stepSize" pixels
// with "constSteps" off), the wheel one step per notch, a double click or Control-click goes back to the
// default, and the secondary button offers the entries by name (lists of fewer than 40 steps; "#hidden"
// entries are left out). The optional "Mod Target" port is only connected, never shown.
//
// Threads: [GUI thread] for everything but setParameterValue, which stores the value and asks for a
// redraw.
class AM_View_KnobInt : public AM_ViewControl {
public:
    // Lists of this many steps or more offer no entries in the popup.
    static constexpr int32_t kMaxMenuSteps = 40;

    AM_View_KnobInt(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Rotary Switch"; }
    // Message 190: offers itself in a control link's submenu; then the base handling.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Port 0 with a list parameter: range, default and entry texts.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Port 0: the step follows the engine's value; other ports: nothing.
    void setParameterValue(int32_t port, const float* value) override;
    // The base, then the value information with the entry text.
    void setValueFromUser(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // `kind` carries the modifiers, `delta` +1 or -1 per notch.
    void mouseWheel(int32_t kind, float delta) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    // Tag 23 with index k: entry k is chosen.
    bool performMenuCommand(int32_t a, int32_t b, int32_t c, const AM_MenuEntry* entry) override;
    bool hasRoundOutline() const override { return true; }
    void addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) override;
    void draw(AM_Context* context) override;

    // "foreGroundBlend", "pointerBlend", "constSteps", "stepSize", "angleValue1", "angleValueN".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then "constSteps", "stepSize", "angleValue1" and "angleValueN", always.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // The entry items of the popup; the index of the checked one in `menu`, or -1.
    int32_t buildEntryMenu(AM_ControlMenu& menu);
    // The frame value drawn, 0 to 1.
    float getFrameValue() const;
    int32_t getStep() const { return value; }

private:
    float pixelsPerStep() const;
    void publishValueInfo();
    ParamInfo* parameter() { return getPortRecord(0)->parameter; }

    int32_t minValue = 0;
    int32_t maxValue = 100;
    int32_t defaultValue = 50;
    int32_t value = 0;
    std::vector<AM_Name32> valueTexts;
    AM_Point mouseDownPoint{};
    AM_Point lastMousePoint{};
    int32_t dragStartValue = 0;
    int32_t foreGroundBlend = 0;
    int32_t pointerBlend = 0;
    int32_t constSteps = 1;
    int32_t stepSize = 40;
    float angleValue1 = 0;
    float angleValueN = 100;
    bool dragging = false;
};
