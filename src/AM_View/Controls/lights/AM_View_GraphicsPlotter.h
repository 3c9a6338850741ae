#pragma once

#include <cstddef>
#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// One item of a graphics scene as the scene data holds it (20 bytes, little-endian as the engine writes
// it): the centre as fractions of the control's width and height, the graphic slot (0 = the first), the
// opacity and the size factor.
struct GraphicsSceneItem {
    float x = 0;
    float y = 0;
    int32_t graphic = 0;
    float alpha = 1;
    float scale = 1;
};

// The scene a parameter's data block describes: 16 item records, the item count at byte 320 and a
// changed flag at byte 324.
struct GraphicsScene {
    static constexpr int32_t kMaxItems = 16;
    static constexpr std::size_t kItemBytes = 20;
    static constexpr std::size_t kCountOffset = 320;
    static constexpr std::size_t kChangedOffset = 324;
    static constexpr std::size_t kBytes = 325;

    GraphicsSceneItem items[kMaxItems];
    int32_t count = 0; // at most kMaxItems
    bool changed = false;

    // Reads `size` bytes of scene data. The data comes from the engine's parameter and is not trusted:
    // fewer than kBytes bytes give an empty scene, and a count above the 16 records it holds is cut to 16.
    // [any thread]
    static GraphicsScene read(const uint8_t* data, std::size_t size);
};

// The control of type "GraphicsScene": draws up to 16 of its 20 graphic slots where the scene data of the
// parameter on its port places them, over an optional "Background" colour, and redraws when the scene's
// changed flag is set. [GUI thread] for everything.
class AM_View_GraphicsPlotter : public AM_ViewControl {
public:
    static constexpr int32_t kSlots = 20;

    AM_View_GraphicsPlotter(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "GraphicsScene"; }
    void draw(AM_Context* context) override;
    // Redraws and clears the flag when the scene says it changed.
    void timer() override;
    // Draws `scene` into `context` over the control's bounds; items naming an empty or unknown slot are
    // skipped.
    void drawScene(AM_Context& context, const GraphicsScene& scene);

protected:
    // The scene data block of the parameter on the port and its size; null when there is none or the
    // parameter is not a data block of at least a scene's size.
    virtual uint8_t* sceneData(std::size_t& size);
};
