// The control base's place in the window: bounds, the tree, hit tests, visibility, slots, painting,
// timers and the default input handlers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewControl_EditEpoch.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_Font.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// Floor for width and height in resizeBy. setSize and scaleBy do not apply it, so they can leave a
// control smaller than this.
constexpr float kMinimumSize = 6.0f;
// The marks of one edit drag: which edges follow the mouse, or that the whole selection moves.
// handleMouseDown sets them, handleMouseDrag reads them and handleMouseUp clears them together.
constexpr uint32_t kEditEdgeBits =
    kEditMoveSelection | kEditDragLeft | kEditDragTop | kEditDragRight | kEditDragBottom;
// With this modifier bit a press in edit mode builds the edit menu instead of starting a drag.
constexpr uint32_t kModifierMenu = 2;

// All four edges count as inside, so neighbours share their common edge: with x 0, width 10 next
// to x 10, a point at x 10 is in both. The walk order of the caller then decides which one
// answers.
bool contains(const AM_Rect& r, AM_Point p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// One colour for each combination of the two selection marks, kEditSelected and kEditSecondary;
// drawEditFrame picks among them.
struct FrameColours {
    uint32_t neither, selected, secondary, both;
};

constexpr float kEditNameFontSize = 10.0f;
// Controls lower than this get a highlight frame of one pixel (drawHighlight).
constexpr float kLowHighlightHeight = 16.0f;

// The edit frame's colours by the kind of control and its selection marks.
FrameColours frameColoursFor(int32_t guiFlags) {
    // The order of the tests matters: a control that carries both the shape view bit and a surface
    // bit gets the shape view colours.
    if ((guiFlags & kGuiShapeViewBit) != 0) return {0x80ff8040u, 0x00ff00ffu, 0x80ff80a0u, 0x00ff00a0u};
    if ((guiFlags & kGuiSurfaceBits) != 0) return {0x80ffff40u, 0x00ffffffu, 0x8080ffa0u, 0x00ffffa0u};
    return {0x8080ff40u, 0xff0000ffu, 0x8080ffa0u, 0xff0000a0u};
}

} // namespace

// ---- Bounds

float AM_ViewControl::getRelativeX() const {
    // Bounds are kept in window coordinates, not relative to the parent, so the parent's origin
    // has to be subtracted here. A control without a parent returns its own x.
    const AM_ViewControl* parent = getParentControl();
    return parent != nullptr ? bounds.x - parent->bounds.x : bounds.x;
}

float AM_ViewControl::getRelativeY() const {
    const AM_ViewControl* parent = getParentControl();
    return parent != nullptr ? bounds.y - parent->bounds.y : bounds.y;
}

// Empty areas are dropped here, which lets getClippedBounds answer with a zero size for a control
// that is clipped away entirely.
void AM_ViewControl::invalidateArea(const AM_Rect& area) {
    if (controlHost != nullptr && area.width > 0 && area.height > 0) controlHost->invalidateRect(area);
}

// Shifts the control and its whole subtree, since children hold window coordinates and would
// otherwise stay behind. The two flags extend the move to the later siblings and along the
// selection chain.
void AM_ViewControl::moveBy(float dx, float dy, bool withSiblings, bool withSelection) {
    // Must be taken before the bounds change: the old place is invalidated at the end, together
    // with the new one.
    const AM_Rect old = getClippedBounds();
    bounds.x += dx;
    bounds.y += dy;
    // One call on the first child covers all children, because it is asked to take its siblings
    // along. The selection flag stays off so that the chain is followed only from the control the
    // caller named.
    if (AM_ViewControl* child = getFirstChildControl()) child->moveBy(dx, dy, true, false);
    if (withSiblings)
        for (AM_ViewControl* sibling = getNextSiblingControl(); sibling != nullptr;
             sibling = sibling->getNextSiblingControl())
            sibling->moveBy(dx, dy, false, false);
    // The chain is followed link by link, and it stops at a control that is not selected.
    if (withSelection && isSelected() && nextSelected != nullptr) nextSelected->moveBy(dx, dy, false, true);
    boundsChanged();
    // A hidden control still moves and still gets boundsChanged; only the painting is left out.
    if (!visible) return;
    invalidateArea(old);
    redraw();
}

// Takes a window position and turns it into a step for moveBy, so that the children come along.
void AM_ViewControl::moveTo(AM_Point point, bool withSelection) {
    moveBy(point.x - bounds.x, point.y - bounds.y, false, withSelection);
}

// Each amount pushes its edge outward, and a negative one pulls it in. With x 100 and width 50, a
// growLeft of 10 gives x 90 and width 60, so the right edge stays at 150. Children keep their
// bounds, in contrast to moveBy and scaleBy.
void AM_ViewControl::resizeBy(float growLeft, float growTop, float growRight, float growBottom,
                              bool withSelection) {
    // Invalidates the old area; the second redraw below does the same for the new one. Without
    // this call a shrinking control would leave its former edge on screen.
    if (visible) redraw();
    bounds.x -= growLeft;
    bounds.y -= growTop;
    bounds.width = std::max(bounds.width + growLeft + growRight, kMinimumSize);
    bounds.height = std::max(bounds.height + growTop + growBottom, kMinimumSize);
    if (withSelection && nextSelected != nullptr)
        nextSelected->resizeBy(growLeft, growTop, growRight, growBottom, true);
    if (visible) redraw();
    if (controlHost != nullptr && controlHost->propagatesEdits()) {
        // The amounts start at index 1, in the order left, top, right, bottom; index 0 is a fixed
        // zero that a receiver has to skip.
        float edges[5] = {0.0f, growLeft, growTop, growRight, growBottom};
        sendMessage(kGuiControlBit, kMessagePrototypeResized, 0, edges);
    }
    boundsChanged();
}

void AM_ViewControl::setSize(float newWidth, float newHeight) {
    // An unchanged size ends here, so neither a repaint nor boundsChanged follows from setting the
    // same size again.
    if (bounds.width == newWidth && bounds.height == newHeight) return;
    if (visible) redraw();
    bounds.width = newWidth;
    bounds.height = newHeight;
    if (visible) redraw();
    boundsChanged();
}

// Scales the size of the control and its subtree while its own top left corner stays in place.
// Siblings are scaled but not shifted; shifting the children is the task of the parent's call.
void AM_ViewControl::scaleBy(float sx, float sy, bool withSiblings, bool withSelection) {
    if (visible) redraw();
    bounds.width *= sx;
    bounds.height *= sy;
    if (AM_ViewControl* first = getFirstChildControl()) {
        // First every child is scaled about its own corner, then each is moved away from ours.
        // With our x at 100, a child at x 150 and sx 2, the step is (2 - 1) * (150 - 100) = 50, so
        // the child lands at 200 and its distance from us doubles from 50 to 100. moveBy carries
        // its already scaled subtree along.
        first->scaleBy(sx, sy, true, false);
        for (AM_ViewControl* child = first; child != nullptr; child = child->getNextSiblingControl())
            child->moveBy((sx - 1.0f) * (child->bounds.x - bounds.x),
                          (sy - 1.0f) * (child->bounds.y - bounds.y), false, false);
    }
    if (withSiblings)
        for (AM_ViewControl* sibling = getNextSiblingControl(); sibling != nullptr;
             sibling = sibling->getNextSiblingControl())
            sibling->scaleBy(sx, sy, false, false);
    if (withSelection && isSelected() && nextSelected != nullptr) nextSelected->scaleBy(sx, sy, false, true);
    boundsChanged();
    if (visible) redraw();
}

void AM_ViewControl::offsetBy(AM_Point offset) {
    // Covers this control and its later siblings. The offset is added to these only; the level
    // below gets its parent's new origin added instead. With offset (100, 50) a node at (10, 5)
    // goes to (110, 55), and its child at (3, 2) to (113, 57). The sums pile up if the walk is run
    // twice.
    for (AM_ViewControl* node = this; node != nullptr; node = node->getNextSiblingControl()) {
        node->bounds.x += offset.x;
        node->bounds.y += offset.y;
        if (AM_ViewControl* child = node->getFirstChildControl())
            child->offsetBy({node->bounds.x, node->bounds.y});
        node->boundsChanged();
    }
}

// Changes the position only, in spite of the name. The alignment is worked out on a copy, and just
// the resulting shift is applied through moveBy, so the size is kept and the subtree follows.
void AM_ViewControl::setBounds(const AM_Rect& reference, int32_t alignment, bool withSelection) {
    AM_Rect placed = bounds;
    placed.alignTo(reference, alignment);
    moveBy(placed.x - bounds.x, placed.y - bounds.y, false, withSelection);
}

// Without accumulate the rect is overwritten with our own bounds. With it, the rect must already
// hold an area, which is widened by this control and its later siblings. Descendants count only
// below a control in edit mode.
void AM_ViewControl::getExtent(AM_Rect& rect, bool accumulate) {
    if (!accumulate) {
        rect = bounds;
        if (isEditMode())
            if (AM_ViewControl* child = getFirstChildControl()) child->getExtent(rect, true);
        return;
    }
    for (AM_ViewControl* node = this; node != nullptr; node = node->getNextSiblingControl()) {
        rect = rect.unitedWith(node->bounds);
        if (node->isEditMode())
            if (AM_ViewControl* child = node->getFirstChildControl()) child->getExtent(rect, true);
    }
}

// The area a repaint of this control has to cover. In edit mode it includes the descendants, which
// may stick out of the bounds; otherwise it is the draw bounds, cut to the parent if that is a
// container. Only the direct parent is looked at, not the containers further up.
AM_Rect AM_ViewControl::getClippedBounds() {
    if (isEditMode()) {
        AM_Rect extent = bounds;
        if (AM_ViewControl* child = getFirstChildControl()) child->getExtent(extent, true);
        return extent;
    }
    const AM_ViewControl* parent = getParentControl();
    if (parent == nullptr) return bounds;
    AM_Rect area = getDrawBounds();
    if (!parent->isContainer()) return area;
    const AM_Rect& outer = parent->bounds;
    // Intersection by edges: an area from x 90 to 130 in a parent from 100 to 200 gives left 100
    // and width 30.
    const float left = std::max(area.x, outer.x);
    const float top = std::max(area.y, outer.y);
    const float right = std::min(area.x + area.width, outer.x + outer.width);
    const float bottom = std::min(area.y + area.height, outer.y + outer.height);
    // No overlap gives a zero size, which redraw (outside edit mode) and invalidateArea both take
    // as nothing to paint. Without this test the width or height could turn out negative.
    if (right <= left || bottom <= top) return {area.x, area.y, 0.0f, 0.0f};
    return {left, top, right - left, bottom - top};
}

void AM_ViewControl::notifyParent(AM_ViewControl*) {
    // The sender is replaced at each step: an ancestor is told of its own direct child, not of the
    // control where the notice began. At the root it ends without effect.
    if (AM_ViewControl* parent = getParentControl()) parent->notifyParent(this);
}

// ---- Label

namespace {

// Recognises a label by its type name; a null control or a null type name counts as no label.
bool isLabel(const AM_ViewControl* control) {
    const char* type = control != nullptr ? control->getTypeName() : nullptr;
    return type != nullptr && std::string_view(type) == "Label";
}

} // namespace

// Reaches a label only if it is the first child; a label further back in the list is not found,
// and the text is then dropped without notice. Panes are left out altogether.
void AM_ViewControl::setLabelText(const char* text) {
    if (isPane()) return;
    AM_ViewControl* first = getFirstChildControl();
    if (isLabel(first)) first->setText(text);
}

const char* AM_ViewControl::getLabelText() const {
    if (isPane()) return nullptr;
    const AM_ViewControl* first = getFirstChildControl();
    if (isLabel(first)) return first->getText();
    // A control that is a label itself answers with its own text, a case that setLabelText does
    // not have.
    return isLabel(this) ? getText() : nullptr;
}

// ---- Tree and hit tests

void AM_ViewControl::addChildControl(AM_ViewControl* child, uint32_t childLayers, bool offsetToParent) {
    if (child == nullptr) return;
    add(child);
    if (offsetToParent) {
        // The child arrives with a position relative to this control and is turned to window
        // coordinates, which the rest of the tree code expects. A child already placed in the
        // window must be added with offsetToParent off.
        child->bounds.x += bounds.x;
        child->bounds.y += bounds.y;
        if (AM_ViewControl* grandChild = child->getFirstChildControl())
            grandChild->offsetBy({bounds.x, bounds.y});
        child->boundsChanged();
    }
    child->setLayerMask(childLayers);
    // The mask with all bits set matches any layer the child is on, so the child takes over our
    // visibility whatever its layers are. It comes after setLayerMask because setVisible reads the
    // new mask.
    child->setVisible(visible, 0xFFFFFFFFu, false);
}

// Breaks ties between equal zOrder values by the host's overlay list, where the higher index wins.
// Without a host or another control there is nothing to compare and the answer is false.
bool AM_ViewControl::overlayComesAfter(const AM_ViewControl* other) const {
    if (controlHost == nullptr || other == nullptr) return false;
    return controlHost->indexOfOverlay(this) > controlHost->indexOfOverlay(other);
}

// The siblings hand their candidates forward in one loop and answer backward in another: the stack grows with
// the depth of the tree, never with the number of siblings.
AM_ViewControl* AM_ViewControl::getControlInPoint(AM_Point point, bool logRelative,
                                                  AM_ViewControl* candidate) {
    // Each entry keeps the candidate its control was handed, since the backward loop needs that
    // value and not the final one. Take A before B, both with zOrder 0 and both under the point: A
    // becomes the candidate, then B does. Going back, B answers first and A passes that answer on,
    // so the later sibling wins, which is also the one painted on top.
    std::vector<std::pair<AM_ViewControl*, AM_ViewControl*>> chain;
    for (AM_ViewControl* node = this; node != nullptr; node = node->getNextSiblingControl()) {
        chain.emplace_back(node, candidate);
        candidate = node->passCandidate(point, candidate);
    }
    AM_ViewControl* answer = nullptr;
    for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry)
        answer = entry->first->resolveHit(point, logRelative, entry->second, answer);
    return answer;
}

// Decides which control the next sibling has to beat. A zOrder of 0 takes over from any candidate;
// other values must be higher than the candidate's, or equal and later in the overlay list. No
// candidate counts as 0.
AM_ViewControl* AM_ViewControl::passCandidate(AM_Point point, AM_ViewControl* candidate) {
    const int32_t candidateZ = candidate != nullptr ? candidate->zOrder : 0;
    const bool above =
        zOrder == 0 || zOrder > candidateZ || (zOrder == candidateZ && overlayComesAfter(candidate));
    return isVisible(true) && contains(bounds, point) && above ? this : candidate;
}

AM_ViewControl* AM_ViewControl::resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                                           AM_ViewControl* later) {
    // An answer from a later sibling stands, so the first control to find something in the
    // backward walk decides for the whole list.
    if (later != nullptr) return later;
    const bool inside = contains(bounds, point);
    const int32_t candidateZ = candidate != nullptr ? candidate->zOrder : 0;
    if (!isVisible(true)) return nullptr;
    if (logRelative) AM_STD::debugPrint("getControlInPoint RELATIVE");
    AM_ViewControl* first = getFirstChildControl();
    // In edit mode children may lie outside their parent's bounds, so a miss on the parent ends
    // the search only if it has no children or is not in edit mode.
    if (!inside && !(first != nullptr && isEditMode())) return nullptr;
    // A raised control gives way to an earlier sibling that lies above it: with A at zOrder 5 and
    // B at 3, B returns null here and A answers next. Edit mode skips this rule, so the lower
    // control can still be picked.
    if (zOrder != 0 && (zOrder < candidateZ || (zOrder == candidateZ && !overlayComesAfter(candidate))) &&
        !isEditMode())
        return nullptr;
    AM_ViewControl* answer = nullptr;
    if (first != nullptr) {
        // The children start with no candidate: the zOrder of our siblings has no say in the order
        // among them.
        answer = first->getControlInPoint(point, logRelative, nullptr);
    } else if (zOrder == 0 && candidate != nullptr) {
        const AM_ViewControl* parent = getParentControl();
        // A plain leaf took the candidacy in passCandidate without regard to zOrder; this gives
        // the hit back to a raised earlier sibling. With A at 2, this leaf at 0 and the parent at
        // 0, the test 0 < 2 holds and A is the answer.
        if (parent != nullptr && (parent->zOrder < candidateZ ||
                                  (parent->zOrder == candidateZ && candidate->overlayComesAfter(parent))))
            answer = candidate;
    }
    if (answer != nullptr) return answer;
    // In edit mode we can get here with the point outside our bounds, after no child was hit; then
    // there is no hit at all.
    return inside ? this : nullptr;
}

// Goes backward from the nearest earlier sibling, so the first match is the one painted directly
// beneath. zOrder plays no part. Tree nodes that are not controls are passed over.
AM_ViewControl* AM_ViewControl::getSiblingBelow(AM_Point point) {
    for (AM_Tree* node = getPrevSibling(); node != nullptr; node = node->getPrevSibling()) {
        auto* control = dynamic_cast<AM_ViewControl*>(node);
        if (control != nullptr && control->isVisible(true) && contains(control->bounds, point))
            return control;
    }
    return nullptr;
}

AM_ViewControl* AM_ViewControl::getControlInRect(const AM_Rect& rect, bool logRelative) {
    if (logRelative) AM_STD::debugPrint("getControlInRect RELATIVE");
    // In contrast to the point test, the first sibling in list order that touches the rect wins,
    // not the last, and zOrder is not consulted. The search prefers a match among the descendants
    // over the control itself.
    for (AM_ViewControl* node = this; node != nullptr; node = node->getNextSiblingControl()) {
        if (!node->isVisible(true)) continue;
        AM_Rect own = node->bounds;
        // In edit mode the children may stick out, so the test area is widened by them; otherwise
        // a rect that touches only such a child would miss it.
        if (node->isEditMode()) node->getExtent(own, false);
        if (!own.touches(rect)) continue;
        if (AM_ViewControl* child = node->getFirstChildControl())
            if (AM_ViewControl* answer = child->getControlInRect(rect, logRelative)) return answer;
        return node;
    }
    return nullptr;
}

void AM_ViewControl::collectTopmost(std::vector<AM_ViewControl*>& list, int32_t maxZ) {
    auto* root = dynamic_cast<AM_ViewControl*>(getRoot());
    if (isVisible(true) && zOrder <= maxZ && root != nullptr) {
        const AM_Point centre{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
        // A control gets into the list only if a hit test from the root at its centre finds
        // exactly this control. One whose centre is covered by its own child is therefore left
        // out, while the child may be listed in its own turn.
        if (root->getControlInPoint(centre, false, nullptr) == this) list.push_back(this);
    }
    // The children are visited even if this control failed the tests above, so maxZ and visibility
    // filter single controls and do not cut off whole branches.
    for (AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl())
        child->collectTopmost(list, maxZ);
}

// ---- Visibility

void AM_ViewControl::setVisible(bool on, uint32_t mask, bool withSiblings) {
    // The mask selects by layer: a control that shares no bit with it keeps its state, and so do
    // its children. Once a control matches, its children follow with all bits set, whatever layers
    // they are on.
    if ((mask & layerMask) != 0) {
        setOwnVisible(on);
        if (AM_ViewControl* child = getFirstChildControl()) child->setVisible(on, 0xFFFFFFFFu, true);
    }
    // The siblings are walked even if our own layer did not match; each one tests the mask for
    // itself.
    if (withSiblings) setNextSiblingsVisible(on, mask);
    redraw();
}

void AM_ViewControl::setNextSiblingsVisible(bool on, uint32_t mask) {
    for (AM_ViewControl* sibling = getNextSiblingControl(); sibling != nullptr;
         sibling = sibling->getNextSiblingControl())
        sibling->setVisible(on && !sibling->staysHiddenInWalks(), mask, false);
}

bool AM_ViewControl::staysHiddenInWalks() const {
    return false;
}

void AM_ViewControl::setOwnVisible(bool on) {
    // Has to come before the flag changes, because redraw does nothing for a control that is not
    // visible and the old pixels would remain.
    if (visible && !on) redraw();
    // collectTimerChain takes such a control only while it is visible, so a change of visibility
    // changes who belongs in the chain.
    if (visible != on && timerOnlyWhileShown && isTimerEnabled() && controlHost != nullptr)
        controlHost->requestTimerChainRebuild();
    // The selection mark goes on every call, also when the control is being shown or its state
    // does not change.
    editFlags &= ~kEditSelected;
    visible = on;
}

void AM_ViewControl::showChildrenOnLayers(bool on, uint32_t layers) {
    for (AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl()) {
        const bool current = (child->getLayerMask() & layers) != 0;
        // Children on the given layers get the wanted state, the others are hidden. The mask is
        // chosen so that setVisible accepts the call: for layers 1 and a child on layer 2, passing
        // 1 would match nothing and leave the child shown, while ~1 contains the 2 and hides it.
        child->setVisible(on && current && !child->staysHiddenInWalks(), current ? layers : ~layers, false);
    }
}

// Two separate states: the visible flag, and the edit mark kEditHidden, which counts only if the
// caller asks for it. Painting and hit tests do ask.
bool AM_ViewControl::isVisible(bool honourHidden) const {
    if (honourHidden && (editFlags & kEditHidden) != 0) return false;
    return visible;
}

bool AM_ViewControl::isDisplayed() {
    if (isVisible(true)) return true;
    AM_ViewControl* parent = getParentControl();
    return parent != nullptr && parent->isDisplayed();
}

// ---- Colour and graphic slots

const char* AM_ViewControl::getColourName(int32_t i) const {
    return i >= 0 && i < getNumColours() ? colourNames[static_cast<std::size_t>(i)].text : nullptr;
}

AM_Colour* AM_ViewControl::getColour(int32_t i) const {
    // Null can mean an index out of range as well as a slot without a colour; callers cannot tell
    // the two apart.
    return i >= 0 && i < getNumColours() ? colours[static_cast<std::size_t>(i)] : nullptr;
}

const char* AM_ViewControl::getGraphicName(int32_t i) const {
    return i >= 0 && i < getNumGraphics() ? graphicNames[static_cast<std::size_t>(i)].text : nullptr;
}

AM_Graphic* AM_ViewControl::getGraphic(int32_t i) const {
    return i >= 0 && i < getNumGraphics() ? graphics[static_cast<std::size_t>(i)] : nullptr;
}

void AM_ViewControl::setColour(AM_Colour* colour, int32_t i) {
    if (i < 0 || i >= getNumColours()) {
        AM_STD::debugPrint(
            "Error! Index out of bounds in AM_ViewControl::setColour(colour*, index). Call will be "
            "ignored. Still, please fix this!");
        return;
    }
    AM_ViewControl* root = controlHost != nullptr ? controlHost->getSelectionRoot() : nullptr;
    // For a selected control the change goes to the whole selection. It is passed on by slot name,
    // not by index, since the selected controls can be of different kinds and hold the same slot
    // at different places.
    if (isSelected() && root != nullptr) {
        root->setColourByName(colour, colourNames[static_cast<std::size_t>(i)].text);
        return;
    }
    // The slot stores the pointer itself and not a copy of the colour, so the colour object has to
    // outlive its use here.
    colours[static_cast<std::size_t>(i)] = colour;
    redraw();
    if (controlHost != nullptr && controlHost->propagatesEdits())
        sendMessage(kGuiControlBit, kMessagePrototypeColour, i, colour);
}

void AM_ViewControl::setColourByName(AM_Colour* colour, const char* slotName) {
    // There is no break after a match, so every slot with this name is set. A null name sets
    // nothing here, yet the call still runs through the rest of the selection chain.
    for (int32_t i = 0; slotName != nullptr && i < getNumColours(); ++i) {
        if (std::string_view(colourNames[static_cast<std::size_t>(i)].text) != slotName) continue;
        colours[static_cast<std::size_t>(i)] = colour;
        redraw();
    }
    if (nextSelected != nullptr) nextSelected->setColourByName(colour, slotName);
}

void AM_ViewControl::setGraphic(AM_Graphic* graphic, int32_t i) {
    // A bad index is ignored silently, where setColour writes a debug line.
    if (i < 0 || i >= getNumGraphics()) return;
    AM_ViewControl* root = controlHost != nullptr ? controlHost->getSelectionRoot() : nullptr;
    // The same detour by slot name as in setColour; setGraphicByName then does the storing, use()
    // and the message for each selected control.
    if (isSelected() && root != nullptr) {
        root->setGraphicByName(graphic, graphicNames[static_cast<std::size_t>(i)].text);
        return;
    }
    graphics[static_cast<std::size_t>(i)] = graphic;
    // Null is allowed and empties the slot, so use() is called only if there is a graphic.
    if (graphic != nullptr) graphic->use();
    redraw();
    if (controlHost != nullptr && controlHost->propagatesEdits())
        sendMessage(kGuiControlBit, kMessagePrototypeGraphic, i, graphic);
}

void AM_ViewControl::setGraphicByName(AM_Graphic* graphic, const char* slotName) {
    for (int32_t i = 0; slotName != nullptr && i < getNumGraphics(); ++i) {
        if (std::string_view(graphicNames[static_cast<std::size_t>(i)].text) != slotName) continue;
        graphics[static_cast<std::size_t>(i)] = graphic;
        if (graphic != nullptr) graphic->use();
        redraw();
        // Sent from inside the loop, so each matching slot is announced with its own index, by the
        // control that holds it.
        if (controlHost != nullptr && controlHost->propagatesEdits())
            sendMessage(kGuiControlBit, kMessagePrototypeGraphic, i, graphic);
    }
    if (nextSelected != nullptr) nextSelected->setGraphicByName(graphic, slotName);
}

// ---- Painting

void AM_ViewControl::paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                               bool withSiblings) {
    // A hidden control takes its whole subtree out of the painting, but its siblings are still
    // painted. For a visible one the order is self, edit frame, children, markers, so that
    // children cover their parent and the markers end up on top.
    if (isVisible(true)) {
        AM_ViewControl* child = getFirstChildControl();
        if (bounds.touches(clip)) {
            // If one child covers the whole clip, what we would draw under it cannot be seen, so
            // both our content and our edit frame are left out. The children and markers are still
            // painted.
            const bool hidden = child != nullptr && childHidesSelfIn(clip);
            if (drawSelf && !hidden) draw(context);
            if (drawEdit && !hidden) drawEditFrame(context);
            if (child != nullptr) {
                // A container outside edit mode shows its children inside its bounds only, where its clipped
                // bounds (and so its invalidations) put them.
                const bool clips = container && !isEditMode();
                if (clips) {
                    context->pushClip();
                    context->intersectClipRect(&bounds);
                }
                child->paintTree(context, clip, drawSelf, drawEdit, true);
                // Must match the pushClip above, otherwise the siblings painted next would still
                // be cut to our bounds.
                if (clips) context->popClip();
            }
            if (drawEdit) drawMarkers(context);
        } else if (child != nullptr && (isEditMode() || !container)) {
            // We are outside the clip, but children may reach into it if we are no container or
            // are in edit mode. For a clipping container the whole branch can be left out.
            child->paintTree(context, clip, drawSelf, drawEdit, true);
        }
    }
    if (withSiblings) paintNextSiblings(context, clip, drawSelf, drawEdit);
}

void AM_ViewControl::paintNextSiblings(AM_Context* context, const AM_Rect& clip, bool drawSelf,
                                       bool drawEdit) {
    // List order is paint order: a later sibling covers an earlier one.
    for (AM_ViewControl* sibling = getNextSiblingControl(); sibling != nullptr;
         sibling = sibling->getNextSiblingControl())
        sibling->paintTree(context, clip, drawSelf, drawEdit, false);
}

// Only an area inside our bounds counts: a child's pixels there are not cut by our clip.
bool AM_ViewControl::childHidesSelfIn(const AM_Rect& area) const {
    if (area.x < bounds.x || area.y < bounds.y || area.x + area.width > bounds.x + bounds.width ||
        area.y + area.height > bounds.y + bounds.height)
        return false;
    // A single child has to cover the area alone; two children that cover one half each do not
    // count.
    for (const AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl())
        if (child->hidesParentIn(area)) return true;
    return false;
}

void AM_ViewControl::drawOverlay(AM_Context* context, const AM_Rect& area) {
    // Paints just this control and its subtree; its siblings are left to their own calls.
    paintTree(context, area, true, true, false);
}

// Draws the subtree without testing visibility or a clip and without edit frames, unlike
// paintTree.
void AM_ViewControl::drawTree(AM_Context* context, bool withSiblings) {
    draw(context);
    if (AM_ViewControl* child = getFirstChildControl()) child->drawTree(context, true);
    if (withSiblings)
        for (AM_ViewControl* sibling = getNextSiblingControl(); sibling != nullptr;
             sibling = sibling->getNextSiblingControl())
            sibling->drawTree(context, false);
}

// A colour value of 0 does not mean black or transparent here: it keeps the paint colour already
// set in the context.
void AM_ViewControl::drawHighlight(AM_Context* context, bool fill, uint32_t strokeColour,
                                   uint32_t fillColour) {
    const AM_Rect inner{bounds.x + 1, bounds.y + 1, bounds.width - 2, bounds.height - 2};
    if (hasRoundOutline()) {
        const AM_Point centre{inner.x + inner.width / 2, inner.y + inner.height / 2};
        // The smaller side sets the circle. For a control of 40 by 20, inner is 38 by 18 and the
        // radius 18 / 2 - 1 = 8, which leaves a pixel for the stroke of two.
        const float radius = std::min(inner.width, inner.height) / 2 - 1;
        if (fill) {
            if (fillColour != 0) context->setPaintColourRGBA(fillColour);
            context->fillArc(&centre, 0, radius, 0, 360);
        }
        if (strokeColour != 0) context->setPaintColourRGBA(strokeColour);
        context->strokeCircle(&centre, radius, 2);
        return;
    }
    if (fill) {
        if (fillColour != 0) context->setPaintColourRGBA(fillColour);
        context->fillRect(&inner);
    }
    if (strokeColour != 0) context->setPaintColourRGBA(strokeColour);
    // A control as low as a line of text (a value readout) keeps its text clear of a frame of one pixel on
    // its edge; a frame of two took the rows under the text, which then sat on its bottom line.
    if (bounds.height < kLowHighlightHeight) {
        const AM_Rect edge{bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1};
        context->frameRect(&edge, 1);
        return;
    }
    context->frameRect(&inner, 2);
}

void AM_ViewControl::drawEditFrame(AM_Context* context) {
    if (!isEditMode()) {
        // Reset on each paint and set again only if the highlight is really drawn, so the flag
        // tells what the last paint put on screen.
        focusHighlighted = false;
        // The focus frame needs all of these: key control switched on in the host, this control
        // being the tracked one, and a control that takes typed values.
        if (controlHost != nullptr && controlHost->isKeyControlEnabled() &&
            controlHost->getTrackedControl() == this && acceptsValueTyping()) {
            drawHighlight(context, false, 0xff800080u, 0);
            focusHighlighted = true;
        }
        return;
    }
    // This local name hides the member colours, the control's colour slots, for the rest of the
    // function.
    const FrameColours colours = frameColoursFor(flags);
    const bool selected = (editFlags & kEditSelected) != 0;
    const bool secondary = (editFlags & kEditSecondary) != 0;
    context->setPaintColourRGBA(selected && secondary ? colours.both
                                : selected            ? colours.selected
                                : secondary           ? colours.secondary
                                                      : colours.neither);
    const AM_Rect frame{bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1};
    context->frameRect(&frame, 1);
    const bool resizable = (editFlags & (kEditLocked | kEditNoLockEntry | kEditFixedSize)) == 0;
    // Handles appear on a control that is selected without the secondary mark and may be resized.
    // They are filled with the frame colour set above, so no other colour may be set in between.
    if (selected && !secondary && resizable && controlHost != nullptr && controlHost->allowsResizing())
        drawHandles(context);
    // Surfaces, panes and shape views are often empty boxes in edit mode; their name tells them apart.
    if ((flags & (kGuiSurfaceBits | kGuiShapeViewBit)) != 0) drawEditName(context, frame);
}

void AM_ViewControl::drawEditName(AM_Context* context, const AM_Rect& frame) {
    // The context goes on to paint other controls, so the font size is put back afterwards.
    const float previousSize = context->getFontSize();
    context->setFontSize(kEditNameFontSize);
    context->drawText(getName(), &frame, static_cast<int32_t>(TextAlignment::left), false);
    context->setFontSize(previousSize);
}

void AM_ViewControl::drawHandles(AM_Context* context) {
    // Drawn at the size the resize hit test uses, so that a handle is exactly where it can be grabbed.
    const float s = bounds.handleSize();
    // Shifts the middle handles back by about half their size to centre them. With a width of 100
    // and s 7, the upper middle handle starts at 50 - 3 = 47 and ends at 54, and the right one
    // runs from 93 to 100.
    const float half = s == 7.0f ? 3.0f : 2.0f;
    const float x = bounds.x;
    const float y = bounds.y;
    const float w = bounds.width;
    const float h = bounds.height;
    const AM_Point corners[] = {
        {x, y},
        {x + w / 2 - half, y},
        {x + w - s, y},
        {x, y + h / 2 - half},
        {x + w - s, y + h / 2 - half},
        {x, y + h - s},
        {x + w / 2 - half, y + h - s},
        {x + w - s, y + h - s},
    };
    for (const AM_Point& corner : corners) {
        const AM_Rect handle{corner.x, corner.y, s, s};
        context->fillRect(&handle);
    }
}

// Asks the host to repaint our area; nothing is drawn at once. Invisible controls are ignored, so
// code that hides a control has to call this before it clears the flag.
void AM_ViewControl::redraw() {
    if (!visible || controlHost == nullptr) return;
    const AM_Rect area = getClippedBounds();
    if (!isEditMode()) {
        if (area.width <= 0 || area.height <= 0) return;
        // Under an overlay a repaint would not show, so it is dropped, unless this control or one
        // of its ancestors has a zOrder above 0 and so may belong to the overlay itself.
        if (controlHost->isCoveredByOverlay(area)) {
            bool overlayAncestor = false;
            for (const AM_ViewControl* c = this; c != nullptr && !overlayAncestor; c = c->getParentControl())
                overlayAncestor = c->zOrder > 0;
            if (!overlayAncestor) return;
        }
        // Counts only requests made outside edit mode that are passed on to the host; those
        // dropped above do not count.
        ++redrawCount;
    }
    controlHost->invalidateRect(area);
}

void AM_ViewControl::showBoundsInfo() {
    if (!isEditMode() || controlHost == nullptr) return;
    AM_ViewInfoRecord* info = controlHost->getInfoRecord(1);
    if (info == nullptr) return;
    info->source = this;
    std::snprintf(info->title, sizeof info->title, "Bounds");
    // snprintf cuts the text to the size of the record's buffer, and %.0f rounds to whole numbers,
    // so the display can differ slightly from the real bounds.
    std::snprintf(info->text, sizeof info->text, "x/y %.0f/%.0f w/h %.0fx%.0f", bounds.x, bounds.y,
                  bounds.width, bounds.height);
    controlHost->publishInfoRecord(1, true);
}

// ---- Timers

void AM_ViewControl::setTimerEnabled(bool on) {
    // Returning early on no change spares the host a rebuild of the timer chain.
    if (isTimerEnabled() == on) return;
    flags = on ? flags | kGuiTimerBit : flags & ~kGuiTimerBit;
    if (controlHost != nullptr) controlHost->requestTimerChainRebuild();
}

bool AM_ViewControl::isEnginePollDue() const {
    // Without a host nobody sets a pace, so a poll counts as due every time.
    return controlHost == nullptr || controlHost->isEnginePollDue();
}

// Appends to a singly linked chain in tree order. tail points at the link to be filled next and is
// passed by reference, so the recursion carries on where the parent stopped: A with child A1, then
// B, gives A, A1, B. If no control qualifies, nothing is written, so the caller has to set the
// head to null beforehand.
void AM_ViewControl::collectTimerChain(AM_ViewControl* node, AM_ViewControl**& tail) {
    for (; node != nullptr; node = node->getNextSiblingControl()) {
        if (!node->isEditMode() && node->isTimerEnabled() && (node->visible || !node->timerOnlyWhileShown)) {
            node->timerNext = nullptr;
            *tail = node;
            tail = &node->timerNext;
        }
        // Children are visited even if their parent is not taken into the chain.
        collectTimerChain(node->getFirstChildControl(), tail);
    }
}

// Works like collectTimerChain but has its own link, so a control can be in both chains. Neither
// visibility nor edit mode is looked at.
void AM_ViewControl::collectDisplayChain(AM_ViewControl* node, AM_ViewControl**& tail) {
    for (; node != nullptr; node = node->getNextSiblingControl()) {
        if ((node->flags & kGuiDisplayBit) != 0) {
            node->displayNext = nullptr;
            *tail = node;
            tail = &node->displayNext;
        }
        collectDisplayChain(node->getFirstChildControl(), tail);
    }
}

// Calls the timers in chain order and marks each control. The marks stay until the run ends,
// because a link back to an earlier control, or a timer that starts the run again, is recognised
// only by meeting a marked control.
void AM_ViewControl::runTimerChain() {
    AM_ViewControl* last = nullptr;
    for (AM_ViewControl* c = this; c != nullptr; c = c->timerNext) {
        if (c->timerRunning) {
            AM_STD::debugPrint("circular timer!");
            break;
        }
        c->timerRunning = true;
        // The next link is read after this call, and the loop below walks the links once more, so
        // the controls of the chain must still exist when the run ends.
        c->timer();
        last = c;
    }
    // Only the marks this run set: a re-entered run that stopped at once leaves the outer run's marks.
    for (AM_ViewControl* c = this; last != nullptr && c != nullptr; c = c->timerNext) {
        c->timerRunning = false;
        if (c == last) break;
    }
}

// ---- Input

bool AM_ViewControl::handleMouseDown(AM_Point point, uint32_t modifiers) {
    // Starts a gesture, and the result tells whether this control takes it. In edit mode the press
    // sets up a move or a resize; otherwise it goes to mouseDown.
    endTyping();
    mouseDownPoint = point;
    mouseDownModifiers = modifiers;
    if (isEditMode()) {
        // The low 16 bits hold marks that do not outlast the next press. A flag that must persist,
        // such as those tested below, has to lie above them.
        editFlags &= ~0xFFFFu;
        if ((modifiers & kModifierMenu) != 0) {
            buildEditMenu(point, true);
            return false;
        }
        // The result is ignored: the control may react to the press, but the edit drag goes ahead
        // all the same.
        if ((editFlags & kEditMouseInEditMode) != 0) mouseDown(point, modifiers);
        showBoundsInfo();
        if ((editFlags & kEditLocked) != 0) return false;
        // The drag is computed from this snapshot and the press point, not from one mouse event to
        // the next.
        dragOrigin = bounds;
        // Indexed by the numeric value of ResizeHandle, so the order of the entries is tied to
        // that enum. An entry with the bits of two edges makes handleMouseDrag run both resize
        // steps.
        static constexpr uint32_t kHandleEdges[] = {0x6, 0x4, 0xc, 0x8, 0x18, 0x10, 0x12, 0x2};
        const ResizeHandle handle =
            (editFlags & kEditFixedSize) == 0 && controlHost != nullptr && controlHost->allowsResizing()
                ? bounds.hitTestHandles(point)
                : ResizeHandle::none;
        if (handle != ResizeHandle::none) {
            editFlags |= kHandleEdges[static_cast<int32_t>(handle)];
            return true;
        }
        editFlags |= kEditMoveSelection;
        return true;
    }
    gestureActive = true;
    reportTouch(true, true);
    // A control with the mouse disabled still takes the press, but mouseDown is not called.
    if (!mouseEnabled) return true;
    if (mouseDown(point, modifiers)) return true;
    // The control refused the press, so what was opened above is closed again: the undo step, the
    // touch report and the gesture mark.
    if (controlHost != nullptr) controlHost->endUndo();
    reportTouch(false, true);
    gestureActive = false;
    return false;
}

void AM_ViewControl::handleMouseDrag(int32_t kind, AM_Point point) {
    // Distance from the press point, not from the last event, so rounding or missed events do not
    // add up.
    const float dx = point.x - mouseDownPoint.x;
    const float dy = point.y - mouseDownPoint.y;
    if (!isEditMode()) {
        if (mouseEnabled) mouseDrag(kind, dx, dy, point);
        return;
    }
    // Edits are applied from the head of the selection so that they reach the whole chain; without
    // a host or a selection only this control is changed.
    AM_ViewControl* root = controlHost != nullptr && controlHost->getSelectionRoot() != nullptr
                               ? controlHost->getSelectionRoot()
                               : this;
    if ((editFlags & kEditMoveSelection) != 0)
        root->moveBy(dragOrigin.x + dx - bounds.x, dragOrigin.y + dy - bounds.y, false, true);
    // Separate tests and not a choice of one, as a corner drag sets two edges. For the left edge,
    // an origin of 100, dx -10 and bounds.x still 100 give a growth of 100 - 90 = 10.
    if ((editFlags & kEditDragLeft) != 0) root->resizeBy(bounds.x - (dragOrigin.x + dx), 0, 0, 0, true);
    if ((editFlags & kEditDragTop) != 0) root->resizeBy(0, bounds.y - (dragOrigin.y + dy), 0, 0, true);
    if ((editFlags & kEditDragRight) != 0)
        root->resizeBy(0, 0, dragOrigin.x + dragOrigin.width + dx - (bounds.x + bounds.width), 0, true);
    if ((editFlags & kEditDragBottom) != 0)
        root->resizeBy(0, 0, 0, dragOrigin.y + dragOrigin.height + dy - (bounds.y + bounds.height), true);
    showBoundsInfo();
}

void AM_ViewControl::handleMouseUp(AM_Point point) {
    if (isEditMode()) {
        // Ends the drag only; the other edit flags are kept.
        editFlags &= ~kEditEdgeBits;
        return;
    }
    if (mouseEnabled) {
        mouseUp(point);
        reportTouch(false, true);
    }
    gestureActive = false;
    // Comes after mouseUp, so that changes made there still fall before the end of the undo step.
    if (controlHost != nullptr) controlHost->endUndo();
}

bool AM_ViewControl::handleDoubleClick(AM_Point point, uint32_t modifiers) {
    if (!mouseEnabled) return false;
    // The click counts as handled whatever doubleClick does, as it returns nothing that is looked
    // at here.
    doubleClick(point, modifiers);
    return true;
}

bool AM_ViewControl::handleKey(int32_t character, uint32_t modifiers) {
    return mouseEnabled && keyDown(character, modifiers);
}

void AM_ViewControl::mouseWheel(int32_t kind, float delta) {
    // The base does not use the wheel itself but hands it up until a control handles it; past the
    // root it is lost.
    if (AM_ViewControl* parent = getParentControl()) parent->mouseWheel(kind, delta);
}

void AM_ViewControl::setMouseEnabled(bool on) {
    mouseEnabled = on;
    redraw();
}

void AM_ViewControl::setEditMode(bool on, bool withSiblings) {
    // Runs once per control in the walk, so one switch can move the count by many. Readers may
    // test it for a difference, but the amount says nothing.
    AM_ViewControlEditEpoch::advance();
    editFlags = on ? editFlags | kEditMode : editFlags & ~kEditMode;
    // The switch covers the whole subtree. The child's call handles its siblings in a loop, so the
    // recursion grows only with the depth of the tree.
    if (AM_ViewControl* child = getFirstChildControl()) child->setEditMode(on, true);
    if (withSiblings)
        for (AM_ViewControl* sibling = getNextSiblingControl(); sibling != nullptr;
             sibling = sibling->getNextSiblingControl())
            sibling->setEditMode(on, false);
}

AM_ViewControl* AM_ViewControl::findEnclosingRack() const {
    // The search begins at the parent, so a rack does not find itself, and of nested racks the
    // nearest is returned.
    for (AM_ViewControl* c = getParentControl(); c != nullptr; c = c->getParentControl())
        if (std::strcmp(c->getTypeName(), "Rack") == 0) return c;
    return nullptr;
}
