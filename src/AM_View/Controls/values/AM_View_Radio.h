#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "Radio/Buttongroup": up to eight stepped parameters ("Radio 1" to "Radio 8") shown
// as one column of bit buttons. Every set bit of a parameter's maximum is one button (a maximum of 1 one
// on/off button, 7 three, 5 two for bits 0 and 2); a click toggles that bit of the parameter's value.
//
// Threads: [GUI thread] for everything but setParameterValue (the base's: stores and redraws).
class AM_View_Radio : public AM_ViewControl {
public:
    static constexpr int32_t kPorts = 8;

    AM_View_Radio(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Radio/Buttongroup"; }
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    void draw(AM_Context* context) override;

    // The buttons of all connected ports and their on bits, lowest port's buttons first.
    int32_t countButtons(uint32_t* bits);
    int32_t getButtonCount() const { return buttonCount; }

private:
    int32_t textAlignment = 1;
    int32_t textVAlignment = 1;
    float fontSize = 9;
    float textVOffset = -2;
    int32_t buttonCount = 0;
};
