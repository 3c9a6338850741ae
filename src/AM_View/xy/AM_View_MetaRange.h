#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "MetaRange": one target record of an XY controller. Port "Upper" is the record's
// upper offset ("ML<axis><slot>", added to the target at full positive deflection; its short name also
// names the axis), "Lower" its lower offset ("MR..", at full negative deflection) and "Param" its target
// ("MT..", the driven parameter's index, -1 for none). Both offsets are triangular handles on one scale
// whose range is plus and minus the target's span; the target's value is a sliding graphic and the axis's
// momentary deflection a line from the centre. Handles and target are dragged (finely with Shift: 0.01 a
// pixel), a double click cycles through three preset ranges (shared by all such controls), and in edit
// mode a double click asks for two digits that bind the control to that axis and slot.
//
// The usable width is w - 7 and starts 3.5 pixels in; the upper handle's tip sits on the top edge, the
// lower one's on the bottom edge. [GUI thread] for everything, `setParameterValue` included: the host's
// automation reaches it through the bridge, which shows the value on the editor's tick.
class AM_View_MetaRange : public AM_ViewControl {
public:
    static constexpr int32_t kPortUpper = 0;
    static constexpr int32_t kPortLower = 1;
    static constexpr int32_t kPortTarget = 2;
    static constexpr int32_t kNumPorts = 3;
    // The parts under the pointer.
    static constexpr int32_t kNoPart = -1;
    static constexpr int32_t kUpperPart = 0;
    static constexpr int32_t kLowerPart = 1;
    static constexpr int32_t kTargetPart = 2;

    AM_View_MetaRange(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "MetaRange"; }
    // In edit mode the closed text field's digits bind the control to an axis and slot; then the base.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // "Upper" takes its range and finds the axis named by its short name; "Lower" takes its range.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // The offsets are shown; a new target gives both offsets the range plus and minus its span, published
    // to the parameter manager in one call per offset. A target index that is negative, not finite or not
    // below the number of parameters is no target: both ranges return to -100..100 and the shown offsets to
    // 0, without sending.
    void setParameterValue(int32_t port, const float* value) override;
    // Picks the handle or the target under the pointer; false (no drag) on neither.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    // Edit mode: asks for the slot's two digits. Else the next step of the preset cycle: the defaults;
    // upper to the target's minimum and lower to its maximum; the other way round.
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // Hover is tracked; a handle newly under the pointer shows its value.
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    void hoverMove(AM_Point previous, AM_Point point) override;
    void hoverLeave() override;
    // Follows the target's and the axis's values.
    void timer() override;
    // Background, target graphic, modulation line, frame with centre line, then the handles.
    void draw(AM_Context* context) override;

    // The part under `point`: a handle whose tip is closer than 10 pixels (the lower on a tie), else the
    // target graphic (edges included), else kNoPart.
    int32_t hitTest(AM_Point point) const;
    // The tips of the handles and the target graphic's rectangle (unsnapped; empty without a target).
    AM_Point upperTip() const;
    AM_Point lowerTip() const;
    AM_Rect targetRect() const;
    // The graphic slot the target is drawn with (bipolar or not); -1 without a target.
    int32_t targetGraphicSlot() const;
    // The line of the momentary modulation as the last paint drew it ({0, 0} to {0, 0} when none).
    AM_Point getLineEnd() const { return lineEnd; }
    float getUpperValue() const { return upperValue; }
    float getLowerValue() const { return lowerValue; }
    float getUpperMin() const { return upperMin; }
    float getUpperMax() const { return upperMax; }
    float getLowerMin() const { return lowerMin; }
    float getLowerMax() const { return lowerMax; }
    bool hasTarget() const { return targetParam != nullptr; }
    int32_t getHoverPart() const { return hoverPart; }
    // Puts the shared double-click cycle back to its first step. [GUI thread]
    static void resetClickCycle();

private:
    void clearTarget();
    void takeTarget(int32_t index);
    void bindSlot(const char* text);
    void setTargetValue(float value);
    void sendOffset(int32_t port, float value);
    void drawTarget(AM_Context* context);
    void drawModulationLine(AM_Context* context);
    void drawHandles(AM_Context* context);

    AM_ViewControl_PortDescription portDescriptions[kNumPorts]{};
    float upperMin = -100;
    float upperMax = 100;
    float upperDefault = 0;
    float upperValue = 0;
    float lowerMin = -100;
    float lowerMax = 100;
    float lowerDefault = 0;
    float lowerValue = 0;
    const ParamInfo* axisParam = nullptr;
    float axisValue = 0;
    const ParamInfo* targetParam = nullptr;
    float targetMin = 0;
    float targetMax = 0;
    float targetValue = 0;
    bool targetBipolar = false;
    int32_t dragPart = kNoPart;
    bool fineDrag = false;
    float dragStartValue = 0;
    float dragMin = 0;
    float dragMax = 0;
    float targetValueAtDown = 0;
    AM_Point downPoint{};
    int32_t hoverPart = kNoPart;
    AM_Point lineEnd{};
};
