/*
 * Shows one engine parameter or meter as text or as a frame of a graphic strip. The field `value`
 * links the parts: connecting the port, setParameterValue and the timer write it, and draw turns
 * it into a share of the range or, through valueText, into a string. A named formatter takes
 * precedence over the control's own decimals and time format. Engine values that are not finite
 * are dropped on the way in, so the last accepted value stays on show.
 */
#include "AM_View/text/AM_View_ValueDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/Controls/panes/AM_View_OptionLists.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_PlainPanel.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"

using AM_ViewSetupWords::is;

namespace {

// Meters (type 3) and plain values (type 1).
constexpr int32_t kValueDisplayTypes[] = {3, 1};
const AM_ViewControl_PortDescription kValueDisplayPorts[] = {{0, "meter / parameter", 2, kValueDisplayTypes}};
// The enumerators of both enums are positions in the name arrays below, so an entry added or moved
// there needs the same change here.
enum ValueDisplayColour : int32_t { kReadoutBackground, kReadoutBorder, kReadoutText };
enum ValueDisplayGraphic : int32_t { kReadoutDisplayBackground, kReadoutDisplayValue };
const AM_Name32 kValueDisplayColours[] = {"Background", "Border", "Text"};
const AM_Name32 kValueDisplayGraphics[] = {"DisplayBackground", "DisplayValue"};
// Also the last index of kFixedFormats, so a count held to 0..10 picks an existing format.
constexpr int32_t kMaxDecimalPlaces = 10;
// The framework's formatting is independent of the host's locale; it takes the precision from the format.
constexpr const char* kFixedFormats[kMaxDecimalPlaces + 1] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.5f",
                                                              "%.6f", "%.7f", "%.8f", "%.9f", "%.10f"};
// Serves both as the stored value of textFormat and as the position of its entry in the "text
// format" list; 0 leaves the plain number.
constexpr int32_t kFormatSeconds = 1;

} // namespace

AM_View_ValueDisplay::AM_View_ValueDisplay(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName("ValueDisplay");
    setup({.numPorts = 1,
           .ports = kValueDisplayPorts,
           .numColours = static_cast<int32_t>(std::size(kValueDisplayColours)),
           .colourNames = kValueDisplayColours,
           .numGraphics = static_cast<int32_t>(std::size(kValueDisplayGraphics)),
           .graphicNames = kValueDisplayGraphics});
}

AM_ViewControl* AM_View_ValueDisplay::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_ValueDisplay(host, *bounds);
}

void AM_View_ValueDisplay::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == 0 && info != nullptr) {
        minimum = info->minValue;
        maximum = info->maxValue;
        defaultValue = info->defaultValue;
        // The default goes in first because takeEngineValue leaves `value` alone when the engine
        // has nothing usable to give.
        value = defaultValue;
        takeEngineValue(*info);
        setTimerEnabled(info->kind() == ParamKind::Display);
    }
    // The base is told for other ports and for a null `info` too; in those cases the readout's own
    // range, value and timer setting stay as they were.
    AM_FontControl::connectParameterPort(port, info);
}

void AM_View_ValueDisplay::setParameterValue(int32_t port, const float* shown) {
    if (port == 0 && shown != nullptr && std::isfinite(*shown)) value = *shown;
    AM_FontControl::setParameterValue(port, shown);
}

void AM_View_ValueDisplay::connectParameter(const char* portName, const char* moduleName,
                                            const char* parameterName, const char* formatterName) {
    AM_FontControl::connectParameter(portName, moduleName, parameterName, formatterName);
    const AM_ViewControl_Port* port = getPortRecord(0);
    // Compared by name, so that a formatter the port holds for another reason does not count as
    // the one asked for. Reading the port comes after the base's call, so the test sees the port
    // as that call left it.
    formatterNamed = formatterName != nullptr && formatterName[0] != '\0' && port != nullptr &&
                     port->valueToString != nullptr &&
                     std::strcmp(port->valueToString->getName(), formatterName) == 0;
}

void AM_View_ValueDisplay::timer() {
    if (!isEnginePollDue() || !isVisible(true)) return;
    const AM_ViewControl_Port* port = getPortRecord(0);
    // The order of the conditions matters: takeEngineValue stores the new value as a side effect,
    // and its result alone decides whether a redraw is worth it.
    if (port != nullptr && port->parameter != nullptr && takeEngineValue(*port->parameter)) redraw();
}

bool AM_View_ValueDisplay::takeEngineValue(const ParamInfo& info) {
    AM_View_Interface* link = bridge();
    const float* current = link != nullptr ? link->getParameterValuePointer(info.ParamID) : nullptr;
    // The comparison is exact, so the smallest change counts as new, while an unchanged value
    // returns false and costs no repaint.
    if (current == nullptr || !std::isfinite(*current) || *current == value) return false;
    value = *current;
    return true;
}

std::string AM_View_ValueDisplay::valueText(float shown) {
    const AM_ViewControl_Port* port = getPortRecord(0);
    // With the formatter in charge, "Decimal Places" and "Text Format" have no effect on the text.
    if (formatterNamed && port != nullptr && port->parameter != nullptr && port->valueToString != nullptr) {
        char text[kValueTextSize] = {};
        port->valueToString->valueToString(nullptr, port->parameter, shown, text, sizeof text);
        return text;
    }
    // getPropertyList hands out a pointer to decimalPlaces, so the field can be written without
    // passing setProperty; the index is therefore held to the table here as well.
    const int32_t decimals = std::clamp(decimalPlaces, 0, kMaxDecimalPlaces);
    const char* unit = "";
    if (textFormat == kFormatSeconds) {
        unit = "s";
        // The switch looks at the value before rounding. With one decimal 0.0125 gives "12.5ms",
        // and 0 reads "0ms" rather than "0s".
        if (shown < 1) {
            shown *= 1000;
            unit = "ms";
        }
    }
    // A float has at most 39 digits before the point; with sign, point, 10 decimals and terminator
    // that makes 52 characters.
    char number[64];
    AM_STD::sprintf(number, kFixedFormats[decimals], static_cast<double>(shown));
    return std::string(number) + unit;
}

void AM_View_ValueDisplay::draw(AM_Context* context) {
    context->setFont(font);
    context->setFontSize(fontSize);
    const AM_Rect& bounds = getBounds();
    paintPlainPanel(*context, bounds,
                    {.graphic = getGraphic(kReadoutDisplayBackground),
                     .fill = getColour(kReadoutBackground),
                     .border = getColour(kReadoutBorder)});
    // The strip takes the place of the text, so font, colour and formatter play no part once it is
    // set.
    if (AM_Graphic* strip = getGraphic(kReadoutDisplayValue)) {
        // An empty range shows the strip's first frame.
        const float range = maximum - minimum;
        // A range of -60 to 0 with the value -15 gives 45 / 60 = 0.75. The clamp holds values
        // outside the range to the strip's ends.
        const float share = range != 0 ? std::clamp((value - minimum) / range, 0.0f, 1.0f) : 0.0f;
        strip->drawPlain(*context, bounds, share);
        return;
    }
    if (AM_Colour* colour = getColour(kReadoutText))
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(0x000000FFu);
    // A copy, so that the vertical offset shifts only the text and not the control's bounds.
    AM_Rect rect = bounds;
    rect.y += fontVOffset;
    context->drawText(valueText(value).c_str(), &rect, fontAlignment, fontVAlignment == 1);
}

int32_t AM_View_ValueDisplay::getPropertyList(AM_View_PropertyInfo* list) {
    int32_t count = AM_FontControl::getPropertyList(list);
    // The records are appended behind the base's and point straight at the members, so `list`
    // needs room for two more than the base writes.
    list[count++] = {
        PropertyType::integer, "Decimal Places", nullptr, &decimalPlaces, 0, kMaxDecimalPlaces, 0, 1, 0};
    list[count++] = {PropertyType::integer,
                     "Text Format",
                     AM_View_OptionLists::texts("text format"),
                     &textFormat,
                     0,
                     1,
                     0,
                     1,
                     0};
    return count;
}

void AM_View_ValueDisplay::setProperty(const char* name, int32_t id, const char* text) {
    if (name != nullptr && text != nullptr && is(name, "Text Format")) {
        // Any text but the list's own gives "None", a number included.
        const AM_Name32* formats = AM_View_OptionLists::texts("text format");
        textFormat =
            formats != nullptr && std::strcmp(text, formats[kFormatSeconds].text) == 0 ? kFormatSeconds : 0;
        redraw();
        return;
    }
    // The base goes first, so the clamp at the end acts on whatever decimalPlaces holds after the
    // base has handled the text.
    AM_FontControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    if (readTextLine(name, text, "displayTextAlignment", "displayTextVAlignment")) return;
    if (is(name, "Decimal Places")) decimalPlaces = std::clamp(decimalPlaces, 0, kMaxDecimalPlaces);
}
