#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "AM_View/Controls/panes/AM_View_PaneSlots.h"
#include "AM_View/Controls/values/AM_View_ModClient.h"
#include "AM_View/Controls/values/ValueMarkerList.h"

// The control of type "Slider": a handle on a vertical (default) or horizontal track for one parameter
// ("Slider Value"), continuous or a list (stepped, shown by its entry texts). A read-only "Feedback" value
// is polled and shown as the value bar (or adopted as the value with "feedbackIsValue"); a "Snapping" data
// parameter supplies named value markers that Alt snaps a horizontal slider to and that the context menu
// offers. "wantRTZ" returns the value to the default on release. The preference "Iterative Mode" turns
// two-entry list sliders ("Only Buttons") or all list sliders ("All") into click-to-advance switches.
//
// While the user drags, values that the host pushes for the same parameter do not move the handle; after
// release the slider shows the engine's value.
//
// Threads: [GUI thread] for everything but setParameterValue, which stores the value and asks for a
// redraw.
class AM_View_Slider : public AM_View_ModClient {
public:
    AM_View_Slider(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Slider"; }
    // Message 38: an attached pane that goes leaves its slot; message 190: offers itself in a control
    // link's submenu; then the base handling.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Port 0: range, default, entry texts of a list; port 1 starts the polling timer.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    float* getValuePointer(int32_t) override { return &value; }
    void setParameterValue(int32_t port, const float* value) override;
    // Limited to the range; a stepped slider then shows the entry text.
    void setValueFromUser(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void mouseWheel(int32_t kind, float delta) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    // Polls the Feedback parameter.
    void timer() override;
    // Context 0, tag 5, index k >= 2: the value of marker k - 2.
    bool performMenuCommand(int32_t a, int32_t b, int32_t c, const AM_MenuEntry* entry) override;
    // The base's items, then "vertical", "upsideDown", the "Value To String" submenu and "Attach Pane" (the
    // layered panes of the tree; choosing one attaches or detaches it).
    void buildEditMenu(AM_Point point, bool open) override;
    bool isVertical() const { return vertical; }
    bool isUpsideDown() const { return upsideDown; }
    void draw(AM_Context* context) override;
    void drawModulationRing(AM_Context* context, float depth, bool halve, AM_Colour* colour,
                            AM_Colour* inner) override;

    // "Iterative Mode": "Off", "Only Buttons" or "All".
    void collectPreferences(std::vector<const PreferenceGUIInfo*>& list) override;
    void notifyPreferenceChanged(const char* key, const char* value) override;
    bool isListeningTo(const char* key) override;

    // The modulation client's four records, then the insets, "feedbackIsValue", "wantRTZ", "enableRelative".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then "clientpane" per attached pane, "direction" (always) and "order" (upside down
    // only).
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    virtual float positionToValue(AM_Point point);
    virtual float getNormalizedPosition() const;
    // The value change per pixel of a relative drag: about one and a half track lengths cover the range.
    virtual float getDragStep();
    virtual void layoutHandle();
    virtual bool isOnHandle(AM_Point point);

    // Layer selection: the slider's value selects the visible layer of up to eight attached panes. Attaches
    // `pane` (detaches it when attached; null detaches all); with `slot` 1 to 7 while slot 0 is taken the
    // pane goes into that slot as it stands (how setup lines restore them). False when all slots are full.
    bool attachPane(AM_ViewControl* pane, int32_t slot);
    int32_t getSelectedLayer() const { return currentLayer; }
    int32_t getHighestLayer() const { return maxLayer; }

    float getSliderValue() const { return value; }
    // The range and default of a slider that no parameter gives them (a composite view's adjustments).
    void setRange(float minimum, float maximum, float defaultPosition);
    const ValueMarkerList& getMarkers() const { return markers; }
    bool isStepped() const { return stepped; }

private:
    AM_Rect innerRect() const;
    float travel() const;
    float handleAlongTrack() const;
    float range() const { return maxValue == minValue ? 1.0f : maxValue - minValue; }
    bool iterativeStepApplies() const;
    void iterativeStep();
    float snapToMarker(float v) const;
    void readMarkers();
    void publishEntryInfo();
    void setUserValue(float v);
    // The highest layer all attached panes have; the current layer held to it.
    void updateLayerRange();

    float minValue = 0;
    float maxValue = 1;
    float defaultValue = 0;
    float value = 0;
    float feedbackValue = 0;
    bool feedbackIsValue = false;
    bool wantRTZ = false;
    bool vertical = true;
    bool upsideDown = false;
    bool enableRelative = true;
    bool stepped = false;
    std::vector<AM_Name32> valueTexts;
    int32_t iterativeMode = 0;
    bool fineMode = false;
    bool relativeDrag = false;
    bool jumpToClick = false;
    float dragStartValue = 0;
    AM_Point dragStartPoint{};
    AM_Point lastMousePoint{};
    float handleLength = 0;
    AM_Rect handleRect{};
    float leftInset = 0;
    float topInset = 0;
    float rightInset = 0;
    float bottomInset = 0;
    ValueMarkerList markers;
    AM_View_PaneSlots panes;
    int32_t maxLayer = 0;
    int32_t currentLayer = 0;
    bool snapToMarkers = false;
    bool dragging = false;
    bool ownEdit = false;
};
