/*
 * Frames a control's edit menu by object lifetime: the constructor begins the menu and adds the
 * shared items, the control adds its own, and the destructor shows the result. Two helpers add
 * submenus for value formatters and for panes to attach. The static functions read the chosen
 * entry later, when the scope is long gone, so everything they need travels in the entry's value
 * and user data.
 */
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"

#include <cstring>
#include <type_traits>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"

// The scope opens the menus of the text-drawing controls too: it calls the plain control's edit menu, which
// is theirs only while the font control adds none of its own.
static_assert(
    std::is_same_v<decltype(&AM_FontControl::buildEditMenu), void (AM_ViewControl::*)(AM_Point, bool)>,
    "the font control's own edit menu would be skipped by the scope");

AM_View_EditMenuScope::AM_View_EditMenuScope(AM_ViewControl& control, AM_Point point, bool open,
                                             Separator separator)
    : owner(control), menuHost(control.getControlHost()), shown(open) {
    // Without a host every later step has to do nothing, so each member tests menuHost again.
    if (menuHost == nullptr) return;
    if (open) {
        menuHost->beginMenu(0, point, AM_ViewControl::kEditMenuTag);
        menuHost->addMenuItem(0, 0, control.getName(), &control, 0, nullptr);
    }
    // The qualified name bypasses virtual dispatch. A control creates this scope inside its own
    // buildEditMenu, so a virtual call would come straight back here without end.
    control.AM_ViewControl::buildEditMenu(point, false);
    if (separator == Separator::after) menuHost->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
}

// Runs when the control's buildEditMenu returns, after its last item was added.
AM_View_EditMenuScope::~AM_View_EditMenuScope() {
    if (menuHost != nullptr && shown) menuHost->showPopupMenu(0, 0);
}

void AM_View_EditMenuScope::addValueToStringMenu(int32_t port) {
    AM_ViewControl_Port* record = owner.getPortRecord(port);
    // Asking before the null test is allowed, as a dynamic_cast of a null host gives null.
    AM_View_ControlServices* services = AM_View_ControlServices::of(menuHost);
    if (menuHost == nullptr || record == nullptr || services == nullptr) return;
    // Building the menu already changes the port: an unset formatter is filled in first so that
    // one item can be checked.
    if (record->valueToString == nullptr) {
        record->valueToString = menuHost->getValueToStringObject("generic");
        if (record->valueToString == nullptr)
            AM_STD::debugPrintf("WARNING: NO SUCH VALUE TO STRING OBJECT KNOWN: %s", "generic");
    }
    const int32_t menu = menuHost->addSubMenu(0, "Value To String", &owner, true);
    for (AM_Tree* node = services->getFirstValueToStringObject(); node != nullptr;
         node = node->getNextSibling()) {
        // The siblings are plain tree nodes; those that are not formatters are passed over.
        auto* formatter = dynamic_cast<AM_ValueToStringObject*>(node);
        if (formatter == nullptr) continue;
        const bool chosen = formatter == record->valueToString;
        menuHost->addMenuItem(menu, kValueToStringChoice, formatter->getName(), &owner,
                              kMenuCheckable | (chosen ? kMenuChecked : 0u), formatter);
    }
}

void AM_View_EditMenuScope::addAttachPaneMenu(int32_t rollCall, const AM_ViewControl* const* attached,
                                              int32_t count) {
    if (menuHost == nullptr) return;
    AM_PaneMenuQuery query;
    query.asker = &owner;
    query.attached = attached;
    query.attachedCount = count;
    const int32_t menu = menuHost->addSubMenu(0, "Attach Pane", &owner, false);
    // The query and its submenu id go out to the panes, which add their own items. The query is a
    // local, so no receiver may keep its address.
    owner.sendMessage(kGuiControlBit, rollCall, menu, &query);
}

namespace {

// Whether `wanted` is a control of the tree below `node` (its siblings included): only addresses are
// compared, so a pane deleted since the menu was built is never touched.
AM_ViewControl* findInTree(AM_Tree* node, const void* wanted) {
    for (; node != nullptr; node = node->getNextSibling()) {
        if (node == wanted) return dynamic_cast<AM_ViewControl*>(node);
        if (AM_ViewControl* found = findInTree(node->getFirstChild(), wanted)) return found;
    }
    return nullptr;
}

} // namespace

AM_ViewControl* AM_View_EditMenuScope::chosenPane(AM_ViewControl& control, const AM_MenuEntry& entry) {
    // The user data is only an address at this point; findInTree must confirm it before it is used
    // as a pane.
    if (entry.value != AM_PaneMenuQuery::kPaneMenuCommand || entry.userData == nullptr) return nullptr;
    AM_ViewControlHost* host = control.getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    if (root == nullptr) return nullptr;
    AM_ViewControl* pane = findInTree(root->getFirstChild(), entry.userData);
    // A control found in the tree still does not count unless it is a container.
    return pane != nullptr && pane->isContainer() ? pane : nullptr;
}

bool AM_View_EditMenuScope::chooseValueToString(AM_ViewControl& control, int32_t port,
                                                const AM_MenuEntry& entry) {
    // The user data is cast without a check of its type, so the entry must come from
    // addValueToStringMenu.
    if ((entry.value & 0xFFFF) != kValueToStringChoice || entry.userData == nullptr) return false;
    AM_ViewControl_Port* record = control.getPortRecord(port);
    // The command was recognised, so it counts as handled although the port no longer exists.
    if (record == nullptr) return true;
    record->valueToString = static_cast<AM_ValueToStringObject*>(entry.userData);
    control.redraw();
    return true;
}
