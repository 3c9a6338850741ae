#pragma once

#include <cstdint>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/draw/AM_CurveGeometry.h"

// The control of type "Wire Out": a source socket of patch cables, named "Wire@" + the source name that
// the cable parameters' value texts use. Pulling from it to a "Wire In" connects that input; a secondary
// drag moves all of its cables to another source, or removes them on empty space. [GUI thread]
class AM_View_WireOut : public AM_ViewControl {
public:
    static constexpr int32_t kMaxPathPoints = 128;
    static constexpr int32_t kRingColour = 0;
    static constexpr int32_t kInnerColour = 1;
    static constexpr int32_t kWireColour = 2;
    static constexpr float kMoveLineWidth = 5.0f;

    AM_View_WireOut(AM_ViewControlHost* host, const AM_Rect& bounds);
    // Leaves the overlays.
    ~AM_View_WireOut() override;
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Wire Out"; }
    // The base's ports, then, for a clone, the name of the module it now serves.
    void reassignToModule(int32_t module, bool withSiblings) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    void drawOverlay(AM_Context* context, const AM_Rect& area) override;
    AM_Rect getDrawBounds() const override { return copyBounds(); }

    void setWireColour(AM_Colour* colour) { setColour(colour, kWireColour); }
    AM_Colour* getWireColour() const { return getColour(kWireColour); }
    void updatePath(bool recompute);
    // The pulled cable's bounding box on whole pixels, or the control's bounds without a path.
    AM_Rect copyBounds() const;
    int32_t getColourIndex() const { return colourIndex; }
    bool isMovingAllCables() const { return moveAllCables; }

private:
    void invalidateLine();

    bool moveAllCables = false;
    vec2 startPoint{};
    vec2 endPoint{};
    std::vector<vec2> path = std::vector<vec2>(kMaxPathPoints);
    int32_t pathCount = 0;
    int32_t colourIndex = 0;
};
