#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AudioModulesFrame/core/AM_Types.h"

// Item flags of a context menu.
constexpr uint32_t kMenuItemCheckable = 0x20000;
constexpr uint32_t kMenuItemChecked = 0x40000;

// One line of a control's context menu as the control describes it: an item (title, command with its
// index in the high 16 bits, flags, and the parameter it acts on), a separator, or the begin or end of a
// submenu titled `title`. The view manager's menu table takes such lists as they stand; the chosen
// command comes back to the control that built it.
struct AM_ControlMenuEntry {
    enum class Kind { Item, Separator, BeginSubMenu, EndSubMenu };

    Kind kind = Kind::Item;
    std::string title;
    int32_t command = 0;
    uint32_t flags = 0;
    ParamInfo* parameter = nullptr;
};

using AM_ControlMenu = std::vector<AM_ControlMenuEntry>;
