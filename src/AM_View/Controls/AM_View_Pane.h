#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "AM_View/base/AM_ViewControl.h"

class AM_AGG_Context;
class AM_Context;

// The general container of a skin (types "Pane", "CollPane", "RoundedPane"): it groups controls and shows
// one of up to 32 named layers at a time, each child belonging to the layers of its layer mask. A pane
// can hide itself when the editor starts (hideOnInit), paint a background colour or the current layer's
// graphic, follow a parameter that picks its layer, collapse (a collapsible pane showing a layer named
// "-" draws nothing and shrinks its parent) and compose its children in an offscreen context of its own.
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
    // The registered creators; a rounded pane is a plain pane until the rounded shapes exist.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    static AM_ViewControl* createCollapsible(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return collapsible ? "CollPane" : "Pane"; }
    bool isPane() const override { return true; }
    void makeCollapsible();
    bool isCollapsible() const { return collapsible; }
    bool isCollapsed() const { return collapsed; }
    bool isHideOnInit() const { return hideOnInit; }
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
    // A hideOnInit pane asked to recurse hides itself instead. Otherwise the children of the current layer
    // take the visibility and all others are hidden.
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;
    void timer() override;
    void draw(AM_Context* context) override;
    void paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                   bool withSiblings) override;
    void boundsChanged() override;
    // The composing context; null while useOffscreen is off and none was made.
    AM_Context* getOffScreenContext() const;
    // Makes the composing context over the pane's bounds.
    void addOffScreenContext();

    // ---- Setup lines
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then the layer names and the switches the property list does not hold.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

private:
    bool applyCollapse(const char* layerName);
    void selectLayerByName(const char* name, bool on);
    void drawHighlightFrame(AM_Context* context, const AM_Rect& rect);
    void hideOtherLayers(bool on);
    void paintOffscreen(AM_Context* target, bool drawSelf, bool drawEdit);
    void placeOffscreen(float scale);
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
