/*
 * Maps an angle and a radius to the place of a ball graphic and turns mouse drags back into those
 * two values. mouseDown chooses between a ball drag and an angle drag and stores the start state
 * mouseDrag works from, so it has to come first; mouseUp applies the final point through
 * mouseDrag. Dragged values leave through setUserValue, while setParameterValue stores incoming
 * ones. timer polls the meter ports into fields of their own, and draw places ball and meter with
 * the same ballRect.
 */
#include "AM_View/Controls/values/dials/AM_View_RadiusDial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace {

constexpr int32_t kRadiusDialValueTypes[] = {1, 2};
constexpr int32_t kRadiusDialMeterTypes[] = {3};
const AM_ViewControl_PortDescription kRadiusDialPorts[] = {
    {0, "RadiusDial Angle", 2, kRadiusDialValueTypes},
    {1, "RadiusDial Radius", 2, kRadiusDialValueTypes},
    {2, "RadiusDial AngleMeter", 1, kRadiusDialMeterTypes},
    {3, "RadiusDial RadiusMeter", 1, kRadiusDialMeterTypes}};
const AM_Name32 kRadiusDialGraphicNames[] = {"RadiusDialBackground", "RadiusDialBall", "RadiusDialMeter"};
// The values index kRadiusDialGraphicNames, so both lists must keep the same order.
enum RadiusDialGraphic : int32_t { kRadiusBackground, kRadiusBall, kRadiusMeter };

constexpr double kRadiusTurn = 2 * std::numbers::pi;

} // namespace

AM_View_RadiusDial::AM_View_RadiusDial(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("RadiusDial");
    setup({.numPorts = 4,
           .ports = kRadiusDialPorts,
           .numGraphics = 3,
           .graphicNames = kRadiusDialGraphicNames,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_RadiusDial::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_RadiusDial(host, *bounds);
}

float AM_View_RadiusDial::dragStepFor(float range) {
    if (range > 320) return 4;
    if (range > 190) return 3;
    if (range > 130) return 2;
    // The small ranges are tested from the smallest up: a range of 10 passes over the test for 8
    // and gets 0.2, but would get 0.4 if the test for 75 came first. Ranges from 75 to 130 fall
    // through to 1.
    if (range < 8) return 0.04f;
    if (range < 16) return 0.2f;
    if (range < 75) return 0.4f;
    return 1;
}

float AM_View_RadiusDial::wrapAngle(float value, float maximum) {
    if (!(maximum > 0) || !std::isfinite(value)) return 0;
    // fmod keeps the sign of the value, so a negative remainder needs one maximum added: with a
    // maximum of 100, -30 becomes 70 and 250 becomes 50.
    const float wrapped = std::fmod(value, maximum);
    return wrapped < 0 ? wrapped + maximum : wrapped;
}

void AM_View_RadiusDial::connectParameterPort(int32_t port, ParamInfo* info) {
    if (info != nullptr && port == kAnglePort) {
        angleMax = info->maxValue;
        angleDragStep = dragStepFor(info->maxValue - info->minValue);
    }
    if (info != nullptr && port == kRadiusPort) radiusMax = info->maxValue;
    AM_ViewControl::connectParameterPort(port, info);
}

void AM_View_RadiusDial::setParameterValue(int32_t port, const float* value) {
    if (value != nullptr && std::isfinite(*value)) {
        // Indexed by port number, so the order must follow the Port enum.
        float* const fields[] = {&angle, &radius, &meterAngle, &meterRadius};
        if (port >= 0 && port < 4) *fields[port] = *value;
    }
    AM_ViewControl::setParameterValue(port, value);
}

// ---- Geometry

AM_Point AM_View_RadiusDial::ballSize() const {
    AM_Graphic* ball = getGraphic(kRadiusBall);
    return ball != nullptr ? AM_Point{ball->getWidth(), ball->getHeight()} : AM_Point{0, 0};
}

AM_Rect AM_View_RadiusDial::ballRect(float a, float r, AM_Point size) const {
    const AM_Rect& b = getBounds();
    const float free = (b.width - size.x) / 2;
    // With a maximum of 100, angle 50 gives 180 - 45 = 135 degrees, the lower right. The cosine is
    // subtracted below because y grows downwards.
    const double phi = angleMax > 0 ? a / angleMax * kRadiusTurn - std::numbers::pi / 4 : 0;
    const double d = radiusMax > 0 ? r * free / radiusMax : 0;
    return {b.x + free + static_cast<float>(std::sin(phi) * d),
            b.y + (b.height - size.y) / 2 - static_cast<float>(std::cos(phi) * d), size.x, size.y};
}

// ---- Pointer

void AM_View_RadiusDial::setUserValue(int32_t port, float value) {
    if (!std::isfinite(value)) return;
    setValueFromUser(port, &value);
}

bool AM_View_RadiusDial::mouseDown(AM_Point point, uint32_t modifiers) {
    mouseDownPoint = point;
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost())) {
            AM_ControlMenu menu;
            buildMidiLearnMenu(menu);
            buildAssignMenu(menu);
            services->showControlMenu(this, point, menu);
        }
        return false;
    }
    const AM_Point size = ballSize();
    const AM_Rect ball = ballRect(angle, radius, size);
    ballDrag = getGraphic(kRadiusBall) != nullptr && point.x >= ball.x && point.x <= ball.x + ball.width &&
               point.y >= ball.y && point.y <= ball.y + ball.height;
    if (ballDrag) {
        float sent = radius;
        sendValue(kRadiusPort, &sent);
        ballCentre = {ball.x + ball.width / 2, ball.y + ball.height / 2};
        return true;
    }
    dragStartAngle = angle;
    float sent = angle;
    sendValue(kAnglePort, &sent);
    return true;
}

void AM_View_RadiusDial::mouseDrag(int32_t, float, float, AM_Point point) {
    if (!ballDrag) {
        // mouseDownPoint stays at the press in this mode, so each call works from the whole
        // distance: from 50 with a step of 1, 20 pixels up give 60. Rounding therefore does not
        // add up over a long drag.
        const float a =
            wrapAngle(dragStartAngle + (mouseDownPoint.y - point.y) * 0.5f * angleDragStep, angleMax);
        if (a != angle) setUserValue(kAnglePort, a);
        return;
    }
    // Moving by the pointer's steps keeps the offset at which the ball was grabbed. ballCentre is
    // not limited, only the radius sent is, so a pointer beyond the rim still steers the angle.
    ballCentre.x += point.x - mouseDownPoint.x;
    ballCentre.y += point.y - mouseDownPoint.y;
    mouseDownPoint = point;
    const AM_Rect& b = getBounds();
    const float dx = b.x + b.width / 2 - ballCentre.x;
    const float dy = b.y + b.height / 2 - ballCentre.y;
    const float free = (b.width - ballSize().x) / 2;
    const float r = free > 0 ? std::min(radiusMax, radiusMax * std::hypot(dx, dy) / free) : 0;
    // dx and dy run from the ball to the centre, so this angle grows anticlockwise and the factor
    // -angleMax reverses it. A ball straight right of the centre gives -0.25 - 0.125 = -0.375
    // turns, hence 37.5 of 100, which ballRect maps back to the same direction.
    const auto turns = static_cast<float>(std::atan2(dx, dy) / kRadiusTurn - 0.125);
    setUserValue(kAnglePort, wrapAngle(turns * -angleMax, angleMax));
    setUserValue(kRadiusPort, r);
}

void AM_View_RadiusDial::mouseUp(AM_Point point) {
    mouseDrag(0, 0, 0, point);
}

void AM_View_RadiusDial::timer() {
    const struct {
        int32_t port;
        float shown;
        float threshold;
    } meters[] = {{kAngleMeterPort, meterAngle, kAngleMeterThreshold},
                  {kRadiusMeterPort, meterRadius, kRadiusMeterThreshold}};
    for (const auto& meter : meters) {
        const AM_ViewControl_Port* port = getPortRecord(meter.port);
        if (port == nullptr || port->parameter == nullptr) continue;
        const float* current = AM_ViewControl::getValuePointer(meter.port);
        // The comparison is with the value last stored, so slow drift adds up until it passes the
        // threshold and is shown.
        if (current == nullptr || !std::isfinite(*current) ||
            std::abs(*current - meter.shown) <= meter.threshold)
            continue;
        setParameterValue(meter.port, current);
        redraw();
    }
}

void AM_View_RadiusDial::draw(AM_Context* context) {
    if (AM_Graphic* background = getGraphic(kRadiusBackground))
        background->drawPlain(*context, getBounds(), 1.0f);
    if (AM_Graphic* meter = getGraphic(kRadiusMeter))
        meter->drawPlain(*context, ballRect(meterAngle, meterRadius, {meter->getWidth(), meter->getHeight()}),
                         1.0f);
    if (AM_Graphic* ball = getGraphic(kRadiusBall))
        ball->drawPlain(*context, ballRect(angle, radius, {ball->getWidth(), ball->getHeight()}), 1.0f);
}
