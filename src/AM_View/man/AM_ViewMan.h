#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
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

    // Registers the built-in colours, control types and formatters, then builds the root pane over `bounds`.
    void initialize(const AM_Rect& bounds);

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
    AM_Graphic* getGraphic(const char* name) override;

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
    // Told of every rectangle (GUI units, aligned to device pixels) painted into the context, so that a
    // window can show exactly those. [GUI thread]
    virtual void areaPainted(const AM_Rect&) {}

private:
    void countEditorOpening();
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
};
