#pragma once

#include <cstdint>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/envelopes/AM_SegmentShape.h"

// The control of type "SegmentEnvelope": a segment envelope (AM_SegmentShape.h) of 32 steps in eight groups
// of four, each segment drawn as its saw, square or triangle shape with its curve and ratchet. Depending on
// the "usage profile" the user drags level handles and three tool boxes (shape, curve, ratchet), uses the
// wheel (shape or ratchet) or a popup menu (shape). A second segment envelope can be linked as its
// magnifier ("magnifier"): it edits this control's record directly and shows one group across its width,
// the neighbouring groups in its margins. The listener ports "Saw Shape", "Square Shape", "Triangle Shape"
// follow the selected segment's shape, and set it.
//
// Port 0 "Envelope" holds the record (complex); records from the engine are checked on arrival
// (AM_SegmentShape::takeUntrusted). A magnifier's edits are sent through the envelope it shows. Either side
// of a magnifier link clears the other's link and record when it goes.
//
// Threads: [GUI thread] for everything; setParameterValue only stores and asks for a redraw.
class AM_View_SegmentEnvelope : public AM_ViewControl {
public:
    static constexpr int32_t kSteps = SegmentEnvelopeRecord::kSteps;
    static constexpr int32_t kGroup = SegmentEnvelopeRecord::kGroup;
    static constexpr int32_t kMenuTag = 5;
    static constexpr int32_t kMagnifierMenuTag = 16;

    enum Handle : int32_t {
        kNoHandle = 0,
        kStartHandle = 1,
        kEndHandle = 2,
        kShapeTool = 4,
        kCurveTool = 5,
        kRatchetTool = 6,
        kPickMagnified = 7,
    };
    enum Profile : int32_t {
        kSelectOnly = 0,
        kLevelSelect = 1,
        kHoverTools = 2,
        kMouseAll = 3,
        kMouseMenu = 4
    };

    AM_View_SegmentEnvelope(AM_ViewControlHost* host, const AM_Rect& bounds);
    // Unlinks its magnifier, or the envelope it magnifies.
    ~AM_View_SegmentEnvelope() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "SegmentEnvelope"; }
    // The engine's record is what the control shows from the connection on.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    float* getValuePointer(int32_t port) override;
    // Port 0: the record, checked, into the record in use; then the listeners.
    void setParameterValue(int32_t port, const float* value) override;
    // A button on listener port i sets the selected segment's shape to i (one undo step).
    void listenerValueChanged(int32_t index, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    // As a last drag.
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // `kind` carries the modifiers: Shift moves the ratchet by 0.01 instead of 0.1.
    void mouseWheel(int32_t kind, float delta) override;
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    void hoverMove(AM_Point previous, AM_Point point) override;
    void hoverLeave() override;
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    // On a control that magnifies nothing: a submenu "Magnified View" with every other segment envelope.
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The common lines, then "magnifier" naming the linked magnifier.
    void outputProperties(std::FILE* file) override;
    // "magnifier" links the named segment envelope as magnifier; the rest as the base.
    void setProperty(const char* name, int32_t id, const char* text) override;

    // Step `step`'s segment rectangle: its start across its inactive followers in the group.
    AM_Rect segmentRect(int32_t step) const;
    // The starting step of the segment under `point`, -1 for none; `xOnly` looks at x alone.
    int32_t stepAt(AM_Point point, bool xOnly) const;
    // What of step `step`'s segment lies under `point` (Handle).
    int32_t hitHandle(AM_Point point, int32_t step) const;
    // The three tool boxes of a segment rectangle: shape, curve, ratchet.
    AM_Rect toolBox(const AM_Rect& segment, int32_t which) const;
    // Makes `magnifierControl` show group `step` of the record this control shows.
    void setMagnifyStep(AM_View_SegmentEnvelope* magnifierControl, int32_t step);
    // Links `control` as this control's magnifier; false (nothing linked) for itself, a magnifier's
    // magnifier or an envelope with a magnifier of its own.
    bool linkMagnifier(AM_View_SegmentEnvelope* control);
    void applyUsageProfile();

    const SegmentEnvelopeRecord& getRecord() const { return *recordInUse; }
    SegmentEnvelopeRecord& editRecord() { return *recordInUse; }
    bool sharesRecordOf(const AM_View_SegmentEnvelope* other) const { return recordInUse == &other->record; }
    AM_View_SegmentEnvelope* getMagnifier() const { return magnifier; }
    AM_View_SegmentEnvelope* getMagnifiedFrom() const { return magnifiedFrom; }
    int32_t getMagnifyStep() const { return magnifyStep; }
    int32_t getSelectedSegment() const { return selectedSegment; }
    void setSelectedSegment(int32_t step) { selectedSegment = step; }
    int32_t getHoveredStep() const { return hoveredStep; }
    int32_t getHoveredHandle() const { return hoveredHandle; }
    int32_t getUsageProfile() const { return usageProfile; }
    // The pieces of step `step` as the last paint mapped them into its rectangle.
    const std::vector<BezierSegment>& paintedPath(int32_t step) const;
    // Sends the shapes of the selected segment to the listener ports.
    void updateListeners();

private:
    struct ProfileFlags {
        bool hoverHighlight = false;
        bool levelHandles = false;
        bool tools = false;
        bool levelsFollowMouse = false;
        bool pressDragsCurve = false;
        bool rightClickMenu = false;
        bool wheelRatchet = false;
        bool rightDragRatchet = false;
        bool wheelShape = false;
    };

    bool portConnected() const;
    void stepGeometry(float& sw, float& ox) const;
    // The control whose port sends the record in use: the envelope a magnifier shows, else this one.
    AM_View_SegmentEnvelope* recordOwner();
    void beginRecordUndo();
    void sendRecord();
    void redrawAll();
    void hoverAt(AM_Point point);
    void openShapeMenu(AM_Point point, int32_t step);
    void setShape(int32_t step, int32_t shape);
    void unlink();
    // Drawing (AM_View_SegmentEnvelope_Draw.cpp).
    void drawSegment(AM_Context* context, int32_t step);
    void drawTools(AM_Context* context, int32_t step);
    void mapShape(int32_t step, const AM_Rect& r);

    SegmentEnvelopeRecord record;
    SegmentEnvelopeRecord* recordInUse = &record;
    AM_View_SegmentEnvelope* magnifier = nullptr;
    AM_View_SegmentEnvelope* magnifiedFrom = nullptr;
    int32_t selectedSegment = -1;
    int32_t hoveredStep = -1;
    int32_t hoveredHandle = kNoHandle;
    int32_t dragMode = kNoHandle;
    int32_t dragStep = -1;
    bool dragFollowsMouse = false;
    bool curveDragInverted = false;
    float dragStartValue = 0;
    AM_Point clickPoint{};
    int32_t magnifyStep = -1;
    bool updatingListeners = false;
    ProfileFlags profile;
    bool toolsCentred = true;
    bool toolsFollowMouse = false;
    // Properties.
    int32_t usageProfile = kHoverTools;
    float handleWidth = 20;
    float handleHeight = 10;
    float toolSize = 10;
    float magnifyInset = 40;
    float hexagonClip = 0;
    std::vector<vec2> outline;
    std::vector<std::vector<BezierSegment>> paths;
};
