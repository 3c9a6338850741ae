#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/envelopes/AM_MsegEnvelope.h"

class AM_AGG_Context;

// The control of type "MultiStage": up to eight multi-stage envelopes (AM_MsegEnvelope.h), one shown at a
// time. A loop bar on top (its markers dragged), the envelope area with a time grid, the current envelope
// filled and stroked with draggable points, the other active envelopes as faint curves, the engine's
// running phase as a line, and three drag-tool icons below. Which envelope shows follows the pane layer the
// control is shown on (minus "layerOffset").
//
// Ports: envelope e (0..7) has its record on port "MSEG<e+1>" (0..3, 8..11; complex 0x504) and its phase on
// "Phase<e+1>" (4..7, 12..15; a meter the timer polls). Records from the engine are checked on arrival
// (AM_Mseg::takeUntrusted). Every edit sends the whole record of the current envelope.
//
// The mouse: a point is moved (tool 0 alone and within its neighbours, tool 1 with every later point,
// tool 2 alone; with Ctrl tools 0/1 and 2 swap roles with the level tool, which sets the level of the
// point under the pointer's x), Alt inserts on empty space and erases on points, a segment's drag shapes
// it (a click without moving straightens it, with Ctrl all segments), empty space zooms (vertical) and
// scrolls (horizontal), a double click zooms to fit. The right button opens the point or envelope menu.
//
// Painting: everything a drag of the current envelope leaves alone (background, loop bar, grid, icons, the
// other envelopes) is kept in a layer of the control's size, painted again only when what it shows
// changed; each paint copies it and draws the phase pointer and the current envelope over it.
//
// Threads: [GUI thread] for everything; setParameterValue only stores and asks for a redraw.
class AM_View_MultiStage : public AM_ViewControl {
public:
    static constexpr int32_t kEnvelopes = 8;
    static constexpr int32_t kNumPorts = 16;
    static constexpr int32_t kMenuTag = 5;

    enum DragMode : int32_t {
        kDragNone = 0,
        kDragPoint = 1,
        kDragZoom = 2,
        kDragShape = 3,
        kDragLevel = 4,
        kDragErase = 5,
        kDragLoopStart = 6,
        kDragLoopEnd = 7,
    };
    // The menus' commands (the index in the high 16 bits of a command word, the tag 5 in the low ones).
    enum MenuCommand : int32_t {
        kCopy = 1,
        kPaste = 2,
        kHalfSize = 10,
        kDoubleSize = 11,
        kUpsideDown = 12,
        kUnitSnap = 20,
        kValueSnap = 21,
        kQuantise = 22,
        kUnitSpacing = 23,
        kEvenSpacing = 24,
        kPointer = 25,
        kRemovePoint = 30,
        kLoopStartHere = 31,
        kLoopEndHere = 32,
    };

    AM_View_MultiStage(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_MultiStage() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "MultiStage"; }
    // Message 35 naming an envelope port: that envelope is in use by the engine (the argument) or not.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // The first connected envelope port (in envelope order) makes its envelope current.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Envelope ports: the control's record; phase ports: the bridge's value.
    float* getValuePointer(int32_t port) override;
    // Envelope ports: the record, checked, unless it is the control's own.
    void setParameterValue(int32_t port, const float* value) override;
    // Becoming visible on layer L shows envelope L - "layerOffset" when its port is connected.
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t, float) override {}
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    // Polls the current envelope's phase; redraws only when it moved past the pointer mode's threshold.
    void timer() override;
    void draw(AM_Context* context) override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // The drag that follows a press; `notify` sends the record.
    virtual void dragTo(AM_Point point, bool notify);

    // The envelope number of an envelope port, -1 for the others.
    static int32_t getMSEGFromPort(int32_t port);
    static int32_t envelopePort(int32_t envelope) { return envelope < 4 ? envelope : envelope + 4; }
    static int32_t phasePort(int32_t envelope) { return envelopePort(envelope) + 4; }

    // The envelope area (x + 5, y + 12, w - 10, h - 28) of the bounds.
    AM_Rect envelopeArea() const;
    float timeToX(float time) const;
    float levelToY(float level) const;
    float xToTime(float x) const;
    float yToLevel(float y) const;
    // Whether the envelope area has a size: an area of none draws nothing and ignores presses.
    bool hasArea() const;

    const MsegEnvelope& getEnvelope(int32_t e) const { return envelopes[static_cast<std::size_t>(e)]; }
    MsegEnvelope& editEnvelope(int32_t e) { return envelopes[static_cast<std::size_t>(e)]; }
    const MsegEnvelope& current() const { return getEnvelope(currentEnvelope); }
    int32_t getCurrentEnvelope() const { return currentEnvelope; }
    bool isEnvelopeActive(int32_t e) const { return envelopeActive[static_cast<std::size_t>(e)] != 0; }
    int32_t getTool() const { return tool; }
    int32_t getSnapUnit() const { return snapUnit; }
    int32_t getSnapValue() const { return snapValue; }
    float getTimeOffset() const { return timeOffset; }
    float getTimeSpan() const { return timeSpan; }
    float getViewStart() const { return viewStart; }
    float getViewSpan() const { return viewSpan; }
    int32_t getPhaseMode() const { return phaseMode; }
    float getPhase() const { return phase; }
    int32_t getDragMode() const { return dragMode; }
    int32_t getHoverPoint() const { return hoverPoint; }
    int32_t getHoverSegment() const { return hoverSegment; }
    // The icon rectangles as the last paint left them (tool 0..2).
    const AM_Rect& toolIconRect(int32_t t) const { return iconRects[static_cast<std::size_t>(t)]; }
    // The point whose dot lies under `point` (nearest wins), -1 for none; the segment under it, -1 for none.
    int32_t hitPoint(AM_Point point) const;
    int32_t hitSegment(AM_Point point) const;
    // The view to show `start` .. `start + span` with whole pixels per time unit where that is a pixel or
    // more.
    void setView(float start, float span);

    // How often the static layer was painted (AM_View_MultiStage_Draw.cpp).
    int32_t getLayerBuilds() const { return layerBuilds; }

    // The process-wide envelope clipboard.
    static bool isClipboardFilled();
    static void clearClipboard();

private:
    bool portConnected(int32_t port) const;
    void makeCurrent(int32_t e);
    void readSettings();
    void storeSettings();
    // Sends the current record with `setValueFromUser`, as every edit does.
    void sendCurrent();
    void beginEditUndo();
    void alignView();
    // Press handling (AM_View_MultiStage_Mouse.cpp).
    bool pressToolStrip(AM_Point point);
    bool pressLoopBar(AM_Point point);
    bool pressPoint(AM_Point point, uint32_t modifiers);
    bool pressSegment(AM_Point point, uint32_t modifiers);
    void dragPoint(AM_Point point);
    void dragZoom(AM_Point point);
    void dragShape(AM_Point point);
    void dragLevel(AM_Point point);
    void dragErase(AM_Point point);
    void dragLoop(AM_Point point);
    void straightenSegments();
    // Menus (AM_View_MultiStage_Menu.cpp).
    void openPointMenu(AM_Point point);
    void openEnvelopeMenu(AM_Point point);
    bool performEnvelopeCommand(int32_t index, const AM_MenuEntry& entry);
    // Drawing (AM_View_MultiStage_Draw.cpp).
    // Everything but the current envelope, its fill and dots, and the phase pointer: what a drag of the
    // current envelope leaves as it was. Painted into the static layer, or straight into the target where
    // no layer serves it.
    void drawStatic(AM_Context* context);
    // The static layer brought up to date and copied into the target; false when the target needs the
    // static part painted directly.
    bool drawStaticLayer(AM_Context* target);
    void drawIcons(AM_Context* context, bool selected);
    void drawBackground(AM_Context* context);
    void drawPhase(AM_Context* context);
    void drawFill(AM_Context* context);
    void drawGrid(AM_Context* context);
    void strokeEnvelope(AM_Context* context, int32_t e, int32_t segments, int32_t highlighted);
    void drawDots(AM_Context* context);
    BezierSegment screenCurve(const MsegEnvelope& envelope, int32_t k) const;

    std::array<MsegEnvelope, kEnvelopes> envelopes;
    std::array<int32_t, kEnvelopes> envelopeActive{};
    int32_t currentEnvelope = 0;
    int32_t layerOffset = 0;
    int32_t tool = 1;
    int32_t snapUnit = 0;
    int32_t snapValue = 0;
    float timeOffset = 0;
    float timeSpan = 16;
    float viewStart = 0;
    float viewSpan = 16;
    int32_t phaseMode = 1;
    float phase = -1;
    int32_t hoverPoint = -1;
    int32_t hoverSegment = -1;
    // The point the point menu was opened on.
    int32_t menuPoint = -1;
    int32_t dragMode = kDragNone;
    AM_Point reference{};
    AM_Point lastDrag{-1e9f, -1e9f};
    AM_Point grab{};
    bool noSnap = false;
    bool allSegments = false;
    float startSCurve = 0;
    float startBend = 0;
    bool moved = false;
    bool connecting = false;
    std::array<AM_Rect, 3> iconRects{};
    // The path being filled or stroked, kept between paints so that painting does not allocate.
    std::vector<BezierSegment> strokePath;
    // What the static layer shows: every input of drawStatic apart from the loop bar, and the loop bar; the
    // layer is painted again when either changes.
    struct StaticLayerKey {
        std::array<float, 4> bounds{};
        float scale = 0;
        const void* font = nullptr;
        bool textAntialiasing = false;
        // The colours' components and locations, element by element, and the graphics.
        std::vector<uint64_t> skin;
        int32_t tool = 0;
        int32_t currentEnvelope = 0;
        std::array<float, 4> view{}; // time offset and span, icon alpha, line width
        // The records of the other envelopes that are drawn, zeros for those that are not.
        std::vector<uint8_t> others;
        bool operator==(const StaticLayerKey&) const = default;
    };
    struct LoopBarKey {
        float start = 0;
        float end = 0;
        bool single = false;
        bool dragged = false;
        bool operator==(const LoopBarKey&) const = default;
    };
    // The key of what the layer would show now; its lists are refilled, so that painting does not allocate.
    void readStaticLayerKey(const AM_Context& target, StaticLayerKey& key) const;
    LoopBarKey loopBarKey() const;
    std::unique_ptr<AM_AGG_Context> staticLayer;
    StaticLayerKey layerKey;
    StaticLayerKey nextKey;
    LoopBarKey layerLoopBar;
    bool layerValid = false;
    int32_t layerBuilds = 0;
    float alphaIconOff = 100;
    float lineWidth = 1;
    float dotSize = 5;
    int32_t dotShape = 0;
};
