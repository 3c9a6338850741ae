/*
 * Shows and edits two offsets, upper and lower, as handles on the edges of a strip, with a graphic
 * for the target parameter sliding behind them. The target port delivers a parameter index, from
 * which the target and the offset ranges are set up. The values of the target and of the axis
 * arrive by polling in timer, since neither comes through a port. Pointer handling, hit testing
 * and painting share the same geometry helpers, so what is drawn is also what is picked.
 */
#include "AM_View/xy/AM_View_MetaRange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace {

constexpr int32_t kMetaRangeOffsetTypes[] = {1};
constexpr int32_t kMetaRangeTargetTypes[] = {5};
const AM_Name32 kMetaRangeColourNames[] = {"Background", "Border", "Value", "MetaLine"};
const AM_Name32 kMetaRangeGraphicNames[] = {"MetaRangeBackground", "MetaRangeUpper", "MetaRangeLower",
                                            "MetaUniPolar", "MetaBiPolar"};
constexpr int32_t kMetaRangeBackgroundColour = 0;
constexpr int32_t kMetaRangeBorderColour = 1;
constexpr int32_t kMetaRangeValueColour = 2;
constexpr int32_t kMetaRangeLineColour = 3;
constexpr int32_t kMetaRangeBackgroundGraphic = 0;
constexpr int32_t kMetaUniPolarGraphic = 3;
constexpr int32_t kMetaBiPolarGraphic = 4;
constexpr float kMetaRangeInset = 3.5f;
constexpr float kMetaRangeMargins = 7;
constexpr float kMetaRangeHalfHandle = 3.5f;
constexpr float kMetaRangeLineWidth = 0.8f;
// A handle is picked closer than 10 pixels to its tip (squared).
constexpr float kMetaRangePickDistance2 = 100;
constexpr float kMetaRangeFineStep = 0.01f;
constexpr float kMetaRangeDefaultLimit = 100;
// The axis parameters in the order of their group numbers 1 to 8.
const char* const kMetaRangeAxisNames[] = {"X_1", "Y_1", "X_2", "Y_2", "X_3", "Y_3", "X_4", "Y_4"};
constexpr int32_t kMetaRangeSlotTextSize = 32;

// The step of the double-click cycle and the typed slot number, shared by all meta range controls.
int32_t metaRangeClickCycle = 0;
char metaRangeSlotText[kMetaRangeSlotTextSize] = {};

// Where `value` lies in [low, high]; the middle for an empty range, which has no other place to show.
float metaRangeFraction(float value, float low, float high) {
    const float span = high - low;
    // An infinite or NaN span is treated like an empty one. The value itself is not clamped, so
    // one outside the range gives a fraction below 0 or above 1.
    if (!(span != 0) || !std::isfinite(span)) return 0.5f;
    return (value - low) / span;
}

float metaRangeDistance2(AM_Point a, AM_Point b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Rounds down to a whole device pixel: at scale 2, 10.7 becomes floor(21.4) / 2 = 10.5.
float metaRangeSnap(float v, float scale) {
    return std::floor(v * scale) / scale;
}

} // namespace

// The port descriptions are members and are filled in before setup receives a pointer to them. The
// timer must be enabled here, as timer is what keeps the target and axis values current.
AM_View_MetaRange::AM_View_MetaRange(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("MetaRange");
    const char* const names[] = {"Upper", "Lower", "Param"};
    for (int32_t i = 0; i < kNumPorts; ++i) {
        AM_ViewControl_PortDescription& port = portDescriptions[i];
        port.index = i;
        std::snprintf(port.name, sizeof port.name, "%s", names[i]);
        port.numParamTypes = 1;
        port.paramTypes = i == kPortTarget ? kMetaRangeTargetTypes : kMetaRangeOffsetTypes;
    }
    setup({.numPorts = kNumPorts,
           .ports = portDescriptions,
           .numColours = 4,
           .colourNames = kMetaRangeColourNames,
           .numGraphics = 5,
           .graphicNames = kMetaRangeGraphicNames,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_MetaRange::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_MetaRange(host, *bounds);
}

void AM_View_MetaRange::resetClickCycle() {
    metaRangeClickCycle = 0;
}

// ---- Ports

void AM_View_MetaRange::connectParameterPort(int32_t port, ParamInfo* info) {
    if (info != nullptr && port == kPortUpper) {
        const ParamInfo::Range range = info->readRange();
        upperMin = range.minimum;
        upperMax = range.maximum;
        upperDefault = range.defaultValue;
        int32_t number = 0;
        // The tens digit of the slot number selects the axis: "ML23" gives 23 / 10 = 2, hence
        // "Y_1". A name that does not match gives group 0, and axisParam stays as it was.
        const int32_t group = std::sscanf(info->shortName, "ML%d", &number) == 1 ? number / 10 : 0;
        AM_View_Interface* link = bridge();
        if (group >= 1 && group <= 8 && link != nullptr)
            axisParam = link->findParameter("PCore", kMetaRangeAxisNames[group - 1]);
    } else if (info != nullptr && port == kPortLower) {
        const ParamInfo::Range range = info->readRange();
        lowerMin = range.minimum;
        lowerMax = range.maximum;
        lowerDefault = range.defaultValue;
    }
    AM_ViewControl::connectParameterPort(port, info);
}

// The three ports differ in how they take bad input: an index that is not usable drops the target,
// while an offset that is not finite is ignored and the last one stays. The target index is not
// passed on to the base class.
void AM_View_MetaRange::setParameterValue(int32_t port, const float* value) {
    if (value == nullptr) return;
    redraw();
    if (port == kPortTarget) {
        AM_View_Interface* link = bridge();
        const float index = *value;
        // These checks must come before the cast below, because converting a NaN or an
        // out-of-range float to an integer is undefined. They also guarantee takeTarget a bridge,
        // which it uses without a test.
        if (!std::isfinite(index) || index < 0 || link == nullptr ||
            index >= static_cast<float>(link->getNumParameters(false))) {
            clearTarget();
            return;
        }
        takeTarget(static_cast<int32_t>(index));
        return;
    }
    if (!std::isfinite(*value)) return;
    if (port == kPortUpper) upperValue = *value;
    if (port == kPortLower) lowerValue = *value;
    AM_ViewControl::setParameterValue(port, value);
}

// Zero in a range of -100 to 100 has the fraction 0.5, so both handles return to the middle. The
// axis parameter is kept, as it depends on the upper port and not on the target.
void AM_View_MetaRange::clearTarget() {
    upperValue = lowerValue = 0;
    upperMin = lowerMin = -kMetaRangeDefaultLimit;
    upperMax = lowerMax = kMetaRangeDefaultLimit;
    upperDefault = lowerDefault = 0;
    targetParam = nullptr;
}

// An offset may move the target from one end of its range to the other, so the offset range is the
// target's span in both directions. A target of -50 to 50 has span 100: it counts as bipolar and
// its offsets run from -100 to 100. A target of 0 to 100 gets the same offset range but is
// unipolar.
void AM_View_MetaRange::takeTarget(int32_t index) {
    AM_View_Interface* link = bridge();
    targetParam = link->getParameterInfo(index, false);
    if (targetParam == nullptr) return;
    const ParamInfo::Range range = targetParam->readRange();
    targetMin = range.minimum;
    targetMax = range.maximum;
    targetBipolar = targetMax == -targetMin;
    const float span = targetMax - targetMin;
    upperMin = lowerMin = -span;
    upperMax = lowerMax = span;
    upperDefault = lowerDefault = 0;
    // The parameter manager limits the offsets to the target's span: each offset's range is published in
    // one call, so that no other thread converts its values with half of the new range.
    if (const ParamInfo* upper = getParamInfo(kPortUpper)) {
        link->setParameterRange(upper->ParamID, -span, span);
        if (const ParamInfo* lower = getParamInfo(kPortLower))
            link->setParameterRange(lower->ParamID, -span, span);
    }
    // The offsets held from before may lie outside the new range, so they are clamped first and
    // then handed to the base class, keeping its copies equal to what the handles show.
    upperValue = std::clamp(upperValue, upperMin, upperMax);
    lowerValue = std::clamp(lowerValue, lowerMin, lowerMax);
    AM_ViewControl::setParameterValue(kPortUpper, &upperValue);
    AM_ViewControl::setParameterValue(kPortLower, &lowerValue);
}

void AM_View_MetaRange::timer() {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    bool changed = false;
    // A parameter that is missing or has no value pointer leaves the shown value alone. Redrawing
    // waits until both have been looked at, so two changes in one tick cost one redraw.
    const auto follow = [&](const ParamInfo* parameter, float& shown) {
        const float* current =
            parameter != nullptr ? link->getParameterValuePointer(parameter->ParamID) : nullptr;
        if (current == nullptr || *current == shown) return;
        shown = *current;
        changed = true;
    };
    follow(targetParam, targetValue);
    follow(axisParam, axisValue);
    if (changed) redraw();
}

// ---- Geometry

AM_Point AM_View_MetaRange::upperTip() const {
    const AM_Rect& b = getBounds();
    return {(b.width - kMetaRangeMargins) * metaRangeFraction(upperValue, upperMin, upperMax) + b.x +
                kMetaRangeInset,
            b.y};
}

AM_Point AM_View_MetaRange::lowerTip() const {
    const AM_Rect& b = getBounds();
    return {(b.width - kMetaRangeMargins) * metaRangeFraction(lowerValue, lowerMin, lowerMax) + b.x +
                kMetaRangeInset,
            b.y + b.height};
}

int32_t AM_View_MetaRange::targetGraphicSlot() const {
    if (targetParam == nullptr) return -1;
    return targetBipolar ? kMetaBiPolarGraphic : kMetaUniPolarGraphic;
}

AM_Rect AM_View_MetaRange::targetRect() const {
    const int32_t slot = targetGraphicSlot();
    AM_Graphic* graphic = slot >= 0 ? getGraphic(slot) : nullptr;
    if (graphic == nullptr) return {};
    const AM_Rect& b = getBounds();
    const float gw = graphic->getWidth();
    const float gh = graphic->getHeight();
    const float t = 1 - metaRangeFraction(targetValue, targetMin, targetMax);
    return {b.x + b.width / 2 - gw + gw * t, b.y + (b.height - gh) / 2, gw, gh};
}

// The nearer handle wins when both are in reach, and the lower one takes a tie. Handles are tested
// before the target graphic because they are painted over it.
int32_t AM_View_MetaRange::hitTest(AM_Point point) const {
    const float du = metaRangeDistance2(point, upperTip());
    const float dl = metaRangeDistance2(point, lowerTip());
    if (dl > du && du < kMetaRangePickDistance2) return kUpperPart;
    if (dl <= du && dl < kMetaRangePickDistance2) return kLowerPart;
    const AM_Rect target = targetRect();
    if (targetParam != nullptr && target.width > 0 && point.x >= target.x &&
        point.x <= target.x + target.width && point.y >= target.y && point.y <= target.y + target.height)
        return kTargetPart;
    return kNoPart;
}

// ---- The pointer

bool AM_View_MetaRange::mouseDown(AM_Point point, uint32_t modifiers) {
    fineDrag = (modifiers & AM_ViewInput::kShift) != 0;
    downPoint = point;
    dragPart = hitTest(point);
    switch (dragPart) {
    case kUpperPart:
        dragStartValue = upperValue;
        dragMin = upperMin;
        dragMax = upperMax;
        return true;
    case kLowerPart:
        dragStartValue = lowerValue;
        dragMin = lowerMin;
        dragMax = lowerMax;
        return true;
    case kTargetPart:
        dragStartValue = targetValueAtDown = targetValue;
        dragMin = targetMin;
        dragMax = targetMax;
        return true;
    default:
        return false;
    }
}

void AM_View_MetaRange::mouseDrag(int32_t, float, float, AM_Point point) {
    if (dragPart == kNoPart) return;
    if (fineDrag) {
        // Whole pixels are counted from the press point, not from the last event, so rounding does
        // not add up. Moving 12 pixels right raises an offset by 0.12 and lowers the target by
        // 0.12, whatever the width of the strip.
        const float pixels = std::floor(point.x - downPoint.x + 0.5f);
        const float step = dragPart == kTargetPart ? -kMetaRangeFineStep : kMetaRangeFineStep;
        const float v = std::clamp(dragStartValue + pixels * step, dragMin, dragMax);
        if (dragPart == kTargetPart)
            setTargetValue(v);
        else
            sendOffset(dragPart, v);
        return;
    }
    const AM_Rect& b = getBounds();
    const float usable = b.width - kMetaRangeMargins;
    // Written this way round, the test also rejects a NaN width; a strip no wider than its margins
    // would otherwise cause a division by zero or a reversed drag.
    if (!(usable > 0)) return;
    if (dragPart == kTargetPart) {
        if (targetParam == nullptr || point.x == downPoint.x) return;
        // The graphic moves left as the value rises, so the sign is negative to make it follow the
        // pointer. For a target of 0 to 100 and 200 usable pixels, dragging 20 to the right lowers
        // the value by 100 / 200 * 20 = 10. The start is targetValueAtDown because timer may
        // change targetValue during the drag.
        const float v =
            std::clamp(targetValueAtDown - (targetMax - targetMin) / usable * (point.x - downPoint.x),
                       targetMin, targetMax);
        if (v != targetValue) setTargetValue(v);
        return;
    }
    // Without the fine mode a handle jumps to the pointer: the position across the strip maps
    // straight onto the offset range, and the clamp holds it at the ends when the pointer leaves
    // the strip.
    const float c = std::clamp((point.x - (b.x + 3)) / usable, 0.0f, 1.0f);
    if (dragPart == kUpperPart) {
        const float v = c * (upperMax - upperMin) + upperMin;
        if (v != upperValue) sendOffset(kPortUpper, v);
        return;
    }
    const float v = c * (lowerMax - lowerMin) + lowerMin;
    if (v != lowerValue) sendOffset(kPortLower, v);
}

void AM_View_MetaRange::sendOffset(int32_t port, float value) {
    setValueFromUser(port, &value);
}

// targetValue is not updated here; the graphic follows once timer reads the parameter's new value.
void AM_View_MetaRange::setTargetValue(float value) {
    AM_View_Interface* link = bridge();
    if (link == nullptr || targetParam == nullptr) return;
    link->view_setParameter(targetParam->ParamID, &value);
    link->extern_setParameter(targetParam->ParamID, &value, false);
}

// In edit mode a double click asks for a slot number, which receiveMessage binds when the input
// closes. Otherwise it steps through three presets of the two offsets.
void AM_View_MetaRange::doubleClick(AM_Point, uint32_t) {
    if (isEditMode()) {
        std::memset(metaRangeSlotText, 0, sizeof metaRangeSlotText);
        if (AM_ViewControlHost* host = getControlHost())
            host->beginTextInput(this, kMetaRangeSlotTextSize, metaRangeSlotText, nullptr, false);
        return;
    }
    // Step 0 restores the defaults, and the other two make the offsets reach the ends of the
    // target's range. For a target of 0 to 100 standing at 30, step 1 sends upper -30 and lower
    // 70, and step 2 swaps them. Without a target the defaults are sent and the shared step does
    // not advance.
    const int32_t cycle = targetParam != nullptr ? metaRangeClickCycle : 0;
    switch (cycle) {
    case 1:
        sendOffset(kPortUpper, targetMin - targetValue);
        sendOffset(kPortLower, targetMax - targetValue);
        break;
    case 2:
        sendOffset(kPortLower, targetMin - targetValue);
        sendOffset(kPortUpper, targetMax - targetValue);
        break;
    default:
        sendOffset(kPortUpper, upperDefault);
        sendOffset(kPortLower, lowerDefault);
        break;
    }
    if (targetParam != nullptr) metaRangeClickCycle = (cycle + 1) % 3;
}

bool AM_View_MetaRange::hoverEnter(AM_Point previous, AM_Point point) {
    hoverMove(previous, point);
    return true;
}

void AM_View_MetaRange::hoverMove(AM_Point, AM_Point point) {
    const int32_t part = hitTest(point);
    // Acting on a change of part alone sends a handle's value once on entering it, not on each
    // movement over it.
    if (part == hoverPart) return;
    hoverPart = part;
    if (part == kUpperPart) sendValue(kPortUpper, &upperValue);
    if (part == kLowerPart) sendValue(kPortLower, &lowerValue);
}

void AM_View_MetaRange::hoverLeave() {
    // Forgetting the part lets the same handle send its value again when the pointer returns.
    hoverPart = kNoPart;
}

// ---- Slot binding

void AM_View_MetaRange::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // The typed text sits in the shared buffer that doubleClick handed to the host, so it is read
    // before anything else handles the message.
    if (message == kMessageTextInputClosed && isEditMode()) bindSlot(metaRangeSlotText);
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

// Binds all three ports from one two-digit number: "23" connects ML23, MR23 and MT23. Text without
// a leading number, or a number outside 11 to 88, changes nothing.
void AM_View_MetaRange::bindSlot(const char* text) {
    int32_t number = -1;
    // The extra byte guarantees a terminator for sscanf even when the text fills all 32 bytes.
    char bounded[kMetaRangeSlotTextSize + 1] = {};
    std::memcpy(bounded, text, strnlen(text, kMetaRangeSlotTextSize));
    if (std::sscanf(bounded, "%d", &number) != 1 || number <= 10 || number > 88) return;
    const int32_t group = number / 10;
    const int32_t slot = number % 10;
    const struct {
        const char* port;
        const char* prefix;
    } bindings[] = {{"Upper", "ML"}, {"Lower", "MR"}, {"Param", "MT"}};
    for (const auto& binding : bindings) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%d%d", binding.prefix, group, slot);
        connectParameter(binding.port, "PCore", name, "generic");
    }
}

// ---- Painting

void AM_View_MetaRange::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Colour* fill = getColour(kMetaRangeBackgroundColour)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Graphic* background = getGraphic(kMetaRangeBackgroundGraphic))
        background->drawPlain(*context, b, 1.0f);
    drawTarget(context);
    drawModulationLine(context);
    if (AM_Colour* border = getColour(kMetaRangeBorderColour)) {
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, kMetaRangeLineWidth);
        const AM_Point top{b.x + b.width / 2, b.y + 0.5f};
        const AM_Point bottom{b.x + b.width / 2, b.y + b.height - 0.5f};
        context->drawLine(&top, &bottom, kMetaRangeLineWidth);
    }
    drawHandles(context);
}

void AM_View_MetaRange::drawTarget(AM_Context* context) {
    const int32_t slot = targetGraphicSlot();
    AM_Graphic* graphic = slot >= 0 ? getGraphic(slot) : nullptr;
    if (graphic == nullptr) return;
    const AM_Rect r = targetRect();
    const float scale = context->getScale() > 0 ? context->getScale() : 1.0f;
    // Each edge is snapped by itself and the size taken from the results, so the right and bottom
    // edges land on device pixels as well.
    const float left = metaRangeSnap(r.x, scale);
    const float top = metaRangeSnap(r.y, scale);
    const float right = metaRangeSnap(r.x + r.width, scale);
    const float bottom = metaRangeSnap(r.y + r.height, scale);
    graphic->drawPlain(*context, {left, top, right - left, bottom - top}, 1.0f);
}

void AM_View_MetaRange::drawModulationLine(AM_Context* context) {
    lineEnd = {};
    AM_Colour* colour = getColour(kMetaRangeLineColour);
    if (targetParam == nullptr || axisParam == nullptr || colour == nullptr) return;
    const AM_Rect& b = getBounds();
    const float divisor = axisValue >= 0 ? upperMax : lowerMin;
    // Dividing by lowerMin, a negative limit, keeps m positive for a negative lower offset, so the
    // sign of the axis alone turns the line left. A zero limit gives no line length.
    const float m = divisor != 0 ? (axisValue >= 0 ? upperValue : lowerValue) / divisor : 0.0f;
    const AM_Point centre{b.x + b.width / 2, b.y + b.height / 2};
    lineEnd = {centre.x + m * axisValue * 0.005f * (b.width - kMetaRangeMargins), centre.y};
    context->setPaintColour(colour);
    context->drawLine(&centre, &lineEnd, kMetaRangeLineWidth);
}

void AM_View_MetaRange::drawHandles(AM_Context* context) {
    AM_Colour* colour = getColour(kMetaRangeValueColour);
    if (colour == nullptr) return;
    const AM_Rect& b = getBounds();
    const AM_Point u = upperTip();
    const AM_Point l = lowerTip();
    const float middle = b.y + b.height / 2;
    // Each handle is a triangle with its base on the strip's edge and its point at mid-height. The
    // tips used by hitTest are the middles of those bases.
    const AM_Point upper[] = {
        {u.x - kMetaRangeHalfHandle, u.y}, {u.x, middle}, {u.x + kMetaRangeHalfHandle, u.y}};
    const AM_Point lower[] = {
        {l.x + kMetaRangeHalfHandle, l.y}, {l.x, middle}, {l.x - kMetaRangeHalfHandle, l.y}};
    context->setPaintColour(colour);
    context->fillPolygon(upper, 3, nullptr);
    context->fillPolygon(lower, 3, nullptr);
}
