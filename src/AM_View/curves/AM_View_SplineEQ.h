#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/curves/AM_SplineEQ.h"

// The control of type "SplineEQ_View": a four-band equaliser (a low shelf at 100 Hz, bells at 500 Hz and
// 2 kHz, a high shelf at 10 kHz) drawn as curves. Each band is its filter's magnitude response filled
// against the 0 dB line, the sum of the bands is drawn on top, and a handle sits at each band's frequency
// and gain. Dragging a handle sets its band's frequency and gain, the wheel over a handle its Q, a double
// click on handles returns their gains to 0 dB; every edit goes to the band's ports. Values from the ports
// move the bands, and "Global Gain" shifts the whole picture.
//
// The plot is the bounds less a margin of 8 pixels on every side. The handles are placed by each paint,
// and the pointer is tested against the positions of the last paint.
//
// Ports, eight per kind although four bands exist (the ports of bands 5 to 8 are ignored): "Freq Band
// 1".."Freq Band 8" (pitch, see AM_SplineEQ::pitchToFrequency), "Gain Band 1".."Gain Band 8" (dB), "Q Band
// 1".."Q Band 8" (percent 0..100), "Global Gain" (dB), "Snapshot Morph" (logged), "Morph Gain 1" (stored
// only). A value that is not finite is ignored. [GUI thread] for everything.
class AM_View_SplineEQ : public AM_FontControl {
public:
    static constexpr int32_t kNumBands = 4;
    static constexpr int32_t kPortsPerKind = 8;
    static constexpr int32_t kGlobalGainPort = 3 * kPortsPerKind;
    static constexpr int32_t kMorphPort = kGlobalGainPort + 1;
    static constexpr int32_t kNumPorts = kGlobalGainPort + 3;
    static constexpr int32_t kNumColours = 27;
    static constexpr float kMargin = 8;
    static constexpr float kHandleRadius = 8;

    AM_View_SplineEQ(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "SplineEQ_View"; }
    // The control has no single value.
    float* getValuePointer(int32_t) override { return nullptr; }
    // Stores the value and moves its band (or the whole picture). During a drag the dragged band's
    // frequency and gain values wait for the release, so that the gesture wins and the band then follows
    // its parameters.
    void setParameterValue(int32_t port, const float* value) override;
    // On a handle: starts dragging its band (the first handle hit, in band order).
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // The dragged band goes to the pointer: its frequency and gain limited to the plot, with the global
    // gain's shift taken out so that the handle stays under the pointer; both are sent to its ports.
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    // Ends the drag and shows the values that arrived during it.
    void mouseUp(AM_Point point) override;
    // Every handle under the point (not only the first) returns to 0 dB.
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // Hover is tracked: the band under the pointer is highlighted and labelled with its frequency.
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    void hoverMove(AM_Point previous, AM_Point point) override;
    // The last hovered band stays highlighted until the pointer comes back.
    void hoverLeave() override;
    // `delta` +1 or -1 per notch: steps the hovered band's Q by one percent; nothing without one.
    void mouseWheel(int32_t kind, float delta) override;
    // No item chosen, the control's own menu (0) and the edit menu's command 5 are taken without action;
    // the rest goes to the base.
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // The bands' filled responses and outlines, the handles (and the hovered band's label), the 0 dB line
    // and the mixed curve, in that order. A plot of zero or negative size draws nothing.
    void draw(AM_Context* context) override;

    // The band's curve in plot-local pixels and its handle's position in the window.
    virtual AM_Point computeBandCurve(const AM_SplineEQ::Band& band, AM_SplineEQ::Curve& curve);

    const AM_SplineEQ::Band& getBand(int32_t index) const { return bands[static_cast<std::size_t>(index)]; }
    // As placed by the last paint: the handles in band order, the band curves and the mixed curve.
    const std::vector<AM_Point>& getHandles() const { return handles; }
    const AM_SplineEQ::Curve& getBandCurve(int32_t index) const {
        return bandCurves[static_cast<std::size_t>(index)];
    }
    const AM_SplineEQ::Curve& getMixedCurve() const { return mixedCurve; }
    // The hovered band's label as the last paint drew it (an empty text when it drew none).
    const char* getHoverLabelText() const { return labelText; }
    const AM_Rect& getLabelBox() const { return labelBox; }
    const AM_SplineEQ::Plot& getPlot() const { return plot; }
    AM_Point getPlotOrigin() const { return {x0, y0}; }
    // Pixels by which "Global Gain" moves the picture (up when negative).
    float getGlobalGainOffset() const { return globalGainOffset; }
    float getMorphValue() const { return morphValue; }
    int32_t getHoveredBand() const { return hoveredBand; }
    bool isDragging() const { return dragging; }
    bool isHovering() const { return hovering; }

private:
    void placePlot();
    // The first band whose handle square (half-side kHandleRadius, edges included) holds `point`; -1.
    int32_t bandAt(AM_Point point) const;
    bool handleHit(int32_t band, AM_Point point) const;
    void hoverAt(AM_Point point);
    void applyValue(int32_t port, float value);
    // Sends an edit of the band to `port` (and shows it as the port's value).
    void sendEdit(int32_t port, float value);
    void drawBand(AM_Context* context, int32_t position);
    void drawHandle(AM_Context* context, int32_t position);
    // Writes the hovered band's label text and places its box (measured in `context`'s font).
    void placeLabel(AM_Context* context, const AM_SplineEQ::Band& band, AM_Point handle);
    // The paint colour of slot `slot`; false (nothing to paint) when the slot has no colour.
    bool paintWith(AM_Context* context, int32_t slot) const;

    std::array<AM_ViewControl_PortDescription, kNumPorts> portDescriptions{};
    std::array<AM_SplineEQ::Band, kNumBands> bands{};
    std::array<AM_SplineEQ::Curve, kNumBands> bandCurves{};
    AM_SplineEQ::Curve mixedCurve;
    std::vector<AM_Point> handles;
    // Buffers each paint reuses, so that a paint allocates nothing once they have grown.
    AM_SplineEQ::NaturalCubicSpline spline;
    AM_SplineEQ::Curve samples;
    std::vector<AM_Point> path;
    // The dragged band's frequency and gain values that arrived during the drag.
    std::optional<float> heldFrequency;
    std::optional<float> heldGain;
    AM_SplineEQ::Plot plot;
    float x0 = 0;
    float y0 = 0;
    float globalGainOffset = 0;
    float morphValue = 0;
    int32_t hoveredBand = -1;
    int32_t draggedBand = -1;
    bool dragging = false;
    bool hovering = false;
    bool sendingEdit = false;
    char labelText[16] = {};
    AM_Rect labelBox{};
};
