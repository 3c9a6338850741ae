/*
 * Keeps borrowed pane pointers in a fixed array and passes one layer choice on to the panes that
 * have it. Empty slots may lie between filled ones, so the loops over panes skip nulls instead of
 * stopping. Setup text goes out through writeSetupLines and comes back through findSetupPane and
 * attach.
 */
#include "AM_View/Controls/panes/AM_View_PaneSlots.h"

#include <algorithm>

#include "AM_View/base/AM_ViewControl.h"
#include "AudioModulesFrame/base/AM_Debug.h"

AM_View_PaneSlots::Change AM_View_PaneSlots::attach(AM_ViewControl* pane, int32_t slot) {
    // Slot 0 has to be filled first: while it is empty, a new pane asked for slot 3 falls through
    // and lands in slot 0. This path makes no duplicate check, and a null pane empties the slot.
    if (slot >= 1 && slot < kSlots && slots[0] != nullptr) {
        slots[static_cast<std::size_t>(slot)] = pane;
        return Change::stored;
    }
    if (pane == nullptr) {
        slots.fill(nullptr);
        return Change::cleared;
    }
    if (auto at = std::find(slots.begin(), slots.end(), pane); at != slots.end()) {
        *at = nullptr;
        return Change::detached;
    }
    auto free = std::find(slots.begin(), slots.end(), nullptr);
    if (free == slots.end()) return Change::full;
    *free = pane;
    return Change::attached;
}

bool AM_View_PaneSlots::forget(const AM_ViewControl* gone) {
    if (gone == nullptr) return false;
    bool held = false;
    // Runs through every slot, as attach can store one pane in several.
    for (AM_ViewControl*& pane : slots)
        if (pane == gone) {
            pane = nullptr;
            held = true;
        }
    return held;
}

bool AM_View_PaneSlots::empty() const {
    return std::all_of(slots.begin(), slots.end(),
                       [](const AM_ViewControl* pane) { return pane == nullptr; });
}

int32_t AM_View_PaneSlots::fewestLayers() const {
    // -1 means no pane seen yet: panes with 4 and 2 layers give 2, and a leftover -1 becomes 0.
    int32_t fewest = -1;
    for (const AM_ViewControl* pane : slots)
        if (pane != nullptr)
            fewest = fewest < 0 ? pane->getNumLayers() : std::min(fewest, pane->getNumLayers());
    return std::max(0, fewest);
}

void AM_View_PaneSlots::selectLayer(int32_t layer) const {
    for (AM_ViewControl* pane : slots) {
        if (pane == nullptr) continue;
        if (layer >= 0 && layer < pane->getNumLayers())
            pane->selectLayer(layer);
        else
            AM_STD::debugPrint("LayerSelectionExtension layer > numLayers,... check your code!");
    }
}

AM_ViewControl* AM_View_PaneSlots::findSetupPane(const AM_ViewControl& owner, int32_t id,
                                                 const char* paneName) {
    if (id < 0 || id >= kSlots || paneName == nullptr) return nullptr;
    AM_ViewControlHost* host = owner.getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    if (root == nullptr) return nullptr;
    // The cast also gives null for a found object that is no view control, which is then logged as
    // missing.
    auto* pane = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, paneName));
    if (pane == nullptr) {
        AM_STD::debugPrintf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", owner.getName(),
                            paneName);
        return nullptr;
    }
    return pane != &owner ? pane : nullptr;
}

void AM_View_PaneSlots::writeSetupLines(std::FILE* file, const char* ownerName) const {
    if (file == nullptr) return;
    // Ascending order writes slot 0 first, which attach needs filled before it honours ids 1 to 7.
    for (int32_t i = 0; i < kSlots; ++i)
        if (const AM_ViewControl* pane = slots[static_cast<std::size_t>(i)])
            std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='%d' value='%s'", ownerName, i,
                         pane->getName());
}
