/*
 * Edits a step envelope whose record holds levels, shape, curve and ratchet for each step, with a
 * second control of the same type able to act as a magnifier for one group of steps. Reading and
 * drawing go through recordInUse, which in a linked magnifier points into the shown envelope, so
 * both sides work on the same data. A press picks a handle or tool and stores a start value;
 * mouseDrag turns the distance from the press into a new value, and sendRecord passes the record
 * on through the owner's port. An undo step has to be opened before the record is changed. Three
 * listener ports mirror the selected step's shape and can set it. Links must be undone before a
 * control goes, because each side holds a pointer to the other.
 */
#include "AM_View/envelopes/AM_View_SegmentEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"

using AM_ViewInput::kSecondary;
using AM_ViewInput::kShift;

namespace {

constexpr int32_t kSegmentEnvelopeRecordTypes[] = {4};
constexpr int32_t kSegmentEnvelopeListenerTypes[] = {0};
const AM_ViewControl_PortDescription kSegmentEnvelopePorts[] = {
    {0, "Envelope", 1, kSegmentEnvelopeRecordTypes}};
// The position of a listener is the shape number it stands for: updateListeners compares the two
// directly.
const AM_ViewControl_PortDescription kSegmentEnvelopeListeners[] = {
    {0, "Saw Shape", 1, kSegmentEnvelopeListenerTypes},
    {1, "Square Shape", 1, kSegmentEnvelopeListenerTypes},
    {2, "Triangle Shape", 1, kSegmentEnvelopeListenerTypes}};
const AM_Name32 kSegmentEnvelopeColourNames[] = {"Background",   "Border", "SeglineLeft",
                                                 "SeglineRight", "Line",   "LineSelected",
                                                 "Fill",         "Tool",   "ToolSelected"};
const AM_Name32 kSegmentEnvelopeGraphicNames[] = {"Background"};
// The position in this list is the value of usageProfile.
const AM_Name32 kSegmentEnvelopeProfileNames[] = {"select only", "level+select", "hover tools",
                                                  "mouse all",   "mouse+menu",   ""};
// Indexed by shape number, so the order has to match the listeners above.
const char* const kSegmentEnvelopeShapeTitles[] = {"Saw", "Square", "Triangle"};
// Extends the level handles' hit band below the handle.
constexpr float kSegmentEnvelopeHandleSlack = 8;
// A shape drag's value: shape * 20 + 10 pixels, so that 20 pixels change the shape by one.
constexpr float kSegmentEnvelopeShapePixels = 20;

// The edges count as inside, so two neighbouring rectangles both contain their shared edge and the
// one tested first wins.
bool segmentEnvelopeContains(const AM_Rect& r, AM_Point p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// Also turns away -1, which stepAt returns for a position outside the steps.
bool validStep(int32_t step) {
    return step >= 0 && step < SegmentEnvelopeRecord::kSteps;
}

} // namespace

AM_View_SegmentEnvelope::AM_View_SegmentEnvelope(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds), record(AM_SegmentShape::makeDefault()), paths(kSteps) {
    setNumberedName("SegmentEnvelope");
    setup({.numPorts = 1,
           .ports = kSegmentEnvelopePorts,
           .numListenerPorts = 3,
           .listenerPorts = kSegmentEnvelopeListeners,
           .numColours = static_cast<int32_t>(std::size(kSegmentEnvelopeColourNames)),
           .colourNames = kSegmentEnvelopeColourNames,
           .numGraphics = 1,
           .graphicNames = kSegmentEnvelopeGraphicNames});
    applyUsageProfile();
}

// Leaves the other side of a link without a pointer to this control or its record.
AM_View_SegmentEnvelope::~AM_View_SegmentEnvelope() {
    unlink();
}

// The bounds are dereferenced at once and must not be null.
AM_ViewControl* AM_View_SegmentEnvelope::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_SegmentEnvelope(host, *bounds);
}

// The base class fills its rows first and these follow. The returned count has to match the rows
// written: ten from the base would put these at 10 to 15 and return 16.
int32_t AM_View_SegmentEnvelope::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {
        PropertyType::integer, "usage profile", kSegmentEnvelopeProfileNames, &usageProfile, 0, 4, 2, 1, 0};
    own[1] = {PropertyType::floatValue, "handle width", nullptr, &handleWidth, 8, 100, 20, 1, 0};
    own[2] = {PropertyType::floatValue, "handle height", nullptr, &handleHeight, 4, 100, 10, 1, 0};
    own[3] = {PropertyType::floatValue, "tool size", nullptr, &toolSize, 10, 100, 80, 1, 0};
    own[4] = {PropertyType::floatValue, "magnify inset", nullptr, &magnifyInset, 0, 200, 40, 1, 0};
    own[5] = {PropertyType::floatValue, "hexagonClip", nullptr, &hexagonClip, 0, 50, 0, 0.1f, 0};
    return count + 6;
}

// Turns the profile number into separate flags, which the mouse code tests instead of the number.
// For instance kMouseAll ratchets by right drag and changes the shape by wheel, while kMouseMenu
// opens a menu by right click and ratchets by wheel. It has to run again whenever usageProfile
// changes.
void AM_View_SegmentEnvelope::applyUsageProfile() {
    const int32_t p = std::clamp(usageProfile, 0, 4);
    profile = {};
    profile.hoverHighlight = p <= kLevelSelect;
    profile.levelHandles = p >= kLevelSelect;
    profile.tools = p == kHoverTools;
    profile.levelsFollowMouse = p == kLevelSelect || p == kHoverTools;
    profile.pressDragsCurve = p >= kMouseAll;
    profile.rightClickMenu = p == kMouseMenu;
    profile.wheelRatchet = p == kMouseMenu;
    profile.rightDragRatchet = p == kMouseAll;
    profile.wheelShape = p == kMouseAll;
    // A profile with a wheel makes it a gesture of its own, which the view manager ends (and its undo step).
    setWheelEnabled(profile.wheelShape || profile.wheelRatchet);
}

// ---- The record and its link

bool AM_View_SegmentEnvelope::portConnected() const {
    // The cast is needed because getPortRecord is not callable on a const object; the port is only
    // read here.
    const AM_ViewControl_Port* port = const_cast<AM_View_SegmentEnvelope*>(this)->getPortRecord(0);
    return port != nullptr && port->parameter != nullptr;
}

// A magnifier has no say over the record it shows: undo and sending go through the control that
// owns it.
AM_View_SegmentEnvelope* AM_View_SegmentEnvelope::recordOwner() {
    return magnifiedFrom != nullptr ? magnifiedFrom : this;
}

void AM_View_SegmentEnvelope::connectParameterPort(int32_t port, ParamInfo* info) {
    // Must come first, since portConnected looks at the parameter that this call attaches.
    AM_ViewControl::connectParameterPort(port, info);
    AM_View_Interface* link = bridge();
    if (port != 0 || !portConnected() || link == nullptr) return;
    // An edit of the default record would replace the engine's: its record is shown from now on.
    if (const void* block = link->getParameterRecord(getPortRecord(0)->parameter->ParamID))
        setParameterValue(0, static_cast<const float*>(block));
}

// The float pointer stands for the start of the whole record and not for an array of values. In a
// magnifier it is the shown envelope's record.
float* AM_View_SegmentEnvelope::getValuePointer(int32_t port) {
    return port == 0 ? reinterpret_cast<float*>(recordInUse) : nullptr;
}

void AM_View_SegmentEnvelope::setParameterValue(int32_t port, const float* value) {
    const AM_ViewControl_Port* connected = getPortRecord(port);
    // A value that already points at the record in use needs no copy onto itself.
    if (port == 0 && value != nullptr && static_cast<const void*>(value) != recordInUse &&
        connected != nullptr && connected->parameter != nullptr) {
        const float declared = connected->parameter->maxValue;
        // The parameter's maximum serves as the record's size in bytes. A size that is not finite
        // or is below 1 gives 0 bytes. The cap at 1e9 comes before the conversion because a float
        // too large for the integer type has no defined result; the record's own size then limits
        // the rest.
        const std::size_t bytes =
            std::isfinite(declared) && declared >= 1
                ? std::min(static_cast<std::size_t>(std::min(declared, 1e9f)), sizeof(SegmentEnvelopeRecord))
                : 0;
        AM_SegmentShape::takeUntrusted(*recordInUse, value, bytes);
    }
    AM_ViewControl::setParameterValue(port, value);
    redrawAll();
    // The new record may give the selected step another shape.
    updateListeners();
}

// The undo step names the owner and its parameter, so an edit made in a magnifier is undone on the
// envelope it belongs to. Without services or a connected port nothing is opened.
void AM_View_SegmentEnvelope::beginRecordUndo() {
    AM_View_SegmentEnvelope* owner = recordOwner();
    const AM_ViewControl_Port* port = owner->getPortRecord(0);
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services != nullptr && port != nullptr && port->parameter != nullptr)
        services->beginParameterUndo(owner, "Change Parameter", port->parameter);
}

// A magnifier edits the record of the envelope it shows, and that envelope's port sends it.
void AM_View_SegmentEnvelope::sendRecord() {
    AM_View_SegmentEnvelope* owner = recordOwner();
    const AM_ViewControl_Port* port = owner->getPortRecord(0);
    // Without a parameter the edit stays in the record and is not passed on.
    if (port == nullptr || port->parameter == nullptr) return;
    // The bridge hands on as many bytes as the parameter declares: more than the record holds are refused.
    if (!(port->parameter->maxValue <= static_cast<float>(sizeof(SegmentEnvelopeRecord)))) {
        // A size that is not a number ends up here too, because the condition is a negated
        // comparison.
        AM_STD::debugPrintf("AM_View_SegmentEnvelope: %s declares %.0f bytes, the record has %d",
                            port->parameter->longName, static_cast<double>(port->parameter->maxValue),
                            static_cast<int32_t>(sizeof(SegmentEnvelopeRecord)));
        return;
    }
    owner->setValueFromUser(0, reinterpret_cast<const float*>(owner->recordInUse));
}

// Both sides of a link draw the same record, so a change in one has to repaint the other.
void AM_View_SegmentEnvelope::redrawAll() {
    redraw();
    if (magnifiedFrom != nullptr) magnifiedFrom->redraw();
    if (magnifier != nullptr) magnifier->redraw();
}

// Makes the given control show this one's record. It refuses null, itself and any chain: a
// magnifier can't have a magnifier, and a control that has one can't become one. So recordInUse
// needs to be followed for a single step.
bool AM_View_SegmentEnvelope::linkMagnifier(AM_View_SegmentEnvelope* control) {
    if (control == nullptr || control == this || magnifiedFrom != nullptr || control->magnifier != nullptr)
        return false;
    // Old partners are released first, as otherwise they would keep pointers to a link that no
    // longer exists. Linking the same pair again passes both tests and just refreshes the state.
    if (magnifier != nullptr && magnifier != control) magnifier->unlink();
    if (control->magnifiedFrom != nullptr && control->magnifiedFrom != this) control->unlink();
    magnifier = control;
    control->magnifiedFrom = this;
    control->recordInUse = &record;
    control->magnifyStep = magnifyStep;
    control->selectedSegment = magnifyStep;
    // A step below 0 means none is picked, and setMagnifyStep would reject it.
    if (magnifyStep >= 0) setMagnifyStep(control, magnifyStep);
    control->redraw();
    return true;
}

// Either side of a link that goes, or is replaced, leaves the other with its own record and no link.
void AM_View_SegmentEnvelope::unlink() {
    if (magnifier != nullptr) {
        magnifier->magnifiedFrom = nullptr;
        // Puts the magnifier back on its own record; this one may be about to be destroyed.
        magnifier->recordInUse = &magnifier->record;
        magnifier->magnifyStep = -1;
        // With the whole editor closing there is nothing left to repaint.
        if (AM_ViewControlHost* host = getControlHost(); host == nullptr || !host->isClosing())
            magnifier->redraw();
        magnifier = nullptr;
    }
    // The same from the other side: this control is the magnifier and returns to its own record
    // with no step picked.
    if (magnifiedFrom != nullptr) {
        magnifiedFrom->magnifier = nullptr;
        magnifiedFrom = nullptr;
        recordInUse = &record;
        magnifyStep = -1;
    }
}

// Acts on the control passed in and not on this one: an envelope passes its magnifier, while a
// magnifier passes itself. Steps out of range and unlinked controls are ignored.
void AM_View_SegmentEnvelope::setMagnifyStep(AM_View_SegmentEnvelope* magnifierControl, int32_t step) {
    AM_STD::debugPrintf("AM_View_SegmentEnvelope::setMagnifyStep %d", step);
    if (magnifierControl == nullptr || !validStep(step)) return;
    AM_View_SegmentEnvelope* shown = magnifierControl->magnifiedFrom;
    if (shown == nullptr) return;
    magnifierControl->recordInUse = &shown->record;
    magnifierControl->magnifyStep = step;
    magnifierControl->selectedSegment = step;
    magnifierControl->isDisplayed();
    magnifierControl->redraw();
    // Both sides have listeners of their own that follow the selected step.
    magnifierControl->updateListeners();
    shown->updateListeners();
}

void AM_View_SegmentEnvelope::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr || magnifier == nullptr) return;
    // The link is saved by the control's name, which setProperty looks up again from the root.
    std::fprintf(file, "\nPROPERTY control='%s' name='magnifier' id='%d' value='%s'", getName(), 0,
                 magnifier->getName());
}

void AM_View_SegmentEnvelope::setProperty(const char* name, int32_t id, const char* text) {
    if (name == nullptr || std::strcmp(name, "magnifier") != 0) {
        // The base class stores the value first, so that the flags are then worked out from the
        // new profile.
        AM_ViewControl::setProperty(name, id, text);
        if (name != nullptr && std::strcmp(name, "usage profile") == 0) applyUsageProfile();
        return;
    }
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    if (root == nullptr || text == nullptr) return;
    // A name that belongs to another type of control gives a null pointer here, which
    // linkMagnifier refuses.
    linkMagnifier(dynamic_cast<AM_View_SegmentEnvelope*>(AM_GuiObject::findByName(root, text)));
}

// ---- Listeners

void AM_View_SegmentEnvelope::updateListeners() {
    // Setting a listener can call back into listenerValueChanged; the flag makes that call return
    // instead of editing the record again.
    updatingListeners = true;
    const SegmentEnvelopeRecord& r = *recordInUse;
    for (int32_t i = 0; i < getNumListenerPorts(); ++i) {
        AM_ViewControl_Port* provider = getListener(i);
        if (provider == nullptr || provider->owner == nullptr || provider->description == nullptr) continue;
        // At most one listener is on: shape 1 gives 0, 1, 0. With no step selected each gets 0.
        const float on = validStep(selectedSegment) && r.shape[selectedSegment] == i ? 1.0f : 0.0f;
        provider->owner->setParameterValue(provider->description->index, &on);
    }
    updatingListeners = false;
}

// A listener switched on sets the selected step's shape as one undo step. One switched off changes
// nothing, but the refresh at the end turns the current shape's listener on again, so the three
// behave like radio buttons.
void AM_View_SegmentEnvelope::listenerValueChanged(int32_t index, const float* value) {
    if (updatingListeners || value == nullptr || index < 0 || index > 2) return;
    if (*value != 0 && !validStep(selectedSegment)) {
        AM_STD::debugPrint("AM_View_SegmentEnvelope::listenerValueChanged but selectedSegment is -1");
    } else if (*value != 0) {
        beginRecordUndo();
        setShape(selectedSegment, index);
        if (AM_ViewControlHost* host = getControlHost()) host->endUndo();
    }
    updateListeners();
}

// Stores the shape unchecked and sends it. Callers open and close the undo step and pass a shape
// from 0 to 2.
void AM_View_SegmentEnvelope::setShape(int32_t step, int32_t shape) {
    if (!validStep(step)) return;
    recordInUse->shape[step] = shape;
    sendRecord();
    redrawAll();
}

// ---- Geometry

// A step's width and the x of step 0: 32 steps across the bounds, or in a magnifier one group between two
// margins of m.
void AM_View_SegmentEnvelope::stepGeometry(float& sw, float& ox) const {
    const AM_Rect& b = getBounds();
    sw = b.width / kSteps;
    ox = b.x;
    // No step is picked, so the whole envelope is spread over the bounds: at a width of 320 a step
    // is 10 wide.
    if (magnifyStep < 0) return;
    // Limiting the margin to one undivided step width keeps the step at no less than half of that,
    // however large the inset is set.
    const float m = std::min(b.width / kGroup, magnifyInset);
    sw = b.width / kGroup - m / 2;
    // The integer division finds the group of the magnified step. The origin moves left by the
    // steps before that group, so its first step starts at the margin while step numbers stay
    // absolute.
    ox = b.x + m - static_cast<float>(kGroup * (magnifyStep / kGroup)) * sw;
}

// Expects the first step of a segment and returns its rectangle over the full height, up to the
// next active step or the end of the group. A group's first step begins a segment even when it is
// inactive.
AM_Rect AM_View_SegmentEnvelope::segmentRect(int32_t step) const {
    if (!validStep(step)) return {};
    const SegmentEnvelopeRecord& r = *recordInUse;
    if (step % kGroup != 0 && r.active[step] == 0)
        AM_STD::debugPrintf("!Envelope->segmentActive( inSegment ) %d", step);
    float sw = 0;
    float ox = 0;
    stepGeometry(sw, ox);
    // With step 4 active, 5 and 6 inactive and 7 active, n becomes 3 if no group ends between
    // them.
    int32_t n = 1;
    while ((step + n) % kGroup != 0 && r.active[step + n] == 0)
        ++n;
    const AM_Rect& b = getBounds();
    return {ox + static_cast<float>(step) * sw, b.y, static_cast<float>(n) * sw, b.height};
}

// Returns the segment's first step and not the step under the pointer: with steps 0 and 2 active,
// a point over step 3 gives 2. It gives -1 outside. With xOnly the height is ignored, so a drag
// may leave the control vertically and still find its step.
int32_t AM_View_SegmentEnvelope::stepAt(AM_Point point, bool xOnly) const {
    const AM_Rect& b = getBounds();
    const SegmentEnvelopeRecord& r = *recordInUse;
    float sw = 0;
    float ox = 0;
    stepGeometry(sw, ox);
    int32_t start = 0;
    for (int32_t i = 0; i < kSteps; ++i) {
        if (r.active[i] != 0) start = i;
        const float x = ox + static_cast<float>(i) * sw;
        if (xOnly ? point.x >= x && point.x < x + sw : segmentEnvelopeContains({x, b.y, sw, b.height}, point))
            return start;
    }
    return -1;
}

// Stacks the three tools with equal gaps above, between and below. A segment 300 high with tools
// of 80 leaves (300 - 240) / 4 = 15, so they start at 15, 110 and 205.
AM_Rect AM_View_SegmentEnvelope::toolBox(const AM_Rect& s, int32_t which) const {
    const float t = toolSize;
    const float g = (s.height - 3 * t) / 4;
    const float x = toolsCentred ? s.x + (s.width - t) / 2 : s.x;
    return {x, s.y + g + static_cast<float>(which) * (g + t), t, t};
}

// Level handles are tried before tools, and the start handle before the end handle, so in a
// segment too narrow for both the start wins where they overlap.
int32_t AM_View_SegmentEnvelope::hitHandle(AM_Point point, int32_t step) const {
    if (!validStep(step)) return kNoHandle;
    const AM_Rect s = segmentRect(step);
    if (!segmentEnvelopeContains(s, point)) return kNoHandle;
    const SegmentEnvelopeRecord& r = *recordInUse;
    if (profile.levelHandles) {
        const auto band = [&](float level) {
            // Level 1 puts the handle at the top and level 0 at the bottom. The band reaches 4
            // pixels beyond the handle on both sides: in a height of 110 with a handle of 10,
            // level 0.5 draws it at 50 to 60 and catches 46 to 64.
            const float l = (1 - level) * (s.height - handleHeight) + s.y - 4;
            return point.y >= l && point.y <= l + handleHeight + kSegmentEnvelopeHandleSlack;
        };
        if (point.x <= s.x + handleWidth && band(r.startLevel[step])) return kStartHandle;
        if (point.x >= s.x + s.width - handleWidth && band(r.endLevel[step])) return kEndHandle;
    }
    // The tool modes must follow kShapeTool in the order in which the boxes are stacked.
    if (profile.tools)
        for (int32_t which = 0; which < 3; ++which)
            if (segmentEnvelopeContains(toolBox(s, which), point)) return kShapeTool + which;
    return kNoHandle;
}

// ---- Mouse

bool AM_View_SegmentEnvelope::hoverEnter(AM_Point, AM_Point point) {
    // The property list hands out a pointer to usageProfile, so the number can change without
    // setProperty; the flags are brought up to date before they are used.
    applyUsageProfile();
    hoverAt(point);
    return true;
}

void AM_View_SegmentEnvelope::hoverMove(AM_Point, AM_Point point) {
    hoverAt(point);
}

void AM_View_SegmentEnvelope::hoverLeave() {
    hoveredStep = -1;
    redraw();
}

void AM_View_SegmentEnvelope::hoverAt(AM_Point point) {
    const int32_t step = stepAt(point, false);
    const int32_t handle = profile.levelHandles || profile.tools ? hitHandle(point, step) : hoveredHandle;
    // Mouse moves come often, so the control is repainted only when the step or handle under the
    // pointer changes.
    if (step == hoveredStep && handle == hoveredHandle) return;
    hoveredStep = step;
    hoveredHandle = handle;
    redraw();
}

// Decides what the press drags, stores the start value and returns true when a drag should follow.
// The start values are kept in pixels, so that mouseDrag can add the distance moved and scale the
// sum once.
bool AM_View_SegmentEnvelope::mouseDown(AM_Point point, uint32_t modifiers) {
    hoveredStep = -1;
    clickPoint = point;
    dragMode = kNoHandle;
    const int32_t a = stepAt(point, false);
    // In a magnifier, a press on another step only picks that step, on both sides of the link.
    // Editing it takes a second press.
    if (magnifiedFrom != nullptr && a != magnifyStep) {
        if (validStep(a)) {
            setMagnifyStep(this, a);
            magnifiedFrom->selectedSegment = a;
            magnifiedFrom->redraw();
        }
        return false;
    }
    dragStep = a;
    dragMode = hitHandle(point, a);
    if ((modifiers & kSecondary) != 0) {
        if (profile.rightDragRatchet) {
            // The right button overrides whatever handle or tool was hit.
            dragMode = kRatchetTool;
        } else {
            if (profile.rightClickMenu && validStep(a)) openShapeMenu(point, a);
            return false;
        }
    }
    if (dragMode == kNoHandle && profile.pressDragsCurve) dragMode = kCurveTool;
    const float h = getBounds().height;
    const SegmentEnvelopeRecord& r = *recordInUse;
    // Keeps the index usable when the press hit no step; the cases that edit a step turn back
    // before reading with it.
    const auto i = static_cast<std::size_t>(std::max(a, 0));
    switch (dragMode) {
    case kNoHandle:
        // Without a magnifier, a press that hit nothing has no use.
        if (magnifier == nullptr) return false;
        dragMode = kPickMagnified;
        dragFollowsMouse = true;
        // Picks the step at once, so a click without movement works too.
        mouseDrag(0, 0, 0, point);
        break;
    case kStartHandle:
    case kEndHandle:
        if (!validStep(a)) return false;
        // A level of 0.5 in a height of 200 gives 100; moving up by 40 makes it 140 / 200 = 0.7.
        dragStartValue = (dragMode == kStartHandle ? r.startLevel[i] : r.endLevel[i]) * h;
        dragFollowsMouse = profile.levelsFollowMouse;
        beginRecordUndo();
        break;
    default:
        if (!validStep(a)) return false;
        // The added 10 starts the drag in the middle of a shape's 20 pixels: shape 1 starts at 30,
        // and 10 pixels up reach shape 2.
        if (dragMode == kShapeTool)
            dragStartValue = static_cast<float>(r.shape[i]) * kSegmentEnvelopeShapePixels + 10;
        if (dragMode == kCurveTool) {
            dragStartValue = r.curve[i] * h;
            // Fixed at the press, so the direction doesn't flip during the drag. On a rising
            // segment an upward drag lowers the curve value.
            curveDragInverted = r.endLevel[i] > r.startLevel[i];
        }
        if (dragMode == kRatchetTool) dragStartValue = r.ratchet[i] * h;
        dragFollowsMouse = toolsFollowMouse;
        // One undo step covers the whole drag.
        beginRecordUndo();
        break;
    }
    hoveredStep = -1;
    redrawAll();
    return true;
}

// Works from the press position rather than from the last event, so moving beyond a limit and back
// returns to the same value. When the drag follows the mouse, the same value is written to each
// step the pointer crosses.
void AM_View_SegmentEnvelope::mouseDrag(int32_t, float, float, AM_Point point) {
    const int32_t i = dragFollowsMouse ? stepAt(point, true) : dragStep;
    if (!validStep(i)) return;
    const float h = getBounds().height;
    // Guards the division below; written this way it also stops a height that is not a number.
    if (!(h > 0)) return;
    const float moved = clickPoint.y - point.y;
    const float v = (dragStartValue + moved) / h;
    const float lv = std::clamp(v, 0.0f, 1.0f);
    SegmentEnvelopeRecord& r = *recordInUse;
    switch (dragMode) {
    case kStartHandle:
        r.startLevel[i] = lv;
        break;
    case kEndHandle:
        r.endLevel[i] = lv;
        break;
    // The limit of 2.999 makes the cut to an integer give 2 at most. From shape 0 the drag starts
    // at 10, so 25 pixels up give 35 / 20 = 1.75, which is shape 1.
    case kShapeTool:
        // The start value is in pixels of 20 per shape, not in heights.
        r.shape[i] = static_cast<int32_t>(
            std::clamp((dragStartValue + moved) / kSegmentEnvelopeShapePixels, 0.0f, 2.999f));
        updateListeners();
        break;
    case kCurveTool:
        r.curve[i] = std::clamp(curveDragInverted ? (dragStartValue - moved) / h : v, -1.0f, 1.0f);
        break;
    case kRatchetTool:
        // The ratchet runs from 1 to 4, so a drag over the full height changes it by 1.
        r.ratchet[i] = std::clamp(v, 1.0f, 4.0f);
        AM_STD::debugPrintf("ratchet: %f", static_cast<double>(r.ratchet[i]));
        break;
    case kPickMagnified:
        if (magnifier == nullptr) return;
        // Only the selection changes, so this case returns before the record is sent.
        selectedSegment = i;
        hoveredStep = -1;
        setMagnifyStep(magnifier, i);
        updateListeners();
        redraw();
        return;
    default:
        return;
    }
    sendRecord();
    redrawAll();
}

void AM_View_SegmentEnvelope::mouseUp(AM_Point point) {
    // Takes in the release position, which may differ from the last drag. With no mode set it
    // changes nothing.
    mouseDrag(0, 0, 0, point);
    dragMode = kNoHandle;
}

// In a magnifier it straightens the curve of the magnified step, or picks another step. Elsewhere
// it exchanges the segment's start and end levels, which reverses its direction.
void AM_View_SegmentEnvelope::doubleClick(AM_Point point, uint32_t) {
    const int32_t i = stepAt(point, false);
    if (magnifiedFrom != nullptr && i != magnifyStep) {
        if (validStep(i)) setMagnifyStep(this, i);
        return;
    }
    if (!validStep(i)) return;
    beginRecordUndo();
    SegmentEnvelopeRecord& r = *recordInUse;
    if (magnifiedFrom != nullptr)
        r.curve[i] = 0;
    else
        std::swap(r.startLevel[i], r.endLevel[i]);
    sendRecord();
    if (AM_ViewControlHost* host = getControlHost()) host->endUndo();
    redrawAll();
}

// Each wheel event changes the step under the pointer by one notch, whatever the size of delta. An
// envelope without a connected port is left alone.
void AM_View_SegmentEnvelope::mouseWheel(int32_t kind, float delta) {
    if ((!profile.wheelShape && !profile.wheelRatchet) || !recordOwner()->portConnected()) return;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    // The first event of a gesture opens the undo step and marks it as held, so the following
    // events join it instead of opening one each.
    if (!services->isUndoHeld()) {
        beginRecordUndo();
        services->setUndoHeld(true);
    }
    // The event carries no position, so the last known one is used.
    const int32_t i = stepAt(services->getLastMousePosition(), false);
    if (!validStep(i)) return;
    const int32_t d = delta > 0 ? 1 : -1;
    SegmentEnvelopeRecord& r = *recordInUse;
    if (profile.wheelShape) {
        // The remainder of a negative number is negative in C++, hence the added 3: from shape 0
        // one step down gives -1, then 2.
        r.shape[i] = ((r.shape[i] + d) % 3 + 3) % 3;
        sendRecord();
        redrawAll();
        updateListeners();
    }
    if (profile.wheelRatchet) {
        // Shift makes the ratchet ten times finer; the key bits arrive in the kind argument.
        const float step = (static_cast<uint32_t>(kind) & kShift) != 0 ? 0.01f : 0.1f;
        r.ratchet[i] = std::clamp(r.ratchet[i] + static_cast<float>(d) * step, 1.0f, 4.0f);
        sendRecord();
        redrawAll();
    }
}

// ---- Menus

void AM_View_SegmentEnvelope::openShapeMenu(AM_Point point, int32_t step) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    // Remembered for performMenuCommand, as the menu entry itself carries the shape but not the
    // step.
    dragStep = step;
    host->beginMenu(0, point, 0);
    // The shapes are numbered from 1 in the command, so an index of 0 matches none of them.
    for (int32_t s = 0; s < 3; ++s)
        host->addMenuItem(0, ((s + 1) << 16) | kMenuTag, kSegmentEnvelopeShapeTitles[s], this,
                          recordInUse->shape[step] == s ? kMenuCheckable | kMenuChecked : 0, nullptr);
    host->showPopupMenu(0, 0);
}

void AM_View_SegmentEnvelope::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    AM_ViewControl* root = host->getRootControl();
    // A magnifier gets no such submenu, because linkMagnifier would refuse to give it a magnifier
    // of its own.
    if (magnifiedFrom == nullptr && root != nullptr) {
        std::vector<AM_ViewControl*> found;
        root->findControlsOfType(getTypeName(), found);
        const int32_t submenu = host->addSubMenu(0, "Magnified View", this, false);
        int32_t listed = 0;
        for (AM_ViewControl* other : found) {
            // Leaves out this control and those already disposed of, which are still found in the
            // tree.
            if (other == this || (other->getEditFlags() & kEditDisposed) != 0) continue;
            // The user data is the control itself, so equal names don't matter when the item is
            // chosen.
            host->addMenuItem(submenu, (submenu << 16) + kMagnifierMenuTag, other->getName(), this,
                              kMenuCheckable | (other == magnifier ? kMenuChecked : 0u) | kMenuCopyText,
                              other);
            ++listed;
        }
        AM_STD::debugPrintf("Palette_MenuMaker visitied %d controls, found %d Palettes",
                            static_cast<int32_t>(found.size()), listed);
    }
}

bool AM_View_SegmentEnvelope::performMenuCommand(int32_t a, int32_t context, int32_t c,
                                                 const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t tag = entry->value & 0xFFFF;
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    // The magnifier items come from the edit menu and the shape items from the popup with context
    // 0, so both context and tag are compared before a command is taken as this control's own.
    if (context == kEditMenuTag && tag == kMagnifierMenuTag) {
        // The item names a control as it was when the menu opened: only one still in the tree is linked.
        AM_ViewControlHost* host = getControlHost();
        AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
        std::vector<AM_ViewControl*> found;
        if (root != nullptr) root->findControlsOfType(getTypeName(), found);
        for (AM_ViewControl* other : found)
            if (other == entry->userData) linkMagnifier(dynamic_cast<AM_View_SegmentEnvelope*>(other));
        return true;
    }
    if (context != 0 || tag != kMenuTag) return AM_ViewControl::performMenuCommand(a, context, c, entry);
    // Undoes the shift by one from openShapeMenu: index 1 sets shape 0 and index 3 sets shape 2.
    if (index >= 1 && index <= 3 && validStep(dragStep)) {
        beginRecordUndo();
        setShape(dragStep, index - 1);
        // Needed here because setShape repaints but doesn't tell the listeners.
        updateListeners();
        if (AM_ViewControlHost* host = getControlHost()) host->endUndo();
    }
    return true;
}
