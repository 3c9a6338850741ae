// The unordered spline editor under synthetic mouse events: its first curve, handles shown from the menu
// or the palette, the three rectangle selections, wheel zoom with its limits and the range slider, the
// curve tools, "delete selected", and the palette and range slider disconnected when either side goes.
#include <gtest/gtest.h>

#include <cmath>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/splines/AM_SplineBezier.h"
#include "support/SplineRigs.h"

namespace {

using AM_ViewInput::kControl;
using AM_ViewInput::kShift;

std::vector<int32_t> unoSelected(const SplinePointList& list) {
    std::vector<int32_t> selected;
    for (int32_t i = 0; i < list.getCount(); ++i)
        if (list.point(i).selected != 0) selected.push_back(i);
    return selected;
}

// Sets the handles of the piece from point 0 to point 1.
void setUnoHandles(AM_UnorderedSplineEditor& uno, vec2 out0, vec2 in1) {
    SplinePoint& a = uno.editPoints().point(0);
    SplinePoint& b = uno.editPoints().point(1);
    a.outX = out0.x;
    a.outY = out0.y;
    b.inX = in1.x;
    b.inY = in1.y;
}

// A press on the curve piece from point 0 to point 1 at parameter t.
AM_Point unoOnFirstPiece(const AM_UnorderedSplineEditor& uno, float t) {
    return bezierPointAt(uno.segmentBetween(0, 1, true), t);
}

// The editor's pixels over its bounds.
std::vector<uint32_t> unoPixels(AM_UnorderedSplineEditor& uno) {
    const AM_Rect& b = uno.getBounds();
    AM_AGG_Context context(static_cast<int32_t>(b.x + b.width), static_cast<int32_t>(b.y + b.height));
    uno.draw(&context);
    std::vector<uint32_t> pixels;
    for (int32_t i = 0; i < context.getWidth() * context.getHeight(); ++i) {
        const Pixel32 p = context.getPixel32()[i];
        pixels.push_back(static_cast<uint32_t>(p.red) << 24 | static_cast<uint32_t>(p.green) << 16 |
                         static_cast<uint32_t>(p.blue) << 8 | p.alpha);
    }
    return pixels;
}

} // namespace

TEST(UnorderedSplineEditor, AFreshEditorShowsThreePointsAndHandlesOnlyOnceAskedFor) {
    SplineEditorsRig rig;
    ASSERT_NE(rig.uno, nullptr);
    const SplinePointList& list = rig.uno->getPoints();
    ASSERT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.point(0).x, 0.0f);
    EXPECT_EQ(list.point(1).x, 0.5f);
    EXPECT_EQ(list.point(1).y, 1.0f);
    EXPECT_EQ(list.point(2).x, 1.0f);
    EXPECT_FALSE(rig.uno->getShowHandles());
    rig.click(rig.unoAt(0.5f, 1));
    EXPECT_EQ(unoSelected(list), (std::vector<int32_t>{1}));
    const AM_Point handle = rig.uno->handlePosition(1, true, true);
    // Hidden handles are not hit.
    EXPECT_NE(rig.uno->hitTest(handle), AM_UnorderedSplineEditor::kOutHandle);
    ASSERT_TRUE(rig.chooseFromMenu(rig.uno, rig.unoAt(0.8f, 0.9f), "edit Handles"));
    EXPECT_TRUE(rig.uno->getShowHandles());
    // The view manager hands controls whole pixels.
    const AM_Point pressed{std::round(handle.x), std::round(handle.y)};
    rig.press(pressed);
    EXPECT_EQ(rig.uno->getHitPoint(), 1);
    const AM_Point moved{pressed.x + 12, pressed.y - 20};
    rig.drag(moved);
    rig.release(moved);
    const AM_Point now = rig.uno->handlePosition(1, true, true);
    EXPECT_NEAR(now.x, moved.x, 1e-3f);
    EXPECT_NEAR(now.y, moved.y, 1e-3f);
    // The palette's "HS" hides and shows them as well.
    ASSERT_TRUE(rig.clickPalette("HS"));
    EXPECT_FALSE(rig.uno->getShowHandles());
    ASSERT_TRUE(rig.clickPalette("HS"));
    EXPECT_TRUE(rig.uno->getShowHandles());
}

TEST(UnorderedSplineEditor, RectanglesSelectAddRemoveWithControlAndToggleWithShiftAndControl) {
    SplineEditorsRig rig;
    const SplinePointList& list = rig.uno->getPoints();
    const AM_Point topLeft{kUnoPlotX - 8, kUnoPlotY - 8};
    const AM_Point bottomRight{kUnoPlotX + kUnoPlotW + 8, kUnoPlotY + kUnoPlotH + 8};
    rig.dragFromTo(topLeft, bottomRight);
    EXPECT_EQ(unoSelected(list), (std::vector<int32_t>{0, 1, 2}));
    // Control over the middle point deselects it.
    rig.dragFromTo({kUnoPlotX + 100, kUnoPlotY - 8}, {kUnoPlotX + 150, kUnoPlotY + 30}, kControl);
    EXPECT_EQ(unoSelected(list), (std::vector<int32_t>{0, 2}));
    // Shift and Control toggle every point.
    rig.dragFromTo(topLeft, bottomRight, kShift | kControl);
    EXPECT_EQ(unoSelected(list), (std::vector<int32_t>{1}));
    // A plain rectangle over nothing starts afresh.
    rig.dragFromTo({kUnoPlotX + 40, kUnoPlotY - 8}, {kUnoPlotX + 60, kUnoPlotY + 10});
    EXPECT_TRUE(unoSelected(list).empty());
}

TEST(UnorderedSplineEditor, TheWheelZoomsWithinTheFullViewAndNeverBelowTheSlidersMinimum) {
    SplineEditorsRig rig;
    // The slider took the editor's extent when it was connected.
    EXPECT_EQ(rig.slider->getHighestHigh(), 1.0f);
    EXPECT_EQ(rig.slider->getMinimumSpan(), AM_UnorderedSplineEditor::kMinimumVisible);
    const AM_Point middle = rig.unoAt(0.5f, 0.5f);
    rig.wheel(middle, -1);
    rig.wheel(middle, -1);
    EXPECT_EQ(rig.uno->getXMin(), 0.0f);
    EXPECT_EQ(rig.uno->getXMax(), 1.0f);
    // At the left tenth of the control the left side stays, the right is cut by a quarter.
    rig.wheel({20 + 10, middle.y}, 1);
    EXPECT_EQ(rig.uno->getXMin(), 0.0f);
    EXPECT_EQ(rig.uno->getXMax(), 0.75f);
    EXPECT_EQ(rig.slider->getStoredLow(), 0.0f);
    EXPECT_EQ(rig.slider->getStoredHigh(), 0.75f);
    for (int32_t i = 0; i < 60; ++i)
        rig.wheel(middle, 1);
    EXPECT_GE(rig.uno->getXMax() - rig.uno->getXMin(), AM_UnorderedSplineEditor::kMinimumVisible * 0.999f);
    EXPECT_TRUE(std::isfinite(rig.uno->curveToScreen({0.5f, 0.5f}, 0).x));
    EXPECT_NEAR(rig.slider->getStoredHigh() - rig.slider->getStoredLow(),
                rig.uno->getXMax() - rig.uno->getXMin(), 1e-6f);
    // The slider sets the visible part; the editor keeps it within the same limits whatever it is told.
    rig.uno->setVisibleRange(0.4f, 0.4f);
    EXPECT_NEAR(rig.uno->getXMax() - rig.uno->getXMin(), AM_UnorderedSplineEditor::kMinimumVisible, 1e-6f);
    rig.slider->setRange(0.25f, 0.5f, nullptr);
    EXPECT_EQ(rig.uno->getXMin(), 0.25f);
    EXPECT_EQ(rig.uno->getXMax(), 0.5f);
    EXPECT_EQ(rig.uno->curveToScreen({0.25f, 0}, 0).x, kUnoPlotX);
}

TEST(UnorderedSplineEditor, CutInsertsAPointAtTheCurveParameterWithTheHalvesHandles) {
    SplineEditorsRig rig;
    ASSERT_TRUE(rig.chooseFromMenu(rig.uno, rig.unoAt(0.8f, 0.9f), "cut curve"));
    ASSERT_EQ(rig.uno->getTool(), AM_UnorderedSplineEditor::kCut);
    const BezierSegment before = rig.uno->segmentBetween(0, 1, true);
    const AM_Point on = unoOnFirstPiece(*rig.uno, 0.4f);
    rig.press(on);
    const float t = rig.uno->getCurveT();
    EXPECT_EQ(rig.uno->getCurveFrom(), 0);
    EXPECT_EQ(rig.uno->getCurveTo(), 1);
    BezierSegment left;
    BezierSegment right;
    splitBezierSegment(before, t, left, right);
    const AM_Point split = left.p[3];
    normaliseBezierHandles(left);
    normaliseBezierHandles(right);
    const SplinePointList& list = rig.uno->getPoints();
    ASSERT_EQ(list.getCount(), 4);
    // The new point sits before the last, at the split point.
    const SplinePoint& added = list.point(2);
    const AM_Point expected = rig.uno->screenToCurve(split, 0);
    EXPECT_NEAR(added.x, expected.x, 1e-5f);
    EXPECT_NEAR(added.y, expected.y, 1e-5f);
    EXPECT_FLOAT_EQ(added.inX, left.p[2].x);
    EXPECT_FLOAT_EQ(added.inY, left.p[2].y);
    EXPECT_FLOAT_EQ(added.outX, right.p[1].x);
    EXPECT_FLOAT_EQ(list.point(0).outX, left.p[1].x);
    EXPECT_FLOAT_EQ(list.point(0).outY, left.p[1].y);
    EXPECT_FLOAT_EQ(list.point(1).inX, right.p[2].x);
    rig.release(on);
    EXPECT_EQ(rig.uno->getCurveFrom(), 0);
    EXPECT_EQ(rig.uno->getCurveTo(), 0);
}

TEST(UnorderedSplineEditor, TheShapeToolsSetTheHandlesByTheirFormulas) {
    struct Case {
        const char* item;
        vec2 out0;
        vec2 in1;
    };
    // Handles before: out (0.2, 0.6), in (0.4, 0.8).
    const Case cases[] = {{"edit L", {0.3f, 0.7f}, {0.3f, 0.7f}},
                          {"edit S", {0.5f, 0.5f}, {0.5f, 0.5f}},
                          {"edit Quadric", {0.3f, 0.7f}, {0.3f, 0.7f}}};
    for (const Case& c : cases) {
        SplineEditorsRig rig;
        ASSERT_TRUE(rig.chooseFromMenu(rig.uno, rig.unoAt(0.8f, 0.9f), c.item));
        setUnoHandles(*rig.uno, {0.2f, 0.6f}, {0.4f, 0.8f});
        rig.uno->applyTool(0, 1);
        const SplinePointList& list = rig.uno->getPoints();
        EXPECT_NEAR(list.point(0).outX, c.out0.x, 1e-6f) << c.item;
        EXPECT_NEAR(list.point(0).outY, c.out0.y, 1e-6f) << c.item;
        EXPECT_NEAR(list.point(1).inX, c.in1.x, 1e-6f) << c.item;
        EXPECT_NEAR(list.point(1).inY, c.in1.y, 1e-6f) << c.item;
    }
    // S: f = (out.x + in.y) / 2, g = (out.y + in.x) / 2 gives out (f, g) and in (g, f).
    SplineEditorsRig rig;
    ASSERT_TRUE(rig.chooseFromMenu(rig.uno, rig.unoAt(0.8f, 0.9f), "edit S"));
    setUnoHandles(*rig.uno, {0.1f, 0.3f}, {0.5f, 0.9f});
    rig.uno->applyTool(0, 1);
    EXPECT_NEAR(rig.uno->getPoints().point(0).outX, 0.5f, 1e-6f);
    EXPECT_NEAR(rig.uno->getPoints().point(0).outY, 0.4f, 1e-6f);
    EXPECT_NEAR(rig.uno->getPoints().point(1).inX, 0.4f, 1e-6f);
    EXPECT_NEAR(rig.uno->getPoints().point(1).inY, 0.5f, 1e-6f);
}

TEST(UnorderedSplineEditor, TheCubicToolPullsTheCurvePointUnderThePressAlongWithThePointer) {
    SplineEditorsRig rig;
    ASSERT_TRUE(rig.chooseFromMenu(rig.uno, rig.unoAt(0.8f, 0.9f), "edit Cubic"));
    setUnoHandles(*rig.uno, {0.3f, 0.3f}, {0.6f, 0.6f});
    const AM_Point onCurve = unoOnFirstPiece(*rig.uno, 0.5f);
    const AM_Point on{std::round(onCurve.x), std::round(onCurve.y)};
    rig.press(on);
    ASSERT_EQ(rig.uno->getCurveFrom(), 0);
    ASSERT_EQ(rig.uno->getCurveTo(), 1);
    const float t = rig.uno->getCurveT();
    const AM_Point before = bezierPointAt(rig.uno->segmentBetween(0, 1, true), t);
    const AM_Point to{on.x - 6, on.y + 5};
    rig.drag(to);
    const AM_Point now = bezierPointAt(rig.uno->segmentBetween(0, 1, true), t);
    EXPECT_NEAR(now.x - before.x, -6, 0.05f);
    EXPECT_NEAR(now.y - before.y, 5, 0.05f);
    rig.release(to);
}

TEST(UnorderedSplineEditor, DeleteSelectedRemovesTheSelectedInnerPointsButNeverTheEnds) {
    SplineEditorsRig rig;
    SplinePoint extra;
    extra.x = 0.25f;
    extra.y = 0.5f;
    rig.uno->editPoints().addPoint(extra);
    for (int32_t i = 0; i < 4; ++i)
        rig.uno->editPoints().point(i).selected = i != 2 ? 1 : 0;
    rig.click(rig.unoAt(0.9f, 0.9f), AM_ViewInput::kSecondary);
    EXPECT_EQ(rig.menuTexts(),
              (std::vector<std::string>{"new Point", "delete selected", "cut curve", "edit Vertical",
                                        "edit L", "edit S", "edit Quadric", "edit Cubic", "edit Handles"}));
    ASSERT_TRUE(rig.chooseFromMenu(rig.uno, rig.unoAt(0.9f, 0.9f), "delete selected"));
    const SplinePointList& list = rig.uno->getPoints();
    ASSERT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.point(0).x, 0.0f);
    EXPECT_EQ(list.point(1).x, 0.25f);
    EXPECT_EQ(list.point(2).x, 1.0f);
    // "new Point" adds one where the menu was opened.
    ASSERT_TRUE(rig.chooseFromMenu(rig.uno, rig.unoAt(0.75f, 0.5f), "new Point"));
    ASSERT_EQ(list.getCount(), 4);
    EXPECT_NEAR(list.point(2).x, 0.75f, 1e-5f);
    EXPECT_NEAR(list.point(2).y, 0.5f, 1e-5f);
}

TEST(UnorderedSplineEditor, ThePalettesTicksFollowTheToolAndItsCurrentItemChangesNothing) {
    SplineEditorsRig rig;
    EXPECT_EQ(rig.paletteOn(), (std::vector<std::string>{"L"}));
    ASSERT_TRUE(rig.chooseFromMenu(rig.uno, rig.unoAt(0.8f, 0.9f), "cut curve"));
    EXPECT_EQ(rig.paletteOn(), (std::vector<std::string>{"Cut"}));
    ASSERT_TRUE(rig.clickPalette("Q"));
    EXPECT_EQ(rig.uno->getTool(), AM_UnorderedSplineEditor::kQuadric);
    ASSERT_TRUE(rig.clickPalette("Q"));
    EXPECT_EQ(rig.uno->getTool(), AM_UnorderedSplineEditor::kQuadric);
    ASSERT_TRUE(rig.clickPalette("HS"));
    EXPECT_EQ(rig.paletteOn(), (std::vector<std::string>{"Q", "HS"}));
    // The cells: ids and kinds as the palette reads them, one cell per item.
    const std::vector<AM_View_Palette::Cell>& cells = rig.paletteCells();
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0].item.id, 0x43757420);
    EXPECT_EQ(cells[4].item.id, 0x48532020);
    EXPECT_EQ(cells[4].item.itemKind, 1); // on/off
    EXPECT_EQ(cells[1].item.itemKind, 2); // one of a group
    EXPECT_STREQ(cells[3].item.text, "Q");
}

TEST(UnorderedSplineEditor, PaletteAndRangeSliderAreDisconnectedWhenEitherSideGoes) {
    {
        // The editor goes first: neither keeps it, and both go on working without asking it.
        SplineEditorsRig rig;
        rig.uno->detach();
        delete rig.uno;
        EXPECT_EQ(rig.palette->getClient(0), nullptr);
        EXPECT_EQ(rig.slider->getClient(0), nullptr);
        EXPECT_TRUE(rig.paletteCells().empty()); // would read the freed editor's items
        rig.click({352, 172});
        rig.slider->setRange(0.1f, 0.2f, nullptr); // would tell the freed editor
    }
    // The palette and the slider go first: the editor forgets both and goes on without them.
    SplineEditorsRig rig;
    rig.palette->detach();
    delete rig.palette;
    EXPECT_EQ(rig.uno->getPalette(), nullptr);
    EXPECT_NE(rig.uno->getRangeSlider(), nullptr);
    ASSERT_TRUE(rig.chooseFromMenu(rig.uno, rig.unoAt(0.8f, 0.9f), "cut curve")); // would refresh it
    rig.slider->detach();
    delete rig.slider;
    EXPECT_EQ(rig.uno->getRangeSlider(), nullptr);
    rig.wheel(rig.unoAt(0.5f, 0.5f), 1); // would report the range to it
    EXPECT_LT(rig.uno->getXMax() - rig.uno->getXMin(), 1.0f);
}

TEST(UnorderedSplineEditor, ACurveOfNoExtentDrawsNothingButItsBackground) {
    SplineEditorsRig rig;
    AM_Colour background{nullptr, "background", 0x181C20FFu};
    rig.uno->setColour(&background, AM_UnorderedSplineEditor::kBackground);
    const std::vector<uint32_t> drawn = unoPixels(*rig.uno);
    for (int32_t i = 0; i < 3; ++i)
        rig.uno->editPoints().point(i).x = 0;
    const std::vector<uint32_t> flat = unoPixels(*rig.uno);
    rig.uno->editPoints().clear();
    EXPECT_NE(drawn, flat);
    EXPECT_EQ(flat, unoPixels(*rig.uno));
    EXPECT_TRUE(std::isfinite(rig.uno->screenToCurve({100, 200}, 0).x));
}
