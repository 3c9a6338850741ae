#pragma once

#include <array>
#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/steps/AM_StepRow.h"

// The control of type "GenericStep": a row of up to 128 step values between -1 and +1, kept by the engine
// in one data block ("Steps"), shown as a staircase, a line or bars (the "StepMode" port), with the
// playing step ("Meter") marked, or, while "WaveMode" is 0, as a small running trace of the engine's
// output ("WaveVal") with a fading trail. The pointer draws freehand, straight lines with Control, and
// with Alt applies the process-wide tool (erase, scale, shift, warp, fine); Shift selects steps, and a
// selection restricts every edit to the selected steps. Drags are computed afresh at every event from the
// steps as they were at the mouse-down. The wheel does nothing.
//
// The steps are laid out in the bounds less 5 pixels on every side; a step is a whole number of pixels
// wide (the exact width when that is below one pixel). "NumSteps" gives the step count directly or, when
// its maximum lies between 16 and 32, as an index into the step-count list.
//
// Threads: [GUI thread] for everything but setParameterValue, which hosts may call from their automation
// thread; it stores the steps, the count or the style and asks for a redraw.
class AM_View_GenericStep : public AM_ViewControl {
public:
    static constexpr int32_t kStepsPort = 0;
    static constexpr int32_t kMeterPort = 1;
    static constexpr int32_t kNumStepsPort = 2;
    static constexpr int32_t kStepModePort = 3;
    static constexpr int32_t kWaveModePort = 4;
    static constexpr int32_t kWaveValPort = 5;
    static constexpr int32_t kTrailLength = 8;
    static constexpr float kInset = 5;

    AM_View_GenericStep(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    // The Alt tool of every step editor of the process.
    static AM_StepRow::Tool getAltTool();
    static void setAltTool(AM_StepRow::Tool tool);

    const char* getTypeName() const override { return "GenericStep"; }
    // "Steps": the step count from the block's size; "NumSteps": list mode from its maximum.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    float* getValuePointer(int32_t port) override;
    void setParameterValue(int32_t port, const float* value) override;
    // "Steps": the block and the value info of the anchor step; the other ports as the base.
    void sendValue(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void mouseWheel(int32_t, float) override {}
    // Hover marks the step under the pointer and shows its value info.
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    void hoverMove(AM_Point previous, AM_Point point) override;
    void hoverLeave() override;
    // Context 0, tag 5: the step menu's commands, each one undo step; the edit menu's tag 5 is taken.
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    // Follows "WaveMode", the playing step and the wave view's position.
    void timer() override;
    void draw(AM_Context* context) override;
    // "line width", "dot size", "dot shape".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // Step `index`'s point: its left edge and the height of its value.
    AM_Point stepToPixel(int32_t index) const;
    // The step (not limited to the row) and value (not limited to -1..1) at a point.
    void pixelToStep(AM_Point point, int32_t& index, float& value) const;
    AM_Rect getArea() const;
    float getStepWidth() const;

    const AM_StepRow& getRow() const { return row; }
    AM_StepRow& editRow() { return row; }
    int32_t getStepCount() const { return row.count; }
    int32_t getStepMode() const { return stepMode; }
    int32_t getPlayingStep() const { return playingStep; }
    int32_t getHoveredStep() const { return hoveredStep; }
    bool isShowingSteps() const { return showSteps; }
    // Sends the steps as they stand (as an edit does).
    void sendSteps();

private:
    enum class DragType : int32_t { freehand, line, tool, select, deselect };

    bool stepsConnected() const;
    void applyDrag(AM_Point point);
    void hoverAt(AM_Point point);
    void publishStepInfo(int32_t index);
    void pollStepView(AM_View_Interface* link);
    void pollWaveView(AM_View_Interface* link);
    // A point moved half a step right in the line style, so that a click picks the nearest line point.
    AM_Point pickPoint(AM_Point point) const;
    void grabPlayingStep();
    // The context menu and its commands (in AM_View_GenericStep_Menu.cpp).
    void openMenu(AM_Point point);
    bool performStepCommand(int32_t index);
    // Sends the steps with an undo record of the block, closed as one undo step unless `closeUndo` is false.
    void sendWithUndo(bool closeUndo = true);
    // Sends a "NumSteps" value with an undo record of its parameter (left open for the caller to close).
    void sendStepCount(float value);
    // Drawing (in AM_View_GenericStep_Draw.cpp).
    bool paintWith(AM_Context* context, int32_t slot) const;
    void paintMark(AM_Context* context, int32_t index, int32_t baseSlot) const;
    void drawDot(AM_Context* context, int32_t index);
    void drawStepStyle(AM_Context* context);
    void drawLineStyle(AM_Context* context);
    void drawBarStyle(AM_Context* context);
    void drawWave(AM_Context* context);
    float zeroHeight() const;

    AM_StepRow row;
    bool stepCountFromList = false;
    int32_t stepMode = 2;
    int32_t playingStep = 0;
    float meterValue = 0;
    bool showSteps = true;
    float waveX = 0;
    float waveY = 0;
    std::array<float, kTrailLength> trailX{};
    std::array<float, kTrailLength> trailY{};
    int32_t hoveredStep = -1;
    DragType dragType = DragType::freehand;
    int32_t anchorStep = 0;
    float anchorValue = 0;
    int32_t downStep = 0;
    float downValue = 0;
    int32_t grabbedStep = -1;
    bool pendingDeselect = false;
    float lineWidth = 1;
    float dotSize = 5;
    int32_t dotShape = 0;
    // Values of the ports other than the block, for getValuePointer.
    std::array<float, 6> portValues{};
};
