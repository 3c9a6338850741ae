#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AM_View/AM_View_Property.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AudioModulesFrame/base/AM_DragDrop.h"

class ModulePresetList;

// The control of type "PresetSaver": a small button that shows a preset name and saves and loads the
// presets of one preset list.
//
// - The plug-in's saver (list "Presets"): a click opens the "Save Preset" form with a proposed name; Alt
//   saves over the current preset at once, and then with Ctrl loads the previous preset, with Shift the
//   next one; the right button chooses the save format (and opens or closes the tag pane).
// - A module's saver (its "MPreset" port bound to the module's name parameter) or the tuning saver: a left
//   click points the module-preset views ("_PresetFolders", "_ModulePresets") at its list, names the list in
//   "_PresetType" and shows its attached pane, or hides it when these views served this saver already;
//   without those views, with "openBrowserOption" off or with the right button it opens a menu with "Copy",
//   "Paste", "Save ... Settings", "Show in File Manager" and the list's presets. "Copy" keeps the module's
//   state in one clipboard of the whole process; "Paste" gives it to any module of the same kind (same name
//   but for a trailing number), in this instance or another. A preset file dropped on it is loaded.
//
// Threads: [GUI thread] for everything; the module clipboard alone is shared by the editors of every
// instance, which hosts may run on different threads, and is guarded by a lock of its own.
class AM_View_PresetSaver : public AM_ViewControl, public AM_DragDrop::Receiver {
public:
    // The text drawn holds at most this many bytes.
    static constexpr std::size_t kDisplayTextBytes = 64;
    // What the saver serves (getListKind).
    static constexpr int32_t kKindPlugin = 0;
    static constexpr int32_t kKindModule = 2;
    static constexpr int32_t kKindTuning = 4;
    // Menu commands of the saver's own entries; formats count from kCommandFirstFormat.
    static constexpr int32_t kCommandSaveModule = 1;
    static constexpr int32_t kCommandShowInFileManager = 2;
    static constexpr int32_t kCommandLoadPreset = 3;
    static constexpr int32_t kCommandCopy = 4;
    static constexpr int32_t kCommandPaste = 5;
    static constexpr int32_t kCommandTagPatch = 6;
    static constexpr int32_t kCommandCloseTags = 7;
    static constexpr int32_t kCommandFirstFormat = 20;

    // Named "PresetSaver <n>", serving the list "Presets", showing ".!.".
    AM_View_PresetSaver(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_PresetSaver() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "PresetSaver"; }

    // 0 the plug-in's presets (port 0 unbound or the list "Presets"), 4 the tuning list, 2 a module's.
    virtual int32_t getListKind();
    // Keeps the state of the saver's module in the process-wide module clipboard with the text shown.
    virtual void copy();
    // Whether the clipboard holds a state of a module of this saver's kind.
    virtual bool canPaste();
    // Hands the clipboard's state to this saver's module (an undoable step) and shows its name.
    virtual void paste();

    // The name of the preset picked (cut to less than port 0's maximum length, between whole
    // characters) becomes port 0's value; false when port 0 is unbound.
    bool setDisplayName(const std::string& name);
    const char* getDisplayText() const { return displayText; }
    const std::string& getModuleName() const { return moduleName; }
    int32_t getFormatIndex() const { return formatIndex; }
    AM_ViewControl* getClientPane() const { return clientPane; }

    // ---- Control overrides
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    void setParameterValue(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) override;
    // "openBrowserOption", "canCopyPaste" and "canSave".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then the attached pane ("clientpane").
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // ---- Drops: one file of the list's kind, loaded into the list.
    AM_DragDrop::DropAction dragOver(AM_DragDrop::Session& session) override;
    bool drop(AM_DragDrop::Session& session) override;

private:
    ModulePresetList* findList() const;
    AM_ViewControl* findControl(const char* name) const;
    const char* portLabel();
    // A left click's path when the module-preset views exist and the option is on; false otherwise.
    bool showModulePanes(uint32_t modifiers);
    // The pane an "Attach Pane" item names becomes the one the saver shows and hides.
    bool attachChosenPane(const AM_MenuEntry& entry);
    void showModuleMenu(AM_Point point);
    void showFormatMenu(AM_Point point);
    void quickSave(uint32_t modifiers);
    void openSaveForm();
    void saveModuleSettings();
    void showInFileManager();
    void chooseFormat(int32_t position);
    void loadListedPreset(const std::filesystem::path& file);
    // The clipboard item type this saver takes (3 a preset, 6 a tuning file, 5 a module preset); -1 for
    // a kind it does not serve.
    int32_t expectedDropType();
    const AM_Clipboard::Item* findDropItem(AM_DragDrop::Session& session, int32_t type);

    AM_ViewControl* clientPane = nullptr;
    std::string moduleName = "Presets";
    std::string moduleLabel;
    char displayText[kDisplayTextBytes] = ".!.";
    int32_t textAlignH = 1;
    int32_t textAlignV = 1;
    float fontSize = 9.0f;
    float textOffsetY = -2.0f;
    int32_t formatIndex = 1;
    bool openBrowserOption = true;
    bool canCopyPaste = true;
    bool canSave = true;
    // Which menu the saver showed last: the format menu's entries and the MIDI-learn entries of the module
    // menu share command numbers.
    bool formatMenuShown = false;
};
