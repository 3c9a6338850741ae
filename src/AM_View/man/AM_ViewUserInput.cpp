/*
 * Turns mouse, wheel and key events of the editor window into calls on its controls and keeps what
 * must last between events. A press chooses trackedControl, and the control's answer becomes
 * `tracking`, which decides whether later drags and the release reach it; drags without it count
 * as hovering. mouseDownActive turns away events that arrive while another is being handled.
 * Points go through convertPoint before a control is looked up. In skin editing, presses and keys
 * work on the selection, a chain of controls that starts at selectionRoot. The control pointers
 * held here must be dropped through forgetControl when a control goes.
 */
#include "AM_View/man/AM_ViewUserInput.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_DirtyRects.h"
#include "AM_View/man/AM_UndoHistory.h"
#include "AudioModulesFrame/base/AM_Debug.h"

using AM_ViewInput::kKeyEnter;
using AM_ViewInput::kKeyEscape;
using AM_ViewInput::kKeyTab;

namespace {

constexpr int32_t kKeyBackspace = 8;
// The arrow keys are the run 28 to 31 in the order left, right, up, down; navigate and
// handleEditingKey count from the first of them.
constexpr int32_t kKeyLeft = 28;
constexpr int32_t kKeyDown = 31;
// Kept in lower case because handleKeyEvent folds letters before it compares them with these two.
constexpr int32_t kKeyRedo = 'r';
constexpr int32_t kKeyUndo = 'u';
// Length of the strip searched from the tracked control's edge; a control whose centre lies
// farther out is not reached by the arrows.
constexpr float kNavigationReach = 1000;
constexpr int32_t kPaneZOrder = 100;
// Parameter flag: the host may take a click on the parameter's control first.
constexpr int32_t kParamFlagHostClick = 0x4;

// Set while a control handles a drag: a handler that runs a message loop must not drag again.
bool& dragInProgress() {
    // One flag for the whole process, not for each editor: a drag running in one editor also holds
    // off drags in another.
    static bool flag = false;
    return flag;
}

// All four edges count as inside: with x 10 and width 5, both 10 and 15 are in. Two rectangles
// that touch therefore share their common edge.
bool contains(const AM_Rect& r, AM_Point p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

AM_Point centreOf(const AM_Rect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// The root has depth 0 and its children have depth 1. The node must not be null.
int32_t depthOf(const AM_Tree* node) {
    int32_t depth = 0;
    for (const AM_Tree* p = node->getParent(); p != nullptr; p = p->getParent())
        ++depth;
    return depth;
}

// Port 0 speaks for the whole control wherever a single parameter is needed; a control without
// ports has none.
const ParamInfo* firstParameterOf(AM_ViewControl* control) {
    return control->getNumPorts() > 0 ? control->getParamInfo(0) : nullptr;
}

} // namespace

AM_ViewControl* AM_ViewUserInput::controlAt(AM_Point point) const {
    AM_ViewControl* root = editor.getRootControl();
    return root != nullptr ? root->getControlInPoint(point, false, nullptr) : nullptr;
}

// Changes the point in place, so it must run exactly once on each event's point. With origin 10
// and scale 2, an x of 111 becomes 101, then 50.5, and is rounded to 51.
void AM_ViewUserInput::convertPoint(AM_Point& point) const {
    point.x -= editor.getWindowOriginX();
    point.y -= editor.getWindowOriginY();
    const float scale = editor.getGuiScale();
    if (scale != 1) {
        point.x /= scale;
        point.y /= scale;
    }
    point.x = std::round(point.x);
    point.y = std::round(point.y);
}

bool AM_ViewUserInput::insidePaintExclusion(AM_Point point) const {
    const AM_Rect& exclusion = editor.getPaintExclusion();
    // The width test is needed because `contains` includes the edges: an empty rectangle would
    // otherwise still claim the point at its corner.
    return exclusion.width > 0 && contains(exclusion, point);
}

void AM_ViewUserInput::endWheelGesture() {
    if (wheelControl != nullptr) wheelControl->endWheel();
    wheelControl = nullptr;
    wheelCountdown = 0;
}

// The countdown falls by one per tick and the gesture ends as it reaches 0. Each wheel step the
// control handles sets it back to kWheelGestureTicks.
void AM_ViewUserInput::tickWheelGesture() {
    if (wheelControl == nullptr || wheelCountdown <= 0) return;
    if (--wheelCountdown == 0) endWheelGesture();
}

// Makes `control` the owner of the wheel until the ticks run out. With `ticks` of 0 or less no
// tick ends the gesture; only a later event does.
void AM_ViewUserInput::closeControlDelayed(AM_ViewControl* control, int32_t ticks) {
    // Another control taking the wheel ends the gesture on the first.
    if (wheelControl != nullptr && wheelControl != control) endWheelGesture();
    wheelControl = control;
    wheelCountdown = ticks;
}

// `fromMouseDown` only chooses the log text; the refusal is the same for a press and a hover.
bool AM_ViewUserInput::refuseDuringSetup(bool fromMouseDown) {
    if (editor.isSkinPending()) {
        AM_STD::debugPrint(fromMouseDown ? "omg... handleMouseDown during timed setup"
                                         : "omg... handleMouseHover during timed setup");
        return true;
    }
    if (editor.isDrawingSuspended()) {
        AM_STD::debugPrint(fromMouseDown ? "omg... handleMouseDown during absolutelyNoDrawing"
                                         : "omg... handleMouseHover during absolutelyNoDrawing");
        return true;
    }
    return false;
}

bool AM_ViewUserInput::handleMouseDown(AM_Point& point, uint32_t modifiers) {
    // Counted before the checks, so refused presses count too.
    ++mouseDownCount;
    if (inputLocked) return false;
    if (mouseDownActive) {
        AM_STD::debugPrint("not taking handleMouseDown Event");
        return false;
    }
    lastModifiers = modifiers;
    mouseDownActive = true;
    convertPoint(point);
    lastMouseX = point.x;
    lastMouseY = point.y;
    // Resets the flag on each way out. It is created after the early returns above, so a refused
    // nested press does not release the flag of the event that is still running.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{mouseDownActive};
    endWheelGesture();
    // A press on what the window paints itself (an edit field) belongs to it; a drag in progress goes on.
    if (insidePaintExclusion(point)) return false;
    if (refuseDuringSetup(true)) return false;
    // `tracking` still set here means that the last press never got its release, so its control is
    // told that the drag is over before a new one is chosen.
    if (tracking && trackedControl != nullptr) {
        AM_STD::debugPrint("dragging was interrupted. sending mouse up");
        trackedControl->dragInterrupted();
    }
    tracking = false;
    selectionDragMode = false;
    if (editor.getRootControl() != nullptr) {
        // The next arrow key takes a new anchor from the control pressed here.
        navigationAxis = 0;
        setTrackedControl(controlAt(point));
    }
    AM_ViewControl* c = trackedControl;
    if (c == nullptr) return false;
    const ParamInfo* info = firstParameterOf(c);
    if (!c->isEditMode()) {
        // For a flagged parameter the host is asked first. If it takes the click, the control does
        // not hear of it and no drag begins, though the control stays the tracked one.
        if (info != nullptr && (info->flags & kParamFlagHostClick) != 0 && bridge != nullptr &&
            bridge->hostMouseDown(info->ParamID, modifiers))
            return false;
        if (c->isMutable()) selectAlone(c);
    } else if ((modifiers & AM_ViewInput::kSecondary) == 0) {
        // A false answer ends the press here, and `tracking` is then true only if a selection drag
        // has begun. The control is passed by reference: it may come back as a copy or a parent,
        // which then gets the press below. A press with the secondary button skips this step.
        if (!editModeMouseDown(c, modifiers)) return tracking;
    }
    tracking = c->handleMouseDown(point, modifiers);
    noteRecentValue(c);
    return tracking;
}

// The edit-mode part of a mouse-down on `control`; false when the click ends here (its result is then
// `tracking`).
bool AM_ViewUserInput::editModeMouseDown(AM_ViewControl*& control, uint32_t modifiers) {
    AM_ViewControl* pane = editor.getEditedPane();
    if ((modifiers & AM_ViewInput::kShift) != 0) {
        // The edited pane itself cannot be part of the selection.
        if (control == pane) return false;
        const bool selects = !control->isSelected();
        control->setEditFlags(selects ? control->getEditFlags() | kEditSelected
                                      : control->getEditFlags() & ~kEditSelected);
        control->redraw();
        rebuildSelection();
        // Dragging on from here gives the controls passed over the same treatment as the first:
        // all are selected, or all are unselected.
        selectionDragMode = true;
        selectionDragSelects = selects;
        tracking = true;
        return false;
    }
    // A press on an unselected control selects it alone. One on a selected control keeps the whole
    // selection, so that several can be dragged together. A press on the pane clears the
    // selection.
    const bool justSelected = !control->isSelected();
    if (justSelected) {
        selectAlone(control == pane ? nullptr : control);
    } else {
        // Climbs from secondary parts to the first ancestor that is not one, or to the topmost
        // control, so that the drag acts on the main control.
        while ((control->getEditFlags() & kEditSecondary) != 0 && control->getParentControl() != nullptr)
            control = control->getParentControl();
        trackedControl = control;
    }
    if ((modifiers & AM_ViewInput::kControl) != 0 && selectionRoot != nullptr) {
        // The copies take the originals' selection; the drag that follows moves them, the originals stay.
        cloneInProgress = (modifiers & AM_ViewInput::kAlt) != 0;
        AM_ViewControl* copy = selectionRoot->clone(false, nullptr, 0, 0);
        cloneInProgress = false;
        // Without a copy the press goes on with the original.
        if (copy == nullptr) return true;
        rebuildSelection();
        control = copy;
        trackedControl = copy;
        return true;
    }
    // In this mode the click that selects a control does not also move it: dragging on selects
    // further controls, and a second press is needed to move.
    if (firstClickEnabled && justSelected) {
        selectionDragMode = true;
        selectionDragSelects = true;
        tracking = true;
        return false;
    }
    if (firstClickEnabled) AM_STD::debugPrint("firstClickEnabled");
    return true;
}

// Newest first: pressing C after B and A gives C, B, A. The loop runs from the end so that no
// entry is overwritten before it is copied. Repeated presses on one control are entered each time,
// and the count stops at kRecentValues.
void AM_ViewUserInput::noteRecentValue(AM_ViewControl* control) {
    const ParamInfo* info = firstParameterOf(control);
    if (info == nullptr) return;
    for (int32_t i = kRecentValues - 1; i > 0; --i)
        recentValues[i] = recentValues[i - 1];
    recentValues[0] = info;
    recentValueCount = std::min(recentValueCount + 1, kRecentValues);
}

// Age 0 is the latest press; an age outside the filled part answers null.
const ParamInfo* AM_ViewUserInput::getRecentValue(int32_t age) const {
    return age >= 0 && age < recentValueCount ? recentValues[age] : nullptr;
}

void AM_ViewUserInput::handleMouseDrag(AM_Point& point) {
    if (selectionDragMode) {
        // Works on a copy and leaves the caller's point unconverted.
        AM_Point converted = point;
        convertPoint(converted);
        AM_ViewControl* over = controlAt(converted);
        // Only controls at the depth of the first one are taken, so the drag picks up its peers
        // and not their parents or parts. Controls already in the wanted state are passed over,
        // which saves rebuilding the chain on each move.
        if (over == nullptr || over == trackedControl || trackedControl == nullptr ||
            depthOf(over) != depthOf(trackedControl) || over->isSelected() == selectionDragSelects)
            return;
        over->setEditFlags(selectionDragSelects ? over->getEditFlags() | kEditSelected
                                                : over->getEditFlags() & ~kEditSelected);
        over->redraw();
        rebuildSelection();
        return;
    }
    if (!tracking) {
        // Must get the unconverted point, because the hover handler converts it itself.
        handleMouseHover(point);
        return;
    }
    if (inputLocked) return;
    if (dragInProgress()) {
        AM_STD::debugPrint("MOUSE DRAGS TWICE");
        return;
    }
    // A return added between here and the reset below would leave the flag set, and later drags
    // would be refused.
    dragInProgress() = true;
    convertPoint(point);
    lastMouseX = point.x;
    lastMouseY = point.y;
    if (trackedControl != nullptr) trackedControl->handleMouseDrag(0, point);
    dragInProgress() = false;
}

void AM_ViewUserInput::handleMouseUp(AM_Point& point) {
    if (!tracking) {
        mouseDownActive = false;
        AM_STD::debugPrint("MouseUp Without Tracking\n");
        return;
    }
    if (inputLocked) return;
    convertPoint(point);
    lastMouseX = point.x;
    lastMouseY = point.y;
    // In a selection drag the control never got the press, so it does not get the release either.
    if (trackedControl != nullptr && !selectionDragMode) trackedControl->handleMouseUp(point);
    // Closed after the control has handled the release, so that its last change still belongs to
    // the drag's undo group.
    if (undoHistory.getOpenGroup() != nullptr) editor.endUndo();
    tracking = false;
    mouseDownActive = false;
}

void AM_ViewUserInput::handleMouseHover(AM_Point& point) {
    if (inputLocked) return;
    convertPoint(point);
    // The hand that turns the wheel moves the pointer a little: the gesture goes on while it stays over
    // the control.
    if (wheelControl != nullptr && !contains(wheelControl->getBounds(), point)) endWheelGesture();
    if (insidePaintExclusion(point) || refuseDuringSetup(false)) return;
    if (tracking) {
        AM_STD::debugPrint("dragging was interrupted. sending mouse up");
        return;
    }
    AM_ViewControl* over = controlAt(point);
    const AM_Point previous = lastHoverPoint;
    lastHoverPoint = point;
    // hoverControl is remembered even when it declined in hoverEnter. It is then neither asked
    // again nor sent moves while the pointer stays on it.
    if (over != nullptr && over == hoverControl) {
        if (hoverAccepted) over->hoverMove(previous, point);
        return;
    }
    // Only a control that accepted the hover is told that it ends.
    if (hoverControl != nullptr && hoverAccepted) hoverControl->hoverLeave();
    hoverControl = nullptr;
    hoverAccepted = false;
    if (over == nullptr) return;
    hoverAccepted = over->hoverEnter(previous, point);
    hoverControl = over;
}

void AM_ViewUserInput::handleDoubleClick(AM_Point& point, uint32_t modifiers) {
    if (inputLocked) return;
    if (mouseDownActive) {
        AM_STD::debugPrint("not taking handleDoubleClick Event");
        return;
    }
    lastModifiers = modifiers;
    mouseDownActive = true;
    convertPoint(point);
    AM_ViewControl* c = controlAt(point);
    // In edit mode a double click renames a control in place; labels and untyped controls edit themselves.
    const char* type = c != nullptr ? c->getTypeName() : nullptr;
    if (c != nullptr &&
        (!c->isEditMode() || type == nullptr || type[0] == '\0' || std::strcmp(type, "Label") == 0))
        c->handleDoubleClick(point, modifiers);
    else if (c != nullptr)
        editor.beginTextInput(c, 32, renameBuffer, c->getName(), false);
    // The group must be closed here: this method starts no tracking, and a release without
    // tracking leaves an open group alone.
    if (undoHistory.getOpenGroup() != nullptr) editor.endUndo();
    mouseDownActive = false;
}

void AM_ViewUserInput::handleMouseWheel(AM_Point& point, uint32_t modifiers, int32_t step) {
    if (inputLocked || mouseDownActive) return;
    lastModifiers = modifiers;
    mouseDownActive = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{mouseDownActive};
    convertPoint(point);
    lastMouseX = point.x;
    lastMouseY = point.y;
    if (insidePaintExclusion(point)) return;
    const auto closeGroup = [this] {
        // keepOpen lets several wheel steps gather in one group; setTrackedControl closes it
        // later.
        if (undoHistory.getOpenGroup() != nullptr && !undoHistory.keepOpen) editor.endUndo();
    };
    // The control's wheel step takes the modifiers as its kind and the step as its amount.
    if (wheelControl != nullptr) {
        // While a gesture runs, its control gets the steps without a new lookup, even where
        // another control lies on top.
        if (contains(wheelControl->getBounds(), point)) {
            wheelControl->mouseWheel(static_cast<int32_t>(modifiers), static_cast<float>(step));
            if (wheelControl->handlesWheel()) wheelCountdown = kWheelGestureTicks;
            closeGroup();
            return;
        }
        // The pointer has left the control, so the step goes on to whatever lies under it now.
        endWheelGesture();
    }
    if (AM_ViewControl* c = controlAt(point)) {
        c->beginWheel();
        c->mouseWheel(static_cast<int32_t>(modifiers), static_cast<float>(step));
        // Only a control that handles the wheel is remembered, so for others each step begins with
        // a fresh lookup and no countdown runs.
        if (c->handlesWheel()) closeControlDelayed(c, kWheelGestureTicks);
    }
    closeGroup();
}

bool AM_ViewUserInput::queryControlAt(AM_Point, int32_t) {
    // The control base takes every point of its bounds as its own, so with a control or without one the
    // answer is yes while input is open.
    return !inputLocked;
}

void AM_ViewUserInput::setTrackedControl(AM_ViewControl* control) {
    AM_ViewControl* previous = trackedControl;
    // Cleared before endUndo, so that nothing run from there finds the old control still tracked.
    trackedControl = nullptr;
    if (undoHistory.groupOpen || undoHistory.keepOpen) editor.endUndo();
    // Without a root the control is not kept, although its value and bounds are still shown below.
    if (editor.getRootControl() != nullptr) trackedControl = control;
    // The previous control is painted again because its focus highlight depends on which control
    // is tracked.
    if (previous != nullptr && previous != control && control != nullptr && previous->isFocusHighlighted())
        previous->redraw();
    if (control == nullptr) return;
    if (editor.isKeyControlEnabled() && !control->isEditMode()) control->showCurrentValueInfo();
    control->showBoundsInfo();
}

// Only the pointers are cleared and the control gets no farewell call. The wheel countdown and
// `tracking` may stay set, as the code that uses them tests the pointer first. If the first
// selected control goes, the selection counts as empty until rebuildSelection runs.
void AM_ViewUserInput::forgetControl(const AM_ViewControl* control) {
    for (AM_ViewControl** held :
         {&trackedControl, &wheelControl, &hoverControl, &keyFocusControl, &navigationAnchor, &selectionRoot})
        if (*held == control) *held = nullptr;
}

// ---- Selection

void AM_ViewUserInput::rebuildSelection() {
    // Threads the selected controls into a chain in tree order, a parent before its children and
    // those before its next sibling. With A, its child B and A's sibling C selected, the chain is
    // A, B, C. It must run after each change of a selection flag, because the chain does not
    // follow the flags by itself.
    selectionRoot = nullptr;
    AM_ViewControl* last = nullptr;
    const auto visit = [&](auto&& self, AM_ViewControl* node) -> void {
        for (AM_ViewControl* c = node; c != nullptr; c = c->getNextSiblingControl()) {
            if (c->isSelected()) {
                if (last == nullptr)
                    selectionRoot = c;
                else
                    last->setNextSelected(c);
                last = c;
            }
            self(self, c->getFirstChildControl());
        }
    };
    visit(visit, editor.getRootControl());
    // The last link is cut, since it could still lead to a control of an earlier chain.
    if (last != nullptr) last->setNextSelected(nullptr);
}

// Clears the flag and the link throughout the tree, then selects `control`. When selectControl
// turns the control down, the selection is left empty.
void AM_ViewUserInput::selectAlone(AM_ViewControl* control) {
    const auto clearAll = [](auto&& self, AM_ViewControl* node) -> void {
        for (AM_ViewControl* c = node; c != nullptr; c = c->getNextSiblingControl()) {
            if (c->isSelected()) {
                c->setEditFlags(c->getEditFlags() & ~kEditSelected);
                c->redraw();
            }
            c->setNextSelected(nullptr);
            self(self, c->getFirstChildControl());
        }
    };
    clearAll(clearAll, editor.getRootControl());
    selectionRoot = nullptr;
    if (control != nullptr) selectControl(control, true);
}

void AM_ViewUserInput::selectControl(AM_ViewControl* control, bool select) {
    // Null clears the whole selection, whatever `select` says.
    if (control == nullptr) {
        selectAlone(nullptr);
        return;
    }
    if (!control->isMutable()) {
        AM_STD::debugPrint("Can't select immutable control");
        return;
    }
    // Locked controls and the edited pane are passed over without a log line, and the present
    // selection stays.
    if ((control->getEditFlags() & (kEditLocked | kEditNoLockEntry)) != 0 ||
        control == editor.getEditedPane())
        return;
    control->setEditFlags(select ? control->getEditFlags() | kEditSelected
                                 : control->getEditFlags() & ~kEditSelected);
    control->redraw();
    rebuildSelection();
}

bool AM_ViewUserInput::hasMultiSelection() const {
    return selectionRoot != nullptr && selectionRoot->getNextSelected() != nullptr;
}

void AM_ViewUserInput::deleteSelectionWithUndo() {
    if (selectionRoot == nullptr) return;
    // A group left open by arrow-key moves is closed first, so that the deletion becomes an undo
    // step of its own.
    if (undoHistory.groupOpen) editor.endUndo();
    // The chain is taken first: the records unlink the controls only when their group closes.
    for (AM_ViewControl* c = selectionRoot; c != nullptr; c = c->getNextSelected())
        editor.beginUndo(new AM_ViewControl_DeleteUndo("delete control", c));
    for (AM_ViewControl* c = selectionRoot; c != nullptr;) {
        // Read before the link is cleared two lines below, or the walk would end at the first
        // control.
        AM_ViewControl* next = c->getNextSelected();
        c->setEditFlags(c->getEditFlags() & ~kEditSelected);
        c->setNextSelected(nullptr);
        c = next;
    }
    selectionRoot = nullptr;
    editor.endUndo();
    // The tracked control may be one of those deleted, so it is dropped in any case.
    trackedControl = nullptr;
}

// ---- Keys

bool AM_ViewUserInput::handleKeyEvent(int32_t key, uint32_t modifiers) {
    // While input is locked, only the modal input's own keys are taken.
    if (inputLocked) return handleModalKey(key);
    if (mouseDownActive) {
        AM_STD::debugPrint("not taking Key Event");
        return false;
    }
    AM_STD::debugPrint("AM_ViewMan::handleKeyEvent");
    mouseDownActive = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{mouseDownActive};
    lastModifiers = modifiers;
    // The window is showing a field of its own, so the key is left to it.
    if (editor.getPaintExclusion().width > 0) return false;
    if (tracking) {
        AM_STD::debugPrint("no key events while mousing please!\n");
        return false;
    }
    // The editor's own window hands letters over upper case, a plug-in host as typed: Alt takes either.
    const int32_t letter = key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
    // Tested before the editing keys and the controls, so no control can take these two
    // combinations.
    if ((modifiers & AM_ViewInput::kAlt) != 0 && (letter == kKeyRedo || letter == kKeyUndo)) {
        if (letter == kKeyUndo)
            editor.undo();
        else
            editor.redo();
        return true;
    }
    if (skinEditing) {
        // The tool keys tell lower from upper case ('c' the colour lab, 'C' the colours): an upper-case
        // letter without Shift was typed lower case.
        const bool lower = key >= 'A' && key <= 'Z' && (modifiers & AM_ViewInput::kShift) == 0;
        const bool handled = handleEditingKey(lower ? letter : key, modifiers);
        // A group marked groupOpen belongs to a run of arrow-key moves and stays open for the next
        // one; any other is closed with its key.
        if (undoHistory.getOpenGroup() != nullptr && !undoHistory.groupOpen) editor.endUndo();
        if (editor.getDirtyRects().count() > 0) editor.draw();
        return handled;
    }
    if (trackedControl != nullptr) {
        // The control gets the key first, so one that uses the arrows itself keeps them from
        // moving the focus.
        if (trackedControl->handleKey(key, modifiers)) return true;
        if (key >= kKeyLeft && key <= kKeyDown) {
            if (navigate(key)) return true;
            // With nowhere to go the arrows are the focused control's, and the editor's own while key
            // control is on; otherwise they go back to the host.
            return sendKeyToFocusControl(key, modifiers) || editor.isKeyControlEnabled();
        }
        // Any other key ends the run along a row or column, and the next arrow starts from a new
        // anchor.
        navigationAxis = 0;
    }
    return sendKeyToFocusControl(key, modifiers);
}

// States 1 and 2 take Enter and Escape, state 4 takes Escape alone, and in other states both keys
// are refused.
bool AM_ViewUserInput::handleModalKey(int32_t key) {
    if ((modalInputState == 1 || modalInputState == 2) && key == kKeyEnter) {
        editor.acceptModalInput();
        return true;
    }
    if ((modalInputState == 1 || modalInputState == 2 || modalInputState == 4) && key == kKeyEscape) {
        editor.cancelModalInput();
        return true;
    }
    return false;
}

bool AM_ViewUserInput::sendKeyToFocusControl(int32_t key, uint32_t modifiers) {
    return keyFocusControl != nullptr && keyFocusControl->keyDown(key, modifiers);
}

bool AM_ViewUserInput::handleEditingKey(int32_t key, uint32_t modifiers) {
    // In the order of the arrow key codes: key 31 gives index 3, which is a step of one down.
    static constexpr float kArrowSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    switch (key) {
    case kKeyBackspace:
        deleteSelectionWithUndo();
        return true;
    case kKeyTab:
        selectNextVisibleSibling();
        return true;
    case kKeyEscape:
        editor.setEditPaneVisible(!editor.isEditPaneVisible());
        return true;
    case 'C':
        togglePane("*i*Colours", "opening Colours Panel!", "no ColoursPane detected!\n");
        return true;
    case 'c':
        togglePane("*i*GradientLab", "opening ColourLab!", "no colourlab detected!\n");
        return true;
    case 'f':
        firstClickEnabled = !firstClickEnabled;
        return true;
    case 'g':
        if (AM_ViewControl* pane = editor.getEditedPane())
            pane->receiveMessage(nullptr, kMessageToggleGrid, 0, nullptr);
        return true;
    case 'h':
        editor.toggleConstructionHistory();
        return true;
    case 'i':
        togglePane("*i*Inspector", nullptr, nullptr);
        return true;
    case 'p':
        togglePane("*i*GraphicsLab", "opening Pictures!", "no GraphicsLab detected!\n");
        return true;
    case 's':
        togglePane("editShapeLabPane", nullptr, nullptr);
        return true;
    case 't':
        togglePane("*i*TreeViewPane", "opening Tree View!", "no TreeViewPane detected!\n");
        return true;
    case 'x':
        // The main pane's transform tools learn the editor's opening count when they are shown.
        if (togglePane("*i*XFormTools", nullptr, "no XForms tool available"))
            if (AM_ViewControl* pane = editor.getEditedPane())
                pane->receiveMessage(nullptr, kMessageViewInitialised, editor.getUiOpCount(), nullptr);
        return true;
    default:
        break;
    }
    if (key >= kKeyLeft && key <= kKeyDown) {
        moveSelectionByKey(kArrowSteps[key - kKeyLeft][0], kArrowSteps[key - kKeyLeft][1]);
        return true;
    }
    // A key that is no tool key goes to the tracked control.
    return trackedControl != nullptr && trackedControl->keyDown(key, modifiers);
}

void AM_ViewUserInput::moveSelectionByKey(float dx, float dy) {
    if (selectionRoot == nullptr) return;
    // The first step records the bounds of each selected control and marks the group open. Later
    // steps find it open and only move, so ten presses in a row are undone as one. The group ends
    // when another control is tracked, at a deletion, or at undo and redo.
    if (!undoHistory.groupOpen) {
        for (AM_ViewControl* c = selectionRoot; c != nullptr; c = c->getNextSelected())
            editor.beginUndo(new AM_ViewControl_BoundsUndo(c, "move", false));
        undoHistory.groupOpen = true;
    }
    selectionRoot->moveBy(dx, dy, false, true);
}

void AM_ViewUserInput::selectNextVisibleSibling() {
    if (selectionRoot == nullptr || hasMultiSelection()) return;
    AM_ViewControl* current = selectionRoot;
    AM_ViewControl* parent = current->getParentControl();
    AM_ViewControl* next = current->getNextSiblingControl();
    // Goes once round the siblings, back to the first child after the last, and stops on reaching
    // the current control again. With A, a hidden B and C, it leads from A to C and from C to A.
    // At the top level there is no parent to wrap round by, so the search ends after the last one.
    for (int32_t guard = 0; next != current; ++guard) {
        if (next == nullptr) next = parent != nullptr ? parent->getFirstChildControl() : nullptr;
        if (next == nullptr || next == current) return;
        if (next->isVisible(true)) {
            selectAlone(next);
            return;
        }
        next = next->getNextSiblingControl();
    }
}

// True only when this call opened the pane; closing it and not finding it both answer false. The
// 'x' key relies on this to send its message on opening alone.
bool AM_ViewUserInput::togglePane(const char* name, const char* opening, const char* missing) {
    AM_ViewControl* root = editor.getRootControl();
    auto* pane =
        root != nullptr ? dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, name)) : nullptr;
    if (pane == nullptr) {
        if (missing != nullptr) AM_STD::debugPrint(missing);
        return false;
    }
    if (pane->isVisible(false)) {
        // Redraw is asked for before hiding, and below after showing, so that both times the pane
        // is visible when it is asked.
        pane->redraw();
        pane->setVisible(false, 0xFFFFFFFFu, false);
        return false;
    }
    if (opening != nullptr) AM_STD::debugPrint(opening);
    // The parent is fetched first, since it is needed for adding the pane again after detach.
    if (AM_ViewControl* parent = pane->getParentControl()) {
        pane->detach();
        parent->add(pane);
    }
    pane->setVisible(true, 0xFFFFFFFFu, false);
    pane->setZOrder(kPaneZOrder);
    pane->redraw();
    return true;
}

// ---- Arrow-key navigation

bool AM_ViewUserInput::navigate(int32_t key) {
    // The caller has checked that there is a tracked control and that the key is one of the four
    // arrows.
    AM_ViewControl* from = trackedControl;
    const int32_t direction = key - kKeyLeft; // 0 left, 1 right, 2 up, 3 down
    const int32_t axis = direction < 2 ? 1 : 2;
    // The anchor is where a run along one axis began. The strip takes its breadth from the anchor
    // and not from the current control, so repeated steps keep to the first row or column instead
    // of drifting off it.
    if (axis != navigationAxis || navigationAnchor == nullptr) navigationAnchor = from;
    navigationAxis = axis;
    const AM_Rect& t = from->getBounds();
    const AM_Rect& a = navigationAnchor->getBounds();
    AM_Rect area{};
    if (axis == 1) {
        // Widens the anchor's height by a quarter on both sides: y 100 and height 40 give a strip
        // from 90 to 150.
        area.y = a.y - a.height / 4;
        area.height = a.height * 1.5f;
        // Starts at the edge of the current control: with x 200 and width 50, right searches from
        // 250 to 1250 and left from -800 to 200.
        area.x = direction == 0 ? t.x - kNavigationReach : t.x + t.width;
        area.width = kNavigationReach;
    } else {
        area.x = a.x - a.width / 4;
        area.width = a.width * 1.5f;
        area.y = direction == 2 ? t.y - kNavigationReach : t.y + t.height;
        area.height = kNavigationReach;
    }
    const AM_Point origin = centreOf(t);
    AM_ViewControl* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    const auto search = [&](auto&& self, AM_ViewControl* node) -> void {
        for (AM_ViewControl* c = node; c != nullptr; c = c->getNextSiblingControl()) {
            // A hidden control is skipped together with its children.
            if (!c->isVisible(true)) continue;
            const AM_Point centre = centreOf(c->getBounds());
            if (c != from && contains(area, centre) && c->acceptsValueTyping()) {
                const float distance = std::hypot(centre.x - origin.x, centre.y - origin.y);
                // A strict comparison, so of two equally near controls the first in tree order
                // wins.
                if (distance < best) {
                    best = distance;
                    nearest = c;
                }
            }
            self(self, c->getFirstChildControl());
        }
    };
    search(search, editor.getRootControl());
    if (nearest == nullptr) return false;
    // What a click at that centre would hit is taken, which can be a control lying over the one
    // found; the one found stands in when nothing is hit.
    AM_ViewControl* target = controlAt(centreOf(nearest->getBounds()));
    if (target == nullptr) target = nearest;
    AM_STD::debugPrintf("nearest is %s", target->getName());
    if (const ParamInfo* info = firstParameterOf(target); info != nullptr && bridge != nullptr)
        if (const float* value = bridge->getParameterValuePointer(info->ParamID)) {
            // Sends the parameter the value it already has, through a local copy.
            const float copy = *value;
            bridge->view_setParameter(info->ParamID, &copy);
        }
    // Set directly and not through setTrackedControl, so stepping neither closes an undo group nor
    // shows the value and bounds information.
    trackedControl = target;
    target->redraw();
    return true;
}
