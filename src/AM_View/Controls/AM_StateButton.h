#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/Controls/AM_FontControl.h"
#include "AM_View/Controls/AM_View_MenuDelegate.h"

class AM_Colour;
class AM_Graphic;

namespace AM_StateButton {
class Control;
}

// What a control that drives a state button's bar installs on it: the bar's share of the button's width.
// [GUI thread]
class AM_View_ProgressDelegate {
public:
    // 0 to 1; values outside are clamped when drawn.
    virtual float getProgress(AM_StateButton::Control& button) = 0;

protected:
    ~AM_View_ProgressDelegate() = default;
};

namespace AM_StateButton {

// One look of a state button; a null member falls back to the control's slot of the same kind.
struct State {
    AM_Graphic* graphic = nullptr;
    AM_Colour* background = nullptr;
    AM_Colour* frame = nullptr;
    AM_Colour* text = nullptr;
    AM_Colour* progress = nullptr;
};

// The control of type "StateButton": a button driven by code, shown in one of several looks (states) with
// a text and, with a progress delegate, a bar from its left edge. It does nothing of itself on a press: a
// press with the secondary button asks its menu delegate, when it has one. The code that owns it sets its
// states, text and delegates. [GUI thread]
class Control : public AM_FontControl {
public:
    Control(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "StateButton"; }

    // The number of states (at least 1); the current state stays below it.
    void setNumStates(int32_t count);
    int32_t getNumStates() const { return static_cast<int32_t>(states.size()); }
    State& getState(int32_t index) { return states.at(static_cast<std::size_t>(index)); }
    // Redraws on a change; a state outside the states is refused.
    void setCurrentState(int32_t state);
    int32_t getCurrentState() const { return currentState; }
    void setText(const char* newText) override;
    const char* getText() const override { return text.c_str(); }
    void setProgressDelegate(AM_View_ProgressDelegate* delegate) { progressDelegate = delegate; }
    AM_View_ProgressDelegate* getProgressDelegate() const { return progressDelegate; }
    void setMenuDelegate(AM_View_MenuDelegate* delegate) { menuDelegate = delegate; }
    // The width in whole pixels of the bar drawn last (0 without a delegate).
    float getDrawnBarWidth() const { return drawnBarWidth; }

    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // The state's graphic or background over the bounds, the bar of floor(width * progress) pixels, the
    // frame and the text.
    void draw(AM_Context* context) override;

private:
    AM_Colour* colourOf(AM_Colour* own, int32_t slot) const;

    std::vector<State> states;
    int32_t currentState = 0;
    std::string text;
    AM_View_ProgressDelegate* progressDelegate = nullptr;
    AM_View_MenuDelegate* menuDelegate = nullptr;
    float drawnBarWidth = 0;
};

} // namespace AM_StateButton
