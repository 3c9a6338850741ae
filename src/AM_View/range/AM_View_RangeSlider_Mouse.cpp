/*
 * Turns values into pixels and mouse input back into values for the range slider. Drawing and hit
 * testing share the same geometry, built on axis and positionOf, so what is painted is what can be
 * grabbed. mouseDown picks a part and records the starting range; mouseDrag then computes each new
 * range from that start, and dragBy limits, sends and stores it. Wheel, double click and slide go
 * through setRange instead, followed by publishZoomAndScroll. The slide is driven by the control's
 * timer, whose enabled state is also the sign that a slide is running.
 */
#include <algorithm>
#include <cmath>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/range/AM_View_RangeSlider.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The values index the colour names given to setup in the constructor, so both lists must keep the
// same order.
enum RangeSliderColour : int32_t {
    kRangeColourBackground,
    kRangeColourBorder,
    kRangeColourValue,
    kRangeColourBar
};
enum RangeSliderGraphic : int32_t { kRangeGraphicBackground, kRangeGraphicMin, kRangeGraphicMax };
// Shift makes drags and wheel steps this much finer.
constexpr float kRangeSliderFine = 0.01f;

bool rangeSliderContains(const AM_Rect& r, AM_Point p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

} // namespace

// ---- Geometry

AM_View_RangeSlider::Axis AM_View_RangeSlider::axis() const {
    const AM_Rect& b = getBounds();
    const float size = vertical ? b.height : b.width;
    // One triangle height is left free at each end for the handles. Vertical bounds with y 10,
    // height 112 and triangles of 6 give start 16 and length 100. The length can be negative in a
    // small control, so callers test or clamp it.
    return {(vertical ? b.y : b.x) + triangleHeight, size - 2 * triangleHeight};
}

float AM_View_RangeSlider::positionOf(float normalised) const {
    const Axis a = axis();
    const float length = std::max(a.length, 0.0f);
    // Pixels grow downwards while vertical values grow upwards, hence 1 - normalised: with start
    // 16 and length 100, 0.25 lies at 16 + 75 = 91.
    return vertical ? a.start + (1 - normalised) * length : a.start + normalised * length;
}

AM_Rect AM_View_RangeSlider::lowHandle() {
    const AM_Rect& b = getBounds();
    const float p = positionOf(getLowNormalised());
    // The handle lies outside the bar, on the side of smaller values. At value 0 in that example
    // it covers 116 to 122, ending exactly at the bounds.
    return vertical ? AM_Rect{b.x, p, b.width, triangleHeight}
                    : AM_Rect{p - triangleHeight, b.y, triangleHeight, b.height};
}

AM_Rect AM_View_RangeSlider::highHandle() {
    const AM_Rect& b = getBounds();
    const float p = positionOf(getHighNormalised());
    return vertical ? AM_Rect{b.x, p - triangleHeight, b.width, triangleHeight}
                    : AM_Rect{p, b.y, triangleHeight, b.height};
}

AM_Rect AM_View_RangeSlider::bar() {
    const AM_Rect& b = getBounds();
    const float lowAt = positionOf(getLowNormalised());
    const float highAt = positionOf(getHighNormalised());
    // In vertical mode the high end has the smaller y, so it is the top edge and the height is low
    // minus high.
    return vertical ? AM_Rect{b.x, highAt, b.width, lowAt - highAt}
                    : AM_Rect{lowAt, b.y, highAt - lowAt, b.height};
}

std::optional<float> AM_View_RangeSlider::valueAt(AM_Point point) const {
    const Axis a = axis();
    if (!(a.length > 0)) return std::nullopt;
    const float share = (along(point) - a.start) / a.length;
    // The inverse of positionOf, but not clamped: a point beyond the axis gives a value outside
    // the range, which callers have to limit themselves.
    return fullRange() * (vertical ? 1 - share : share);
}

// ---- Drawing

void AM_View_RangeSlider::fillTriangle(AM_Context* context, const AM_Rect& strip) {
    const float t = triangleHeight;
    AM_Point points[3];
    if (vertical) {
        const float left = strip.x;
        const float right = strip.x + strip.width;
        // The lone point on the strip's far edge decides which way the triangle leans; flipping
        // moves it to the opposite side.
        points[0] = {flipTriangles ? left : right, strip.y + t};
        points[1] = {left, strip.y};
        points[2] = {right, strip.y};
    } else {
        const float top = strip.y;
        const float bottom = strip.y + strip.height;
        points[0] = {strip.x, flipTriangles ? bottom : top};
        points[1] = {strip.x + t, bottom};
        points[2] = {strip.x + t, top};
    }
    context->fillPolygonWithColour(points, 3, getColour(kRangeColourValue));
}

void AM_View_RangeSlider::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* g = getGraphic(kRangeGraphicBackground)) g->drawPlain(*context, b, 0);
    if (AM_Colour* c = getColour(kRangeColourBackground)) {
        context->setPaintColour(c);
        context->fillRect(&b);
    }
    if (AM_Colour* c = getColour(kRangeColourBorder)) {
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(c);
        context->frameRect(&frame, 1);
    }
    if (AM_Colour* c = getColour(kRangeColourBar)) {
        const AM_Rect area = bar();
        context->setPaintColour(c);
        context->fillRect(&area);
    }
    // Painted after the bar, in the order of the graphics array below, so index 0 is the low
    // handle in both.
    const AM_Rect strips[] = {lowHandle(), highHandle()};
    const int32_t graphics[] = {kRangeGraphicMin, kRangeGraphicMax};
    for (int32_t i = 0; i < 2; ++i) {
        if (AM_Graphic* g = getGraphic(graphics[i]))
            g->drawPlain(*context, strips[i], 0);
        else if (getColour(kRangeColourValue) != nullptr)
            fillTriangle(context, strips[i]);
    }
}

// ---- Mouse and wheel

int32_t AM_View_RangeSlider::pickPart(AM_Point point) {
    const float half = triangleHeight / 2;
    const float lowAt = positionOf(getLowNormalised());
    const float highAt = positionOf(getHighNormalised());
    const float lowCentre = vertical ? lowAt + half : lowAt - half;
    const float highCentre = vertical ? highAt - half : highAt + half;
    const float toLow = std::fabs(along(point) - lowCentre);
    const float toHigh = std::fabs(along(point) - highCentre);
    int32_t part = kPartOutside;
    // Only the distance along the axis counts. On a tie the low handle wins.
    if (toHigh < toLow && toHigh < glueDistance)
        part = kPartHigh;
    else if (toLow <= toHigh && toLow < glueDistance)
        part = kPartLow;
    // Overrides a handle within glue distance. With triangles of 6, a point 4 pixels from a
    // handle's centre can be 1 pixel inside the bar: it takes the middle here, but the handle when
    // Drag Middle is off.
    if (dragMiddle && rangeSliderContains(bar(), point)) part = kPartMiddle;
    return part;
}

void AM_View_RangeSlider::beginUndo() {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    // Covers both parameters even if one handle is held, and has to run before the first value is
    // sent.
    for (const int32_t port : {kPortLow, kPortHigh})
        if (ParamInfo* info = portParameter(port))
            services->beginParameterUndo(this, "Change Parameter", info);
}

bool AM_View_RangeSlider::mouseDown(AM_Point point, uint32_t modifiers) {
    // A slide still running would go on moving the range under the new gesture, and the part is
    // picked from the range as it stands now.
    stopAutoSlide();
    dragPart = pickPart(point);
    if (slidable && dragPart == kPartOutside) {
        // Beside the range the slide goes the way the values grow there: in vertical mode values grow
        // upwards, so a click above the range slides it up.
        const float half = triangleHeight / 2;
        const float c = along(point);
        const float lowCentre = positionOf(getLowNormalised()) + (vertical ? half : -half);
        const float highCentre = positionOf(getHighNormalised()) + (vertical ? -half : half);
        const bool belowLow = vertical ? c > lowCentre : c < lowCentre;
        const bool aboveHigh = vertical ? c < highCentre : c > highCentre;
        const float span = getHigh() - getLow();
        if (belowLow)
            startAutoSlide(-span);
        else if (aboveHigh)
            startAutoSlide(span);
    }
    // A press inside the bar keeps the remembered range, because it may be the first click of the
    // double click that restores it.
    if (!rangeSliderContains(bar(), point)) remembered = false;
    startLow = getLow();
    startHigh = getHigh();
    startPoint = point;
    // Set even when nothing was grabbed; mouseDrag then ignores the movement, but the wheel stays
    // blocked until the button is released.
    dragging = true;
    fine = (modifiers & AM_ViewInput::kShift) != 0;
    if (dragPart != kPartOutside) beginUndo();
    return true;
}

void AM_View_RangeSlider::mouseDrag(int32_t, float, float, AM_Point point) {
    const Axis a = axis();
    if (!dragging || dragPart == kPartOutside || !(a.length > 0)) return;
    // Measured from the start point, not the last event, so rounding does not add up. With a range
    // of 0 to 100, no minimum span and an axis of 100 pixels, 20 pixels up give +20, or +0.2 with
    // Shift.
    float delta = (highestHigh - lowestHigh) * (along(startPoint) - along(point)) / a.length;
    if (fine) delta *= kRangeSliderFine;
    dragBy(vertical ? delta : -delta);
}

void AM_View_RangeSlider::dragBy(float delta) {
    const bool movesLow = dragPart == kPartLow || dragPart == kPartMiddle;
    const bool movesHigh = dragPart == kPartHigh || dragPart == kPartMiddle;
    float newLow = startLow;
    float newHigh = startHigh;
    if (delta < 0) {
        if (movesLow) {
            // The leading end limits delta before the other end uses it, which keeps the span in a
            // bar drag: 10 to 40 moved by -25 is cut to -10 and becomes 0 to 30.
            delta = std::max(delta, lowestLow - startLow);
            newLow = startLow + delta;
        }
        // A high handle dragged alone stops at the smallest span: from 10 to 40 with a minimum of
        // 10, a delta of -35 ends at 20, not 5.
        if (movesHigh) newHigh = std::max({startHigh + delta, newLow + minimumSpan, lowestHigh});
    } else {
        if (movesHigh) {
            delta = std::min(delta, highestHigh - startHigh);
            newHigh = startHigh + delta;
        }
        // Mirror case: with the same start, a low handle dragged alone by +80 stops at 30.
        if (movesLow) newLow = std::min({startLow + delta, newHigh - minimumSpan, highestLow});
    }
    if (movesLow) sendPort(kPortLow, newLow);
    if (movesHigh) sendPort(kPortHigh, newHigh);
    // tellClients and publishZoomAndScroll read the stored pair, so it must be stored before they
    // run.
    store(newLow, newHigh);
    tellClients(nullptr);
    publishZoomAndScroll();
}

void AM_View_RangeSlider::mouseUp(AM_Point) {
    // dragPart is left as it was, since doubleClick still asks what the first click hit.
    dragging = false;
}

void AM_View_RangeSlider::doubleClick(AM_Point point, uint32_t) {
    if (slidable && dragPart == kPartOutside && isSliding()) {
        stopAutoSlide();
        const std::optional<float> centre = valueAt(point);
        if (!centre) return;
        const float span = getHigh() - getLow();
        // Centres the range on the point but keeps it inside: a span of 20 clicked at 95 out of
        // 100 gives 80 to 100. The inner max keeps the upper bound from falling below the lower
        // one, which std::clamp does not allow.
        const float from = std::clamp(*centre - span / 2, lowestLow, std::max(lowestLow, highestHigh - span));
        setRange(from, from + span, nullptr);
        publishZoomAndScroll();
        return;
    }
    if (!rangeSliderContains(bar(), point)) return;
    if (remembered) {
        remembered = false;
        setRange(rememberedLow, rememberedHigh, nullptr);
    } else {
        remembered = true;
        // Read through getLow and getHigh, so a parameter's value is what gets restored, not a
        // stored value that may be older.
        rememberedLow = getLow();
        rememberedHigh = getHigh();
        setRange(lowestLow, highestHigh, nullptr);
    }
    publishZoomAndScroll();
}

void AM_View_RangeSlider::mouseWheel(int32_t kind, float delta) {
    remembered = false;
    if (dragging) return;
    float step = (highestHigh - lowestHigh) * delta / 100;
    if ((static_cast<uint32_t>(kind) & AM_ViewInput::kShift) != 0) step *= kRangeSliderFine;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // Only the first step of a wheel turn opens an undo step; later ones find it held and join it.
    if (services != nullptr && !services->isUndoHeld()) {
        beginUndo();
        services->setUndoHeld(true);
    }
    // Both ends move together. At a limit setRange shifts the pair back or, with parameters on
    // both ports, ignores the step.
    setRange(getLow() + step, getHigh() + step, nullptr);
    publishZoomAndScroll();
}

// ---- The slide

void AM_View_RangeSlider::startAutoSlide(float step) {
    AM_STD::debugPrintf("startAutoSlide %f", step);
    const float from = getLow();
    const float to = getHigh();
    slideStep = step;
    // The target is where the high end lands: 60 to 90 with a step of 30 is cut to 100.
    slideTarget = std::min(to + step, highestHigh);
    // If low would pass its limit, the target is set so that low lands on it: 20 to 50 with a step
    // of -30 ends with high at 30, the range 0 to 30.
    if (from + step < lowestLow) slideTarget = to + (lowestLow - from);
    slideSpan = to - from;
    slideAt = to;
    setTimerEnabled(true);
}

void AM_View_RangeSlider::autoSlideTick() {
    // The slide keeps its own position, so that it lands even when a step is refused on the way.
    slideAt += kSlideShare * slideStep;
    float newHigh = slideAt;
    // The comparison follows the direction. A step of 30 moves 4.8 per tick, passes its target on
    // the seventh tick and is then set exactly onto it.
    const bool landed = slideStep >= 0 ? newHigh >= slideTarget : newHigh <= slideTarget;
    if (landed) {
        stopAutoSlide();
        newHigh = slideTarget;
    }
    // Low is derived from the span saved at the start, so each tick asks for a range of the same
    // width.
    setRange(newHigh - slideSpan, newHigh, nullptr);
    publishZoomAndScroll();
}

void AM_View_RangeSlider::stopAutoSlide() {
    if (isTimerEnabled()) setTimerEnabled(false);
}

void AM_View_RangeSlider::timer() {
    autoSlideTick();
}
