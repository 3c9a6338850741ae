/*
 * Lets a control show and change the depth of a modulation slot aimed at its own parameter. A
 * message attaches the slot, which is only borrowed; until it is detached, the hit test, mouse,
 * wheel and drawing methods work on a small round spot placed in percent of the bounds. Depth
 * changes go through setDepth to the slot's parameter, not the control's own, with the undo step
 * opened by the caller beforehand. Apart from that slot, a submenu lists the matrix slots aimed at
 * a parameter and can remove them, using offeredSlots to get from menu item back to slot.
 */
#include "AM_View/Controls/values/AM_View_ModClient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/base/AM_Debug.h"

using AM_ViewInput::kShift;

namespace {

// Red, green, blue, then alpha. It is the spot's colour when neither the slot nor the host
// supplies one.
constexpr uint32_t kOrange = 0xFFA500FFu;
// The command of a "remove modulation" item (the slot's place in the menu in the high bits): above the
// parameter menu's own commands.
constexpr int32_t kCommandRemoveModulation = 30;
// A removed slot's parameters, in the order they go back to their defaults.
constexpr ModMatrixSlotKind kRemovedKinds[] = {
    ModMatrixSlotKind::Dest, ModMatrixSlotKind::Depth, ModMatrixSlotKind::Qntze, ModMatrixSlotKind::Curve,
    ModMatrixSlotKind::Rect, ModMatrixSlotKind::SH,    ModMatrixSlotKind::Slew};
// Farther than any spot reaches, and small enough to square in 64 bits.
constexpr float kFarAway = 1.0e6f;

} // namespace

AM_View_ModClient::AM_View_ModClient(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {}

// A slot is taken only if the argument is the ID of this control's parameter on port 0; one meant
// for another parameter leaves the present slot in place. A null slot detaches whatever the
// argument is. The pointer is kept, not the contents, so the slot has to outlive its stay here.
void AM_View_ModClient::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageModulationSlot) {
        const ParamInfo* own = parameterOf(0);
        const auto* attached = static_cast<const AM_View_ModulationSlot*>(data);
        if (attached != nullptr && own != nullptr && own->ParamID == argument) {
            AM_STD::debugPrintf("Knob %s will now show %s\n", getName(),
                                attached->depth != nullptr ? attached->depth->longName : "");
            slot = attached;
            // The redraw shows the depth as it is now.
            lastDrawnDepth = depthValue();
            redraw();
            // The owner is told last, when slot and lastDrawnDepth already hold the new state.
            if (slot->owner != nullptr) slot->owner->clientAttached(this);
        } else if (attached == nullptr && slot != nullptr) {
            AM_STD::debugPrintf("Knob %s will not show %s anymore\n", getName(),
                                slot->depth != nullptr ? slot->depth->longName : "");
            slot = nullptr;
            depthDrag = false;
            redraw();
        }
    }
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

// The owner is compared so that a late call from an earlier owner cannot take away a slot another
// one has attached since. The comparison reads the slot, so this must be called while it still
// exists.
void AM_View_ModClient::detachModulationSlot(const AM_View_ModSlotOwner* owner) {
    if (slot == nullptr || slot->owner != owner) return;
    slot = nullptr;
    // Ends a drag in progress, as there is no depth left for it to change.
    depthDrag = false;
    redraw();
}

// Appends four entries behind the base's, so list must have room for both. The entries point
// straight at this control's fields and are good only as long as it exists.
int32_t AM_View_ModClient::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "MatrixSpot X", nullptr, &spotX, 0, 100, 90, 1, 0};
    own[1] = {PropertyType::floatValue, "MatrixSpot Y", nullptr, &spotY, 0, 100, 10, 1, 0};
    own[2] = {PropertyType::floatValue, "MatrixSpot Radius", nullptr, &spotRadius, 4, 30, 8, 0.2f, 0};
    own[3] = {PropertyType::floatValue, "MatrixSpot Active", nullptr, &spotActive, 5, 50, 10, 1, 0};
    return count + 4;
}

// With bounds at (10, 20), 50 wide and 40 high, a spot at 90 and 10 percent has its centre at (55,
// 24).
AM_Point AM_View_ModClient::spotCentre() const {
    const AM_Rect& b = getBounds();
    return {b.x + b.width * spotX * 0.01f, b.y + b.height * spotY * 0.01f};
}

bool AM_View_ModClient::insideSpot(AM_Point point) const {
    const AM_Point c = spotCentre();
    // Whole pixels, as the pointer reports them: a point on the circle's edge is outside.
    const auto whole = [](float v) {
        // The limit keeps the conversion to an integer defined for huge distances, and a NaN
        // counts as far away, so it is outside.
        return static_cast<int64_t>(std::isfinite(v) ? std::clamp(v, -kFarAway, kFarAway) : kFarAway);
    };
    const int64_t dx = whole(point.x - c.x);
    const int64_t dy = whole(point.y - c.y);
    // The active radius is in pixels, unlike the painted one. With a radius of 10, an offset of
    // (7.9, 7.9) is cut to (7, 7) and 98 < 100 is inside; (6, 8) gives 100 and is outside.
    return dx * dx + dy * dy < static_cast<int64_t>(spotActive * spotActive);
}

// While a slot is shown, its spot wins over whatever the base found at that point. In edit mode
// the base's answer stands.
AM_ViewControl* AM_View_ModClient::resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                                              AM_ViewControl* later) {
    AM_ViewControl* found = AM_ViewControl::resolveHit(point, logRelative, candidate, later);
    if (slot != nullptr && !isEditMode() && isVisible(true) && insideSpot(point)) return this;
    return found;
}

// Returns 0 when there is nothing to read, which a caller cannot tell from a real depth of 0.
float AM_View_ModClient::depthValue() const {
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    if (slot == nullptr || slot->depth == nullptr || link == nullptr) return 0;
    return link->getParameterValue(slot->depth->ParamID, false);
}

void AM_View_ModClient::setDepth(float depth) {
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    if (slot == nullptr || slot->depth == nullptr || link == nullptr) return;
    // The limits are those of the depth parameter, so callers may pass sums that run past its
    // range.
    const float limited = std::clamp(depth, slot->depth->minValue, slot->depth->maxValue);
    link->view_setParameter(slot->depth->ParamID, &limited);
    redraw();
}

// Returns true when the spot takes the press. No undo step is opened yet; the first movement does
// that in MC_adjustMatrixParameter, so a click without a drag leaves none behind.
bool AM_View_ModClient::MC_mouseDown(AM_Point point, uint32_t modifiers) {
    if (slot == nullptr || !isVisible(true) || !insideSpot(point)) return false;
    depthDrag = true;
    depthUndoOpen = false;
    depthFine = (modifiers & kShift) != 0;
    return true;
}

void AM_View_ModClient::MC_adjustMatrixParameter(float delta) {
    if (slot == nullptr || slot->depth == nullptr) return;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // Opened before the change and only once per gesture, so that a whole drag is undone in one
    // go.
    if (services != nullptr && !depthUndoOpen)
        services->beginParameterUndo(this, "Change Mod Depth", slot->depth);
    depthUndoOpen = services != nullptr;
    // Each step starts from the depth as it now is, already limited, so pulling beyond the end
    // builds up no hidden distance. In fine mode a delta of 1 moves the depth by 0.01.
    setDepth(depthValue() + (depthFine ? delta * 0.01f : delta));
}

// The wheel call brings no position, so the last known mouse position is used.
bool AM_View_ModClient::wheelOnSpot() const {
    const AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    return slot != nullptr && services != nullptr && isVisible(true) &&
           insideSpot(services->getLastMousePosition());
}

bool AM_View_ModClient::MC_mouseWheel(float delta, uint32_t modifiers) {
    if (!wheelOnSpot()) {
        // Off the spot, the wheel belongs to the control's own value: its edit is opened here and
        // false leaves the step to the caller.
        openWheelEdit();
        return false;
    }
    // Not null here, because wheelOnSpot has already required it.
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    depthFine = (modifiers & kShift) != 0;
    // A wheel gesture the editor holds open is one undo step; otherwise every step is.
    if (!services->isUndoHeld()) depthUndoOpen = false;
    MC_adjustMatrixParameter(delta);
    return true;
}

// Opens an undo step of its own for each reset and returns false outside the spot, leaving the
// event to the caller.
bool AM_View_ModClient::MC_resetMatrixParameter(AM_Point point) {
    if (slot == nullptr || slot->depth == nullptr || !isVisible(true) || !insideSpot(point)) return false;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->beginParameterUndo(this, "Reset Parameter", slot->depth);
    setDepth(slot->depth->defaultValue);
    return true;
}

void AM_View_ModClient::checkMC_ModValueUpdate() {
    if (slot == nullptr || slot->depth == nullptr) {
        AM_STD::debugPrint("AM_View_ModClient::checkMC_ModValueUpdate /w nullptr");
        return;
    }
    // Only drawMarkers and a newly attached slot update lastDrawnDepth, so this asks again on each
    // call until the new depth has been painted.
    if (depthValue() != lastDrawnDepth) redraw();
}

bool AM_View_ModClient::showModulationMenu(AM_ControlMenu& menu, const ParamInfo* parameter) {
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    // Cleared before the early returns, so that a command from an older menu finds no entry to act
    // on.
    offeredSlots.clear();
    if (link == nullptr || parameter == nullptr) return false;
    ModMatrixSet& matrix = link->getModMatrixSet();
    // The list has to stay as it is while the menu is open, because the items refer to it by
    // position.
    offeredSlots = matrix.getSlotsForTarget(parameter->ParamID);
    if (offeredSlots.empty()) return false;
    menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
    menu.push_back({AM_ControlMenuEntry::Kind::BeginSubMenu, "remove modulation", 0, 0, nullptr});
    // An item's command carries its place in 16 bits.
    offeredSlots.resize(std::min<std::size_t>(offeredSlots.size(), 0x10000));
    for (std::size_t i = 0; i < offeredSlots.size(); ++i) {
        const ModMatrixMatch& match = offeredSlots[i];
        const std::string text = matrix.getSourceName(match.source) + " (" + match.moduleName + ":" +
                                 std::to_string(match.slot + 1) + ")";
        // The item at index 2 gets the command 2 * 65536 + 30 = 131102. The text counts slots from
        // 1, the matrix from 0.
        menu.push_back({AM_ControlMenuEntry::Kind::Item, text,
                        static_cast<int32_t>(i << 16) | kCommandRemoveModulation, 0, nullptr});
    }
    menu.push_back({AM_ControlMenuEntry::Kind::EndSubMenu, {}, 0, 0, nullptr});
    return true;
}

bool AM_View_ModClient::performMenuCommand(int32_t menu, int32_t tag, int32_t checked,
                                           const AM_MenuEntry* entry) {
    // The tag is tested too, since an edit-menu command could have the same low 16 bits.
    const bool removal =
        entry != nullptr && tag != kEditMenuTag && (entry->value & 0xFFFF) == kCommandRemoveModulation;
    if (!removal) return AM_ViewControl::performMenuCommand(menu, tag, checked, entry);
    // From index 0x8000 on the command is negative; the mask removes the sign bits that the shift
    // brings in.
    const auto index = static_cast<std::size_t>((entry->value >> 16) & 0xFFFF);
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    if (link == nullptr || index >= offeredSlots.size()) return true;
    const ModMatrixMatch& match = offeredSlots[index];
    // Match refers into offeredSlots, so the list may be cleared only after its last use below.
    const ModMatrixModule module{match.view, match.moduleName, match.numSlots};
    // The slot's parameters go back together: one undo step.
    for (const ModMatrixSlotKind kind : kRemovedKinds)
        link->getModMatrixSet().resetSlotParameter(module, static_cast<int32_t>(kind), match.slot);
    // Host needs no test of its own: without one, link would have been null and the method left
    // above.
    host->endUndo();
    const bool showMatrix = slot != nullptr && slot->owner != nullptr && slot->owner->showsMatrix();
    notifyTargetControls(ModMatrixSet::findSlotParameter(module, 0, match.slot), showMatrix);
    offeredSlots.clear();
    return true;
}

// Walks the siblings in the loop and the children by recursion. The break makes a control with
// several ports on the parameter count once.
void AM_View_ModClient::notifyControlsBoundTo(AM_ViewControl* root, int32_t parameter) {
    for (AM_ViewControl* c = root; c != nullptr; c = c->getNextSiblingControl()) {
        for (int32_t port = 0; port < c->getNumPorts(); ++port) {
            const AM_ViewControl_Port* record = c->getPortRecord(port);
            if (record != nullptr && record->parameter != nullptr &&
                record->parameter->ParamID == parameter) {
                c->notifyParent(c);
                break;
            }
        }
        notifyControlsBoundTo(c->getFirstChildControl(), parameter);
    }
}

// Does nothing unless the slot's owner shows the matrix, which saves walking the whole control
// tree.
void AM_View_ModClient::notifyTargetControls(const ParamInfo* dest, bool showMatrix) {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    if (dest == nullptr || !showMatrix || root == nullptr) return;
    notifyControlsBoundTo(root, dest->ParamID);
}

AM_Colour* AM_View_ModClient::outerColour() const {
    if (slot != nullptr && slot->outer != nullptr) return slot->outer;
    AM_ViewControlHost* host = getControlHost();
    return host != nullptr ? host->getColour("ModMatrixBeamOver") : nullptr;
}

void AM_View_ModClient::paintMatrixSpot(AM_Context* context) {
    if (slot == nullptr || !isVisible(true)) return;
    if (AM_Colour* outer = outerColour())
        context->setPaintColour(outer);
    else
        context->setPaintColourRGBA(kOrange);
    const AM_Point centre = spotCentre();
    // The painted radius is a percentage of the control's width: 8 on a width of 50 draws a circle
    // of radius 4. It is separate from the active radius tested in insideSpot.
    context->fillCircle(&centre, getBounds().width * spotRadius * 0.01f);
}

void AM_View_ModClient::drawMarkers(AM_Context* context) {
    if (slot != nullptr && isVisible(true)) {
        AM_ViewControlHost* host = getControlHost();
        AM_Colour* beam = outerColour();
        AM_Colour* inner = slot->colour != nullptr ? slot->colour
                           : host != nullptr       ? host->getColour("white")
                                                   : nullptr;
        // Remembering the depth just painted is what stops checkMC_ModValueUpdate from asking for
        // another redraw.
        lastDrawnDepth = depthValue();
        drawModulationRing(context, lastDrawnDepth, false, beam, inner);
    }
    AM_ViewControl::drawMarkers(context);
}
