#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/base/AM_UndoObject.h"
#include "AM_View/draw/AM_Rect.h"
#include "presets/library/AM_PresetListOwner.h"

class AM_PreferencesView;
class AM_ValueToStringObject;
struct PreferenceGUIInfo;
class AM_ViewControl;
class AM_View_Interface;
namespace AM_Clipboard {
class Initiator;
}

// One line of the editor's information display: what it is about, a title and a text.
struct AM_ViewInfoRecord {
    static constexpr int32_t kTitleSize = 32;
    static constexpr int32_t kTextSize = 64;

    const void* source = nullptr;
    char title[kTitleSize] = {};
    char text[kTextSize] = {};
};

// What a control asks of the view manager that owns it: the bridge to the engine, the skin's resources,
// repainting, the timer chain, the selection, the information records and the overlays. The view manager
// implements it; tests give a small one of their own. Every default is what an editor without that
// service answers. [GUI thread]
class AM_ViewControlHost : public AM_ViewOwner, public AM_PresetListOwner {
public:
    // The bridge of this editor; null before one is connected.
    virtual AM_View_Interface* getViewInterface() = 0;
    // Marks `area` (unscaled pixels) for the next paint pass.
    virtual void invalidateRect(const AM_Rect& area) = 0;

    // Whether the skin's resources were found (controls then take their default graphics).
    virtual bool hasSkinResources() const { return false; }
    // The value formatter named `name`, or null.
    virtual AM_ValueToStringObject* getValueToStringObject(const char*) { return nullptr; }

    // Whether controls take typed values and show the key-focus frame, and the control keys go to.
    virtual bool isKeyControlEnabled() const { return false; }
    virtual AM_ViewControl* getTrackedControl() const { return nullptr; }

    // Whether `area` lies under an overlay, which repaints it itself.
    virtual bool isCoveredByOverlay(const AM_Rect&) { return false; }
    // The position of `control` in the overlay order, -1 when it is none.
    virtual int32_t indexOfOverlay(const AM_ViewControl*) const { return -1; }
    // Lists `control` among the overlays painted above the tree (`ordered`: by z-order), removes it (false
    // when it was not listed), and suspends the overlays while a control that covers them shows; an
    // editor without overlays ignores them.
    virtual void addOverlay(AM_ViewControl*, bool) {}
    // Takes a listed overlay out and lists it again in z-order, after every overlay of lower or equal
    // z-order, as a re-listing that its `overlayListChanged` checks.
    virtual void reinsertOverlay(AM_ViewControl*) {}
    virtual bool removeOverlay(AM_ViewControl*) { return false; }
    virtual void suspendOverlays(bool) {}

    virtual void requestTimerChainRebuild() {}
    virtual void requestDisplayChainRebuild() {}

    // The first control of the edit-mode selection chain, or null.
    virtual AM_ViewControl* getSelectionRoot() const { return nullptr; }
    virtual void setSelectionRoot(AM_ViewControl*) {}
    // Whether edits of a control are repeated on the controls cloned from it.
    virtual bool propagatesEdits() const { return false; }
    // Whether edit mode offers resize handles.
    virtual bool allowsResizing() const { return true; }
    // A new control of the registered type `typeName` with `bounds`, not yet in the tree; null without a
    // registry or for an unknown type.
    virtual AM_ViewControl* createControl(const char*, const AM_Rect*) { return nullptr; }
    // How clones connect their ports: 0 leaves them unconnected (an empty instance); N above 0 connects
    // each to the parameter N places on from the original's, above 16 to the same short name in the next
    // module.
    virtual int32_t getCloneMode() const { return 0; }
    // Gives `control`, just made from the edit menu as type `typeName`, the name label its type asks for.
    virtual void attachTypeLabel(AM_ViewControl*, const char*) {}
    // The name of registered control type `index` (from 0), null beyond the last.
    virtual const char* getControlTypeName(int32_t) const { return nullptr; }
    // Fills `parent` with one control per parameter of module `module`.
    virtual void createParameterGui(AM_ViewControl*, int32_t) {}
    // Adds `control` to the edit-mode selection (or takes it out).
    virtual void selectControl(AM_ViewControl*, bool) {}
    // The popup-menu table a control fills before the window shows it: `beginMenu` starts one whose main
    // entry carries `value` (the edit menu's tag), items and submenus go under a parent submenu (0: the main
    // menu) and answer their index, `showPopupMenu` shows it. Without a window nothing is listed.
    virtual void beginMenu(int32_t, AM_Point, int32_t) {}
    virtual int32_t addMenuItem(int32_t, int32_t, const char*, void*, uint32_t, void*) { return 0; }
    virtual int32_t addSubMenu(int32_t, const char*, void*, bool) { return 0; }
    virtual void showPopupMenu(int32_t, int32_t) {}
    // Adds under submenu `parent` one submenu per graphic folder ("Shapes" to "Stacks") and one checkable
    // item per listed graphic of the skin (its name, command `command`, the graphic as user data, `target`
    // handling it) in its folder's submenu, or in `parent` itself for a graphic outside the folders.
    virtual void addPathMenuItems(int32_t, int32_t, void*) {}
    // Opens the window's one-line text entry over `control` on `buffer` (`capacity` bytes, starting from
    // `text`); its end comes back to the control as message 67. False when none opens.
    virtual bool beginTextInput(AM_ViewControl*, int32_t, char*, const char*, bool) { return false; }
    // Whether the whole interface is about to be refreshed (value information is then not shown).
    virtual bool isInterfaceUpdatePending() const { return false; }
    // Opens an undo group with `record`, which the host takes over; an editor without undo drops it.
    virtual void beginUndo(AM_UndoObject* record) { delete record; }
    // Closes the undo group a gesture opened.
    virtual void endUndo() {}

    // The information record `index` (0 the parameter line, 1 the edit line: bounds, shapes) and its
    // publication: the view manager sends message '<' with the index along the display chain.
    virtual AM_ViewInfoRecord* getInfoRecord(int32_t) { return nullptr; }
    virtual void publishInfoRecord(int32_t, bool) {}
    // Fills and publishes information record 1.
    void publishInfo(const void* source, const char* title, const char* text) override {
        AM_ViewInfoRecord* record = getInfoRecord(1);
        if (record == nullptr) return;
        record->source = source;
        std::snprintf(record->title, sizeof record->title, "%s", title != nullptr ? title : "");
        std::snprintf(record->text, sizeof record->text, "%s", text != nullptr ? text : "");
        publishInfoRecord(1, true);
    }

    // The name of this plug-in instance (UTF-8), empty when it has none.
    virtual std::string getInstanceName() const { return {}; }
    // Asks in the editor whether to reset the plug-in to its initial state; on OK the view manager calls
    // `display`'s initPluginState (a status panel), on Cancel nothing happens. An editor without message
    // boxes does nothing.
    virtual void confirmInitPluginState(AM_ViewControl*) {}

    // The LED parameter's value changed: the frame of the editor's LED display.
    virtual void setLedFrame(float) {}
    // A PAGE change selects the page named `name` ("#page<n>").
    virtual void selectPage(const char*) {}
    // The modulator activity words changed; the tick calls updateModulatorLights.
    virtual void requestModulatorLights(int32_t) {}
    // Whether this tick's timers should poll the values the engine changes without naming them (meter
    // levels, plots): false when since the previous tick the engine rendered no block, named no parameter
    // as set, and the editor painted nothing and was not refreshed. [GUI thread]
    virtual bool isEnginePollDue() const { return true; }
    // Sends `message` to every object of the editor whose class mask shares a bit with `mask`.
    virtual void broadcast(int32_t, int32_t, int32_t, void*) {}

    // The root of the editor's control tree, or null.
    virtual AM_ViewControl* getRootControl() const { return nullptr; }
    // Whether the whole control tree is being destroyed with the editor: a control that goes then leaves
    // the others alone, since they all go too.
    virtual bool isClosing() const { return false; }
    // An InterCom message addressed to the view manager itself.
    virtual void receiveCom(const char*, const char*) {}
    void requestInterfaceUpdate() override {}

    // ---- Preferences and MIDI learn
    // The preferences every editor of this product shares; null without them.
    virtual AM_PreferencesView* getPreferencesView() const { return nullptr; }
    // Attaches the values of `description` to the preference (`section`, `name`, `id`).
    virtual void setPreferenceGUIInfo(const char*, const char*, int32_t, const PreferenceGUIInfo&) {}
    // Whether parameter `id` is among the current MIDI-learn targets.
    virtual bool isMidiLearnTarget(int32_t) const { return false; }
    // Starts MIDI learn for parameter `id`; forgets the MIDI assignment of parameter `id`.
    virtual void startMidiLearn(int32_t) {}
    virtual void sendMidiLearnTarget(int32_t) {}

    // ---- Sound sets
    // Whether a sound-set task (install, unpack, pack) is under way, and whether the preset database is
    // still scanning: drags and drops of presets and archives wait for both. An editor without archive
    // support is never busy.
    virtual bool isArchiveTaskRunning() const { return false; }
    virtual bool isPresetScanRunning() const { return false; }
    // Asks the user for a sound-set file and installs it; an editor without archive support does nothing.
    virtual void selectAndInstallSoundset() {}

    // A control offers items to drag out of the editor (`initiator` provides them when the drag leaves
    // the editor); the editor without drag and drop ignores it.
    virtual void beginClipboardOperation(int32_t, AM_Clipboard::Initiator*) {}

    // Called by a control's destructor before it goes, so that the view manager drops every reference it
    // holds to it (chain heads, selection, tracked control).
    virtual void controlDestroyed(AM_ViewControl*) {}

protected:
    ~AM_ViewControlHost() = default;
};
