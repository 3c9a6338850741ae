#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "RadiusDial": edits an angle (port 0) and a radius (port 1) as polar coordinates. A
// ball graphic sits at that angle and distance from the centre: angle 0 lies 45 degrees left of 12 o'clock,
// the angle grows clockwise and a full turn is the angle's maximum; the radius's maximum reaches the free
// space (width - ball width) / 2 in every direction. A press on the ball drags it anywhere (the radius is
// limited to its maximum); a press elsewhere turns the angle by vertical drags, wrapping around. Ports 2
// and 3 (meters) place a second ball where the engine reports its own angle and radius.
//
// An angle or radius maximum of 0 or less puts the ball at the centre, and the angle wraps by a remainder,
// never by repeated adding. Threads: [GUI thread] for everything but setParameterValue, which host
// automation may call (it stores the value and asks for a redraw).
class AM_View_RadiusDial : public AM_ViewControl {
public:
    enum Port : int32_t { kAnglePort = 0, kRadiusPort = 1, kAngleMeterPort = 2, kRadiusMeterPort = 3 };
    // The meters redraw on changes above these.
    static constexpr float kAngleMeterThreshold = 0.01f;
    static constexpr float kRadiusMeterThreshold = 1.0f;

    AM_View_RadiusDial(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "RadiusDial"; }
    // Ports 0 and 1 take their parameter's range; port 0 also chooses the drag step by the range.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    void setParameterValue(int32_t port, const float* value) override;
    // Secondary: the MIDI-learn and assignment menu. On the ball: a ball drag; elsewhere an angle drag.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // The wheel does nothing.
    void mouseWheel(int32_t, float) override {}
    void timer() override;
    void draw(AM_Context* context) override;

    // The rectangle of a ball of `size` for `angle` and `radius`.
    AM_Rect ballRect(float angle, float radius, AM_Point size) const;
    // The angle change per two pixels of vertical drag for an angle range of `range`.
    static float dragStepFor(float range);
    // `value` brought into [0, maximum) by a remainder; 0 for a maximum of 0 or less.
    static float wrapAngle(float value, float maximum);

    float getAngle() const { return angle; }
    float getRadius() const { return radius; }
    float getMeterAngle() const { return meterAngle; }
    float getMeterRadius() const { return meterRadius; }
    float getAngleDragStep() const { return angleDragStep; }

private:
    AM_Point ballSize() const;
    void setUserValue(int32_t port, float value);

    float angleMax = 100;
    float radiusMax = 100;
    float angle = 50;
    float radius = 50;
    float meterAngle = 0;
    float meterRadius = 0;
    bool ballDrag = false;
    float dragStartAngle = 0;
    AM_Point mouseDownPoint{};
    AM_Point ballCentre{};
    float angleDragStep = 1;
};
