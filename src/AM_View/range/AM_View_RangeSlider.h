#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/range/AM_View_ClientSlots.h"
#include "AM_View/range/AM_View_RangeSliderClient.h"

// The control of type "RangeSlider": two handles select [low, high] within [0, highestHigh], for example
// the visible stretch of a long curve. It drives up to eight clients (iRangeSliderClient), whose extent
// sets its range, and may write low and high to the parameters of ports 0 and 1 ("Min Value", "Max
// Value") and a zoom (octaves of the full range over the span) and a scroll value to ports 2 and 3
// ("Zoom", "Scroll"). The range is dragged by a handle (the nearer within "Glue Distance") or, with
// "Drag Middle", by the bar; Shift makes drags 100 times finer. The wheel moves it; a double click inside
// the bar toggles between the full range and the one before; with "Slidable" a click beside the range
// slides it by its span in animated ticks, the only time the slider runs a timer.
//
// Values grow upwards in vertical mode. Geometry with t = "triangle Height": the value axis runs from the
// start + t to the end - t of the bounds; an axis shorter than 2t gives no values from positions.
//
// Threads: [GUI thread] for everything.
class AM_View_RangeSlider : public AM_ViewControl {
public:
    enum Port : int32_t { kPortLow = 0, kPortHigh = 1, kPortZoom = 2, kPortScroll = 3 };
    enum DragPart : int32_t { kPartMiddle = 0, kPartLow = 1, kPartHigh = 2, kPartOutside = 3 };
    // The share of the slide's step that each timer tick moves.
    static constexpr float kSlideShare = 0.16f;

    AM_View_RangeSlider(AM_ViewControlHost* host, const AM_Rect& bounds);
    // Leaves every client without a slider.
    ~AM_View_RangeSlider() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "RangeSlider"; }

    // ---- The range
    // With a parameter on port 0 (1): its value mapped to 0..1 within its limits (clamped; 0 when they
    // are equal); otherwise low (high) over the full range, 0 for an empty range.
    float getLowNormalised();
    float getHighNormalised();
    // The parameter's value, or low (high).
    float getLow();
    float getHigh();
    // The value under `point` along the axis; none when the axis is shorter than twice the triangles.
    std::optional<float> valueAt(AM_Point point) const;
    // Asks for [newLow, newHigh]. A connected `origin` has its extent re-read first. With parameters on
    // ports 0 and 1 a request outside their limits is ignored; otherwise the pair goes to the ports.
    // Without them a request below 0 or above highestHigh is moved back inside, keeping the current span.
    // A taken pair is stored, told to every client but `origin`, and redrawn.
    void setRange(float newLow, float newHigh, iRangeSliderClient* origin);
    // With parameters on ports 2 and 3: zoom = log2(full / span), scroll = low / (full - span) across
    // port 3's range, the span kept between full x 0.0001 and full - 0.0001. Nothing for an empty range.
    void publishZoomAndScroll();

    // ---- The animated slide
    void startAutoSlide(float step);
    void autoSlideTick();
    void stopAutoSlide();
    bool isSliding() const { return isTimerEnabled(); }

    // ---- Clients: eight slots. Connecting reads the client's extent and shows all of it.
    void connectClient(iRangeSliderClient* client, bool on);
    bool isConnected(const iRangeSliderClient* client) const { return clients.isConnected(client); }
    iRangeSliderClient* getClient(int32_t slot) const { return clients.at(slot); }

    // ---- The control
    void draw(AM_Context* context) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // `kind` carries the modifiers: Shift makes the step 100 times finer.
    void mouseWheel(int32_t kind, float delta) override;
    void timer() override;
    // The base edit menu and "Range Slider Clients".
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base lines, then one "client" line per connected client.
    void outputProperties(std::FILE* file) override;
    // "client" connects the named client control; the rest as the base.
    void setProperty(const char* name, int32_t id, const char* text) override;

    // ---- Geometry (window pixels)
    AM_Rect lowHandle();
    AM_Rect highHandle();
    AM_Rect bar();

    // ---- State, for the editor's inspector and tests
    float getStoredLow() const { return low; }
    float getStoredHigh() const { return high; }
    float getHighestHigh() const { return highestHigh; }
    float getMinimumSpan() const { return minimumSpan; }
    int32_t getDragPart() const { return dragPart; }
    bool isVertical() const { return vertical; }
    void setVertical(bool on) { vertical = on; }

private:
    struct Axis {
        float start = 0;
        float length = 0;
    };
    Axis axis() const;
    float along(AM_Point point) const { return vertical ? point.y : point.x; }
    // The coordinate of normalised value `n`.
    float positionOf(float normalised) const;
    float fullRange() const { return highestHigh - lowestLow; }
    ParamInfo* portParameter(int32_t port);
    float normalisedPort(int32_t port, float own);
    void readExtent(iRangeSliderClient* client);
    void tellClients(const iRangeSliderClient* except);
    void sendPort(int32_t port, float value);
    void store(float newLow, float newHigh);
    int32_t pickPart(AM_Point point);
    void dragBy(float delta);
    void fillTriangle(AM_Context* context, const AM_Rect& strip);
    void beginUndo();

    // Properties.
    float triangleHeight = 6;
    float glueDistance = 12;
    bool vertical = true;
    bool flipTriangles = false;
    bool dragMiddle = false;
    bool slidable = false;
    // The range.
    float low = 0;
    float high = 100;
    float lowestLow = 0;
    float highestLow = 100;
    float lowestHigh = 0;
    float highestHigh = 100;
    float minimumSpan = 0;
    // The gesture.
    bool fine = false;
    bool dragging = false;
    int32_t dragPart = kPartOutside;
    float startLow = 0;
    float startHigh = 0;
    AM_Point startPoint{};
    // The full-range toggle.
    bool remembered = false;
    float rememberedLow = 0;
    float rememberedHigh = 0;
    // The slide.
    float slideStep = 0;
    float slideTarget = 0;
    float slideSpan = 0;
    float slideAt = 0;
    AM_View_ClientSlots<iRangeSliderClient, AM_View_RangeSlider> clients;
};
