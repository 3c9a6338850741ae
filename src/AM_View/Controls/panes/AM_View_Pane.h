#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "AM_View/Controls/panes/AM_View_DisplayMenu.h"
#include "AM_View/Controls/panes/AM_View_LayerEditMenu.h"
#include "AM_View/base/AM_ViewControl.h"

class AM_AGG_Context;
class AM_Context;
class AM_View_Surface;

// The general container of a skin (types "Pane", "CollPane", "RoundedPane"): it groups controls and shows
// one of up to 32 named layers at a time, each child belonging to the layers of its layer mask. A pane
// can hide itself when the editor starts (hideOnInit), paint a background colour or the current layer's
// graphic, follow a parameter that picks its layer, collapse (a collapsible pane showing a layer named
// "-" draws nothing and shrinks its parent), be dragged by the user inside its parent (movable), be
// reordered among its siblings (rack member), float above the tree as an overlay (a Z layer above 0) and
// compose its children in an offscreen context of its own, where filter children, lights, primitives and
// surfaces work on the composed pixels. A right click offers the skins, the GUI scales, text antialiasing
// and the graphics gamma; in edit mode its edit menu holds its switches and tools.
// [GUI thread]
class AM_View_Pane : public AM_ViewControl {
public:
    static constexpr int32_t kMaxLayers = 32;
    static constexpr int32_t kLayerNameBytes = 32;
    // The highlighted layer when none is.
    static constexpr int32_t kNoHighlight = 32;
    // One layer "Layer 1"; the 32 names start as "Layer 1" to "Layer 32".
    AM_View_Pane(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_Pane() override;
    // The registered creators. A rounded pane is a plain pane (saved as "Pane") whose graphic is the
    // editor's shared rounded panel "defaultRoundRect".
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    static AM_ViewControl* createCollapsible(AM_ViewControlHost* host, const AM_Rect* bounds);
    static AM_ViewControl* createRounded(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return collapsible ? "CollPane" : "Pane"; }
    bool isPane() const override { return true; }
    void makeCollapsible();
    bool isCollapsible() const { return collapsible; }
    bool isCollapsed() const { return collapsed; }
    bool isHideOnInit() const { return hideOnInit; }
    bool isMovable() const { return movable; }
    bool isRackMember() const { return rackMember; }
    bool keepsOffscreenCached() const { return keepOffscreenCached; }
    bool hasFiltersOnBackground() const { return filtersOnBackground; }
    bool isCacheValid() const { return cacheValid; }
    // Drops the cached composition: the next paint composes the children again.
    void invalidateCache() { cacheValid = false; }
    int32_t getPaneBlendMode() const { return blendMode; }
    // Set by a button that shows or hides the pane, so that the start-up hiding leaves it alone.
    void setShownByButton(bool on) { shownByButton = on; }

    // ---- Layers
    int32_t getNumLayers() const override { return numLayers; }
    int32_t getCurrentLayer() const override { return currentLayer; }
    // Null outside 0..31.
    const char* getLayerName(int32_t layer) const override;
    // Names layer `layer` (0..31; others are refused and logged; a name over 31 bytes is cut between
    // characters and logged); renaming the current layer selects it again. False when refused.
    bool setLayerName(int32_t layer, const char* name);
    // Shows layer `layer` (outside 0..numLayers-1: layer 0): a collapsible pane collapses on a layer named
    // "-" (shrinking its parent when it ends above the parent's bottom) and opens again on any other
    // (growing the parent back); the children of the old layer are hidden, those of the new one take the
    // pane's visibility, and every control hears message 45.
    void showLayer(int32_t layer);
    // Sets the layer parameter (when port 0 has one that is not a list), then shows the layer.
    void selectLayer(int32_t layer) override;

    // The layer message 78 highlighted, kNoHighlight for none.
    int32_t getHighlightedLayer() const { return highlightedLayer; }

    // ---- The control base
    // Message 74 hides a hideOnInit pane; 78 selects (and with a "BackHighlight" colour highlights) the
    // layer named by its text; 100 shows a layer in which the asking child is visible.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    void setParameterValue(int32_t port, const float* value) override;
    void notifyParent(AM_ViewControl* child) override;
    // A mask of -1 (all bits) means the current layer; the child is hidden unless the pane is visible and
    // the mask holds the current layer.
    void addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) override;
    // A hideOnInit pane asked to recurse hides itself instead. Otherwise a pane that is above the overlays
    // suspends them while it shows, a pane hiding is repainted, the selection mark goes, and the children
    // of the current layer take the visibility while all others are hidden.
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    bool staysHiddenInWalks() const override;
    void timer() override;
    void draw(AM_Context* context) override;
    // A pane whose Z layer changed since its last paint joins the editor's overlays (Z above 0) or leaves
    // them and has its bounds repainted (Z 0); a pane with a Z layer above 0 paints only as an overlay.
    // With an offscreen context (and outside edit mode) the children are composed in it, see
    // paintOffscreen.
    void paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                   bool withSiblings) override;
    // Paints the pane as an overlay: over `area`, in edit mode over its whole bounds.
    void drawOverlay(AM_Context* context, const AM_Rect& area) override;
    // As an overlay: a visible pane with a Z layer covers `area` inside its bounds where it is opaque
    // (its graphic has no alpha; without one, its "Background" colour has no transparency).
    bool coversRect(const AM_Rect& area) const override;
    // In the tree: a visible pane drawn straight into its target, composing normally, with neither
    // graphic nor highlight, hides `area` inside its (inset) rectangle when its "Background" colour has
    // no transparency: it fills that rectangle with it.
    bool hidesParentIn(const AM_Rect& area) const override;
    void boundsChanged() override;
    // The composing context; null while useOffscreen is off and none was made.
    AM_Context* getOffScreenContext() const override;
    // Makes the composing context over the pane's bounds.
    void addOffScreenContext();

    // ---- Mouse
    // Right button: the context menu (unless disabled). Left button: a "#page<n>" layer selects that
    // editor page; a movable pane comes to the top of its siblings and follows the drag; a rack member
    // clicked near its top or bottom edge moves before the previous or after the next visible sibling.
    // Anything else goes to the parent, which then gets the drag and the mouse-up too.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // A movable pane follows the mouse in whole pixels, kept inside its parent's bounds.
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // In edit mode: the text entry for the pane's name.
    void doubleClick(AM_Point point, uint32_t modifiers) override;

    // ---- Menus. Context-menu commands (low 16 bits, index in the high 16 bits): 5 GUI scale 1..14,
    // 23 skin (kMakeDefaultSkin: make the current one the default), 30 text antialiasing, 31 gamma.
    static constexpr int32_t kCommandGuiScale = AM_View_DisplayMenu::kCommandGuiScale;
    static constexpr int32_t kCommandSkin = AM_View_DisplayMenu::kCommandSkin;
    static constexpr int32_t kCommandTextAntialiasing = AM_View_DisplayMenu::kCommandTextAntialiasing;
    static constexpr int32_t kCommandGamma = AM_View_DisplayMenu::kCommandGamma;
    // Edit-menu commands: 5 with the item's index in the high 16 bits.
    // Items 1 to 4 are the ones every container with named layers has (AM_View_LayerEditMenu).
    enum EditItem : int32_t {
        kEditMovable = AM_View_LayerEditMenu::kMovable,
        kEditEmbedToLayer = AM_View_LayerEditMenu::kEmbedToLayer,
        kEditHideOnInit = AM_View_LayerEditMenu::kHideOnInit,
        kEditRename = AM_View_LayerEditMenu::kRename,
        kEditRackMember = 5,
        kEditCollapsible = 6,
        kEditSaveToFile = 7,
        kEditScript = 8,
        kEditEnumerateChildren = 9,
        kEditKeepOffscreenCached = 10,
        kEditIntegerizeChildren = 11,
        kEditFiltersOnBackground = 12,
        kEditResize = 13,
        kEditUnCache = 14,
        kEditInjectFile = 16,
        kEditBlendMode = 100, // + the blend mode
    };
    static constexpr int32_t kCommandEdit = AM_View_LayerEditMenu::kCommandClass;
    static int32_t editCommand(int32_t item) { return AM_View_LayerEditMenu::command(item); }
    // The context menu: the skins (and "make default"), one item per GUI scale "name - w x h" (sizes
    // reaching the screen's work area disabled unless Shift is held), "Text Antialiasing" and "Gamma".
    // A skin holding a control named "MidiLearnPane" leaves out "make default", text antialiasing and
    // gamma.
    void buildContextMenu(AM_ControlMenu& menu, uint32_t modifiers);
    // The control's edit menu followed, in edit mode, by the pane's own items.
    void buildEditMenu(AM_Point point, bool open) override;
    // Appends the pane's edit-menu items to the control's edit menu.
    void buildEditMenu(AM_ControlMenu& menu);
    // The chosen item of whichever of the two menus the pane built last.
    bool performMenuCommand(int32_t a, int32_t b, int32_t c, const AM_MenuEntry* entry) override;
    bool performContextCommand(int32_t command);
    bool performEditCommand(int32_t command);
    // A rack member reassigned to module `module` ("reassign children") names its first layer after the
    // module and asks its parent rack (message 99 with the name) to put it on the layer of that name.
    void renameForRack(int32_t module);
    // Every child in the subtree is named after the pane, its type's first two letters and a running number.
    void enumerateChildren();
    // Every child in the subtree moves to whole pixels and takes whole sizes (nearly square ones square).
    void integerizeChildren();

    // A copy takes the layers (count and names), the rack membership and collapsibility.
    void copyStateTo(AM_ViewControl* copy) override;

    // ---- Setup lines
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then the layer names and the switches the property list does not hold.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

private:
    bool applyCollapse(const char* layerName);
    void selectLayerByName(const char* name, bool on);
    void drawHighlightFrame(AM_Context* context, const AM_Rect& rect);
    void paintOffscreen(AM_Context* target, bool drawSelf, bool drawEdit);
    bool placeOffscreen(float scale);
    void followZLayer();
    bool hidesTrackedControl(int32_t layer) const;
    void followOverlaySuspension(bool visible);
    void shareLights(AM_Context* target);
    void composite(AM_Context* target);
    void moveInRack(AM_Point point);
    void embedSelection();
    AM_View_LayerEditMenu::Target layerEditTarget();
    // Message 59: `sender` leaves its parent for this pane, on the layers of `mask`.
    void embed(AM_Object* sender, int32_t mask);
    bool skinHasMidiLearnPane() const;
    uint32_t currentBit() const { return 1u << currentLayer; }

    char layerNames[kMaxLayers][kLayerNameBytes] = {};
    int32_t numLayers = 1;
    int32_t currentLayer = 0;
    int32_t highlightedLayer = kNoHighlight;
    std::unique_ptr<AM_AGG_Context> offscreen;
    float radius = 12;
    float inset = 0;
    int32_t blendMode = 1;
    int32_t zLayer = 0;
    int32_t lastZLayer = 0;
    bool paintingOverlay = false;
    bool suspendingOverlays = false;
    enum class MenuShown { none, context, edit };
    MenuShown menuShown = MenuShown::none;
    AM_Point dragStartPoint{};
    AM_Rect dragStartBounds{};
    bool dragging = false;
    bool parentHasMouse = false;
    // The text entry's buffer while the pane's name is edited.
    char nameEdit[kLayerNameBytes] = {};
    int32_t lastLayerValue = 0;
    bool lastLayerValueValid = false;
    bool collapsible = false;
    bool collapsed = false;
    bool movable = false;
    bool hideOnInit = false;
    bool shownByButton = false;
    bool isAboveOverlays = false;
    bool rackMember = false;
    bool clickThrough = false;
    bool useOffscreen = false;
    bool cacheValid = false;
    bool keepOffscreenCached = true;
    bool filtersOnBackground = true;
    bool disableStandardMenu = false;
    bool listParameter = false;
};
