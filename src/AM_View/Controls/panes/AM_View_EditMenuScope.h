#pragma once

#include <cstdint>

#include "AM_View/draw/AM_Rect.h"

class AM_ViewControl;
class AM_ViewControlHost;
struct AM_MenuEntry;

// The frame every control's own edit menu shares: with `open` it begins the menu with the edit menu's tag
// and an item naming the control; then the base control's edit menu and (unless told otherwise) a
// separator follow, and the control adds its own items; with `open` the menu is shown when the scope ends.
// Without a host nothing is built. [GUI thread]
class AM_View_EditMenuScope {
public:
    // Controls whose own items begin with a separator of their menu table, or that add none, ask for none.
    enum class Separator { after, none };
    AM_View_EditMenuScope(AM_ViewControl& control, AM_Point point, bool open,
                          Separator separator = Separator::after);
    ~AM_View_EditMenuScope();
    AM_View_EditMenuScope(const AM_View_EditMenuScope&) = delete;
    AM_View_EditMenuScope& operator=(const AM_View_EditMenuScope&) = delete;

    // Null without a host: the control then adds nothing.
    AM_ViewControlHost* host() const { return menuHost; }

    // The command of a formatter chosen from "Value To String" (the formatter is the item's data).
    static constexpr int32_t kValueToStringChoice = 16;
    // The submenu "Value To String": one checkable item per formatter the editor knows, the one of `port`
    // checked. A port without a formatter first gets the editor's "generic" one (a warning is logged when
    // there is none).
    void addValueToStringMenu(int32_t port);
    // The submenu "Attach Pane", filled by the panes of the tree that answer `rollCall` (47: those of more
    // than one layer, 50: every pane), the `count` panes of `attached` checked.
    void addAttachPaneMenu(int32_t rollCall, const AM_ViewControl* const* attached, int32_t count);
    // The pane an "Attach Pane" item of `control` names, when it is still a pane of the tree; null for any
    // other command (a formatter's item has the same command).
    static AM_ViewControl* chosenPane(AM_ViewControl& control, const AM_MenuEntry& entry);
    // Port `port`'s formatter becomes the one `entry` carries; false for another command.
    static bool chooseValueToString(AM_ViewControl& control, int32_t port, const AM_MenuEntry& entry);

private:
    AM_ViewControl& owner;
    AM_ViewControlHost* menuHost;
    bool shown;
};
