#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/curves/AM_EQCurve.h"
#include "AM_View/curves/AM_EQModes.h"

struct AM_FixedEQKind;

// The controls of types "EQ6_View" (six bands: low shelf, four mid bands, high shelf) and "EQView" (four
// bands: low shelf, two mid bands, high shelf): an equaliser drawn as the stylised curve of AM_EQCurve in
// its fixed layout (101 points two pixels apart, whatever the control's size), a meter curve from the live
// copies of the band ports, polled on the editor's timer, and one skin graphic per band handle plus one
// for the output gain at the right edge. An "EQ Mode" port picks one of five band layouts
// (AM_EQModes::fixedLayoutForMode). A drag on a handle sets the band's position and gain, a right-button
// drag its Q, a drag on the output-gain handle the output gain; an Alt press copies the live values into
// the set values. The context menu offers Copy, Paste (one copy buffer per type in the process), Clear and
// the modes.
//
// With B bands, ports 0..B-1 are the positions ("Freq ..."), B..2B-1 the gains, 2B..3B-1 the Qs, 3B the
// output gain, 3B+1..6B+1 the same with " M" (meters) and 6B+2 "EQ Mode". Graphic 0 is the background,
// b + 1 the handle of band b, B + 1 the output-gain handle. [GUI thread] for everything; setParameterValue
// only stores.
class AM_View_FixedEQ : public AM_ViewControl {
public:
    static constexpr int32_t kMaxBands = 6;
    static constexpr int32_t kMaxValuePorts = 3 * kMaxBands + 1;

    static AM_ViewControl* createSixBand(AM_ViewControlHost* host, const AM_Rect* bounds);
    static AM_ViewControl* createFourBand(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override;
    // Ports 0..3B: the value the control shows; none for the others.
    float* getValuePointer(int32_t port) override;
    // Stores the value (one that is not finite counts as 0); the mode port takes the nearest whole mode.
    void setParameterValue(int32_t port, const float* value) override;
    // Shows every connected meter port's current value that changed since the last tick.
    void timer() override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void mouseWheel(int32_t, float) override {}
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void draw(AM_Context* context) override;

    int32_t getNumBands() const;
    int32_t getOutputGainPort() const { return 3 * getNumBands(); }
    int32_t getModePort() const { return 6 * getNumBands() + 2; }
    int32_t getEQMode() const { return eqMode; }
    int32_t getActiveBand() const { return activeBand; }
    // The curves as the last paint left them.
    const std::vector<AM_Point>& getValueCurve() const { return valueCurve; }
    const std::vector<AM_Point>& getMeterCurve() const { return meterCurve; }
    // Where the pointer takes band `band`'s handle, and the output-gain handle's box (null size without its
    // graphic).
    AM_Point handleCentre(int32_t band) const;
    AM_Rect outputGainBox() const;

private:
    AM_View_FixedEQ(AM_ViewControlHost* host, const AM_Rect& bounds, const AM_FixedEQKind& viewKind);

    // Value `which` (0 position, 1 gain, 2 Q) of band `band`.
    float bandValue(int32_t which, int32_t band) const;
    int32_t bandAt(AM_Point point) const;
    void sendUserValue(int32_t port, float value);
    void openMenu(AM_Point point);
    void drawCurve(AM_Context* context, std::vector<AM_Point>& curve,
                   const std::array<float, kMaxValuePorts>& from, float baseline, float bandOffset);
    void drawBandHandles(AM_Context* context, float halfHeight);

    const AM_FixedEQKind& eqKind;
    // Ports 0..3B and their meter copies 3B+1..6B+1, by port.
    std::array<float, kMaxValuePorts> values{};
    std::array<float, kMaxValuePorts> meters{};
    std::vector<AM_Point> valueCurve;
    std::vector<AM_Point> meterCurve;
    int32_t eqMode = 0;
    int32_t activeBand = -1;
    bool qDrag = false;
    float lastY = 0;
};
