#pragma once

#include <cstdint>

#include "AM_View/draw/AM_Rect.h"

class AM_ViewControl;

// What a control that owns a button (or another pressable control) installs on it to show a menu of its
// own on a press: the pressed control asks it first on every press and, when it handled the press, does
// nothing else and answers `result`. The owner installs and removes it; the control only refers to it.
// [GUI thread]
class AM_View_MenuDelegate {
public:
    struct Answer {
        bool handled = false;
        bool result = false;
    };

    // A press on `control` at `point` with the modifier bits `modifiers` (1 Shift, 2 secondary, 4 Control,
    // 8 Alt).
    virtual Answer showMenu(AM_ViewControl& control, AM_Point point, uint32_t modifiers) = 0;

protected:
    ~AM_View_MenuDelegate() = default;
};
