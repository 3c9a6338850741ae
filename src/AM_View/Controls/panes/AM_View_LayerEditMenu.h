#pragma once

#include <cstdint>
#include <functional>

#include "AM_View/base/AM_ControlMenuEntry.h"

class AM_ViewControl;

// The edit-menu items that the containers with named layers share, the pane and the rack: "Selection" >
// "embed to Layer" while the editor has a selection, "rename <current layer>", "movable" and "hideOnInit".
// An item's command is kCommandClass with the item in the high 16 bits. [GUI thread]
namespace AM_View_LayerEditMenu {

enum Item : int32_t { kMovable = 1, kEmbedToLayer = 2, kHideOnInit = 3, kRename = 4 };
inline constexpr int32_t kCommandClass = 5;
constexpr int32_t command(int32_t item) {
    return (item << 16) | kCommandClass;
}

// What the items act on: the control's two switches and the name of its current layer, which the rename's
// text input (of `nameBytes` bytes with the zero) writes in place; `embedSelection` takes the editor's
// selection into the current layer.
struct Target {
    AM_ViewControl& control;
    bool& movable;
    bool& hideOnInit;
    char* layerName;
    int32_t nameBytes;
    std::function<void()> embedSelection;
};

// Whether each group of items follows a separator of its own (the rack's menu) or the groups run on (the
// pane's, which continues with items of its own).
enum class Groups { separated, joined };
void append(AM_ControlMenu& menu, const Target& target, Groups groups);

// Carries out `item` of these items; false for any other item.
bool perform(const Target& target, int32_t item);

} // namespace AM_View_LayerEditMenu
