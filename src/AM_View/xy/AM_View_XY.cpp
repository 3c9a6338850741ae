/*
 * Maps pointer positions inside a rectangle to two parameter values and draws those values back as
 * a puck. Presses, drags and releases all pass through placePuck, which asks valuesAt for the pair
 * and hands changed values to setValueFromUser. Drawing goes the other way: puckRect turns the
 * stored xValue and yValue into a rectangle with the ranges taken in connectParameterPort. In this
 * code the stored values change only in setParameterValue, so the puck shows what was last
 * reported there, not the pointer itself.
 */
#include "AM_View/xy/AM_View_XY.h"

#include <algorithm>
#include <cmath>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace {

constexpr int32_t kXYPortTypes[] = {1, 2};
const AM_Name32 kXYColourNames[] = {"Background", "Border", "Value"};
const AM_Name32 kXYGraphicNames[] = {"XYBackground", "XYPuck"};
constexpr int32_t kXYBackgroundColour = 0;
constexpr int32_t kXYBorderColour = 1;
constexpr int32_t kXYValueColour = 2;
constexpr int32_t kXYBackgroundGraphic = 0;
constexpr int32_t kXYPuckGraphic = 1;
// The puck's reach: 3 pixels in from the left and top edges, 4 from the right and bottom ones.
constexpr float kXYInset = 3;
// Both edges' reach together, 3 + 4, so a pad 107 pixels wide spreads the full range over 100
// pixels.
constexpr float kXYMargins = 7;
constexpr float kXYOutlineSize = 6;
constexpr float kXYLineWidth = 0.8f;

// Where `value` lies in [low, high], 0 for an empty range (which has no other place to show).
float xyFraction(float value, float low, float high) {
    const float span = high - low;
    // The finite test also stops a NaN or overflowed span before the division. A reversed range
    // still works: value 5 in low 10, high 0 gives -5 / -10 = 0.5.
    if (!(span != 0) || !std::isfinite(span)) return 0;
    return std::clamp((value - low) / span, 0.0f, 1.0f);
}

} // namespace

AM_View_XY::AM_View_XY(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
    setNumberedName("XY");
    const char* const names[] = {"X Value", "Y Value"};
    for (int32_t i = 0; i < kNumPorts; ++i) {
        AM_ViewControl_PortDescription& port = portDescriptions[i];
        port.index = i;
        std::snprintf(port.name, sizeof port.name, "%s", names[i]);
        port.numParamTypes = 2;
        port.paramTypes = kXYPortTypes;
    }
    // The descriptions must be filled before this call. They are passed by pointer, so they live
    // in the object and the name tables in static storage, not on this stack frame.
    setup({.numPorts = kNumPorts,
           .ports = portDescriptions,
           .numColours = 3,
           .colourNames = kXYColourNames,
           .numGraphics = 2,
           .graphicNames = kXYGraphicNames});
}

AM_ViewControl* AM_View_XY::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_XY(host, *bounds);
}

void AM_View_XY::connectParameterPort(int32_t port, ParamInfo* info) {
    // A null info keeps the axis's previous range and default, while the base class still receives
    // the call.
    if (info != nullptr && port == kPortX) {
        xMin = info->minValue;
        xMax = info->maxValue;
        xDefault = info->defaultValue;
    } else if (info != nullptr && port == kPortY) {
        yMin = info->minValue;
        yMax = info->maxValue;
        yDefault = info->defaultValue;
    }
    AM_ViewControl::connectParameterPort(port, info);
}

void AM_View_XY::setParameterValue(int32_t port, const float* value) {
    // Returning here also keeps the base class from seeing the value. A stored NaN would compare
    // unequal to everything, so placePuck would send on every pointer event.
    if (value == nullptr || !std::isfinite(*value)) return;
    if (port == kPortX) xValue = *value;
    if (port == kPortY) yValue = *value;
    AM_ViewControl::setParameterValue(port, value);
}

bool AM_View_XY::valuesAt(AM_Point point, float& x, float& y) const {
    const AM_Rect& b = getBounds();
    const float w = b.width - kXYMargins;
    const float h = b.height - kXYMargins;
    // Guards the divisions below; x and y are left untouched on failure, so callers must check the
    // result.
    if (!(w > 0) || !(h > 0)) return false;
    // With b.x 0, width 107 and range -100 to 100, a pointer at 53 gives (53 - 3) / 100 = 0.5 and
    // so the value 0.
    const float xn = std::clamp((point.x - (b.x + kXYInset)) / w, 0.0f, 1.0f);
    // Pixel y grows downwards, so the fraction is flipped to put yMax at the top edge.
    const float yn = 1 - std::clamp((point.y - (b.y + kXYInset)) / h, 0.0f, 1.0f);
    x = xn * (xMax - xMin) + xMin;
    y = yn * (yMax - yMin) + yMin;
    return true;
}

void AM_View_XY::placePuck(AM_Point point) {
    float x = 0;
    float y = 0;
    if (!valuesAt(point, x, y)) return;
    // A pointer dragged past an edge keeps giving the clamped value, so nothing more is sent once
    // xValue has caught up.
    if (x != xValue) setValueFromUser(kPortX, &x);
    if (y != yValue) setValueFromUser(kPortY, &y);
}

bool AM_View_XY::mouseDown(AM_Point point, uint32_t modifiers) {
    // Tested before anything else, so a press that opens the menu does not move the puck.
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
        if (services == nullptr) return false;
        AM_ControlMenu menu;
        buildMidiLearnMenu(menu);
        services->showControlMenu(this, point, menu);
        return false;
    }
    placePuck(point);
    return true;
}

void AM_View_XY::mouseDrag(int32_t, float, float, AM_Point point) {
    placePuck(point);
}

void AM_View_XY::mouseUp(AM_Point point) {
    placePuck(point);
}

void AM_View_XY::doubleClick(AM_Point, uint32_t) {
    float x = xDefault;
    float y = yDefault;
    // Sent without placePuck's comparison, so both ports are written even when they already show
    // their defaults.
    setValueFromUser(kPortX, &x);
    setValueFromUser(kPortY, &y);
}

AM_Rect AM_View_XY::puckRect() const {
    const AM_Rect& b = getBounds();
    const float xn = xyFraction(xValue, xMin, xMax);
    const float yn = xyFraction(yValue, yMin, yMax);
    if (AM_Graphic* puck = getGraphic(kXYPuckGraphic)) {
        const float gw = puck->getWidth();
        const float gh = puck->getHeight();
        // The travel is the bounds less the graphic's own size, so the graphic touches the edges
        // at 0 and 1 without leaving them.
        return {b.x + (b.width - gw) * xn, b.y + (b.height - gh) * (1 - yn), gw, gh};
    }
    // At width 107 the outline's left edge runs from 0.5 to 100.5, so its right edge ends at
    // 106.5, exactly on the border frame drawn in draw.
    return {b.x + 0.5f + (b.width - kXYMargins) * xn, b.y + 0.5f + (b.height - kXYMargins) * (1 - yn),
            kXYOutlineSize, kXYOutlineSize};
}

void AM_View_XY::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Colour* fill = getColour(kXYBackgroundColour)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kXYBorderColour)) {
        // The half pixel puts the line's centre in the middle of the edge pixels, so the stroke
        // stays inside the bounds.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, kXYLineWidth);
    }
    if (AM_Graphic* background = getGraphic(kXYBackgroundGraphic)) background->drawPlain(*context, b, 1.0f);
    const AM_Rect puck = puckRect();
    if (AM_Graphic* graphic = getGraphic(kXYPuckGraphic)) {
        graphic->drawPlain(*context, puck, 1.0f);
        return;
    }
    if (AM_Colour* outline = getColour(kXYValueColour)) {
        context->setPaintColour(outline);
        context->frameRect(&puck, kXYLineWidth);
    }
}
