#pragma once

#include <cstdint>

#include "AM_View/draw/AM_Rect.h"

// What the editor window hands to the view manager: pointer and key input in window pixels, with the
// editor's modifier bits (1 Shift, 2 secondary button or Super, 4 Ctrl, 8 Alt). The window knows nothing
// of controls; the view manager decides who takes an event. [GUI thread]
class AM_EditorInput {
public:
    // A press; true when a control took it (the following moves and the release then go to that control).
    virtual bool inputMouseDown(AM_Point point, uint32_t modifiers, uint32_t timeMs) = 0;
    // Every move, with or without a button held.
    virtual void inputMouseMove(AM_Point point) = 0;
    virtual void inputMouseUp(AM_Point point) = 0;
    // One wheel step: +1 away from the user, -1 towards.
    virtual void inputMouseWheel(AM_Point point, uint32_t modifiers, float step) = 0;
    // An editor key code (letters upper-case, 28-31 arrows, ...); false when nothing used it, so that a
    // host can use the key itself.
    virtual bool inputKeyDown(int32_t code, uint32_t modifiers) = 0;
    // The characters a key typed, in UTF-8 (the window asks this before inputKeyDown); true when a text
    // field took them, and the key then goes no further. The default takes none.
    virtual bool inputText(const char*) { return false; }

protected:
    ~AM_EditorInput() = default;
};

// The editor key code of a key that has no code of its own but types one printable ASCII character (a minus,
// a decimal point, a digit of the keypad): that character, so that a value being typed into a control gets
// it; 0 for anything else. [any thread]
constexpr int32_t typedCharacterCode(int32_t character) {
    return character >= ' ' && character < 127 ? character : 0;
}
