/*
 * Turns the value of one stepped parameter into words, a frame of a strip or a layer of a client
 * pane, and takes new values from dropped texts and from the pointer code. Connecting port 0 fixes
 * the range, the default and the source of the texts, which valueText() later reads for drawing
 * and for the information record. A change by the user passes through setValueFromUser(), which
 * rounds it, sends it over the bridge and publishes its text, while setParameterValue() stores
 * what it is handed and picks the pane's layer. Port 1 feeds only the strip: the timer polls its
 * value and asks for a repaint when it moved.
 */
#include "AM_View/display/AM_View_Display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_OptionLists.h"
#include "AM_View/Controls/panes/AM_View_PaneSlots.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/Controls/values/AM_View_ValueTexts.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/display/AM_View_DisplayValues.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_PlainPanel.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_NamedValueList.h"

using AM_ViewSetupWords::is;

namespace {

constexpr int32_t kDisplayValueTypes[] = {0, 5};
constexpr int32_t kDisplayMeterTypes[] = {3};
constexpr int32_t kDisplayTargetTypes[] = {1, 0};
const AM_ViewControl_PortDescription kDisplayPorts[] = {{0, "integer", 2, kDisplayValueTypes},
                                                        {1, "meter", 1, kDisplayMeterTypes},
                                                        {2, "target", 2, kDisplayTargetTypes}};
// The enumerators of this enum and the next are positions in the two name tables below, and draw()
// passes them to getColour() and getGraphic(). A name inserted in a table needs its enumerator at
// the same place.
enum DisplayColour : int32_t { kDisplayBackground, kDisplayBorder, kDisplayText, kDisplayTextInactive };
enum DisplayGraphic : int32_t { kDisplayBackgroundGraphic, kDisplayValueGraphic };
const AM_Name32 kDisplayColours[] = {"Background", "Border", "Text", "TextInactive"};
const AM_Name32 kDisplayGraphics[] = {"DisplayBackground", "DisplayValue"};
// A source selector with more sources than this shows the product's shared list of source names.
constexpr float kDisplaySourceListAbove = 10;
// A parameter with this option bit names its shared value list in its unit text.
constexpr uint32_t kDisplayNamedListOption = 0x4;

// Halves go up, also below zero: 2.5 gives 3 and -1.5 gives -1. The argument must be finite and
// fit an int32_t, since the cast is undefined otherwise; the setters therefore drop values that
// are not finite before they reach `value`.
int32_t displayRounded(float v) {
    return static_cast<int32_t>(std::floor(v + 0.5f));
}

} // namespace

AM_View_Display::AM_View_Display(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName("Display");
    // The counts come from the tables themselves, so a port, colour or graphic added to a table is
    // registered without a second edit.
    setup({.numPorts = static_cast<int32_t>(std::size(kDisplayPorts)),
           .ports = kDisplayPorts,
           .numColours = static_cast<int32_t>(std::size(kDisplayColours)),
           .colourNames = kDisplayColours,
           .numGraphics = static_cast<int32_t>(std::size(kDisplayGraphics)),
           .graphicNames = kDisplayGraphics});
    setWheelEnabled(true);
}

AM_View_Display::~AM_View_Display() {
    // An editor that closes clears its beam with everything else.
    if (beamActive && getControlHost() != nullptr && !getControlHost()->isClosing()) endBeam(false);
}

AM_ViewControl* AM_View_Display::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Display(host, *bounds);
}

// Null as long as port 0 has no record or no parameter; callers have to test for it.
ParamInfo* AM_View_Display::parameter() {
    const AM_ViewControl_Port* port = getPortRecord(0);
    return port != nullptr ? port->parameter : nullptr;
}

// -1 stands for "no parameter", which lets callers compare kinds without a null test of their own.
int32_t AM_View_Display::parameterKind() {
    const ParamInfo* info = parameter();
    return info != nullptr ? static_cast<int32_t>(info->kind()) : -1;
}

// Both ends count, so the initial range 0 to 16 has 17 values. A result of 0 means that the range
// cannot be tabulated, and callers then build no texts and no menu items.
int32_t AM_View_Display::valueCount() const {
    return AM_DisplayValues::countValues(minimum, maximum);
}

// ---- Values

void AM_View_Display::connectParameterPort(int32_t port, ParamInfo* info) {
    AM_View_Interface* link = bridge();
    // Only these two kinds replace the stored range; a null `info` or another kind leaves the
    // range, the texts and the value as they were.
    if (port == 0 && info != nullptr &&
        (info->kind() == ParamKind::Integer || info->kind() == ParamKind::ParameterReference)) {
        // The texts of the former parameter go first: their positions count from the old minimum
        // and would name wrong values in the new range.
        valueTexts.clear();
        valueList = nullptr;
        minimum = info->minValue;
        maximum = info->maxValue;
        defaultValue = info->defaultValue;
        // Until a value arrives through setParameterValue(), the display shows the default.
        value = defaultValue;
        // A parameter reference gets neither list nor table, because valueText() looks its target
        // up each time.
        if (info->kind() == ParamKind::Integer && link != nullptr) {
            // A source selector with maximum 11 takes the shared menu; one with maximum 10 falls
            // through to the named list or the engine's texts.
            if ((info->flags & kParamFlagModSource) != 0 && maximum > kDisplaySourceListAbove)
                valueList = link->findValueList("ModulationMenu");
            else if ((info->options & kDisplayNamedListOption) != 0)
                valueList = link->findValueList(info->unit);
            // With a list in place a plain click opens the popup even for a range wide enough to
            // drag, unless the display iterates.
            if (valueList != nullptr)
                dragMode = kMenuForced;
            else if (valueCount() > 0)
                valueTexts = AM_View_ValueTexts::build(getControlHost(), *info);
        }
    }
    // The meter keeps its lowest value and its width, and draw() adds the two to get the upper end
    // back. Its value is not pushed here, so the timer has to run for the strip to move.
    if (port == 1 && info != nullptr) {
        meterMinimum = info->minValue;
        meterRange = info->maxValue - info->minValue;
        meterValue = 0;
        setTimerEnabled(true);
    }
    AM_FontControl::connectParameterPort(port, info);
}

void AM_View_Display::setParameterValue(int32_t port, const float* newValue) {
    AM_FontControl::setParameterValue(port, newValue);
    // The base class has seen the call already; only a finite value for port 0 goes further, which
    // keeps `value` fit for rounding everywhere else.
    if (port != 0 || newValue == nullptr || !std::isfinite(*newValue)) return;
    value = *newValue;
    selectClientLayer();
}

void AM_View_Display::setValueFromUser(int32_t port, const float* newValue) {
    // Other ports and a null value are left to the base class; from here on the value is the
    // display's own parameter.
    if (port != 0 || newValue == nullptr) {
        AM_FontControl::setValueFromUser(port, newValue);
        return;
    }
    const ParamInfo* info = parameter();
    AM_View_Interface* link = bridge();
    if (info == nullptr || link == nullptr || !std::isfinite(*newValue)) return;
    // The engine keeps stepped values as whole numbers; the display shows what it sent.
    const auto sent = static_cast<float>(displayRounded(*newValue));
    // The bridge shows the value in every control connected to the parameter; the information is the
    // display's own.
    link->setParameterFromControl(info->ParamID, &sent);
    // A display that the bridge does not count as connected would miss the value just sent, so it
    // stores it itself.
    if (const AM_ViewControl_Port* port = getPortRecord(0); port == nullptr || !link->isConnected(*port))
        setParameterValue(0, &sent);
    // Comes last because the record is filled from `value`, which the steps above have just
    // brought up to date.
    publishValueInfo();
}

void AM_View_Display::selectClientLayer() {
    if (clientPane == nullptr) return;
    // Layers count from the range's minimum: with a minimum of 1, the value 3 selects layer 2. A
    // value without a layer of its own leaves the pane on the one it shows.
    const int32_t layer = displayRounded(value - minimum);
    if (layer < 0 || layer >= clientPane->getNumLayers() || layer == clientPane->getCurrentLayer()) return;
    clientPane->selectLayer(layer);
}

void AM_View_Display::timer() {
    // A hidden display does not follow the meter; the first tick after it is shown again catches
    // up.
    if (!isVisible(true)) return;
    const AM_ViewControl_Port* port = getPortRecord(1);
    AM_View_Interface* link = bridge();
    if (port == nullptr || port->parameter == nullptr || link == nullptr) return;
    const float* current = link->getParameterValuePointer(port->parameter->ParamID);
    // The exact comparison spares a repaint on each tick while the meter stands still.
    if (current == nullptr || !std::isfinite(*current) || *current == meterValue) return;
    meterValue = *current;
    redraw();
}

std::string AM_View_Display::valueText(float shown) {
    // The sources are tried in a fixed order: the table, the shared list, the plain number, and
    // for a reference the name of its target. The first that applies decides, even if it has no
    // text for this value.
    if (!valueTexts.empty()) {
        // The position is the rounded distance from the minimum: in a table for 1 to 3, the value
        // 2.6 gives position 2, the third text.
        const int32_t index =
            AM_DisplayValues::indexOf(shown, minimum, static_cast<int32_t>(valueTexts.size()));
        return index >= 0 ? valueTexts[static_cast<std::size_t>(index)].text : "";
    }
    const int32_t whole = displayRounded(shown);
    if (valueList != nullptr) {
        // List entries carry their own numbers and need not be in order or without gaps, so they
        // are searched by value; the first match wins.
        for (const AM_NamedValue& entry : valueList->entries)
            if (entry.value == whole) return entry.text.text;
        return {};
    }
    if (!isTarget()) return std::to_string(whole);
    AM_View_Interface* link = bridge();
    // A reference to no parameter of this engine (a stale or hostile value) names none.
    if (link == nullptr || whole < 0 || whole >= link->getNumParameters(false)) return "none";
    const ParamInfo* target = link->getParameterInfo(whole, false);
    const ModuleInfo* module = target != nullptr ? link->getModuleInfo(target->moduleIndex) : nullptr;
    if (target == nullptr || module == nullptr) return "none";
    // The length of the module name is limited to its array, so a name that fills the array
    // without a closing zero is still read correctly.
    return std::string(module->longName, strnlen(module->longName, sizeof module->longName)) + ": " +
           target->longName;
}

void AM_View_Display::publishValueInfo() {
    const ParamInfo* info = parameter();
    AM_ViewControlHost* host = getControlHost();
    AM_ViewInfoRecord* record = host != nullptr ? host->getInfoRecord(0) : nullptr;
    // Nothing is written while the host has an interface update pending, nor without a parameter
    // or a record.
    if (info == nullptr || record == nullptr || host->isInterfaceUpdatePending()) return;
    AM_View_Interface* link = host->getViewInterface();
    record->source = link != nullptr ? link->getModuleInfo(info->moduleIndex) : nullptr;
    // At most 31 characters of the name are taken, and snprintf cuts both strings to their fields
    // and always closes them with a zero.
    std::snprintf(record->title, sizeof record->title, "%.31s", info->longName);
    std::snprintf(record->text, sizeof record->text, "%s", valueText(value).c_str());
    host->publishInfoRecord(0, true);
}

void AM_View_Display::draw(AM_Context* context) {
    // Both sides are rounded, so a value that differs from the default by a fraction of a step
    // still hides the whole display, its background included.
    if (invisibleDefault && displayRounded(value) == displayRounded(defaultValue)) return;
    context->setFont(font);
    context->setFontSize(fontSize);
    const AM_Rect& bounds = getBounds();
    paintPlainPanel(*context, bounds,
                    {.graphic = getGraphic(kDisplayBackgroundGraphic),
                     .fill = getColour(kDisplayBackground),
                     .border = getColour(kDisplayBorder)});
    // A strip takes the place of the text: the panel is painted beneath it and the method ends
    // here.
    if (AM_Graphic* strip = getGraphic(kDisplayValueGraphic)) {
        const AM_ViewControl_Port* meter = getPortRecord(1);
        // On-off feedback goes before the meter, and the meter before the value. Without the first
        // two, the value 4 in the range 0 to 16 asks for the share 0.25; on-off feedback knows
        // just 0 and 1.
        const float share =
            onOffFeedback ? (value != defaultValue ? 1.0f : 0.0f)
            : meter != nullptr && meter->parameter != nullptr
                ? AM_DisplayValues::shareOf(meterValue, meterMinimum, meterMinimum + meterRange)
                : AM_DisplayValues::shareOf(value, minimum, maximum);
        strip->drawPlain(*context, bounds, share);
        return;
    }
    // On-off feedback has no text form, so without a strip only the panel appears.
    if (onOffFeedback) return;
    AM_Colour* ink = getColour(kDisplayText);
    // Dimming needs the "TextInactive" colour as well as the matching value. As inactiveValue
    // starts at 0, a display given that colour dims its text at 0 unless the property says
    // otherwise.
    if (AM_Colour* dimmed = getColour(kDisplayTextInactive);
        dimmed != nullptr && displayRounded(value) == inactiveValue)
        ink = dimmed;
    if (ink != nullptr)
        context->setPaintColour(ink);
    else
        context->setPaintColourRGBA(0x000000FFu);
    // A copy, so that the vertical offset shifts the text alone and not the control.
    AM_Rect rect = bounds;
    rect.y += fontVOffset;
    context->drawText(valueText(value).c_str(), &rect, fontAlignment, fontVAlignment == 1);
}

// ---- Drops

namespace {

// The value whose text is `text` among `count` texts from `minimum`; false when none is.
bool displayFindText(const std::vector<AM_Name32>& texts, float minimum, const char* text, float& found) {
    // The first of several equal texts wins. Its position becomes a value by adding the minimum:
    // the third text of a range from 1 gives 3. Without a match `found` is left untouched.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (std::strncmp(texts[i].text, text, AM_Name32::kCapacity) == 0) {
            found = minimum + static_cast<float>(i);
            return true;
        }
    return false;
}

} // namespace

bool AM_View_Display::acceptsDroppedText(const char* text) {
    if (text == nullptr || parameter() == nullptr) return false;
    // The list is asked first and alone, as in valueText(), so a drop matches the same texts the
    // display can show.
    if (valueList != nullptr)
        return std::any_of(valueList->entries.begin(), valueList->entries.end(),
                           [text](const AM_NamedValue& e) {
                               return std::strncmp(e.text.text, text, AM_Name32::kCapacity) == 0;
                           });
    float found = 0;
    return displayFindText(valueTexts, minimum, text, found);
}

bool AM_View_Display::assignDroppedText(const char* text) {
    // This test ensures that the search below finds an entry; without it the starting 0 in `found`
    // would be sent for an unknown text.
    if (!acceptsDroppedText(text)) return false;
    float found = 0;
    if (valueList != nullptr) {
        for (const AM_NamedValue& entry : valueList->entries)
            if (std::strncmp(entry.text.text, text, AM_Name32::kCapacity) == 0) {
                found = static_cast<float>(entry.value);
                break;
            }
    } else {
        displayFindText(valueTexts, minimum, text, found);
    }
    setValueFromUser(0, &found);
    return true;
}

// ---- Setup lines

int32_t AM_View_Display::getPropertyList(AM_View_PropertyInfo* list) {
    // The base class fills the front of the array and the records here follow, so the caller's
    // array needs room for six more than the base writes. Each record points at the member itself,
    // which must stay in place as long as the list is used.
    int32_t count = AM_FontControl::getPropertyList(list);
    list[count++] = {
        PropertyType::boolean, "Value Menu upside down", nullptr, &menuUpsideDown, 0, 1, 0, 1, 0};
    list[count++] = {PropertyType::boolean, "Sort Menu alphabetically", nullptr, &sortMenu, 0, 1, 0, 1, 0};
    list[count++] = {
        PropertyType::integer, "normedMouseTravel", nullptr, &normedMouseTravel, 0, 100, 0, 1, 0};
    list[count++] = {PropertyType::integer, "inactiveValue", nullptr, &inactiveValue, -100, 100, 0, 1, 0};
    list[count++] = {PropertyType::boolean, "only On-Off Feedback", nullptr, &onOffFeedback, 0, 1, 0, 1, 0};
    list[count++] = {PropertyType::integer,
                     "Drag Mode",
                     AM_View_OptionLists::texts("drag mode"),
                     &dragMode,
                     0,
                     2,
                     0,
                     1,
                     0};
    return count;
}

void AM_View_Display::outputProperties(std::FILE* file) {
    AM_FontControl::outputProperties(file);
    if (file == nullptr) return;
    // The settings written from here on have no record in getPropertyList() and would be lost
    // without these lines. The pane is stored by name, and setProperty() looks it up by that name.
    if (clientPane != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='1' value='%s'", getName(),
                     clientPane->getName());
    // Written only when set, since setProperty() takes the mere presence of the key as "on"; a
    // line with the value 'no' would switch it on too.
    if (iterate) std::fprintf(file, "\nPROPERTY control='%s' name='iterate' id='1' value='yes'", getName());
    if (invisibleDefault)
        std::fprintf(file, "\nPROPERTY control='%s' name='invisibleDefault' id='1' value='yes'", getName());
}

void AM_View_Display::setProperty(const char* name, int32_t id, const char* text) {
    // Runs first so that properties with a record are stored before the keys below are looked at.
    // "Drag Mode" relies on this: its branch only forces the number already in dragMode into 0 to
    // 2, so that 7 becomes 2.
    AM_FontControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    if (readTextLine(name, text, "displayTextAlignment", "displayTextVAlignment")) return;
    // A present key sets its switch whatever its value says.
    if (is(name, "clientpane"))
        attachPane(AM_View_PaneSlots::findSetupPane(*this, 0, text));
    else if (is(name, "iterate"))
        iterate = true;
    else if (is(name, "forceDrag"))
        dragMode = kDragForced;
    else if (is(name, "invisibleDefault"))
        invisibleDefault = true;
    else if (is(name, "Drag Mode"))
        dragMode = std::clamp(dragMode, static_cast<int32_t>(kDragAuto), static_cast<int32_t>(kMenuForced));
}

void AM_View_Display::copyStateTo(AM_ViewControl* copy) {
    // A copy of another type is left alone. The client pane is not handed over, so the copy does
    // not steer the same pane.
    auto* other = dynamic_cast<AM_View_Display*>(copy);
    if (other == nullptr) return;
    other->setFont(font);
    other->iterate = iterate;
    other->invisibleDefault = invisibleDefault;
}

void AM_View_Display::attachPane(AM_ViewControl* pane) {
    // A display cannot be its own client, and null detaches the pane. The layer is chosen at once,
    // without waiting for the next value.
    clientPane = pane == this ? nullptr : pane;
    selectClientLayer();
}

void AM_View_Display::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // The pointer has to be dropped before the pane is gone, or the next value would select a
    // layer on a dead object. The base class still gets the message afterwards.
    if (message == kMessageControlGoingAway && sender != nullptr && sender == clientPane)
        clientPane = nullptr;
    AM_FontControl::receiveMessage(sender, message, argument, data);
}
