/*
 * Lays a tint over the editor during MIDI learn, marks the controls that can be learned and turns
 * a press into a learn request for the control beneath. To find that control the pane steps aside
 * for the length of one search, then learns it, passes the press on or cancels. The controls below
 * are kept as plain pointers in one list that painting uses; a countdown run by the timer
 * refreshes that list and the layers after input or a change of assignments. The change count,
 * polled or received by message, decides when the editor's assignment copy is reloaded.
 */
#include "AM_View/midi/AM_View_MidiLearnPane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/midi/AM_View_MidiServices.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/engine/AM_MidiLearnTargets.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"

namespace {

constexpr int32_t kLearnPaneBackground = 0;
constexpr float kLearnPaneBlur = 0.2f;
constexpr int32_t kLearnPaneMessageRedrawTicks = 5;
constexpr int32_t kLearnPaneTickSpread = 50;

bool isLearnPaneType(const AM_ViewControl* control, const char* type) {
    return control != nullptr && std::strcmp(control->getTypeName(), type) == 0;
}

} // namespace

AM_View_MidiLearnPane::AM_View_MidiLearnPane(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_Pane(host, bounds) {
    setNumberedName(getTypeName());
    setProperty("Z Layer", 0, "30");
    // A random start between 0 and 49 keeps panes created together from all polling the change
    // count on the same tick.
    std::minstd_rand spread(std::random_device{}());
    ticks = static_cast<int32_t>(spread() % kLearnPaneTickSpread);
}

AM_View_MidiLearnPane::~AM_View_MidiLearnPane() = default;

AM_ViewControl* AM_View_MidiLearnPane::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_MidiLearnPane(host, *bounds);
}

int32_t AM_View_MidiLearnPane::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_View_Pane::getPropertyList(list);
    // Appended after the base's entries, so the list needs room for one more than the base fills.
    // The entry points at the member itself: an edit changes it directly, and buildLayers notices
    // the difference from layerAlpha.
    list[count] = {
        PropertyType::floatValue, "clickThroughAlpha", nullptr, &clickThroughAlpha, 0, 1, 0.2f, 0.1f, 0};
    return count + 1;
}

// A control counts as learnable once one of its ports is bound to a parameter. Panes never count,
// and null gives false, which doubleClick relies on.
bool AM_View_MidiLearnPane::isMidiLearnable(AM_ViewControl* control) {
    if (control == nullptr || control->isPane()) return false;
    for (int32_t port = 0; port < control->getNumPorts(); ++port) {
        const AM_ViewControl_Port* record = control->getPortRecord(port);
        if (record != nullptr && record->parameter != nullptr) return true;
    }
    return false;
}

// ---- Looking through the pane

// Looking through, it answers as a hidden control: the siblings after it answer, the pane and its children
// never do.
AM_ViewControl* AM_View_MidiLearnPane::resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                                                  AM_ViewControl* later) {
    // Edit mode overrides looking through, so there the pane is hit like any other.
    if (!lookingThrough || isEditMode())
        return AM_View_Pane::resolveHit(point, logRelative, candidate, later);
    return later;
}

AM_ViewControl* AM_View_MidiLearnPane::passCandidate(AM_Point point, AM_ViewControl* candidate) {
    if (!lookingThrough || isEditMode()) return AM_View_Pane::passCandidate(point, candidate);
    // The candidate goes on unchanged, so a pane being looked through does not displace what the
    // search already found.
    return candidate;
}

AM_ViewControl* AM_View_MidiLearnPane::findControlUnder(AM_Point point) {
    AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
    if (root == nullptr) return nullptr;
    // The pane covers the controls, so the search would otherwise end at the pane itself. The
    // switch must be undone before returning, or later presses would miss the pane.
    setClickThrough(true);
    AM_ViewControl* found = root->getControlInPoint(point, false, nullptr);
    setClickThrough(false);
    return found;
}

void AM_View_MidiLearnPane::collectControls() {
    // Emptied before the root is checked, so without a root no pointers from an earlier collection
    // remain.
    collected.clear();
    AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr;
    if (root == nullptr) return;
    setClickThrough(true);
    // The limit is one below the pane's own z order, 29 for a pane at 30, to gather what lies
    // beneath it.
    root->collectTopmost(collected, getZOrder() - 1);
    setClickThrough(false);
}

void AM_View_MidiLearnPane::dropReferencesTo(const AM_ViewControl* gone) {
    if (gone == nullptr) return;
    // Both are plain pointers that own nothing, so a control must be forgotten here before it is
    // gone; the next drag or draw would otherwise use a dead object.
    if (forwarded == gone) forwarded = nullptr;
    const auto before = collected.size();
    collected.erase(std::remove(collected.begin(), collected.end(), gone), collected.end());
    // The control may have had a hole in the mask, so the layers are rebuilt without it.
    if (collected.size() != before) layersDirty = true;
}

// ---- Painting

void AM_View_MidiLearnPane::buildLayers(float scale) {
    const AM_Rect& b = getBounds();
    const auto width = static_cast<int32_t>(b.width * scale);
    const auto height = static_cast<int32_t>(b.height * scale);
    // The layers are kept between draws and rebuilt only when something they depend on has
    // changed. Sizes are in device pixels: a pane 400 wide at scale 1.5 needs a layer 600 wide.
    const bool stale = layersDirty || tintLayer == nullptr || width != layerWidth || height != layerHeight ||
                       scale != layerScale || clickThroughAlpha != layerAlpha;
    if (!stale || width <= 0 || height <= 0) return;
    layerWidth = width;
    layerHeight = height;
    layerScale = scale;
    layerAlpha = clickThroughAlpha;
    ++layerBuilds;
    tintLayer = std::make_unique<AM_AGG_Context>(width, height);
    maskLayer = std::make_unique<AM_AGG_Context>(width, height);
    const AM_Rect whole{0, 0, static_cast<float>(width), static_cast<float>(height)};
    tintLayer->setPaintColour(getColour(kLearnPaneBackground));
    tintLayer->fillRect(&whole);
    layersDirty = false;
    // At full alpha the holes would look like the rest, so the tint stays whole and no mask is
    // painted.
    if (clickThroughAlpha >= 1) return;
    AM_ViewControlHost* host = getControlHost();
    AM_Colour* white = host != nullptr ? host->getColour("white") : nullptr;
    if (white != nullptr)
        maskLayer->setPaintColour(white);
    else
        maskLayer->setPaintColourRGBA(0xFFFFFFFFu);
    maskLayer->fillRect(&whole);
    // At 0.2 this gives 51, so the holes are painted 0x333333FF. The clamp comes first because a
    // negative value could not be converted to an unsigned one.
    const auto grey = static_cast<uint32_t>(std::clamp(clickThroughAlpha, 0.0f, 1.0f) * 255);
    maskLayer->setPaintColourRGBA((grey << 24) | (grey << 16) | (grey << 8) | 0xFFu);
    for (AM_ViewControl* control : collected) {
        // The same test lets mouseDown pass a press to a layer selector, so the selectors that
        // show through the tint are the ones that react.
        if (isMidiLearnable(control) || !isLearnPaneType(control, "LayerSelector") ||
            !control->passesClicksThroughMidiLearn())
            continue;
        const AM_Rect& c = control->getBounds();
        // Control bounds are moved to the pane's origin and then scaled: x 120 under a pane at x
        // 20 with scale 2 gives 200 in the layer.
        const AM_Rect hole{(c.x - b.x) * scale, (c.y - b.y) * scale, c.width * scale, c.height * scale};
        maskLayer->fillRect(&hole);
    }
    // Must follow the last hole, as it turns the painted grey into the mask's alpha. White keeps
    // the full tint, and the grey of a hole leaves only a part of it.
    maskLayer->alphaFromFirstChannel();
    const float blur[4] = {kLearnPaneBlur, kLearnPaneBlur, kLearnPaneBlur, kLearnPaneBlur};
    maskLayer->rampBlur(blur, blur);
    tintLayer->maskWith(maskLayer.get(), 1.0f, false);
}

void AM_View_MidiLearnPane::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    // Without a background colour no tint is built or drawn, but the markers still are.
    if (getColour(kLearnPaneBackground) != nullptr) {
        const float scale = context->getScale();
        buildLayers(scale);
        if (tintLayer != nullptr) {
            // The target has the layer's own pixel size, so the layer is blended without being
            // stretched.
            const AM_Rect device{b.x * scale, b.y * scale, static_cast<float>(layerWidth),
                                 static_cast<float>(layerHeight)};
            tintLayer->blendContext(context, &device, 0);
        }
    }
    // Drawn after the tint, so the markers are not dimmed by it.
    drawLearnMarkers(context);
}

void AM_View_MidiLearnPane::drawLearnMarkers(AM_Context* context) {
    for (AM_ViewControl* control : collected) {
        if (!isMidiLearnable(control)) continue;
        AM_ViewControl* rack = control->findEnclosingRack();
        if (rack == nullptr) {
            control->drawMidiLearnMarker(context);
            continue;
        }
        // A control can reach past the edge of its rack, so its marker is cut to the rack's
        // bounds. Each push needs its pop, or the clip would also cut the markers that follow.
        context->pushClip();
        context->intersectClipRect(&rack->getBounds());
        control->drawMidiLearnMarker(context);
        context->popClip();
    }
}

// ---- Pointer and wheel

bool AM_View_MidiLearnPane::passPressOn(AM_ViewControl* control, AM_Point point, uint32_t modifiers) {
    const bool tracked = control->mouseDown(point, modifiers);
    // Set even when the control does not track the press, since the press alone may have changed
    // what lies under the pane.
    redrawCountdown = kRedrawTicks;
    // Only a control that tracks the press gets the drags that follow.
    if (tracked) forwarded = control;
    return tracked;
}

void AM_View_MidiLearnPane::cancelLearn() {
    if (AM_View_MidiServices* services = AM_View_MidiServices::of(getControlHost()))
        services->cancelMidiLearn();
}

bool AM_View_MidiLearnPane::mouseDown(AM_Point point, uint32_t modifiers) {
    // A target left from an earlier press must not receive this one's drags.
    forwarded = nullptr;
    AM_ViewControl* control = findControlUnder(point);
    if (control != nullptr && !isMidiLearnable(control)) {
        // A rack gets the press in any case, a layer selector only if it allows it. Any other
        // control that cannot be learned ends the learn, as does a press on nothing.
        const bool passes =
            (isLearnPaneType(control, "LayerSelector") && control->passesClicksThroughMidiLearn()) ||
            isLearnPaneType(control, "Rack");
        if (passes) return passPressOn(control, point, modifiers);
        cancelLearn();
    } else if (control != nullptr) {
        learn(control, point);
        // learn points forwarded at the pane itself to signal that it opened a menu. It has to be
        // cleared here, because mouseDrag would otherwise call itself without end.
        if (forwarded == this) {
            // A menu of the control's learn items was shown: the press ends there.
            forwarded = nullptr;
            redraw();
            return false;
        }
    } else {
        cancelLearn();
    }
    redraw();
    return AM_View_Pane::mouseDown(point, modifiers);
}

void AM_View_MidiLearnPane::learn(AM_ViewControl* control, AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    std::vector<ParamInfo*> params;
    control->collectLearnableParams(params);
    // isMidiLearnable looks only for a bound parameter, while this list can be narrower, so a
    // control can pass that test and still offer nothing.
    if (params.empty()) {
        AM_STD::debugPrint("weird control has no learnable params connected?");
        return;
    }
    if (params.size() == 1) {
        host->startMidiLearn(params.front()->ParamID);
        return;
    }
    // Such a control takes one learn for its whole group: the first parameter starts it and the
    // others are added to it, so the start must come first.
    if (control->learnsParametersTogether()) {
        AM_STD::debugPrint("weird control with many learnable params is AM_View_ControlLink...");
        host->startMidiLearn(params.front()->ParamID);
        AM_View_MidiServices* services = AM_View_MidiServices::of(host);
        for (std::size_t i = 1; i < params.size() && services != nullptr; ++i)
            services->addMidiLearnParameter(params[i]->ParamID);
        return;
    }
    // Several independent parameters leave the choice to the user, so a menu of the control's
    // learn items opens and no learn starts yet.
    AM_STD::debugPrint("weird control has many learnable params...");
    AM_ControlMenu items;
    control->addMidiLearnItems(items);
    host->beginMenu(0, point, 0);
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(host))
        services->addControlMenu(0, control, items);
    host->showPopupMenu(0, 0);
    forwarded = this;
}

void AM_View_MidiLearnPane::mouseDrag(int32_t kind, float dx, float dy, AM_Point point) {
    // Null when the press was not passed on or the control did not track it; the drag then does
    // nothing.
    if (forwarded == nullptr) return;
    forwarded->mouseDrag(kind, dx, dy, point);
    redraw();
    redrawCountdown = kRedrawTicks;
}

void AM_View_MidiLearnPane::mouseUp(AM_Point point) {
    forwarded = nullptr;
    AM_View_Pane::mouseUp(point);
}

void AM_View_MidiLearnPane::doubleClick(AM_Point point, uint32_t) {
    AM_ViewControl* control = findControlUnder(point);
    AM_ViewControlHost* host = getControlHost();
    if (!isMidiLearnable(control) || host == nullptr) return;
    std::vector<ParamInfo*> params;
    control->collectLearnableParams(params);
    // A single parameter is sent as the target, and a group that learns together has all of its
    // parameters sent. With several independent ones nothing shows which is meant, so none is
    // sent.
    if (params.size() == 1) {
        host->sendMidiLearnTarget(params.front()->ParamID);
    } else if (params.size() > 1 && control->learnsParametersTogether()) {
        AM_STD::debugPrint(
            "weird control is AM_View_ControlLink, will unlearn all midi assigns of connected controls");
        for (ParamInfo* param : params)
            host->sendMidiLearnTarget(param->ParamID);
    } else if (params.size() > 1) {
        AM_STD::debugPrint("weird control has many learnable params...don't know what to do..");
    }
    // The first press of the double click has already been through mouseDown and may have started
    // a learn, which must not stay open.
    cancelLearn();
    redraw();
}

void AM_View_MidiLearnPane::mouseWheel(int32_t kind, float amount) {
    AM_STD::debugPrint("AM_View_MidiLearnPane::mouseWheel( int amount, UInt32 inModifiers )");
    const AM_Rect& b = getBounds();
    // The wheel event brings no position, so the pane's centre decides which rack scrolls: for a
    // pane at 0, 0 sized 800 by 600 that is the point 400, 300.
    AM_ViewControl* control = findControlUnder({b.x + b.width / 2, b.y + b.height / 2});
    AM_ViewControl* rack = control != nullptr ? control->findEnclosingRack() : nullptr;
    if (rack == nullptr) return;
    rack->mouseWheel(kind, amount);
    if (AM_View_MidiServices* services = AM_View_MidiServices::of(getControlHost()))
        services->endWheelGestureLater(this);
    redraw();
    // Scrolling moves the controls, so the collected list and the markers have to be refreshed
    // over the next ticks.
    redrawCountdown = kRedrawTicks;
}

// ---- Timer, messages and visibility

void AM_View_MidiLearnPane::followChangeCount(int32_t count, bool cancel) {
    if (count == lastChangeCount) return;
    if (AM_View_MidiServices* services = AM_View_MidiServices::of(getControlHost()))
        services->reloadMidiAssignMap();
    lastChangeCount = count;
    redraw();
    // A change announced by message ends a learn in progress; one found by the timer's poll
    // reloads the copy but leaves the learn running.
    if (cancel) cancelLearn();
}

void AM_View_MidiLearnPane::timer() {
    AM_View_Pane::timer();
    if (redrawCountdown > 0) {
        // While the countdown runs, each tick gathers the controls again and forces new layers, so
        // markers and holes follow controls that are still moving. At zero this costly work stops.
        layersDirty = true;
        --redrawCountdown;
        collectControls();
        redraw();
    }
    ticks = (ticks + 1) % kPollTicks;
    if (ticks == 0 && isVisible(false)) followChangeCount(MidiAssignMap::changeCounter(), false);
}

void AM_View_MidiLearnPane::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // Done before the message goes on to the base, so the pane holds no pointer to the control by
    // then. A sender that is no control casts to null and is ignored.
    if (message == kMessageControlGoingAway) dropReferencesTo(dynamic_cast<AM_ViewControl*>(sender));
    if (message != kMessageAssignmentsChanged) {
        AM_View_Pane::receiveMessage(sender, message, argument, data);
        return;
    }
    if (isVisible(false))
        AM_STD::debugPrint("AM_View_MidiLearnPane::receiveMessage AM_Message_MidiAssignChanged will redraw");
    // Redrawing is left to the timer, so a burst of messages just restarts a countdown of five
    // ticks.
    redrawCountdown = kLearnPaneMessageRedrawTicks;
}

void AM_View_MidiLearnPane::receiveCom(const char* message, const char* data) {
    AM_STD::debugPrintf("AM_View_MidiLearnPane::receiveCom: %s %s", message != nullptr ? message : "",
                        data != nullptr ? data : "");
    if (message == nullptr || std::strcmp(message, "MIDI_ASSIGN_MAP_CHANGED") != 0) return;
    int32_t count = 0;
    // Without a readable number neither the copy nor a running learn is touched; the timer's poll
    // can still find the change.
    if (data == nullptr || std::sscanf(data, "%d", &count) != 1) {
        AM_STD::debugPrint("format error.. will not do anything");
        return;
    }
    followChangeCount(count, true);
}

void AM_View_MidiLearnPane::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    const bool was = isVisible(false);
    AM_View_Pane::setVisible(on, layerMask, withSiblings);
    // What the pane did, not what was asked: a pane hidden on init refuses to be shown with its siblings.
    const bool now = isVisible(false);
    if (was == now) return;
    // Comes before the controls are collected, so the overlay panes are already hidden when the
    // list is made.
    overlays.setOverlaysHidden(getControlHost(), now);
    if (now) {
        collectControls();
        layersDirty = true;
    }
    // A pane hidden as the editor opens has started no learn: telling the engine then would only end a
    // learn another editor of the process started.
    if (now || shownToUser) cancelLearn();
    // Updated only after the test above, which needs the previous state: the first hide of a pane
    // that was never shown finds it false and cancels nothing.
    shownToUser = now;
}
