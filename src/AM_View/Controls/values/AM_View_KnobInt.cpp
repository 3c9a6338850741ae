/*
 * Implements a control for a parameter with whole-number steps, turned by a vertical drag, the
 * wheel, a double click or an entry picked from a popup menu. User changes go through
 * setValueFromUser, which hands them to the base class and then refreshes the value information.
 * Values for port 0 arrive in setParameterValue, which rounds them into `value`, the field that
 * drawing, menu, label and later gestures read. The range and entry texts come from
 * connectParameterPort, and texts are indexed by the distance from the minimum. A drag depends on
 * the anchor that mouseDown records.
 */
#include "AM_View/Controls/values/AM_View_KnobInt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/Controls/values/AM_View_ValueTexts.h"
#include "AM_View/Controls/values/links/AM_View_ControlLink.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

using AM_ViewSetupWords::is;
using AM_ViewSetupWords::numberOf;

using AM_ViewInput::kControl;
using AM_ViewInput::kParamFlagNoHoverValue;
using AM_ViewInput::kSecondary;

namespace {

constexpr int32_t kValueTypes[] = {0, 2};
constexpr int32_t kTargetTypes[] = {1, 0};
const AM_ViewControl_PortDescription kKnobIntPorts[] = {{0, "Knob Value", 2, kValueTypes},
                                                        {1, "Mod Target", 2, kTargetTypes}};
// The order fixes the indices that draw passes to getGraphic: 0 background, 1 foreground, 2
// pointer.
const AM_Name32 kKnobIntGraphicNames[] = {"KnobBackground", "KnobForeGround", "KnobForePointer"};
// Sits in the low 16 bits of a menu command, with the entry index above it: index 3 gives (3 <<
// 16) | 23 = 196631.
constexpr int32_t kKnobIntEntryTag = 23;
// A parameter with this flag shows no tick in the menu, and choosing its current entry sends the
// value again.
constexpr uint32_t kAlwaysSend = 0x80000000u;

} // namespace

AM_View_KnobInt::AM_View_KnobInt(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("Rotary Switch");
    setup({.numPorts = 2, .ports = kKnobIntPorts, .numGraphics = 3, .graphicNames = kKnobIntGraphicNames});
    setWheelEnabled(true);
}

AM_ViewControl* AM_View_KnobInt::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_KnobInt(host, *bounds);
}

void AM_View_KnobInt::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    AM_ViewControl::receiveMessage(sender, message, argument, data);
    AM_View_LinkOffer::answer(*this, message, data);
}

// Takes over range and texts only for port 0 with a parameter of type 0; otherwise the previous
// ones stay. The casts drop any fraction of the limits. The base gets the call in every case.
void AM_View_KnobInt::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == 0 && info != nullptr && info->type == 0) {
        minValue = static_cast<int32_t>(info->minValue);
        maxValue = static_cast<int32_t>(info->maxValue);
        defaultValue = static_cast<int32_t>(info->defaultValue);
        valueTexts = AM_View_ValueTexts::build(getControlHost(), *info);
    }
    AM_ViewControl::connectParameterPort(port, info);
}

void AM_View_KnobInt::setParameterValue(int32_t port, const float* newValue) {
    if (port != 0) return;
    AM_ViewControl::setParameterValue(port, newValue);
    // The value is read back through the port after the base call, not taken from newValue.
    const float* current = parameter() != nullptr ? getValuePointer(0) : nullptr;
    // A NaN or infinite value keeps the old position, because converting it to an integer is
    // undefined. The floor rounds halves upwards: 2.5 becomes 3 and -1.5 becomes -1.
    if (current != nullptr && std::isfinite(*current))
        value = static_cast<int32_t>(std::floor(applyCurve(0, 1, *current) + 0.5f));
}

void AM_View_KnobInt::publishValueInfo() {
    const ParamInfo* info = parameter();
    AM_ViewControlHost* host = getControlHost();
    AM_ViewInfoRecord* record = host != nullptr ? host->getInfoRecord(0) : nullptr;
    if (info == nullptr || record == nullptr) return;
    AM_View_Interface* link = host->getViewInterface();
    record->source = link != nullptr ? link->getModuleInfo(info->moduleIndex) : nullptr;
    std::snprintf(record->title, sizeof record->title, "%.31s", info->longName);
    // Entry texts count from the minimum: with minimum 1, value 3 uses text 2. A value below the
    // minimum falls back to text 0, and one beyond the table is shown as a plain number.
    const auto index = static_cast<std::size_t>(
        std::max(0.0f, std::floor(static_cast<float>(value) - info->minValue + 0.5f)));
    if (index < valueTexts.size())
        std::snprintf(record->text, sizeof record->text, "%s", valueTexts[index].text);
    else
        std::snprintf(record->text, sizeof record->text, "%d", value);
    host->publishInfoRecord(0, true);
}

// The information is published after the base call and is built from `value`, not from newValue.
void AM_View_KnobInt::setValueFromUser(int32_t port, const float* newValue) {
    AM_ViewControl::setValueFromUser(port, newValue);
    publishValueInfo();
}

// With constSteps set, each step takes stepSize pixels. Otherwise stepSize is the travel for the
// whole range: 200 pixels over 0 to 10 give 20 per step. An empty range counts as one step, so the
// result is never 0 and callers may divide by it.
float AM_View_KnobInt::pixelsPerStep() const {
    // A step size read as 0 from a setup line would divide by zero: one pixel is the least.
    const auto pixels = static_cast<float>(std::max(1, stepSize));
    if (constSteps != 0) return pixels;
    return pixels / static_cast<float>(maxValue > minValue ? maxValue - minValue : 1);
}

// Appends one checkable item per visible entry and returns the menu position of the ticked one, or
// -1 if none is ticked.
int32_t AM_View_KnobInt::buildEntryMenu(AM_ControlMenu& menu) {
    const ParamInfo* info = parameter();
    if (info == nullptr || valueTexts.empty()) return -1;
    int32_t checked = -1;
    const auto first = static_cast<int32_t>(info->minValue);
    const auto last = static_cast<int32_t>(info->maxValue);
    for (int32_t i = first; i <= last; ++i) {
        const auto k = static_cast<std::size_t>(i - first);
        // The table may be shorter than the range, and "#hidden" entries get no item. Dragging and
        // the wheel do not skip hidden values.
        if (k >= valueTexts.size() || is(valueTexts[k].text, "#hidden")) continue;
        AM_ControlMenuEntry item;
        item.title = valueTexts[k].text;
        // Carries the entry index and not the menu row, since skipped entries make the two differ.
        item.command = static_cast<int32_t>(k << 16) | kKnobIntEntryTag;
        const bool on = i == value && (info->flags & kAlwaysSend) == 0;
        item.flags = on ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable;
        if (on) checked = static_cast<int32_t>(menu.size());
        menu.push_back(item);
    }
    return checked;
}

// A secondary click opens the menu and a control click sets the default; both return false without
// starting a drag. Any other press records the anchor, sends the current value and returns true.
bool AM_View_KnobInt::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & kSecondary) != 0) {
        AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
        if (services == nullptr) return false;
        AM_ControlMenu menu;
        // Longer ranges get no entry list, only the MIDI learn items.
        if (parameter() != nullptr && maxValue - minValue < kMaxMenuSteps) {
            buildEntryMenu(menu);
            menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
        }
        buildMidiLearnMenu(menu);
        services->showControlMenu(this, point, menu);
        return false;
    }
    mouseDownPoint = lastMousePoint = point;
    dragStartValue = value;
    // The undo step has to begin before the first setValueFromUser below, so that it covers the
    // change.
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->beginParameterUndo(this, "Change Parameter", parameter());
    if ((modifiers & kControl) != 0) {
        const float v = applyCurve(0, 1, static_cast<float>(defaultValue));
        setValueFromUser(0, &v);
        return false;
    }
    const float v = applyCurve(0, 0, static_cast<float>(value));
    setValueFromUser(0, &v);
    dragging = true;
    return true;
}

void AM_View_KnobInt::mouseDrag(int32_t, float, float, AM_Point point) {
    lastMousePoint = point;
    // Measured from the press point rather than from the last event, so rounding errors do not add
    // up. With 20 pixels per step, start value 4 and a y that is 50 smaller, the result is 4 + 2.5
    // = 6.5.
    const float v =
        std::clamp(static_cast<float>(dragStartValue) + (mouseDownPoint.y - point.y) / pixelsPerStep(),
                   static_cast<float>(minValue), static_cast<float>(maxValue));
    setValueFromUser(0, &v);
}

void AM_View_KnobInt::mouseUp(AM_Point) {
    dragging = false;
}

void AM_View_KnobInt::mouseWheel(int32_t, float delta) {
    AM_STD::debugPrintf("Wheel: %d\n", static_cast<int32_t>(delta));
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // A run of wheel notches shares one undo step: the first opens it and marks it held, and later
    // ones find it held and add none.
    if (parameter() != nullptr && services != nullptr && !services->isUndoHeld()) {
        services->beginParameterUndo(this, "Change Parameter", parameter());
        services->setUndoHeld(true);
    }
    // Only the sign of delta counts, so each event moves one step however large it is.
    const int32_t s = delta > 0 ? 1 : -1;
    const auto lo = static_cast<float>(minValue);
    const auto hi = static_cast<float>(maxValue);
    if (dragging) {
        // Moving the start value keeps the notch during a drag. With start 4 and two steps of
        // travel the value is 6; a notch up makes it 5 + 2 = 7, and the next mouseDrag continues
        // from there instead of jumping back.
        dragStartValue = std::clamp(dragStartValue + s, minValue, maxValue);
        const float v = std::clamp(static_cast<float>(dragStartValue) +
                                       (mouseDownPoint.y - lastMousePoint.y) / pixelsPerStep(),
                                   lo, hi);
        setValueFromUser(0, &v);
        return;
    }
    const float v = std::clamp(static_cast<float>(value + s), lo, hi);
    setValueFromUser(0, &v);
}

void AM_View_KnobInt::doubleClick(AM_Point, uint32_t) {
    if (parameter() == nullptr) return;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->beginParameterUndo(this, "Change Parameter", parameter());
    const float v = applyCurve(0, 1, static_cast<float>(defaultValue));
    setValueFromUser(0, &v);
}

bool AM_View_KnobInt::hoverEnter(AM_Point, AM_Point) {
    const ParamInfo* info = parameter();
    if (info == nullptr) return true;
    if ((info->flags & kParamFlagNoHoverValue) != 0) return false;
    publishValueInfo();
    return true;
}

// Unpacks the command made by buildEntryMenu: index 2 with minimum 1 gives value 3. A command with
// this control's tag counts as handled even if nothing is sent, while other commands go to the
// base.
bool AM_View_KnobInt::performMenuCommand(int32_t a, int32_t b, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const ParamInfo* info = parameter();
    if ((entry->value & 0xFFFF) == kKnobIntEntryTag && info != nullptr) {
        const float v = std::floor(static_cast<float>((entry->value >> 16) & 0xFFFF) + info->minValue + 0.5f);
        // Picking the current entry sends nothing unless the parameter has the kAlwaysSend flag.
        if (v <= info->maxValue && (v != static_cast<float>(value) || (info->flags & kAlwaysSend) != 0)) {
            AM_STD::debugPrintf("ParameterValueSet ( 0, &inValue ); %f\n", static_cast<double>(v));
            setValueFromUser(0, &v);
        }
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, b, c, entry);
}

// A label child takes the text of the current value. Without a matching text it keeps its own.
void AM_View_KnobInt::addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) {
    AM_ViewControl::addChildControl(child, layerMask, offsetToParent);
    auto* label = dynamic_cast<AM_View_Label*>(child);
    const auto index = static_cast<std::size_t>(std::max(0, value - minValue));
    if (label == nullptr || valueTexts.empty() || index >= valueTexts.size()) return;
    label->setTextFromOwner(true);
    label->setText(valueTexts[index].text);
}

// Maps the value to a picture position, with angleValue1 and angleValueN as percentages for
// minimum and maximum. For 10 and 90, range 0 to 4 and value 1, it is 0.1 + 0.8 * 0.25 = 0.3.
// Limits given the other way round make the pictures run backwards.
float AM_View_KnobInt::getFrameValue() const {
    const int32_t range = maxValue - minValue == 0 ? 1 : maxValue - minValue;
    const float p = static_cast<float>(value - minValue) / static_cast<float>(range);
    return angleValue1 / 100 + (angleValueN - angleValue1) / 100 * p;
}

void AM_View_KnobInt::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    const float f = getFrameValue();
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    const int32_t modes[] = {foreGroundBlend, pointerBlend};
    for (int32_t i = 1; i <= 2; ++i) {
        AM_Graphic* graphic = getGraphic(i);
        if (graphic == nullptr) continue;
        const int32_t mode = modes[i - 1];
        // The context is shared with whatever draws next, so the old blend mode is restored after
        // the picture. Mode 0 draws with the mode already set.
        const int32_t previous = context->getBlendMode();
        if (mode > 0) context->setBlendMode(mode);
        graphic->drawPlain(*context, b, f);
        if (mode > 0) context->setBlendMode(previous);
    }
}

// Fills six records, so the list needs room for them. They point directly at this control's fields
// and must not be used after it is gone.
int32_t AM_View_KnobInt::getPropertyList(AM_View_PropertyInfo* list) {
    list[0] = {PropertyType::integer, "foreGroundBlend", kBlendModeNames, &foreGroundBlend, 0, 12, 0, 1, 0};
    list[1] = {PropertyType::integer, "pointerBlend", kBlendModeNames, &pointerBlend, 0, 12, 0, 0.01f, 0};
    list[2] = {PropertyType::integer, "constSteps", nullptr, &constSteps, 0, 1, 1, 1, 0};
    list[3] = {PropertyType::integer, "stepSize", nullptr, &stepSize, 1, 400, 20, 1, 0};
    list[4] = {PropertyType::floatValue, "angleValue1", nullptr, &angleValue1, 0, 100, 0, 0.5f, 0};
    list[5] = {PropertyType::floatValue, "angleValueN", nullptr, &angleValueN, 0, 100, 100, 0.5f, 0};
    return 6;
}

void AM_View_KnobInt::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    const char* name = getName();
    // Names must match those compared in setProperty, or a saved value is not read back. The two
    // angles keep only two decimals.
    std::fprintf(file, "\nPROPERTY control='%s' name='constSteps' id='0' value='%d'", name, constSteps);
    std::fprintf(file, "\nPROPERTY control='%s' name='stepSize' id='0' value='%d'", name, stepSize);
    std::fprintf(file, "\nPROPERTY control='%s' name='angleValue1' id='0' value='%.2f'", name,
                 static_cast<double>(angleValue1));
    std::fprintf(file, "\nPROPERTY control='%s' name='angleValueN' id='0' value='%.2f'", name,
                 static_cast<double>(angleValueN));
}

// Integers are clamped as floats before the cast, because converting a float outside the integer
// range is undefined. A stepSize of "900" becomes 400, and 0 is accepted because pixelsPerStep
// raises it to 1. The angles are stored without limits.
void AM_View_KnobInt::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    // Only whether it is 0 counts; a number beyond the integers is kept within them.
    if (is(name, "constSteps"))
        constSteps = static_cast<int32_t>(std::clamp(numberOf(text), -1e9f, 1e9f));
    else if (is(name, "stepSize"))
        stepSize = static_cast<int32_t>(std::clamp(numberOf(text), 0.0f, 400.0f));
    else if (is(name, "angleValue1"))
        angleValue1 = numberOf(text);
    else if (is(name, "angleValueN"))
        angleValueN = numberOf(text);
}
