#pragma once

#include <array>
#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/waves/AM_MultiPointWaves.h"

class AM_View_MultiOrder;

// The control of type "MultiPoint": edits a multi-point wave set (AM_MultiPointWaves.h), one wave at a time.
// It shows the current wave filled and stroked with its points as dots, the blend between the wave at the
// engine's morph position and its neighbour, and a large "Wave n" caption; in the drawn mode the 128
// samples as bars and the blend as a line.
//
// Ports: 0 "Curve" (the point record, 0x204), 1 "Wavetables" (the sample block, 0x404), 2 "Select" (the
// morph position: value - minimum is the wave position 0..15), 3 "Mode" (0 cyclic, 1 open, 2 and 3 drawn,
// others cyclic). Records from the engine are checked on arrival; every edit sends the whole record.
//
// The mouse: points are selected by click, Shift-click and rubber band, dragged within their limits
// (passing a neighbour reorders them; point 0 moves only vertically), shaped with Ctrl (in) and Alt (out);
// Alt with the right button inserts on empty space and removes a point. In the drawn mode a drag draws
// samples without gaps, with Ctrl straight lines from the press sample, with Alt zeros. The right button
// opens the points menu or the drawn-wave menu; the waveset clipboard is one for the process.
//
// A wave order strip may be attached as the client: it is told which previews are stale and which wave is
// current, and it moves, copies and morphs waves through the added operations below.
//
// Threads: [GUI thread] for everything; setParameterValue only stores and asks for a redraw.
class AM_View_Multipoint : public AM_ViewControl {
public:
    static constexpr int32_t kCurvePort = 0;
    static constexpr int32_t kWavesPort = 1;
    static constexpr int32_t kSelectPort = 2;
    static constexpr int32_t kModePort = 3;
    static constexpr int32_t kMenuTag = 5;
    static constexpr float kMargin = 5;

    // The menus' commands (the index in the high 16 bits of a command word, the tag 5 in the low ones).
    enum MenuCommand : int32_t {
        kCopyWaveset = 32,
        kPasteWaveset = 33,
        kInsertPoint = 35,
        kRemovePoint = 36,
        kSmooth = 40,
        kLinear = 41,
        kPeaks = 42,
        kDistribute = 45,
        kClearOrLineUp = 46,
        kBlur = 50,
        kSharpen = 51,
        kMaximize = 52,
    };
    // Drag bits of the points modes (0 moves): 1 changes shapeIn, 2 shapeOut. The drawn mode: 1 draws
    // straight lines from the press sample, 2 erases.
    static constexpr int32_t kDragShapeIn = 1;
    static constexpr int32_t kDragShapeOut = 2;
    static constexpr int32_t kDrawLines = 1;
    static constexpr int32_t kDrawErase = 2;

    AM_View_Multipoint(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_Multipoint() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "MultiPoint"; }
    // Message 38 from the client: it goes, and is forgotten.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // The record ports take the engine's record at once (checked).
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // The record ports: the control's own records.
    float* getValuePointer(int32_t port) override;
    void setParameterValue(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void mouseWheel(int32_t, float) override {}
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    void draw(AM_Context* context) override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // The operations the wave order strip calls.
    virtual int32_t getCurrentWave() const { return currentWave; }
    // Shows wave n (held to 0..15) and sends minimum + n to a connected "Select" port.
    virtual void setCurrentWave(int32_t n);
    // The whole-wave operations (AM_MultiPoint), each followed by the changed record sent to the engine.
    virtual void moveWave(int32_t from, int32_t to);
    virtual void copyWave(int32_t src, int32_t dst);
    virtual void morphWaves(int32_t a, int32_t b);
    // Attaches the strip (null detaches); a strip attached before is told to let go; the new one is told
    // the current wave.
    virtual void setClient(AM_View_MultiOrder* strip);
    // A preview of `count` values of wave w in the process-wide buffer (overwritten by the next call).
    virtual const float* getWavePreview(int32_t w, int32_t count);
    virtual const float* renderWave(int32_t w);
    // The drag step that follows a press; `notify` sends the record.
    virtual void dragTo(AM_Point point, bool notify);

    AM_View_MultiOrder* getClient() const { return client; }
    const MultiPointCurve& getCurve() const { return curve; }
    const MultiPointWaves& getWaves() const { return waves; }
    int32_t getMode() const { return mode; }
    float getMorph() const { return morph; }
    bool isPointSelected(int32_t j) const {
        return j >= 0 && j < 32 && selected[static_cast<std::size_t>(j)] != 0;
    }
    int32_t getNumSelected() const;
    bool isRubberBandActive() const { return rubberBand; }
    const AM_Rect& getSelectionRect() const { return selectionRect; }
    // The edit area: the bounds inset by 5 pixels on every side.
    AM_Rect editArea() const;
    bool hasArea() const;
    // Dot j (0..numPoints; numPoints is the end point with point 0's level, +1 when open) on screen.
    AM_Point dotPosition(int32_t j) const;
    // The dot nearest to `point` within reach (j as in dotPosition), -1 for none.
    int32_t hitTest(AM_Point point) const;

    // The process-wide waveset clipboard.
    static bool isClipboardFilled();
    static void clearClipboard();

private:
    friend class AM_View_MultiOrder;
    // The strip let go of this editor (without telling it back).
    void clientDetached(AM_View_MultiOrder* strip);
    bool portConnected(int32_t port) const;
    // Sends a record with `setValueFromUser`; refused when the parameter declares more bytes than it has.
    void sendRecord(int32_t port);
    void sendPoints() { sendRecord(kCurvePort); }
    void sendSamples() { sendRecord(kWavesPort); }
    void sendWaveRecord() { sendRecord(mode == AM_MultiPoint::kModeDrawn ? kWavesPort : kCurvePort); }
    void beginEditUndo(int32_t port);
    void invalidateAll();
    void invalidate(int32_t w);
    void clearSelection();
    void selectOnly(int32_t j);
    // The point a dot stands for: the end point is point 0.
    int32_t pointOfDot(int32_t dot) const;
    void takeRecord(int32_t port, const float* value);
    void takeMorph(const float* value);
    void takeMode(const float* value);
    // Mouse (AM_View_Multipoint_Mouse.cpp).
    bool pressDrawn(AM_Point point, uint32_t modifiers);
    bool pressPoints(AM_Point point, uint32_t modifiers);
    bool pressPointsMenu(AM_Point point, uint32_t modifiers, int32_t hit);
    void setDragLimits(AM_Point point);
    void dragPoints(AM_Point point);
    void movePoints(float dx, float dy);
    void drawSample(AM_Point point);
    float pressSampleValue(AM_Point point) const;
    void selectInRubberBand();
    // Menus (AM_View_Multipoint_Menu.cpp).
    bool openPointsMenu(AM_Point point, int32_t hit);
    bool openDrawnMenu(AM_Point point);
    bool performPointsCommand(int32_t index);
    bool performDrawnCommand(int32_t index);
    void setShapes(float shape);
    void lineUpSelected();
    // Drawing (AM_View_Multipoint_Draw.cpp).
    void drawPointsMode(AM_Context* context, const AM_Rect& area);
    void drawDrawnMode(AM_Context* context, const AM_Rect& area);
    void drawDots(AM_Context* context);
    // The screen points (at most 32, optimised) of segment i of wave w blended by `fraction`; their count.
    int32_t segmentPoints(int32_t w, int32_t i, float fraction, AM_Point* out, const AM_Rect& area) const;

    MultiPointCurve curve;
    MultiPointWaves waves;
    int32_t currentWave = 0;
    float morph = 0;
    int32_t mode = 0;
    std::array<int32_t, 32> selected{};
    int32_t dragMode = 0;
    AM_Rect selectionRect{};
    bool rubberBand = false;
    int32_t lastSample = -1;
    AM_Point reference{};
    AM_Point lastDrag{};
    AM_Point insertAt{};
    int32_t removeIndex = -1;
    AM_View_MultiOrder* client = nullptr;
    bool connecting = false;
    float lineWidth = 1;
    float dotSize = 5;
    int32_t dotShape = 0;
};
