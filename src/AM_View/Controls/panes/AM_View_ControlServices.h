#pragma once

#include <cstdint>
#include <filesystem>

#include "AM_View/base/AM_ControlMenuEntry.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/draw/AM_Rect.h"
#include "AudioModulesFrame/core/AM_Types.h"

class AM_Colour;
class AM_Graphic;
class AM_ValueToStringObject;
class AM_ViewControl;
class AM_ViewControlHost;

// A value display's beam as its editor keeps it: the control the beam would drop onto and the area the
// beam last covered. It belongs to the editor, not to the process, so two open editors never share it, and
// the editor forgets the candidate (and the area) when that control goes. [GUI thread]
struct AM_View_BeamState {
    AM_ViewControl* candidate = nullptr;
    AM_Rect area{};
};

// What the controls of this folder ask of the editor beyond the control host: running one of the view
// manager's four-character commands and the skin's fonts folder. A view manager offers it by deriving from
// it as well; controls find it on their host, and without it a command goes nowhere and no fonts are
// listed. [GUI thread]
class AM_View_ControlServices {
public:
    // Runs command `code` with `argument` (may be null), as the command dispatcher does; its result.
    virtual int32_t runCommand(uint32_t code, const char* argument) = 0;
    // The folder below which the skin's TrueType fonts lie; empty when none is known.
    virtual std::filesystem::path getFontFolder() const { return {}; }
    // Opens an undo record named `name` ("Change Parameter", "Change Mod Depth", ...) that keeps the value of
    // `parameter` as `control` starts to edit it; the gesture's end closes it.
    virtual void beginParameterUndo(AM_ViewControl*, const char*, ParamInfo*) {}
    // Whether the open undo group is held open over a wheel gesture; holding it.
    virtual bool isUndoHeld() const { return false; }
    virtual void setUndoHeld(bool) {}
    // Shows `entries` as a popup menu at `point`; the chosen item comes back to the control's
    // performMenuCommand.
    virtual void showControlMenu(AM_ViewControl*, AM_Point, const AM_ControlMenu&) {}
    // Shows `menu` as a popup menu at `point` and keeps it until the next popup: the chosen action's
    // callback runs. Without a window the menu is dropped.
    virtual void showObjectMenu(AM_Point, AM_Menu::Menu&&) {}
    // Adds `entries` under item `parent` of the menu being built (AM_ViewControlHost::beginMenu), their
    // items targeting the control.
    virtual void addControlMenu(int32_t, AM_ViewControl*, const AM_ControlMenu&) {}
    // Opens the window's one-line text entry over `control` on `buffer` (`capacity` bytes, starting from
    // `text`); its end comes back to the control as message 67. False when none opens.
    virtual bool beginTextInput(AM_ViewControl*, int32_t, char*, const char*, bool) { return false; }
    // Opens the in-place edit over `control` on `buffer` (`capacity` bytes); its end comes back to the
    // control as message 67 with the value 1 when the edit was cancelled, 0 when it was committed. False
    // when none opens.
    virtual bool createTextInputWindow(AM_ViewControl*, int32_t, char*, const char*) { return false; }
    // Opens the "Save Preset" form for the preset list `listName` with the name `proposedName` offered
    // (names of at most `maxNameSize` bytes with their zero); an editor without forms opens none.
    virtual void showSavePresetDialog(const char*, const char*, int32_t) {}
    // Adds under submenu `parent` one item per labelled command of runCommand (command `commandId`, the
    // four-character code as user data), handled by `target`.
    virtual void addNavigationMenuItems(int32_t, int32_t, void*) {}
    // The first value formatter the editor knows; the others follow as its siblings. Null when none.
    virtual AM_ValueToStringObject* getFirstValueToStringObject() { return nullptr; }
    // The last pointer position, in editor pixels.
    virtual AM_Point getLastMousePosition() const { return {}; }
    // The parameter descriptions last touched by a mouse-down, newest first (`age` 0 to 9); null when none.
    virtual const ParamInfo* getRecentValue(int32_t) const { return nullptr; }
    // The beam of this editor's value displays; null in an editor without one.
    virtual AM_View_BeamState* getBeamState() { return nullptr; }

    // ---- The skin editor's switches, which the root view's menu shows and sets.
    // Writes the edited skin back to its script; false when nothing was written.
    virtual bool saveSetup() { return false; }
    virtual void setEditPaneVisible(bool) {}
    virtual void setCloneMode(int32_t) {}
    virtual void setConstructionHistory(bool) {}
    virtual bool isConstructionHistoryOn() const { return false; }
    virtual void setLiveScale(bool) {}
    virtual bool getLiveScale() const { return false; }
    virtual void setFirstClickEnabled(bool) {}
    virtual bool getFirstClickEnabled() const { return false; }

    // The skin's graphics and colours (lists through their next siblings) and the image set in use; a
    // graphic added becomes part of the skin and is saved with it.
    virtual AM_Graphic* getFirstGraphic() const { return nullptr; }
    virtual AM_Colour* getFirstColour() const { return nullptr; }
    virtual void addGraphic(AM_Graphic*) {}
    // Takes a new colour into the skin's colour list (it is saved with the skin and lives as long as the
    // editor); false when the editor keeps no list, the caller then still owns it.
    virtual bool adoptColour(AM_Colour*) { return false; }
    virtual int32_t getCurrentSkinIndex() const { return 0; }
    // The editor's graphic clipboard: a graphic of the list a composite view copied, which the value
    // fields of graphic slots offer to paste; null when empty. An editor without one keeps nothing.
    virtual AM_Graphic* getCopiedGraphic() const { return nullptr; }
    virtual void setCopiedGraphic(AM_Graphic*) {}

    // The services of `host`, or null when it offers none.
    static AM_View_ControlServices* of(AM_ViewControlHost* host);

protected:
    ~AM_View_ControlServices() = default;
};
