#pragma once

#include <cstdint>

#include "AM_View/base/AM_ControlMenuEntry.h"

class AM_ViewControlHost;

// The editor's display menu, which the pane's context menu and the settings switch ("GSwitch") both show:
// the skins (and "make default"), the fourteen GUI scales with the window sizes they give, "Text
// Antialiasing" and "Gamma". The items act through the editor's pane services (AM_View_PaneServices);
// without them the menu offers the scales of a 0 x 0 editor and antialiasing on, and its commands do
// nothing. [GUI thread] for everything.
namespace AM_View_DisplayMenu {

// Commands (low 16 bits, the index in the high 16 bits): 5 GUI scale 1..14, 23 skin (kMakeDefaultSkin: make
// the current one the default), 30 text antialiasing, 31 gamma.
inline constexpr int32_t kCommandGuiScale = 5;
inline constexpr int32_t kCommandSkin = 23;
inline constexpr int32_t kCommandTextAntialiasing = 30;
inline constexpr int32_t kCommandGamma = 31;

// One checkable item per skin, the one in use checked; with `makeDefault` a separator and "make default";
// then a separator. Nothing without skins.
void appendSkinItems(AM_ViewControlHost* host, AM_ControlMenu& menu, bool makeDefault);
// One item per GUI scale, "<name> - <w> x <h>" for the editor's size at that scale, checked at the current
// scale; sizes reaching the screen's work area are disabled unless Shift (bit 1 of `modifiers`) is held.
void appendScaleItems(AM_ViewControlHost* host, AM_ControlMenu& menu, uint32_t modifiers);
// A separator, "Text Antialiasing" (checked while on) and the submenu "Gamma".
void appendViewItems(AM_ViewControlHost* host, AM_ControlMenu& menu);
// Carries out a command of the menu (the item's value); false for any other command.
bool perform(AM_ViewControlHost* host, int32_t value);

} // namespace AM_View_DisplayMenu
