/*
 * Drives a pad of four draggable points whose positions, states and focus live in engine
 * parameters. Pointer handlers find a point with `pointAt`, which walks `drawOrder` backwards so
 * that hits agree with painting, and `mouseDown` records the press data that `dragTo` needs. Edits
 * then go through `setPoint`, which limits, rounds, sends and displays them, while focus changes
 * go through `setFocus`. Painting reads the parameters again through `portValue` rather than
 * keeping copies. The context menu writes state parameters directly and sends the engine's own
 * menu choices through `callCommand`.
 */
#include "AM_View/xy/AM_View_MultiXY.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/xy/AM_MultiXYMenu.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// Each list has one entry, matching the `numParamTypes` of 1 set in the constructor. The port
// descriptions keep pointers to these arrays, so they need static storage.
constexpr int32_t kMultiXYSteppedTypes[] = {0};
constexpr int32_t kMultiXYContinuousTypes[] = {1};
constexpr int32_t kMultiXYComplexTypes[] = {4};
// Graphic slots: the two backgrounds come first, then one handle for each point, so point 3 uses
// slot 5. `graphicNames` and `numGraphics` must keep the same layout.
constexpr int32_t kMultiXYBackgroundGraphic = 0;
constexpr int32_t kMultiXYFocusedGraphic = 1;
constexpr int32_t kMultiXYFirstHandleGraphic = 2;
// The handle graphic's frame for each state.
constexpr float kMultiXYStateValues[] = {0.0f, 0.5f, 1.0f};
// Values are whole numbers, or hundredths in a fine drag (0.01 a pixel).
constexpr float kMultiXYFineScale = 100;
// The reciprocal of `kMultiXYFineScale`: one pixel of a fine drag is exactly one rounding step in
// `setPoint`.
constexpr float kMultiXYFineStep = 0.01f;
// The largest menu description read: the engine's block is its maximum in bytes.
constexpr float kMultiXYMaxDescription = 1 << 16;

// Where `value` lies in [low, high]; the middle for an empty range, which has no other place to show.
float multiXYFraction(float value, float low, float high) {
    // Nothing is clamped here: a value outside the range gives a fraction outside 0..1. For 25 in
    // [-100, 100] the span is 200 and the result 125 / 200 = 0.625. An infinite or NaN span takes
    // the same exit as an empty one.
    const float span = high - low;
    if (!(span != 0) || !std::isfinite(span)) return 0.5f;
    return (value - low) / span;
}

// `value` within [low, high] without assuming low <= high.
float multiXYLimit(float value, float low, float high) {
    // The lower limit is applied last and so wins when the limits are reversed: with low 10 and
    // high 0 every number gives 10. `std::clamp` would be undefined for such limits.
    return std::max(std::min(value, high), low);
}

// "+05.0", "-03.0", "+100.0": sign, then the magnitude with one decimal in at least four characters.
void multiXYFormatValue(char* text, std::size_t size, float value) {
    // The sign is printed apart from the number so that the zero padding counts the magnitude
    // alone. A small negative value keeps its sign after rounding: -0.04 gives "-00.0".
    std::snprintf(text, size, "%c%04.1f", value < 0 ? '-' : '+', static_cast<double>(std::fabs(value)));
}

} // namespace

AM_View_MultiXY::AM_View_MultiXY(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("MultiXY");
    // Fills the description at the index equal to its port number, so `index` and array position
    // always agree. The name is copied and cut to the field's size, which lets the loop below
    // reuse one buffer.
    const auto describe = [this](int32_t port, const int32_t* types, const char* name) {
        AM_ViewControl_PortDescription& description = portDescriptions[port];
        description.index = port;
        std::snprintf(description.name, sizeof description.name, "%s", name);
        description.numParamTypes = 1;
        description.paramTypes = types;
    };
    describe(kFocusPort, kMultiXYSteppedTypes, "FocusedXY");
    char name[32];
    // Point numbers are 0-based in the code and 1-based in names. For i = 1 this describes "XY 2
    // State" at port 2, "XY 2 X" at port 7 and "XY 2 Y" at port 8, and names the handle in graphic
    // slot 3.
    for (int32_t i = 0; i < kPointCount; ++i) {
        std::snprintf(name, sizeof name, "XY %d State", i + 1);
        describe(statePort(i), kMultiXYSteppedTypes, name);
        std::snprintf(name, sizeof name, "XY %d X", i + 1);
        describe(xPort(i), kMultiXYContinuousTypes, name);
        std::snprintf(name, sizeof name, "XY %d Y", i + 1);
        describe(yPort(i), kMultiXYContinuousTypes, name);
        std::snprintf(name, sizeof name, "XY %d Colour", i + 1);
        colourNames[i] = AM_Name32(name);
        std::snprintf(name, sizeof name, "XY %d Handle", i + 1);
        graphicNames[kMultiXYFirstHandleGraphic + i] = AM_Name32(name);
    }
    describe(kMenuPort, kMultiXYComplexTypes, "Context Menu");
    describe(kCommandPort, kMultiXYComplexTypes, "Command");
    graphicNames[kMultiXYBackgroundGraphic] = AM_Name32("Background");
    graphicNames[kMultiXYFocusedGraphic] = AM_Name32("Background Focused");
    // Comes last because it passes on the description and name arrays, which must be filled by
    // then.
    setup({.numPorts = kNumPorts,
           .ports = portDescriptions,
           .numColours = kPointCount,
           .colourNames = colourNames,
           .numGraphics = kPointCount + 2,
           .graphicNames = graphicNames,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_MultiXY::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    // `bounds` is dereferenced unchecked, so it must not be null.
    return new AM_View_MultiXY(host, *bounds);
}

int32_t AM_View_MultiXY::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // The view's entries follow the base's, so `list` needs room for three more than the base
    // writes. Each entry holds the address of its field, which ties the list to this view's
    // lifetime.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "Handle Radius", nullptr, &handleRadius, 2, 100, 10, 1, 0};
    own[1] = {PropertyType::floatValue, "Border Offset", nullptr, &borderOffset, 0, 100, 0, 1, 0};
    own[2] = {PropertyType::boolean, "Allow Disable", nullptr, &allowDisable, 0, 1, 0, 1, 0};
    return count + 3;
}

// ---- Values read from the engine

const float* AM_View_MultiXY::portValue(int32_t port) {
    const AM_ViewControl_Port* record = getPortRecord(port);
    AM_View_Interface* link = bridge();
    // A port without a record, a parameter or a bridge has no value. Callers must handle null, and
    // each chooses its own substitute.
    if (record == nullptr || record->parameter == nullptr || link == nullptr) return nullptr;
    return link->getParameterValuePointer(record->parameter->ParamID);
}

void AM_View_MultiXY::portRange(int32_t port, float& minimum, float& maximum) {
    const ParamInfo* info = getParamInfo(port);
    // Without a parameter the default range is empty, so `multiXYFraction` puts the point in the
    // middle and `multiXYLimit` yields 0.
    const ParamInfo::Range range = info != nullptr ? info->readRange() : ParamInfo::Range{};
    minimum = range.minimum;
    maximum = range.maximum;
}

void AM_View_MultiXY::pointValues(int32_t point, float& x, float& y) {
    const float* xv = portValue(xPort(point));
    const float* yv = portValue(yPort(point));
    x = xv != nullptr ? *xv : 0;
    y = yv != nullptr ? *yv : 0;
}

int32_t AM_View_MultiXY::pointState(int32_t point) {
    if (point < 0 || point >= kPointCount) return kAbsent;
    // A point needs both coordinates to exist; a missing state parameter, by contrast, counts as
    // switched on.
    if (portValue(xPort(point)) == nullptr || portValue(yPort(point)) == nullptr) return kAbsent;
    const float* state = portValue(statePort(point));
    // Rounding decides: 0.4 is off, 0.5 is on.
    const bool enabled = state == nullptr || std::round(*state) != 0;
    const float* focus = portValue(kFocusPort);
    // The focus must equal the index exactly, while `currentFocus` rounds. A focus value of 1.2
    // therefore gives point 1 there, but no point is focused here.
    const bool focused = focus != nullptr && *focus == static_cast<float>(point);
    // `kDisabled` is returned only while `allowDisable` is on, and it takes precedence over the
    // focus.
    if (allowDisable) return !enabled ? kDisabled : focused ? kFocused : kEnabled;
    return !enabled || focused ? kFocused : kEnabled;
}

int32_t AM_View_MultiXY::currentFocus() {
    const float* focus = portValue(kFocusPort);
    if (focus == nullptr) return focusedIndex;
    const float rounded = std::round(*focus);
    // A focus the engine holds outside the points focuses none of them.
    if (!(rounded >= 0 && rounded < kPointCount)) return kNoPoint;
    // Remembers the last valid focus, which is used if the focus parameter later has no value. An
    // invalid value leaves the remembered index as it was.
    focusedIndex = static_cast<int32_t>(rounded);
    return focusedIndex;
}

void AM_View_MultiXY::setFocus(int32_t point) {
    // The index is stored before the parameter check so that a pad without a focus parameter still
    // has a starting point for the wheel.
    focusedIndex = point;
    if (getParamInfo(kFocusPort) == nullptr) return;
    const auto value = static_cast<float>(point);
    setValueFromUser(kFocusPort, &value);
}

void AM_View_MultiXY::autoFocus() {
    int32_t present = kNoPoint;
    for (int32_t i = 0; i < kPointCount; ++i) {
        if (pointState(i) == kAbsent) continue;
        // A second present point ends the search without a change: only a lone point takes the
        // focus by itself. Disabled points count as present.
        if (present != kNoPoint) return;
        present = i;
    }
    if (present != kNoPoint) setFocus(present);
}

std::vector<std::pair<int32_t, int32_t>> AM_View_MultiXY::drawOrder() {
    std::vector<std::pair<int32_t, int32_t>> order;
    const float* focus = portValue(kFocusPort);
    for (int32_t i = 0; i < kPointCount; ++i) {
        const int32_t state = pointState(i);
        if (state == kAbsent) continue;
        // The focus overrides the state, so a disabled point that holds the focus is drawn last
        // and with the focused frame, though `pointState` still reports `kDisabled` and presses on
        // it start no drag.
        order.emplace_back(i, focus != nullptr && *focus == static_cast<float>(i) ? kFocused : state);
    }
    // Sorting by state relies on the numeric order disabled 0, enabled 1, focused 2. Stability
    // keeps equal states in index order, so overlapping handles don't swap places between paints.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return order;
}

// ---- Geometry

bool AM_View_MultiXY::reach(float& width, float& height) const {
    const AM_Rect& b = getBounds();
    // The margin comes off both sides: a width of 200 with radius 10 and offset 0 leaves 180.
    // `dragTo` divides by these results, so callers must stop when this returns false.
    width = b.width - 2 * margin();
    height = b.height - 2 * margin();
    return width > 0 && height > 0;
}

AM_Point AM_View_MultiXY::pointPosition(int32_t point) {
    const AM_Rect& b = getBounds();
    const float l = margin();
    float x = 0;
    float y = 0;
    pointValues(point, x, y);
    float xMin = 0;
    float xMax = 0;
    float yMin = 0;
    float yMax = 0;
    portRange(xPort(point), xMin, xMax);
    portRange(yPort(point), yMin, yMax);
    // Y is flipped because window coordinates grow downwards. With a width and height of 200, a
    // margin of 10 and ranges of -100..100, the value pair (0, 100) lies at 0.5 * 180 + 10 = 100
    // across and 0 * 180 + 10 = 10 down.
    return {(b.width - 2 * l) * multiXYFraction(x, xMin, xMax) + l,
            (b.height - 2 * l) * (1 - multiXYFraction(y, yMin, yMax)) + l};
}

int32_t AM_View_MultiXY::pointAt(AM_Point pointer) {
    float width = 0;
    float height = 0;
    if (!reach(width, height)) return kNoPoint;
    const AM_Rect& b = getBounds();
    const auto order = drawOrder();
    // Reverse drawing order tests the topmost handle first. Disabled points are hit as well, so
    // callers check the state themselves.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const AM_Point c = pointPosition(it->first);
        const float dx = pointer.x - (b.x + c.x);
        const float dy = pointer.y - (b.y + c.y);
        // Squared distances avoid a square root; a pointer exactly on the rim misses.
        if (dx * dx + dy * dy < handleRadius * handleRadius) return it->first;
    }
    return kNoPoint;
}

// ---- Editing

void AM_View_MultiXY::setPoint(int32_t point, float x, float y) {
    if (point < 0 || point >= kPointCount) return;
    float xMin = 0;
    float xMax = 0;
    float yMin = 0;
    float yMax = 0;
    portRange(xPort(point), xMin, xMax);
    portRange(yPort(point), yMin, yMax);
    // Both flags are tested because `dragFine` keeps its value after a drag ends. With a range of
    // 0..100, 33.337 becomes 3334 / 100 = 33.34 in a fine drag and 33 otherwise.
    const float q = dragging && dragFine ? kMultiXYFineScale : 1;
    x = std::round(q * multiXYLimit(x, xMin, xMax)) / q;
    y = std::round(q * multiXYLimit(y, yMin, yMax)) / q;
    setValueFromUser(xPort(point), &x);
    setValueFromUser(yPort(point), &y);
    AM_ViewControlHost* host = getControlHost();
    AM_ViewInfoRecord* info = host != nullptr ? host->getInfoRecord(0) : nullptr;
    // The values have already been sent at this point, so a missing host or info record costs only
    // the display.
    if (info == nullptr) return;
    char xText[sizeof info->text];
    char yText[sizeof info->text];
    multiXYFormatValue(xText, sizeof xText, x);
    multiXYFormatValue(yText, sizeof yText, y);
    info->source = this;
    std::snprintf(info->title, sizeof info->title, "X/Y%d", point + 1);
    // Each part is cut to fit, whatever the values: the record's field holds the rest.
    std::snprintf(info->text, sizeof info->text, "%.31s/%.31s", xText, yText);
    host->publishInfoRecord(0, true);
}

bool AM_View_MultiXY::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        autoFocus();
        showContextMenu(point);
        return false;
    }
    float width = 0;
    float height = 0;
    if (!reach(width, height)) return false;
    const int32_t hit = pointAt(point);
    if (hit == kNoPoint) {
        autoFocus();
        redraw();
        return true;
    }
    redraw();
    // A disabled point uses up the press but takes neither focus nor drag.
    if (pointState(hit) == kDisabled) return true;
    setFocus(hit);
    dragging = true;
    dragFine = (modifiers & AM_ViewInput::kShift) != 0;
    dragIndex = hit;
    // `grabPoint` is relative to the pad while `mouseDownPoint` is in the pointer's coordinates,
    // so their difference is the pad's origin plus the pointer's offset from the handle's centre.
    // `dragTo` relies on that.
    grabPoint = pointPosition(hit);
    mouseDownPoint = point;
    pointValues(hit, dragStartX, dragStartY);
    return true;
}

void AM_View_MultiXY::dragTo(AM_Point pointer) {
    float width = 0;
    float height = 0;
    // `mouseUp` also calls this after presses that started no drag, so the flag has to be checked
    // here.
    if (!dragging || !reach(width, height)) return;
    float x = 0;
    float y = 0;
    if (dragFine) {
        // Each step starts from the values at the press, so rounding errors don't add up. The
        // range plays no part: 30 pixels to the right add 0.3.
        x = (pointer.x - mouseDownPoint.x) * kMultiXYFineStep + dragStartX;
        y = -(pointer.y - mouseDownPoint.y) * kMultiXYFineStep + dragStartY;
    } else {
        // The pointer keeps the offset from the point's centre that it had at the press.
        float xMin = 0;
        float xMax = 0;
        float yMin = 0;
        float yMax = 0;
        portRange(xPort(dragIndex), xMin, xMax);
        portRange(yPort(dragIndex), yMin, yMax);
        const float l = margin();
        // Inverse of `pointPosition`. With the pad's left edge at 200, width 180, margin 10 and
        // range 0..100, a handle at 50 is centred on 300. Pressed at 305 and dragged to 323, it
        // gives (323 - 205 - 10) / 180 = 0.6, so 60.
        x = (pointer.x - (mouseDownPoint.x - grabPoint.x) - l) / width * (xMax - xMin) + xMin;
        y = (1 - (pointer.y - (mouseDownPoint.y - grabPoint.y) - l) / height) * (yMax - yMin) + yMin;
    }
    setPoint(dragIndex, x, y);
    redraw();
}

void AM_View_MultiXY::mouseDrag(int32_t, float, float, AM_Point point) {
    dragTo(point);
}

void AM_View_MultiXY::mouseUp(AM_Point point) {
    // Must run before `dragging` is cleared: `dragTo` would do nothing otherwise, and `setPoint`
    // needs the flag to round to hundredths.
    dragTo(point);
    dragging = false;
}

void AM_View_MultiXY::doubleClick(AM_Point point, uint32_t) {
    const int32_t hit = pointAt(point);
    if (hit == kNoPoint || pointState(hit) == kDisabled) return;
    setFocus(hit);
    const ParamInfo* xInfo = getParamInfo(xPort(hit));
    const ParamInfo* yInfo = getParamInfo(yPort(hit));
    if (xInfo == nullptr || yInfo == nullptr) return;
    // The defaults pass through the limits and rounding of `setPoint` like any other edit.
    setPoint(hit, xInfo->readRange().defaultValue, yInfo->readRange().defaultValue);
}

void AM_View_MultiXY::mouseWheel(int32_t, float delta) {
    const int32_t step = delta <= 0 ? -1 : 1;
    const int32_t base = currentFocus();
    // Without a focused point every point is a candidate, starting at the first in the wheel's direction.
    const int32_t start = base != kNoPoint ? base : step > 0 ? -1 : kPointCount;
    for (int32_t k = 1; k <= kPointCount; ++k) {
        // The second modulo is needed because `%` keeps the sign in C++: from point 0 downwards,
        // -1 % 4 is -1, and adding 4 gives 3.
        const int32_t candidate = ((start + step * k) % kPointCount + kPointCount) % kPointCount;
        // Back at the starting point, no other point was eligible and the focus stays. With
        // `kNoPoint` as base this never matches, and the loop ends after trying all four.
        if (candidate == base) return;
        if (pointState(candidate) != kEnabled) continue;
        setFocus(candidate);
        redraw();
        return;
    }
}

// ---- Menus

void AM_View_MultiXY::showContextMenu(AM_Point pointer) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    AM_Menu::Menu menu;
    for (int32_t i = 0; i < kPointCount && allowDisable; ++i) {
        const int32_t state = pointState(i);
        if (state == kAbsent || portValue(statePort(i)) == nullptr) continue;
        const bool enabled = state != kDisabled;
        char title[32];
        std::snprintf(title, sizeof title, "Enable XY%d", i + 1);
        // The action writes the opposite of the state seen when the menu was built, not of the
        // state at the click. It captures `this`, so the view must still exist when the action
        // runs.
        AM_Menu::Action* action = menu.addAction(title, [this, i, enabled] {
            const float value = enabled ? 0.0f : 1.0f;
            setValueFromUser(statePort(i), &value);
        });
        action->flags = kMenuItemCheckable | (enabled ? kMenuItemChecked : 0u);
    }
    const ParamInfo* description = getParamInfo(kMenuPort);
    AM_View_Interface* link = bridge();
    if (description != nullptr && description->kind() == ParamKind::Complex && link != nullptr) {
        const float bytes = description->readRange().maximum;
        const auto* block = static_cast<const uint8_t*>(link->getParameterRecord(description->ParamID));
        // The range's maximum is the block's size in bytes. It must cover at least one entry, and
        // the upper bound also keeps the conversion to an integer in range; NaN fails both
        // comparisons.
        if (block != nullptr && bytes >= AM_MultiXYMenu::kEntrySize && bytes <= kMultiXYMaxDescription)
            AM_MultiXYMenu::build(menu, block, static_cast<int32_t>(bytes),
                                  [this](uint32_t word, const std::string& text) {
                                      callCommand(kCommandPort, word, text.c_str());
                                  });
    }
    services->showObjectMenu(pointer, std::move(menu));
}

void AM_View_MultiXY::callCommand(int32_t port, uint32_t command, const char* text) {
    // The low byte and the upper 16 bits are split off for the log messages alone: 0x00030002 logs
    // as 3 for the id and 2 for the kind. The command is sent whole, and `text` is used only in
    // the log.
    const int32_t kind = static_cast<int32_t>(command & 0xFF);
    const int32_t id = static_cast<int32_t>(command >> 16);
    const ParamInfo* info = getParamInfo(port);
    if (info == nullptr) {
        AM_STD::debugPrintf(
            "ERROR:[callCommand] Control '%s' called for Command %d:%d:'%s', but port not set.", getName(),
            kind, id, text);
        return;
    }
    if (info->kind() != ParamKind::Complex) {
        AM_STD::debugPrintf("ERROR:[callCommand] Control '%s' called for Command %d:%d:'%s', but connected "
                            "parameter is not complex.",
                            getName(), kind, id, text);
        return;
    }
    const float maximum = info->readRange().maximum;
    // The range test comes before the cast because converting a float that doesn't fit an integer
    // is undefined. Anything outside becomes -1, which fails the size check below.
    const int32_t size =
        maximum >= 0 && maximum <= kMultiXYMaxDescription ? static_cast<int32_t>(maximum) : -1;
    if (size != AM_MultiXYMenu::kCommandSize) {
        AM_STD::debugPrintf("ERROR:[callCommand] Control '%s' called for Command %d:%d:'%s', size of complex "
                            "parameter is %d, expected %d.",
                            getName(), kind, id, text, size, AM_MultiXYMenu::kCommandSize);
        return;
    }
    // The record travels as the parameter's 4-byte block.
    uint8_t bytes[AM_MultiXYMenu::kCommandSize];
    AM_MultiXYMenu::writeWord(command, bytes);
    float record = 0;
    // Copies the raw bytes into the float without converting them. The result is a container for
    // the command word and must not be used as a number.
    std::memcpy(&record, bytes, sizeof record);
    setValueFromUser(port, &record);
}

bool AM_View_MultiXY::performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    return AM_ViewControl::performMenuCommand(a, context, c, entry);
}

// ---- Painting

void AM_View_MultiXY::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    AM_Graphic* background = getGraphic(kMultiXYBackgroundGraphic);
    // `currentFocus` may return `kNoPoint`, for which `pointState` gives `kAbsent`, so the plain
    // background stays. It also stays when there is no focused graphic.
    if (pointState(currentFocus()) == kFocused)
        if (AM_Graphic* focused = getGraphic(kMultiXYFocusedGraphic)) background = focused;
    if (background != nullptr) background->drawPlain(*context, b, 1.0f);
    for (const auto& [point, state] : drawOrder()) {
        const AM_Point p = pointPosition(point);
        const AM_Point c{b.x + p.x, b.y + p.y};
        if (AM_Graphic* handle = getGraphic(kMultiXYFirstHandleGraphic + point)) {
            const AM_Rect square{c.x - handleRadius, c.y - handleRadius, 2 * handleRadius, 2 * handleRadius};
            // `drawOrder` leaves out absent points, so `state` is 0..2 and stays within the table.
            handle->drawPlain(*context, square, kMultiXYStateValues[state]);
            continue;
        }
        // Without a handle graphic the point is a plain circle in its own colour or the fallback
        // one. The circle looks the same in every state.
        if (AM_Colour* colour = getColour(point))
            context->setPaintColour(colour);
        else
            context->setPaintColour(254 / 255.0f, 127 / 255.0f, 156 / 255.0f, 1.0f);
        context->fillCircle(&c, handleRadius);
    }
}
