// Editing a control in the skin editor: cloning, renaming, layers, z-order and the edit-menu commands.
#include <algorithm>
#include <cstring>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

namespace {

// One past the last layer bit. The valid layers are 0 to 31, so shifting 1u by a layer index stays
// within 32 bits, and the value 32 itself is free to mean "all layers" in a menu command.
constexpr int32_t kAllLayersIndex = 32;
// Offsets above this step to the next module instead of counting parameters.
constexpr int32_t kMaxParameterStep = 16;
// Counted in bytes of the name as it would be stored, after fitting; "ab" is refused and "abc"
// passes.
constexpr std::size_t kMinNameLength = 3;
constexpr int32_t kParamFlagNotListed = 0x10000000;
constexpr uint32_t kItemSeparator = 0x80000;
// The menu table keeps its own copy of the text (texts made on the stack).
constexpr uint32_t kMenuCopyTextFlag = 0x100000;
// A colour whose name starts so goes under the "default" submenu of its slot.
constexpr const char* kDefaultColourPrefix = "default";

// The process-wide state of the edit menu and of a rename in progress (all on the GUI thread).
int32_t menuModuleIndex = 0;
// Null while no rename is running. The pointer is only compared, never followed, so finishRename()
// can tell whether a text belongs to the control it is called on.
AM_ViewControl* renameTarget = nullptr;
// Where the last edit menu was opened: new controls are placed there.
AM_Point menuPoint{};
// The name at the start of the rename: finishRename() compares the new text with it and puts it
// back when that text is too short or already taken.
char renameOldName[AM_Name32::kCapacity] = {};
char renameNewName[AM_Name32::kCapacity] = {};

// The parameter a clone's port shows instead of `original`, by the host's clone mode; null when none.
ParamInfo* cloneTarget(AM_View_Interface* link, ParamInfo* original, int32_t mode) {
    // Mode 0 or below asks for no other parameter. Mode 4 on ParamID 10 looks up 14, while mode 17
    // or more looks for the same short name in the module after the original's.
    if (mode <= 0 || link == nullptr) return nullptr;
    if (mode <= kMaxParameterStep) return link->getParameterInfo(original->ParamID + mode, false);
    const ModuleInfo* next = link->getModuleInfo(original->moduleIndex + 1);
    return next != nullptr ? link->findParameter(next->shortName, original->shortName) : nullptr;
}

// Copies the values of `from`'s property records into the records of the same place in `to`.
void copyProperties(AM_ViewControl& from, AM_ViewControl& to) {
    AM_View_PropertyInfo source[kMaxProperties];
    AM_View_PropertyInfo target[kMaxProperties];
    // The returned count is capped before it is used, so the loop stays inside the two local
    // arrays even if a control reports more records than they hold.
    const int32_t count = std::min(from.getPropertyList(source), kMaxProperties);
    const int32_t targetCount = std::min(to.getPropertyList(target), kMaxProperties);
    for (int32_t i = 0; i < count && i < targetCount; ++i) {
        const AM_View_PropertyInfo& a = source[i];
        const AM_View_PropertyInfo& b = target[i];
        // The values are written through casts chosen by type, so records that differ in type, or
        // have no storage on one side, must be skipped.
        if (a.value == nullptr || b.value == nullptr || a.type != b.type) continue;
        switch (a.type) {
        case PropertyType::floatValue:
            *static_cast<float*>(b.value) = *static_cast<const float*>(a.value);
            break;
        case PropertyType::integer:
            *static_cast<int32_t*>(b.value) = *static_cast<const int32_t*>(a.value);
            break;
        case PropertyType::boolean:
            *static_cast<bool*>(b.value) = *static_cast<const bool*>(a.value);
            break;
        case PropertyType::text:
            // Never past the copy's own buffer, whatever the original holds.
            if (b.valueSize <= 0) break;
            // The text is cut to fit and always terminated: a valueSize of 8 keeps at most 7
            // characters.
            std::snprintf(static_cast<char*>(b.value), static_cast<std::size_t>(b.valueSize), "%s",
                          static_cast<const char*>(a.value));
            break;
        }
    }
}

// A port without a type table accepts nothing, so its parameter menu stays empty.
bool accepts(const AM_ViewControl_PortDescription& port, const ParamInfo& info) {
    for (int32_t k = 0; port.paramTypes != nullptr && k < port.numParamTypes; ++k)
        if (port.paramTypes[k] == info.type) return true;
    return false;
}

// Whether the Parameters menu lists `info` for `port`.
bool listed(const AM_ViewControl_PortDescription& port, const ParamInfo& info) {
    return (info.flags & kParamFlagNotListed) == 0 && accepts(port, info);
}

} // namespace

int32_t AM_ViewControl::getMenuModuleIndex() {
    return menuModuleIndex;
}

// The index is stored unchecked; addParameterMenus() and addModuleChoices() set it back to 0 when
// it lies outside the modules of the editor at hand.
void AM_ViewControl::setMenuModuleIndex(int32_t index) {
    menuModuleIndex = index;
}

// Copies this control with its children, then on request its later siblings, and last the rest of
// the selection chain. Only the copy of this control is returned. Without `newParent` the copy
// lands beside the original, shifted by dx and dy.
AM_ViewControl* AM_ViewControl::clone(bool withSiblings, AM_ViewControl* newParent, float dx, float dy) {
    // The chains are taken before anything is added: copies land in the same sibling chain.
    std::vector<AM_ViewControl*> siblings;
    for (AM_ViewControl* s = withSiblings ? getNextSiblingControl() : nullptr; s != nullptr;
         s = s->getNextSiblingControl())
        siblings.push_back(s);
    // Each clone call goes on to the `nextSelected` of its own control, so one call walks the
    // whole selection chain, and a null link ends it.
    AM_ViewControl* selected = nextSelected;

    AM_ViewControl* parent = newParent != nullptr ? newParent : getParentControl();
    const AM_Rect area{getRelativeX() + dx, getRelativeY() + dy, bounds.width, bounds.height};
    AM_ViewControl* copy = parent != nullptr ? controlHost->createControl(getTypeName(), &area) : nullptr;
    // Without a parent or a created control nothing has been changed yet; the siblings and the
    // selection chain are then left uncloned too.
    if (copy == nullptr) return nullptr;
    copy->setVisible(visible, kAllLayers, false);
    for (int32_t i = 0; i < getNumColours(); ++i)
        copy->setColour(getColour(i), i);
    for (int32_t i = 0; i < getNumGraphics(); ++i)
        copy->setGraphic(getGraphic(i), i);
    parent->addChildControl(copy, layerMask, true);
    copy->setEditFlags(editFlags);
    copy->prototype = this;
    constexpr int32_t kAttributeBits = kGuiListedBit | kGuiImmutableBit;
    // Only the listed and immutable bits come from the original; the copy keeps its own value for
    // every other flag.
    copy->flags = (copy->flags & ~kAttributeBits) | (flags & kAttributeBits);
    // Cleared only after editFlags were handed to the copy above, so the original drops out of the
    // selection without taking the bit from what the copy received.
    editFlags &= ~kEditSelected;
    copyProperties(*this, *copy);

    const int32_t mode = controlHost->getCloneMode();
    // A port is reconnected only when the clone mode yields a target. Both port counts bound the
    // loop, so neither control is asked for a port it lacks.
    for (int32_t i = 0; i < getNumPorts() && i < copy->getNumPorts(); ++i) {
        ParamInfo* original = ports[static_cast<std::size_t>(i)].parameter;
        ParamInfo* target = original != nullptr ? cloneTarget(bridge(), original, mode) : nullptr;
        if (target != nullptr) copy->connectParameterPort(i, target);
    }
    // Passing true makes the first child bring its whole row of siblings along. The offset is zero
    // because a child's position is relative to its parent, which has already been shifted.
    if (AM_ViewControl* child = getFirstChildControl())
        if (child->clone(true, copy, 0, 0) == nullptr)
            AM_STD::debugPrintf("ERROR: couldn't clone child of %s\n", getName());
    copyStateTo(copy);

    // Passing false keeps each sibling from cloning the siblings after it again, since the list
    // already names them all.
    for (AM_ViewControl* sibling : siblings)
        sibling->clone(false, newParent, dx, dy);
    if (selected != nullptr) selected->clone(false, newParent, dx, dy);
    return copy;
}

// Flips one layer bit but never clears the last one, so a control stays on at least one layer.
// With layers 0 and 2 set, index 2 leaves only layer 0, and index 0 then changes nothing. Index 32
// sets every layer, and other values only redraw.
void AM_ViewControl::toggleLayer(int32_t index) {
    if (index == kAllLayersIndex) {
        layerMask = kAllLayers;
    } else if (index >= 0 && index < kAllLayersIndex) {
        const uint32_t bit = 1u << index;
        if (layerMask != bit) layerMask ^= bit;
    }
    redraw();
}

// The front meant by moveToFront() is that of the sibling chain. bringToFront() works toward the
// opposite end, so the first sibling lies at the back and the last one on top.
void AM_ViewControl::sendToBack() {
    moveToFront();
    redraw();
}

void AM_ViewControl::bringToFront() {
    // Each pass puts the following sibling before this control until none follows. From A, B, C
    // with A as this control the chain becomes B, A, C and then B, C, A, so the others keep their
    // order.
    while (AM_Tree* next = getNextSibling())
        next->moveBefore(this);
    redraw();
}

// The old name is saved and the target set before the text input starts, because finishRename()
// ignores a text for any control that is not the target.
void AM_ViewControl::beginRename() {
    AM_STD::debugPrint("AM_EditMenuCmd_RenameControl, ok\n");
    std::snprintf(renameOldName, sizeof renameOldName, "%s", getName());
    std::snprintf(renameNewName, sizeof renameNewName, "%s", getName());
    renameTarget = this;
    controlHost->beginTextInput(this, static_cast<int32_t>(sizeof renameNewName), renameNewName,
                                renameNewName, false);
}

void AM_ViewControl::finishRename(const char* text) {
    if (!isEditMode() || renameTarget != this) return;
    // Cleared before the text is judged, so the rename is over whatever the outcome and a second
    // call for the same input does nothing.
    renameTarget = nullptr;
    if (text == nullptr || std::strcmp(text, renameOldName) == 0) return;
    // Compared as the name would be stored (cut to 31 bytes at a character's start).
    const AM_Name32 wanted = AM_GuiObject::fitName(text);
    if (std::strlen(wanted.text) < kMinNameLength) {
        setName(renameOldName);
        redraw();
        return;
    }
    // The control's own name must not match itself in the search.
    setName("###");
    AM_ViewControl* root = controlHost->getRootControl();
    // The search uses the fitted name, so two long texts that differ only past the cut count as
    // the same name. Every path from here sets a real name again, so the placeholder does not
    // remain.
    if (root != nullptr && findByName(root, wanted.text) != nullptr) {
        AM_STD::debugPrintf("A Control called %s already exists!\n", wanted.text);
        setName(renameOldName);
    } else {
        setName(wanted.text);
    }
    redraw();
}

// Ends a rename of `control` without applying a text and leaves one of another control alone.
// Without this, a later control created at the same address would pass for the rename's target.
void AM_ViewControl::forgetRename(const AM_ViewControl* control) {
    if (renameTarget == control) renameTarget = nullptr;
}

// Marks or unmarks this control and everything below it. The first child is called with true to
// cover its whole row, while the siblings in the loop are called with false, because the loop
// itself already visits each of them.
void AM_ViewControl::setDisposed(bool on, bool withSiblings) {
    editFlags = on ? editFlags | kEditDisposed : editFlags & ~kEditDisposed;
    if (AM_ViewControl* child = getFirstChildControl()) child->setDisposed(on, true);
    if (!withSiblings) return;
    for (AM_ViewControl* sibling = getNextSiblingControl(); sibling != nullptr;
         sibling = sibling->getNextSiblingControl())
        sibling->setDisposed(on, false);
}

// Starts at this control and takes in its later siblings and all their descendants, each parent
// before its children. Matches are appended, so entries already in `list` stay. A null type name
// matches nothing.
void AM_ViewControl::findControlsOfType(const char* typeName, std::vector<AM_ViewControl*>& list) {
    for (AM_ViewControl* c = this; c != nullptr; c = c->getNextSiblingControl()) {
        if (typeName != nullptr && c->getTypeName() != nullptr &&
            std::strcmp(c->getTypeName(), typeName) == 0)
            list.push_back(c);
        if (AM_ViewControl* child = c->getFirstChildControl()) child->findControlsOfType(typeName, list);
    }
}

// The low 16 bits choose the action and the high 16 bits carry a port, slot, layer or module
// index, as the menu builders below pack them. What `userData` points to depends on the action, so
// each builder must pass the type that its case casts to.
bool AM_ViewControl::performEditCommand(int32_t command, void* userData) {
    const int32_t index = (command >> 16) & 0xFFFF;
    switch (command & 0xFFFF) {
    case kEditRename:
        beginRename();
        return true;
    case kEditSelectModule:
        setMenuModuleIndex(index);
        return true;
    case kEditLocked:
        editFlags ^= kEditLocked;
        redraw();
        return true;
    case kEditZOrder:
        // The two z-order items share one command and differ only in the index: 0 for front, 1 for
        // back.
        if (index == 1)
            sendToBack();
        else
            bringToFront();
        return true;
    case kEditLayerMask:
        toggleLayer(index);
        return true;
    case kEditConnectParameter:
        if (userData != nullptr) connectParameterPort(index, static_cast<ParamInfo*>(userData));
        return true;
    case kEditCreateControl:
        if (userData != nullptr) createChildOfType(static_cast<const char*>(userData));
        return true;
    case kEditModuleGui:
        controlHost->createParameterGui(this, index);
        return true;
    case kEditSelectChildren:
        selectChildren();
        return true;
    case kEditBindListener:
        // The port is one that offerPortsTo() put into the menu item of the providing control.
        setListener(index, static_cast<AM_ViewControl_Port*>(userData));
        return true;
    case kEditSizeToFit:
        // Carried out, yet reported as not handled: the other selected controls fit themselves too.
        if (userData != nullptr) sizeToFit(static_cast<AM_Graphic*>(userData));
        return false;
    case kEditReassignChildren:
        if (AM_ViewControl* child = getFirstChildControl()) child->reassignToModule(index, true);
        return true;
    case kEditSetGraphic:
        // Null is a valid choice here and for colours: the "none" item carries no object, so the
        // slot is set to null.
        setGraphic(static_cast<AM_Graphic*>(userData), index);
        return true;
    case kEditSetColour:
        setColour(static_cast<AM_Colour*>(userData), index);
        return true;
    case kEditSelectLayer:
        selectLayer(index);
        return true;
    case kEditAddLayer:
        addLayer();
        return true;
    default:
        return false;
    }
}

// With `open` the menu is begun, headed by the control's name and shown at the end; without it the
// entries go into a menu that the caller has begun and will show. Outside edit mode no entries
// beyond that heading are added.
void AM_ViewControl::buildEditMenu(AM_Point point, bool open) {
    AM_ViewControlHost& host = *controlHost;
    if (open) {
        host.beginMenu(0, point, kEditMenuTag);
        host.addMenuItem(0, 0, getName(), this, 0, nullptr);
    }
    menuPoint = point;
    if (isEditMode()) {
        addContainerMenus();
        addParameterMenus();
        addListenerMenus();
        addGraphicMenus();
        addColourMenus();
        addLayerMenus();
        addSizeToFitMenu();
        host.addMenuItem(0, 0, "-", nullptr, kItemSeparator, nullptr);
        host.addMenuItem(0, kEditZOrder, "bring to front", this, 0, nullptr);
        host.addMenuItem(0, (1 << 16) + kEditZOrder, "send to back", this, 0, nullptr);
        // The flag only hides the entry; performEditCommand() does not look at it.
        if ((editFlags & kEditNoLockEntry) == 0)
            host.addMenuItem(0, kEditLocked, "locked", this,
                             kMenuItemCheckable | ((editFlags & kEditLocked) != 0 ? kMenuItemChecked : 0u),
                             nullptr);
        host.addMenuItem(0, kEditRename, "Rename Control", this, 0, nullptr);
        if (getFirstChildControl() != nullptr)
            host.addMenuItem(0, kEditSelectChildren, "Select Children", this, 0, nullptr);
    }
    if (open) host.showPopupMenu(0, 0);
}

// Builds one of two shapes. When modules times ports stays within the limit, each port gets a
// submenu per module: 5 modules and 4 ports make 20. Otherwise each port lists only the parameters
// of the module chosen last, and a "Select Module" submenu changes that choice.
void AM_ViewControl::addParameterMenus() {
    AM_View_Interface* link = bridge();
    if (ports.empty() || link == nullptr) return;
    AM_ViewControlHost& host = *controlHost;
    const int32_t modules = link->getNumModules();
    const int32_t parameters = host.addSubMenu(0, "Parameters", this, false);
    const bool full = modules * getNumPorts() <= kMaxFullParameterMenus;
    if (!full) {
        // The choice is shared by the whole process, so it may exceed the number of modules in
        // this editor.
        if (menuModuleIndex < 0 || menuModuleIndex >= modules) menuModuleIndex = 0;
        const ModuleInfo* module = link->getModuleInfo(menuModuleIndex);
        char heading[64];
        std::snprintf(heading, sizeof heading, "Module: %s", module != nullptr ? module->longName : "");
        // `heading` lives on this stack frame and is gone before the menu is answered, hence the
        // copy flag.
        host.addMenuItem(parameters, 0, heading, this, kMenuCopyTextFlag, nullptr);
    }
    for (int32_t p = 0; p < getNumPorts(); ++p) {
        const AM_ViewControl_Port& port = ports[static_cast<std::size_t>(p)];
        const int32_t portMenu = host.addSubMenu(parameters, port.description->name, this, false);
        if (!full) {
            addPortParameterItems(portMenu, p);
            continue;
        }
        // One submenu per module, numbered on from the port's.
        std::vector<int32_t> moduleMenus;
        for (int32_t m = 0; m < modules; ++m) {
            const ModuleInfo* module = link->getModuleInfo(m);
            // A module without info still gets a submenu, so that place m in `moduleMenus` always
            // belongs to module m.
            moduleMenus.push_back(
                host.addSubMenu(portMenu, module != nullptr ? module->longName : "", this, false));
        }
        for (int32_t i = 0; i < link->getNumInternalParameters(); ++i) {
            ParamInfo* info = link->getParameterInfo(i, false);
            if (info == nullptr || !listed(*port.description, *info)) continue;
            // moduleIndex is used to index `moduleMenus` below, so a parameter outside the known
            // modules has to be left out.
            if (info->moduleIndex < 0 || info->moduleIndex >= modules) continue;
            const uint32_t checked = port.parameter == info ? kMenuItemChecked : 0u;
            host.addMenuItem(moduleMenus[static_cast<std::size_t>(info->moduleIndex)],
                             (p << 16) + kEditConnectParameter, info->longName, this,
                             kMenuItemCheckable | checked, info);
        }
    }
    if (full) return;
    // Choosing a module only stores its index; the parameter lists follow it the next time the
    // menu is built.
    addModuleChoices(host.addSubMenu(parameters, "Select Module", this, false));
}

void AM_ViewControl::addModuleChoices(int32_t menu) {
    AM_View_Interface* link = bridge();
    const int32_t modules = link != nullptr ? link->getNumModules() : 0;
    if (menuModuleIndex < 0 || menuModuleIndex >= modules) menuModuleIndex = 0;
    for (int32_t m = 0; m < modules; ++m) {
        const ModuleInfo* module = link->getModuleInfo(m);
        controlHost->addMenuItem(
            menu, (m << 16) + kEditSelectModule, module != nullptr ? module->longName : "", this,
            kMenuItemCheckable | (m == menuModuleIndex ? kMenuItemChecked : 0u), nullptr);
    }
}

// Fills a port's submenu in the compact shape, with the parameters of the chosen module only. It
// relies on addParameterMenus() having brought menuModuleIndex into range; a stale index would
// match nothing or the wrong module.
void AM_ViewControl::addPortParameterItems(int32_t menu, int32_t p) {
    AM_View_Interface* link = bridge();
    const AM_ViewControl_Port* port = getPortRecord(p);
    if (link == nullptr || port == nullptr) return;
    for (int32_t i = 0; i < link->getNumInternalParameters(); ++i) {
        ParamInfo* info = link->getParameterInfo(i, false);
        if (info == nullptr || (info->flags & kParamFlagNotListed) != 0) continue;
        if (port->description == nullptr) {
            AM_STD::debugPrint("menu error - ctrl port null");
            continue;
        }
        if (!accepts(*port->description, *info) || info->moduleIndex != menuModuleIndex) continue;
        const uint32_t checked = port->parameter == info ? kMenuItemChecked : 0u;
        controlHost->addMenuItem(menu, (p << 16) + kEditConnectParameter, info->longName, this,
                                 kMenuItemCheckable | checked, info);
    }
}

void AM_ViewControl::addLayerMenus() {
    AM_ViewControlHost& host = *controlHost;
    const int32_t masks = host.addSubMenu(0, "LayerMask", this, false);
    AM_ViewControl* parent = getParentControl();
    for (int32_t i = 0; i < kAllLayersIndex; ++i) {
        // The mask says on which of the parent's layers this control lies, so the names are the
        // parent's. A layer without a name is shown by number, counted from 1: bit 0 becomes
        // "Layer 1".
        const char* named = parent != nullptr ? parent->getLayerName(i) : nullptr;
        char text[32];
        std::snprintf(text, sizeof text, "Layer %d", i + 1);
        const uint32_t checked = (layerMask & (1u << i)) != 0 ? kMenuItemChecked : 0u;
        host.addMenuItem(masks, (i << 16) + kEditLayerMask, named != nullptr ? named : text, this,
                         kMenuItemCheckable | checked | kMenuCopyTextFlag, nullptr);
    }
    host.addMenuItem(masks, 0, "-", nullptr, kItemSeparator, nullptr);
    host.addMenuItem(masks, (kAllLayersIndex << 16) + kEditLayerMask, "all layers", this, 0, nullptr);
    // From here on the entries concern the control's own layers, which only a container with at
    // least one layer has.
    if (!isContainer() || getNumLayers() <= 0) return;
    host.addMenuItem(0, 0, "-", nullptr, kItemSeparator, nullptr);
    const int32_t layers = host.addSubMenu(0, "Layers", this, false);
    host.addMenuItem(layers, kEditAddLayer, "Create New", this, 0, nullptr);
    host.addMenuItem(layers, 0, "-", nullptr, kItemSeparator, nullptr);
    for (int32_t i = 0; i < getNumLayers(); ++i)
        host.addMenuItem(layers, (i << 16) + kEditSelectLayer, getLayerName(i), this, kMenuCopyTextFlag,
                         nullptr);
}

void AM_ViewControl::addContainerMenus() {
    AM_View_Interface* link = bridge();
    if (!isContainer()) return;
    AM_ViewControlHost& host = *controlHost;
    const int32_t create = host.addSubMenu(0, "create control", this, false);
    // A null type name ends the list. The name serves as the item's text and as its `userData`,
    // which createChildOfType() receives; the cast only fits it into a void pointer, and
    // performEditCommand() reads it as const again.
    for (int32_t i = 0; const char* type = host.getControlTypeName(i); ++i)
        host.addMenuItem(create, kEditCreateControl, type, this, 0, const_cast<char*>(type));
    host.addMenuItem(create, 0, "-", nullptr, kItemSeparator, nullptr);
    const int32_t modules = link != nullptr ? link->getNumModules() : 0;
    const int32_t gui = host.addSubMenu(create, "module", this, false);
    // Modules without info are skipped but still counted, so the index in the command remains the
    // module's own.
    for (int32_t m = 0; m < modules; ++m)
        if (const ModuleInfo* module = link->getModuleInfo(m))
            host.addMenuItem(gui, (m << 16) + kEditModuleGui, module->longName, this, 0, nullptr);
    host.addMenuItem(create, 0, "-", nullptr, kItemSeparator, nullptr);
    const int32_t reassign = host.addSubMenu(create, "reassign children", this, false);
    for (int32_t m = 0; m < modules; ++m)
        if (const ModuleInfo* module = link->getModuleInfo(m))
            host.addMenuItem(reassign, (m << 16) + kEditReassignChildren, module->longName, this, 0, nullptr);
}

void AM_ViewControl::addListenerMenus() {
    if (listeners.empty()) return;
    AM_ViewControlHost& host = *controlHost;
    const int32_t menu = host.addSubMenu(0, "Listeners", this, false);
    for (int32_t i = 0; i < getNumListenerPorts(); ++i) {
        int32_t portMenu = host.addSubMenu(menu, getListenerPortDescription(i)->name, this, false);
        // The submenu's number is passed by the address of a loop variable, so a provider has to
        // answer before this call returns.
        sendMessage(kGuiControlBit, kMessagePortProviderQuery, i, &portMenu);
    }
}

// Runs on the control that provides the ports, while the items are addressed to `listener`, which
// carries out the binding. Only controls whose name starts with an underscore take part.
void AM_ViewControl::offerPortsTo(AM_ViewControl* listener, int32_t listenerIndex, int32_t menu) {
    const AM_ViewControl_PortDescription* wanted = listener->getListenerPortDescription(listenerIndex);
    if (wanted == nullptr || getName()[0] != '_') return;
    AM_STD::debugPrintf("potential PortProvider: %s", getName());
    int32_t ownMenu = -1;
    for (int32_t p = 0; p < getNumPorts(); ++p) {
        AM_ViewControl_Port& port = ports[static_cast<std::size_t>(p)];
        AM_STD::debugPrintf("testing for Port %d", p);
        bool found = false;
        // One parameter type in common is enough, and both loops stop at the first match.
        for (int32_t k = 0; k < wanted->numParamTypes && !found; ++k) {
            AM_STD::debugPrintf("testing for ListenerParamType %d, being %d", k, wanted->paramTypes[k]);
            for (int32_t j = 0; j < port.description->numParamTypes && !found; ++j) {
                AM_STD::debugPrintf("testing for ProviderParamType %d which is %d", j,
                                    port.description->paramTypes[j]);
                found = port.description->paramTypes[j] == wanted->paramTypes[k];
                if (!found) AM_STD::debugPrint("fail");
            }
        }
        if (!found) continue;
        AM_STD::debugPrint("found...");
        // The provider's submenu is made at its first matching port, so a control without one
        // leaves no empty submenu behind.
        if (ownMenu < 0) ownMenu = controlHost->addSubMenu(menu, getName(), listener, true);
        // The item carries the address of the entry inside `ports`, so that entry must stay in
        // place until the menu has been answered.
        controlHost->addMenuItem(ownMenu, (listenerIndex << 16) + kEditBindListener, port.description->name,
                                 listener, 0, &port);
    }
}

void AM_ViewControl::addGraphicMenus() {
    if (graphics.empty()) return;
    AM_ViewControlHost& host = *controlHost;
    const int32_t menu = host.addSubMenu(0, "Graphics", this, false);
    for (int32_t i = 0; i < getNumGraphics(); ++i) {
        const int32_t slotMenu = host.addSubMenu(menu, getGraphicName(i), this, false);
        // All entries of a slot share this command; the graphic in `userData` tells them apart,
        // with null for "none".
        const int32_t command = (i << 16) + kEditSetGraphic;
        host.addMenuItem(slotMenu, command, "none", this, 0, nullptr);
        host.addPathMenuItems(slotMenu, command, this);
    }
}

void AM_ViewControl::addColourMenus() {
    if (colours.empty()) return;
    AM_ViewControlHost& host = *controlHost;
    const int32_t menu = host.addSubMenu(0, "Colours", this, false);
    for (int32_t i = 0; i < getNumColours(); ++i) {
        const int32_t slotMenu = host.addSubMenu(menu, getColourName(i), this, false);
        // The answers address these two by their place after the slot's submenu.
        host.addSubMenu(slotMenu, "standard", this, false);
        // Must stay the second submenu made after the slot's own. If slotMenu is 7,
        // addColourMenuItem() expects "standard" at 8 and "default" at 9, so a submenu added in
        // between would send colours to the wrong place.
        host.addSubMenu(slotMenu, "default", this, false);
        host.addMenuItem(slotMenu, (i << 16) + kEditSetColour, "none", this, 0, nullptr);
        addColourChoices(slotMenu, i);
    }
}

// The query tells each answering colour which menu and slot are meant. It lives on this stack
// frame, so the answers must come while sendMessage() is still running.
void AM_ViewControl::addColourChoices(int32_t menu, int32_t slot) {
    AM_ColourMenuQuery query;
    query.menu = menu;
    query.slot = slot;
    sendMessage(kGuiColourBit, kMessageReportTo, query.answer, &query);
}

void AM_ViewControl::addColourMenuItem(AM_Colour* colour, const AM_ColourMenuQuery& query) {
    // The slot comes back with the query and is checked before getColour() uses it and before it
    // is packed into the command.
    if (query.slot < 0 || query.slot >= getNumColours()) return;
    const char* name = colour->getName();
    int32_t menu = query.menu;
    // Being immutable is tested first, so such a colour goes under "standard" even when its name
    // starts with "default". Mutable colours without that prefix stay directly in the slot's own
    // submenu.
    if (!colour->isMutable())
        menu = query.menu + 1;
    else if (std::strncmp(name, kDefaultColourPrefix, std::strlen(kDefaultColourPrefix)) == 0)
        menu = query.menu + 2;
    const uint32_t checked = getColour(query.slot) == colour ? kMenuItemChecked : 0u;
    controlHost->addMenuItem(menu, (query.slot << 16) + kEditSetColour, name, this,
                             kMenuItemCheckable | checked, colour);
}

// Runs on the pane being offered: the item is addressed to the asking control and carries this
// pane as its `userData`. Disposed controls and plain controls are left out.
void AM_ViewControl::addPaneMenuItem(int32_t message, int32_t menu, const AM_PaneMenuQuery& query) {
    // The root view is the editor itself: no control shows or hides it.
    if (controlHost == nullptr || !isContainer() || getParentControl() == nullptr ||
        (editFlags & kEditDisposed) != 0)
        return;
    // The layered listing takes only panes with at least two layers, since a single layer leaves
    // nothing to switch between.
    if (message == kMessageListLayeredPanes && getNumLayers() <= 1) return;
    // A null list counts as empty whatever attachedCount says, so the count is added only to a
    // real pointer.
    const AM_ViewControl* const* end = query.attached + (query.attached != nullptr ? query.attachedCount : 0);
    const bool attached = query.attached != nullptr && std::find(query.attached, end, this) != end;
    controlHost->addMenuItem(menu, AM_PaneMenuQuery::kPaneMenuCommand, getName(), query.asker,
                             kMenuItemCheckable | (attached ? kMenuItemChecked : 0u), this);
}

void AM_ViewControl::addSizeToFitMenu() {
    int32_t menu = -1;
    for (int32_t i = 0; i < getNumGraphics(); ++i) {
        AM_Graphic* graphic = getGraphic(i);
        if (graphic == nullptr) continue;
        // Made at the first graphic found, so a control whose slots are all empty gets no such
        // submenu.
        if (menu < 0) menu = controlHost->addSubMenu(0, "size to fit", this, false);
        controlHost->addMenuItem(menu, kEditSizeToFit, graphic->getName(), this, 0, graphic);
    }
}

void AM_ViewControl::createChildOfType(const char* typeName) {
    AM_ViewControl* child = controlHost->createControl(typeName, nullptr);
    if (child == nullptr) return;
    addChildControl(child, kAllLayers, true);
    // Turns the point where the menu was opened into an offset from this control's corner: a point
    // at 150, 90 in a control at 100, 40 moves the child by 50, 50.
    child->moveBy(menuPoint.x - bounds.x, menuPoint.y - bounds.y, false, false);
    child->setEditMode(true, false);
    child->setVisible(true, kAllLayers, false);
    controlHost->attachTypeLabel(child, typeName);
    redraw();
}

void AM_ViewControl::sizeToFit(AM_Graphic* graphic) {
    const float width = graphic->getWidth();
    const float height = graphic->getHeight();
    // The undo object is created before the resize, while the control still has its old bounds,
    // and the step is closed once the new size is set.
    controlHost->beginUndo(new AM_ViewControl_BoundsUndo(this, "size to fit", true));
    // The size arguments are differences: fitting a control 100 wide to a graphic 64 wide passes
    // -36.
    resizeBy(0, 0, width - bounds.width, height - bounds.height, true);
    controlHost->endUndo();
}

// Walks the direct children only and passes over hidden ones; deeper descendants are not visited.
void AM_ViewControl::selectChildren() {
    for (AM_ViewControl* child = getFirstChildControl(); child != nullptr;
         child = child->getNextSiblingControl())
        if (child->isVisible(true)) controlHost->selectControl(child, true);
}
