#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "EncoderRGB": an endless rotary encoder with a coloured light, as on a hardware
// controller. The wheel steps its position through 24 detents ("EncoderRGB Position", wrapping both ways);
// a click is a push of its button ("EncoderRGB Button" goes to 1, and back to 0 three ticks later, as a
// controller's push has no release to wait for); a context click latches the button at 1 until the next
// click, which only releases it. Its light takes the colour of three display parameters (R, G, B, 0..1),
// polled on the timer; it is drawn as a ring (filled while pressed) or, with "Pad Mode", as a square pad.
//
// The timer repaints only when a colour changed. The encoder declines message 68 (re-pointing its ports to
// another module's parameters): its ports stay where the skin put them.
// Threads: [GUI thread] for everything.
class AM_View_EncoderRGB : public AM_ViewControl {
public:
    static constexpr int32_t kPositionPort = 0;
    static constexpr int32_t kRedPort = 1;
    static constexpr int32_t kButtonPort = 4;
    static constexpr int32_t kDetents = 24;
    static constexpr int32_t kReleaseTicks = 3;

    AM_View_EncoderRGB(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "EncoderRGB"; }
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Port 0: the position (rounded); ports 1 to 3: the light's colour.
    void setParameterValue(int32_t port, const float* value) override;
    // Steps the position by `delta` detents, wrapping into 0..23; `kind` carries the modifiers.
    void mouseWheel(int32_t kind, float delta) override;
    // True when the press latched the button (a context click), so only that press hears its release.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseUp(AM_Point point) override;
    // The release countdown, then the colour parameters.
    void timer() override;
    void draw(AM_Context* context) override;
    // "Pad Mode".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // `position` + `steps` brought into 0..23.
    static int32_t wrapPosition(int32_t position, int64_t steps);
    int32_t getPosition() const { return position; }
    bool isPressed() const { return pressed; }
    bool isLatched() const { return latched; }
    bool isPadMode() const { return padMode; }
    void setPadMode(bool on);

private:
    void setButton(float state);
    void drawPad(AM_Context* context, const AM_Rect& b);
    void drawRing(AM_Context* context, const AM_Rect& b);

    int32_t position = 0;
    float red = 0;
    float green = 0;
    float blue = 0;
    bool pressed = false;
    bool latched = false;
    int32_t releaseCountdown = 0;
    bool padMode = false;
};
