#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/midi/AM_OverlayHideState.h"

class AM_AGG_Context;

// What a MIDI-learn overlay offers: click-through while it looks at what lies under it, its hit test and
// its z-order. [GUI thread]
class AM_View_IMidiLearnPane {
public:
    virtual ~AM_View_IMidiLearnPane() = default;
    virtual void setClickThrough(bool on) = 0;
    virtual bool isClickThrough() const = 0;
    // The control under `point` looking through the pane (never the pane itself); null for none.
    virtual AM_ViewControl* findControlUnder(AM_Point point) = 0;
    virtual int32_t getPaneZOrder() const = 0;
};

// The overlay shown while the user assigns MIDI controllers by learning (type "MidiLearnPane"): a tint
// over the editor with soft holes over the layer selectors marked "throughMidiLearn", the MIDI-learn marker
// of every learnable control under it, and clicks turned into learn commands: a click on a control starts
// learning its parameter, a double click unlearns it, clicks on the marked layer selectors and on racks
// pass through, anything else cancels the learn. While it shows, the overlay panes of the preset browser
// hide. It keeps the editor's copy of the MIDI-assign map current like the MIDI-assign table. The tint
// and its holes are rendered into two layers that are rebuilt only when the size, the alpha or the
// controls under the pane change. Everything on the [GUI thread].
class AM_View_MidiLearnPane : public AM_View_Pane, public AM_View_IMidiLearnPane {
public:
    static constexpr int32_t kZOrder = 30;
    static constexpr int32_t kPollTicks = 25;
    static constexpr int32_t kRedrawTicks = 30;

    AM_View_MidiLearnPane(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_MidiLearnPane() override;
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "MidiLearnPane"; }

    // ---- AM_View_IMidiLearnPane
    void setClickThrough(bool on) override { lookingThrough = on; }
    bool isClickThrough() const override { return lookingThrough; }
    AM_ViewControl* findControlUnder(AM_Point point) override;
    int32_t getPaneZOrder() const override { return getZOrder(); }

    // ---- The control
    // While looking through, the pane and its children answer as if hidden.
    AM_ViewControl* resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                               AM_ViewControl* later) override;
    AM_ViewControl* passCandidate(AM_Point point, AM_ViewControl* candidate) override;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    void receiveCom(const char* message, const char* data) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t kind, float amount) override;
    void timer() override;
    void draw(AM_Context* context) override;
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    // Exactly one entry: "clickThroughAlpha", 0 to 1, default 0.2.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // Gathers the visible controls below the pane's z-order.
    void collectControls();
    const std::vector<AM_ViewControl*>& getCollectedControls() const { return collected; }
    float getClickThroughAlpha() const { return clickThroughAlpha; }
    // How many times the layers were rendered.
    int32_t getLayerBuilds() const { return layerBuilds; }
    void markLayersDirty() { layersDirty = true; }
    // Whether MIDI learn applies to `control`: a control that is not a pane, with a connected parameter.
    static bool isMidiLearnable(AM_ViewControl* control);
    // The tick counter's start (0..49), spreading several panes' map checks over different ticks.
    void setTickCounter(int32_t value) { ticks = value; }

private:
    void buildLayers(float scale);
    void drawLearnMarkers(AM_Context* context);
    bool passPressOn(AM_ViewControl* control, AM_Point point, uint32_t modifiers);
    void learn(AM_ViewControl* control, AM_Point point);
    void followChangeCount(int32_t count, bool cancel);
    void cancelLearn();
    void dropReferencesTo(const AM_ViewControl* gone);

    std::vector<AM_ViewControl*> collected;
    OverlayHideState overlays;
    int32_t lastChangeCount = -1;
    int32_t ticks = 0;
    AM_ViewControl* forwarded = nullptr;
    int32_t redrawCountdown = 0;
    float clickThroughAlpha = 0.5f;
    std::unique_ptr<AM_AGG_Context> maskLayer;
    std::unique_ptr<AM_AGG_Context> tintLayer;
    int32_t layerWidth = 0;
    int32_t layerHeight = 0;
    float layerScale = 0;
    float layerAlpha = -1;
    bool layersDirty = true;
    bool lookingThrough = false;
    // Shown since it was made (the first hide, as the editor opens, cancels nothing).
    bool shownToUser = false;
    int32_t layerBuilds = 0;
};
