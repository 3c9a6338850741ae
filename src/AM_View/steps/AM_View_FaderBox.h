#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "FaderBox16": sixteen small faders side by side (vertical, the default) or one below
// the other (horizontal), each bound to a parameter of its own ("Value 1".."Value 16"), so that one sweep
// of the mouse writes a sixteen-step pattern. The read-only "Hilite Step" port names the step the engine
// plays; its fader is drawn in the "Hilite" colour. The value of a fader is the pointer's position across
// the box: no drag modes, no fine mode, no wheel.
//
// Every step of the box's width (or height) keeps one pixel as a gap between cells; a point in a gap sets
// nothing. A fader whose parameter has an empty range draws no bar and is set to its minimum.
//
// Threads: [GUI thread] for everything but setParameterValue, which hosts may call from their automation
// thread; it stores the value and asks for a redraw.
class AM_View_FaderBox : public AM_ViewControl {
public:
    static constexpr int32_t kFaderCount = 16;
    static constexpr int32_t kHilitePort = 0;

    AM_View_FaderBox(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "FaderBox16"; }
    // Fader ports take the range and default of their parameter.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Each port's own value (the highlighted step's for "Hilite Step"); null outside the ports.
    float* getValuePointer(int32_t port) override;
    void setParameterValue(int32_t port, const float* value) override;
    // A secondary click does nothing; any other sets the fader under the pointer.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // Sets the fader under the pointer (none in a gap or outside the cells) from the position across.
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // Polls "Hilite Step"; redraws only when the highlighted fader changes.
    void timer() override;
    // The edit menu's "vertical" item toggles the orientation.
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    // The base edit menu, a separator and the checkable "vertical" item.
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    // The base's lines, then "direction" (always).
    void outputProperties(std::FILE* file) override;
    // "direction": 'vertical' makes the box vertical, any other value horizontal.
    void setProperty(const char* name, int32_t id, const char* value) override;

    // The fader whose cell holds `point` along the box's direction; -1 in a gap or outside.
    int32_t faderAt(AM_Point point) const;
    // Fader `index`'s cell.
    AM_Rect cellOf(int32_t index) const;
    // Width (vertical) or height of one fader's step, gap included.
    float stepSize() const;
    float getFaderValue(int32_t index) const { return faderValues[static_cast<std::size_t>(index)]; }
    int32_t getHiliteStep() const { return hiliteStep; }
    bool isVertical() const { return vertical; }

private:
    static bool isFaderPort(int32_t port) { return port >= 1 && port <= kFaderCount; }
    float range(int32_t index) const;
    // Position of `point` along the inner rectangle, limited to 0..1 (top or right end: 1).
    float positionOf(AM_Point point) const;
    void drawFader(AM_Context* context, int32_t index);
    void drawBar(AM_Context* context, int32_t index, const AM_Rect& cell);

    std::array<float, kFaderCount> minValues{};
    std::array<float, kFaderCount> maxValues{};
    std::array<float, kFaderCount> defaultValues{};
    std::array<float, kFaderCount> faderValues{};
    float hiliteValue = -1;
    float dragValue = 0;
    int32_t hiliteStep = -1;
    bool vertical = true;
};
