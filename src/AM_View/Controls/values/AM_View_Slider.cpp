/*
 * Runs a straight slider: it maps presses, drags, wheel steps and menu choices to one parameter's
 * value and draws that value as handle, graphic or bar. User edits go through setUserValue to
 * setValueFromUser, which limits them, picks the layer of the attached panes and hands them to the
 * base; values from elsewhere arrive in setParameterValue and are held off while the user drags.
 * mouseDown chooses the drag mode that mouseDrag then reads, and mouseUp ends the gesture and
 * adopts the engine's value. The modulation spot gets the first chance at a press, wheel step or
 * double click. An optional feedback parameter is polled by the timer, and an optional snapping
 * parameter supplies markers.
 */
#include "AM_View/Controls/values/AM_View_Slider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/Controls/values/AM_View_ValueTexts.h"
#include "AM_View/Controls/values/links/AM_View_ControlLink.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"

using AM_ViewSetupWords::is;

using AM_ViewInput::kControl;
using AM_ViewInput::kParamFlagNoHoverValue;
using AM_ViewInput::kSecondary;
using AM_ViewInput::kShift;

namespace {

constexpr int32_t kSliderValueTypes[] = {1, 2, 0};
constexpr int32_t kFeedbackTypes[] = {3};
constexpr int32_t kSnappingTypes[] = {4};
const AM_ViewControl_PortDescription kSliderPorts[] = {{0, "Slider Value", 3, kSliderValueTypes},
                                                       {1, "Feedback", 1, kFeedbackTypes},
                                                       {2, "Snapping", 1, kSnappingTypes}};
const AM_Name32 kSliderColourNames[] = {"Background", "Border", "Value"};
const AM_Name32 kSliderGraphicNames[] = {"SliderBackground", "SliderValue", "SliderHandle"};
// Both enums index the name tables above, so names and values must stay in the same order.
enum SliderColour : int32_t { kSliderBackgroundColour, kSliderBorderColour, kSliderValueColour };
enum SliderGraphic : int32_t { kSliderBackground, kSliderValue, kSliderHandle };
constexpr int32_t kSliderPortValue = 0;
constexpr int32_t kPortFeedback = 1;
constexpr int32_t kPortSnapping = 2;
constexpr uint32_t kAlt = 8;
// The low 16 bits of this slider's own menu values; the high 16 bits carry an index.
// performMenuCommand takes the two apart again.
constexpr int32_t kOwnTag = 5;
constexpr uint32_t kInsetFrame = 0xff880044u;

// A mode's place in this table is the number kept in iterativeMode: 0, 1 or 2.
const AM_Name32 kIterativeModes[] = {"Off", "Only Buttons", "All"};
// Built on the first call and shared by all sliders, so the pointer that collectPreferences hands
// out stays valid after a slider is gone.
const PreferenceGUIInfo& iterativePreference() {
    static const PreferenceGUIInfo info("Slider", "Iterative Mode", "Off", 0, 1, kIterativeModes, 3, true);
    return info;
}

} // namespace

AM_View_Slider::AM_View_Slider(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_ModClient(host, bounds) {
    setNumberedName("Slider");
    setup({.numPorts = 3,
           .ports = kSliderPorts,
           .numColours = 3,
           .colourNames = kSliderColourNames,
           .numGraphics = 3,
           .graphicNames = kSliderGraphicNames});
    setWheelEnabled(true);
}

AM_ViewControl* AM_View_Slider::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Slider(host, *bounds);
}

void AM_View_Slider::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // A pane that goes away must leave the slots before its pointer dangles. The remaining panes
    // may have a different smallest layer count, so the layer range is worked out again.
    if (message == kMessageControlGoingAway && panes.forget(dynamic_cast<AM_ViewControl*>(sender)))
        updateLayerRange();
    AM_View_ModClient::receiveMessage(sender, message, argument, data);
    AM_View_LinkOffer::answer(*this, message, data);
}

// Connecting null leaves the last range and texts in place. The range is copied into members
// because setRange can set it without a parameter.
void AM_View_Slider::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == kSliderPortValue && info != nullptr) {
        minValue = info->minValue;
        maxValue = info->maxValue;
        defaultValue = info->defaultValue;
        stepped = info->type == 0;
        // Emptied for a parameter that is not stepped, so that texts of an earlier one don't
        // linger; mouseWheel also reads an empty list as a reason for fine steps.
        valueTexts = stepped ? AM_View_ValueTexts::build(getControlHost(), *info) : std::vector<AM_Name32>{};
    }
    // Feedback values are polled in timer(), which has work to do once this port is connected.
    if (port == kPortFeedback && info != nullptr) setTimerEnabled(true);
    AM_ViewControl::connectParameterPort(port, info);
}

// A NaN or infinite value is not taken into `value`, which would spoil the handle's geometry. The
// base gets the call in every case, also when the slider ignores the value during a drag.
void AM_View_Slider::setParameterValue(int32_t port, const float* newValue) {
    // During the user's drag only the slider's own edits move the handle; the engine's value is taken at
    // release.
    if (port == kSliderPortValue && newValue != nullptr && std::isfinite(*newValue) && (!dragging || ownEdit))
        value = *newValue;
    AM_ViewControl::setParameterValue(port, newValue);
}

// ownEdit is up for the length of the call, so that a setParameterValue arriving from within it
// passes the drag lock. A value that is not finite is dropped here, before the clamp, which would
// let NaN through.
void AM_View_Slider::setUserValue(float v) {
    if (!std::isfinite(v)) return;
    ownEdit = true;
    setValueFromUser(kSliderPortValue, &v);
    ownEdit = false;
}

// Holds until a parameter is connected to the value port, which brings its own range.
void AM_View_Slider::setRange(float minimum, float maximum, float defaultPosition) {
    minValue = minimum;
    maxValue = maximum;
    defaultValue = defaultPosition;
    redraw();
}

void AM_View_Slider::publishEntryInfo() {
    const ParamInfo* info = parameterOf(kSliderPortValue);
    AM_ViewControlHost* host = getControlHost();
    AM_ViewInfoRecord* record = host != nullptr ? host->getInfoRecord(0) : nullptr;
    if (info == nullptr || record == nullptr) return;
    AM_View_Interface* link = host->getViewInterface();
    record->source = link != nullptr ? link->getModuleInfo(info->moduleIndex) : nullptr;
    std::snprintf(record->title, sizeof record->title, "%.31s", info->longName);
    // The texts start at the parameter's minimum: with minimum 2, value 5 shows entry 3. A value
    // beyond the list is shown as a whole number instead.
    const auto index = static_cast<std::size_t>(std::max(0.0f, value - info->minValue));
    if (index < valueTexts.size())
        std::snprintf(record->text, sizeof record->text, "%s", valueTexts[index].text);
    else
        std::snprintf(record->text, sizeof record->text, "%d", static_cast<int32_t>(value));
    host->publishInfoRecord(0, true);
}

void AM_View_Slider::setValueFromUser(int32_t port, const float* newValue) {
    if (port != kSliderPortValue || newValue == nullptr) {
        AM_ViewControl::setValueFromUser(port, newValue);
        return;
    }
    // The limit every edit of the value port passes, so callers such as mouseDrag may hand in
    // values past the ends. It needs minValue <= maxValue.
    const float limited = std::clamp(*newValue, minValue, maxValue);
    // Spreads the range over the layers 0 to maxLayer, rounding to the nearest. For a range of 0
    // to 1 and maxLayer 4, the value 0.6 gives 2.4 and so layer 2.
    const int32_t layer =
        static_cast<int32_t>(std::round((limited - minValue) / range() * static_cast<float>(maxLayer)));
    // The panes are switched when the layer changes, not on each small movement of the value.
    if (layer != currentLayer) {
        currentLayer = layer;
        panes.selectLayer(currentLayer);
    }
    ownEdit = true;
    AM_ViewControl::setValueFromUser(port, &limited);
    ownEdit = false;
    if (stepped && parameterOf(kSliderPortValue) != nullptr) publishEntryInfo();
}

// The result is false just when the slots are full. A change reported as `stored` returns before
// the layer range is touched.
bool AM_View_Slider::attachPane(AM_ViewControl* pane, int32_t slot) {
    const AM_View_PaneSlots::Change change = panes.attach(pane, slot);
    if (change == AM_View_PaneSlots::Change::stored) return true;
    updateLayerRange();
    return change != AM_View_PaneSlots::Change::full;
}

void AM_View_Slider::updateLayerRange() {
    // The pane with the fewest layers sets the limit, so that a chosen layer exists in each
    // attached pane. With panes of 5 and 3 layers maxLayer is 2, and a current layer of 4 drops to
    // 2.
    maxLayer = std::max(0, panes.fewestLayers() - 1);
    if (currentLayer > maxLayer) {
        currentLayer = maxLayer;
        panes.selectLayer(currentLayer);
    }
}

// The handle's track: the bounds without the four insets. Pointer positions are converted against
// it in positionToValue, so drawing and dragging agree.
AM_Rect AM_View_Slider::innerRect() const {
    const AM_Rect& b = getBounds();
    return {b.x + leftInset, b.y + topInset, b.width - leftInset - rightInset,
            b.height - topInset - bottomInset};
}

float AM_View_Slider::travel() const {
    const AM_Rect inner = innerRect();
    return vertical ? inner.height : inner.width;
}

// 0 is the end where the value is smallest, or largest when upsideDown is set. Screen direction is
// not part of it: layoutHandle turns it over for vertical sliders, because y grows downwards.
float AM_View_Slider::getNormalizedPosition() const {
    const float p = (value - minValue) / range();
    return upsideDown ? 1 - p : p;
}

// Must run before handleRect or handleLength is used, as both depend on the current value, bounds
// and graphic. Without a usable handle graphic the whole track counts as the handle's rectangle.
void AM_View_Slider::layoutHandle() {
    const AM_Rect inner = innerRect();
    AM_Graphic* handle = getGraphic(kSliderHandle);
    if (handle == nullptr || handle->getWidth() <= 0 || handle->getHeight() <= 0) {
        handleRect = inner;
        return;
    }
    const float p = getNormalizedPosition();
    if (vertical) {
        // The graphic fills the track's width and keeps its proportions. A 20 by 10 graphic on a
        // track 40 wide and 120 high becomes 20 high, which leaves 100 to travel; at position 0.25
        // its top lies 75 below the track's top.
        handleLength = handle->getHeight() * inner.width / handle->getWidth();
        handleRect = {inner.x, inner.y + (1 - p) * (inner.height - handleLength), inner.width, handleLength};
    } else {
        handleLength = handle->getWidth() * inner.height / handle->getHeight();
        handleRect = {inner.x + p * (inner.width - handleLength), inner.y, handleLength, inner.height};
    }
}

bool AM_View_Slider::isOnHandle(AM_Point point) {
    if (getGraphic(kSliderHandle) == nullptr) return false;
    // The value may have moved since the last draw, so the rectangle is computed anew. Points on
    // its edges count as hits.
    layoutHandle();
    return point.x >= handleRect.x && point.x <= handleRect.x + handleRect.width && point.y >= handleRect.y &&
           point.y <= handleRect.y + handleRect.height;
}

float AM_View_Slider::handleAlongTrack() const {
    if (getGraphic(kSliderHandle) == nullptr) return 0;
    const float t = travel();
    // A handle as long as the track would leave no travel and a division by zero in the callers;
    // one pixel less leaves a span of 1. It reads handleLength, so layoutHandle has to come first.
    return handleLength == t ? t - 1 : handleLength;
}

float AM_View_Slider::positionToValue(AM_Point point) {
    layoutHandle();
    const AM_Rect inner = innerRect();
    const float coordinate = vertical ? point.y : point.x;
    const float start = vertical ? inner.y : inner.x;
    const float t = travel();
    const float r = maxValue - minValue;
    if (stepped) {
        // A stepped slider divides the track into r + 1 equal zones. With values 0 to 3 on a track
        // of 100, a pointer at 60 gives 4 * 0.6 = 2.4, cut to 2.
        float g = std::clamp((coordinate - start) / (t > 0 ? t : 1), 0.0f, 1.0f);
        if (vertical) g = 1 - g;
        const auto v =
            static_cast<float>(static_cast<int32_t>((r + 1) * (upsideDown ? 1 - g : g) + minValue));
        // At the very end of the track the formula reaches maxValue + 1, which this brings back
        // into range.
        return std::clamp(v, minValue, maxValue);
    }
    const float h = handleAlongTrack();
    const float span = t - h > 0 ? t - h : 1;
    // Half the handle is taken off so that its middle sits under the pointer. On a track of 100
    // with a handle of 20, a pointer at 30 gives (30 - 10) / 80 = 0.25.
    float g = std::clamp((coordinate - start - h / 2) / span, 0.0f, 1.0f);
    if (vertical) g = 1 - g;
    return minValue + r * (upsideDown ? 1 - g : g);
}

// The value change per pixel of a relative drag: 1 where the range roughly fits the track, else a
// round number chosen against a drag of 1.5 times the handle's travel.
float AM_View_Slider::getDragStep() {
    layoutHandle();
    const float t = travel();
    const float h = handleAlongTrack();
    const float span = t == h || t - h <= 0 ? 1 : t - h;
    const float reach = 1.5f * span;
    const float r = maxValue - minValue;
    // An infinite or NaN range would find no step below, so it gets 1, as does a range that
    // matches the travel exactly.
    if (!std::isfinite(r) || r == span) return 1;
    static constexpr float kNice[] = {2, 2.5f, 5, 10};
    // The nice numbers 2, 2.5, 5, 10, 20, 25, 50, 100, ... up to far beyond any float range.
    if (r > span) {
        // The smallest listed step that covers the range within the reach wins. With a travel of
        // 100 the reach is 150: a range of 120 keeps 1, while 1000 needs 10, since 5 * 150 = 750
        // falls short.
        if (r <= reach) return 1;
        for (float decade = 1; decade < 1e30f; decade *= 10)
            for (float n : kNice)
                if (r <= n * decade * reach) return n * decade;
        return 1;
    }
    if (reach <= r) return 1;
    // For a range smaller than the travel the step becomes a fraction, the first at which a drag
    // over the reach stays within the range. A reach of 150 and a range of 20 give 1/10, as 150 /
    // 10 = 15. A zero range finds no match and ends at 1.
    for (float decade = 1; decade < 1e30f; decade *= 10)
        for (float n : kNice)
            if (reach / (n * decade) <= r) return 1 / (n * decade);
    return 1;
}

// Works on positions from 0 to 1. With a range of 0 to 10 and markers at 0.25 and 0.75, the value
// 4 lies at 0.4, nearer to 0.25, and becomes 2.5. Without an Alt press, a connected snapping port
// or markers the value comes back unchanged.
float AM_View_Slider::snapToMarker(float v) const {
    if (!snapToMarkers || parameterOf(kPortSnapping) == nullptr || markers.count <= 0) return v;
    const float r = range();
    const float n = (v - minValue) / r;
    const ValueMarker* above = nullptr;
    const ValueMarker* below = nullptr;
    // The count comes from a parameter's record, so it is limited to the array's size.
    for (int32_t i = 0; i < std::min(markers.count, ValueMarkerList::kMaxMarkers); ++i) {
        const ValueMarker& m = markers.markers[i];
        if (m.position >= n && (above == nullptr || m.position < above->position)) above = &m;
        if (m.position <= n && (below == nullptr || m.position > below->position)) below = &m;
    }
    float snapped = n;
    // A tie goes to the lower marker. A marker exactly at the position is found as both neighbours
    // and leaves the value where it is.
    if (above != nullptr && below != nullptr)
        snapped = above->position - n < n - below->position ? above->position : below->position;
    else if (below != nullptr)
        snapped = n - below->position < 1 - n ? below->position : 1;
    else if (above != nullptr)
        snapped = above->position - n < n ? above->position : 0;
    return minValue + r * snapped;
}

void AM_View_Slider::readMarkers() {
    const ParamInfo* info = parameterOf(kPortSnapping);
    AM_View_Interface* link = bridge();
    // The maximum is compared with the list's size in bytes, so a record too small to hold a
    // ValueMarkerList is not read. On each early return the markers read before stay in use.
    if (info == nullptr || link == nullptr || info->maxValue < static_cast<float>(sizeof(ValueMarkerList)))
        return;
    const auto* source = static_cast<const ValueMarkerList*>(link->getParameterRecord(info->ParamID));
    if (source == nullptr) return;
    ValueMarkerList local;
    // Sorting happens in a copy, so the record behind the parameter keeps its own order.
    local = *source;
    local.sortHighestFirst();
    markers.moveFrom(local);
}

bool AM_View_Slider::iterativeStepApplies() const {
    if (!stepped) return false;
    // Mode 1 takes in stepped parameters whose range rounds to 1, which are two-state buttons;
    // mode 2 takes in any stepped parameter.
    return iterativeMode == 2 || (iterativeMode == 1 && std::floor(maxValue - minValue + 0.5f) == 1);
}

void AM_View_Slider::iterativeStep() {
    // With feedback standing in for the value, the step starts from what is shown and not from the
    // last edit.
    if (feedbackIsValue && parameterOf(kPortFeedback) != nullptr) value = feedbackValue;
    // Rounds to a whole number one higher and wraps to the minimum past the end: for 0 to 3, a
    // press at 3 gives 4 and so 0.
    float v = std::floor(value + 1 + 0.5f);
    if (v > maxValue) v = minValue;
    setUserValue(v);
}

// The result is true when a drag has begun, of the depth or of the value. Presses that are
// finished at once, such as a menu, an iterative step or a reset, return false.
bool AM_View_Slider::mouseDown(AM_Point point, uint32_t modifiers) {
    if (MC_mouseDown(point, modifiers)) {
        lastMousePoint = point;
        return true;
    }
    // Read at each press, because both the menu and the snapping of this gesture use the list;
    // performMenuCommand later looks up the chosen item in it.
    readMarkers();
    snapToMarkers = !vertical && (modifiers & kAlt) != 0;
    ParamInfo* own = parameterOf(kSliderPortValue);
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // Handled before the undo record is begun, so opening the menu leaves no entry in the undo
    // list.
    if ((modifiers & kSecondary) != 0) {
        if (own == nullptr || services == nullptr) return false;
        AM_ControlMenu menu;
        buildMidiLearnMenu(menu);
        buildAssignMenu(menu);
        if (markers.count > 0) {
            menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
            // The list is sorted highest first, so running it backwards puts the lowest marker at
            // the top of the menu. Marker 0 carries index 2, which performMenuCommand takes off
            // again.
            for (int32_t i = std::min(markers.count, ValueMarkerList::kMaxMarkers) - 1; i >= 0; --i) {
                // strnlen bounds the length because a label may fill its array with no terminating
                // zero.
                const std::string label(markers.markers[i].label,
                                        strnlen(markers.markers[i].label, sizeof markers.markers[i].label));
                menu.push_back({AM_ControlMenuEntry::Kind::Item, "set to " + label, ((i + 2) << 16) | kOwnTag,
                                0, nullptr});
            }
        }
        showModulationMenu(menu, own);
        services->showControlMenu(this, point, menu);
        return false;
    }
    if (own == nullptr) return false;
    // Has to come before the first edit below, so that undo goes back to the value before the
    // press. Without services the edits still work, just without undo.
    if (services != nullptr) services->beginParameterUndo(this, "Change Parameter", own);
    if (iterativeStepApplies()) {
        iterativeStep();
        return false;
    }
    if ((modifiers & kControl) != 0) {
        setUserValue(applyCurve(kSliderPortValue, 1, defaultValue));
        return false;
    }
    if (feedbackIsValue && parameterOf(kPortFeedback) != nullptr) setUserValue(feedbackValue);
    relativeDrag = false;
    jumpToClick = false;
    fineMode = false;
    // Picks how the drag works: jumpToClick puts whole numbers at the pointer, relativeDrag moves
    // from the start value, fineMode moves by hundredths. A stepped slider jumps. Otherwise
    // vertical sliders and Shift drags are relative, as is a grab of the handle when
    // enableRelative is set and no snapping is on.
    if (stepped) {
        jumpToClick = true;
    } else {
        fineMode = (modifiers & kShift) != 0;
        relativeDrag = vertical || fineMode || (enableRelative && !snapToMarkers && isOnHandle(point));
        if (!relativeDrag && maxValue - minValue > 3) {
            AM_STD::debugPrint("click ain't in handle, we set a straight value");
            jumpToClick = true;
        }
    }
    // Set before the first edit, so that values coming in from outside can't pull the handle away
    // during the gesture.
    dragging = true;
    lastMousePoint = point;
    if (relativeDrag && !stepped && !jumpToClick) {
        dragStartValue = value;
        dragStartPoint = point;
    } else {
        // Runs the drag code once with the press point, so the handle jumps there without waiting
        // for a movement.
        mouseDrag(0, 0, 0, point);
    }
    // Runs also when the press itself left the value unchanged, as in a relative drag that has not
    // moved yet.
    sendValue(kSliderPortValue, &value);
    return true;
}

void AM_View_Slider::mouseDrag(int32_t, float, float, AM_Point point) {
    if (isDepthDragActive()) {
        // The depth takes the movement since the last event, upwards as positive, so
        // lastMousePoint must be renewed each time or the same distance would count again.
        MC_adjustMatrixParameter(lastMousePoint.y - point.y);
        lastMousePoint = point;
        return;
    }
    lastMousePoint = point;
    // In iterative mode the press has already made its step, and moving the pointer must not add
    // to it.
    if (iterativeStepApplies() || parameterOf(kSliderPortValue) == nullptr) return;
    const AM_Rect& b = getBounds();
    const float length = vertical ? b.height : b.width;
    const float r = maxValue - minValue;
    if (jumpToClick) {
        // Rounding comes before snapping, so a marker at a fractional value is hit exactly.
        float v = std::floor(positionToValue(point) + 0.5f);
        if (!stepped) v = snapToMarker(v);
        setUserValue(v);
        return;
    }
    // Measured from the start of the drag and not from the last event: rounding can't add up, and
    // returning to the start point restores the start value.
    const float d = vertical ? dragStartPoint.y - point.y : point.x - dragStartPoint.x;
    if (fineMode) {
        setUserValue(std::clamp(dragStartValue + d * 0.01f, minValue, maxValue));
        return;
    }
    // With more than 100 pixels per unit, hundredths can be aimed at directly: a track of 150 for
    // a range of 1 qualifies, and 0.377 becomes 0.38. The test comes before the relativeDrag one,
    // so it decides for relative drags too.
    if (length > r * 100) {
        setUserValue(std::floor(positionToValue(point) * 100 + 0.5f) * 0.01f);
        return;
    }
    if (!relativeDrag || stepped) {
        layoutHandle();
        // Places the handle's middle at the pointer, with one pixel left free at both ends. For a
        // width of 102 and a handle of 20, 80 pixels remain, and a pointer 51 from the left gives
        // (51 - 11) / 80 = 0.5.
        const float half = std::floor(handleLength * 0.5f);
        const float across = vertical ? b.height - 2 - handleLength : b.width - 2 - handleLength;
        // A handle that fills the length has nowhere to go, and the division below needs a
        // positive distance.
        if (across <= 0) return;
        float u =
            vertical ? 1 - (point.y - (b.y + 1 + half)) / across : (point.x - (b.x + 1 + half)) / across;
        if (stepped && r != 0) u = std::floor(u * r + 0.5f) / r;
        // `u` can leave 0 to 1 when the pointer goes past the ends; the clamp in setValueFromUser
        // catches that.
        float v = upsideDown ? maxValue - r * u : minValue + r * u;
        if (!stepped) v = snapToMarker(v);
        if (v != value) setUserValue(v);
        return;
    }
    setUserValue(dragStartValue + getDragStep() * d);
}

// Clears `dragging` first, so that outside values are accepted again whichever way the release
// ends. A depth drag stops here and leaves the slider's own value alone.
void AM_View_Slider::mouseUp(AM_Point) {
    dragging = false;
    if (isDepthDragActive()) {
        endDepthDrag();
        return;
    }
    // Such a slider springs back to its default on release, so the engine's value isn't read back.
    if (wantRTZ) {
        setUserValue(defaultValue);
        return;
    }
    // The gesture is over: the handle shows the engine's value again, which host automation may have moved.
    const ParamInfo* own = parameterOf(kSliderPortValue);
    AM_View_Interface* link = bridge();
    const float* current =
        own != nullptr && link != nullptr ? link->getParameterValuePointer(own->ParamID) : nullptr;
    if (current != nullptr && std::isfinite(*current) && *current != value) {
        // Assigned directly and not through setUserValue, as this is a value to show and not a new
        // edit to send.
        value = *current;
        redraw();
    }
}

void AM_View_Slider::mouseWheel(int32_t kind, float delta) {
    const auto modifiers = static_cast<uint32_t>(kind);
    // A slider that springs back ignores the wheel, since no release would follow to return it.
    // During a drag the wheel is ignored as well.
    if (MC_mouseWheel(delta, modifiers) || wantRTZ || dragging) return;
    ParamInfo* own = parameterOf(kSliderPortValue);
    if (own == nullptr) return;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // The hold joins the steps of one wheel gesture into a single undo record: the first step
    // begins it, and later ones find the hold set.
    if (services != nullptr && !services->isUndoHeld()) {
        services->beginParameterUndo(this, "Change Parameter", own);
        services->setUndoHeld(true);
    }
    // A range of 1 or less without value texts moves by 0.01 even without Shift, as a whole step
    // would jump from end to end.
    fineMode = (modifiers & kShift) != 0 || (maxValue - minValue <= 1 && valueTexts.empty());
    const float step = fineMode ? 0.01f : 1.0f;
    // Just the sign of `delta` counts, with zero taken as up; upsideDown reverses the direction.
    const bool up = (delta >= 0) != upsideDown;
    const float e = std::clamp(up ? value + step : value - step, minValue, maxValue);
    // At either end the clamp gives the same value back, and no edit is sent.
    if (e != value) setUserValue(e);
}

void AM_View_Slider::doubleClick(AM_Point point, uint32_t modifiers) {
    if (MC_resetMatrixParameter(point)) return;
    // A quick second click on an iterative slider is one more step, not a reset to the default.
    if (iterativeStepApplies()) {
        mouseDown(point, modifiers);
        return;
    }
    ParamInfo* own = parameterOf(kSliderPortValue);
    if (own == nullptr) return;
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->beginParameterUndo(this, "Change Parameter", own);
    setUserValue(defaultValue);
}

bool AM_View_Slider::hoverEnter(AM_Point, AM_Point) {
    const ParamInfo* own = parameterOf(kSliderPortValue);
    // A parameter can opt out of the value display by this flag; the false result says that
    // nothing was shown.
    if (own != nullptr && (own->flags & kParamFlagNoHoverValue) != 0) return false;
    if (stepped) {
        publishEntryInfo();
        return true;
    }
    const float shown = applyCurve(kSliderPortValue, 0, value);
    showValueInfo(kSliderPortValue, &shown);
    return true;
}

void AM_View_Slider::timer() {
    const ParamInfo* feedback = parameterOf(kPortFeedback);
    AM_View_Interface* link = bridge();
    // Nothing is stored while the slider is hidden, so the first tick after it is visible again
    // sees the difference and redraws.
    if (!isVisible(true) || feedback == nullptr || link == nullptr) return;
    const float* current = link->getParameterValuePointer(feedback->ParamID);
    if (current == nullptr || !std::isfinite(*current) || *current == feedbackValue) return;
    feedbackValue = *current;
    redraw();
}

void AM_View_Slider::buildEditMenu(AM_Point point, bool open) {
    AM_View_EditMenuScope menu(*this, point, open);
    AM_ViewControlHost* host = menu.host();
    if (host == nullptr) return;
    // The indexes 1 and 2 are matched by number in performMenuCommand, so both places have to
    // change together.
    host->addMenuItem(0, (1 << 16) | kOwnTag, "vertical", this,
                      kMenuCheckable | (vertical ? kMenuChecked : 0u), nullptr);
    host->addMenuItem(0, (2 << 16) | kOwnTag, "upsideDown", this,
                      kMenuCheckable | (upsideDown ? kMenuChecked : 0u), nullptr);
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    menu.addValueToStringMenu(0);
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    menu.addAttachPaneMenu(kMessageListLayeredPanes, panes.begin(), AM_View_PaneSlots::kSlots);
}

bool AM_View_Slider::performMenuCommand(int32_t a, int32_t b, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    // The two menus share index values: index 2 with kOwnTag means upsideDown in the edit menu but
    // marker 0 in the control menu. The menu's tag `b` has to be tested first to tell them apart.
    if (b == kEditMenuTag) {
        if (AM_ViewControl* pane = AM_View_EditMenuScope::chosenPane(*this, *entry)) {
            attachPane(pane, -1);
            redraw();
            return true;
        }
        if (AM_View_EditMenuScope::chooseValueToString(*this, 0, *entry)) return true;
        if ((entry->value & 0xFFFF) == kOwnTag && (index == 1 || index == 2)) {
            (index == 1 ? vertical : upsideDown) = !(index == 1 ? vertical : upsideDown);
            redraw();
            return true;
        }
        return AM_View_ModClient::performMenuCommand(a, b, c, entry);
    }
    // The bounds check keeps an index past the current marker list from reading beyond it; such an
    // entry goes on to the base class.
    if ((entry->value & 0xFFFF) == kOwnTag && index >= 2 && index - 2 < markers.count) {
        setUserValue(minValue + range() * markers.markers[index - 2].position);
        return true;
    }
    return AM_View_ModClient::performMenuCommand(a, b, c, entry);
}

void AM_View_Slider::draw(AM_Context* context) {
    if (feedbackIsValue) value = feedbackValue;
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(kSliderBackground)) background->drawPlain(*context, b, 1.0f);
    if (AM_Graphic* handle = getGraphic(kSliderHandle)) {
        layoutHandle();
        handle->drawPlain(*context, handleRect, 1.0f);
    }
    if (AM_Colour* fill = getColour(kSliderBackgroundColour)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kSliderBorderColour)) {
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
    if (AM_Graphic* valueGraphic = getGraphic(kSliderValue))
        valueGraphic->drawPlain(*context, b, (value - minValue) / range());
    // The bar grows from the value 0, not from the track's end. For a range of -1 to 1 and a
    // height of 102, zero lies 51 below the top; the value 0.5 gives a height of 25 reaching up
    // from there, and a negative value hangs down. A connected feedback parameter supplies both
    // value and range.
    if (AM_Colour* bar = getColour(kSliderValueColour)) {
        const ParamInfo* feedback = parameterOf(kPortFeedback);
        const float shown = feedback != nullptr ? feedbackValue : value;
        const float base = feedback != nullptr ? feedback->minValue : minValue;
        float span = feedback != nullptr ? feedback->maxValue - feedback->minValue : range();
        // Keeps a parameter with equal minimum and maximum from dividing by zero.
        if (span == 0) span = 1;
        const float f = std::fabs(shown / span);
        AM_Rect rect{b.x + 1, b.y + 1, b.width - 2, b.height - 2};
        if (vertical) {
            const float zero = b.y + 1 + (b.height - 2) * (1 + base / span);
            rect.height = f * (b.height - 2);
            rect.y = shown > 0 ? zero - rect.height : zero;
        } else {
            const float zero = b.x + 1 - (b.width - 2) * base / span;
            rect.width = f * (b.width - 2);
            rect.x = shown < 0 ? zero - rect.width : zero;
        }
        context->setPaintColour(bar);
        context->fillRect(&rect);
    }
    const AM_Rect inner = innerRect();
    // The frame shows the insets to someone editing the layout, and is left out when they are zero
    // because it would lie on the border.
    if (isEditMode() &&
        (inner.x != b.x || inner.y != b.y || inner.width != b.width || inner.height != b.height)) {
        const AM_Rect frame{inner.x + 0.5f, inner.y + 0.5f, inner.width - 1, inner.height - 1};
        context->setPaintColourRGBA(kInsetFrame);
        context->frameRect(&frame, 1);
    }
    // Painted last so that the spot stays on top of handle and bar.
    paintMatrixSpot(context);
}

// Pictures the depth as a line from the handle's middle, upwards for a positive depth. With a
// height of 120, a handle of 20 and no insets, a depth of 50 reaches 50 pixels, or 25 when `halve`
// is set.
void AM_View_Slider::drawModulationRing(AM_Context* context, float depth, bool halve, AM_Colour* colour,
                                        AM_Colour* inner) {
    if (depth == 0 || !std::isfinite(depth)) return;
    layoutHandle();
    const AM_Rect& b = getBounds();
    const AM_Point start{handleRect.x + handleRect.width / 2, handleRect.y + handleRect.height / 2};
    float reach = (b.height - handleRect.height - topInset - bottomInset) * depth * 0.01f;
    if (halve) reach *= 0.5f;
    // Stops the line where the handle's middle could travel no further within the bounds.
    const float endY =
        std::clamp(start.y - reach, b.y + handleRect.height / 2, b.y + b.height - handleRect.height / 2);
    const AM_Point line[] = {start, {start.x, endY}};
    if (colour != nullptr) context->setPaintColour(colour);
    // A stroke of 3 is covered by one of 1.5 along the same line, which leaves the first colour as
    // an outline. A null colour keeps the context's current one.
    context->strokePolyline(line, 2, 3, false);
    if (inner != nullptr) context->setPaintColour(inner);
    context->strokePolyline(line, 2, 1.5f, false);
}

void AM_View_Slider::collectPreferences(std::vector<const PreferenceGUIInfo*>& list) {
    list.push_back(&iterativePreference());
}

void AM_View_Slider::notifyPreferenceChanged(const char* key, const char* newValue) {
    if (key == nullptr || !is(key, "Iterative Mode")) return;
    // Reset first, so a null or unknown text means "Off" and doesn't leave the old mode running.
    iterativeMode = 0;
    for (int32_t i = 0; newValue != nullptr && i < 3; ++i)
        if (is(newValue, kIterativeModes[i].text)) iterativeMode = i;
}

bool AM_View_Slider::isListeningTo(const char* key) {
    return key != nullptr && is(key, "Iterative Mode");
}

// Appends behind the base's records, so `list` needs room for seven more than the base writes. The
// records point at this slider's members and are valid as long as it lives; a new record must also
// raise the returned count.
int32_t AM_View_Slider::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_View_ModClient::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "leftInset", nullptr, &leftInset, 0, 16, 0, 1, 0};
    own[1] = {PropertyType::floatValue, "rightInset", nullptr, &rightInset, 0, 16, 0, 1, 0};
    own[2] = {PropertyType::floatValue, "topInset", nullptr, &topInset, 0, 16, 0, 1, 0};
    own[3] = {PropertyType::floatValue, "bottomInset", nullptr, &bottomInset, 0, 16, 0, 1, 0};
    own[4] = {PropertyType::boolean, "feedbackIsValue", nullptr, &feedbackIsValue, 0, 1, 0, 1, 0};
    own[5] = {PropertyType::boolean, "wantRTZ", nullptr, &wantRTZ, 0, 1, 0, 1, 0};
    own[6] = {PropertyType::boolean, "enableRelative", nullptr, &enableRelative, 0, 1, 1, 1, 0};
    return count + 7;
}

// Writes the lines that setProperty reads back. The direction is written in both cases, the order
// just when upsideDown is set.
void AM_View_Slider::outputProperties(std::FILE* file) {
    AM_View_ModClient::outputProperties(file);
    if (file == nullptr) return;
    panes.writeSetupLines(file, getName());
    std::fprintf(file, "\nPROPERTY control='%s' name='direction' id='0' value='%s'", getName(),
                 vertical ? "vertical" : "horizontal");
    if (upsideDown)
        std::fprintf(file, "\nPROPERTY control='%s' name='order' id='0' value='upsideDown'", getName());
}

void AM_View_Slider::setProperty(const char* name, int32_t id, const char* text) {
    AM_View_ModClient::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    // A text other than "vertical" makes the slider horizontal; "order" likewise switches
    // upsideDown off for any other text.
    if (is(name, "direction"))
        vertical = is(text, "vertical");
    else if (is(name, "order"))
        upsideDown = is(text, "upsideDown");
    else if (is(name, "clientpane"))
        if (AM_ViewControl* pane = AM_View_PaneSlots::findSetupPane(*this, id, text)) attachPane(pane, id);
}
