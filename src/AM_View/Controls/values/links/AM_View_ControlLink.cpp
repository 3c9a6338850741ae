/*
 * Turns one gesture into calls on two borrowed control pointers, either of which may be null. A
 * press calls testSpots() and then folds each control's refusal into the same two flags, so drag
 * and release need only those flags to know whom to reach. The pointers are set through
 * setLinkedControl(), from a setup line, from the edit menu or from the name lookup once the view
 * is initialised. The edit menu is filled by a broadcast offer that AM_View_LinkOffer::answer()
 * handles for one control, and the choice comes back through performMenuCommand().
 */
#include "AM_View/Controls/values/links/AM_View_ControlLink.h"

#include <algorithm>
#include <cstring>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/Controls/values/AM_View_Knob.h"
#include "AM_View/Controls/values/AM_View_ModClient.h"
#include "AM_View/Controls/values/AM_View_Slider.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr int32_t kControlLinkDummyTypes[] = {0};
const AM_ViewControl_PortDescription kControlLinkPorts[] = {{0, "dummyParam", 1, kControlLinkDummyTypes}};
// The order fixes the indexes draw() uses: 0 is the background, 1 the active state.
const AM_Name32 kControlLinkGraphicNames[] = {"ControlLinkBackground", "ControlLinkActiveState"};

// All four edges count as inside: a control at x 10 with width 20 contains x 10 through 30. Two
// adjoining controls can therefore both contain a point on their shared edge, and callers settle
// that by testing control 1 first.
bool controlLinkContains(const AM_ViewControl* control, AM_Point point) {
    const AM_Rect& b = control->getBounds();
    return point.x >= b.x && point.x <= b.x + b.width && point.y >= b.y && point.y <= b.y + b.height;
}

bool controlLinkSpotHit(AM_ViewControl* control, AM_Point point) {
    auto* client = dynamic_cast<AM_View_ModClient*>(control);
    return client != nullptr && controlLinkContains(control, point) && client->isSpotHit(point);
}

// Gives the parameter connected to port 0 of a knob or slider, and null for other kinds of control
// or when that port has no record or no parameter.
ParamInfo* controlLinkValueParameter(AM_ViewControl* control) {
    if (dynamic_cast<AM_View_Knob*>(control) == nullptr && dynamic_cast<AM_View_Slider*>(control) == nullptr)
        return nullptr;
    const AM_ViewControl_Port* port = control->getPortRecord(0);
    return port != nullptr ? port->parameter : nullptr;
}

} // namespace

// Adds one menu item for `control`, carrying the control's pointer as user data, which
// performMenuCommand() casts back. Other messages, a null offer, a control without a host and a
// disposed control add nothing.
void AM_View_LinkOffer::answer(AM_ViewControl& control, int32_t message, void* data) {
    if (message != kMessageLinkOffer || data == nullptr) return;
    const auto& offer = *static_cast<const AM_View_LinkOffer*>(data);
    AM_ViewControlHost* host = control.getControlHost();
    if (host == nullptr || offer.link == nullptr || (control.getEditFlags() & kEditDisposed) != 0) return;
    const uint32_t flags = &control == offer.current ? kMenuCheckable | kMenuChecked : kMenuCheckable;
    // Submenu 3 gives (3 << 16) | 16 = 196624, which performMenuCommand() splits into command 16
    // and index 3.
    host->addMenuItem(offer.menu, (offer.menu << 16) | kObjectChoice, control.getName(), offer.link,
                      flags | kMenuCopyText, &control);
}

AM_View_ControlLink::AM_View_ControlLink(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("ControlLink");
    setup({.numPorts = 1,
           .ports = kControlLinkPorts,
           .numGraphics = 2,
           .graphicNames = kControlLinkGraphicNames,
           .timerEnabled = true});
    setWheelEnabled(true);
}

AM_ViewControl* AM_View_ControlLink::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    // `bounds` is dereferenced unchecked and must not be null. The caller receives the new control
    // as a raw pointer.
    return new AM_View_ControlLink(host, *bounds);
}

// Null passes both tests and clears the pointer as well as the stored name, so a later
// resolveNames() does not bring the control back. Any `which` other than 1 means control 2. A
// refused control leaves the present link and name as they were.
bool AM_View_ControlLink::setLinkedControl(int32_t which, AM_ViewControl* control) {
    if (control == this || dynamic_cast<AM_View_ControlLink*>(control) != nullptr) {
        AM_STD::debugPrintf("ControlLink %s: a link cannot link %s", getName(), control->getName());
        return false;
    }
    (which == 1 ? linked1 : linked2) = control;
    (which == 1 ? linkedName1 : linkedName2) = control != nullptr ? control->getName() : "";
    redraw();
    return true;
}

void AM_View_ControlLink::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    AM_ViewControl::receiveMessage(sender, message, argument, data);
    // Only the pointer is dropped and the name stays, so resolveNames() can still look it up. Both
    // slots are tested because the same control may sit in both.
    if (message == kMessageControlGoingAway && sender != nullptr) {
        if (sender == linked1) linked1 = nullptr;
        if (sender == linked2) linked2 = nullptr;
    }
    if (message == kMessageViewInitialised) resolveNames();
}

// Fills empty slots only; a control already linked is kept. An empty name, or one belonging to an
// object that is not a view control, finds nothing.
void AM_View_ControlLink::resolveNames() {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    if (root == nullptr) return;
    const auto find = [root](const std::string& name) {
        return name.empty() ? nullptr
                            : dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, name.c_str()));
    };
    if (linked1 == nullptr)
        if (AM_ViewControl* found = find(linkedName1)) setLinkedControl(1, found);
    if (linked2 == nullptr)
        if (AM_ViewControl* found = find(linkedName2)) setLinkedControl(2, found);
}

// ---- Gestures

void AM_View_ControlLink::testSpots(AM_Point point) {
    // At most one flag comes out set, control 1 winning where both spots are hit. A set flag shuts
    // out the other control: spotHit1 keeps events from control 2, spotHit2 from control 1.
    spotHit1 = linked1 != nullptr && controlLinkSpotHit(linked1, point);
    spotHit2 = !spotHit1 && linked2 != nullptr && controlLinkSpotHit(linked2, point);
}

// Leaves activityCount alone, so the active state still shows until timer() has run it down.
void AM_View_ControlLink::endPress() {
    secondaryGesture = false;
    pressed = false;
    redraw();
}

bool AM_View_ControlLink::mouseDown(AM_Point point, uint32_t modifiers) {
    pressed = true;
    activityCount = kActivityTicks;
    mouseDownPoint = point;
    // Alt and the property cancel out: with both on, true != true is false and control 1 follows
    // the pointer directly. The result is held for the whole gesture, so releasing Alt midway
    // changes nothing.
    invertFirst = ((modifiers & AM_ViewInput::kAlt) != 0) != switchProportionalCtrl;
    // A secondary press is finished within this call and returns false. When forwarding, only the
    // first linked control under the pointer gets it, and nothing happens if the pointer is over
    // neither. secondaryGesture is set meanwhile so that mouseDrag() ignores any event arriving
    // before endPress().
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        secondaryGesture = true;
        if (forwardRightClick) {
            if (linked1 != nullptr && controlLinkContains(linked1, point))
                linked1->mouseDown(point, modifiers);
            else if (linked2 != nullptr && controlLinkContains(linked2, point))
                linked2->mouseDown(point, modifiers);
        } else if (linked1 != nullptr || linked2 != nullptr) {
            openLinkMenu(point);
        }
        endPress();
        return false;
    }
    secondaryGesture = false;
    testSpots(point);
    // A control that refused the press gets none of the gesture's later events.
    const bool accepted1 = linked1 != nullptr && !spotHit2 && linked1->handleMouseDown(point, modifiers);
    const bool accepted2 = linked2 != nullptr && !spotHit1 && linked2->handleMouseDown(point, modifiers);
    // From here the flags also record refusals. If control 1 refuses and control 2 accepts,
    // spotHit2 becomes true and drags and the release go to control 2 alone; if both refuse, both
    // flags are set and neither control is reached.
    spotHit2 = spotHit2 || !accepted1;
    spotHit1 = spotHit1 || !accepted2;
    redraw();
    if (!accepted1 && !accepted2) endPress();
    return accepted1 || accepted2;
}

void AM_View_ControlLink::mouseDrag(int32_t kind, float, float, AM_Point point) {
    if (secondaryGesture) return;
    activityCount = kActivityTicks;
    // Reflects the pointer through the press point: pressed at (100, 50) and now at (100, 40),
    // control 1 sees (100, 60). The positions are absolute, which is why the deltas are not
    // needed.
    const AM_Point mirrored{2 * mouseDownPoint.x - point.x, 2 * mouseDownPoint.y - point.y};
    if (linked1 != nullptr && !spotHit2) linked1->handleMouseDrag(kind, invertFirst ? mirrored : point);
    if (linked2 != nullptr && !spotHit1) linked2->handleMouseDrag(kind, point);
    redraw();
}

void AM_View_ControlLink::mouseUp(AM_Point point) {
    // A last drag at the release point brings both controls to the final position before they see
    // the release. It also restarts the activity count, and returns at once in a secondary
    // gesture, so it must run before that flag is cleared.
    mouseDrag(0, 0, 0, point);
    const bool wasSecondary = secondaryGesture;
    secondaryGesture = false;
    pressed = false;
    if (!wasSecondary) {
        const AM_Point mirrored{2 * mouseDownPoint.x - point.x, 2 * mouseDownPoint.y - point.y};
        // The release is mirrored like the drags; the raw point would put control 1 on the wrong
        // side of the press point.
        if (linked1 != nullptr && !spotHit2) linked1->handleMouseUp(invertFirst ? mirrored : point);
        if (linked2 != nullptr && !spotHit1) linked2->handleMouseUp(point);
    }
    redraw();
}

void AM_View_ControlLink::doubleClick(AM_Point point, uint32_t modifiers) {
    // Tested afresh because the flags may still hold refusals from an earlier press.
    testSpots(point);
    if (linked1 != nullptr && !spotHit2) linked1->handleDoubleClick(point, modifiers);
    if (linked2 != nullptr && !spotHit1) linked2->handleDoubleClick(point, modifiers);
    redraw();
}

void AM_View_ControlLink::mouseWheel(int32_t kind, float delta) {
    activityCount = kActivityTicks;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // The wheel event carries no position, so the last known mouse position decides whether a
    // modulation spot is hit.
    testSpots(services != nullptr ? services->getLastMousePosition() : AM_Point{});
    if (linked1 != nullptr && !spotHit2) linked1->mouseWheel(kind, switchProportionalCtrl ? -delta : delta);
    if (linked2 != nullptr && !spotHit1) linked2->mouseWheel(kind, delta);
    redraw();
}

// Both controls are told wherever the pointer is, and their answers are ignored.
bool AM_View_ControlLink::hoverEnter(AM_Point previous, AM_Point point) {
    if (linked1 != nullptr) linked1->hoverEnter(previous, point);
    if (linked2 != nullptr) linked2->hoverEnter(previous, point);
    return true;
}

void AM_View_ControlLink::hoverLeave() {
    if (linked1 != nullptr) linked1->hoverLeave();
    if (linked2 != nullptr) linked2->hoverLeave();
}

void AM_View_ControlLink::timer() {
    if (activityCount < 1) return;
    // Paints only on the tick that reaches zero: 3, 2, 1, then 0 with a redraw. During a long
    // press the count may run out, but `pressed` keeps the active state shown.
    if (--activityCount == 0) redraw();
}

// ---- Menus

std::vector<ParamInfo*> AM_View_ControlLink::linkedParameters() const {
    std::vector<ParamInfo*> list;
    for (AM_ViewControl* control : {linked1, linked2})
        if (ParamInfo* info = control != nullptr ? controlLinkValueParameter(control) : nullptr)
            list.push_back(info);
    // Swaps only when the second name sorts strictly lower, so equal names keep control order. The
    // comparison is by character code, so "Cutoff" comes before "attack".
    if (list.size() == 2 && std::strcmp(list[1]->longName, list[0]->longName) < 0)
        std::swap(list[0], list[1]);
    return list;
}

bool AM_View_ControlLink::openLinkMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    AM_ControlMenu menu;
    // The list may be empty, for instance when neither linked control is a knob or slider.
    fillMidiLearnMenu(menu, linkedParameters());
    services->showControlMenu(this, point, menu);
    return false;
}

// Asks each control for its own parameters, so unlike linkedParameters() the result is neither
// sorted nor limited to port 0 of knobs and sliders.
void AM_View_ControlLink::collectLearnableParams(std::vector<ParamInfo*>& list) {
    if (linked1 != nullptr) linked1->collectLearnableParams(list);
    if (linked2 != nullptr) linked2->collectLearnableParams(list);
}

void AM_View_ControlLink::lockLinkedKnobs(bool lock) {
    AM_View_Interface* link = bridge();
    for (AM_ViewControl* control : {linked1, linked2}) {
        // The cast also yields null for an empty slot. Sliders are passed over, although their
        // parameters are in the menu's list.
        if (dynamic_cast<AM_View_Knob*>(control) == nullptr) continue;
        const AM_ViewControl_Port* port = control->getPortRecord(0);
        if (port == nullptr || port->parameter == nullptr || link == nullptr) continue;
        link->setParameterLocked(port->parameter, lock);
        control->redraw();
    }
    redraw();
}

bool AM_View_ControlLink::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t command = entry->value & 0xFFFF;
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    // The index must match a submenu stored by the latest buildEditMenu(); that is also how
    // control 1's choice is told from control 2's. With linkMenu2 at 5, the value 327696 splits
    // into index 5 and command 16 and links control 2.
    if (tag == kEditMenuTag && command == AM_View_LinkOffer::kObjectChoice &&
        (index == linkMenu1 || index == linkMenu2)) {
        auto* chosen = static_cast<AM_ViewControl*>(entry->userData);
        const int32_t which = index == linkMenu1 ? 1 : 2;
        if (chosen != nullptr && setLinkedControl(which, chosen))
            AM_STD::debugPrintf(which == 1 ? "linked control 1: %s" : "linked control 2: %s",
                                chosen->getName());
        return true;
    }
    if (tag != kEditMenuTag && command == kCommandLock) {
        // The item acts as a toggle: a checked entry unlocks, an unchecked one locks.
        lockLinkedKnobs((entry->flags & kMenuChecked) == 0);
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, tag, c, entry);
}

void AM_View_ControlLink::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope menu(*this, point, open);
    AM_ViewControlHost* host = menu.host();
    if (host == nullptr) return;
    linkMenu1 = host->addSubMenu(0, "Linked Control 1", this, true);
    // The offer lives on the stack, so a receiver may use it only during sendMessage() and must
    // not keep the pointer.
    AM_View_LinkOffer first{this, linkMenu1, linked1};
    sendMessage(2048, kMessageLinkOffer, linkMenu1, &first);
    linkMenu2 = host->addSubMenu(0, "Linked Control 2", this, true);
    AM_View_LinkOffer second{this, linkMenu2, linked2};
    sendMessage(2048, kMessageLinkOffer, linkMenu2, &second);
}

// ---- Painting and setup lines

void AM_View_ControlLink::draw(AM_Context* context) {
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, getBounds(), 1.0f);
    if (AM_Graphic* active = getGraphic(1); active != nullptr && isActiveShown())
        active->drawPlain(*context, getBounds(), 1.0f);
}

int32_t AM_View_ControlLink::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // The link's entries follow the base's, so `list` needs room for three more than the base
    // writes. They hold the addresses of the members themselves.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::boolean, "isMidiLearnable", nullptr, &midiLearnable, 0, 1, 1, 1, 0};
    own[1] = {
        PropertyType::boolean, "switchProportionalCtrl", nullptr, &switchProportionalCtrl, 0, 1, 0, 1, 0};
    own[2] = {PropertyType::boolean, "forwardRightClick", nullptr, &forwardRightClick, 0, 1, 0, 1, 0};
    return count + 3;
}

void AM_View_ControlLink::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    if (linked1 != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='linkedControl1' id='1' value='%s'", getName(),
                     linked1->getName());
    if (linked2 != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='linkedControl2' id='1' value='%s'", getName(),
                     linked2->getName());
    // Only the off state is written, since the member starts as true and setProperty() reacts to
    // "no" alone.
    if (!midiLearnable)
        std::fprintf(file, "\nPROPERTY control='%s' name='isMidiLearnable' id='1' value='no'", getName());
}

void AM_View_ControlLink::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    if (AM_ViewSetupWords::is(name, "isMidiLearnable")) {
        // Any text other than "no" leaves the setting unchanged.
        if (std::strcmp(text, "no") == 0) midiLearnable = false;
        return;
    }
    const int32_t which = AM_ViewSetupWords::is(name, "linkedControl1")   ? 1
                          : AM_ViewSetupWords::is(name, "linkedControl2") ? 2
                                                                          : 0;
    if (which == 0) return;
    (which == 1 ? linkedName1 : linkedName2) = text;
    // The name is stored before the lookup so that resolveNames() can use it if the control does
    // not exist yet.
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    auto* found =
        root != nullptr ? dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, text)) : nullptr;
    if (found == nullptr) {
        // It may come later in the setup: looked up again once the setup has been read.
        std::printf("WOOOPS... %s wants linkedControl%d %s, but it doesn't exist...\n", getName(), which,
                    text);
        return;
    }
    // On success the stored name is replaced by the control's own; if the name belongs to a link,
    // the call is refused and the text stays.
    setLinkedControl(which, found);
}
