/*
 * Shows the set bits of up to eight parameters' maxima as one column of on/off cells and turns a
 * click into the flip of one bit. countButtons is the shared core: drawing and clicking both call
 * it first, so the column follows whatever parameters and maxima are connected at that moment.
 * Buttons are numbered from the top, through the ports in order and through the bits of a port
 * from the lowest. A click walks that numbering backwards to find port and bit, then sends the
 * whole new value through setValueFromUser.
 */
#include "AM_View/Controls/values/AM_View_Radio.h"

#include <bit>
#include <cmath>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

using AM_ViewInput::kSecondary;

namespace {

constexpr int32_t kSteppedTypes[] = {0};
const AM_ViewControl_PortDescription kPortList[] = {
    {0, "Radio 1", 1, kSteppedTypes}, {1, "Radio 2", 1, kSteppedTypes}, {2, "Radio 3", 1, kSteppedTypes},
    {3, "Radio 4", 1, kSteppedTypes}, {4, "Radio 5", 1, kSteppedTypes}, {5, "Radio 6", 1, kSteppedTypes},
    {6, "Radio 7", 1, kSteppedTypes}, {7, "Radio 8", 1, kSteppedTypes}};
const AM_Name32 kRadioColourNames[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const AM_Name32 kRadioGraphicNames[] = {"RadioBackground", "RadioForeGround"};
// The values index kRadioColourNames, so both lists must keep the same order.
enum RadioColour : int32_t {
    kRadioBackgroundColour,
    kRadioBorderColour,
    kRadioTextColour,
    kRadioBackgroundHiliteColour,
    kRadioTextHiliteColour
};
// The on states of the whole column travel in one uint32_t, so a button beyond the 32nd would have
// no bit to stand in.
constexpr int32_t kMaxButtons = 32;

// The whole-number bits of a parameter's maximum (negative or beyond 32 bits: none beyond bit 31).
uint32_t maskOf(const ParamInfo& info) {
    // Written as a negated comparison so that a NaN maximum also gives an empty mask, as does a
    // maximum below 1.
    if (!(info.maxValue >= 1)) return 0;
    // The float constant rounds up to 2^32, so a maximum that reaches the cast fits in 32 bits. A
    // fraction is cut off: 5.9 gives binary 101.
    return info.maxValue >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(info.maxValue);
}

} // namespace

AM_View_Radio::AM_View_Radio(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
    setNumberedName("Radio/Buttongroup");
    setup({.numPorts = kPorts,
           .ports = kPortList,
           .numColours = 5,
           .colourNames = kRadioColourNames,
           .numGraphics = 2,
           .graphicNames = kRadioGraphicNames});
}

AM_ViewControl* AM_View_Radio::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Radio(host, *bounds);
}

// Packs the states without gaps: a result bit is a button's place in the column, not its bit in
// the parameter. With one port of maximum 5 and value 4, bit 0 is off and bit 2 is on, so the
// count is 2 and bits is binary 10. Unconnected ports add nothing, and `bits` may be null when the
// count alone is wanted.
int32_t AM_View_Radio::countButtons(uint32_t* bits) {
    int32_t count = 0;
    uint32_t on = 0;
    for (int32_t i = 0; i < kPorts; ++i) {
        const ParamInfo* info = getPortRecord(i)->parameter;
        if (info == nullptr) continue;
        const uint32_t mask = maskOf(*info);
        // Each set bit of the maximum is one button; its state is that bit of the value.
        const auto v = static_cast<uint32_t>(std::max(0.0f, std::floor(getValue(i))));
        for (uint32_t bit = 0; bit < 32 && count < kMaxButtons; ++bit) {
            if ((mask & (1u << bit)) == 0) continue;
            if ((v & (1u << bit)) != 0) on |= 1u << count;
            ++count;
        }
    }
    if (bits != nullptr) *bits = on;
    return count;
}

void AM_View_Radio::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    uint32_t bits = 0;
    buttonCount = countButtons(&bits);
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    if (AM_Graphic* foreground = getGraphic(1)) {
        // Computed in double because 32 buttons would overflow a 32-bit shift. The foreground gets
        // the on bits as a fraction of all bits on: three buttons with bits 5 give 5 / 7, about
        // 0.71.
        const double full = std::ldexp(1.0, buttonCount) - 1;
        foreground->drawPlain(*context, b, buttonCount > 0 ? static_cast<float>(bits / full) : 0.0f);
    }
    const float cell = buttonCount > 0 ? b.height / static_cast<float>(buttonCount) : b.height;
    const auto isOn = [bits](int32_t j) { return (bits & (1u << j)) != 0; };
    // With a highlight colour the cells are filled one by one by their state; without one, a
    // single background fill covers the column and the text alone tells on from off.
    if (getColour(kRadioBackgroundHiliteColour) != nullptr && buttonCount > 0) {
        for (int32_t j = 0; j < buttonCount; ++j) {
            AM_Colour* fill = getColour(isOn(j) ? kRadioBackgroundHiliteColour : kRadioBackgroundColour);
            if (fill == nullptr) continue;
            const AM_Rect r{b.x, b.y + static_cast<float>(j) * cell, b.width, cell};
            context->setPaintColour(fill);
            context->fillRect(&r);
        }
    } else if (AM_Colour* fill = getColour(kRadioBackgroundColour)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kRadioBorderColour)) {
        // The half-pixel inset keeps the one-pixel stroke inside the bounds.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
        for (int32_t j = 1; j < buttonCount; ++j) {
            const float y =
                b.y + 0.5f + (b.height - 1) * static_cast<float>(j) / static_cast<float>(buttonCount);
            const AM_Point from{b.x + 1, y};
            const AM_Point to{b.x + b.width - 1, y};
            context->drawLine(&from, &to, 1);
        }
    }
    if (getColour(kRadioTextColour) == nullptr) return;
    context->setFontSize(fontSize);
    AM_Rect r{b.x, b.y + textVOffset, b.width, cell};
    for (int32_t j = 0; j < buttonCount; ++j) {
        // An on button falls back to the normal text colour when no highlight text colour is set.
        AM_Colour* colour = isOn(j) && getColour(kRadioTextHiliteColour) != nullptr
                                ? getColour(kRadioTextHiliteColour)
                                : getColour(kRadioTextColour);
        context->setPaintColour(colour);
        context->drawText(isOn(j) ? "On" : "Off", &r, textAlignment, textVAlignment == 1);
        r.y += cell;
    }
}

bool AM_View_Radio::mouseDown(AM_Point point, uint32_t modifiers) {
    // Counted afresh, since a parameter may have changed since the last draw. With no buttons the
    // test below rejects the click.
    buttonCount = countButtons(nullptr);
    const AM_Rect& b = getBounds();
    auto e = static_cast<int32_t>((point.y - b.y) / (b.height / (static_cast<float>(buttonCount) + 0.5f)));
    if (e < 0 || e >= buttonCount) return false;
    for (int32_t i = 0; i < kPorts; ++i) {
        ParamInfo* info = getPortRecord(i)->parameter;
        if (info == nullptr) continue;
        const uint32_t mask = maskOf(*info);
        const int32_t held = std::popcount(mask);
        // `e` becomes relative to the next port. With maxima 7 and 5, button 4 passes the first
        // port's three buttons and becomes button 1 of the second, which is bit 2.
        if (e >= held) {
            e -= held;
            continue;
        }
        if ((modifiers & kSecondary) != 0) {
            AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
            if (services == nullptr) return false;
            AM_ControlMenu menu;
            buildMidiLearnMenu(menu);
            services->showControlMenu(this, point, menu);
            return false;
        }
        AM_View_Interface* link = bridge();
        // The flip starts from the value held behind the interface, so the other bits keep their
        // current state there. A missing, negative or NaN value counts as 0.
        const float* current = link != nullptr ? link->getParameterValuePointer(info->ParamID) : nullptr;
        auto cur = static_cast<uint32_t>(current != nullptr && *current > 0 ? *current : 0.0f);
        // The e-th set bit of the maximum, counted from the lowest.
        uint32_t bit = 0;
        // `seen` starts at -1 so that the first set bit is number 0. For mask 101 and e = 1, bit 0
        // makes it 0, bit 1 is skipped and bit 2 makes it 1, which ends the search.
        for (int32_t seen = -1; bit < 32; ++bit)
            if ((mask & (1u << bit)) != 0 && ++seen == e) break;
        if (bit < 32)
            cur ^= 1u << bit;
        else
            AM_STD::debugPrint("can't flipBitForMaxValue");
        const auto next = static_cast<float>(cur);
        setValueFromUser(i, &next);
        return false;
    }
    return false;
}
