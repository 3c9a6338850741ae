/*
 * Hides the overlay panes that are visible under a host's root control and later shows the
 * remembered ones again, looking each up by name both times.
 */
#include "AM_View/midi/AM_OverlayHideState.h"

#include "AM_View/base/AM_ViewControl.h"

void OverlayHideState::setOverlaysHidden(AM_ViewControlHost* host, bool hide) {
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    if (root == nullptr) return;
    const auto find = [root](const char* name) {
        return dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, name));
    };
    if (!hide) {
        for (const std::string& name : hidden)
            if (AM_ViewControl* pane = find(name.c_str())) {
                pane->setVisible(true, kAllLayers, false);
                pane->redraw();
            }
        hidden.clear();
        return;
    }
    for (const char* name : kOverlayPaneNames) {
        AM_ViewControl* pane = find(name);
        // A pane already hidden is not recorded, so a later show leaves it hidden and a repeated
        // hide adds no duplicates.
        if (pane == nullptr || !pane->isVisible(false)) continue;
        pane->redraw();
        pane->setVisible(false, kAllLayers, false);
        hidden.emplace_back(name);
    }
}
