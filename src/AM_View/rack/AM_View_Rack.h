#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "AM_View/Controls/panes/AM_View_LayerEditMenu.h"
#include "AM_View/base/AM_ViewControl.h"

// The control of type "Rack": a container that stacks its children one under the other and scrolls them.
// Children belong to up to 32 named layers (one module each, usually a pane per module); only the children
// of the shown layers are stacked. On every tick each child moves part of the way to its slot, so a shown
// or hidden module glides the others into place; a settled rack moves and repaints nothing. The wheel and
// a 12-pixel strip at the right edge scroll content taller than the rack; a selected module's layer is
// brought into view ("auto scroll") or to the top ("selected on top"). In the skin editor the rack takes
// the selected controls in as members of its current layer ("embed to Layer").
//
// Threads: [GUI thread], all of it.
class AM_View_Rack : public AM_ViewControl {
public:
    enum ModuleState : int32_t { kModuleOff = 0, kModuleOn = 1, kModuleSelected = 2 };
    enum FollowMode : int32_t { kFollowNone = 0, kFollowAutoScroll = 1, kFollowSelectedOnTop = 2 };
    static constexpr int32_t kMaxLayers = 32;
    // A layer's name with its terminating zero.
    static constexpr int32_t kLayerNameBytes = 32;
    static constexpr float kScrollStripWidth = 12;
    static constexpr float kGlideShown = 0.75f;
    static constexpr float kGlideSettled = 0.35f;

    // Named "Rack <n>", layers named "RackUnit 1" to "RackUnit 32", all shown, none counted yet.
    AM_View_Rack(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "Rack"; }

    // ---- Layers
    // The current layer becomes `layer` (0..31) and every control hears message 45 with it.
    void selectLayer(int32_t layer) override;
    const char* getLayerName(int32_t layer) const override;
    // A new layer, made current; the 33rd is refused with a log line.
    void addLayer() override;
    int32_t getNumLayers() const override { return layerCount; }
    int32_t getCurrentLayer() const override { return currentLayer; }
    // The layer named `name` leaves the shown set (kModuleOff), joins it (kModuleOn) or is selected
    // (kModuleSelected: every rack hears message 78 and follows it). An unknown name changes nothing.
    void showLayer(const char* name, int32_t how);
    // What the module grid tells its rack: showLayer under the module's name.
    void setModuleState(const char* moduleName, int32_t state) { showLayer(moduleName, state); }
    // The layer of that name among the 32, -1 when none.
    int32_t findLayer(const char* name) const;
    uint32_t getVisibleLayers() const { return visibleLayers; }
    const std::string& getSelectedLayerName() const { return selectedLayerName; }

    // ---- Stacking and scrolling
    // One stacking pass: every shown child moves towards its slot, the content height and the scroll
    // offset follow.
    void layout();
    void timer() override;
    float getScrollOffset() const { return scrollOffset; }
    float getContentHeight() const { return contentHeight; }
    float getGlide() const { return glide; }
    int32_t getFollowMode() const { return followMode; }
    bool contentFits() const { return fits; }

    // ---- The control base
    void addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) override;
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseWheel(int32_t kind, float delta) override;
    void draw(AM_Context* context) override;
    void drawEditFrame(AM_Context* context) override;
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // The base lines, then one "layer" line per counted layer and the switches that differ from their
    // defaults.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    bool isMovable() const { return movable; }
    bool hidesOnInit() const { return hideOnInit; }
    bool allowsSwapping() const { return allowSwapping; }

    // Menu commands (low 16 bits the class, the item in the high 16 bits). The popup and the edit menu
    // share numbers; the menu's tag tells them apart. The edit menu's items are the ones every container
    // with named layers has.
    static constexpr int32_t kCommandClass = AM_View_LayerEditMenu::kCommandClass;
    static constexpr int32_t command(int32_t item) { return AM_View_LayerEditMenu::command(item); }
    static constexpr int32_t kPopupAutoScroll = 1;
    static constexpr int32_t kPopupSelectedOnTop = 2;
    static constexpr int32_t kEditMovable = AM_View_LayerEditMenu::kMovable;
    static constexpr int32_t kEditEmbedToLayer = AM_View_LayerEditMenu::kEmbedToLayer;
    static constexpr int32_t kEditHideOnInit = AM_View_LayerEditMenu::kHideOnInit;
    static constexpr int32_t kEditRenameLayer = AM_View_LayerEditMenu::kRename;

private:
    enum Colour : int32_t { kBackground, kBorder, kScrollBorder, kScrollBar };

    bool canScroll() const { return contentHeight > getBounds().height; }
    void clampScrollOffset();
    // Moves `child` towards its slot at `slotTop` with the rack's left edge plus `inset`; true when it moved.
    bool moveTowardsSlot(AM_ViewControl* child, float slotTop, float inset);
    // Shows a child whose vertical extent meets the rack's, hides any other (changes only).
    void showWhereInside(AM_ViewControl* child);
    void fitsChanged(bool nowFits);
    // Message 78 with a positive flag: the children of the layer named `name` come into view.
    void followLayer(const char* name);
    void centre(AM_ViewControl* child);
    void selectLayerByName(const char* name);
    // Message 99: a member pane renamed for a module moves to the layer of that name.
    void takeMember(AM_Object* sender, const char* layerName);
    // Message 59: `sender` leaves its parent for this rack's layers `mask`.
    void embed(AM_Object* sender, uint32_t mask);
    void embedSelection();
    bool performPopupCommand(int32_t item);
    AM_View_LayerEditMenu::Target layerEditTarget();
    void openPopup(AM_Point point);
    // A layer index a setup line or the rename input names: 0..31, anything else refused with a log line.
    bool acceptsLayer(int32_t layer) const;

    char layerNames[kMaxLayers][kLayerNameBytes] = {};
    int32_t layerCount = 0;
    int32_t currentLayer = 0;
    uint32_t visibleLayers = 0xFFFFFFFFu;
    bool movable = false;
    bool allowSwapping = true;
    bool hideOnInit = false;
    bool fits = false;
    float contentHeight = 0;
    float scrollOffset = 0;
    float glide = kGlideShown;
    AM_Point lastPoint{};
    int32_t followMode = kFollowAutoScroll;
    std::string selectedLayerName;
};
