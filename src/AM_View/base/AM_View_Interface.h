#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AudioModulesFrame/core/AM_IParameterProvider.h"
#include "AudioModulesFrame/core/AM_IViewInterface.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/engine/AM_InterCom.h"

class AM_AudioMan;
class AM_ControllerLayoutPage;
class AM_PreferencesAudio;
class AM_ViewControlHost;
struct AM_ViewControl_Port;
struct AM_InterComParts;
class ModMatrixSet;
class ModulePresetList;
enum class PresetListKind : int32_t;
struct ProcessDescription;

// The one object through which an open editor (its view manager and controls) reaches the plug-in: it
// answers parameter questions, sends the editor's changes to the engine and the host, spreads changes to
// every control connected to a parameter, carries InterCom messages both ways and keeps the editor's preset
// lists. Each host format derives its own bridge: it returns its engine (getAudioMan) and tells its host
// about edits (tellHost, setParameterTouched). The editor's controls and view manager see no engine: the
// bridge answers what they ask of it.
//
// Threads: everything on the editor's GUI thread except extern_setParameter, which the host may call from
// any thread: it only hands the value over, and the GUI thread's tick (applyExternalChanges) shows it. The
// GUI thread never waits for the engine's or the host's threads.
class AM_View_Interface : public AM_IParameterProvider, public AM_IViewInterface {
public:
    static constexpr int32_t kConnectionsPerParameter = 8;
    static constexpr int32_t kInterComNameLimit = 32;
    static constexpr int32_t kInterComTextSize = 1024;

    // Logs "CONNECTIONS_PER_PARAMETER: 8". [GUI thread]
    AM_View_Interface();
    // The view manager and its controls go first: the connection table refers to their ports. [GUI thread]
    virtual ~AM_View_Interface();
    AM_View_Interface(const AM_View_Interface&) = delete;
    AM_View_Interface& operator=(const AM_View_Interface&) = delete;

    // ---- The engine's answers that controls ask for; nothing without an engine. [GUI thread]
    bool hasEngine() const { return getAudioMan() != nullptr; }
    // The engine's data block of complex parameter `index` (a text, a record, a meter's levels, a pending
    // menu), the engine's own bytes: a control copies or checks what it reads; null without a block.
    void* getParameterRecord(int32_t index);
    // Whether the engine's complex update queue ("updCplx") may hold a record; true when it cannot tell.
    // [GUI thread]
    bool complexUpdateQueued() const;
    // The engine's own value texts of parameter `index` (`names` set to them) and their number; 0 when the
    // parameter has none.
    int32_t getParameterValueTexts(int32_t index, const AM_Name32** names);
    // The name of the engine's module `moduleIndex`; null when there is none.
    const char* getModuleName(int32_t moduleIndex);
    // The product's names (display, maker, product); null without an engine.
    const ProcessDescription* getProcessDescription() const;
    // Publishes the range of parameter `index` in one call, its default 0, so that no other thread
    // converts its values with half of the new range.
    void setParameterRange(int32_t index, float minimum, float maximum);

    // ---- What the view manager and the editor window ask of the engine; nothing without one. [GUI thread]
    // The product's audio preferences (the MIDI assignments among them); null without an engine.
    AM_PreferencesAudio* getAudioPreferences() const;
    // The plug-in's identifier; 0 without an engine.
    uint32_t getPluginID();
    // Appends the product's NKS controller pages to `pages` (AM_AudioMan::createControllerLayout).
    void createControllerLayout(int32_t kind, int32_t maxControls,
                                std::vector<AM_ControllerLayoutPage>& pages);
    // The engine's text of parameter `index`; null without one.
    const char* getParameterValueString(int32_t index);
    // Sets the engine's value alone: neither the host nor the controls hear of it (the editor's own
    // counters among the core parameters).
    void setEngineParameterValue(int32_t index, float value);
    // A preset file, or a preset's state text, loaded into the engine through loadIntoEngine; false (with
    // `failure` where the engine gives one) when the load failed or without an engine.
    bool loadPresetFile(const std::filesystem::path& file, std::string* failure);
    bool loadPresetState(std::string_view state, std::string* failure);
    // The engine's idle work while an editor is open: its host's calls run it (AM_AudioMan::beginEditorIdle,
    // endEditorIdle, idleFromEditor).
    void beginEditorIdle();
    void endEditorIdle();
    void idleFromEditor();
    // The engine's count of rendered blocks (AM_AudioMan::getRenderCount); 0 without an engine.
    uint32_t getRenderCount() const;
    // Whether the next tick has something of the engine or the host to take: values handed over or set in
    // the engine, an InterCom message posted, a complex update queued. Takes nothing. [GUI thread]
    bool hasEngineNews() const;

    // ---- Parameter questions; the engine's answers, nothing without one. [any thread], as the engine's
    ParamInfo* getParameterInfo(int32_t index, bool published) override;
    int32_t getNumParameters(bool published) override;
    int32_t getNumInternalParameters() override;
    int32_t getNumModules() override;
    ModuleInfo* findModuleInfo(const char* name) override;
    ModuleInfo* getModuleInfo(int32_t index) override;
    bool hasBypassParameter() override { return false; }
    float getParameterValue(int32_t index, bool published) override;
    // Editors set values through view_setParameter; this does nothing.
    void setParameterValue(int32_t, float, bool) override {}
    // The parameter named `parameterName` of the first module named `moduleName`, or null.
    ParamInfo* findParameter(const char* moduleName, const char* parameterName) override;

    // Sizes the tables from the engine's parameters (never resized later) and finds the editor's special
    // parameters. Called by the view manager's constructor. [GUI thread]
    void connectViewMan(AM_ViewControlHost* viewMan);
    AM_ViewControlHost* getViewMan() const { return viewMan; }
    // Host index -> internal index, for automation that arrives by host index; -1 entries are skipped.
    // Before connectViewMan. [GUI thread]
    void setAutomationTable(std::vector<int32_t> table);

    // ---- Connections [GUI thread]
    // Takes `port` out of its current parameter's slots; with `connectIt` puts it into one of the eight
    // slots of parameter `index`. False (logged) when all eight are taken; the port then stays unbound.
    bool connect(AM_ViewControl_Port* port, int32_t index, bool connectIt);
    bool isParameterConnected(int32_t index) const;
    // Whether `port` sits in the slots of its parameter: a change of that parameter made in the editor
    // (view_setParameter) shows its value in the port.
    bool isConnected(const AM_ViewControl_Port& port) const;
    // Logs every automatable parameter without a control.
    void warnUnconnectedParameters();
    // The editor's copy of the value of parameter `index`, refreshed from the engine on each call; null for
    // an unknown index or a parameter without a float value. Valid until the bridge goes.
    float* getParameterValuePointer(int32_t index);

    // ---- Values
    // A change made in the editor (`value` points to the parameter's float, or to its data block of
    // `maxValue` bytes for a complex one): the engine first, then the host (tellHost, inside the gesture
    // that setParameterTouched keeps, and only when the value differs from the parameter's), then every
    // control connected to the parameter, the value information of the first, and an interface update for
    // parameters that refresh it. The next tick shows the value again only where the engine's value has
    // become another since (applyExternalChanges). [GUI thread]
    void view_setParameter(int32_t index, const float* value) override;
    // A change a control made through one of its ports: view_setParameter, but the control shows the
    // value information itself, so the status panel hears of the edit once. [GUI thread]
    void setParameterFromControl(int32_t index, const float* value);
    // A change from the host or the engine: hands the value to the GUI thread, which shows it in every
    // connected control at its next tick. With `byAutomationIndex`, `index` is the host's index. Of several
    // values between two ticks the last wins. [any thread]
    void extern_setParameter(int32_t index, const float* value, bool byAutomationIndex);
    // The tick's part: shows every value handed over since the last tick, and the engine's current value of
    // every parameter set in the engine since the last tick (by the host, its automation, MIDI or a preset;
    // AM_ParaMan::takeChangedParameters), without waiting for any other thread. A parameter the editor set
    // since the last tick is left as its controls show it while the engine's value is the one the editor
    // showed. Returns whether there was any. [GUI thread]
    bool applyExternalChanges();
    // Whether `info` is a record the engine's side may replace whole (a preset load, the host's state): a
    // complex parameter other than a text (whose controls have their own paths) and a plot record (read
    // by its graphs on their own cadence). [any thread]
    static bool isRecordParameter(const ParamInfo& info);
    // Shows the engine's current values in the controls of module `module` (-1: all), and the records of
    // its complex parameters (isRecordParameter). [GUI thread]
    void refreshControls(int32_t module);
    void refreshAllControls() { refreshControls(-1); }
    // A click on a control of a parameter the host may take first (flag 0x4): true when the host took it.
    // The base has no host. [GUI thread]
    virtual bool hostMouseDown(int32_t, uint32_t) { return false; }
    // Begin and end of a gesture on parameter `index`: the user holds a control or turns the wheel over it.
    // The host hears of a gesture only with a value: its begin goes just before the gesture's first value
    // and its end after the last one, so a press that sets nothing (a context menu) tells the host nothing.
    // Gestures on one parameter nest (two controls of it); the outermost end ends the host's. A value the
    // editor sets outside any gesture (a typed value, a menu pick, a reset) is a gesture of its own:
    // begin, value, end. [GUI thread]
    void setParameterTouched(int32_t index, bool touched);
    // Ends every gesture that has told its host its begin, for an editor that closes in the middle of one.
    // [GUI thread]
    void endOpenGestures();

    // ---- Parameter texts, locks, meta parameters and modulators [GUI thread]
    // "void" without a value; "%.2f" for XY and display kinds or an unknown parameter; else the value
    // truncated toward zero as "%d". `text` holds 32 bytes.
    void getParameterText(int32_t index, const float* value, char* text);
    // Sets or clears the lock flag; a change tells the engine ("lock Parameter" / "unlock Parameter").
    void setParameterLocked(ParamInfo* info, bool lock);
    // The number of meta parameters (XY kind); restarts getNextMetaParameterName.
    int32_t getNumMetaParameters();
    // The long name of the next meta parameter after the cursor (wrapping), "NoMeta" when there is none.
    const char* getNextMetaParameterName();
    // The number of meta targets ("PCore" "MT11" to "MT116" found in a row).
    int32_t getNumMetaTargets() const { return metaTargetCount; }
    // The parameter that slot `slot` of meta parameter `meta` (both from 0) drives; -1 when none or absent.
    int32_t getMetaTarget(int32_t meta, int32_t slot);
    // Makes `parameter` (65535: none) the target of slot `slot` of meta parameter `meta` and sets the slot's
    // range parameters; slot -1 takes the slot that holds `parameter` already (which is then cleared) or the
    // lowest free one. Nothing without the slot's parameters.
    void assignMetaTarget(int32_t meta, int32_t parameter, int32_t slot);
    // The modulation sources' names from the selector `selector`, one per value from its minimum (entry 0 is
    // no source).
    void createModulatorList(const ParamInfo* selector);
    const std::vector<AM_Name32>& getModulatorList() const { return modulatorList; }
    // Whether `info` is a modulation parameter: a source selector, a modulation depth (flag 0x40) or one of
    // the modulator activity words.
    bool isModulationParameter(const ParamInfo* info) const;
    // Shows the modulators' activity: each modulator whose activity bit changed (all with `force`) enables or
    // disables the module of its name and is broadcast to the controls (message 35).
    void updateModulatorLights(bool force);
    // The names of the modulation sources (the list createModulatorList made) and their number.
    const AM_Name32* getModSourceNames(int32_t* count) override;
    // The value list `listName` registered for this instance's product, else the one shared by every
    // product; null when there is none.
    const AM_NamedValueList* findValueList(const char* listName) override;
    // Hands the view manager an undo record of `info` named `name`, taken before the change.
    void beginParameterUndo(const char* name, ParamInfo* info) override;
    // The modulation-matrix modules of this instance, found on the first call and kept until the bridge
    // goes; later calls return the same set.
    ModMatrixSet& getModMatrixSet();

    // ---- Modules [GUI thread]
    // Whether `module` is one of the grouped modules (bit 0x100 of its group value) that the modulation
    // table offers slots of; false for none.
    static bool isModuleFlagged(const ModuleInfo* module);
    static constexpr int32_t kModuleGroupFlagged = 0x100;
    // The module whose long name equals `name` cut at its first '/', or null.
    ModuleInfo* findModule(const char* name);
    // Sets, clears or tests a module's enabled bit (by short name; setModuleEnabledByName by long name).
    void setModuleEnabled(const char* shortName, bool on);
    void setModuleEnabledByName(const char* name, bool on);
    bool isModuleEnabled(const char* shortName);
    // Selects the module named `name` (null clears the selection) with `value`.
    void selectModule(const char* name, int32_t value);
    int32_t getSelectedModuleId() const { return selectedModuleId; }
    const std::string& getSelectedModuleName() const { return selectedModuleName; }
    // One 32-byte text per whole value of `info` from its minimum to its maximum (getParameterText).
    std::vector<AM_Name32> buildValueTexts(const ParamInfo* info);
    // Sets a text parameter (complex text of `maxValue` bytes) to `text`, cut to fit with its zero.
    void setStringParameter(const ParamInfo* info, const char* text);
    // The engine's state text as bytes; for a module preset list (`moduleName` names one) the state of that
    // module, selected through "PCore" "SelMod" while the state is taken. Empty without an engine.
    std::vector<uint8_t> getModuleState(const char* moduleName);
    // Hands `state` to the engine (`mode` as the engine's setStateInfo takes it), for a module preset list
    // with that module selected as getModuleState does, tells the host of every value that changed (each as
    // a gesture of its own, as view_setParameter does) and shows the new values in the controls. Every
    // state the editor loads (init, a preset, an undo step, a paste) comes this way. Nothing without an
    // engine or for an empty state.
    void setStateInfo(const std::vector<uint8_t>& state, const char* moduleName, int32_t mode);
    // Runs `load`, which hands the engine a whole state (a preset file, a host format's state, setStateInfo),
    // and tells the host of every value that changed, each as a gesture of its own; false without an
    // engine, else what `load` answers.
    bool loadIntoEngine(const std::function<bool(AM_AudioMan&)>& load);
    // The name of the tuning list, creating it (bound to `tuning`) on first use; "not applicable" without
    // one.
    const char* getTuningName(const ParamInfo* tuning);

    // ---- InterCom [GUI thread]
    // Sends "message" with "data" to the engine's objects named by `addressees`. A message or addressee text
    // longer than 32 characters is refused (logged); data that does not fit the 1024-byte text is cut
    // (logged). False when refused or without the engine's InterCom.
    bool sendInterComMessage(const char* addressees, const char* message, const char* data);
    // Delivers every message the engine queued for the editor: to the view manager when "ViewMan" is among
    // the addressees, else by class bits to the controls (message 8, whose receivers read the texts from
    // getCurrentComMessage and getCurrentComData), and to controls named as addressees.
    // Returns the number of messages. The engine's queue is locked only to copy each message out; a poll
    // after which the engine posted nothing looks at no parameter.
    int32_t pollInterComMessages();
    // The message being delivered; null outside a delivery.
    const char* getCurrentComMessage() const { return currentComMessage; }
    const char* getCurrentComData() const { return currentComData; }

    // ---- Preset lists [GUI thread]
    // Asks the preset manager for a new list of this editor and keeps it.
    ModulePresetList* addModulePresetList(const char* name, const char* shortName, PresetListKind kind,
                                          int32_t maxNameLength = 64);
    // Keeps `list`, made elsewhere (an editor's own kind of list), as addModulePresetList keeps its own, in
    // place of a list of the same name.
    ModulePresetList* adoptModulePresetList(std::unique_ptr<ModulePresetList> list);
    // The first list named `name`; null for an empty name or none.
    ModulePresetList* getModulePresetList(const char* name) const;
    // The current preset's name as the engine's state keeps it (the core text "PFile", at most 255 bytes,
    // cut between characters), without its extension: the text after the last "." goes with the dot; a
    // text without a dot stays whole. None when the engine has no such text. (AM_View_Interface_Presets.cpp)
    std::optional<std::string> getPresetnameFromState();
    // The same for a stored text. [any thread]
    static std::string presetNameFromStateText(std::string_view stored);
    // Applies the preset changes handed over to every list (the tick's part).
    void applyQueuedPresetChanges();
    void clearPresetLists();
    // The save format the preset saver chose (0 at first): 0 the host format's own file, 3 NKS, 45
    // ".repatch", any other ".h2p".
    int32_t getPresetFormat() const { return presetFormat; }
    void setPresetFormat(int32_t format) { presetFormat = format; }
    // The host format's own preset file: its extension (with its dot; empty in an editor of no host format)
    // and its content for the current state (empty without an engine).
    virtual std::string getNativePresetExtension() const { return {}; }
    virtual std::vector<uint8_t> getNativePresetData() { return {}; }
    // Whether the host format offers NKS files as a save format (the preset saver's format menu lists
    // them only then); the base does not. [GUI thread]
    virtual bool supportsNKS() const { return false; }

protected:
    // The engine of this editor's plug-in instance; null in the base. Each host format's bridge returns its
    // own; the editor reaches the engine through the methods above, never through this. [any thread]
    virtual AM_AudioMan* getAudioMan() const { return nullptr; }
    // A host bridge tells its host about an edit of parameter `index` (perform-edit, automation); the base
    // has no host. Values of parameters the host automates come between beginHostEdit and endHostEdit.
    // [GUI thread]
    virtual void tellHost(int32_t, const float*) {}
    // The begin and end of the host's gesture on parameter `index` (begin-edit, end-edit); the base has no
    // host. [GUI thread]
    virtual void beginHostEdit(int32_t) {}
    virtual void endHostEdit(int32_t) {}
    // The editor sets engine parameter `index` (-1: a whole state) between these two calls (they nest), and
    // tells the host of it itself: a host bridge whose engine reports every value set to its host as well
    // (VST3's output changes) leaves these out there. What the engine sets in turn on a single set (a
    // parameter linked to it) is no set of the editor's. [GUI thread]
    virtual void beginEditorSets(int32_t) {}
    virtual void endEditorSets() {}

private:
    // One value handed over by extern_setParameter: the last value and whether it waits.
    struct PendingValue {
        std::atomic<float> value{0.0f};
        std::atomic<bool> waiting{false};
    };

    // The gesture state of one parameter: how many gestures hold it, and whether its host heard the begin.
    struct Gesture {
        int32_t depth = 0;
        bool begun = false;
    };

    void showInControls(int32_t index, const float* value);
    // Keeps `value` as the one the editor's edit showed in the controls of float parameter `index` until
    // the next tick, which then need not show it again (showEngineChanges).
    void rememberEditorShow(int32_t index, float value);
    // Whether the editor showed `value` in the controls of parameter `index` since the last tick.
    bool editorShowed(int32_t index, float value) const;
    void forgetEditorShows();
    // The engine's block of record parameter `index` handed to every connected control, which checks it on
    // arrival.
    void showRecordInControls(int32_t index);
    // Whether the engine named any parameter as set.
    bool showEngineChanges();
    // Tells the host the editor's value inside a gesture, or as a gesture of its own outside one.
    void performForHost(int32_t index, const float* value);
    // The engine's current value of every parameter with a float value (NaN for the others).
    std::vector<float> engineValues();
    // Tells the host of every parameter whose engine value differs from `before` (engineValues).
    void performChangesForHost(const std::vector<float>& before);
    // beginEditorSets until the scope ends.
    class EditorSets {
    public:
        EditorSets(AM_View_Interface& bridge, int32_t index) : bridge(bridge) {
            bridge.beginEditorSets(index);
        }
        ~EditorSets() { bridge.endEditorSets(); }
        EditorSets(const EditorSets&) = delete;
        EditorSets& operator=(const EditorSets&) = delete;

    private:
        AM_View_Interface& bridge;
    };
    void updatePageAndLed(int32_t index, float value);
    int32_t findCoreParameter(const char* name);
    // The internal index of the modulation-source selector with the widest range (the first of equals);
    // -1 without one.
    int32_t findModulationSourceSelector();
    // Selects the module of the module preset list `moduleName` through "PCore" "SelMod" for a state
    // transfer; answers the selector's index, or -1 when nothing was selected (then deselect does nothing).
    int32_t selectStateModule(const char* moduleName);
    void deselectStateModule(int32_t selector);
    int32_t findMetaParameter(const char* prefix, int32_t meta, int32_t slot);
    void deliverInterCom(const AM_InterComParts& parts);
    int32_t internalIndexOf(int32_t index, bool byAutomationIndex) const;
    // The InterCom parameters of `engine`, found on its first poll.
    const AM_InterComPoll& interComPollOf(AM_AudioMan& engine);
    // Whether `engine` may have posted a message since the last poll began (keeps its count).
    bool interComPosted(AM_AudioMan& engine);

    AM_ViewControlHost* viewMan = nullptr;
    std::vector<AM_ViewControl_Port*> connections; // kConnectionsPerParameter slots per parameter
    std::vector<std::unique_ptr<ModulePresetList>> presetLists;
    std::vector<int32_t> automationTable;
    std::vector<float> values; // the GUI thread's copies behind getParameterValuePointer
    std::vector<Gesture> gestures;
    // Per parameter the value an edit in the editor showed since the last tick (NaN: none).
    std::vector<float> editorShows;
    bool anyEditorShows = false;
    // Set by setParameterFromControl for the view_setParameter it calls, which takes it.
    bool controlShowsInfo = false;
    std::unique_ptr<PendingValue[]> pending;
    // Set after a cell's value waits: a tick with nothing handed over looks at no cell.
    std::atomic<bool> anyPending{false};
    int32_t numParameters = 0;
    // The number of pending cells, published after they and the automation table exist: the host's thread
    // reads it before it touches either.
    std::atomic<int32_t> numPending{0};
    AM_AudioMan* interComEngine = nullptr; // the engine interComPoll was found in
    AM_InterComPoll interComPoll;
    // The engine's count of posted messages as the last poll began; none before the first poll.
    std::optional<uint32_t> interComPostedSeen;
    int32_t presetFormat = 0;
    int32_t selectedModuleId = -1;
    std::string selectedModuleName;
    int32_t selectedModuleValue = 0;
    int32_t metaParameterCount = 0;
    int32_t metaCursor = 0;
    int32_t metaTargetCount = 0;
    std::vector<AM_Name32> modulatorList;
    std::unique_ptr<ModMatrixSet> modMatrixSet;
    int32_t modU1Index = -1;
    int32_t modU2Index = -1;
    int32_t lastModBits[2] = {static_cast<int32_t>(0x8fffffff), static_cast<int32_t>(0x8fffffff)};
    int32_t ledIndex = -1;
    int32_t pageIndex = -1;
    int32_t pagesOnIndex = -1;
    const char* currentComMessage = nullptr;
    const char* currentComData = nullptr;
};
