// The shape editor view: its menu, creating and selecting shapes, the parameter strip and the previews.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/AM_RootView.h"
#include "AM_View/Controls/AM_View_ShapeView.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/graphics/AM_RoundRect.h"
#include "support/ViewManRig.h"

namespace {

struct ShapeViewRig : ViewManRig {
    ShapeViewRig() {
        view = dynamic_cast<AM_View_ShapeView*>(viewMan->createControl("ShapeEditView", &kBounds));
        viewMan->getMainPane()->addChildControl(view, 0xFFFFFFFFu, false);
    }
    // The titles of the menu's top level after a click beside the strip.
    std::vector<std::string> topLevelMenu() {
        view->mouseDown({kBounds.x + 1, kBounds.y + 1}, 0);
        std::vector<std::string> titles;
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if ((table.getEntry(i)->flags & kMenuParentMask) == 0)
                titles.emplace_back(table.getEntry(i)->text);
        return titles;
    }
    void choose(int32_t command, void* data = nullptr) {
        AM_MenuEntry entry;
        entry.value = command;
        entry.userData = data;
        view->performMenuCommand(0, 0, 1, &entry);
    }
    // A point on the strip at `fraction` of its width.
    AM_Point onStrip(float x) const {
        const AM_Rect& strip = view->getStrip();
        return {strip.x + x, strip.y + strip.height / 2};
    }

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
    for (AM_Tree* node = rig.viewMan->getFirstGraphic(); node != nullptr; node = node->getNextSibling())
        inSkin = inSkin || node == shape;
    EXPECT_TRUE(inSkin) << "the shape belongs to the skin's graphics and is saved with them";
    EXPECT_TRUE(shape->isMutable());
    const std::vector<std::string> titles = rig.topLevelMenu();
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[2], shape->getName()) << "the selected shape's colour slots";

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
    EXPECT_TRUE(rig.view->mouseDown(rig.onStrip(width), 0)) << "the last pixel";
    EXPECT_EQ(rig.view->getDraggedParameter(), count - 1);
    EXPECT_TRUE(rig.view->mouseDown(rig.onStrip(0), 0));
    EXPECT_EQ(rig.view->getDraggedParameter(), 0);

    int32_t radius = -1;
    for (int32_t i = 0; i < count; ++i)
        if (std::string(shape->getParameterName(i)) == "radius") radius = i;
    ASSERT_GE(radius, 0);
    const float cell = width / static_cast<float>(count);
    const struct {
        float start;
        float expected;
    } rows[] = {{0.1f, 0.13f}, {0.99f, 1.0f}};
    for (const auto& row : rows) {
        shape->radius = row.start;
        const AM_Point down = rig.onStrip(cell * (static_cast<float>(radius) + 0.5f));
        ASSERT_TRUE(rig.view->mouseDown(down, 0));
        rig.view->mouseDrag(0, 0, -3, {down.x, down.y - 3});
        EXPECT_NEAR(shape->radius, row.expected, 1e-5f) << row.start;
    }
}

TEST(ShapeView, ThePreviewSizeRunsFromAFifthToTheFullSquare) {
    ShapeViewRig rig;
    const AM_Rect square = rig.view->getMinimumPreview();
    EXPECT_FLOAT_EQ(square.width, 100) << "the height less the strip";
    const struct {
        float size;
        float expected;
    } rows[] = {{1, 100}, {0, 20}, {0.5f, 60}};
    for (const auto& row : rows) {
        rig.view->listenerValueChanged(1, &row.size);
        rig.view->listenerValueChanged(2, &row.size);
        const AM_Rect sized = rig.view->getSizedPreview();
        EXPECT_FLOAT_EQ(sized.width, row.expected) << row.size;
        EXPECT_FLOAT_EQ(sized.height, row.expected) << row.size;
    }
}
