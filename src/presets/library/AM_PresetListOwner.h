#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "presets/nks/AM_ControllerLayout.h"

class AM_Graphic;
class AM_IPreferencesStorage;
class AM_TimerClient;
class AM_View_IPreferenceListener;
struct ProcessDescription;

// What a preset list and its folders ask of the editor that shows them: the tick, messages to every
// control, message boxes, the skin's graphics and the product's preferences. The editor's view manager
// implements it; the list knows nothing else of the editor. Every default is an editor without that
// service. [GUI thread]
class AM_PresetListOwner {
public:
    // The whole interface is refreshed on the next tick (the current preset changed).
    virtual void requestInterfaceUpdate() = 0;
    // The editor's tick calls `client` once per tick from now on (once however often it is added), and no
    // more after its removal.
    virtual void addTimerClient(AM_TimerClient*) {}
    virtual void removeTimerClient(AM_TimerClient*) {}
    // Message `message` with `value` and `data` to every control of the editor; nothing without controls.
    virtual void sendPresetListMessage(int32_t, int32_t, void*) {}
    // A message box with one "OK" button, shown on a later tick.
    virtual void showPresetListMessageBox(const char*, const char*) {}
    // The skin's graphic named `name` exactly, or null.
    virtual AM_Graphic* getGraphic(const char*) { return nullptr; }
    // The editor's preferences, shared by every editor of the product; null without any.
    virtual AM_IPreferencesStorage* getPreferenceStorage() { return nullptr; }
    // Adds or removes `listener` of the preference (`section`, `name`, `id`); nothing when the preference
    // has no record.
    virtual void addPreferenceListener(const char*, const char*, int32_t, AM_View_IPreferenceListener*) {}
    virtual void removePreferenceListener(const char*, const char*, int32_t, AM_View_IPreferenceListener*) {}

    // ---- The preset library
    // The plug-in's identity (maker, product and sub-product names) the library's folders are found by;
    // null without an engine.
    virtual const ProcessDescription* getPresetLibraryIdentity() { return nullptr; }
    // The folder that holds the product's tag list and NKS map; none when the editor has no data folder,
    // and the list "Presets" then gets an empty tree and no database.
    virtual std::optional<std::filesystem::path> getPresetLibraryDataFolder() { return std::nullopt; }
    // The preset database has become ready: the editor may start loading its graphics.
    virtual void presetDatabaseBecameReady() {}

    // ---- The engine (the list "Presets" keeps the engine's record of the current preset and folders)
    // The text of the engine's core text parameter `name` ("PFile", "PFold", "DFold"); none when the engine
    // has no such parameter.
    virtual std::optional<std::string> getCoreText(const char*) { return std::nullopt; }
    // Writes it, cut to fit; false when the engine has no such parameter.
    virtual bool setCoreText(const char*, const std::string&) { return false; }
    // Begins an undo step that brings back the plug-in's whole state and current preset as they are now;
    // endPresetUndo closes it with the state after the change.
    virtual void beginPresetUndo() {}
    virtual void endPresetUndo() {}
    // Hands `file` (".h2p", ".fxp", ".nksf", ".nksfx") to the engine to load as it reads preset files;
    // false when it was not loaded, with the reason in `failure`.
    virtual bool loadPresetIntoEngine(const std::filesystem::path&, std::string&) { return false; }
    // Hands the state text `state` that a host format's preset file held to the engine as a loaded preset
    // of the whole plug-in, refused as the engine refuses a preset file's state (none, or too large): false
    // then, with the reason in `failure`, and the engine's state is unchanged.
    virtual bool loadPresetStateIntoEngine(std::string_view, std::string&) { return false; }
    // The value of the engine's core parameter `name` ("outDtd"); none when the engine has no such
    // parameter.
    virtual std::optional<float> getCoreValue(const char*) { return std::nullopt; }
    // The plug-in's four-character id (first character in the high byte); none without an engine.
    virtual std::optional<uint32_t> getPluginId() { return std::nullopt; }
    // Sets the table parameter `parameter` (a block of values, as the tuning parameter is) to the `count`
    // values, cut to the block's size; false when there is no such table parameter.
    virtual bool setParameterTable(int32_t, const float*, std::size_t) { return false; }
    // The engine's state for the list `listName`: a module list's module alone, else the whole plug-in's;
    // empty without an engine.
    virtual std::vector<uint8_t> getPresetListState(const char*) { return {}; }
    // Hands `state` (as getPresetListState took it) to the engine for the list `listName`; the controls
    // show the new values.
    virtual void setPresetListState(const char*, const std::vector<uint8_t>&) {}
    // Sends the InterCom message `message` with empty data to the engine.
    virtual void sendInterComToEngine(const char*) {}
    // Sets the engine's core value `name` ("0Instnc"); false when the engine has no such parameter.
    virtual bool setCoreValue(const char*, float) { return false; }
    // Writes `text`, cut to fit, into the text parameter `index` (a module list's name parameter).
    virtual void setParameterText(int32_t, const std::string&) {}

    // ---- Saving presets
    // The save format the preset saver chose: 0 the host format's own file, 3 NKS, 45 ".repatch", any other
    // value ".h2p".
    virtual int32_t getPresetSaveFormat() { return 1; }
    // The host format's own preset file of the current state: its extension (with its dot; empty when the
    // editor runs in no host format) and its bytes (empty without an engine).
    virtual std::string getNativePresetExtension() { return {}; }
    virtual std::vector<uint8_t> getNativePresetData() { return {}; }
    // The plug-in's four-character id; 0 without an engine.
    virtual uint32_t getPresetPluginId() { return 0; }
    // The product's NKS controller pages, each for at most `maxControls` controls (`kind` the layout kind);
    // none without an engine.
    virtual std::vector<AM_ControllerLayoutPage> getControllerLayout(int32_t, int32_t) { return {}; }

protected:
    ~AM_PresetListOwner() = default;
};
