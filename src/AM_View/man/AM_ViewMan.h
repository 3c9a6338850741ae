#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_PaneServices.h"
#include "AM_View/base/AM_ControlMenuEntry.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/PixelMap.h"
#include "AM_View/man/AM_DirtyRects.h"
#include "AM_View/man/AM_SkinLoader.h"
#include "AM_View/man/AM_SkinNameIndex.h"
#include "AM_View/man/AM_SkinSaver.h"
#include "AM_View/man/AM_TimerClient.h"
#include "AM_View/man/AM_UndoHistory.h"
#include "AM_View/man/AM_ViewCommands.h"
#include "AM_View/man/AM_ViewMidiLearn.h"
#include "AM_View/man/AM_ViewPreferenceStore.h"
#include "AM_View/man/AM_ViewTick.h"
#include "AM_View/man/AM_ViewUserInput.h"
#include "AM_View/man/AM_View_ControlTypeInfo.h"
#include "AM_View/midi/AM_View_MidiServices.h"
#include "AM_View/tables/AM_View_TableServices.h"
#include "AudioModulesFrame/core/AM_Object.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "AudioModulesFrame/prefs/AM_View_IPreferenceListener.h"

class AM_Colour;
class AM_Context;
class AM_Graphic;
class AM_PreferencesView;
class AM_RootView;
class AM_ValueToStringObject;
class AM_View_ControlsRegistrar;
class AM_ViewInstanceRecord;
struct AM_SetupLine;

// The manager's own code is split by concern over the AM_ViewMan_*.cpp files; the parts it holds have headers
// of their own: MIDI learn, the preference store, the skin's loader (with its catalogue and load limits) and
// saver, the menus and commands, the pointer and keys, and the tick. Most of its public calls forward to
// them, since the controls reach the editor through the host interfaces it implements.
//
// The manager of one editor: it owns the control tree below its root pane "editRootControl", the skin's
// named colours and graphics, and builds controls by type name from setup scripts through the process-wide
// control type registry, which the first view manager creates and the last one frees.
// [GUI thread] for everything.
class AM_ViewMan : public AM_ViewControlHost,
                   public AM_View_IPreferenceListener,
                   public AM_View_ControlServices,
                   public AM_View_PaneServices,
                   public AM_View_TableServices,
                   public AM_View_MidiServices,
                   private AM_SkinLoader::Editor,
                   private AM_ViewUserInput::Editor,
                   private AM_ViewCommands::Editor {
public:
    // Modifier bits of pointer and key events.
    static constexpr uint32_t kModifierShift = AM_ViewInput::kShift;
    static constexpr uint32_t kModifierSecondary = AM_ViewInput::kSecondary;
    static constexpr uint32_t kModifierCtrl = AM_ViewInput::kControl;
    static constexpr uint32_t kModifierAlt = AM_ViewInput::kAlt;
    // Ticks after the last wheel message over a control before its wheel gesture ends (about 500 ms).
    static constexpr int32_t kWheelGestureTicks = AM_ViewUserInput::kWheelGestureTicks;
    static constexpr int32_t kRecentValues = AM_ViewUserInput::kRecentValues;
    static constexpr int32_t kScaleReapplyTicks = AM_ViewTick::kScaleReapplyTicks;
    static constexpr int32_t kNumPaths = 10;

    // Takes the registry; `bridge` (may be null) is this editor's link to the engine and outlives it. Each
    // construction counts the engine's "PCore"/"UI_op" up by one; the editors of one product share one
    // instance record.
    explicit AM_ViewMan(AM_View_Interface* bridge);
    // Frees the control tree, the colours and the graphics and lets go of the instance record (the last
    // editor of the product writes its preferences file); the last view manager frees the registry.
    virtual ~AM_ViewMan();
    AM_ViewMan(const AM_ViewMan&) = delete;
    AM_ViewMan& operator=(const AM_ViewMan&) = delete;

    // The start-up sequence: built-in types, the GUI scale, the image folders and themes, the root pane
    // "editRootControl" over `rect`, the root view, then the skin's main script (or the message pane when it
    // is missing), to whose top control the window is fitted. On return `rect` holds the window size in
    // device pixels.
    virtual void initialize(AM_Rect& rect);
    // initialize over a copy of `bounds`, for callers that do not want the fitted size back.
    void initialize(const AM_Rect& bounds) {
        AM_Rect rect = bounds;
        initialize(rect);
    }
    // The record this editor shares with the other open editors of its product; null without an engine.
    AM_ViewInstanceRecord* getInstanceRecord() const { return instanceRecord; }
    // Messages sent to the view manager itself (AM_ViewMan_Preferences.cpp): it acts on 33, 70, 76 and 128;
    // the setup dot lines' 189 reaches it too.
    virtual void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data);

    // ---- Paths by id 0 to 9 (3, 4, 5: the skin's scripts, images and fonts folders); other ids do nothing.
    enum PathId : int32_t {
        kPathScripts = 3,
        kPathImages = 4,
        kPathFonts = 5,
        kPathMainScript = 6,
        kPathEditorSetup = 7,
        kPathPreferencesMenu = 8,
        kPathInject = 9,
    };
    void setPath(int32_t id, const std::filesystem::path& path);
    void clearPath(int32_t id);
    // Absent when empty or out of range.
    std::optional<std::filesystem::path> getPath(int32_t id) const override;
    // The file at path `id`, for reading ("rb") or, with `write`, for reading and writing from empty
    // ("wb+"); null (logged) when the path is not set or the file cannot be opened.
    std::FILE* openFile(int32_t id, bool write) const;
    // Makes `folder` path `id`, creating it when missing; when it cannot be created the path is cleared.
    // `label` names the folder in the log.
    void createFolder(const std::filesystem::path& folder, const char* label, int32_t id);
    // The graphic groups by index: 0 "no path", then the image sub-folders' names.
    static constexpr int32_t kNumPathNames = 9;
    // The index of `name` among the group names, 0 when it is none of them.
    static int32_t getPathIndex(const char* name);
    // The group name of `index`, "no path" for any index outside the table.
    static const char* getPathName(int32_t index);
    // The skin's fonts folder (path 5), empty when not set.
    std::filesystem::path getFontFolder() const override;

    // ---- The root view, which holds the skin
    // Throws the current root view away with all its controls and makes a new one named "root" over the
    // root pane, painted first (under the editor's own panels). [GUI thread]
    AM_RootView* createRootView();
    // The root view of the loaded skin, or null before createRootView.
    AM_RootView* getMainPane() const override { return mainPane; }
    // The root view's grid snap while dragging in edit mode; false without a root view.
    bool snapToGrid(AM_Point point, AM_Point& offset) const;

    // ---- Skin loading, themes and injection (AM_SkinLoader; the start-up in AM_ViewMan_Loading.cpp)
    AM_SkinLoader& getSkinLoader() { return skinLoader; }
    const AM_SkinLoader& getSkinLoader() const { return skinLoader; }
    // The bounds of one load (AM_SkinLoadLimits).
    static constexpr int32_t kMaxScriptNesting = AM_SkinLoadLimits::kMaxScriptNesting;
    static constexpr int32_t kMaxScriptsPerLoad = AM_SkinLoadLimits::kMaxScriptsPerLoad;
    static constexpr int32_t kMaxControlsPerLoad = AM_SkinLoadLimits::kMaxControlsPerLoad;
    // Lowers the most controls one load builds, for a test of that bound. [GUI thread]
    void setMaxControlsPerLoad(int32_t count) { skinLoader.getLimits().setMaxControls(count); }
    // The skins the user can choose (AM_SkinCatalogue).
    using SkinEntry = AM_SkinEntry;
    const SkinEntry* getSkinEntry(int32_t index) const { return skinLoader.getCatalogue().get(index); }
    int32_t getNumSkinEntries() const { return skinLoader.getCatalogue().size(); }
    int32_t getCurrentSkinIndex() const override { return skinLoader.getCurrentSkinIndex(); }
    // See AM_SkinLoader::loadSetup.
    void loadSetup(const std::filesystem::path& path, int32_t editable, const char* placeholder) {
        skinLoader.loadSetup(path, editable, placeholder);
    }
    void readSetupWithPlaceholder(const char* text, bool editable, const char* placeholder) {
        skinLoader.readSetupWithPlaceholder(text, editable, placeholder);
    }
    // Rebuilds the view with skin entry `index`; an index past the entries changes nothing.
    void finishLoading(int32_t index);
    // The label "Message3" while the message pane is shown, else null.
    AM_ViewControl* getMissingResourcesLabel() const { return skinLoader.getMissingResourcesLabel(); }
    const std::filesystem::path& getSetupFilePath() const { return skinLoader.getSetupFilePath(); }
    // Whether the product's process description switches skin editing on. [any thread]
    bool isSkinEditingBuild() const;
    // Loads the images of a folder as graphics of image set `imagePathIndex`; the window's view manager
    // has the bitmaps, this one none.
    void scanImageFolder(const std::filesystem::path& folder, int32_t imagePathIndex) override;
    // How many view managers the process has.
    static int32_t getNumViewManagers();
    // The product's name from the engine's description, empty without an engine.
    std::string getProductName() const override;
    // Points the skin's scripts, images and fonts paths at the product's data folder, where the plug-in's
    // install put them; false (nothing set) when the product has no data folder.
    bool useDataFolderSkin();
    // The part of `text` after its last "/" or "\\".
    static const char* fileNameOfPath(const char* text);

    // ---- Background image loading
    // Set by the preset list "Presets" once its database is ready; the image loader waits for it.
    void setPresetDatabaseReady(bool ready) { presetDatabaseReady = ready; }
    bool isPresetDatabaseReady() const { return presetDatabaseReady; }
    bool areImagesWanted() const { return imagesWanted; }

    // ---- Control types and formatters
    void registerBuiltInTypes();
    // The first registered type; the rest follow through `next`.
    const AM_View_ControlTypeInfo* getControlTypeList() const;
    const char* getControlTypeName(int32_t index) const override;
    int32_t getObjectSizeOfType(AM_ViewControlFactory factory) const;
    // A new control of the type named `typeName` (exact), with `bounds` or else the type's default size at
    // (0, 0); null with a warning for an unknown type. The caller adds it to the tree.
    AM_ViewControl* createControl(const char* typeName, const AM_Rect* bounds) override;
    // A name label placed as the type's flags say, when they ask for one.
    void attachTypeLabel(AM_ViewControl* control, const char* typeName) override;
    void registerValueToStringObject(std::unique_ptr<AM_ValueToStringObject> object);
    AM_ValueToStringObject* getValueToStringObject(const char* name) override;
    AM_ValueToStringObject* getFirstValueToStringObject() override;

    // ---- Colours and graphics of the skin, found by exact name, first match depth first.
    // Takes `colour` as the last of the list.
    void addColour(AM_Colour* colour);
    AM_Colour* getColour(const char* name) override;
    AM_Colour* getFirstColour() const override { return colours; }
    bool adoptColour(AM_Colour* colour) override {
        addColour(colour);
        return colour != nullptr;
    }
    void addGraphic(AM_Graphic* graphic) override;
    // The graphic of the active skin's image set, else of the default one.
    AM_Graphic* getGraphic(const char* name) override;
    AM_Graphic* getFirstGraphic() const override { return graphics; }
    // The graphic clipboard; emptied whenever the graphics are reloaded (gamma change, skin switch).
    AM_Graphic* getCopiedGraphic() const override { return copiedGraphic; }
    void setCopiedGraphic(AM_Graphic* graphic) override { copiedGraphic = graphic; }

    // ---- Setup scripts
    // Reads every line of `text` (`length` bytes): controls, properties, parameters, listeners, colours,
    // graphics' properties and view properties. `editable` marks what it creates as the editable skin,
    // which writeSetup writes back; otherwise fixed. Returns `length` (0 for none).
    int32_t readSetup(const char* text, int32_t length, bool editable) override;
    // Lines that begin with a full stop: message 189 to receiveMessage with `count` and the line.
    virtual void handleSetupDotLine(const AM_SetupLine& line, int32_t count);
    // "ObjectInstance" sets the unique-id counter, "Author" the author name; other names do nothing.
    void setViewProperty(const char* name, int32_t id, const char* value);
    // Writes the editable skin: mutable colours and graphics, the controls, then their properties; with
    // `sections` each part under its comment header, as a saved skin has them.
    void writeSetup(std::FILE* file, bool sections = false);
    // The five-line block comment that opens a section of a saved script, `title` its middle line.
    static void writeSectionHeader(std::FILE* file, const char* title);

    // ---- Saving the skin (AM_SkinSaver)
    AM_SkinSaver& getSkinSaver() { return skinSaver; }
    bool saveSetup() override { return skinSaver.saveSetup(); }

    // ---- The automatic parameter editor (AM_ViewMan_ParameterGui.cpp)
    // One control per parameter of module `module` in `parent`, in rows from (12, 12): a knob for
    // continuous parameters, an on-off button for 0..1 integers, a display for other integers; the first
    // of each kind gets a name label, the others are its clones.
    void createParameterGui(AM_ViewControl* parent, int32_t module) override;
    // How clones connect their ports (AM_ViewControlHost::getCloneMode).
    void setCloneMode(int32_t mode) override { cloneMode = mode; }
    int32_t getCloneMode() const override { return cloneMode; }
    const char* getAuthor() const { return author; }

    // ---- The tick, every 25 ms from the editor window (AM_ViewTick)
    // Refreshes the controls when asked, brings in the engine's messages, shows the next queued message
    // box, shows the values handed over by the host, runs the timer clients and the control timers
    // and paints what was invalidated. A tick entered within a tick does nothing.
    virtual void timerTick() { tick.run(); }
    // Whether the next tick has anything to do (AM_ViewTick::isWanted, a wheel gesture, preset steps,
    // areas to paint); a tick without may be left out. [GUI thread]
    virtual bool isTickWanted() const;
    // See AM_ViewTick::addTimerClient and removeTimerClient.
    void addTimerClient(AM_TimerClient* client) override { tick.addTimerClient(client); }
    void removeTimerClient(AM_TimerClient* client) override { tick.removeTimerClient(client); }
    // A preset list's message goes to every control, sent by the root control; nothing without one.
    void sendPresetListMessage(int32_t message, int32_t value, void* data) override;
    // Queued as a message box with an "OK" button.
    void showPresetListMessageBox(const char* title, const char* text) override;
    // The engine's identity; null without an engine.
    const ProcessDescription* getPresetLibraryIdentity() override;
    // The data folder's "Data" folder, which holds the tag list and the NKS map; none while the skin's
    // scripts folder is not set (an editor without a data folder).
    std::optional<std::filesystem::path> getPresetLibraryDataFolder() override;
    void presetDatabaseBecameReady() override { setPresetDatabaseReady(true); }
    // The editor's window gained the keyboard focus: the preset library follows what other instances
    // changed meanwhile.
    void editorGainedFocus();
    // The engine's "PCore" texts, the undo step of a load, the engine's load and its InterCom, for the
    // preset lists.
    std::optional<std::string> getCoreText(const char* name) override;
    bool setCoreText(const char* name, const std::string& text) override;
    void beginPresetUndo() override;
    void endPresetUndo() override { endUndo(); }
    // The preset lists' loads (AM_ViewMan_PresetLoads.cpp).
    bool loadPresetIntoEngine(const std::filesystem::path& file, std::string& failure) override;
    bool loadPresetStateIntoEngine(std::string_view state, std::string& failure) override;
    std::optional<float> getCoreValue(const char* name) override;
    std::optional<uint32_t> getPluginId() override;
    bool setParameterTable(int32_t parameter, const float* values, std::size_t count) override;
    std::vector<uint8_t> getPresetListState(const char* listName) override;
    void setPresetListState(const char* listName, const std::vector<uint8_t>& state) override;
    void sendInterComToEngine(const char* message) override;
    // What a preset save asks of the editor: the engine's core values and text parameters, the bridge's
    // save format and host preset file, the plug-in's id and the engine's NKS controller pages.
    // (AM_ViewMan_PresetSave.cpp)
    bool setCoreValue(const char* name, float value) override;
    void setParameterText(int32_t index, const std::string& text) override;
    int32_t getPresetSaveFormat() override;
    std::string getNativePresetExtension() override;
    std::vector<uint8_t> getNativePresetData() override;
    uint32_t getPresetPluginId() override;
    std::vector<AM_ControllerLayoutPage> getControllerLayout(int32_t kind, int32_t maxControls) override;
    // Queues `box`; the tick shows one box at a time, in order.
    void showModalMessageBox(std::unique_ptr<AM_View_IModalMessageBox> box) {
        tick.queueMessageBox(std::move(box));
    }
    bool isInterfaceUpdatePending() const override { return tick.isInterfaceUpdatePending(); }
    void requestInterfaceUpdate() override { tick.requestInterfaceUpdate(); }
    void requestTimerChainRebuild() override { tick.requestTimerChainRebuild(); }
    void rebuildTimerChain() { tick.rebuildTimerChain(); }
    // The next tick shows the modulators' activity (all of it when any request asked with `force`).
    void requestModulatorLights(int32_t force) override { tick.requestModulatorLights(force != 0); }
    bool isEnginePollDue() const override { return tick.isEnginePollDue(); }

    // ---- Overlays: controls painted above the tree, in z-order; at most kMaxOverlays.
    static constexpr int32_t kMaxOverlays = 128;
    // Lists `control` (moving it when listed): `ordered` before the first overlay of a higher z-order, the
    // last one dropped when the list is full; otherwise at the end, when there is room.
    // Listed in order, the control then checks the list (`overlayListChanged`).
    void addOverlay(AM_ViewControl* control, bool ordered) override;
    void reinsertOverlay(AM_ViewControl* control) override;
    // False when `control` is not listed. Ends a round of re-listings.
    bool removeOverlay(AM_ViewControl* control) override;
    int32_t indexOfOverlay(const AM_ViewControl* control) const override;
    int32_t getNumOverlays() const { return static_cast<int32_t>(overlays.size()); }
    // Counts suspensions up or down (never below 0); crossing between none and some redraws everything.
    void suspendOverlays(bool suspend) override;
    // The engine's "PCore"/"UI_op" as this editor found it, 0 without one.
    int32_t getUiOpCount() const override { return uiOpCount; }

    // Whether an overlay covers `area` fully (false at once without overlays or while they are suspended).
    bool drawOverlays(const AM_Rect& area);
    bool isCoveredByOverlay(const AM_Rect& area) override { return drawOverlays(area); }

    // ---- Painting
    // The drawing context the editor paints into; none here, the window's view manager has one.
    virtual AM_Context* getContext() { return nullptr; }
    // Paints every invalidated rectangle into the context.
    void draw() override;
    // Paints `area` now.
    void drawRect(const AM_Rect& area);
    void redrawAll();
    // The number of paint passes that painted anything.
    int64_t getPaintPassCount() const { return paintPasses; }
    float getGuiScale() const override { return guiScale; }
    // Device pixels are GUI units times `scale`: the context takes the new size, every object hears
    // message 75 and everything is painted again.
    void setGuiScale(float scale);
    // The window's position of the root's origin; the context draws offset by it.
    void setWindowOrigin(float x, float y);
    float getWindowOriginX() const override { return windowOriginX; }
    float getWindowOriginY() const override { return windowOriginY; }
    // While set (width above 0), every invalidation is cut to `clip`; null clears it.
    void setInvalidationClip(const AM_Rect* clip);
    // While set (width above 0), painting leaves `area` alone; null clears it.
    void setPaintExclusionRect(const AM_Rect* area);

    // ---- Pointer and keys (AM_ViewUserInput). Points are window pixels; handlers convert them in place to
    // GUI units. [GUI thread] for all of them; the window calls them from its event loop.
    AM_ViewUserInput& getUserInput() { return userInput; }
    // True when a control tracks the mouse from now on (the window then captures the pointer).
    virtual bool handleMouseDown(AM_Point& point, uint32_t modifiers) {
        return userInput.handleMouseDown(point, modifiers);
    }
    void handleMouseDrag(AM_Point& point) { userInput.handleMouseDrag(point); }
    void handleMouseUp(AM_Point& point) { userInput.handleMouseUp(point); }
    void handleDoubleClick(AM_Point& point, uint32_t modifiers) {
        userInput.handleDoubleClick(point, modifiers);
    }
    void handleMouseWheel(AM_Point& point, uint32_t modifiers, int32_t step) {
        userInput.handleMouseWheel(point, modifiers, step);
    }
    void handleMouseHover(AM_Point& point) { userInput.handleMouseHover(point); }
    bool queryControlAt(AM_Point point, int32_t kind) { return userInput.queryControlAt(point, kind); }
    bool handleKeyEvent(int32_t key, uint32_t modifiers) { return userInput.handleKeyEvent(key, modifiers); }
    bool handleModalKey(int32_t key) { return userInput.handleModalKey(key); }
    bool sendKeyToFocusControl(int32_t key, uint32_t modifiers) {
        return userInput.sendKeyToFocusControl(key, modifiers);
    }
    void setTrackedControl(AM_ViewControl* control) { userInput.setTrackedControl(control); }
    AM_ViewControl* getTrackedControl() const override { return userInput.getTrackedControl(); }
    bool isTracking() const { return userInput.isTracking(); }
    void selectControl(AM_ViewControl* control, bool select) override {
        userInput.selectControl(control, select);
    }
    bool hasMultiSelection() const { return userInput.hasMultiSelection(); }
    AM_ViewControl* getSelectionRoot() const override { return userInput.getSelectionRoot(); }
    void setSelectionRoot(AM_ViewControl* control) override { userInput.setSelectionRoot(control); }
    AM_Point getLastMousePosition() const override { return userInput.getLastMousePosition(); }
    uint32_t getLastModifiers() const { return userInput.getLastModifiers(); }
    int32_t getMouseDownCount() const { return userInput.getMouseDownCount(); }
    void setInputLocked(bool locked) { userInput.setInputLocked(locked); }
    bool isInputLocked() const { return userInput.isInputLocked(); }
    // The window's modal text input; the base accepts and cancels nothing.
    void setModalInputState(int32_t state) { userInput.setModalInputState(state); }
    void acceptModalInput() override {}
    // Opens the window's text input for `control` (at most `length` characters, starting from `value`);
    // the window's view manager has one, the base opens nothing (false).
    bool beginTextInput(AM_ViewControl*, int32_t, char*, const char*, bool) override { return false; }
    void cancelModalInput() override {}
    void closeControlDelayed(AM_ViewControl* control, int32_t ticks = kWheelGestureTicks) {
        userInput.closeControlDelayed(control, ticks);
    }
    const ParamInfo* getRecentValue(int32_t age) const override { return userInput.getRecentValue(age); }
    AM_View_BeamState* getBeamState() override { return &beamState; }
    void setSkinEditingEnabled(bool on) { userInput.setSkinEditingEnabled(on); }
    bool isSkinEditingEnabled() const { return userInput.isSkinEditingEnabled(); }
    // Shows or hides the edit pane (switching the edited content's edit mode).
    void setEditPaneVisible(bool visible) override;
    bool isEditPaneVisible() const override { return editPaneVisible; }
    void setFirstClickEnabled(bool on) override { userInput.setFirstClickEnabled(on); }
    bool getFirstClickEnabled() const override { return userInput.getFirstClickEnabled(); }
    void setConstructionHistory(bool on) override { constructionHistory = on; }
    // Whether a resize scales the selection's children with it.
    void setLiveScale(bool on) override { liveScale = on; }
    bool getLiveScale() const override { return liveScale; }
    // False while several controls are selected.
    bool isConstructionHistoryOn() const override { return constructionHistory && !hasMultiSelection(); }
    bool isCloneInProgress() const { return userInput.isCloneInProgress(); }
    // The pane whose first child is the edited content: the skin's root view, the root pane before one.
    AM_ViewControl* getEditedPane() const override;
    // A skin's setup is being applied over several ticks (index 0 or more): input waits.
    void setPendingSkinIndex(int32_t index) { tick.setPendingSkinIndex(index); }
    void setAbsolutelyNoDrawing(bool on) { absolutelyNoDrawing = on; }
    void deleteSelectionWithUndo() { userInput.deleteSelectionWithUndo(); }

    // ---- Popup menus and editor commands (AM_ViewCommands)
    AM_ViewCommands& getCommands() { return commands; }
    void beginMenu(int32_t, AM_Point, int32_t value) override { commands.beginMenu(value); }
    int32_t addMenuItem(int32_t parent, int32_t commandId, const char* text, void* target, uint32_t flags,
                        void* userData) override {
        return commands.addMenuItem(parent, commandId, text, target, flags, userData);
    }
    int32_t addSubMenu(int32_t parent, const char* text, void* target, bool copyText) override {
        return commands.addSubMenu(parent, text, target, copyText);
    }
    void buildMenu(AM_Menu::Menu&& menu, int32_t column) { commands.buildMenu(std::move(menu), column); }
    void popupMenu(AM_Point, int32_t column, AM_Menu::Menu&& menu) {
        commands.popupMenu(column, std::move(menu));
    }
    bool handleMenuCommand(AM_ViewControl* control, int32_t a, int32_t b, int32_t c,
                           const AM_MenuEntry* entry) {
        return commands.handleMenuCommand(control, a, b, c, entry);
    }
    void endMenu() { commands.endMenu(); }
    void addControlMenu(int32_t parent, AM_ViewControl* control, const AM_ControlMenu& entries) override {
        commands.addControlMenu(parent, control, entries);
    }
    void addNavigationMenuItems(int32_t parent, int32_t commandId, void* target) override {
        commands.addNavigationMenuItems(parent, commandId, target);
    }
    void addPathMenuItems(int32_t parent, int32_t command, void* target) override {
        commands.addPathMenuItems(parent, command, target);
    }
    const AM_MenuTable& getMenuTable() const { return commands.getMenuTable(); }
    AM_Menu::Menu* getKeptMenu() const { return commands.getKeptMenu(); }
    // Shows the popup of the table; the window's view manager draws it, the base does nothing.
    void showPopupMenu(int32_t, int32_t) override {}

    // ---- What panes' menus ask (AM_View_PaneServices, AM_ViewMan_PaneMenu.cpp)
    const char* getPaneMenuSkinName(int32_t index) const override;
    int32_t getPaneMenuActiveSkin() const override { return skinLoader.getCurrentSkinIndex(); }
    // Index kMakeDefaultSkin makes the current skin the default one (AM_SkinSaver::makeDefaultSkin).
    void choosePaneMenuSkin(int32_t index) override;
    AM_Rect getPaneMenuEditorBounds() const override;
    float getPaneMenuGuiScale() const override { return guiScale; }
    // Stores index - 3 as "PCore"/"GScale", sets the scale and tells the scale listener, which resizes
    // the window.
    void choosePaneMenuGuiScale(int32_t index) override;
    bool isPaneMenuTextAntialiasing() const override;
    void togglePaneMenuTextAntialiasing() override;
    const char* getPaneMenuGammaName(int32_t index) const override;
    int32_t getPaneMenuGamma() const override { return getGraphicsGamma(); }
    void choosePaneMenuGamma(int32_t index) override { setGraphicsGamma(index); }
    void injectIntoPane(const char* name) override { skinLoader.injectSetup(1, name); }
    bool savePaneControls(AM_ViewControl* pane) override { return skinSaver.saveControls(pane); }
    bool editSkinScript() override { return skinSaver.editSetupScript(); }
    // The graphic "defaultRoundRect": made on first use as a rounded rect filled with the colour
    // "defaultBackground" and framed with "defaultBorder" (when they exist); written back with the skin,
    // so that the panes saved as "Pane" find it again.
    AM_Graphic* getDefaultRoundRect() override;
    // Called with the new scale after a user chose a GUI scale; the editor resizes its window.
    void setGuiScaleListener(std::function<void(float)> listener) { guiScaleListener = std::move(listener); }

    // ---- Editor commands: four-character codes ('nepr', 'undo', ...), `text` their argument or null.
    // Returns the callee's result, or the code when nothing was done. [GUI thread]
    int32_t runCommand(uint32_t code, const char* text) override { return commands.runCommand(code, text); }
    // The controls' parameter undo records and popups (see AM_View_ControlServices).
    void beginParameterUndo(AM_ViewControl* control, const char* name, ParamInfo* parameter) override;
    bool isUndoHeld() const override { return undoHistory.keepOpen; }
    void setUndoHeld(bool on) override { undoHistory.keepOpen = on; }
    void showControlMenu(AM_ViewControl* control, AM_Point, const AM_ControlMenu& entries) override {
        commands.showControlMenu(control, entries);
    }
    void showObjectMenu(AM_Point point, AM_Menu::Menu&& menu) override {
        popupMenu(point, 0, std::move(menu));
    }
    // Links of the skin ('_web', '_lnk', '_dir'): only http(s) and file addresses reach the desktop's
    // opener; anything else is refused with a log line. False when refused or not started.
    bool openLink(const char* address) override;

    // ---- Undo history of at most 10 entries (AM_ViewMan_Undo.cpp). [GUI thread]
    void beginUndo(AM_UndoObject* record) override;
    void endUndo() override;
    void undo() override;
    void redo() override;
    void flushUndoHistory();
    void updateUndoButtons();
    const AM_UndoHistory& getUndoHistory() const { return undoHistory; }
    // Keeps the open group open over wheel messages (a run of wheel steps is one entry).
    void setUndoKeepOpen(bool on) { undoHistory.keepOpen = on; }

    // ---- AM_ViewControlHost
    int32_t nextUniqueId() override { return ++uniqueId; }
    AM_View_Interface* getViewInterface() override { return bridge; }
    // Records `area` for the next paint pass, merged into the dirty list.
    void invalidateRect(const AM_Rect& area) override;
    // Sends `message` to every object of this editor whose kind mask shares a bit with `mask` (0: all).
    void broadcast(int32_t mask, int32_t message, int32_t argument, void* data) override;
    const AM_DirtyRects& getDirtyRects() const override { return dirtyRects; }
    AM_ViewControl* getRootControl() const override { return rootView; }
    bool isClosing() const override { return closing; }
    void controlDestroyed(AM_ViewControl* control) override;
    // (AM_ViewMan_InfoRecords.cpp) Records 0 and 1 sent along the display chain; the init-state question.
    AM_ViewInfoRecord* getInfoRecord(int32_t index) override;
    void publishInfoRecord(int32_t index, bool) override;
    void sendAlongDisplayChain(int32_t message, int32_t argument, void* data);
    void confirmInitPluginState(AM_ViewControl* display) override;

    // ---- Preferences (shared by every editor of the product), InterCom commands and object messages
    // Takes the preferences of `identity`'s product, created on first use, and reads its preferences file
    // into them.
    void attachPreferences(const ProcessDescription& identity) { preferences.attach(identity); }
    AM_PreferencesView* getPreferencesView() const override { return preferences.getView(); }
    // Writes the product's preferences file (the last editor of the product does as it closes); false
    // without preferences or when the file could not be written.
    bool storePreferencesFile() const { return preferences.storeFile(); }
    AM_IPreferencesStorage* getPreferenceStorage() override { return preferences.getStorage(); }
    void setPreferenceGUIInfo(const char* section, const char* name, int32_t id,
                              const PreferenceGUIInfo& description) override {
        preferences.setDescription(section, name, id, description);
    }
    void addPreferenceListener(const char* section, const char* name, int32_t id,
                               AM_View_IPreferenceListener* listener) override {
        preferences.addListener(section, name, id, listener);
    }
    void removePreferenceListener(const char* section, const char* name, int32_t id,
                                  AM_View_IPreferenceListener* listener) override {
        preferences.removeListener(section, name, id, listener);
    }
    // Stores `value` (saved to the file) and, with `notify`, tells the preference's listeners.
    void addPreferenceGUIInfo(const char* section, const char* key, const char* value, int32_t id,
                              int32_t type, bool notify) {
        preferences.set(section, key, value, id, type, true, notify);
    }
    // The stored value, or null.
    const char* getPreferenceString(const char* section, const char* key, int32_t id) const override {
        return preferences.getString(section, key, id);
    }
    // The stored value; when nothing is stored the default is stored and returned, and a stored text that
    // does not read as a number answers the default.
    int32_t getPreferenceInt(const char* section, const char* key, int32_t defaultValue, int32_t id) {
        return preferences.getInt(section, key, defaultValue, id);
    }
    float getPreferenceFloat(const char* section, const char* key, float defaultValue, int32_t id) {
        return preferences.getFloat(section, key, defaultValue, id);
    }
    const char* getPreferenceString(const char* section, const char* key, const char* defaultValue,
                                    int32_t id) {
        return preferences.getString(section, key, defaultValue, id);
    }
    // The skin choice (with two skins or more) and the editor's and the engine's preferences.
    void collectPreferences(std::vector<const PreferenceGUIInfo*>& list) override;
    void notifyPreferenceChanged(const char* key, const char* value) override;
    bool isListeningTo(const char* key) override;
    // Stores the defaults of the collected preferences that have no value, attaches their values, listens
    // to them and asks the engine for its audio preferences.
    void setPreferenceUIInfo();
    // Reads the product's MIDI-assign file into the preferences' assignment map (created when missing);
    // logged when there is no such file. False then.
    bool loadMidiAssignFile() { return preferences.loadMidiAssignFile(bridge); }
    // An InterCom command addressed to the view manager.
    void receiveCom(const char* command, const char* data) override;
    // An object message addressed to the view manager (`sender` may be null).

    // Graphics gamma, by index: "brighter", "bright", "neutral", "dark", "darker"; 2 when unset or unknown.
    static constexpr int32_t kNumGammaSettings = 5;
    static constexpr int32_t kNeutralGamma = 2;
    void setGraphicsGamma(int32_t index);
    int32_t getGraphicsGamma() const override;
    bool isKeyControlEnabled() const override;
    void setKeyControlEnabled(bool on);

    // ---- MIDI learn through the engine's "PCore"/"MidiC" (target id, mode)
    static constexpr int32_t kMaxMidiLearnTargets = AM_ViewMidiLearn::kMaxTargets;
    void startMidiLearn(int32_t target) override { midiLearn.start(target); }
    void learnAdditionalMidiTarget(int32_t target) { midiLearn.learnAdditional(target); }
    void sendMidiLearnTarget(int32_t target) override { midiLearn.send(target); }
    void clearAllMidiAssigns() { midiLearn.clearAllAssigns(); }
    void cancelMidiLearn() override { midiLearn.cancel(); }
    void clearMidiLearnTargets() { midiLearn.clearTargets(); }
    void addMidiLearnTarget(int32_t target) { midiLearn.addTarget(target); }
    bool isMidiLearnTarget(int32_t id) const override { return midiLearn.isTarget(id); }
    int32_t getNumMidiLearnTargets() const { return midiLearn.getNumTargets(); }

    // ---- What the tables and the MIDI panels ask (AM_ViewMan_Panels.cpp)
    void paintInvalidatedNow() override { draw(); }
    MidiAssignMap* getEditorMidiAssignMap() override;
    bool reloadMidiAssignMap() override { return loadMidiAssignFile(); }
    void addMidiLearnParameter(int32_t id) override { midiLearn.learnAdditional(id); }
    // The engine's process description says whether the plug-in is an instrument.
    bool isInstrumentPlugin() const override;
    void endWheelGestureLater(AM_ViewControl* control) override { closeControlDelayed(control); }

protected:
    // ---- What other parts of the editor provide; the defaults are an editor without them.
    // A key typed through object message 76: the editor's key handling takes it.
    virtual void keyFromMessage(int32_t key, uint32_t modifiers);
    // The name of skin entry `index`, null beyond the last; switching to it on the next tick.
    virtual const char* getSkinEntryName(int32_t index) const;
    virtual void switchToSkin(int32_t index);
    // The skin entry the default-skin file names, to start with when no skin is stored; empty for none.
    virtual std::string proposeDefaultSkin();
    // Whether the missing-resources pane is shown.
    virtual bool isMissingResourcesPaneShown() const {
        return skinLoader.getMissingResourcesLabel() != nullptr;
    }
    // The clipboard's text; false when there is none. Setting it: false when it failed.
    virtual bool getClipboardText(std::string&) { return false; }
    virtual bool setClipboardText(const char*) { return false; }
    // Queues a message box with a headline, a text and one button.
    virtual void queueMessageBox(const char* headline, const char* text, const char* button);

    // Cleared when the loader starts.
    void clearImagesWanted() { imagesWanted = false; }
    // A skin switch fitted the root pane to the new skin; the window's view manager follows with its
    // window bounds.
    virtual void skinRefitted() {}

private:
    // What only the loader, the input and the commands ask, through their Editor: the message box on
    // show, the paint exclusion, a skin being applied, drawing switched off, the construction history's
    // switch and the reader's start.
    AM_View_IModalMessageBox* getCurrentMessageBox() const override { return tick.getCurrentMessageBox(); }
    const AM_Rect& getPaintExclusion() const override { return paintExclusion; }
    bool isSkinPending() const override { return tick.isSkinPending(); }
    bool isDrawingSuspended() const override { return absolutelyNoDrawing; }
    void toggleConstructionHistory() override { constructionHistory = !constructionHistory; }
    void startReadingAtRoot() override { positions = {rootView, rootView}; }

    void reloadGraphics();
    void selectSkinByName(const char* value);
    // Stores skin entry `index` as the engine's "PCore"/"GFile" and switches to it on the next tick.
    void chooseSkinEntry(int32_t index);
    void pasteClipboard(const char* addressees);

protected:
    // The device rectangles (buffer pixels) one paint pass painted; the window's view manager shows them.
    virtual void presentPainted(const std::vector<AM_IntRect>&) {}

private:
    void notePainted(const AM_Rect& area);
    void paintOverlays(const AM_Rect& area, const AM_Rect& clip);
    void listOverlay(AM_ViewControl* control, bool ordered, bool recheck);
    void countEditorOpening();
    void applyInitialGuiScale();
    // The list "Presets" with its library, when the engine stores a skin file name ("PCore"/"GFile").
    void createPresetList();
    void loadEditorSetup();
    void setGuiScaleIndex(int32_t index);
    void setDefaultPath(int32_t id, const char* fileName);
    // Moves the skin's top control to `origin` and sizes the panes to it; the extent's size.
    bool fitToSkin(const AM_Rect& origin, AM_Rect& extent, bool sizeRoot);
    // Paints `area` (around the paint exclusion, as strips); `overlaysInStrips`: overlays paint into the
    // strips too.
    void paint(const AM_Rect& area, bool overlaysInStrips);
    void finishPass();

    struct ReadPositions {
        AM_ViewControl* lastControl = nullptr;
        AM_ViewControl* currentContainer = nullptr;
    };

    // Gives `control` a label child with its name, placed by the label bits of its type's flags.
    void attachNameLabel(AM_ViewControl* control, uint32_t typeFlags);
    void readLine(AM_SetupLine& line, bool editable);
    void readControl(AM_SetupLine& line, bool editable);
    void readProperty(AM_SetupLine& line);
    void readParameter(AM_SetupLine& line);
    void readListener(AM_SetupLine& line);
    void readGraphic(AM_SetupLine& line, bool editable);
    void readGraphicProperty(AM_SetupLine& line);
    void readColour(AM_SetupLine& line, bool editable);
    void readColourElement(AM_SetupLine& line, bool editable);
    void readViewProperty(AM_SetupLine& line);
    AM_ViewControl* findControl(AM_ViewControl* start, const char* name) const override;
    AM_ViewControl* findParent(const char* name) const;
    AM_SkinNameIndex::Trees nameTrees() const;
    // Whether the reader may read one more line of `kind`; the first one refused is logged.
    bool admitLine(AM_SkinLineKind kind, AM_SetupLine& line);

    AM_ObjectHost objects{1024};
    AM_View_ControlsRegistrar& registrar;
    AM_View_Interface* bridge;
    AM_ViewControl* rootView = nullptr;
    AM_RootView* mainPane = nullptr;
    AM_Colour* colours = nullptr;
    AM_Graphic* graphics = nullptr;
    AM_Graphic* copiedGraphic = nullptr;
    int32_t uniqueId = 0;
    // The reader's positions are this view manager's own: one editor's reading never disturbs another's.
    ReadPositions positions;
    // The names the script being read looks up; a cache of the trees, kept while one is read.
    mutable AM_SkinNameIndex names;
    AM_DirtyRects dirtyRects;
    float guiScale = 1;
    float windowOriginX = 0;
    float windowOriginY = 0;
    AM_Rect paintExclusion{};
    std::vector<AM_ViewControl*> overlays;
    // The overlays listed again in the current round of `overlayListChanged` checks.
    std::vector<const AM_ViewControl*> reinsertedOverlays;
    int32_t overlaySuspendCount = 0;
    int32_t uiOpCount = 0;
    AM_ViewInstanceRecord* instanceRecord = nullptr;
    std::vector<AM_IntRect> painted;
    int64_t paintPasses = 0;
    std::filesystem::path paths[kNumPaths];
    bool closing = false; // the destructor is taking the control tree down
    AM_ViewTick tick{*this, bridge};
    std::array<AM_ViewInfoRecord, 2> infoRecords{};

    char author[128] = {};

    AM_ViewPreferenceStore preferences;
    AM_ViewMidiLearn midiLearn{bridge};
    AM_ViewUserInput userInput{*this, undoHistory, bridge};
    int32_t cloneMode = 0;
    bool constructionHistory = false;
    bool liveScale = true;
    bool editPaneVisible = false;
    AM_View_BeamState beamState;
    bool absolutelyNoDrawing = false;

    AM_ViewCommands commands{*this, userInput, midiLearn, bridge};
    AM_UndoHistory undoHistory;

    std::function<void(float)> guiScaleListener;

    // Skin loading and saving
    AM_SkinLoader skinLoader{*this, bridge};
    AM_SkinSaver skinSaver{*this};
    bool presetDatabaseReady = false;
    bool imagesWanted = false;
};
