/*
 * Paints a button from whichever state is current and passes pointer events on to delegates,
 * keeping no pressed state of its own. Outside code fills the states through getState and picks
 * one with setCurrentState; the setters that change the look ask for a redraw. draw then layers
 * graphic, progress or fill, frame, icon and caption inside the button's clip, asking the progress
 * delegate for its value at that moment. The list of states is never empty, which lets an index be
 * clamped instead of checked.
 */
#include "AM_View/Controls/values/buttons/AM_StateButton.h"

#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace {

constexpr uint32_t kStateButtonTextBlack = 0x000000FFu;
constexpr float kStateButtonIconInset = 2;
constexpr float kStateButtonTextClipShare = 1.5f;

// Disjoint rectangles give a zero size, not a negative one: x ranges 0 to 10 and 15 to 20 give 10
// - 15 = -5, raised to 0. drawCaption uses the result as a clip without testing it.
AM_Rect stateButtonIntersection(const AM_Rect& a, const AM_Rect& b) {
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

} // namespace

namespace AM_StateButton {

Control::Control(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_FontControl(host, bounds), states(1) {
    setNumberedName("StateButton");
    setup({});
}

AM_ViewControl* Control::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new Control(host, *bounds);
}

// Resizing keeps the states that still fit and adds new ones with all members null. It may move
// the list, so a reference from getState must not be held across this call.
void Control::setNumStates(int32_t count) {
    states.resize(static_cast<std::size_t>(std::max(1, count)));
    redraw();
}

// Writing through the reference does not repaint; the new look shows at the next redraw.
State& Control::getState(int32_t index) {
    return states[static_cast<std::size_t>(std::clamp(index, 0, getNumStates() - 1))];
}

const State& Control::shownState() const {
    return states[static_cast<std::size_t>(std::clamp(currentState, 0, getNumStates() - 1))];
}

// The index is stored as given and limited only when painting. With one state, index 3 draws state
// 0; after setNumStates(4) the same index draws state 3.
void Control::setCurrentState(int32_t index) {
    if (index == currentState) return;
    currentState = index;
    redraw();
}

// Null counts as empty text. Equal text returns before the assignment, so repeating a text costs
// no repaint.
void Control::setText(const char* newText) {
    const char* given = newText != nullptr ? newText : "";
    if (text == given) return;
    text = given;
    redraw();
}

void Control::setTextMargins(float horizontal, float vertical) {
    marginX = horizontal;
    marginY = vertical;
    redraw();
}

void Control::setGraphicMode(uint8_t mode) {
    graphicMode = mode;
    redraw();
}

void Control::setProgressDelegate(AM_View_ProgressDelegate* delegate) {
    progressDelegate = delegate;
    redraw();
}

float Control::getProgress() const {
    if (progressDelegate == nullptr) return 0;
    const float p = progressDelegate->getProgress(*this);
    // NaN needs its own test, because every comparison inside clamp is false for it and it would
    // pass through.
    return std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
}

// ---- Pointer: everything goes to the delegates.

bool Control::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & AM_ViewInput::kSecondary) != 0 && menuDelegate != nullptr) {
        const AM_View_MenuDelegate::Answer answer = menuDelegate->showMenu(*this, point, modifiers);
        // A menu delegate that handled the click also decides the return value; otherwise the
        // context click goes on to the mouse delegate like any other press.
        if (answer.handled) return answer.result;
    }
    return mouseDelegate != nullptr && mouseDelegate->mouseDown(*this, point, modifiers);
}

void Control::mouseDrag(int32_t, float, float, AM_Point point) {
    if (mouseDelegate != nullptr) mouseDelegate->mouseDrag(*this, point);
}

void Control::mouseUp(AM_Point point) {
    if (mouseDelegate != nullptr) mouseDelegate->mouseUp(*this, point);
}

void Control::doubleClick(AM_Point point, uint32_t modifiers) {
    if (mouseDelegate != nullptr) mouseDelegate->doubleClick(*this, point, modifiers);
}

// ---- Painting

// Everything is placed by the button's bounds and only cut by the clip: a repaint of part of the button
// (a dirty rectangle that covers only some of it) then draws the same pixels as a whole paint, where
// placing the text by the visible part put it a few pixels off beside the earlier paint's text.
void Control::draw(AM_Context* context) {
    AM_Rect clip{};
    context->getClipRect(&clip);
    const AM_Rect bounds = getBounds();
    const AM_Rect visible = stateButtonIntersection(bounds, clip);
    // Reset before the early return, so a paint that misses the button leaves 0 here and not the
    // width of an earlier bar.
    drawnProgressWidth = 0;
    if (visible.width <= 0 || visible.height <= 0) return;
    context->pushClip();
    context->intersectClipRect(&visible);
    const State& state = shownState();
    if (graphicMode == kGraphicFills && state.graphic != nullptr)
        state.graphic->drawPlain(*context, bounds, 1.0f);
    drawProgress(context, bounds, state);
    if (state.frame != nullptr) {
        const AM_Rect frame{bounds.x + 1, bounds.y + 1, bounds.width - 2, bounds.height - 2};
        context->setPaintColour(state.frame);
        context->frameRect(&frame, 1);
    }
    float textLeft = bounds.x;
    if (graphicMode == kGraphicIcon) {
        // At height 20 the icon is 16 by 16, set 2 in from the left and top, and the text starts
        // 20 from the left. That shift applies even when the state has no graphic, so captions
        // stay aligned from state to state.
        const float side = bounds.height - 2 * kStateButtonIconInset;
        if (state.graphic != nullptr && side > 0) {
            const AM_Rect icon{bounds.x + kStateButtonIconInset, bounds.y + kStateButtonIconInset, side,
                               side};
            state.graphic->drawPlain(*context, icon, 1.0f);
        }
        textLeft += bounds.height;
    }
    drawCaption(context, bounds, textLeft, state);
    context->popClip();
}

void Control::drawProgress(AM_Context* context, const AM_Rect& area, const State& state) {
    // A bar needs both a delegate and a progress colour. Lacking either, the fill covers the whole
    // area and drawnProgressWidth stays at the 0 that draw set.
    if (progressDelegate == nullptr || state.progress == nullptr) {
        if (state.fill == nullptr) return;
        context->setPaintColour(state.fill);
        context->fillRect(&area);
        return;
    }
    const float p = getProgress();
    // A partial bar has a whole number as its width: progress 0.33 of width 50 gives 16.5, floored
    // to 16, and the fill takes the other 34. Full progress uses the width itself, since flooring
    // 50.5 would leave a strip uncovered.
    const float done = p < 1 ? std::floor(p * area.width) : area.width;
    if (done < area.width && state.fill != nullptr) {
        const AM_Rect rest{area.x + done, area.y, area.width - done, area.height};
        context->setPaintColour(state.fill);
        context->fillRect(&rest);
    }
    if (done > 0) {
        const AM_Rect bar{area.x, area.y, done, area.height};
        context->setPaintColour(state.progress);
        context->fillRect(&bar);
    }
    drawnProgressWidth = done;
}

void Control::drawCaption(AM_Context* context, const AM_Rect& bounds, float textLeft, const State& state) {
    if (text.empty()) return;
    if (state.text != nullptr)
        context->setPaintColour(state.text);
    else
        context->setPaintColourRGBA(kStateButtonTextBlack);
    const float right = bounds.x + bounds.width;
    AM_Rect area{textLeft + marginX, bounds.y + marginY, right - textLeft - 2 * marginX,
                 bounds.height - 2 * marginY};
    area.y += fontVOffset;
    // Glyphs may reach below the text area but not outside the button. With height 20, vertical
    // margin 4 and no font offset, the area starts at 4 and is 12 high; the clip runs 18 down to
    // 22 and is cut at 20.
    const AM_Rect clip = stateButtonIntersection(
        {area.x, area.y, area.width, kStateButtonTextClipShare * area.height}, bounds);
    context->setFont(font);
    context->setFontSize(fontSize);
    context->pushClip();
    context->intersectClipRect(&clip);
    context->drawText(text.c_str(), &area, fontAlignment, fontVAlignment == 1);
    context->popClip();
}

int32_t Control::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_FontControl::getPropertyList(list);
    // The resize records follow directly after the base's, so `list` must have room for both sets.
    return count + getResizeProperties(list + count);
}

} // namespace AM_StateButton
