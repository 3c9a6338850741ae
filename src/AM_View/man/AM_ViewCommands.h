#pragma once

#include <cstdint>
#include <memory>

#include "AM_View/base/AM_ControlMenuEntry.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"

class AM_Graphic;
class AM_RootView;
class AM_UndoObject;
class AM_View_IModalMessageBox;
class AM_View_Interface;
class AM_ViewControl;
class AM_ViewMidiLearn;
class AM_ViewUserInput;
struct AM_MenuEntry;

// The popup-menu table one view manager's controls fill before the window shows it, and the editor's
// four-character commands ('nepr', 'undo', 'alnt', ...): the preset lists' steps, undo and redo, the
// selection's alignment, transform and arrays, links, the message box's buttons. It acts on the selection
// through the input, on MIDI assignments through MIDI learn, on preset lists through the bridge, and on the
// rest through its Editor. [GUI thread]
class AM_ViewCommands {
public:
    // What the commands ask of the editor that holds them: its tree, its graphics, its undo history, the
    // window's popup and link opener, and the message box on show. The view manager implements it.
    class Editor {
    public:
        virtual AM_ViewControl* getRootControl() const = 0;
        // The skin's root view, null before one is made.
        virtual AM_RootView* getMainPane() const = 0;
        // The pane whose first child is the edited content.
        virtual AM_ViewControl* getEditedPane() const = 0;
        virtual AM_Graphic* getFirstGraphic() const = 0;
        // Shows the popup the menu table holds.
        virtual void showPopupMenu(int32_t, int32_t) = 0;
        virtual bool openLink(const char* address) = 0;
        virtual void beginUndo(AM_UndoObject* record) = 0;
        virtual void endUndo() = 0;
        virtual void undo() = 0;
        virtual void redo() = 0;
        // The message box shown and not yet dropped, or null.
        virtual AM_View_IModalMessageBox* getCurrentMessageBox() const = 0;

    protected:
        ~Editor() = default;
    };

    // `editor`, `input` and `midiLearn` outlive this; `bridge` (may be null) is the editor's link to the
    // engine.
    AM_ViewCommands(Editor& editor, AM_ViewUserInput& input, AM_ViewMidiLearn& midiLearn,
                    AM_View_Interface* bridge)
        : editor(editor), input(input), midiLearn(midiLearn), bridge(bridge) {}
    AM_ViewCommands(const AM_ViewCommands&) = delete;
    AM_ViewCommands& operator=(const AM_ViewCommands&) = delete;

    // ---- Popup menus
    void beginMenu(int32_t value) { menuTable.begin(value); }
    // See AM_MenuTable::addItem; `target` is the control that handles the item.
    int32_t addMenuItem(int32_t parent, int32_t commandId, const char* text, void* target, uint32_t flags,
                        void* userData) {
        return menuTable.addItem(parent, commandId, text, target, flags, userData);
    }
    int32_t addSubMenu(int32_t parent, const char* text, void* target, bool copyText) {
        return menuTable.addSubMenu(parent, text, target, copyText);
    }
    // Builds `menu` into the table (ids from 32), keeps it until the next popup and shows the popup.
    void buildMenu(AM_Menu::Menu&& menu, int32_t column);
    void popupMenu(int32_t column, AM_Menu::Menu&& menu);
    // The chosen entry: the kept menu first, then every selected control for entries meant for the whole
    // selection, else `control`. True when handled.
    bool handleMenuCommand(AM_ViewControl* control, int32_t a, int32_t b, int32_t c,
                           const AM_MenuEntry* entry);
    void endMenu();
    // Lets go of the kept menu, which may point into the control tree, before the tree goes.
    void dropKeptMenu() { keptMenu.reset(); }
    // Adds a control's own menu description under `parent`: its items target `control`, which carries
    // out the chosen one (AM_ViewControl::performMenuCommand); texts are copied.
    void addControlMenu(int32_t parent, AM_ViewControl* control, const AM_ControlMenu& entries);
    void showControlMenu(AM_ViewControl* control, const AM_ControlMenu& entries);
    // The labelled commands, each an item with the command's code as its user data.
    void addNavigationMenuItems(int32_t parent, int32_t commandId, void* target);
    // The skin's listed graphics, under a sub-menu per image group.
    void addPathMenuItems(int32_t parent, int32_t command, void* target);
    const AM_MenuTable& getMenuTable() const { return menuTable; }
    AM_Menu::Menu* getKeptMenu() const { return keptMenu.get(); }

    // ---- Commands: `text` their argument or null. Returns the code.
    int32_t runCommand(uint32_t code, const char* text);
    // One more preset per tick after 'nepr' or 'pvpr' with the Alt bit, on the list "Presets".
    void stepPendingPresets();
    bool hasPendingPresetSteps() const { return pendingPresetSteps != 0; }

private:
    void runPresetListCommand(uint32_t code, const char* listName);
    // The message box on show takes the button of 'mmCC', 'mmDC', 'mmXC' or 'mmAC' and closes.
    void pressMessageBoxButton(uint32_t code);
    void alignSelection(int32_t mask);
    // 'xarr': repeats the step from the selection's prototype to the selection until the root view's array
    // count of controls stands in a row.
    void cloneArray();
    void transformSelection();

    Editor& editor;
    AM_ViewUserInput& input;
    AM_ViewMidiLearn& midiLearn;
    AM_View_Interface* bridge;
    AM_MenuTable menuTable;
    std::unique_ptr<AM_Menu::Menu> keptMenu;
    int32_t pendingPresetSteps = 0;
};
