#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/base/AM_ControlMenuEntry.h"

struct AM_NamedValueList;
struct AM_View_BeamState;

// The control of type "Display": the value of a stepped parameter as text, chosen from a popup of all
// values, by a vertical drag, by clicks that step through the values ("iterate") or by the wheel, which
// skips the values the parameter's allowed-value mask refuses. The texts come from a shared value list
// (source selectors with more than ten sources, or a parameter that names a list), else from the engine's
// value texts. A display on a parameter reference (a modulation-matrix target) shows the target's module
// and name, offers every assignable parameter by module in its context menu together with the slot's
// sibling settings, and sets its target to the parameter of the control that a beam dragged from it is
// released on. A display may select the layer of a client pane, draw a frame strip instead of text and
// dim the text of an "inactive" value.
//
// Threads: [GUI thread] for everything.
class AM_View_Display : public AM_FontControl {
public:
    // Menu commands: the low 16 bits say what the item does, the high 16 bits carry the value's index.
    static constexpr int32_t kValueCommand = 23;
    static constexpr int32_t kEditToggleCommand = 5;
    static constexpr int32_t kAttachPaneCommand = 16;
    static constexpr int32_t kIterateItem = (1 << 16) | kEditToggleCommand;
    static constexpr int32_t kInvisibleDefaultItem = (2 << 16) | kEditToggleCommand;
    // The index a value item carries for "no target" (-1).
    static constexpr int32_t kNoTargetIndex = 0xFFFF;
    // Ranges narrower than this open the popup on a click (and on the context menu) ...
    static constexpr int32_t kPopupSpan = 40;
    // ... and ranges wider than this drag in the automatic mode.
    static constexpr int32_t kDragSpan = 49;
    enum DragMode : int32_t { kDragAuto = 0, kDragForced = 1, kMenuForced = 2 };

    // Named "Display <n>".
    AM_View_Display(AM_ViewControlHost* host, const AM_Rect& bounds);
    // A beam still out is taken down.
    ~AM_View_Display() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "Display"; }

    // ---- Values (AM_View_Display.cpp)
    // Port 0: range, default and the value source (a shared list, or the engine's texts of every value of a
    // checked range); port 1: the meter's range, with the timer on.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Port 0: stores the value and shows its layer in the client pane.
    void setParameterValue(int32_t port, const float* value) override;
    // Sends the value (whole numbers only) to the engine and the host, shows it and publishes its text.
    void setValueFromUser(int32_t port, const float* value) override;
    // Follows the meter of port 1 while visible.
    void timer() override;
    void draw(AM_Context* context) override;
    // The text shown for `value`: its value text or list entry; for a target "none" or "<module>: <name>";
    // else the whole number. Empty when the value has no text.
    std::string valueText(float value);
    float getShownValue() const { return value; }
    // Fills information record 0 with the module, the parameter's long name and the value's text and
    // publishes it.
    void publishValueInfo();
    // A dropped text (or "<module>:<parameter>") matching a value's text sets that value; false when none
    // matches.
    bool acceptsDroppedText(const char* text);
    bool assignDroppedText(const char* text);

    // ---- Pointer, wheel and menus (AM_View_Display_Input.cpp)
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // `delta` above 0 steps up, below 0 down.
    void mouseWheel(int32_t kind, float delta) override;
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    // A release that never came ends the beam without dropping it.
    void dragInterrupted() override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    // The value items of the popup (value order, reversed when upside down); the index in `menu` of the
    // current value's item, -1 when none.
    virtual int32_t buildValueMenuItems(AM_ControlMenu& menu);

    // ---- Matrix targets and the beam (AM_View_Display_Targets.cpp)
    // Whether the parameter is a matrix target: flag 0x10000 or 0x20000 in a module whose name starts with
    // 'M' or 'X'.
    virtual bool isModMatrixTarget();
    // One submenu per shown stepped sibling of the target (the parameters after it up to the next target,
    // at most seven) with its values.
    virtual void buildTargetSiblingMenus(AM_ControlMenu& menu);
    // Every stepped sibling back to its default.
    virtual void resetTargetSiblings();
    // The context menu of a target: siblings, recent parameters, "unassign"/"not assigned", every assignable
    // parameter by module, the MIDI-learn items.
    virtual void buildTargetMenu(AM_ControlMenu& menu);
    // The area the beam covers: its ends grown by 16, the candidate grown by 3.
    virtual void updateBeamBounds();
    virtual void drawBeamLine(AM_Context* context);
    virtual void drawBeamCross(AM_Context* context);
    bool isBeamActive() const { return beamActive; }
    // The beam's area while it is out, else the bounds.
    AM_Rect getDrawBounds() const override;
    // The beam above everything: the candidate's frame, the line, the cross.
    void drawOverlay(AM_Context* context, const AM_Rect& area) override;

    // ---- Setup lines (AM_View_Display.cpp)
    // The font control's records, then "Value Menu upside down", "Sort Menu alphabetically",
    // "normedMouseTravel", "inactiveValue", "only On-Off Feedback", "Drag Mode".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then "clientpane", "iterate" and "invisibleDefault" when set.
    void outputProperties(std::FILE* file) override;
    // "clientpane", "iterate", "forceDrag", "invisibleDefault" and the older text lines besides the records.
    void setProperty(const char* name, int32_t id, const char* text) override;
    void copyStateTo(AM_ViewControl* copy) override;
    // Message 38: a client pane or beam candidate that goes is forgotten.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;

    bool isIterating() const { return iterate; }
    AM_ViewControl* getClientPane() const { return clientPane; }

private:
    ParamInfo* parameter();
    int32_t parameterKind();
    bool isTarget() { return parameterKind() == static_cast<int32_t>(ParamKind::ParameterReference); }
    int32_t valueCount() const;
    // The value after a click in iterate mode: one up, the minimum after the maximum.
    float iteratedValue() const;
    // A value chosen by the user: set (with its undo record) when it differs or the parameter always sends.
    void chooseValue(float chosen);
    void showValuePopup(AM_Point point, bool withLearnItems);
    void showTargetPopup(AM_Point point);
    void dragValue(AM_Point point);
    void copyToDisplayAt(AM_Point point);
    void setSibling(ParamInfo* sibling, int32_t index);
    std::vector<ParamInfo*> targetSiblings();
    void selectClientLayer();
    void attachPane(AM_ViewControl* pane);
    // Beam steps.
    void startBeam(AM_Point point);
    void moveBeam(AM_Point point);
    // Ends the beam; with `drop` the candidate's parameter becomes the target.
    void endBeam(bool drop);
    AM_View_BeamState* beamState() const;
    AM_ViewControl* findBeamCandidate(AM_Point point);

    // Properties.
    bool iterate = false;
    bool invisibleDefault = false;
    bool menuUpsideDown = false;
    bool sortMenu = false;
    bool onOffFeedback = false;
    int32_t dragMode = kDragAuto;
    int32_t normedMouseTravel = 0;
    int32_t inactiveValue = 0;
    // Port 0.
    float minimum = 0;
    float maximum = 16;
    float defaultValue = 0;
    float value = 0;
    std::vector<AM_Name32> valueTexts;
    const AM_NamedValueList* valueList = nullptr;
    // Port 1.
    float meterValue = 0;
    float meterMinimum = 0;
    float meterRange = 0;
    AM_ViewControl* clientPane = nullptr;
    // The drag.
    bool dragging = false;
    float dragY = 0;
    // The beam.
    bool beamActive = false;
    AM_Point beamOrigin{};
    AM_Point beamEnd{};
};
