#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "AM_View/base/AM_ViewControl.h"

class AM_View_ControlServices;

// The control of type "MetaXY": a small square that moves up to four parameters horizontally ("MetaX
// Value1" .. "MetaX Value4", ports 0..3) and up to four vertically ("MetaY Value1" .. "MetaY Value4", ports
// 4..7) with one drag. Every drag step is computed from the values at the press, so the values follow the
// pointer's whole travel and come back exactly when it returns. The step of an axis follows the range of
// the parameter connected last to it; Shift drags finely, Alt at a press in display mode 0 moves the second
// and fourth port of each axis the other way. The wheel moves the vertical parameters alone; a double
// click resets (in display mode 1 it toggles the width between full and none).
//
// Display modes: 0 nothing but the backgrounds, 1 a pan/width bar (the last X port as pan, the last Y port
// as width), 2 a grab-feedback graphic under the pointer that fades in at the centre after a release, and
// four corner indicators that light towards where the values lie. In mode 2 only a press within half the
// feedback graphic's width of the centre starts a drag.
//
// [GUI thread] for everything.
class AM_View_MetaXY : public AM_ViewControl {
public:
    static constexpr int32_t kPortsPerAxis = 4;
    static constexpr int32_t kNumPorts = 2 * kPortsPerAxis;
    static constexpr int32_t kFirstYPort = kPortsPerAxis;
    // Edit-menu commands: (index << 16) | tag.
    static constexpr int32_t kSelectionTag = 5;
    static constexpr int32_t kDisplayTag = 16;
    static constexpr int32_t kSelectionToX = (1 << 16) | kSelectionTag;
    static constexpr int32_t kSelectionToY = (2 << 16) | kSelectionTag;
    // The formatter of the X ports' (port 0's) and of the Y ports' (port 4's) value info; the chosen item
    // carries the formatter.
    static constexpr int32_t kFormatterToX = (7 << 16) | kDisplayTag;
    static constexpr int32_t kFormatterToY = (11 << 16) | kDisplayTag;
    AM_View_MetaXY(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    // The drag and wheel step of an axis for a parameter range `range` (maximum - minimum).
    static float stepForRange(float range, bool yAxis);

    const char* getTypeName() const override { return "MetaXY"; }
    // While the view takes parameters from the selection, a selected control's answer connects its first
    // port's parameter to the first free port of the axis; then the base.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // With a parameter: the port's range and the axis's step, then the base.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Values are read from the engine when needed: the view only repaints, in display mode 1.
    void setParameterValue(int32_t port, const float* value) override;
    // During a drag step: port 0's formatter for the X ports, port 4's for the Y ports.
    void showValueInfo(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // `kind` holds the modifiers: Shift for a fine step, Alt to move the alternate ports the other way.
    void mouseWheel(int32_t kind, float delta) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // Fades the feedback graphic in (display mode 2, not dragging): 0.58 .. 1 in seven ticks.
    void timer() override;
    // The base's items, then "Display Mode", "Selection 2 X", "Selection 2 Y" and the formatters of the
    // editor for each axis ("Value To String X", "Value To String Y").
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    void draw(AM_Context* context) override;
    // The base's lines, then, unless the display mode is 0, the view's six PROPERTY lines.
    void outputControl(std::FILE* file) override;
    // The view's six names are read into their fields, then the base, then a redraw.
    void setProperty(const char* name, int32_t id, const char* text) override;
    // "displayMode", "displayLineWidth", "displayPaddingSides", "displayPaddingHigh", "sensitivityX",
    // "sensitivityY".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // The pan/width display's line positions (window pixels) as the last paint drew them; `right` equals
    // `left` when only one line was drawn.
    float getPanLeft() const { return panLeft; }
    float getPanRight() const { return panRight; }
    // The alpha of each indicator (0 when not drawn) and of the feedback graphic as the last paint drew them.
    const std::array<float, 4>& getIndicatorAlphas() const { return indicatorAlphas; }
    float getFeedbackAlpha() const { return feedbackAlpha; }

    float getStepX() const { return stepX; }
    float getStepY() const { return stepY; }
    float getFeedbackFade() const { return feedbackFade; }
    bool isDragging() const { return dragging; }
    int32_t getDisplayMode() const { return displayMode; }
    void setDisplayMode(int32_t mode) { displayMode = mode; }
    float getSensitivityX() const { return sensitivityX; }
    float getSensitivityY() const { return sensitivityY; }

private:
    bool hasParameter(int32_t port);
    // The port's current value as a control position; false without a parameter or value.
    bool currentValue(int32_t port, float& value);
    float limitToPort(int32_t port, float value) const;
    void takeFromSelection(int32_t firstPort, int32_t mode, const char* message);
    // A separator and the submenu `title` of the editor's formatters, the one of `axisPort` checked.
    void addFormatterMenu(AM_View_ControlServices& services, int32_t axisPort, const char* title,
                          int32_t command);
    // The pan (-1..1) and width (0..1) of the display: the last connected X and Y ports.
    void panAndWidth(float& pan, float& width);
    void drawPanWidth(AM_Context* context);
    void drawFeedback(AM_Context* context);
    void drawIndicators(AM_Context* context);
    // The deviation of largest magnitude among an axis's ports, -1 at a minimum .. 1 at a maximum.
    float axisDeviation(int32_t firstPort);

    AM_ViewControl_PortDescription portDescriptions[kNumPorts]{};
    std::array<float, kNumPorts> valueAtDown{};
    std::array<float, kNumPorts> portMin{};
    std::array<float, kNumPorts> portMax{};
    float stepX = 1;
    float stepY = 1;
    float sensitivityX = 1;
    float sensitivityY = 1;
    bool dragging = false;
    bool fineDrag = false;
    bool invertAlternate = false;
    bool dragStep = false;
    AM_Point mouseDownPoint{};
    AM_Point currentPoint{};
    float feedbackFade = 0;
    int32_t displayMode = 0;
    float displayLineWidth = 1.5f;
    float displayPaddingSides = 0;
    float displayPaddingHigh = 0;
    float panLeft = 0;
    float panRight = 0;
    std::array<float, 4> indicatorAlphas{};
    float feedbackAlpha = 0;
};
