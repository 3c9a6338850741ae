// The shape editor view: its menu, creating and selecting shapes, the parameter strip, the previews and
// the two ways it paints.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/lights/AM_View_ShapeView.h"
#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Font.h"
#include "AM_View/graphics/AM_RoundRect.h"
#include "support/GoldenImage.h"
#include "support/ViewManRig.h"

namespace {

// Drives a shape view through the calls its host would make and checks what it selects, edits and
// paints. The rig puts the view into the main pane of a ViewManRig; choose() then stands in for
// picking a menu entry, and onStrip() supplies points for presses and drags. The parameter and
// painting tests first run the create command, because the strip and the colour slots act on the
// selected shape. The painting test sends the view through paintedAt() once per drawing mode and
// compares the pixels, so both pictures depend on the same view state.
struct ShapeViewRig : ViewManRig {
    ShapeViewRig() {
        view = dynamic_cast<AM_View_ShapeView*>(viewMan->createControl("ShapeEditView", &kBounds));
        viewMan->getMainPane()->addChildControl(view, 0xFFFFFFFFu, false);
    }
    // The titles of the menu's top level after a click beside the strip.
    std::vector<std::string> topLevelMenu() {
        // The press is what fills the menu table, so it has to come before the table is read. One
        // unit in from the top left corner is inside the bounds but off the strip.
        view->mouseDown({kBounds.x + 1, kBounds.y + 1}, 0);
        std::vector<std::string> titles;
        const AM_MenuTable& table = viewMan->getMenuTable();
        // Entries are numbered from 1 up to and including the count. An entry with parent bits in
        // its flags sits inside a submenu and is passed over.
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if ((table.getEntry(i)->flags & kMenuParentMask) == 0)
                titles.emplace_back(table.getEntry(i)->text);
        return titles;
    }
    void choose(int32_t command, void* data = nullptr) {
        AM_MenuEntry entry;
        // The low 16 bits hold the command and the bits above them an argument: (3 << 16) +
        // kCommandCreate asks for shape kind 3, and (1 << 16) + kCommandColour sets colour slot 1.
        entry.value = command;
        entry.userData = data;
        view->performMenuCommand(0, 0, 1, &entry);
    }
    // A point on the strip at `fraction` of its width.
    AM_Point onStrip(float x) const {
        // x is added as it stands, as a distance in units from the strip's left edge: onStrip(0)
        // is the left edge and onStrip(width) the right one. The height is always the middle of
        // the strip.
        const AM_Rect& strip = view->getStrip();
        return {strip.x + x, strip.y + strip.height / 2};
    }

    // The preview test relies on this height: 116 less a square of 100 leaves 16 for the strip.
    // The offset of 10, 20 keeps view coordinates and window coordinates from being equal by
    // accident.
    static constexpr AM_Rect kBounds{10, 20, 300, 116};
    AM_View_ShapeView* view = nullptr;
};

} // namespace

TEST(ShapeView, WithoutAShapeTheMenuOffersCreatingSelectingAndNativeDrawingOnly) {
    ShapeViewRig rig;
    ASSERT_NE(rig.view, nullptr);
    EXPECT_EQ(rig.topLevelMenu(),
              (std::vector<std::string>{"create new", "select shape", "prefer native drawing"}));

    rig.choose((3 << 16) + AM_View_ShapeView::kCommandCreate);
    auto* shape = dynamic_cast<AM_RoundRect*>(rig.view->getSelectedShape());
    ASSERT_NE(shape, nullptr) << "a rounded rect was made and selected";
    bool inSkin = false;
    // The graphics are a chain of siblings, and the shape is looked for by address, so an equal
    // copy in the skin would not pass.
    for (AM_Tree* node = rig.viewMan->getFirstGraphic(); node != nullptr; node = node->getNextSibling())
        inSkin = inSkin || node == shape;
    EXPECT_TRUE(inSkin) << "the shape belongs to the skin's graphics and is saved with them";
    EXPECT_TRUE(shape->isMutable());
    // The menu is built again by a new click, since its entries depend on the selection. With a
    // shape selected a fourth title appears at index 2, after the two that create and select.
    const std::vector<std::string> titles = rig.topLevelMenu();
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[2], shape->getName()) << "the selected shape's colour slots";

    // Null user data in place of a shape clears the selection.
    rig.choose(AM_View_ShapeView::kCommandSelectShape, nullptr);
    EXPECT_EQ(rig.view->getSelectedShape(), nullptr);
    rig.choose(AM_View_ShapeView::kCommandNativeDrawing);
    EXPECT_TRUE(rig.view->prefersNativeDrawing());
}

TEST(ShapeView, TheStripPicksTheParameterUnderThePointerAndDraggingUpNudgesIt) {
    ShapeViewRig rig;
    rig.choose((3 << 16) + AM_View_ShapeView::kCommandCreate);
    auto* shape = dynamic_cast<AM_RoundRect*>(rig.view->getSelectedShape());
    ASSERT_NE(shape, nullptr);
    const int32_t count = shape->getNumParameters();
    ASSERT_GT(count, 1);
    const float width = rig.view->getStrip().width;
    // Dividing the full width by the cell width gives count, one past the last index; the view has
    // to hold it at count - 1.
    EXPECT_TRUE(rig.view->mouseDown(rig.onStrip(width), 0)) << "the last pixel";
    EXPECT_EQ(rig.view->getDraggedParameter(), count - 1);
    EXPECT_TRUE(rig.view->mouseDown(rig.onStrip(0), 0));
    EXPECT_EQ(rig.view->getDraggedParameter(), 0);

    int32_t radius = -1;
    // Looking the index up by name keeps the test independent of the order of the parameters. If
    // no name matches, -1 stays and the assertion below stops the test.
    for (int32_t i = 0; i < count; ++i)
        if (std::string(shape->getParameterName(i)) == "radius") radius = i;
    ASSERT_GE(radius, 0);
    const float cell = width / static_cast<float>(count);
    const struct {
        // Three units upwards add 0.03, which is 0.01 a unit: 0.1 becomes 0.13, while 0.99 would
        // reach 1.02 and is held at 1.
        float start;
        float expected;
    } rows[] = {{0.1f, 0.13f}, {0.99f, 1.0f}};
    for (const auto& row : rows) {
        shape->radius = row.start;
        // The half cell aims at the middle of the radius cell, away from the borders where
        // rounding could pick a neighbour.
        const AM_Point down = rig.onStrip(cell * (static_cast<float>(radius) + 0.5f));
        ASSERT_TRUE(rig.view->mouseDown(down, 0));
        // The drag changes the parameter picked by the press before it, so the press cannot be
        // left out. Upwards is negative y, and the delta of -3 agrees with the point given.
        rig.view->mouseDrag(0, 0, -3, {down.x, down.y - 3});
        EXPECT_NEAR(shape->radius, row.expected, 1e-5f) << row.start;
    }
}

TEST(ShapeView, ThePreviewSizeRunsFromAFifthToTheFullSquare) {
    ShapeViewRig rig;
    const AM_Rect square = rig.view->getMinimumPreview();
    EXPECT_FLOAT_EQ(square.width, 100) << "the height less the strip";
    const struct {
        // The side is 20 + 80 * size for a square of 100: 0 gives 20, 0.5 gives 60 and 1 gives
        // 100.
        float size;
        float expected;
    } rows[] = {{1, 100}, {0, 20}, {0.5f, 60}};
    for (const auto& row : rows) {
        // Values 1 and 2 are set alike so that the preview stays square and one expected number
        // serves for width and height.
        rig.view->listenerValueChanged(1, &row.size);
        rig.view->listenerValueChanged(2, &row.size);
        const AM_Rect sized = rig.view->getSizedPreview();
        EXPECT_FLOAT_EQ(sized.width, row.expected) << row.size;
        EXPECT_FLOAT_EQ(sized.height, row.expected) << row.size;
    }
}

namespace {

// The view painted into a window-sized target at `scale` over an opaque dark ground, in Vera, clipped to
// the view's bounds as the paint pass does (the frame of the smallest preview reaches out of them).
std::unique_ptr<AM_AGG_Context> paintedAt(AM_View_ShapeView& view, float scale) {
    // Being static, the font is loaded once and outlives the returned targets, which are handed
    // its address.
    static AM_Font vera(nullptr, "Vera", std::filesystem::path(WENDELGRAM_TEST_FONTS) / "Vera.ttf");
    const AM_Rect& b = view.getBounds();
    // The target reaches from the window's origin to 10 units past the view, rounded up to whole
    // pixels: 320 by 146 at scale 1 and 640 by 292 at scale 2.
    const float w = std::ceil((b.x + b.width + 10) * scale), h = std::ceil((b.y + b.height + 10) * scale);
    auto target = std::make_unique<AM_AGG_Context>();
    target->setBufferRect(0, 0, w, h);
    target->setScale(scale, w, h);
    target->setFont(&vera);
    target->setTextAntialiasing(true);
    // Once the scale is set, drawing is in units, so the pixel size is divided by the scale again
    // to cover the whole target.
    const AM_Rect ground{0, 0, w / scale, h / scale};
    target->setPaintColourRGBA(0x203040FFu);
    target->fillRect(&ground);
    target->pushClip();
    target->intersectClipRect(&b);
    view.draw(target.get());
    target->popClip();
    return target;
}

// The number of bytes of the two pictures that differ by more than `tolerance`.
int32_t differingBytes(const AM_Context& a, const AM_Context& b, int tolerance) {
    // The loop runs over width * height * 4 bytes of both pictures. It needs two pictures of the
    // same size whose rows follow each other without a gap.
    const auto* p = reinterpret_cast<const uint8_t*>(a.getPixel32());
    const auto* q = reinterpret_cast<const uint8_t*>(b.getPixel32());
    int32_t differing = 0;
    for (int32_t i = 0; i < a.getWidth() * a.getHeight() * 4; ++i)
        differing += std::abs(int(p[i]) - int(q[i])) > tolerance;
    return differing;
}

} // namespace

// By default the view paints into its own buffer and composes that over its bounds; "prefer native
// drawing" paints straight into the target and leaves the buffer alone. Both give the same picture.
TEST(ShapeView, NativeDrawingPaintsStraightIntoTheTargetAndBothWaysGiveTheSamePicture) {
    ShapeViewRig rig;
    // The colours must exist in the skin before the commands below look them up by name.
    rig.read("COLOUR name='body' rgba='3080c0ff'\nCOLOUR name='rim' rgba='e0e040ff'\n");
    rig.choose((3 << 16) + AM_View_ShapeView::kCommandCreate);
    AM_Shape* shape = rig.view->getSelectedShape();
    ASSERT_NE(shape, nullptr);
    rig.choose((0 << 16) + AM_View_ShapeView::kCommandColour, rig.viewMan->getColour("body"));
    rig.choose((1 << 16) + AM_View_ShapeView::kCommandColour, rig.viewMan->getColour("rim"));
    const float half = 0.5f;
    // Values 1 and 2 at one half give the sized preview a side of 60; value 0 is set as well so
    // that the picture is fully determined.
    rig.view->listenerValueChanged(0, &half);
    rig.view->listenerValueChanged(1, &half);
    rig.view->listenerValueChanged(2, &half);

    ASSERT_FALSE(rig.view->prefersNativeDrawing());
    // This first paint also fills the preview buffer that the checks below read.
    const std::unique_ptr<AM_AGG_Context> composed = paintedAt(*rig.view, 1);
    const AM_Context* buffer = rig.view->getPreviewBuffer();
    ASSERT_NE(buffer, nullptr);
    const AM_Rect& b = rig.view->getBounds();
    // The middle of the largest preview is the shape's body, in the buffer and in the target alike.
    const AM_Rect& large = rig.view->getMaximumPreview();
    // At scale 1 a unit is a pixel, so view coordinates index the pixels directly. The buffer
    // starts at the window's origin like the target, and the same point serves for both.
    const int32_t mx = int32_t(large.x + large.width / 2), my = int32_t(large.y + large.height / 2);
    const Pixel32 body = composed->getPixel32()[my * composed->getStride() + mx];
    EXPECT_EQ((std::array{body.red, body.green, body.blue, body.alpha}),
              (std::array<uint8_t, 4>{0x30, 0x80, 0xc0, 0xff}));
    const Pixel32 inBuffer = buffer->getPixel32()[my * buffer->getStride() + mx];
    EXPECT_EQ(inBuffer.alpha, 255) << "the view painted into its buffer";
    // This reads the row just above the view, y = 19. It must stay transparent.
    EXPECT_EQ(buffer->getPixel32()[int32_t(b.y - 1) * buffer->getStride() + mx].alpha, 0)
        << "nothing outside the bounds";
    // The pixels are copied because the later comparison needs their state from before the native
    // paint.
    const std::vector<Pixel32> before(buffer->getPixel32(),
                                      buffer->getPixel32() + buffer->getStride() * buffer->getHeight());
    expectMatchesGoldenImage("ShapeViewPreview.png", toPng(*composed));

    // The command toggles: here it turns native drawing on, and choosing it again further down
    // turns it off.
    rig.choose(AM_View_ShapeView::kCommandNativeDrawing);
    ASSERT_TRUE(rig.view->prefersNativeDrawing());
    const std::unique_ptr<AM_AGG_Context> native = paintedAt(*rig.view, 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), rig.view->getPreviewBuffer()->getPixel32()))
        << "native drawing leaves the buffer as it was";
    // Each byte may differ by up to 2, which leaves room for the extra composing step.
    EXPECT_EQ(differingBytes(*composed, *native, 2), 0);
    expectMatchesGoldenImage("ShapeViewPreview.png", toPng(*native));

    // At twice the size the buffer follows the target's scale.
    const std::unique_ptr<AM_AGG_Context> nativeLarge = paintedAt(*rig.view, 2);
    rig.choose(AM_View_ShapeView::kCommandNativeDrawing);
    const std::unique_ptr<AM_AGG_Context> composedLarge = paintedAt(*rig.view, 2);
    // The buffer spans from the origin to the view's right edge in pixels: 2 * (10 + 300) = 620.
    EXPECT_EQ(rig.view->getPreviewBuffer()->getWidth(), int32_t(2 * (b.x + b.width)));
    EXPECT_EQ(differingBytes(*composedLarge, *nativeLarge, 2), 0);
}
