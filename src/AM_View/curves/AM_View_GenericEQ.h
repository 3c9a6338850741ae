#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/curves/AM_EQCurve.h"
#include "AM_View/curves/AM_EQModes.h"

// The control of type "GenericEQ_View": up to eight bands drawn as one stylised curve (AM_EQCurve, scaled
// with the control's size against its reference size 221 x 117), each band filled and outlined, with
// numbered disc handles and a triangular output-gain marker at the right edge. An "EQ Mode" parameter picks
// the band layout through its value texts (AM_EQModes); a second curve follows the meter copies of the band
// ports. A drag on a handle sets the band's position and gain, a right-button drag its Q, a double click
// resets its gain; the marker drags the output gain. The context menu offers Copy, Paste, Clear (one copy
// buffer for every generic view of the process) and the modes.
//
// Ports: "Freq band1".."Freq band8", "Gain band1".."Gain band8", "Q band1".."Q band8", "Output Gain", the
// same 25 names with " M" (meters), "EQ Mode". [GUI thread] for everything; setParameterValue only stores.
class AM_View_GenericEQ : public AM_FontControl {
public:
    static constexpr int32_t kMaxBands = AM_EQModes::kMaxBands;
    static constexpr int32_t kOutputGainPort = 3 * kMaxBands;
    static constexpr int32_t kNumValuePorts = kOutputGainPort + 1;
    static constexpr int32_t kModePort = 2 * kNumValuePorts;
    static constexpr int32_t kNumPorts = kModePort + 1;
    static constexpr int32_t kNumColours = 32;
    // The most mode values the loader reads; a parameter with more steps is read up to here.
    static constexpr int32_t kMaxModes = 256;

    AM_View_GenericEQ(AM_ViewControlHost* host, const AM_Rect& bounds);
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "GenericEQ_View"; }
    // Ports 0..24: the value the control shows; none for the others.
    float* getValuePointer(int32_t port) override;
    // Stores the value (a value that is not finite counts as 0); the mode port switches the layout.
    void setParameterValue(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // On a handle: its gain back to the parameter's default, as one undo step.
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t, float) override {}
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void draw(AM_Context* context) override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    int32_t getEQMode() const { return eqMode; }
    const AM_EQModes::BandLayout& getBandLayout() const { return layout; }
    int32_t getActiveBand() const { return activeBand; }
    // The curves as the last paint left them: the set-value curve, then the meter curve.
    const std::vector<AM_Point>& getValueCurve() const { return valueCurve; }
    const std::vector<AM_Point>& getMeterCurve() const { return meterCurve; }
    // The centre of band `band`'s handle.
    AM_Point handleCentre(int32_t band) const;

private:
    void loadModes();
    void setEQMode(int32_t mode);
    AM_EQCurve::Layout curveLayout() const;
    float baseline(float meterOffset) const;
    int32_t bandAt(AM_Point point) const;
    bool onGainMarker(AM_Point point) const;
    void sendBandValue(int32_t port, float value);
    void openMenu(AM_Point point);
    void drawBand(AM_Context* context, int32_t band, float y0);
    void drawBandHandle(AM_Context* context, int32_t band, float halfHeight);
    void drawGainHandle(AM_Context* context, float halfHeight);
    bool paintWith(AM_Context* context, int32_t slot) const;

    std::array<AM_ViewControl_PortDescription, kNumPorts> portDescriptions{};
    // Ports 0..24 and their meter copies 25..49, by port.
    std::array<float, kNumValuePorts> values{};
    std::array<float, kNumValuePorts> meters{};
    AM_EQModes::ModeTable modes;
    AM_EQModes::BandLayout layout = AM_EQModes::fallbackLayout();
    std::vector<float> modeValues;
    std::vector<AM_Point> valueCurve;
    std::vector<AM_Point> meterCurve;
    std::vector<AM_Point> bandPoints;
    std::vector<AM_Point> outline;
    int32_t eqMode = -1;
    bool modesLoaded = false;
    int32_t activeBand = -1;
    bool qDrag = false;
    AM_Point grabOffset{};
    float lastY = 0;
    float meterLineWidth = 1.0f;
    float neutralLineWidth = 0.1f;
    float handleSize = 10;
    float bandOutlineWidth = 0.1f;
    float handleInactiveAlpha = 0.5f;
    float bandOutlineAlpha = 0.5f;
    float handleHighlightAlpha = 0.1f;
    bool bandOutlineCompleteEQ = false;
};
