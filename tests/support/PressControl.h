#pragma once

#include <cstdint>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"

// A control of one value port that sets its parameter to `target` when pressed, and notes the wheel
// steps and keys it is given: a control of the test that sits in a plug-in's editor. [GUI thread]
class PressControl : public AM_ViewControl {
public:
    PressControl(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
        setup({.numPorts = 1, .ports = &kValuePort});
        setEditMode(false, false);
        setVisible(true, 0xFFFFFFFFu, false);
    }
    const char* getTypeName() const override { return "PressControl"; }
    bool mouseDown(AM_Point, uint32_t) override {
        ++presses;
        setValueFromUser(0, &target);
        return true;
    }
    void mouseWheel(int32_t, float delta) override { wheel.push_back(delta); }
    bool handleKey(int32_t character, uint32_t modifiers) override {
        keys.push_back(character | static_cast<int32_t>(modifiers << 16));
        return true;
    }
    float target = 0;
    int presses = 0;
    std::vector<float> wheel;
    std::vector<int32_t> keys;

private:
    static constexpr int32_t kAnyTypes[] = {0, 1, 5};
    static constexpr AM_ViewControl_PortDescription kValuePort{0, "Value", 3, kAnyTypes};
};
