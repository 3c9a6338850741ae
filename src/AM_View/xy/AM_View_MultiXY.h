#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "MultiXY": four points on one pad, each a pair of continuous parameters (X to the
// right, Y upwards). Port 0 ("FocusedXY") holds the focused point, ports 1..4 ("XY n State") switch points
// off while their value rounds to 0, then X and Y of each point ("XY n X", "XY n Y"), the engine's menu
// description ("Context Menu", a block of 32-byte entries) and the port that receives a chosen command
// record ("Command", 4 bytes). A press picks the topmost point under the pointer and drags it (with Shift
// by hundredths a pixel), a double click resets it, the wheel moves the focus, the secondary button opens
// the context menu. Values are read from the engine at every use, so nothing is cached but the focus of a
// pad without a focus parameter.
//
// The handles move within the bounds less `borderOffset` + `handleRadius` on every side; a pad no larger
// than that ignores the pointer. [GUI thread] for everything, `setParameterValue` included: the host's
// automation reaches it through the bridge, which shows the value on the editor's tick.
class AM_View_MultiXY : public AM_ViewControl {
public:
    static constexpr int32_t kPointCount = 4;
    static constexpr int32_t kFocusPort = 0;
    static constexpr int32_t kMenuPort = 3 * kPointCount + 1;
    static constexpr int32_t kCommandPort = 3 * kPointCount + 2;
    static constexpr int32_t kNumPorts = 3 * kPointCount + 3;
    // Point states: drawn with the handle values 0, 0.5 and 1; absent points are neither drawn nor hit.
    static constexpr int32_t kDisabled = 0;
    static constexpr int32_t kEnabled = 1;
    static constexpr int32_t kFocused = 2;
    static constexpr int32_t kAbsent = 3;
    static constexpr int32_t kNoPoint = -1;

    static constexpr int32_t statePort(int32_t point) { return point + 1; }
    static constexpr int32_t xPort(int32_t point) { return kPointCount + 1 + 2 * point; }
    static constexpr int32_t yPort(int32_t point) { return kPointCount + 2 + 2 * point; }

    AM_View_MultiXY(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "MultiXY"; }
    // The secondary button opens the context menu; a press on an enabled point focuses it and starts its
    // drag; elsewhere a lone point takes the focus.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    // The last step of the drag, at the release point.
    void mouseUp(AM_Point point) override;
    // Resets the point under the pointer to its parameters' defaults.
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // Down (delta at or below 0) focuses the previous enabled, unfocused point, up the next, cyclically.
    void mouseWheel(int32_t kind, float delta) override;
    // The edit menu's item without an entry does nothing; the rest goes to the base.
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    // Background (focused or not), then the points in drawing order.
    void draw(AM_Context* context) override;
    // "Handle Radius", "Border Offset", "Allow Disable".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // A point's state (kDisabled .. kAbsent); kAbsent for an index outside 0..3.
    int32_t pointState(int32_t point);
    // A point's position relative to the pad's top left corner.
    AM_Point pointPosition(int32_t point);
    // The topmost point whose centre lies closer than the handle radius to `pointer`; kNoPoint for none
    // or a pad no larger than its margins.
    int32_t pointAt(AM_Point pointer);
    // The focused point: the focus parameter's value rounded, else the remembered one; kNoPoint when that
    // is outside 0..3 or not a number.
    int32_t currentFocus();
    // The present points as (index, state), disabled first and the focused last; equal states by index.
    std::vector<std::pair<int32_t, int32_t>> drawOrder();
    // Limits the values to the point's ranges, rounds them (to hundredths in a fine drag, else to whole
    // numbers), sends X then Y and shows them as value info.
    void setPoint(int32_t point, float x, float y);
    // The context menu at `pointer`: the "Enable XY" items with "Allow Disable", then the engine's menu.
    void showContextMenu(AM_Point pointer);
    // Writes `command` to `port` when that holds a complex parameter of 4 bytes; else logs why not.
    void callCommand(int32_t port, uint32_t command, const char* text);

    float getHandleRadius() const { return handleRadius; }
    void setHandleRadius(float radius) { handleRadius = radius; }
    void setBorderOffset(float offset) { borderOffset = offset; }
    bool getAllowDisable() const { return allowDisable; }
    void setAllowDisable(bool on) { allowDisable = on; }

private:
    // The engine's value of the port's parameter through the bridge, or null.
    const float* portValue(int32_t port);
    // The port's range; {0, 0} without a parameter.
    void portRange(int32_t port, float& minimum, float& maximum);
    void pointValues(int32_t point, float& x, float& y);
    float margin() const { return borderOffset + handleRadius; }
    // The pad's reach (w - 2l, h - 2l); false when either is at or below 0.
    bool reach(float& width, float& height) const;
    void setFocus(int32_t point);
    void autoFocus();
    void dragTo(AM_Point pointer);

    AM_ViewControl_PortDescription portDescriptions[kNumPorts]{};
    AM_Name32 colourNames[kPointCount];
    AM_Name32 graphicNames[kPointCount + 2];
    float handleRadius = 10;
    float borderOffset = 0;
    bool allowDisable = false;
    int32_t focusedIndex = 0;
    bool dragging = false;
    bool dragFine = false;
    int32_t dragIndex = 0;
    AM_Point grabPoint{};
    AM_Point mouseDownPoint{};
    float dragStartX = 0;
    float dragStartY = 0;
};
