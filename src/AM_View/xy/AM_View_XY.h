#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "XY": one puck edits two continuous parameters, the horizontal position the "X
// Value" port and the vertical position the "Y Value" port, larger Y values higher up. A click or drag puts
// the puck under the pointer, a double click returns both parameters to their defaults, the secondary
// button opens the ports' MIDI-learn menu. The puck moves within the bounds less 3 pixels on the left and
// top and 4 on the right and bottom. [GUI thread] for everything, `setParameterValue` included: the host's
// automation reaches it through the bridge, which shows the value on the editor's tick.
class AM_View_XY : public AM_ViewControl {
public:
    static constexpr int32_t kPortX = 0;
    static constexpr int32_t kPortY = 1;
    static constexpr int32_t kNumPorts = 2;

    AM_View_XY(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "XY"; }
    // Takes the parameter's range and default for its axis, then connects.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Stores the shown value of the port's axis; a value that is not finite is ignored.
    void setParameterValue(int32_t port, const float* value) override;
    // The secondary button opens the MIDI-learn menu; any other press places the puck.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    // The release places the puck once more, at the release point.
    void mouseUp(AM_Point point) override;
    // Sends X's default, then Y's.
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // Background, frame, background graphic, then the puck (its graphic, else a 6 x 6 outline).
    void draw(AM_Context* context) override;

    // The pointer's values on both axes, each limited to its range; false when the pad is no larger than
    // its margins and so maps no pointer.
    bool valuesAt(AM_Point point, float& x, float& y) const;
    // Where the puck is drawn: its graphic's top left corner, or the outline's.
    AM_Rect puckRect() const;
    float getXValue() const { return xValue; }
    float getYValue() const { return yValue; }

private:
    // Sends the values under the pointer, each only when it differs from the shown one.
    void placePuck(AM_Point point);

    AM_ViewControl_PortDescription portDescriptions[kNumPorts]{};
    float xMin = -100;
    float xMax = 100;
    float xDefault = 0;
    float xValue = 0;
    float yMin = -100;
    float yMax = 100;
    float yDefault = 0;
    float yValue = 0;
};
