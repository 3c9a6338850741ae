#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/man/AM_DirtyRects.h"
#include "AM_View/man/AM_TimerClient.h"
#include "AM_View/man/AM_View_ControlTypeInfo.h"
#include "AudioModulesFrame/core/AM_Object.h"

class AM_Colour;
class AM_Context;
class AM_Graphic;
class AM_ValueToStringObject;
class AM_View_ControlsRegistrar;
struct AM_SetupLine;

// The manager of one editor: it owns the control tree below its root pane "editRootControl", the skin's
// named colours and graphics, and builds controls by type name from setup scripts through the process-wide
// control type registry, which the first view manager creates and the last one frees.
// [GUI thread] for everything.
class AM_ViewMan : public AM_ViewControlHost {
public:
    // Takes the registry; `bridge` (may be null) is this editor's link to the engine and outlives it. Each
    // construction counts the engine's "PCore"/"UI_op" up by one.
    explicit AM_ViewMan(AM_View_Interface* bridge);
    // Frees the control tree, the colours and the graphics; the last view manager frees the registry.
    virtual ~AM_ViewMan();
    AM_ViewMan(const AM_ViewMan&) = delete;
    AM_ViewMan& operator=(const AM_ViewMan&) = delete;

    // The start-up sequence: built-in types, the GUI scale, the image folders and themes, the top pane
    // "editRootControl" over `rect`, then the skin's main script (or the message pane when it is missing),
    // to whose top control the window is fitted. On return `rect` holds the window size in device pixels.
    void initialize(AM_Rect& rect);
    // initialize over a copy of `bounds`, for callers that do not want the fitted size back.
    void initialize(const AM_Rect& bounds) {
        AM_Rect rect = bounds;
        initialize(rect);
    }

    // ---- Skin loading, themes and injection (AM_ViewMan_Loading.cpp)
    // Path ids of the skin's folders and scripts.
    enum PathId : int32_t {
        kPathScripts = 3,
        kPathImages = 4,
        kPathMainScript = 6,
        kPathEditorSetup = 7,
        kPathPreferencesMenu = 8,
        kPathInject = 9,
    };
    static constexpr int32_t kPathCount = 10;
    // Nested INCLUDE and THEME lines deeper than this are refused with a log line.
    static constexpr int32_t kMaxScriptNesting = 8;
    // One script with all it includes reads at most this many script files.
    static constexpr int32_t kMaxScriptsPerLoad = 64;
    // The GUI scale factors of the "GScale" values -3..10 and their preference names.
    static constexpr float kGuiScaleFactors[14] = {0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f,
                                                   1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f};
    void setPath(int32_t id, const std::filesystem::path& path);
    const std::filesystem::path& getPath(int32_t id) const;
    // One skin the user can choose: its script, its name and the image set its graphics come from (0 for
    // skins that use the default images).
    struct SkinEntry {
        std::filesystem::path script;
        std::string name;
        int32_t imagePathIndex = 0;
        bool hasEditorSetup = false;
    };
    // Appends a skin entry unless one with the same script exists.
    void loadAlternative(const std::filesystem::path& script, const char* name, int32_t imagePathIndex,
                         bool hasEditorSetup);
    const SkinEntry* findThemeScript(const char* name) const;
    const SkinEntry* getSkinEntry(int32_t index) const;
    int32_t getNumSkinEntries() const { return static_cast<int32_t>(skins.size()); }
    int32_t getCurrentSkinIndex() const { return currentSkinIndex; }
    // Reads one script file into the view: `editable` as readSetup takes it (-1 with an empty path: the
    // main script, editable); with `placeholder`, every "*placeholder*" is replaced by it first and a
    // script without one is not read. A missing or empty main script shows the message pane. Scripts
    // nested deeper than kMaxScriptNesting, or including one that is being read, are refused.
    void loadSetup(const std::filesystem::path& path, int32_t editable, const char* placeholder);
    // The action of INCLUDE: "default" loads the user's chosen skin, any other name a script of the scripts
    // folder.
    void loadSetupFile(const char* name);
    // The image set of the user's chosen skin with its script ("PCore"/"GFile", else the preference
    // "AllViews"/"DefaultSkin"), or 0 with the default-skin file's name (product name + "default.txt").
    int32_t chooseSkin(std::filesystem::path& path);
    // The skin the default-skin file names (its "THEME name='...'" or "INCLUDE filename='...'" line), when a
    // skin entry has that name or script; false otherwise.
    bool readDefaultSkinName(std::string& name) const;
    // readSetup of a copy of `text`, with placeholder replacement as loadSetup does it.
    void readSetupWithPlaceholder(const char* text, bool editable, const char* placeholder);
    // Reads "Inject.txt" of the scripts folder into the parent `placeholder` names.
    void injectSetup(int32_t editable, const char* placeholder);
    // Each folder of the user's "Themes" folder whose "Scripts" holds the product's script becomes a skin
    // entry with the next image set, its "Images" scanned.
    void findUserFolders();
    // Rebuilds the view with skin entry `index`; an index past the entries changes nothing.
    void finishLoading(int32_t index);
    // The built-in 600 x 400 pane that tells the user the skin could not be shown.
    void showMissingResourcesPane(const char* message, bool centre);
    // The label "Message3" while the message pane is shown, else null.
    AM_ViewControl* getMissingResourcesLabel() const { return missingResourcesLabel; }
    // The pane "root" the skin is read into (a child of the top pane), or null.
    AM_ViewControl* getMainPane() const { return mainPane; }
    // The script loadSetup read last without placeholder text, and the last one read with content.
    const std::filesystem::path& getSetupFilePath() const { return setupFilePath; }
    const std::filesystem::path& getUserSkinPath() const { return userSkinPath; }
    bool isEditorSetupLoaded() const { return editorSetupLoaded; }
    // Loads the images of a folder as graphics of image set `imagePathIndex`; the window's view manager
    // has the bitmaps, this one none.
    virtual void scanImageFolder(const std::filesystem::path& folder, int32_t imagePathIndex);
    // How many view managers the process has.
    static int32_t getNumViewManagers();
    // The product's name from the engine's description, empty without an engine.
    std::string getProductName() const;
    // The part of `text` after its last "/" or "\\".
    static const char* fileNameOfPath(const char* text);

    // ---- Preferences (AM_ViewMan_Preferences.cpp): category, key and id name a value text.
    void setPreferenceValue(const char* name, const char* subName, const char* value, int32_t id);
    // The stored text, or null.
    const char* getPreferenceText(const char* name, const char* subName, int32_t id) const;
    // The stored value; when nothing is stored the default is stored and returned.
    int32_t getPreferenceInt(const char* section, const char* key, int32_t defaultValue, int32_t id);
    float getPreferenceFloat(const char* section, const char* key, float defaultValue, int32_t id);
    const char* getPreferenceString(const char* section, const char* key, const char* defaultValue,
                                    int32_t id);
    // 0..4 for "brighter" .. "darker", 2 ("neutral") by default.
    int32_t getGraphicsGamma() const override { return graphicsGamma; }
    void setGraphicsGamma(int32_t index);

    // ---- Background image loading
    // Set by the preset list "Presets" once its database is ready; the image loader waits for it.
    void setPresetDatabaseReady(bool ready) { presetDatabaseReady = ready; }
    bool isPresetDatabaseReady() const { return presetDatabaseReady; }
    bool areImagesWanted() const { return imagesWanted; }

    // ---- Control types and formatters
    void registerBuiltInTypes();
    // The first registered type; the rest follow through `next`.
    const AM_View_ControlTypeInfo* getControlTypeList() const;
    int32_t getObjectSizeOfType(AM_ViewControlFactory factory) const;
    // A new control of the type named `typeName` (exact), with `bounds` or else the type's default size at
    // (0, 0); null with a warning for an unknown type. The caller adds it to the tree.
    AM_ViewControl* createControl(const char* typeName, const AM_Rect* bounds);
    void registerValueToStringObject(std::unique_ptr<AM_ValueToStringObject> object);
    AM_ValueToStringObject* getValueToStringObject(const char* name) override;

    // ---- Colours and graphics of the skin, found by exact name, first match depth first.
    // Takes `colour` as the last of the list.
    void addColour(AM_Colour* colour);
    AM_Colour* getColour(const char* name) override;
    AM_Colour* getFirstColour() const { return colours; }
    void addGraphic(AM_Graphic* graphic);
    // The graphic of the active skin's image set, else of the default one.
    AM_Graphic* getGraphic(const char* name) override;
    AM_Graphic* getFirstGraphic() const { return graphics; }

    // ---- Setup scripts
    // Reads every line of `text` (`length` bytes): controls, properties, parameters, listeners, colours,
    // graphics' properties and view properties. `editable` marks what it creates as the editable skin,
    // which writeSetup writes back; otherwise fixed. Returns `length` (0 for none).
    int32_t readSetup(const char* text, int32_t length, bool editable);
    // Lines that begin with a full stop; this view manager does nothing with them.
    virtual void handleSetupDotLine(const AM_SetupLine& line, int32_t count);
    // "ObjectInstance" sets the unique-id counter, "Author" the author name; other names do nothing.
    void setViewProperty(const char* name, int32_t id, const char* value);
    // Writes the editable skin: mutable colours and graphics, the controls, then their properties.
    void writeSetup(std::FILE* file);
    const char* getAuthor() const { return author; }

    // ---- The tick, every 25 ms from the editor window
    // Refreshes the controls when asked, brings in the engine's messages, shows the next queued message
    // box, shows the values handed over by the host, runs the timer clients and the control timers
    // and paints what was invalidated. A tick entered within a tick does nothing.
    virtual void timerTick();
    // Appends `client` unless it is listed.
    void addTimerClient(AM_TimerClient* client);
    // Removes `client`; during the clients' pass the removal waits for the pass to end.
    void removeTimerClient(AM_TimerClient* client);
    // Queues `box`; the tick shows one box at a time, in order.
    void showModalMessageBox(std::unique_ptr<AM_View_IModalMessageBox> box);
    bool isInterfaceUpdatePending() const override { return interfaceUpdatePending; }
    void requestInterfaceUpdate() override { interfaceUpdatePending = true; }
    void requestTimerChainRebuild() override { timerChainRebuildRequested = true; }
    void rebuildTimerChain();

    // ---- Overlays: controls painted above the tree, in z-order; at most kMaxOverlays.
    static constexpr int32_t kMaxOverlays = 128;
    // Lists `control` (moving it when listed): `ordered` before the first overlay of a higher z-order, the
    // last one dropped when the list is full; otherwise at the end, when there is room.
    void addOverlay(AM_ViewControl* control, bool ordered);
    // False when `control` is not listed.
    bool removeOverlay(AM_ViewControl* control);
    int32_t indexOfOverlay(const AM_ViewControl* control) const override;
    int32_t getNumOverlays() const { return static_cast<int32_t>(overlays.size()); }
    // Counts suspensions up or down (never below 0); crossing between none and some redraws everything.
    void suspendOverlays(bool suspend);
    // The engine's "PCore"/"UI_op" as this editor found it, 0 without one.
    int32_t getUiOpCount() const { return uiOpCount; }

    // ---- Painting
    // The drawing context the editor paints into; none here, the window's view manager has one.
    virtual AM_Context* getContext() { return nullptr; }
    // Paints every invalidated rectangle into the context.
    void draw();
    // Paints `area` now.
    void drawRect(const AM_Rect& area);
    void redrawAll();
    float getGuiScale() const { return guiScale; }
    // Device pixels are GUI units times `scale`: the context takes the new size, every object hears
    // message 75 and everything is painted again.
    void setGuiScale(float scale);
    // The window's position of the root's origin; the context draws offset by it.
    void setWindowOrigin(float x, float y);
    float getWindowOriginX() const { return windowOriginX; }
    float getWindowOriginY() const { return windowOriginY; }
    // While set (width above 0), every invalidation is cut to `clip`; null clears it.
    void setInvalidationClip(const AM_Rect* clip);
    // While set (width above 0), painting leaves `area` alone; null clears it.
    void setPaintExclusionRect(const AM_Rect* area);

    // ---- AM_ViewControlHost
    int32_t nextUniqueId() override { return ++uniqueId; }
    AM_View_Interface* getViewInterface() override { return bridge; }
    // Records `area` for the next paint pass, merged into the dirty list.
    void invalidateRect(const AM_Rect& area) override;
    const AM_DirtyRects& getDirtyRects() const { return dirtyRects; }
    AM_ViewControl* getRootControl() const override { return rootView; }
    void controlDestroyed(AM_ViewControl* control) override;

protected:
    // Cleared when the loader starts.
    void clearImagesWanted() { imagesWanted = false; }

private:
    void countEditorOpening();
    void applyInitialGuiScale();
    void setGuiScaleIndex(int32_t index);
    void setDefaultPath(int32_t id, const char* fileName);
    void createRootView();
    // Moves the skin's top control to `origin` and sizes the panes to it; the extent's size.
    bool fitToSkin(const AM_Rect& origin, AM_Rect& extent, bool sizeRoot);
    void readInclude(AM_SetupLine& line);
    void readAlternative(AM_SetupLine& line);
    void readTheme(AM_SetupLine& line);
    void showNextMessageBox();
    void runTimerClients();
    void paint(const AM_Rect& area);
    void paintAligned(const AM_Rect& area);

    struct ReadPositions {
        AM_ViewControl* lastControl = nullptr;
        AM_ViewControl* currentContainer = nullptr;
    };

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
    AM_ViewControl* findControl(AM_ViewControl* start, const char* name) const;
    AM_ViewControl* findParent(const char* name) const;

    AM_ObjectHost objects{1024};
    AM_View_ControlsRegistrar& registrar;
    AM_View_Interface* bridge;
    AM_ViewControl* rootView = nullptr;
    AM_Colour* colours = nullptr;
    AM_Graphic* graphics = nullptr;
    int32_t uniqueId = 0;
    // The reader's positions are this view manager's own: one editor's reading never disturbs another's.
    ReadPositions positions;
    AM_DirtyRects dirtyRects;
    float guiScale = 1;
    float windowOriginX = 0;
    float windowOriginY = 0;
    AM_Rect paintExclusion{};
    std::vector<AM_ViewControl*> overlays;
    int32_t overlaySuspendCount = 0;
    int32_t uiOpCount = 0;
    bool inTick = false;
    bool interfaceUpdatePending = false;
    bool timerChainRebuildRequested = false;
    AM_ViewControl* timerChainHead = nullptr;
    std::vector<AM_TimerClient*> timerClients;
    std::vector<AM_TimerClient*> timerClientRemovals;
    bool timerClientsIterating = false;
    std::deque<std::unique_ptr<AM_View_IModalMessageBox>> messageBoxQueue;
    std::unique_ptr<AM_View_IModalMessageBox> currentMessageBox;

    char author[128] = {};

    std::filesystem::path paths[kPathCount];
    std::vector<SkinEntry> skins;
    // The scripts being read, outermost first: the guard against nesting too deep and against cycles.
    std::vector<std::filesystem::path> loadingScripts;
    int32_t nestedScriptsRead = 0;
    std::filesystem::path setupFilePath;
    std::filesystem::path userSkinPath;
    AM_ViewControl* mainPane = nullptr;
    AM_ViewControl* missingResourcesLabel = nullptr;
    int32_t currentSkinIndex = 0;
    bool editorSetupLoaded = false;
    bool absolutelyNoDrawing = false;
    std::map<std::tuple<std::string, std::string, int32_t>, std::string> preferences;
    int32_t graphicsGamma = 2;
    bool presetDatabaseReady = false;
    bool imagesWanted = false;
};
