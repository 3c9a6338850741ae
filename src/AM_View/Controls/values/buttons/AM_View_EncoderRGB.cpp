/*
 * Turns wheel steps and clicks into values on the position and button ports, and paints the colour
 * it reads back as a ring or a pad. A plain press sends 1 and starts a countdown that the timer
 * ends through mouseUp, which sends 0. A secondary press sets the latch instead, and mouseUp does
 * nothing until a later press clears it. The timer also copies changed colour parameters into the
 * three colour fields, which are stored unlimited and brought into 0..1 only for painting.
 */
#include "AM_View/Controls/values/buttons/AM_View_EncoderRGB.h"

#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr int32_t kEncoderSteppedTypes[] = {0};
constexpr int32_t kEncoderColourTypes[] = {3};
const AM_ViewControl_PortDescription kEncoderPorts[] = {{0, "EncoderRGB Position", 1, kEncoderSteppedTypes},
                                                        {1, "EncoderRGB R", 1, kEncoderColourTypes},
                                                        {2, "EncoderRGB G", 1, kEncoderColourTypes},
                                                        {3, "EncoderRGB B", 1, kEncoderColourTypes},
                                                        {4, "EncoderRGB Button", 1, kEncoderSteppedTypes}};
const AM_Name32 kEncoderGraphicNames[] = {"EncoderRGBBackground"};

constexpr float kRingRadiusShare = 0.45f;
constexpr float kRingWidth = 6;
constexpr float kPadInset = 2;
constexpr float kPadFrame = 4;
constexpr float kPadGlow = 0.3f;

} // namespace

AM_View_EncoderRGB::AM_View_EncoderRGB(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("EncoderRGB");
    setup({.numPorts = 5,
           .ports = kEncoderPorts,
           .numGraphics = 1,
           .graphicNames = kEncoderGraphicNames,
           .timerEnabled = true});
    setWheelEnabled(true);
}

AM_ViewControl* AM_View_EncoderRGB::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_EncoderRGB(host, *bounds);
}

void AM_View_EncoderRGB::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageModuleBaseMoved) {
        AM_STD::debugPrint("NO");
        return;
    }
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

// The remainder takes the sign of the sum, so a negative one is lifted by one turn: 23 + 3 = 26
// gives 2, and 1 - 3 = -2 gives 22. The sum is made in 64 bits so that a large step count cannot
// overflow it.
int32_t AM_View_EncoderRGB::wrapPosition(int32_t start, int64_t steps) {
    const int64_t wrapped = (int64_t{start} + steps) % kDetents;
    return static_cast<int32_t>(wrapped < 0 ? wrapped + kDetents : wrapped);
}

void AM_View_EncoderRGB::setParameterValue(int32_t port, const float* value) {
    if (value != nullptr && std::isfinite(*value)) {
        // The limit comes before the cast because converting a float beyond the integer's range is
        // undefined. A value of 25.6 rounds to 26 and becomes position 2.
        if (port == kPositionPort)
            position = wrapPosition(0, static_cast<int64_t>(std::clamp(std::round(*value), -1e9f, 1e9f)));
        else if (port == kRedPort)
            red = *value;
        else if (port == kRedPort + 1)
            green = *value;
        else if (port == kRedPort + 2)
            blue = *value;
    }
    // The base gets the value in every case, even a null or non-finite one that left the fields
    // above unchanged.
    AM_ViewControl::setParameterValue(port, value);
}

void AM_View_EncoderRGB::mouseWheel(int32_t, float delta) {
    if (!std::isfinite(delta)) return;
    AM_STD::debugPrintf("AM_View_EncoderRGB::mouseWheel %f", static_cast<double>(delta));
    // Fractions of a detent are dropped and not carried over to the next event: from position 1, a
    // delta of -2.7 counts as -2 and gives 23.
    position = wrapPosition(position, static_cast<int64_t>(std::clamp(std::trunc(delta), -1e9f, 1e9f)));
    const auto shown = static_cast<float>(position);
    setValueFromUser(kPositionPort, &shown);
}

void AM_View_EncoderRGB::setButton(float state) {
    setValueFromUser(kButtonPort, &state);
}

// The result is true for the latching press and for the press that ends the latch, which needs its
// release to send the 0. A plain press returns false and leaves its release to the countdown;
// pressing again before that runs out starts it anew at 3.
bool AM_View_EncoderRGB::mouseDown(AM_Point, uint32_t modifiers) {
    if (latched) {
        // This press only releases the latch; its own release sets the button back to 0.
        latched = false;
        return true;
    }
    pressed = true;
    if ((modifiers & AM_ViewInput::kSecondary) != 0)
        latched = true;
    else
        releaseCountdown = kReleaseTicks;
    setButton(1);
    return latched;
}

void AM_View_EncoderRGB::mouseUp(AM_Point) {
    // While latched, neither the latching press's own release nor a countdown left from an earlier
    // press may set the button back.
    if (latched) return;
    // Stopping the countdown keeps the timer from sending a second release after this one.
    releaseCountdown = 0;
    pressed = false;
    setButton(0);
}

void AM_View_EncoderRGB::timer() {
    // This runs before the bridge is looked up, so a push ends even when there is no bridge.
    // Starting from 3, the third tick reaches 0 and releases the button.
    if (releaseCountdown > 0 && --releaseCountdown == 0) mouseUp({});
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    float* colour[] = {&red, &green, &blue};
    bool changed = false;
    for (int32_t i = 0; i < 3; ++i) {
        const AM_ViewControl_Port* record = getPortRecord(kRedPort + i);
        if (record == nullptr || record->parameter == nullptr) continue;
        const float* current = link->getParameterValuePointer(record->parameter->ParamID);
        // Only finite values are stored. A stored NaN would differ from everything, itself
        // included, and cause a repaint on each tick.
        if (current == nullptr || *current == *colour[i] || !std::isfinite(*current)) continue;
        *colour[i] = *current;
        changed = true;
    }
    if (changed) redraw();
}

// ---- Painting

void AM_View_EncoderRGB::setPadMode(bool on) {
    padMode = on;
    redraw();
}

void AM_View_EncoderRGB::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    if (padMode)
        drawPad(context, b);
    else
        drawRing(context, b);
}

void AM_View_EncoderRGB::drawPad(AM_Context* context, const AM_Rect& b) {
    const auto r = std::clamp(red, 0.0f, 1.0f);
    const auto g = std::clamp(green, 0.0f, 1.0f);
    const auto bl = std::clamp(blue, 0.0f, 1.0f);
    if (pressed) {
        context->setPaintColour(r, g, bl, 1);
        context->fillRect(&b);
        return;
    }
    // In a button 40 wide the pad is 36 wide and the inner square 32. Both are filled with the
    // same translucent colour, so the inner square is covered twice and looks stronger than the
    // edge around it.
    const AM_Rect pad{b.x + kPadInset, b.y + kPadInset, b.width - 2 * kPadInset, b.height - 2 * kPadInset};
    context->setPaintColour(r, g, bl, 1);
    context->frameRect(&pad, kPadFrame);
    context->setPaintColour(r, g, bl, kPadGlow);
    context->fillRect(&pad);
    const AM_Rect inner{pad.x + kPadInset, pad.y + kPadInset, pad.width - 2 * kPadInset,
                        pad.height - 2 * kPadInset};
    context->fillRect(&inner);
}

void AM_View_EncoderRGB::drawRing(AM_Context* context, const AM_Rect& b) {
    const AM_Point centre{b.x + b.width / 2, b.y + b.height / 2};
    // The radius depends on the width alone, so the circle fits only if the height is at least 0.9
    // of the width.
    const float radius = kRingRadiusShare * b.width;
    context->setPaintColour(std::clamp(red, 0.0f, 1.0f), std::clamp(green, 0.0f, 1.0f),
                            std::clamp(blue, 0.0f, 1.0f), 1);
    if (pressed)
        context->fillCircle(&centre, radius);
    else
        context->strokeCircle(&centre, radius - kRingWidth / 2, kRingWidth);
}

int32_t AM_View_EncoderRGB::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // The record holds the address of padMode, so it can be used only while this control exists.
    // The base's records come first and `list` needs room for one more.
    list[count] = {PropertyType::boolean, "Pad Mode", nullptr, &padMode, 0, 1, 0, 1, 0};
    return count + 1;
}
