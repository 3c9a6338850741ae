/*
 * Each record captures the state before an edit when it is constructed; end() captures the state
 * after it, or for a deletion carries it out, and undo() and redo() apply one of the two.
 * Parameter and state records work through the host's bridge, fetched again at each use, and do
 * nothing without one. Bounds and delete records act on the control itself. A record therefore has
 * to be constructed before the edit, and end() has to run before undo() or redo() means anything.
 */
#include "AM_View/base/AM_ViewControl_Undo.h"

#include <cstring>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/library/ModulePresetList.h"

namespace {

constexpr const char* kPresetListName = "Presets";

// These kinds travel as one float. Complex is handled apart as a byte block, and a kind that is
// neither is not read or sent by the parameter record.
bool hasFloatKind(const ParamInfo& info) {
    const ParamKind kind = info.kind();
    return kind == ParamKind::Integer || kind == ParamKind::Continuous || kind == ParamKind::XYCoordinate ||
           kind == ParamKind::ParameterReference;
}

AM_View_Interface* bridgeOf(AM_ViewControlHost* host) {
    return host != nullptr ? host->getViewInterface() : nullptr;
}

// Sets or clears the disposed mark on `control` and its whole subtree.
void markDisposed(AM_ViewControl* control, bool disposed) {
    // Only the disposed bit changes; the control's other edit flags keep their values.
    const uint32_t flags = control->getEditFlags();
    control->setEditFlags(disposed ? flags | kEditDisposed : flags & ~kEditDisposed);
    for (AM_ViewControl* child = control->getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl())
        markDisposed(child, disposed);
}

} // namespace

// ---- Parameter record

AM_ViewControl_ParameterUndo::AM_ViewControl_ParameterUndo(AM_ViewControlHost* viewMan, const char* name,
                                                           ParamInfo* info, AM_ViewControl* source)
    : AM_UndoObject(name), host(viewMan), parameter(info), control(source) {
    readValue(oldValue, oldBlock);
}

// Fills only the argument that suits the kind: `value` for float kinds, `block` for complex ones.
// On false both are left as they were.
bool AM_ViewControl_ParameterUndo::readValue(float& value, std::vector<uint8_t>& block) const {
    AM_View_Interface* link = bridgeOf(host);
    if (link == nullptr || parameter == nullptr) return false;
    if (hasFloatKind(*parameter)) {
        const float* current = link->getParameterValuePointer(parameter->ParamID);
        if (current == nullptr) return false;
        value = *current;
        return true;
    }
    if (parameter->kind() != ParamKind::Complex) return false;
    const auto* data = static_cast<const uint8_t*>(link->getParameterRecord(parameter->ParamID));
    // For a complex parameter maxValue is the block's size in bytes, so below 1 there is nothing
    // to copy.
    if (data == nullptr || parameter->maxValue < 1) return false;
    block.assign(data, data + static_cast<std::size_t>(parameter->maxValue));
    return true;
}

bool AM_ViewControl_ParameterUndo::end() {
    if (parameter == nullptr) return true;
    if (hasFloatKind(*parameter)) {
        readValue(newValue, newBlock);
        // An exact comparison of start and end: a knob turned from 0.5 to 0.7 and back to 0.5
        // gives false.
        return newValue != oldValue;
    }
    if (parameter->kind() != ParamKind::Complex) return true;
    // Read into a local first, so that newBlock is filled only when the data differs; an empty
    // block is never sent by sendValue().
    std::vector<uint8_t> current;
    if (!readValue(newValue, current) || current == oldBlock) return false;
    newBlock = std::move(current);
    return true;
}

// No size goes along with a block: view_setParameter takes the byte count from the parameter's
// maxValue, the field that also sized the block when it was read.
void AM_ViewControl_ParameterUndo::sendValue(float value, const std::vector<uint8_t>& block) const {
    AM_View_Interface* link = bridgeOf(host);
    if (link == nullptr || parameter == nullptr) return;
    if (hasFloatKind(*parameter)) {
        link->view_setParameter(parameter->ParamID, &value);
        return;
    }
    // The bridge hands a complex value on as its bytes.
    if (parameter->kind() == ParamKind::Complex && !block.empty())
        link->view_setParameter(parameter->ParamID, reinterpret_cast<const float*>(block.data()));
}

// Compares the parameter, not the control, so edits made through two controls of one parameter
// count together. With edits 0.2 to 0.5 and then 0.5 to 0.8, the 0.2 kept here takes back both.
bool AM_ViewControl_ParameterUndo::covers(const AM_UndoObject& later) const {
    const auto* other = dynamic_cast<const AM_ViewControl_ParameterUndo*>(&later);
    return other != nullptr && parameter != nullptr && other->parameter == parameter;
}

void AM_ViewControl_ParameterUndo::undo() {
    sendValue(oldValue, oldBlock);
}

void AM_ViewControl_ParameterUndo::redo() {
    sendValue(newValue, newBlock);
}

// ---- State record

AM_ViewControl_StateUndo::AM_ViewControl_StateUndo(AM_ViewControlHost* viewMan, const char*,
                                                   AM_ViewControl* source)
    : AM_UndoObject("preset"), host(viewMan), control(source) {
    AM_STD::debugPrint("AM_ViewControl_StateUndo");
    // captureState() is virtual, but during construction the call runs this class's version, even
    // for a derived record.
    if (host != nullptr) captureState(before);
}

// Without a bridge the snapshot stays empty; without the preset list only the two names do.
void AM_ViewControl_StateUndo::captureState(Snapshot& snapshot) {
    AM_View_Interface* link = bridgeOf(host);
    if (link == nullptr) return;
    snapshot.state = link->getModuleState(kPresetListName);
    if (const ModulePresetList* list = link->getModulePresetList(kPresetListName)) {
        snapshot.presetName = list->getCurrentPresetName();
        snapshot.presetExtension = list->getCurrentPresetExtension();
    }
}

bool AM_ViewControl_StateUndo::end() {
    AM_STD::debugPrint("AM_ViewControl_StateUndo::end()");
    captureState(after);
    // The two states are not compared: an edit that ends where it began still gives true, and only
    // an empty state gives false.
    return !after.state.empty();
}

void AM_ViewControl_StateUndo::restore(const Snapshot& snapshot) {
    AM_View_Interface* link = bridgeOf(host);
    if (link == nullptr) return;
    // The list "Presets" is the plug-in's own: its state is the engine's whole state. The bridge tells the
    // host of the values the step changes.
    link->setStateInfo(snapshot.state, nullptr, 0);
    if (ModulePresetList* list = link->getModulePresetList(kPresetListName))
        list->setCurrentPreset(snapshot.presetName.c_str(), snapshot.presetExtension.c_str());
    // Requested last, with state and preset both in place. The host is not null here, as
    // bridgeOf() would have given no bridge.
    host->requestInterfaceUpdate();
}

void AM_ViewControl_StateUndo::undo() {
    restore(before);
}

void AM_ViewControl_StateUndo::redo() {
    restore(after);
}

// ---- Bounds record

AM_ViewControl_BoundsUndo::AM_ViewControl_BoundsUndo(AM_ViewControl* source, const char* name, bool isResize)
    : AM_UndoObject(name), control(source), oldBounds(source != nullptr ? source->getBounds() : AM_Rect{}),
      resize(isResize) {}

bool AM_ViewControl_BoundsUndo::end() {
    if (control == nullptr) return false;
    newBounds = control->getBounds();
    return newBounds.x != oldBounds.x || newBounds.y != oldBounds.y || newBounds.width != oldBounds.width ||
           newBounds.height != oldBounds.height;
}

// Works with differences from the present rectangle, so it reaches the target from wherever the
// control is now.
void AM_ViewControl_BoundsUndo::restore(const AM_Rect& target) {
    if (control == nullptr) return;
    const AM_Rect now = control->getBounds();
    if (!resize) {
        control->moveBy(target.x - now.x, target.y - now.y, false, false);
        return;
    }
    // The arguments are how far the left and top edges go outward, then how far the right and
    // bottom edges shift. From x 10, width 100 to x 30, width 50 they are -20 for the left and -50
    // + 20 = -30 for the right, which moves from 110 to 80.
    control->resizeBy(now.x - target.x, now.y - target.y, (target.width - now.width) + (target.x - now.x),
                      (target.height - now.height) + (target.y - now.y), false);
}

void AM_ViewControl_BoundsUndo::undo() {
    restore(oldBounds);
}

void AM_ViewControl_BoundsUndo::redo() {
    restore(newBounds);
}

// ---- Delete record

AM_ViewControl_DeleteUndo::AM_ViewControl_DeleteUndo(const char* name, AM_ViewControl* target)
    : AM_UndoObject(name), control(target), parent(target != nullptr ? target->getParentControl() : nullptr),
      previous(target != nullptr ? dynamic_cast<AM_ViewControl*>(target->getPrevSibling()) : nullptr) {}

AM_ViewControl_DeleteUndo::~AM_ViewControl_DeleteUndo() {
    // Only a control this record took out of the tree is its own; one back in the tree is the tree's.
    if (removed) delete control;
}

bool AM_ViewControl_DeleteUndo::end() {
    // A second call while the control is out changes nothing and still gives true.
    if (control == nullptr || removed) return control != nullptr;
    control->detach();
    markDisposed(control, true);
    // From here until undo() the record owns the control, and its destructor deletes it.
    removed = true;
    if (parent != nullptr) parent->redraw();
    return true;
}

void AM_ViewControl_DeleteUndo::undo() {
    // Without a parent there is nowhere to put the control, so it stays removed and owned by the
    // record.
    if (control == nullptr || !removed || parent == nullptr) return;
    // Read before add(), since afterwards the first child could be the control itself. Null means
    // that it comes back as the only child.
    AM_Tree* first = parent->getFirstChild();
    parent->add(control);
    // The recorded sibling counts only while it is still under the same parent. If nothing or the
    // control itself follows it, the control stays where add() put it.
    if (previous != nullptr && previous->getParent() == parent) {
        if (AM_Tree* after = previous->getNextSibling(); after != nullptr && after != control)
            control->moveBefore(after);
    } else if (first != nullptr) {
        control->moveBefore(first);
    }
    // Hands ownership back to the tree; the destructor now leaves the control alone.
    removed = false;
    markDisposed(control, false);
    control->redraw();
}
