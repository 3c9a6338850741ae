// The spline wave editor under synthetic mouse events on the headless view manager: the four humps it
// starts with, knot selection, the first knot's vertical drag, inner knots dragged past their neighbours
// or out of the curve, the end knots' moves, the handles, and "delete selected".
#include <gtest/gtest.h>

#include <cmath>

#include "AM_View/splines/AM_SplineWaveEdits.h"
#include "support/LogCapture.h"
#include "support/SplineRigs.h"

namespace {

using AM_ViewInput::kShift;

std::vector<float> waveKnotXs(const SplineContainer& store) {
    std::vector<float> xs;
    const int32_t count = store.getNumSegments(0);
    for (int32_t k = 0; k <= count; ++k)
        xs.push_back(k == 0 ? store.slot(0).p0.x : store.slot(k - 1).p3.x);
    return xs;
}

std::vector<int32_t> waveSelectedKnots(const SplineContainer& store) {
    std::vector<int32_t> knots;
    for (int32_t k = 0; k <= store.getNumSegments(0); ++k)
        if (AM_SplineWaveEdits::isKnotSelected(store, 0, k)) knots.push_back(k);
    return knots;
}

// The knots stay joined and ordered, the curve keeps its length.
void expectWaveCurveIntact(const SplineContainer& store) {
    const int32_t count = store.getNumSegments(0);
    for (int32_t i = 0; i < count; ++i) {
        const SplineSegment& s = store.slot(i);
        EXPECT_LE(s.p0.x, s.p3.x) << "segment " << i;
        if (i > 0) {
            EXPECT_EQ(s.p0, store.slot(i - 1).p3) << "segment " << i;
        }
        EXPECT_GE(s.p0.y, 0.0f);
        EXPECT_LE(s.p0.y, 1.0f);
    }
    EXPECT_EQ(store.slot(0).p0.x, 0.0f);
    EXPECT_EQ(store.getCurveLength(0), 4.0f);
}

} // namespace

TEST(SplineWaveEditor, AFreshEditorShowsFourEqualHumpsWithItsKnotsOnTheBottomLine) {
    SplineEditorsRig rig;
    ASSERT_NE(rig.wave, nullptr);
    const SplineContainer& store = rig.wave->getSpline();
    ASSERT_EQ(store.getNumSegments(0), 4);
    for (int32_t k = 0; k <= 4; ++k) {
        const AM_Point at = rig.wave->curveToScreen({static_cast<float>(k), 0}, 0);
        EXPECT_EQ(at.x, kWavePlotX + 64.0f * static_cast<float>(k));
        EXPECT_EQ(at.y, kWavePlotY + kWavePlotH);
        const AM_Point back = rig.wave->screenToCurve(at, 0);
        EXPECT_FLOAT_EQ(back.x, static_cast<float>(k));
    }
    // Every hump peaks at the same height halfway between its knots.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(store.slot(i).pointAt(0.5f).y, 0.75f);
}

TEST(SplineWaveEditor, ClicksSelectKnotsShiftClickDeselectsAndAPlainClickKeepsTheSelection) {
    SplineEditorsRig rig;
    const SplineContainer& store = rig.wave->getSpline();
    rig.click(rig.waveAt(1, 0));
    EXPECT_EQ(waveSelectedKnots(store), (std::vector<int32_t>{1}));
    EXPECT_TRUE(store.isSelected(0, 0, SplineSegment::kEndSelected));
    EXPECT_TRUE(store.isSelected(0, 1, SplineSegment::kStartSelected));
    rig.click(rig.waveAt(3, 0), kShift);
    rig.click(rig.waveAt(0, 0), kShift);
    EXPECT_EQ(waveSelectedKnots(store), (std::vector<int32_t>{0, 1, 3}));
    rig.click(rig.waveAt(3, 0));
    EXPECT_EQ(waveSelectedKnots(store), (std::vector<int32_t>{0, 1, 3}));
    rig.click(rig.waveAt(1, 0), kShift);
    EXPECT_EQ(waveSelectedKnots(store), (std::vector<int32_t>{0, 3}));
    rig.click(rig.waveAt(2, 0));
    EXPECT_EQ(waveSelectedKnots(store), (std::vector<int32_t>{2}));
    // A press beyond the plot's margin is taken and changes nothing.
    rig.click({kWavePlotX + kWavePlotW + 7, kWavePlotY + 20});
    EXPECT_EQ(rig.wave->getDragMode(), AM_SplineWaveEditor::kNoDrag);
    EXPECT_EQ(waveSelectedKnots(store), (std::vector<int32_t>{2}));
}

TEST(SplineWaveEditor, TheFirstKnotMovesOnlyVerticallyAndStopsAtThePlotsEdges) {
    SplineEditorsRig rig;
    const SplineContainer& store = rig.wave->getSpline();
    rig.press(rig.waveAt(0, 0));
    ASSERT_EQ(rig.wave->getDragMode(), AM_SplineWaveEditor::kFirstKnot);
    rig.drag({kWavePlotX + 40, kWavePlotY + kWavePlotH / 2});
    EXPECT_EQ(store.slot(0).p0.x, 0.0f);
    EXPECT_FLOAT_EQ(store.slot(0).p0.y, 0.5f);
    // The handle follows the knot.
    EXPECT_FLOAT_EQ(store.slot(0).p1.y, 1.0f);
    rig.drag({kWavePlotX + 90, kWavePlotY - 50});
    EXPECT_EQ(store.slot(0).p0, (vec2{0, 1}));
    rig.drag({kWavePlotX, kWavePlotY + kWavePlotH + 80});
    EXPECT_EQ(store.slot(0).p0, (vec2{0, 0}));
    rig.release({kWavePlotX, kWavePlotY + kWavePlotH + 80});
    expectWaveCurveIntact(store);
}

TEST(SplineWaveEditor, AnInnerKnotDraggedPastItsNeighbourLandsBeforeItAndLeftOfZeroIsDeleted) {
    SplineEditorsRig rig;
    const SplineContainer& store = rig.wave->getSpline();
    // Knot 2 dragged to x = 0.5 and up: it passes knot 1 and splits the first segment.
    rig.press(rig.waveAt(2, 0));
    ASSERT_EQ(rig.wave->getDragMode(), AM_SplineWaveEditor::kKnot);
    rig.drag(rig.waveAt(0.5f, 0.25f));
    EXPECT_EQ(store.getNumSegments(0), 4);
    const std::vector<float> xs = waveKnotXs(store);
    ASSERT_EQ(xs.size(), 5u);
    EXPECT_EQ(xs[0], 0.0f);
    EXPECT_NEAR(xs[1], 0.5f, 1e-5f);
    EXPECT_EQ(xs[2], 1.0f);
    EXPECT_EQ(xs[3], 3.0f);
    EXPECT_NEAR(store.slot(0).p3.y, 0.25f, 1e-5f);
    EXPECT_EQ(waveSelectedKnots(store), (std::vector<int32_t>{1}));
    expectWaveCurveIntact(store);
    // The same drag goes on from the state at the press: left of 0 the knot is deleted.
    rig.drag({kWavePlotX - 30, kWavePlotY + 40});
    EXPECT_EQ(store.getNumSegments(0), 3);
    EXPECT_EQ(waveKnotXs(store), (std::vector<float>{0, 1, 3, 4}));
    rig.release({kWavePlotX - 30, kWavePlotY + 40});
    expectWaveCurveIntact(store);
}

TEST(SplineWaveEditor, KnotsDraggedRightPassTheirNeighboursOrLeaveBeyondTheEnd) {
    SplineEditorsRig rig;
    const SplineContainer& store = rig.wave->getSpline();
    rig.click(rig.waveAt(1, 0));
    rig.press(rig.waveAt(2, 0), kShift);
    rig.drag(rig.waveAt(3.5f, 0));
    // Knots 1 and 2 move to 2.5 and 3.5: knot 2 passes knot 3, knot 1 passes the old knot 2's place.
    EXPECT_EQ(store.getNumSegments(0), 4);
    const std::vector<float> xs = waveKnotXs(store);
    EXPECT_NEAR(xs[1], 2.5f, 1e-5f);
    EXPECT_EQ(xs[2], 3.0f);
    EXPECT_NEAR(xs[3], 3.5f, 1e-5f);
    expectWaveCurveIntact(store);
    rig.drag(rig.waveAt(5.5f, 0));
    // Beyond the curve's length both leave the curve.
    EXPECT_EQ(waveKnotXs(store), (std::vector<float>{0, 3, 4}));
    rig.release(rig.waveAt(5.5f, 0));
    expectWaveCurveIntact(store);
}

TEST(SplineWaveEditor, EndKnotsMoveVerticallyByTheOffsetOnceInEitherDirection) {
    for (const float dx : {-0.6f, 0.0f, 0.6f}) {
        SplineEditorsRig rig;
        SplineContainer& store = rig.wave->editSpline();
        AM_SplineWaveEdits::setKnotSelected(store, 0, 0, true);
        AM_SplineWaveEdits::setKnotSelected(store, 0, 4, true);
        rig.wave->moveSelected(dx, 0.3f);
        EXPECT_EQ(store.slot(0).p0, (vec2{0, 0.3f})) << dx;
        EXPECT_EQ(store.slot(3).p3, (vec2{4, 0.3f})) << dx;
        // Each end's handle followed it once.
        EXPECT_FLOAT_EQ(store.slot(0).p1.y, 1.0f) << dx;
        EXPECT_FLOAT_EQ(store.slot(3).p2.y, 1.0f) << dx;
        EXPECT_EQ(store.getNumSegments(0), 4);
    }
}

TEST(SplineWaveEditor, AFreeHandleIsDraggedWithinItsSegmentAndThePlot) {
    SplineEditorsRig rig;
    const SplineContainer& store = rig.wave->getSpline();
    // Segment 1's handles both lie at (1, 1); its second handle is hit last.
    rig.press(rig.waveAt(1, 1));
    ASSERT_EQ(rig.wave->getDragMode(), AM_SplineWaveEditor::kSecondHandle);
    EXPECT_EQ(rig.wave->getHitSegment(), 1);
    rig.drag(rig.waveAt(0.5f, 1.4f));
    EXPECT_EQ(store.slot(1).p2, (vec2{1, 1}));
    rig.drag(rig.waveAt(1.75f, 0.5f));
    EXPECT_NEAR(store.slot(1).p2.x, 1.75f, 1e-5f);
    EXPECT_NEAR(store.slot(1).p2.y, 0.5f, 1e-5f);
    rig.release(rig.waveAt(1.75f, 0.5f));
}

TEST(SplineWaveEditor, DeleteSelectedWithEveryKnotSelectedLeavesOneSegmentFromZeroToFour) {
    SplineEditorsRig rig;
    EXPECT_TRUE(rig.menuTexts().empty());
    rig.click(rig.waveAt(2, 0.5f), AM_ViewInput::kSecondary);
    EXPECT_TRUE(rig.menuTexts().empty());
    for (int32_t k = 0; k <= 4; ++k)
        rig.click(rig.waveAt(static_cast<float>(k), 0), kShift);
    LogCapture log;
    ASSERT_TRUE(rig.chooseFromMenu(rig.wave, rig.waveAt(2, 0.5f), "delete selected"));
    const SplineContainer& store = rig.wave->getSpline();
    EXPECT_EQ(waveKnotXs(store), (std::vector<float>{0, 4}));
    const std::string text = log.text();
    const std::size_t first = text.find("Trying to remove Point 0 of curve");
    const std::size_t last = text.find("Trying to remove last point...");
    const std::size_t end = text.find("Trying to remove end point from very last segment");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(first, last);
    EXPECT_LT(last, end);
}
