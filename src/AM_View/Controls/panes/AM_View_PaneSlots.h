#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

class AM_ViewControl;

// The eight pane slots of a control that shows one layer of several panes at once (a slider's value, a
// layer selector's tabs). The slots are plain pointers the control neither owns nor counts, so its owner
// hands every message 38 (a control going away) to `forget`: a pane deleted in edit mode must leave no
// pointer behind for the next value change to follow.
//
// Threads: [GUI thread].
class AM_View_PaneSlots {
public:
    static constexpr int32_t kSlots = 8;

    // What `attach` did.
    enum class Change { stored, cleared, detached, attached, full };

    // With `slot` 1 to 7 while slot 0 is taken, `pane` goes into that slot as it stands (how setup lines
    // restore them). Otherwise: null clears every slot; a pane already attached is detached; any other goes
    // into the first free slot (`full` when there is none).
    Change attach(AM_ViewControl* pane, int32_t slot);
    // Empties every slot that holds `gone`; true when one did.
    bool forget(const AM_ViewControl* gone);

    AM_ViewControl* first() const { return slots[0]; }
    AM_ViewControl* at(int32_t slot) const { return slot >= 0 && slot < kSlots ? slots[slot] : nullptr; }
    bool empty() const;
    // The fewest layers of the attached panes; 0 without any.
    int32_t fewestLayers() const;
    // Every attached pane that has layer `layer` selects it (each broadcasts its message 45); panes with
    // fewer layers stay as they are. [GUI thread]
    void selectLayer(int32_t layer) const;

    // The control named `paneName` that the setup line "clientpane" with `id` attaches to `owner`: found from
    // the root view; null for an id outside 0 to 7, for the owner itself, or for a missing name, which is
    // logged as "WOOOPS... <owner> wants clientpane <name>, but it doesn't exist...".
    static AM_ViewControl* findSetupPane(const AM_ViewControl& owner, int32_t id, const char* paneName);
    // One "clientpane" PROPERTY line per filled slot, with the slot's number as the id.
    void writeSetupLines(std::FILE* file, const char* ownerName) const;

    const AM_ViewControl* const* begin() const { return slots.data(); }
    const AM_ViewControl* const* end() const { return slots.data() + kSlots; }

private:
    std::array<AM_ViewControl*, kSlots> slots{};
};
