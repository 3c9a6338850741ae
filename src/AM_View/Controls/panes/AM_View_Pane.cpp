/*
 * Implements a container whose children belong to layers by bit mask, with one layer current at a
 * time. A layer change may come from port 0, a list parameter followed on the timer, a message or
 * a layer's name, and ends in showLayer, which hides the children of the old layer and shows those
 * of the new one. Painting either goes straight to the target or composes the children in a buffer
 * that can be kept between paints. A pane with a positive Z layer is passed over by the normal
 * tree walk and painted as an overlay instead.
 */
#include "AM_View/Controls/panes/AM_View_Pane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_PaneServices.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/Controls/panes/AM_View_Surface.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/PixelMap.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

using AM_ViewSetupWords::is;

namespace {

constexpr int32_t kAnyPortTypes[] = {0, 1, 3};
const AM_ViewControl_PortDescription kPanePorts[] = {{0, "Layer", 3, kAnyPortTypes}};
const AM_Name32 kPaneColourNames[] = {"Background", "Border", "BackHighlight", "Tint"};
constexpr int32_t kPaneBackground = 0;
constexpr int32_t kPaneBorder = 1;
constexpr int32_t kPaneBackHighlight = 2;
// Points per quarter circle of the highlight frame's corners.
constexpr int32_t kCornerSteps = 8;
constexpr float kPi = 3.14159265f;
// A collapsed pane's bottom edge counts as above its parent's when it is this much inside it.
constexpr float kCollapseSlack = 5;
// A layer with this name stands for the collapsed state: showing it is what collapses a
// collapsible pane.
constexpr const char* kCollapsedName = "-";

// "PaneBackground" for layer 1, "PaneBackground<n>" for layer n after it.
struct GraphicNames {
    AM_Name32 names[AM_View_Pane::kMaxLayers];
    GraphicNames() {
        names[0] = "PaneBackground";
        for (int32_t i = 1; i < AM_View_Pane::kMaxLayers; ++i) {
            char text[32];
            AM_STD::sprintf(text, "PaneBackground%d", i + 1);
            names[i] = text;
        }
    }
};

// Built on first use and kept until the program ends, because the setup record only points at the
// names. Being local to the function, the table does not depend on the order in which files
// initialise their statics.
const GraphicNames& layerGraphicNames() {
    static const GraphicNames names;
    return names;
}

// The switches that only "YES" sets.
struct YesSwitch {
    const char* name;
    // A pointer to member, so that one constant table serves whichever pane setProperty runs on.
    bool AM_View_Pane::*flag;
};

} // namespace

AM_View_Pane::AM_View_Pane(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
    // Indices start at 0 and the names at 1, so layerNames[0] is "Layer 1". outputProperties
    // builds the same text to recognise a name that was never changed.
    for (int32_t i = 0; i < kMaxLayers; ++i)
        AM_STD::sprintf(layerNames[i], "Layer %d", i + 1);
    setup({.numPorts = 1,
           .ports = kPanePorts,
           .numColours = 4,
           .colourNames = kPaneColourNames,
           .numGraphics = kMaxLayers,
           .graphicNames = layerGraphicNames().names});
    setContainer(true);
}

AM_View_Pane::~AM_View_Pane() {
    // Gives back a suspension the pane still holds; when it holds none, the call returns without
    // reaching the host.
    followOverlaySuspension(false);
}

// A visible pane that is above the overlays keeps them suspended, once, until it hides or goes.
void AM_View_Pane::followOverlaySuspension(bool visible) {
    const bool suspend = visible && isAboveOverlays;
    // The flag remembers what the host was last told, so showing a pane twice suspends once, and
    // each suspension is matched by one release.
    if (suspend == suspendingOverlays) return;
    suspendingOverlays = suspend;
    if (AM_ViewControlHost* host = getControlHost()) host->suspendOverlays(suspend);
}

AM_ViewControl* AM_View_Pane::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    auto* pane = new AM_View_Pane(host, *bounds);
    pane->setNumberedName("Pane");
    return pane;
}

AM_ViewControl* AM_View_Pane::createCollapsible(AM_ViewControlHost* host, const AM_Rect* bounds) {
    auto* pane = new AM_View_Pane(host, *bounds);
    pane->makeCollapsible();
    pane->setNumberedName("CollPane");
    return pane;
}

AM_ViewControl* AM_View_Pane::createRounded(AM_ViewControlHost* host, const AM_Rect* bounds) {
    AM_ViewControl* pane = create(host, bounds);
    AM_View_PaneServices* services = AM_View_PaneServices::of(host);
    // The panel becomes graphic 0, which draw also uses for layers without a graphic of their own.
    // When the host has no services or no panel, the result is an ordinary pane.
    if (AM_Graphic* panel = services != nullptr ? services->getDefaultRoundRect() : nullptr)
        pane->setGraphic(panel, 0);
    return pane;
}

void AM_View_Pane::makeCollapsible() {
    collapsible = true;
}

// ---- Layers

const char* AM_View_Pane::getLayerName(int32_t layer) const {
    return layer >= 0 && layer < kMaxLayers ? layerNames[layer] : nullptr;
}

bool AM_View_Pane::setLayerName(int32_t layer, const char* name) {
    if (layer < 0 || layer >= kMaxLayers) {
        AM_STD::debugPrintf("%s: layer %d refused, a pane has layers 0 to %d", getName(), layer,
                            kMaxLayers - 1);
        return false;
    }
    if (AM_View_Text::copy(layerNames[layer], kLayerNameBytes, name))
        AM_STD::debugPrintf("%s: the name of layer %d was cut to %s", getName(), layer, layerNames[layer]);
    // Selecting the current layer again sends it through showLayer, where the new name can
    // collapse or expand a collapsible pane, for example after a rename to "-".
    if (layer == currentLayer) selectLayer(layer);
    return true;
}

// Answers whether the layer of this name leaves the pane collapsed, and resizes the parent by the
// pane's height to match. Comparing the bottom edges keeps repeated calls from resizing twice.
// With a parent from 0 to 200 and a pane at y 150 of height 50, bottom is 195: collapsing shrinks
// the parent to 150, a second collapse finds 195 beyond 150 and does nothing, and expanding grows
// it back to 200.
bool AM_View_Pane::applyCollapse(const char* layerName) {
    AM_ViewControl* parent = getParentControl();
    const AM_Rect& own = getBounds();
    const float bottom = own.y + own.height - kCollapseSlack;
    if (std::strcmp(layerName, kCollapsedName) == 0) {
        if (parent != nullptr && bottom < parent->getBounds().y + parent->getBounds().height) {
            // The redraw comes before shrinking, while the parent's bounds still include the strip
            // it gives up; when growing it comes after, so that the new strip is included.
            parent->redraw();
            parent->resizeBy(0, 0, 0, -own.height, false);
        }
        return true;
    }
    if (parent != nullptr && bottom > parent->getBounds().y + parent->getBounds().height) {
        parent->resizeBy(0, 0, 0, own.height, false);
        parent->redraw();
    }
    return false;
}

void AM_View_Pane::showLayer(int32_t layer) {
    // Layer numbers can come from parameter values, so a number out of range falls back to layer
    // 0: with 3 layers, both -1 and 3 show layer 0.
    if (layer < 0 || layer >= numLayers) layer = 0;
    // Runs even when the layer stays the same, because its name may have changed since it was last
    // shown.
    if (collapsible) collapsed = applyCollapse(layerNames[layer]);
    if (layer == currentLayer) {
        redraw();
        return;
    }
    AM_ViewControl* first = getFirstChildControl();
    // The old layer has to be hidden before currentLayer changes, because currentBit() follows it:
    // this call addresses the old layer's children, the one after the assignment the new layer's.
    // A child on both layers is hidden and then shown again. Passing isVisible(false) to the
    // second call keeps the children hidden while the pane itself is.
    if (first != nullptr) first->setVisible(false, currentBit(), true);
    currentLayer = layer;
    if (first != nullptr) first->setVisible(isVisible(false), currentBit(), true);
    sendMessage(kGuiControlBit, kMessageLayerChanged, layer, nullptr);
    redraw();
}

// Sends the layer to the parameter first, then applies it here through setParameterValue, which
// ends in showLayer. A list parameter is not written; the timer reacts only when that parameter's
// value changes, so a layer chosen here stays until then.
void AM_View_Pane::selectLayer(int32_t layer) {
    const AM_ViewControl_Port* port = getPortRecord(0);
    AM_View_Interface* link = getControlHost() != nullptr ? getControlHost()->getViewInterface() : nullptr;
    const auto value = static_cast<float>(layer);
    if (port != nullptr && port->parameter != nullptr && !listParameter && link != nullptr)
        link->view_setParameter(port->parameter->ParamID, &value);
    setParameterValue(0, &value);
}

// ---- The control base

void AM_View_Pane::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // The message carries the buffer that was edited, and its address tells the pane's own name
    // from a layer's name. An empty entry leaves the pane's name as it was.
    if (message == kMessageTextInputClosed && data == nameEdit && nameEdit[0] != '\0') {
        setName(nameEdit);
        redraw();
    }
    if (message == kMessageTextInputClosed && data == layerNames[currentLayer]) redraw();
    if (message == kMessageEmbedToLayer && sender != this && isMutable()) embed(sender, argument);
    // A pane that a button has already shown is spared, except in edit mode.
    if (message == kMessageViewInitialised && hideOnInit && (!shownByButton || isEditMode()))
        setVisible(false, kAllLayers, false);
    if (message == kMessageShowModule && data != nullptr)
        selectLayerByName(static_cast<const char*>(data), argument != 0);
    // A child asks to be seen. When its mask lacks the current layer, the lowest layer in the mask
    // is shown: with layer 0 current, four layers and mask 12 (bits 2 and 3), that is layer 2. A
    // mask without any existing layer leads to layer 0. A sender that is no view control counts as
    // being on the current layer, so nothing changes.
    if (message == kMessageVisibilityQuery) {
        auto* child = dynamic_cast<AM_ViewControl*>(sender);
        const uint32_t mask = child != nullptr ? child->getLayerMask() : currentBit();
        if ((mask & currentBit()) == 0) {
            int32_t layer = 0;
            while (layer < numLayers && (mask & (1u << layer)) == 0)
                ++layer;
            if (layer >= numLayers) layer = 0;
            if (hidesTrackedControl(layer))
                AM_STD::debugPrint("Can not switch layer because current control would become invisible");
            else
                showLayer(layer);
        }
    }
    // The base receives the message in every case, also after the pane has acted on it.
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

void AM_View_Pane::embed(AM_Object* sender, int32_t mask) {
    auto* control = dynamic_cast<AM_ViewControl*>(sender);
    if (control == nullptr || control->getParentControl() == nullptr) return;
    // A pane is never embedded into itself or into a control of its own subtree.
    for (AM_ViewControl* up = this; up != nullptr; up = up->getParentControl())
        if (up == control) return;
    const AM_Rect& b = control->getBounds();
    AM_STD::debugPrintf("%s - %f %f", control->getName(), static_cast<double>(b.x), static_cast<double>(b.y));
    // Redrawn while the control still sits in its old place, since after the detach that place
    // could no longer be found from it.
    control->redraw();
    control->detach();
    addChildControl(control, static_cast<uint32_t>(mask), false);
    // A kept composition was painted without the new child and would go on hiding it.
    cacheValid = false;
    redraw();
}

// Whether the control the mouse is tracking lies inside this pane on a child that layer `layer` hides.
bool AM_View_Pane::hidesTrackedControl(int32_t layer) const {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* tracked = host != nullptr ? host->getTrackedControl() : nullptr;
    // Climbs from the tracked control to the direct child of this pane, because that child's mask
    // decides what a layer hides. With mask 1 and layer 2 the test is 1 & 4, which is 0, so the
    // child would vanish. A control outside the pane runs off the top and gives false.
    for (AM_ViewControl* c = tracked; c != nullptr; c = c->getParentControl())
        if (c->getParentControl() == this) return (c->getLayerMask() & (1u << layer)) == 0;
    return false;
}

// Without a highlight colour, a matching name just switches to its layer. With one, the name also
// moves the highlight, and switching it off removes the highlight but leaves the layer selected.
// Layer names may repeat, so the loop goes on after a match.
void AM_View_Pane::selectLayerByName(const char* name, bool on) {
    const bool highlights = getColour(kPaneBackHighlight) != nullptr;
    bool matched = false;
    for (int32_t i = 0; i < numLayers; ++i) {
        if (std::strcmp(layerNames[i], name) != 0) continue;
        matched = true;
        if (!highlights) {
            if (on && numLayers > 1 && i != currentLayer) selectLayer(i);
            continue;
        }
        // Layer 0 is the pane's resting state: naming it highlights layer 1 and selects nothing.
        highlightedLayer = !on ? kNoHighlight : i == 0 ? 1 : i;
        if (on && i > 0 && i != currentLayer) selectLayer(i);
        if (isVisible(true)) redraw();
    }
    // A match inside a pane that is itself hidden is passed up: the parent gets a visibility query
    // with this pane as sender and can bring the pane's layer forward.
    if (matched && !isVisible(true))
        if (AM_ViewControl* parent = getParentControl())
            parent->receiveMessage(this, kMessageVisibilityQuery, 0, nullptr);
}

void AM_View_Pane::connectParameterPort(int32_t port, ParamInfo* info) {
    AM_ViewControl::connectParameterPort(port, info);
    if (port != 0 || info == nullptr) return;
    listParameter = info->type == 3;
    // Forgets the value of the former parameter, so the next timer tick shows the new one's layer
    // even if both have the same number.
    lastLayerValueValid = false;
    // Only a list parameter is followed on the timer; a collapsible pane collapses as its layer is shown.
    setTimerEnabled(listParameter);
}

void AM_View_Pane::setParameterValue(int32_t port, const float* value) {
    AM_ViewControl::setParameterValue(port, value);
    if (port == 0 && value != nullptr) showLayer(static_cast<int32_t>(*value));
}

void AM_View_Pane::notifyParent(AM_ViewControl* child) {
    // The child's notice is first treated as a visibility query, so its layer comes forward before
    // the base handles the notice.
    receiveMessage(child, kMessageVisibilityQuery, 0, nullptr);
    AM_ViewControl::notifyParent(child);
}

void AM_View_Pane::addChildControl(AM_ViewControl* child, uint32_t mask, bool offsetToParent) {
    if (child == nullptr) return;
    // A child added for all layers is narrowed to the current one: with layer 2 current its mask
    // becomes 4, and it disappears when another layer is shown.
    if (mask == kAllLayers) mask = currentBit();
    AM_ViewControl::addChildControl(child, mask, offsetToParent);
    // A child that joins a hidden pane or a layer not on show starts hidden, the state showLayer
    // would have left it in.
    if (!isVisible(false) || (mask & currentBit()) == 0) child->setVisible(false, kAllLayers, false);
}

void AM_View_Pane::setVisible(bool on, uint32_t mask, bool withSiblings) {
    // withSiblings marks a walk along a row of siblings, such as the one showLayer starts. A
    // hideOnInit pane is not shown by such a walk, only by a call meant for itself, while its
    // siblings below still receive the unchanged `on`.
    const bool shown = on && !(hideOnInit && withSiblings);
    if ((mask & getLayerMask()) != 0) {
        if (isVisible(false) != shown) {
            followOverlaySuspension(shown);
            // When hiding, the redraw is needed before the visible state is cleared, while the
            // pane still counts as shown; the one at the end serves the showing case.
            if (!shown) redraw();
        }
        setOwnVisible(shown);
        // Only the current layer follows the pane; children on other layers wait until showLayer
        // reaches them.
        showChildrenOnLayers(shown, currentBit());
    }
    if (withSiblings) setNextSiblingsVisible(on, mask);
    redraw();
}

bool AM_View_Pane::staysHiddenInWalks() const {
    return hideOnInit;
}

void AM_View_Pane::timer() {
    if (!listParameter) return;
    const float* value = getValuePointer(0);
    if (value == nullptr) return;
    // Rounds to the nearest whole number, so that a value of 1.9999 means layer 2: floor(2.4999)
    // is 2.
    const auto layer = static_cast<int32_t>(std::floor(*value + 0.5f));
    if (lastLayerValueValid && layer == lastLayerValue) return;
    lastLayerValue = layer;
    lastLayerValueValid = true;
    showLayer(layer);
}

// ---- Painting

void AM_View_Pane::draw(AM_Context* context) {
    if (collapsed) return;
    AM_Rect rect = getBounds();
    if (inset > 0) rect = {rect.x + inset, rect.y + inset, rect.width - 2 * inset, rect.height - 2 * inset};
    AM_Graphic* layerGraphic = getGraphic(currentLayer);
    AM_Graphic* graphic = layerGraphic != nullptr ? layerGraphic : getGraphic(0);
    AM_Colour* background = getColour(kPaneBackground);
    AM_Colour* border = getColour(kPaneBorder);
    AM_Colour* highlight = getColour(kPaneBackHighlight);
    const bool highlighted = highlight != nullptr && highlightedLayer < kNoHighlight;
    // Picks what lies under the graphic. A highlighted pane with square corners is filled with the
    // highlight colour. With a radius the highlight becomes an outline, and the background is
    // filled unless the layer has a graphic of its own. Without a highlight the background is
    // filled here only if there is no graphic at all, because a graphic receives the colours in
    // its draw call.
    AM_Colour* fill = nullptr;
    if (highlighted && radius == 0)
        fill = highlight;
    else if (highlighted ? layerGraphic == nullptr : graphic == nullptr)
        fill = background;
    if (fill != nullptr) {
        context->setPaintColour(fill);
        context->fillRect(&rect);
    }
    if (graphic != nullptr) {
        graphic->draw(*context, rect, 1, 0, 1, background, border);
    } else if (border != nullptr) {
        // Moved in by half a pixel so that the line runs along pixel centres: x 10 and width 20
        // give a frame from 10.5 to 29.5.
        const AM_Rect frame{rect.x + 0.5f, rect.y + 0.5f, rect.width - 1, rect.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 0.8f);
    }
    if (highlighted && radius > 0) drawHighlightFrame(context, rect);
}

// A rounded outline of `radius` on the rectangle moved in by one pixel, two pixels wide.
void AM_View_Pane::drawHighlightFrame(AM_Context* context, const AM_Rect& rect) {
    const AM_Rect inner{rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2};
    // Limited to half of the smaller side so that the corners cannot overlap: radius 30 on a pane
    // of 40 by 22 leaves an inner rectangle of 38 by 20 and r 10.
    const float r = std::min({radius, inner.width / 2, inner.height / 2});
    const AM_Point centres[] = {{inner.x + inner.width - r, inner.y + r},
                                {inner.x + inner.width - r, inner.y + inner.height - r},
                                {inner.x + r, inner.y + inner.height - r},
                                {inner.x + r, inner.y + r}};
    // Each corner contributes both of its ends, 9 points, so the outline has 36; the straight
    // sides are the lines from one corner's last point to the next one's first.
    AM_Point outline[4 * (kCornerSteps + 1)];
    int32_t count = 0;
    for (int32_t corner = 0; corner < 4; ++corner) {
        for (int32_t step = 0; step <= kCornerSteps; ++step) {
            // Corner 0 is the top right and starts at -90 degrees. Since y grows downwards, a
            // growing angle runs clockwise on screen, the order in which the centres are listed.
            // Corner 1 at step 4 gives (1 - 1 + 0.5) * 90 = 45 degrees, the middle of the bottom
            // right corner.
            const float angle =
                (static_cast<float>(corner) - 1 + static_cast<float>(step) / kCornerSteps) * kPi / 2;
            outline[count++] = {centres[corner].x + r * std::cos(angle),
                                centres[corner].y + r * std::sin(angle)};
        }
    }
    context->setPaintColour(getColour(kPaneBackHighlight));
    context->strokePolyline(outline, count, 2, true);
}

void AM_View_Pane::paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                             bool withSiblings) {
    // Comes before the Z layer is tested, so a changed value takes effect with this very paint.
    followZLayer();
    // In the tree walk a pane with a positive Z layer skips itself but still passes the walk on to
    // its siblings; it paints when drawOverlay has set the flag.
    if (zLayer <= 0 || paintingOverlay) {
        const int32_t previousMode = context->getBlendMode();
        if (blendMode >= 1 && blendMode < kBlendModeCount) context->setBlendMode(blendMode);
        if (useOffscreen && offscreen == nullptr) {
            addOffScreenContext();
            cacheValid = false;
        }
        if (collapsed) {
            // A collapsed pane shows nothing of itself or its children.
        } else if (offscreen == nullptr || isEditMode() || !placeOffscreen(context->getScale())) {
            // Painting straight into the target goes past the buffer, so whatever the buffer holds
            // may be out of date by the time it is used again.
            cacheValid = false;
            AM_ViewControl::paintTree(context, clip, drawSelf, drawEdit, false);
        } else if (isVisible(true) && getBounds().touches(clip)) {
            paintOffscreen(context, drawSelf, drawEdit);
        }
        // The siblings paint into the same context and must not inherit this pane's blend mode.
        context->setBlendMode(previousMode);
    }
    if (withSiblings) paintNextSiblings(context, clip, drawSelf, drawEdit);
}

// The overlay list follows the Z layer: a pane leaving it has its bounds repainted by the tree.
void AM_View_Pane::followZLayer() {
    if (zLayer == lastZLayer) return;
    lastZLayer = zLayer;
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    if (zLayer <= 0) {
        host->removeOverlay(this);
        host->invalidateRect(getBounds());
        return;
    }
    host->addOverlay(this, true);
}

void AM_View_Pane::drawOverlay(AM_Context* context, const AM_Rect& area) {
    // Opens the way through paintTree for this one call. Siblings are left out because they belong
    // to the tree walk, and in edit mode the whole pane is painted instead of the damaged area.
    paintingOverlay = true;
    paintTree(context, isEditMode() ? getBounds() : area, true, true, false);
    paintingOverlay = false;
}

bool AM_View_Pane::coversRect(const AM_Rect& area) const {
    if (zLayer == 0 || collapsed || !isVisible(true)) return false;
    const AM_Rect& b = getBounds();
    if (area.x < b.x || area.y < b.y || area.x + area.width > b.x + b.width ||
        area.y + area.height > b.y + b.height)
        return false;
    const AM_Graphic* graphic =
        getGraphic(currentLayer) != nullptr ? getGraphic(currentLayer) : getGraphic(0);
    // When there is a graphic, its alpha alone decides; the background colour counts only without
    // one.
    if (graphic != nullptr) return !graphic->hasAlpha();
    const AM_Colour* background = getColour(kPaneBackground);
    return background != nullptr && !background->hasTransparency(false);
}

// True only for a pane that fills the area directly with an opaque background colour. Each test
// rules out another way of painting: as an overlay, through a buffer, with a blend mode, with a
// graphic or with the highlight colour.
bool AM_View_Pane::hidesParentIn(const AM_Rect& area) const {
    if (zLayer > 0 || collapsed || useOffscreen || offscreen != nullptr || !isVisible(true)) return false;
    if (blendMode != static_cast<int32_t>(BlendMode::normal)) return false;
    if (getGraphic(currentLayer) != nullptr || getGraphic(0) != nullptr) return false;
    if (getColour(kPaneBackHighlight) != nullptr && highlightedLayer < kNoHighlight) return false;
    const AM_Colour* background = getColour(kPaneBackground);
    if (background == nullptr || background->hasTransparency(false)) return false;
    const AM_Rect& b = getBounds();
    // Measured against the bounds less the inset, the rectangle that draw fills: a pane from 0 to
    // 100 with inset 5 answers for 5 to 95 only.
    return area.x >= b.x + inset && area.y >= b.y + inset && area.x + area.width <= b.x + b.width - inset &&
           area.y + area.height <= b.y + b.height - inset;
}

AM_Context* AM_View_Pane::getOffScreenContext() const {
    return offscreen.get();
}

// The children paint into the buffer at their usual coordinates; only the pane's part of it is composed.
// Resizing the buffer clears it, and with it the cached composition. False when no buffer can reach the
// pane (or its bounds are not numbers): the pane then paints its children straight into the target.
bool AM_View_Pane::placeOffscreen(float scale) {
    const AM_AGG_Context::Reach reach = offscreen->reachTo(getBounds(), scale);
    if (reach == AM_AGG_Context::Reach::Resized) cacheValid = false;
    return reach != AM_AGG_Context::Reach::Unreachable;
}

// The lit drawing of the children sees the target's lights; the children add their own lights and
// primitives as they paint.
void AM_View_Pane::shareLights(AM_Context* target) {
    // The buffer outlives a single paint, so without clearing, the target's lights would be added
    // again each time.
    offscreen->clearLights();
    offscreen->clearPrimitives();
    for (int32_t i = 0; i < target->getLightCount(); ++i)
        offscreen->addLight(target->getLight(i));
}

// The pane's buffer into the target over the pane's bounds, with the target's blend mode (the pane's own
// while it paints).
void AM_View_Pane::composite(AM_Context* target) {
    const AM_Rect& bounds = getBounds();
    const AM_Rect whole{0, 0, static_cast<float>(offscreen->getWidth()),
                        static_cast<float>(offscreen->getHeight())};
    // The push and pop leave the target's own clip as it was for whatever paints next.
    target->pushClip();
    target->intersectClipRect(&bounds);
    offscreen->blendContext(target, &whole, target->getBlendMode());
    target->popClip();
}

namespace {

// paintOffscreen counts these children and keeps painting in the buffer until the last of them is
// done.
bool composesPixels(const AM_ViewControl* child) {
    return (child->getFlags() & (kGuiFilterBit | kGuiShapeViewBit)) != 0;
}

// Where the children of an offscreen pane paint: the pane's buffer, a surface's buffer or the target.
struct Destination {
    AM_Context* context = nullptr;
    // Painting there is skipped because the composition it holds is still valid.
    bool cached = false;
    // The surface whose buffer is the destination, composited into `outer` when it ends.
    AM_View_Surface* surface = nullptr;
    // Has a meaning only while `surface` is set.
    AM_Context* outer = nullptr;
};

// A surface buffer ends: composited into the pane's buffer it was opened in, with the surface's blend mode,
// unless that buffer is a cached composition which holds it already.
void endSurface(Destination& at, bool paneCached) {
    if (at.surface == nullptr) return;
    // A valid pane composition already contains this surface, and blending it again would lay
    // translucent parts on twice.
    if (!paneCached) {
        AM_Context* buffer = at.surface->getOffScreenContext();
        const AM_Rect whole{0, 0, static_cast<float>(buffer->getWidth()),
                            static_cast<float>(buffer->getHeight())};
        // Mode 0 means that the surface has no mode of its own and takes the one set on the outer
        // context.
        const int32_t mode = at.surface->getBlendMode();
        buffer->blendContext(at.outer, &whole, mode != 0 ? mode : at.outer->getBlendMode());
        at.surface->setCacheValid(at.surface->keepsCache());
    }
    // Painting goes on in the pane's buffer, and is skipped there if the pane's composition is
    // still valid.
    at.context = at.outer;
    at.cached = paneCached;
    at.surface = nullptr;
}

} // namespace

// Walks the children in order while `at` tells where the next one paints. They start in the pane's
// buffer; a surface can redirect itself and the siblings after it to its own buffer or to the
// target. After the last child that composes pixels, the buffer goes to the target and the
// remaining children paint there directly, on every paint, even when the composition is cached.
// Without such a child the buffer is kept in use until the end or a live surface.
void AM_View_Pane::paintOffscreen(AM_Context* target, bool drawSelf, bool drawEdit) {
    shareLights(target);
    const AM_Rect& bounds = getBounds();
    // Counted ahead so that the walk can recognise the last one. With a plain child, a filter and
    // another plain child, the count is 1: the first two are composed in the buffer and the third
    // paints on the target.
    int32_t marked = 0;
    for (AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl())
        if (composesPixels(child)) ++marked;
    // With filtersOnBackground off, the background goes to the target on each paint and the buffer
    // holds children only. With it on, the background is drawn into the buffer below, within reach
    // of the filters and as part of the cached composition.
    if (!filtersOnBackground && drawSelf) draw(target);
    const bool paneCached = cacheValid;
    if (!paneCached) {
        offscreen->clear();
        offscreen->setBlendMode(1);
        if (filtersOnBackground && drawSelf) {
            offscreen->pushClip();
            offscreen->intersectClipRect(&bounds);
            draw(offscreen.get());
            offscreen->popClip();
        }
    }
    Destination at{offscreen.get(), paneCached, nullptr, nullptr};
    bool composited = false;
    // The buffer may be needed on the target early, for a live surface or after the last marked
    // child, and the call at the end covers the rest; the flag keeps it from being blended twice.
    const auto compositeOnce = [&] {
        if (composited) return;
        composite(target);
        composited = true;
    };
    int32_t seen = 0;
    for (AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl()) {
        if ((child->getFlags() & kGuiSurfaceBit) != 0) {
            auto* surface = dynamic_cast<AM_View_Surface*>(child);
            if (surface != nullptr) {
                // A surface lasts until the next surface or the end of the children, so the
                // previous one has to be closed before the destination is looked at.
                endSurface(at, paneCached);
                const bool inPane = at.context == offscreen.get();
                switch (surface->getCompositing()) {
                case AM_View_Surface::kOffscreenBuffer: {
                    // Once painting has moved on to the target no further buffer is opened, and
                    // the surface and its followers paint there.
                    if (!inPane) break;
                    const bool resized = surface->placeContext(target->getScale());
                    AM_Context* buffer = surface->getOffScreenContext();
                    // A kept surface buffer is composed again without its children painting.
                    const bool kept = !resized && surface->keepsCache() && surface->isCacheValid();
                    // Cleared only when it is about to be painted again: a kept picture is still
                    // needed by endSurface, and under a valid pane composition the buffer is not
                    // used at all.
                    if (!kept && !paneCached) {
                        buffer->clear();
                        buffer->setBlendMode(1);
                    }
                    at.outer = at.context;
                    at.context = buffer;
                    at.surface = surface;
                    // A kept surface buffer spares its children from painting even while the
                    // pane's composition is rebuilt; endSurface then blends the kept picture in.
                    at.cached = kept || paneCached;
                    break;
                }
                case AM_View_Surface::kLiveDrawing:
                    // What has been composed so far has to reach the target first, otherwise it
                    // would later cover the live drawing.
                    compositeOnce();
                    target->setBlendMode(surface->getBlendMode());
                    at.context = target;
                    at.cached = false;
                    break;
                default:
                    // Any other surface only changes the blend mode for what follows in the
                    // present destination.
                    if (!at.cached) at.context->setBlendMode(surface->getBlendMode());
                    break;
                }
            }
        }
        if (!at.cached) {
            at.context->pushClip();
            at.context->intersectClipRect(&bounds);
            child->paintTree(at.context, bounds, drawSelf, drawEdit, false);
            at.context->popClip();
        }
        // The order of the tests matters: `seen` advances for each marked child, whatever its
        // destination, and only then is the destination checked.
        if (composesPixels(child) && ++seen == marked && at.context == offscreen.get()) {
            compositeOnce();
            at.context = target;
            at.cached = false;
        }
    }
    // A surface still open blends into the pane's buffer, so it has to end before that buffer goes
    // to the target.
    endSurface(at, paneCached);
    compositeOnce();
    // Without keepOffscreenCached the next paint composes everything anew.
    cacheValid = keepOffscreenCached;
    if (drawEdit) drawEditFrame(target);
}

void AM_View_Pane::addOffScreenContext() {
    AM_STD::debugPrintf("%s adding OffscreenContext", getName());
    if (offscreen != nullptr) AM_STD::debugPrint("ALERT! - There's a context already");
    // Starts at one pixel; boundsChanged then has placeOffscreen enlarge it to reach the pane.
    offscreen = std::make_unique<AM_AGG_Context>(1, 1);
    boundsChanged();
}

void AM_View_Pane::boundsChanged() {
    if (offscreen != nullptr && !placeOffscreen(offscreen->getScale()))
        AM_STD::debugPrintf("%s: no offscreen buffer reaches its bounds, its children paint directly",
                            getName());
}

// ---- Setup lines

void AM_View_Pane::copyStateTo(AM_ViewControl* copy) {
    AM_ViewControl::copyStateTo(copy);
    auto* pane = dynamic_cast<AM_View_Pane*>(copy);
    if (pane == nullptr) return;
    // Copies the whole fixed array, including names beyond numLayers, so the two panes share no
    // storage.
    std::memcpy(pane->layerNames, layerNames, sizeof layerNames);
    pane->numLayers = numLayers;
    pane->rackMember = rackMember;
    // collapsible is not among the listed properties, so it has to be carried over by hand.
    if (collapsible) pane->makeCollapsible();
}

// The list needs room for the base's records and ten more. The records hold the addresses of this
// pane's fields and are usable only as long as the pane exists.
int32_t AM_View_Pane::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::integer, "BlendMode", kBlendModeNames, &blendMode, 0, 12, 0, 1, 0};
    own[1] = {PropertyType::floatValue, "Inset", nullptr, &inset, 0, 10, 0, 1, 0};
    own[2] = {PropertyType::floatValue, "Radius", nullptr, &radius, 0, 30, 0, 0.1f, 0};
    own[3] = {PropertyType::boolean, "useOffscreen", nullptr, &useOffscreen, 0, 1, 0, 1, 0};
    own[4] = {PropertyType::boolean, "keepOffscreenCached", nullptr, &keepOffscreenCached, 0, 1, 1, 1, 0};
    own[5] = {PropertyType::boolean, "filtersOnBackground", nullptr, &filtersOnBackground, 0, 1, 1, 1, 0};
    own[6] = {PropertyType::boolean, "isAboveOverlays", nullptr, &isAboveOverlays, 0, 1, 1, 1, 0};
    own[7] = {PropertyType::integer, "Z Layer", nullptr, &zLayer, 0, 127, 0, 1, 0};
    own[8] = {PropertyType::boolean, "clickThrough", nullptr, &clickThrough, 0, 1, 0, 1, 0};
    own[9] = {PropertyType::boolean, "disableStandardMenu", nullptr, &disableStandardMenu, 0, 1, 0, 1, 0};
    // Has to match the number of records filled in above, since a derived list would continue from
    // this count.
    return count + 10;
}

void AM_View_Pane::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    for (int32_t i = 0; i < numLayers; ++i) {
        char standard[kLayerNameBytes];
        AM_STD::sprintf(standard, "Layer %d", i + 1);
        // A single layer with its standard name is left out, as a new pane starts with it. With
        // several layers every name is written, because setProperty learns the number of layers
        // from the ids.
        if (numLayers > 1 || std::strcmp(standard, layerNames[i]) != 0)
            std::fprintf(file, "\nPROPERTY control='%s' name='layer' id='%d' value='%s'", getName(), i,
                         layerNames[i]);
    }
    const struct {
        const char* name;
        bool on;
    } switches[] = {{"movable", movable}, {"hideOnInit", hideOnInit}, {"RackMember", rackMember}};
    // A switch that is off leaves no line, matching setProperty, which reacts to "YES" for these
    // names.
    for (const auto& entry : switches)
        if (entry.on)
            std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='YES'", getName(), entry.name);
}

void AM_View_Pane::setProperty(const char* name, int32_t id, const char* value) {
    AM_ViewControl::setProperty(name, id, value);
    if (name == nullptr || value == nullptr) return;
    // Relies on the base having run first, so that zLayer already holds the new value.
    if (is(name, "Z Layer")) setZOrder(zLayer);
    if (is(name, "layer")) {
        if (id < 0 || id >= kMaxLayers) {
            AM_STD::debugPrintf("%s: layer %d refused, a pane has layers 0 to %d", getName(), id,
                                kMaxLayers - 1);
            return;
        }
        // The highest id seen sets the count: id 3 makes four layers, and a later id 1 leaves it
        // at four.
        numLayers = std::max(numLayers, id + 1);
        if (AM_View_Text::copy(layerNames[id], kLayerNameBytes, value))
            AM_STD::debugPrintf("%s: the name of layer %d was cut to %s", getName(), id, layerNames[id]);
        // The new name may turn the layer on show into the collapsed one or back.
        if (id == currentLayer && collapsible) collapsed = applyCollapse(layerNames[id]);
        return;
    }
    static constexpr YesSwitch kYesSwitches[] = {{"movable", &AM_View_Pane::movable},
                                                 {"hideOnInit", &AM_View_Pane::hideOnInit},
                                                 {"RackMember", &AM_View_Pane::rackMember},
                                                 {"clickThrough", &AM_View_Pane::clickThrough},
                                                 {"disableStandardMenu", &AM_View_Pane::disableStandardMenu}};
    // Values other than an exact "YES" change nothing in this loop.
    for (const YesSwitch& entry : kYesSwitches)
        if (is(name, entry.name) && std::strcmp(value, "YES") == 0) this->*entry.flag = true;
    // These two words work the other way round: only "NO" acts, and it switches the flag off.
    if (is(name, "OScache") && std::strcmp(value, "NO") == 0) keepOffscreenCached = false;
    if (is(name, "FxOnback") && std::strcmp(value, "NO") == 0) filtersOnBackground = false;
}
