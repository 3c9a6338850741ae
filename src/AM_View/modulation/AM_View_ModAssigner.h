#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/Controls/values/AM_View_ModClient.h"
#include "AM_View/midi/AM_OverlayHideState.h"

class AM_Colour;
class AM_View_Interface;
struct ModuleInfo;

// A small labelled control that stands for one modulation source (type "ModAssigner"). Dragging from it
// draws a beam to a crosshair; dropped on a control it hands the source to that control or sets up a slot
// of the modulation matrix ("MM" modules with "Source", "Via", "Dest1", "Dest2", "Depth1", "Depth2")
// that modulates the control's parameter. While active it attaches a slot record to every knob or slider
// whose parameter its source drives (message 29), watches the matrix on every tick, and lists the
// source's slots for removal on a right click. It owns the records it hands out and detaches their
// clients before the records go. Everything on the [GUI thread].
class AM_View_ModAssigner : public AM_FontControl, public AM_View_ModSlotOwner {
public:
    enum ColourSlot : int32_t { kBackgroundColour, kTextColour, kTextHilite, kModColour, kBeamHighlight };
    enum GraphicSlot : int32_t { kBackgroundGraphic, kForegroundGraphic, kHighlightGraphic };
    // Clients beyond this many stay attached but their depths are not watched on the tick.
    static constexpr int32_t kMaxWatchedClients = 100;
    // The tint over an assigner whose source is not among the editor's modulators.
    static constexpr uint32_t kUnknownSourceTint = 0xFF800080u;
    // Edit-menu commands: a source by name, the display text typed in place.
    static constexpr int32_t kCommandSource = (1 << 16) + 5;
    static constexpr int32_t kCommandDisplayText = (2 << 16) + 5;
    static constexpr int32_t kTextSize = 32;

    AM_View_ModAssigner(AM_ViewControlHost* host, const AM_Rect& bounds);
    // Detaches every client that shows one of its records.
    ~AM_View_ModAssigner() override;
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "ModAssigner"; }

    // ---- The source and the matrix
    // The position of the source's name in the editor's modulator list, 0 when it is not listed; kept
    // while above 0.
    int32_t getSourceIndex();
    // Detaches every client, then attaches a new record to the controls of each matrix target the source
    // drives (a destination above 0); the assigner is active from now on.
    void announceDestinations();
    // The "Dest" parameter of a slot for the source: a free slot of a module already driven by it without
    // "Via", else the first module that is free or has no source, which is set up for the source. Null
    // when there is none. Every value it changes joins the open undo group.
    ParamInfo* findMatrixSlot();
    // Makes the source modulate `target` in a slot of the matrix, as one undo step.
    void assignToTarget(ParamInfo* target);
    // The popup at `point` with a submenu "remove modulation" of the source's slots (none: no submenu).
    void showRemoveMenu(AM_Point point, uint32_t modifiers);
    // That menu's entries: "<module> <parameter> (<matrix module>:<slot from 1>)" per slot the source
    // drives; choosing one puts the slot's seven parameters back to their defaults as one undo step.
    AM_ControlMenu buildRemoveMenu();
    // The hash of the destinations the source drives now, wrapping in 32 bits.
    uint32_t hashDestinations();

    // ---- Painting: the beam's area, the beam and the crosshair in the outer and inner colours
    virtual void updateBeamRect(bool reset);
    virtual void drawBeam(AM_Context* context, AM_Point from, AM_Point to);
    virtual void drawCrosshair(AM_Context* context, float x, float y, bool small);
    AM_Colour* getOuterColour();
    AM_Colour* getInnerColour();

    // ---- The control
    void draw(AM_Context* context) override;
    void drawOverlay(AM_Context* context, const AM_Rect& area) override;
    // While a beam is drawn: the area it covers, so that the overlay repaint covers it.
    AM_Rect getDrawBounds() const override;
    void timer() override;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    void hoverLeave() override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void dragInterrupted() override;
    // "Display Text", "mouseOverAlign", "showMatrix" after the font control's.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then the source's line when there is one.
    void outputProperties(std::FILE* file) override;
    // "ModSource" and "Display Text" keep whole UTF-8 characters within 31 bytes.
    void setProperty(const char* name, int32_t id, const char* text) override;
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t menu, int32_t tag, int32_t checked, const AM_MenuEntry* entry) override;

    // ---- AM_View_ModSlotOwner
    void clientAttached(AM_View_ModClient* client) override;
    bool showsMatrix() const override { return showMatrix; }

    // ---- State, for the editor and its tests
    bool isActive() const { return active; }
    bool isHovering() const { return hovering; }
    const char* getModSource() const { return modSource; }
    const char* getDisplayText() const { return displayText; }
    int32_t getNumClients() const { return static_cast<int32_t>(clients.size()); }
    const AM_Rect& getBeamRect() const { return beamRect; }
    AM_ViewControl* getTarget() const { return target; }
    uint32_t getStoredHash() const { return destinationHash; }

private:
    // One matrix module as the assigner reads it; parameters it lacks are null.
    struct MatrixModule {
        const ModuleInfo* module = nullptr;
        ParamInfo* source = nullptr;
        ParamInfo* via = nullptr;
        ParamInfo* dest[2] = {};
        ParamInfo* depth[2] = {};
    };
    struct Client {
        AM_Object* object = nullptr; // compared with a going control's message 38
        AM_View_ModClient* client = nullptr;
    };
    // Collects edits of matrix parameters into the open undo group, each parameter once (the group's
    // records undo in the order they were made, so a second record would undo to a value in between).
    class SlotEdit;

    AM_View_Interface* link() const;
    const std::vector<MatrixModule>& matrixModules();
    float valueOf(const ParamInfo* parameter) const;
    // Detaches every listed client (message 29 without data to all) and frees the records.
    void detachAll();
    void setInactive();
    ParamInfo* findMatrixSlot(SlotEdit& edit);
    void endBeam();
    void removeOfferedSlot(std::size_t index);

    char modSource[kTextSize] = {};
    char displayText[kTextSize] = {};
    int32_t mouseOverAlign = 1;
    bool showMatrix = true;
    int32_t sourceIndex = -1;
    bool active = false;
    // Another control asked for a new announcement: made on the next tick.
    bool announcePending = false;
    bool hovering = false;
    bool beamShown = false;
    AM_Point pointer{};
    AM_Point beamStart{};
    AM_ViewControl* target = nullptr;
    bool targetTakesDrop = false;
    bool targetTakesAssign = false;
    AM_Rect beamRect{};
    uint32_t destinationHash = 0;
    std::vector<Client> clients;
    std::vector<std::unique_ptr<AM_View_ModulationSlot>> records;
    std::vector<MatrixModule> modules;
    bool modulesRead = false;
    // The slots the last remove menu offered, in its items' order.
    std::vector<ModMatrixMatch> offeredSlots;
    OverlayHideState overlays;
};
