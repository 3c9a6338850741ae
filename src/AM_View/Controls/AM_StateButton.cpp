/*
 * Draws a button whose look, text and progress bar are set by the code that owns it. For each
 * colour and the graphic, draw takes the current State's own member first and the control's slot
 * when that is null. The progress share is not stored: draw asks the delegate for it on every
 * pass. At least one State exists from construction on, so draw can index the states without a
 * test.
 */
#include "AM_View/Controls/AM_StateButton.h"

#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace AM_StateButton {

namespace {

const AM_Name32 kStateButtonColours[] = {"Background", "Frame", "Text", "Progress"};
const AM_Name32 kStateButtonGraphics[] = {"Background"};
// The values index kStateButtonColours, so both must keep the same order.
enum StateButtonSlot : int32_t { kSlotBackground, kSlotFrame, kSlotText, kSlotProgress };

} // namespace

Control::Control(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_FontControl(host, bounds), states(1) {
    setNumberedName("StateButton");
    setup(0, 0, nullptr, 0, nullptr, 4, kStateButtonColours, 1, kStateButtonGraphics, false);
}

AM_ViewControl* Control::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new Control(host, *bounds);
}

void Control::setNumStates(int32_t count) {
    // Added states have null members and so show the control's slots. Resizing may move the
    // states, so a reference from getState must not be kept across this call. Cutting 4 states to
    // 2 while state 3 is current selects state 1.
    states.resize(static_cast<std::size_t>(std::max(count, 1)));
    currentState = std::min(currentState, getNumStates() - 1);
}

void Control::setCurrentState(int32_t state) {
    if (state < 0 || state >= getNumStates() || state == currentState) return;
    currentState = state;
    redraw();
}

void Control::setText(const char* newText) {
    const std::string next = newText != nullptr ? newText : "";
    if (next == text) return;
    text = next;
    redraw();
}

bool Control::mouseDown(AM_Point point, uint32_t modifiers) {
    if (menuDelegate == nullptr || (modifiers & AM_ViewInput::kSecondary) == 0) return false;
    return menuDelegate->showMenu(*this, point, modifiers).result;
}

AM_Colour* Control::colourOf(AM_Colour* own, int32_t slot) const {
    return own != nullptr ? own : getColour(slot);
}

void Control::draw(AM_Context* context) {
    const State& state = states[static_cast<std::size_t>(currentState)];
    const AM_Rect& bounds = getBounds();
    AM_Graphic* graphic = state.graphic != nullptr ? state.graphic : getGraphic(0);
    if (graphic != nullptr) graphic->drawPlain(*context, bounds, 1.0f);
    if (AM_Colour* background = colourOf(state.background, kSlotBackground)) {
        context->setPaintColour(background);
        context->fillRect(&bounds);
    }
    // Reset on every pass, so that after the delegate is removed the width reads 0 and not that of
    // an earlier bar.
    drawnBarWidth = 0;
    if (progressDelegate != nullptr) {
        const float share = std::clamp(progressDelegate->getProgress(*this), 0.0f, 1.0f);
        // A share of 0.5 on a width of 101 gives 50 pixels. The width is recorded even when there
        // is no colour to draw the bar with.
        drawnBarWidth = std::floor(bounds.width * share);
        AM_Colour* bar = colourOf(state.progress, kSlotProgress);
        if (bar != nullptr && drawnBarWidth > 0) {
            const AM_Rect filled{bounds.x, bounds.y, drawnBarWidth, bounds.height};
            context->setPaintColour(bar);
            context->fillRect(&filled);
        }
    }
    if (AM_Colour* frame = colourOf(state.frame, kSlotFrame)) {
        // An x of 10 and a width of 100 give an edge from 10.5 to 109.5, so a one-pixel line
        // centred on it fills whole pixels inside the bounds.
        const AM_Rect edge{bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1};
        context->setPaintColour(frame);
        context->frameRect(&edge, 1);
    }
    AM_Colour* textColour = colourOf(state.text, kSlotText);
    if (textColour == nullptr || text.empty()) return;
    context->setFont(font);
    context->setFontSize(fontSize);
    context->setPaintColour(textColour);
    const AM_Rect rect{bounds.x, bounds.y + fontVOffset, bounds.width, bounds.height};
    context->drawText(text.c_str(), &rect, fontAlignment, fontVAlignment == 1);
}

} // namespace AM_StateButton
