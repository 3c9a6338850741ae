/*
 * Builds the shared layer items of an edit menu and carries out the one chosen. Appending reads
 * the state of the target into the entries, and performing changes that same state through the
 * target's references, so a menu built afterwards shows the new check marks. Entries carry packed
 * commands, while the performing side expects the bare item number.
 */
#include "AM_View/Controls/panes/AM_View_LayerEditMenu.h"

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace AM_View_LayerEditMenu {

namespace {

using Kind = AM_ControlMenuEntry::Kind;

// The checkable bit is set in both states, the checked bit only when the switch is on. The item
// goes into the command's high half: kMovable gives 1 << 16 | 5, which is 65541.
void addCheckable(AM_ControlMenu& menu, const char* title, int32_t item, bool checked) {
    menu.push_back(
        {Kind::Item, title, command(item), kMenuItemCheckable | (checked ? kMenuItemChecked : 0u), nullptr});
}

} // namespace

void append(AM_ControlMenu& menu, const Target& target, Groups groups) {
    const auto separate = [&menu, groups] {
        if (groups == Groups::separated) menu.push_back({Kind::Separator, "", 0, 0, nullptr});
    };
    AM_ViewControlHost* host = target.control.getControlHost();
    if (host != nullptr && host->getSelectionRoot() != nullptr) {
        separate();
        menu.push_back({Kind::BeginSubMenu, "Selection", 0, 0, nullptr});
        menu.push_back({Kind::Item, "embed to Layer", command(kEmbedToLayer), 0, nullptr});
        menu.push_back({Kind::EndSubMenu, "Selection", 0, 0, nullptr});
    }
    char rename[64];
    AM_STD::sprintf(rename, "rename %s", target.layerName);
    separate();
    menu.push_back({Kind::Item, rename, command(kRename), 0, nullptr});
    separate();
    addCheckable(menu, "movable", kMovable, target.movable);
    addCheckable(menu, "hideOnInit", kHideOnInit, target.hideOnInit);
}

bool perform(const Target& target, int32_t item) {
    switch (item) {
    case kMovable:
        target.movable = !target.movable;
        return true;
    case kEmbedToLayer:
        target.embedSelection();
        return true;
    case kHideOnInit:
        target.hideOnInit = !target.hideOnInit;
        return true;
    case kRename:
        // Without text input services nothing opens, but the answer is still true, because the
        // item was one of these.
        if (AM_View_ControlServices* input = AM_View_ControlServices::of(target.control.getControlHost()))
            input->beginTextInput(&target.control, target.nameBytes, target.layerName, nullptr, false);
        return true;
    default:
        return false;
    }
}

} // namespace AM_View_LayerEditMenu
