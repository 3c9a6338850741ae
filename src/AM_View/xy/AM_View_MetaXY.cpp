/*
 * Turns pointer travel on a pad into values for two groups of parameters, one driven by horizontal
 * and one by vertical movement. A press latches the current values and the pointer position; a
 * drag recomputes the values from that latch, limits them to the port ranges and sends them on.
 * Connecting a parameter sets the port's range and the step shared by its axis, so it has to come
 * before movement can be scaled. Painting reads the live values again through the bridge and picks
 * its layers by display mode. Menu commands change that mode, choose a formatter per axis, or
 * refill an axis from the selected controls by a message round trip.
 */
#include "AM_View/xy/AM_View_MetaXY.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"

namespace {

constexpr int32_t kMetaXYPortTypes[] = {1, 2};
const AM_Name32 kMetaXYColourNames[] = {"DisplayInfoColour"};
// The order must agree with the graphic index constants below; the four indicators have to stay
// consecutive because drawIndicators adds 0 to 3 to the first one.
const AM_Name32 kMetaXYGraphicNames[] = {"MetaXYBackground", "MetaXYActiveState", "MetaXYGrabFeedback",
                                         "MetaXYIndicator1", "MetaXYIndicator2",  "MetaXYIndicator3",
                                         "MetaXYIndicator4"};
constexpr int32_t kMetaXYInfoColour = 0;
constexpr int32_t kMetaXYBackgroundGraphic = 0;
constexpr int32_t kMetaXYActiveGraphic = 1;
constexpr int32_t kMetaXYFeedbackGraphic = 2;
constexpr int32_t kMetaXYFirstIndicator = 3;
// The grab radius in display mode 2 without a feedback graphic is half of this.
constexpr float kMetaXYDefaultFeedbackSize = 60;
// The feedback under the pointer fades out over this many pixels of travel.
constexpr float kMetaXYFeedbackTravel = 50;
// The timer lifts the fade to at least this before adding a step, so the feedback comes back at
// 0.58 instead of creeping up from zero.
constexpr float kMetaXYFadeFloor = 0.5f;
constexpr float kMetaXYFadeStep = 0.08f;
constexpr float kMetaXYFillAlpha = 0.4f;
// Applied to the axis step while Shift is held; the result is floored at 0.01 per pixel, so small
// ranges still move.
constexpr float kMetaXYFineFactor = 0.01f;
constexpr float kMetaXYCoarseFactor = 0.5f;

// Set only while one "Selection 2 X" (1) or "Selection 2 Y" (2) command runs; shared by every meta XY view.
int32_t metaXYAssignMode = 0;

// The lower bounds of the step table from the top; the first that the range exceeds decides.
struct MetaXYStepRow {
    // The comparison is strict: a range of exactly 130 does not match the 130 row and falls
    // through to the fixed steps in stepForRange.
    float above;
    float step;
};
constexpr MetaXYStepRow kMetaXYStepsX[] = {{10000, 200}, {5000, 100}, {2500, 50},
                                           {500, 10},    {190, 4},    {130, 2}};
// Rows must stay in descending order, since the search stops at the first match. The axes differ
// on purpose of the table: a range of 6000 gives 100 on X but 20 on Y.
constexpr MetaXYStepRow kMetaXYStepsY[] = {{10000, 200}, {6400, 100}, {1500, 20},
                                           {640, 10},    {190, 4},    {130, 2}};

// A fraction of `range` from `minimum`; 0 for an empty range, which has no other place to show.
float metaXYFraction(float value, float minimum, float range) {
    // The finite test also catches NaN, so a broken range cannot spread into drawing coordinates.
    // With a value of 25, a minimum of -100 and a range of 200 the result is 0.625.
    if (!(range != 0) || !std::isfinite(range)) return 0;
    return (value - minimum) / range;
}

} // namespace

// Until a parameter is connected, a port has the range -100 to 100. The port descriptions are
// filled in before setup receives them.
AM_View_MetaXY::AM_View_MetaXY(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("MetaXY");
    for (int32_t i = 0; i < kNumPorts; ++i) {
        AM_ViewControl_PortDescription& port = portDescriptions[i];
        port.index = i;
        // Numbering restarts at 1 on the Y axis, giving "MetaX Value1" and "MetaY Value1". This
        // relies on kFirstYPort being a multiple of kPortsPerAxis.
        std::snprintf(port.name, sizeof port.name, "Meta%c Value%d", i < kFirstYPort ? 'X' : 'Y',
                      i % kPortsPerAxis + 1);
        port.numParamTypes = 2;
        port.paramTypes = kMetaXYPortTypes;
    }
    portMin.fill(-100);
    portMax.fill(100);
    setup({.numPorts = kNumPorts,
           .ports = portDescriptions,
           .numColours = 1,
           .colourNames = kMetaXYColourNames,
           .numGraphics = 7,
           .graphicNames = kMetaXYGraphicNames,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_MetaXY::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_MetaXY(host, *bounds);
}

// Picks how much a value changes per unit of movement, so that wide ranges can be crossed in a
// reasonable distance. A range of 200 gives 4, 100 gives 1, 50 gives 0.4, 12 gives 0.2 and 1 gives
// 0.04.
float AM_View_MetaXY::stepForRange(float range, bool yAxis) {
    for (const MetaXYStepRow& row : yAxis ? kMetaXYStepsY : kMetaXYStepsX)
        if (range > row.above) return row.step;
    if (range < 8) return 0.04f;
    if (range < 16) return 0.2f;
    if (range < 75) return 0.4f;
    return 1;
}

// Appends six entries after those of the base class and returns the new total, so the caller's
// list needs room for both. The entries point at this control's own fields and must not be used
// after it is gone.
int32_t AM_View_MetaXY::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::integer, "displayMode", nullptr, &displayMode, 0, 3, 0, 1, 0};
    own[1] = {
        PropertyType::floatValue, "displayLineWidth", nullptr, &displayLineWidth, 0.1f, 5, 0.1f, 0.01f, 0};
    own[2] = {
        PropertyType::floatValue, "displayPaddingSides", nullptr, &displayPaddingSides, 0, 50, 0, 0.1f, 0};
    own[3] = {
        PropertyType::floatValue, "displayPaddingHigh", nullptr, &displayPaddingHigh, 0, 50, 0, 0.1f, 0};
    own[4] = {PropertyType::floatValue, "sensitivityX", nullptr, &sensitivityX, 0.1f, 10, 1, 0.1f, 0};
    own[5] = {PropertyType::floatValue, "sensitivityY", nullptr, &sensitivityY, 0.1f, 10, 1, 0.1f, 0};
    return count + 6;
}

// ---- Ports and values

void AM_View_MetaXY::connectParameterPort(int32_t port, ParamInfo* info) {
    // A null info means disconnect: range and step stay as they were and the base class does the
    // rest.
    if (info != nullptr && port >= 0 && port < kNumPorts) {
        const auto p = static_cast<std::size_t>(port);
        const ParamInfo::Range range = info->readRange();
        valueAtDown[p] = 0;
        portMin[p] = range.minimum;
        portMax[p] = range.maximum;
        // One step serves all ports of an axis, so the port connected last decides it. Connecting
        // -100 to 100 gives a step of 4, and a later 0 to 100 on the same axis lowers it to 1 for
        // its neighbours too.
        const float r = range.maximum - range.minimum;
        if (port < kFirstYPort)
            stepX = stepForRange(r, false);
        else
            stepY = stepForRange(r, true);
    }
    AM_ViewControl::connectParameterPort(port, info);
}

// The value passed in is not stored; painting fetches the live one through currentValue.
void AM_View_MetaXY::setParameterValue(int32_t, const float*) {
    if (displayMode == 1) redraw();
}

bool AM_View_MetaXY::hasParameter(int32_t port) {
    return getParamInfo(port) != nullptr;
}

// Reads the parameter's live value through the bridge and applies the port's curve. It returns
// false and leaves the output untouched when the port is unconnected, there is no bridge or no
// value pointer exists; callers therefore initialise the output or check the result.
bool AM_View_MetaXY::currentValue(int32_t port, float& value) {
    const ParamInfo* info = getParamInfo(port);
    AM_View_Interface* link = bridge();
    const float* current =
        info != nullptr && link != nullptr ? link->getParameterValuePointer(info->ParamID) : nullptr;
    if (current == nullptr) return false;
    value = applyCurve(port, 1, *current);
    return true;
}

float AM_View_MetaXY::limitToPort(int32_t port, float value) const {
    const auto p = static_cast<std::size_t>(port);
    // The minimum is applied last, so it wins if the two limits ever cross.
    return std::max(std::min(value, portMax[p]), portMin[p]);
}

// Publishes the name and formatted value of a port to the host's info record. It does so only
// while dragStep is up, which mouseDrag raises around its sends, so wheel and double click changes
// publish nothing here.
void AM_View_MetaXY::showValueInfo(int32_t port, const float* value) {
    if (!dragStep || value == nullptr) return;
    AM_ViewControl_Port* record = getPortRecord(port);
    // The formatter is kept on the first port of the axis, where the menu command stores it, and
    // is used for all ports of that axis.
    AM_ViewControl_Port* axis = getPortRecord(port < kFirstYPort ? 0 : kFirstYPort);
    AM_ViewControlHost* host = getControlHost();
    if (record == nullptr || record->parameter == nullptr || axis == nullptr ||
        axis->valueToString == nullptr || host == nullptr)
        return;
    AM_ViewInfoRecord* info = host->getInfoRecord(0);
    if (info == nullptr) return;
    AM_View_Interface* link = bridge();
    info->source = link != nullptr ? link->getModuleInfo(record->parameter->moduleIndex) : nullptr;
    std::snprintf(info->title, sizeof info->title, "%.31s", record->parameter->longName);
    axis->valueToString->valueToString(nullptr, record->parameter, *value, info->text, sizeof info->text);
    host->publishInfoRecord(0, true);
}

// ---- The pointer

bool AM_View_MetaXY::mouseDown(AM_Point point, uint32_t modifiers) {
    const AM_Rect& b = getBounds();
    // In mode 2 a drag can start only inside a circle around the centre. With the default size of
    // 60 the radius is 30, so a press 18 pixels right and 24 below, at distance 30, still counts.
    // A press outside is consumed, but dragging stays off and mouseDrag ignores what follows.
    if (displayMode == 2) {
        AM_Graphic* feedback = getGraphic(kMetaXYFeedbackGraphic);
        const float g = feedback != nullptr ? feedback->getWidth() : kMetaXYDefaultFeedbackSize;
        const float dx = point.x - (b.x + b.width / 2);
        const float dy = point.y - (b.y + b.height / 2);
        if (std::sqrt(dx * dx + dy * dy) > g * 0.5f) return true;
    }
    dragging = true;
    mouseDownPoint = currentPoint = point;
    // These latched values are the base for the whole drag and also tell doubleClick whether the
    // width was full. A port without a readable value keeps its earlier entry.
    for (int32_t port = 0; port < kNumPorts; ++port)
        currentValue(port, valueAtDown[static_cast<std::size_t>(port)]);
    if (displayMode == 0) invertAlternate = (modifiers & AM_ViewInput::kAlt) != 0;
    fineDrag = (modifiers & AM_ViewInput::kShift) != 0;
    redraw();
    return true;
}

// Works from the total travel since the press, not from the deltas passed in. Rounding therefore
// does not add up, and a pointer that overshoots a limit gets the same values back on its return.
void AM_View_MetaXY::mouseDrag(int32_t, float, float, AM_Point point) {
    if (displayMode == 2 && !dragging) return;
    currentPoint = point;
    // With a step of 4 and a sensitivity of 1, ten pixels to the right add 20, or 0.4 in a fine
    // drag. With a step of 0.2 the fine factor would give 0.002 per pixel, so the floor of 0.01
    // applies.
    const float dx = fineDrag ? std::max(0.01f, stepX * kMetaXYFineFactor) * (point.x - mouseDownPoint.x)
                              : (point.x - mouseDownPoint.x) * kMetaXYCoarseFactor * stepX;
    // The subtraction is the other way round than for X because screen coordinates grow downwards
    // while moving up should raise the value.
    const float dy = fineDrag ? std::max(0.01f, stepY * kMetaXYFineFactor) * (mouseDownPoint.y - point.y)
                              : (mouseDownPoint.y - point.y) * kMetaXYCoarseFactor * stepY;
    dragStep = true;
    for (int32_t i = 0; i < kPortsPerAxis; ++i) {
        // With Alt latched at the press, the second, fourth and further even-numbered ports of
        // both axes move against the others.
        const float h = invertAlternate && i % 2 == 1 ? -1.0f : 1.0f;
        const int32_t y = i + kFirstYPort;
        if (hasParameter(i)) {
            const float v = limitToPort(i, sensitivityX * dx * h + valueAtDown[static_cast<std::size_t>(i)]);
            setValueFromUser(i, &v);
        }
        if (hasParameter(y)) {
            const float v = limitToPort(y, sensitivityY * dy * h + valueAtDown[static_cast<std::size_t>(y)]);
            setValueFromUser(y, &v);
        }
    }
    dragStep = false;
    redraw();
}

void AM_View_MetaXY::mouseUp(AM_Point point) {
    // The release point counts as a last drag step. The dragging flag must still be set here,
    // because mode 2 would otherwise drop the step.
    mouseDrag(0, 0, 0, point);
    dragging = false;
    redraw();
}

// Moves the Y ports alone, and starts from the live value at each call instead of the value at the
// press. The kind argument carries the modifier bits. With a step of 4, a delta of 1 adds 4, or
// 0.04 with Shift; sensitivityY is not applied.
void AM_View_MetaXY::mouseWheel(int32_t kind, float delta) {
    const auto modifiers = static_cast<uint32_t>(kind);
    const float b =
        (modifiers & AM_ViewInput::kShift) != 0 ? std::max(0.01f, stepY * kMetaXYFineFactor) : stepY;
    const bool alternate = (modifiers & AM_ViewInput::kAlt) != 0;
    for (int32_t i = 0; i < kPortsPerAxis; ++i) {
        const int32_t port = i + kFirstYPort;
        float current = 0;
        if (!currentValue(port, current)) continue;
        const float h = alternate && i % 2 == 1 ? -1.0f : 1.0f;
        const float v = limitToPort(port, current + delta * b * h);
        setValueFromUser(port, &v);
    }
    redraw();
}

void AM_View_MetaXY::doubleClick(AM_Point, uint32_t) {
    const auto reset = [this](int32_t port, float ParamInfo::Range::*field) {
        const ParamInfo* info = getParamInfo(port);
        if (info == nullptr) return;
        // The range's value goes through the same curve call as in currentValue, so what is sent
        // is on the scale that drags use.
        const float v = applyCurve(port, 1, info->readRange().*field);
        setValueFromUser(port, &v);
    };
    if (displayMode == 0 || displayMode == 2) {
        for (int32_t i = 0; i < kPortsPerAxis; ++i) {
            reset(i, &ParamInfo::Range::defaultValue);
            reset(i + kFirstYPort, &ParamInfo::Range::defaultValue);
        }
    } else if (displayMode == 1) {
        // The width toggles between full and none: full at the press means none now.
        bool full = false;
        // One Y port that stood exactly at its maximum at the press is enough to count as full,
        // and then all connected Y ports go to their minimum. With a maximum of 100, a latched 100
        // sends the minimum and a latched 99 sends 100.
        for (int32_t port = kFirstYPort; port < kNumPorts; ++port) {
            const ParamInfo* info = getParamInfo(port);
            full = full || (info != nullptr &&
                            valueAtDown[static_cast<std::size_t>(port)] == info->readRange().maximum);
        }
        for (int32_t i = 0; i < kPortsPerAxis; ++i) {
            reset(i, &ParamInfo::Range::defaultValue);
            reset(i + kFirstYPort, full ? &ParamInfo::Range::minimum : &ParamInfo::Range::maximum);
        }
    }
    redraw();
}

void AM_View_MetaXY::timer() {
    // Nothing is repainted once the fade has reached 1. After a drag, which sets it to 0, the
    // ticks give 0.58, 0.66 and so on up to 0.98 and then 1, seven in all.
    if (displayMode != 2 || dragging || !(feedbackFade < 1)) return;
    feedbackFade = std::min(1.0f, std::max(feedbackFade, kMetaXYFadeFloor) + kMetaXYFadeStep);
    redraw();
}

// ---- Menus and the selection

void AM_View_MetaXY::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(host)) {
        using Kind = AM_ControlMenuEntry::Kind;
        // Marks the entry of the current mode. The entries carry 3, 4 and 5 in their upper 16
        // bits, and performMenuCommand subtracts 3 to get the mode.
        const auto mode = [this](int32_t m) {
            return kMenuItemCheckable | (displayMode == m ? kMenuItemChecked : 0u);
        };
        const AM_ControlMenu menu{
            {Kind::Separator, {}, 0, 0, nullptr},
            {Kind::Separator, {}, 0, 0, nullptr},
            {Kind::BeginSubMenu, "Display Mode", 0, 0, nullptr},
            {Kind::Item, "no display", (3 << 16) | kDisplayTag, mode(0), nullptr},
            {Kind::Item, "pan width", (4 << 16) | kDisplayTag, mode(1), nullptr},
            {Kind::Item, "grab feedback", (5 << 16) | kDisplayTag, mode(2), nullptr},
            {Kind::EndSubMenu, "Display Mode", 0, 0, nullptr},
            {Kind::Item, "Selection 2 X", kSelectionToX, 0, nullptr},
            {Kind::Item, "Selection 2 Y", kSelectionToY, 0, nullptr},
        };
        services->addControlMenu(0, this, menu);
        addFormatterMenu(*services, 0, "Value To String X", kFormatterToX);
        addFormatterMenu(*services, kFirstYPort, "Value To String Y", kFormatterToY);
    }
}

// Lists the formatters the editor knows in a submenu and ticks the one in use. The host is used
// without a test, so call this only when a control host exists, as buildEditMenu does.
void AM_View_MetaXY::addFormatterMenu(AM_View_ControlServices& services, int32_t axisPort, const char* title,
                                      int32_t command) {
    AM_ViewControlHost* host = getControlHost();
    const AM_ViewControl_Port* axis = getPortRecord(axisPort);
    const AM_ValueToStringObject* current = axis != nullptr ? axis->valueToString : nullptr;
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    const int32_t menu = host->addSubMenu(0, title, this, false);
    for (AM_Tree* node = services.getFirstValueToStringObject(); node != nullptr;
         node = node->getNextSibling()) {
        auto* formatter = dynamic_cast<AM_ValueToStringObject*>(node);
        // The cast skips tree nodes that are not formatters.
        if (formatter == nullptr) continue;
        // Compared by name, so a different object with the same name is ticked as well.
        const bool chosen = current != nullptr && std::strcmp(current->getName(), formatter->getName()) == 0;
        host->addMenuItem(menu, command, formatter->getName(), this,
                          kMenuItemCheckable | (chosen ? kMenuItemChecked : 0u), formatter);
    }
}

bool AM_View_MetaXY::performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    if (context != kEditMenuTag) return AM_ViewControl::performMenuCommand(a, context, c, entry);
    // An entry's value packs a tag in the lower 16 bits and an index in the upper 16. The two
    // selection commands are compared as whole values before the parts are looked at.
    const int32_t tag = entry->value & 0xFFFF;
    const int32_t index = entry->value >> 16;
    if (entry->value == kSelectionToX) {
        takeFromSelection(0, 1, "assign X from selection\n");
        return true;
    }
    if (entry->value == kSelectionToY) {
        takeFromSelection(kFirstYPort, 2, "assign Y from selection\n");
        return true;
    }
    // The threshold for Y must lie above the one for X, because an index at or past it selects the
    // Y axis. The chosen formatter goes on the first port of that axis, where showValueInfo looks
    // for it.
    if (tag == kDisplayTag && index >= kFormatterToX >> 16 && entry->userData != nullptr) {
        // The menu's items carry the formatters the editor listed.
        AM_ViewControl_Port* axis = getPortRecord(index >= kFormatterToY >> 16 ? kFirstYPort : 0);
        if (axis != nullptr) axis->valueToString = static_cast<AM_ValueToStringObject*>(entry->userData);
        redraw();
        return true;
    }
    if (tag == kDisplayTag && index >= 3 && index <= 5) {
        // The "pan width" entry has index 4 and so gives mode 1.
        displayMode = index - 3;
        redraw();
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, context, c, entry);
}

// Replaces all parameters of one axis by those of the selected controls. The ports are
// disconnected first because receiveMessage fills only free ones.
void AM_View_MetaXY::takeFromSelection(int32_t firstPort, int32_t mode, const char* message) {
    AM_STD::debugPrintf("%s", message);
    for (int32_t port = firstPort; port < firstPort + kPortsPerAxis; ++port)
        connectParameterPort(port, nullptr);
    metaXYAssignMode = mode;
    // Every selected control answers with message 87, which connects its parameter (receiveMessage).
    sendMessage(0, kMessageSelectedQuery, kMessageAssignAnswer, this);
    // Answers are accepted only while the mode is set, so they have to arrive before sendMessage
    // returns.
    metaXYAssignMode = 0;
}

void AM_View_MetaXY::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    auto* other = dynamic_cast<AM_ViewControl*>(sender);
    // Only answers to this control's own query count: the data pointer must be this view, and the
    // sender must be another control.
    if (message == kMessageAssignAnswer && data == this && metaXYAssignMode != 0 && other != nullptr &&
        other != this) {
        ParamInfo* info = other->getNumPorts() > 0 ? other->getParamInfo(0) : nullptr;
        const int32_t first = metaXYAssignMode == 1 ? 0 : kFirstYPort;
        // The sender's first parameter goes to the first free port of the axis and the loop ends
        // there. Three answering controls thus fill the first three ports; once the axis is full,
        // further answers change nothing. Two controls with the same parameter take two ports.
        for (int32_t port = first; port < first + kPortsPerAxis && info != nullptr; ++port) {
            if (hasParameter(port)) continue;
            connectParameterPort(port, info);
            break;
        }
    }
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

// ---- Setup lines

void AM_View_MetaXY::outputControl(std::FILE* file) {
    AM_ViewControl::outputControl(file);
    if (file == nullptr || displayMode == 0) return;
    const char* name = getName();
    std::fprintf(file, "\nPROPERTY control='%s' name='displayMode' id='0' value='%d'", name, displayMode);
    // These names must match the list in setProperty, which reads the lines back. Values are
    // written with six decimals, for example 1.500000.
    const std::pair<const char*, float> floats[] = {{"displayLineWidth", displayLineWidth},
                                                    {"displayPaddingHigh", displayPaddingHigh},
                                                    {"displayPaddingSides", displayPaddingSides},
                                                    {"controlSensitivityX", sensitivityX},
                                                    {"controlSensitivityY", sensitivityY}};
    for (const auto& [property, value] : floats)
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%f'", name, property,
                     static_cast<double>(value));
}

// Text that does not start with a number leaves the field as it was, since sscanf then stores
// nothing. The base class is given the name as well, whether or not it matched here.
void AM_View_MetaXY::setProperty(const char* name, int32_t id, const char* text) {
    if (name != nullptr && text != nullptr) {
        const std::pair<const char*, float*> floats[] = {{"displayLineWidth", &displayLineWidth},
                                                         {"displayPaddingHigh", &displayPaddingHigh},
                                                         {"displayPaddingSides", &displayPaddingSides},
                                                         {"controlSensitivityX", &sensitivityX},
                                                         {"controlSensitivityY", &sensitivityY}};
        if (std::strcmp(name, "displayMode") == 0) std::sscanf(text, "%d", &displayMode);
        for (const auto& [property, field] : floats)
            if (std::strcmp(name, property) == 0) std::sscanf(text, "%f", field);
    }
    AM_ViewControl::setProperty(name, id, text);
    redraw();
}

// ---- Painting

void AM_View_MetaXY::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    // Layers go from back to front: background, the active graphic while dragging, then what the
    // display mode adds. Mode 0 adds nothing.
    if (AM_Graphic* background = getGraphic(kMetaXYBackgroundGraphic))
        background->drawPlain(*context, b, 1.0f);
    if (dragging)
        if (AM_Graphic* active = getGraphic(kMetaXYActiveGraphic)) active->drawPlain(*context, b, 1.0f);
    if (displayMode == 1) drawPanWidth(context);
    if (displayMode == 2) {
        drawFeedback(context);
        drawIndicators(context);
    }
}

// Reduces the X ports to one pan and the Y ports to one width. Ports are not mixed: a later port
// with a value overwrites an earlier one, and an axis without values gives 0.
void AM_View_MetaXY::panAndWidth(float& pan, float& width) {
    pan = 0;
    width = 0;
    for (int32_t i = 0; i < kPortsPerAxis; ++i) {
        float v = 0;
        const auto x = static_cast<std::size_t>(i);
        const auto y = static_cast<std::size_t>(i + kFirstYPort);
        if (currentValue(i, v)) {
            const float r = portMax[x] - portMin[x];
            // A range that reaches below zero is measured from 0 against half its span, so 50 in
            // -100 to 100 is a pan of 0.5.
            pan = portMin[x] < 0 ? metaXYFraction(v, 0, r * 0.5f) : metaXYFraction(v, portMin[x], r);
        }
        if (currentValue(i + kFirstYPort, v)) {
            const float r = portMax[y] - portMin[y];
            width = portMin[y] < 0 ? metaXYFraction(v, 0, r) * 0.5f : metaXYFraction(v, portMin[y], r);
        }
    }
}

void AM_View_MetaXY::drawPanWidth(AM_Context* context) {
    const AM_Rect& b = getBounds();
    float f = 0;
    float e = 0;
    panAndWidth(f, e);
    // The half width is cut to the room left beside the pan position. A pan of 0.5 with width 1
    // leaves 0.5, so the band runs from 0.5 to 1 across the display.
    const float g = std::min(1 - std::fabs(f), e);
    const float left = std::max(-1.0f, f - g) * 0.5f + 0.5f;
    const float right = std::min(1.0f, f + g) * 0.5f + 0.5f;
    const float lw = displayLineWidth;
    const float ps = displayPaddingSides;
    const float ph = displayPaddingHigh;
    // Maps 0 to 1 onto the padded width and keeps half a line's width free at both ends, so the
    // line does not reach into the padding. With a width of 100, side padding of 10 and a line of
    // 2, the ends are 11 and 89 from the left edge.
    const auto position = [&](float t) {
        const float p = std::min((b.width - 2 * ps) * t + b.x + ps, b.x + b.width - ps - lw / 2);
        return std::max(p, b.x + ps + lw / 2);
    };
    AM_Colour* colour = getColour(kMetaXYInfoColour);
    if (colour != nullptr) context->setPaintColour(colour);
    // Both edges are set to the left one first, so they stay equal if the return below ends the
    // painting with a single line.
    panLeft = panRight = position(left);
    const AM_Point top{panLeft, b.y + ph};
    const AM_Point bottom{panLeft, b.y + b.height - ph};
    context->drawLine(&top, &bottom, lw);
    const float xRight = position(right);
    // Edges no further apart than the line width would overlap, so the second line and the fill
    // are left out.
    if (!(std::fabs(xRight - panLeft) > lw)) return;
    panRight = xRight;
    const AM_Point rightTop{xRight, b.y + ph};
    const AM_Point rightBottom{xRight, b.y + b.height - ph};
    context->drawLine(&rightTop, &rightBottom, lw);
    if (colour == nullptr) return;
    // A gradient is sampled at the band's share of the display, 0.5 in the example above; a plain
    // colour is used with reduced opacity so the edge lines stand out.
    if (colour->isGradient())
        context->setPaintColourAt(colour, right - left);
    else
        context->setPaintColour(colour->getRed(), colour->getGreen(), colour->getBlue(), kMetaXYFillAlpha);
    const AM_Rect fill{panLeft, b.y + ph, xRight - panLeft, b.height - 2 * ph};
    context->fillRect(&fill);
}

void AM_View_MetaXY::drawFeedback(AM_Context* context) {
    // Cleared first, so that a paint which leaves early reports that no feedback was drawn.
    feedbackAlpha = 0;
    AM_Graphic* feedback = getGraphic(kMetaXYFeedbackGraphic);
    if (feedback == nullptr) return;
    const AM_Rect& b = getBounds();
    const float g = feedback->getWidth();
    if (dragging) {
        const float d = std::hypot(currentPoint.x - mouseDownPoint.x, currentPoint.y - mouseDownPoint.y);
        // The graphic follows the pointer and fades with distance from the press: 25 pixels give
        // an alpha of 0.5, and from 50 pixels on it is gone.
        const float a = 1 - std::min(kMetaXYFeedbackTravel, d) / kMetaXYFeedbackTravel;
        // Reset during the drag so that the timer starts the fade-in afresh after release, then at
        // the control's centre.
        feedbackFade = 0;
        if (!(a > 0)) return;
        feedbackAlpha = a;
        feedback->draw(*context, {currentPoint.x - g / 2, currentPoint.y - g / 2, g, g}, 1, 0, a, nullptr,
                       nullptr);
        return;
    }
    if (!(feedbackFade > 0)) return;
    feedbackAlpha = feedbackFade;
    feedback->draw(*context, {b.x + (b.width - g) / 2, b.y + (b.height - g) / 2, g, g}, 1, 0, feedbackFade,
                   nullptr, nullptr);
}

// Returns the strongest deflection on an axis, from -1 at the minimum over 0 in the middle to 1 at
// the maximum. The sign is kept, and on a tie the earlier port wins. A value of 50 in -100 to 100
// gives 0.5; without readable values the result is 0.
float AM_View_MetaXY::axisDeviation(int32_t firstPort) {
    float deviation = 0;
    for (int32_t port = firstPort; port < firstPort + kPortsPerAxis; ++port) {
        float v = 0;
        if (!currentValue(port, v)) continue;
        const auto p = static_cast<std::size_t>(port);
        const float d = (metaXYFraction(v, portMin[p], portMax[p] - portMin[p]) - 0.5f) * 2;
        if (std::fabs(d) > std::fabs(deviation)) deviation = d;
    }
    return deviation;
}

void AM_View_MetaXY::drawIndicators(AM_Context* context) {
    indicatorAlphas.fill(0);
    const AM_Rect& b = getBounds();
    const float vx = axisDeviation(0);
    const float vy = axisDeviation(kFirstYPort);
    // The order is top left, top right, bottom left, bottom right, and must match the rectangles
    // and the indicator graphics. With vx 0.5 and vy 0.25 the alphas are -0.25, 0.75, -0.75 and
    // 0.25, so only the two right-hand quarters light up.
    const float alphas[] = {std::min(1.0f, vy - vx), std::min(1.0f, vy + vx), std::min(1.0f, -vy - vx),
                            std::min(1.0f, vx - vy)};
    const float w = b.width / 2;
    const float h = b.height / 2;
    const AM_Rect quarters[] = {
        {b.x, b.y, w, h}, {b.x + w, b.y, w, h}, {b.x, b.y + h, w, h}, {b.x + w, b.y + h, w, h}};
    for (int32_t i = 0; i < 4; ++i) {
        AM_Graphic* indicator = getGraphic(kMetaXYFirstIndicator + i);
        if (indicator == nullptr || !(alphas[i] > 0)) continue;
        // Records just what is painted; quarters that are skipped keep the 0 set at the start.
        indicatorAlphas[static_cast<std::size_t>(i)] = alphas[i];
        indicator->draw(*context, quarters[i], 0, 0, alphas[i], nullptr, nullptr);
    }
}
