/*
 * Places graphics over a background from a block of bytes held by the parameter on port 0.
 * sceneData finds the block and checks its kind and size, GraphicsScene::read copies it into a
 * bounded scene, and drawScene turns the records into rectangles and draws them. The timer polls
 * the same block: a set changed byte asks for a repaint and is then cleared. Each paint reads the
 * block afresh, so no scene is kept between paints.
 */
#include "AM_View/Controls/lights/AM_View_GraphicsPlotter.h"

#include <cmath>
#include <cstring>

#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

constexpr int32_t kSceneTypes[] = {4, kParamTypeComplexBinary};
const AM_ViewControl_PortDescription kScenePort{0, "Scene", 2, kSceneTypes};
const AM_Name32 kGraphicsPlotterColourNames[] = {"Background"};

// "Graphic 1" to "Graphic 20".
struct SlotNames {
    AM_Name32 names[AM_View_GraphicsPlotter::kSlots];
    SlotNames() {
        for (int32_t i = 0; i < AM_View_GraphicsPlotter::kSlots; ++i)
            AM_STD::sprintf(names[i].text, "Graphic %d", i + 1);
    }
};

// Built on the first call and kept until the process ends, so the pointer handed to setup stays
// valid for every control.
const SlotNames& slotNames() {
    static const SlotNames instance;
    return instance;
}

constexpr float kMaxSide = 16384;

bool usable(float v) {
    return std::isfinite(v) && std::fabs(v) <= kMaxSide;
}

// Copies byte by byte because a record in the block need not be aligned for T; casting the pointer
// could fault.
template <typename T> T readAt(const uint8_t* data, std::size_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

} // namespace

GraphicsScene GraphicsScene::read(const uint8_t* data, std::size_t size) {
    GraphicsScene scene;
    if (data == nullptr || size < kBytes) return scene;
    const uint32_t count = readAt<uint32_t>(data, kCountOffset);
    // The count is compared as unsigned, so a negative one is cut too: -1 reads as 4294967295 and
    // becomes 16.
    scene.count = count > static_cast<uint32_t>(kMaxItems) ? kMaxItems : static_cast<int32_t>(count);
    scene.changed = data[kChangedOffset] != 0;
    for (int32_t i = 0; i < scene.count; ++i) {
        // Record 15 starts at byte 300 and ends at 319, just below the count at 320.
        const std::size_t at = static_cast<std::size_t>(i) * kItemBytes;
        scene.items[i] = {readAt<float>(data, at), readAt<float>(data, at + 4), readAt<int32_t>(data, at + 8),
                          readAt<float>(data, at + 12), readAt<float>(data, at + 16)};
    }
    return scene;
}

AM_View_GraphicsPlotter::AM_View_GraphicsPlotter(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("GraphicsScene");
    setup({.guiFlags = kGuiFilterBit,
           .numPorts = 1,
           .ports = &kScenePort,
           .numColours = 1,
           .colourNames = kGraphicsPlotterColourNames,
           .numGraphics = kSlots,
           .graphicNames = slotNames().names,
           .timerEnabled = true});
}

AM_ViewControl* AM_View_GraphicsPlotter::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_GraphicsPlotter(host, *bounds);
}

uint8_t* AM_View_GraphicsPlotter::sceneData(std::size_t& size) {
    size = 0;
    const ParamInfo* info = getNumPorts() > 0 ? getParamInfo(0) : nullptr;
    if (info == nullptr || info->kind() != ParamKind::Complex) return nullptr;
    // The parameter's maximum is taken as the block's length in bytes. The negated test also turns
    // away a maximum that is not a number.
    if (!(info->maxValue >= static_cast<float>(GraphicsScene::kBytes))) return nullptr;
    auto* data = reinterpret_cast<uint8_t*>(getValuePointer(0));
    if (data != nullptr) size = GraphicsScene::kBytes;
    return data;
}

void AM_View_GraphicsPlotter::draw(AM_Context* context) {
    if (context == nullptr) return;
    const AM_Rect& bounds = getBounds();
    if (const AM_Colour* background = getColour(0)) {
        context->setPaintColour(background);
        context->fillRect(&bounds);
    }
    std::size_t size = 0;
    const uint8_t* data = sceneData(size);
    drawScene(*context, GraphicsScene::read(data, size));
}

void AM_View_GraphicsPlotter::drawScene(AM_Context& context, const GraphicsScene& scene) {
    const AM_Rect& bounds = getBounds();
    // Items are drawn in record order, so a later one lands on top of an earlier one.
    for (int32_t i = 0; i < scene.count; ++i) {
        const GraphicsSceneItem& item = scene.items[i];
        if (item.graphic < 0 || item.graphic >= kSlots) continue;
        AM_Graphic* graphic = getGraphic(item.graphic);
        if (graphic == nullptr) continue;
        // A zero, negative or NaN scale fails the size tests below, so such an item is skipped,
        // not mirrored.
        const float w = graphic->getWidth() * item.scale;
        const float h = graphic->getHeight() * item.scale;
        // Positions and sizes come from the engine as they stand: nothing that is not a finite,
        // drawable size reaches the graphic.
        if (!usable(item.x) || !usable(item.y) || !usable(item.alpha) || !(w > 0 && w <= kMaxSide) ||
            !(h > 0 && h <= kMaxSide))
            continue;
        // The item's position is its centre: x 0.5 in bounds at 10 and 200 wide, with w 40, gives
        // a left edge of 10 + 100 - 20 = 90.
        const AM_Rect place{bounds.x + item.x * bounds.width - w / 2,
                            bounds.y + item.y * bounds.height - h / 2, w, h};
        graphic->draw(context, place, 1, 0, item.alpha, nullptr, nullptr);
    }
}

void AM_View_GraphicsPlotter::timer() {
    std::size_t size = 0;
    uint8_t* data = sceneData(size);
    // The size is tested again because sceneData is virtual and an override may report a shorter
    // block.
    if (data == nullptr || size < GraphicsScene::kBytes || data[GraphicsScene::kChangedOffset] == 0) return;
    redraw();
    data[GraphicsScene::kChangedOffset] = 0;
}
