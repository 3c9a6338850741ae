#pragma once

#include <cstdint>
#include <vector>

#include "AM_View/base/AM_ControlMenuEntry.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AudioModulesFrame/params/AM_ModMatrix.h"

class AM_Colour;
class AM_View_ModClient;

// The owner of the slot records that message 29 hands out (a modulation assigner): it hears of every client
// that attached to one of its records, so that it can detach them before the record goes. [GUI thread]
class AM_View_ModSlotOwner {
public:
    virtual void clientAttached(AM_View_ModClient* client) = 0;
    // Whether a removed modulation tells the controls that show the slot's target.
    virtual bool showsMatrix() const = 0;

protected:
    ~AM_View_ModSlotOwner() = default;
};

// What a modulation assigner hands to the control it attaches a modulation slot to (message 29's data):
// the slot's depth parameter, the assigner's inner colour (null: white) and outer colour (null: the view's
// "ModMatrixBeamOver", else orange), and the record's owner (null: none to tell).
struct AM_View_ModulationSlot {
    ParamInfo* depth = nullptr;
    AM_Colour* colour = nullptr;
    AM_Colour* outer = nullptr;
    AM_View_ModSlotOwner* owner = nullptr;
};

// The base of the knob and the slider: a control that can show an attached modulation slot. It draws a
// small spot (the "matrix spot") on which the slot's depth is dragged, wheeled and reset, and asks the
// derived control to draw the depth as a ring. Without an attached slot it behaves as a plain control.
//
// Threads: [GUI thread] for everything.
class AM_View_ModClient : public AM_ViewControl {
public:
    AM_View_ModClient(AM_ViewControlHost* host, const AM_Rect& bounds);

    // Message 29: attaches or detaches the slot; then the base handling.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // The base records, then "MatrixSpot X", "MatrixSpot Y", "MatrixSpot Radius", "MatrixSpot Active".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The control itself for a point in the spot's active circle while a slot is attached.
    AM_ViewControl* resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                               AM_ViewControl* later) override;
    // With a slot attached: the modulation ring, then the lock marker.
    void drawMarkers(AM_Context* context) override;

    // True (and a depth drag starts) when a slot is attached and `point` lies in the spot's active circle.
    bool MC_mouseDown(AM_Point point, uint32_t modifiers);
    // Adds `delta` (x 0.01 when Shift was held at the drag's start) to the slot's depth.
    void MC_adjustMatrixParameter(float delta);
    // Over the spot with a slot attached: the depth changes by `delta`; true. Otherwise false, and a wheel
    // gesture that began on the spot opens the control's own edit now (the caller changes its value).
    bool MC_mouseWheel(float delta, uint32_t modifiers);
    // Inside the spot with a slot attached: the depth goes back to its default; true. Otherwise false.
    bool MC_resetMatrixParameter(AM_Point point);
    // Redraws when the attached slot's depth differs from the one last drawn (a host or another control
    // changed it); logs when no slot with a depth is attached.
    void checkMC_ModValueUpdate();
    // Appends to `menu`, after a separator, a submenu "remove modulation" with one item per matrix slot
    // that modulates `parameter`: "<source> (<matrix module>:<slot from 1>)". False (nothing appended)
    // when no slot does. Choosing an item puts the slot's parameters back to their defaults.
    bool showModulationMenu(AM_ControlMenu& menu, const ParamInfo* parameter);
    // The items of showModulationMenu, then the base's commands.
    bool performMenuCommand(int32_t menu, int32_t tag, int32_t checked, const AM_MenuEntry* entry) override;
    // Draws the spot with a slot attached.
    void paintMatrixSpot(AM_Context* context);
    // The derived control's picture of `depth` (percent); the base draws nothing.
    virtual void drawModulationRing(AM_Context*, float, bool, AM_Colour*, AM_Colour*) {}

    // Whether a press at `point` lands on the spot: visible, a slot attached and `point` in its active
    // circle (a control link passes such a press to this control alone).
    bool isSpotHit(AM_Point point) const { return slot != nullptr && isVisible(true) && insideSpot(point); }
    bool isDepthDragActive() const { return depthDrag; }
    void endDepthDrag() {
        depthDrag = false;
        depthUndoOpen = false;
    }
    const AM_View_ModulationSlot* getModulationSlot() const { return slot; }
    // Calls notifyParent on every control of the tree under `root` with a port bound to parameter
    // `parameter`: a slot's target changed.
    static void notifyControlsBoundTo(AM_ViewControl* root, int32_t parameter);
    // Detaches the slot when `owner` owns it (its records are about to go), and redraws.
    void detachModulationSlot(const AM_View_ModSlotOwner* owner);

protected:
    // The parameter of `port`, or null.
    ParamInfo* parameterOf(int32_t port) const {
        const AM_ViewControl_Port* record = const_cast<AM_View_ModClient*>(this)->getPortRecord(port);
        return record != nullptr ? record->parameter : nullptr;
    }
    // Whether `point` lies in the spot's active circle (distances in whole pixels, truncated).
    bool insideSpot(AM_Point point) const;
    // The wheel over the spot turns the slot's depth: the control's own parameters are not touched then.
    bool wheelChangesParameters() const override { return !wheelOnSpot(); }

private:
    // A slot is attached, the control is visible and the last pointer position lies on the spot.
    bool wheelOnSpot() const;
    AM_Point spotCentre() const;
    float depthValue() const;
    void setDepth(float depth);
    AM_Colour* outerColour() const;
    // Tells every control bound to `dest` that the slot it shows changed (the owner showing the matrix).
    void notifyTargetControls(const ParamInfo* dest, bool showMatrix);

    const AM_View_ModulationSlot* slot = nullptr;
    float spotX = 90;
    float spotY = 10;
    float spotRadius = 8;
    float spotActive = 10;
    bool depthDrag = false;
    bool depthFine = false;
    // The depth's undo record of the current gesture is open: one record per press or wheel gesture, so
    // that undoing it goes back to the value before the gesture.
    bool depthUndoOpen = false;
    float lastDrawnDepth = 0;
    // The slots the last modulation menu offered, in its items' order.
    std::vector<ModMatrixMatch> offeredSlots;
};
