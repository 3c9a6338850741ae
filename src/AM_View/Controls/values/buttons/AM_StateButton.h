#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/Controls/panes/AM_View_MenuDelegate.h"
#include "AudioModulesFrame/base/AM_UserDataMixIn.h"

class AM_Colour;
class AM_Graphic;
namespace AM_StateButton {
class Control;
}

// What a state button hands its pointer to: the code that creates the button decides what a press does.
// [GUI thread]
class AM_View_MouseDelegate {
public:
    virtual void doubleClick(AM_StateButton::Control& button, AM_Point point, uint32_t modifiers) = 0;
    // True when the press was handled (the button then hears the drag and the release).
    virtual bool mouseDown(AM_StateButton::Control& button, AM_Point point, uint32_t modifiers) = 0;
    virtual void mouseDrag(AM_StateButton::Control& button, AM_Point point) = 0;
    virtual void mouseUp(AM_StateButton::Control& button, AM_Point point) = 0;

protected:
    ~AM_View_MouseDelegate() = default;
};

// The progress a state button shows, from 0 to 1; values outside are limited, NaN counts as 0.
// [GUI thread]
class AM_View_ProgressDelegate {
public:
    virtual float getProgress(const AM_StateButton::Control& button) = 0;

protected:
    ~AM_View_ProgressDelegate() = default;
};

namespace AM_StateButton {

// The look of one state: a graphic and four colours, each optional (null) and owned by the skin or the
// code that set it.
struct State {
    AM_Graphic* graphic = nullptr;
    const AM_Colour* fill = nullptr;
    const AM_Colour* frame = nullptr;
    const AM_Colour* text = nullptr;
    const AM_Colour* progress = nullptr;
};

// The control of type "StateButton": a button whose look is one of a list of states, with an optional
// progress bar and a text. It has no behaviour of its own: presses, drags, releases and double clicks go to
// its mouse delegate (without one a click is not taken); a context click asks the menu delegate first.
// The preset views drive such buttons from code (tags, categories, progress).
//
// Graphic mode 0 draws the state's graphic over the button, 1 as a square icon at the left (the text then
// starts one height further right), any other value draws none.
//
// Ownership: the button never owns its delegates; whoever sets one clears it (sets null) before the
// delegate goes. [GUI thread] for everything.
class Control : public AM_FontControl, public AM_Layout::ResizeSetable, public AM_UserDataMixIn {
public:
    static constexpr uint8_t kGraphicFills = 0;
    static constexpr uint8_t kGraphicIcon = 1;

    Control(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator; the view manager is the host.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "StateButton"; }

    // The states: their number is set by resizing (at least one); a state beyond the list draws the last.
    void setNumStates(int32_t count);
    int32_t getNumStates() const { return static_cast<int32_t>(states.size()); }
    // State `index`, limited to the list.
    State& getState(int32_t index);
    void setCurrentState(int32_t index);
    int32_t getCurrentState() const { return currentState; }

    void setText(const char* newText) override;
    const char* getText() const override { return text.c_str(); }
    void setTextMargins(float horizontal, float vertical);
    void setGraphicMode(uint8_t mode);
    uint8_t getGraphicMode() const { return graphicMode; }

    void setMouseDelegate(AM_View_MouseDelegate* delegate) { mouseDelegate = delegate; }
    // Asked first about a context click (modifier bit 2); a click it handled goes no further.
    void setMenuDelegate(AM_View_MenuDelegate* delegate) { menuDelegate = delegate; }
    AM_View_MenuDelegate* getMenuDelegate() const { return menuDelegate; }
    void setProgressDelegate(AM_View_ProgressDelegate* delegate);
    AM_View_ProgressDelegate* getProgressDelegate() const { return progressDelegate; }
    // The width in pixels of the progress bar the last paint drew (0 without one).
    float getDrawnProgressWidth() const { return drawnProgressWidth; }
    // The delegate's progress limited to 0..1 (NaN gives 0); 0 without a delegate.
    float getProgress() const;

    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void draw(AM_Context* context) override;
    // The font control's records, then the four resize settings.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

private:
    const State& shownState() const;
    void drawProgress(AM_Context* context, const AM_Rect& area, const State& state);
    void drawCaption(AM_Context* context, const AM_Rect& bounds, float textLeft, const State& state);

    std::vector<State> states;
    int32_t currentState = 0;
    std::string text;
    float marginX = 0;
    float marginY = 0;
    uint8_t graphicMode = kGraphicFills;
    AM_View_MouseDelegate* mouseDelegate = nullptr;
    AM_View_MenuDelegate* menuDelegate = nullptr;
    AM_View_ProgressDelegate* progressDelegate = nullptr;
    float drawnProgressWidth = 0;
};

} // namespace AM_StateButton
