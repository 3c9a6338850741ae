// The spline wave store: the four-hump curve built from its template, knot removal that keeps the length
// (and its refusals), a full store, curves that do not exist, and the start knot's move.
#include <gtest/gtest.h>

#include <cstring>

#include "AM_View/splines/AM_SplineContainer.h"
#include "support/LogCapture.h"

namespace {

// The hump is one unit wide and starts and ends at y = 0, so copies placed end to end meet. Both
// inner handles lie at (0, 1), which makes it lean left: at t = 0.5 the point is x = 0.125, y =
// 0.75.
SplineSegment splineStoreHump() {
    SplineSegment hump;
    hump.setBezier({{{0, 0}, {0, 1}, {0, 1}, {1, 0}}});
    hump.flags = SplineSegment::kFree;
    return hump;
}

// The curve of four humps: knots at x = 0 .. 4, all at y = 0.
void buildSplineStoreHumps(SplineContainer& store) {
    // insertCurve brings the first segment, so three more insertions make four. The same template
    // is passed each time; the store places it at the curve's end, one unit further right.
    store.insertCurve(splineStoreHump());
    for (int32_t i = 0; i < 3; ++i)
        store.insertSegments(splineStoreHump());
}

// This compares raw bytes in every slot, including the unused ones, so a refused operation that
// touched even a free slot is noticed. It is stricter than comparing numbers: 0.0 and -0.0 would
// count as different.
bool splineStoresEqual(const SplineContainer& a, const SplineContainer& b) {
    for (int32_t i = 0; i < SplineContainer::kMaxSegments; ++i)
        if (std::memcmp(&a.slot(i), &b.slot(i), sizeof(SplineSegment)) != 0) return false;
    return true;
}

} // namespace

TEST(SplineContainer, AFreshStoreHoldsNoCurveAndReportsAbsentCurvesWithoutReadingOutsideIt) {
    SplineContainer store;
    EXPECT_EQ(store.segmentsUsed(), 0);
    EXPECT_TRUE(store.slot(0).isFreeMark());
    EXPECT_EQ(store.getCurveStart(0), -1);
    EXPECT_EQ(store.getNumSegments(0), 0);
    EXPECT_EQ(store.getCurveLength(0), 0.0f);
    buildSplineStoreHumps(store);
    // The capture starts after the store is filled. Only curve 0 exists then, so the indices 1 and
    // 3 are both absent.
    LogCapture log;
    EXPECT_EQ(store.getCurveStart(1), -1);
    EXPECT_EQ(store.getNumSegments(3), 0);
    EXPECT_FALSE(store.isSelected(1, 0, 1));
    EXPECT_TRUE(log.contains("SplineContainer::getCurve( 1 ) called, but wasn't found!"));
}

TEST(SplineContainer, TheTemplateInsertedFourTimesGivesFourSegmentsFromZeroToFour) {
    SplineContainer store;
    buildSplineStoreHumps(store);
    ASSERT_EQ(store.getNumSegments(0), 4);
    EXPECT_EQ(store.getCurveLength(0), 4.0f);
    EXPECT_EQ(store.segmentsUsed(), 4);
    // Segment i must run from x = i to i + 1, so each end knot coincides with the next start, and
    // only the last segment may carry the end mark. Exact comparison works because these small
    // whole numbers are exact in a float.
    for (int32_t i = 0; i < 4; ++i) {
        const SplineSegment& s = store.slot(i);
        EXPECT_EQ(s.p0.x, static_cast<float>(i));
        EXPECT_EQ(s.p3.x, static_cast<float>(i + 1));
        EXPECT_EQ(s.p0.y, 0.0f);
        EXPECT_EQ(s.p1.y, 1.0f);
        EXPECT_EQ(s.endsCurve(), i == 3);
    }
}

TEST(SplineContainer, RemovingAnInnerKnotJoinsItsSegmentsWithTheirOuterHandles) {
    SplineContainer store;
    buildSplineStoreHumps(store);
    // Knot 2 joins slots 1 and 2. The two handles that survive its removal are the first one of
    // slot 1 and the second one of slot 2. They are moved off the template's values so that a
    // handle rebuilt or taken from the wrong segment would show.
    store.slot(1).p1 = {1.2f, 0.9f};
    store.slot(2).p2 = {2.7f, 0.8f};
    ASSERT_TRUE(store.removePoint(0, 2));
    ASSERT_EQ(store.getNumSegments(0), 3);
    // The joined segment stays in slot 1 and spans 1 to 3, the width of both old ones, so the
    // curve's length remains 4 with one segment fewer.
    const SplineSegment& middle = store.slot(1);
    EXPECT_EQ(middle.p0.x, 1.0f);
    EXPECT_EQ(middle.p3.x, 3.0f);
    EXPECT_EQ(middle.p1, (vec2{1.2f, 0.9f}));
    EXPECT_EQ(middle.p2, (vec2{2.7f, 0.8f}));
    EXPECT_EQ(store.getCurveLength(0), 4.0f);
    EXPECT_EQ(store.segmentsUsed(), 3);
}

TEST(SplineContainer, EndKnotsOfAFixedLengthAreRefusedWithTheirLogLinesAndNothingChanges) {
    struct Case {
        int32_t segments;
        int32_t knot;
        const char* line;
    };
    // Four segments have the knots 0 to 4, so 4 is the end knot and 7 does not exist. With a
    // single segment both knots are refused with messages of their own, since removing either
    // would leave no curve.
    const Case cases[] = {{4, 0, "Trying to remove Point 0 of curve"},
                          {4, 4, "Trying to remove last Point of curve with fixed length"},
                          {1, 1, "Trying to remove end point from very last segment"},
                          {1, 0, "Trying to remove start point from very last segment"},
                          {4, 7, "which has no such point"}};
    for (const Case& c : cases) {
        SplineContainer store;
        store.insertCurve(splineStoreHump());
        for (int32_t i = 1; i < c.segments; ++i)
            store.insertSegments(splineStoreHump());
        // The copy is taken just before the attempt, so the comparison at the end covers the whole
        // store and not only the curve's segments.
        SplineContainer before;
        before.copyFrom(store);
        LogCapture log;
        EXPECT_FALSE(store.removePoint(0, c.knot)) << c.line;
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        EXPECT_TRUE(splineStoresEqual(store, before)) << c.line;
    }
}

TEST(SplineContainer, AnEndKnotOfAZeroWidthSegmentGoesAndTheCurveKeepsItsEnd) {
    SplineContainer store;
    buildSplineStoreHumps(store);
    // The last segment squeezed to no width: its end knot may go with it.
    store.slot(3).p0.x = 4;
    // Slot 2 must end where slot 3 now starts, or the curve would have a gap. It then spans 2 to
    // 4, and slot 3 spans 4 to 4.
    store.slot(2).p3.x = 4;
    LogCapture log;
    // The same knot is refused in the fixed-length case above. Here it can go because the segment
    // lost with it has no width: the length stays 4, and the end mark passes to slot 2.
    ASSERT_TRUE(store.removePoint(0, 4));
    EXPECT_TRUE(log.contains("Done trying to remove last point..."));
    EXPECT_EQ(store.getNumSegments(0), 3);
    EXPECT_TRUE(store.slot(2).endsCurve());
    EXPECT_EQ(store.getCurveLength(0), 4.0f);
}

TEST(SplineContainer, AFullStoreRefusesInsertionsWithItsLogLineAndKeepsItsLastCurve) {
    SplineContainer store;
    store.insertCurve(splineStoreHump());
    // ASSERT_TRUE leaves the test at the first refused insertion, so the loop cannot run forever
    // if the store stops growing early.
    while (store.segmentsUsed() < SplineContainer::kMaxSegments)
        ASSERT_TRUE(store.insertSegments(splineStoreHump()));
    EXPECT_EQ(store.getCurveLength(0), static_cast<float>(SplineContainer::kMaxSegments));
    SplineContainer before;
    before.copyFrom(store);
    LogCapture log;
    // Both ways of inserting are tried on the full store, and each must log under its own name and
    // leave every slot as it was.
    EXPECT_FALSE(store.insertSegments(splineStoreHump()));
    EXPECT_FALSE(store.insertCurve(splineStoreHump()));
    EXPECT_TRUE(log.contains("insertSegments: (inNumSegments + segmentsUsed()) > maxSegments"));
    EXPECT_TRUE(log.contains("insertCurve: (inNumSegments + segmentsUsed()) > maxSegments"));
    EXPECT_TRUE(splineStoresEqual(store, before));
    // A removal frees the last slot again, with the free mark.
    ASSERT_TRUE(store.removePoint(0, 5));
    EXPECT_EQ(store.segmentsUsed(), SplineContainer::kMaxSegments - 1);
    EXPECT_TRUE(store.insertSegments(splineStoreHump()));
}

TEST(SplineContainer, SetStartShiftsTheSegmentAndANewYInThirdsModeReturnsTheHandlesToTheChord) {
    SplineSegment s;
    s.setBezier({{{1, 0.2f}, {1.5f, 0.9f}, {2, 0.1f}, {4, 0.5f}}});
    s.flags = SplineSegment::kThirds;
    // Only x changes, from 1 to 2, so the segment moves by 1 as a whole: p1.x goes from 1.5 to 2.5
    // and p3.x from 4 to 5. The handles keep their shape although the thirds flag is set.
    s.setStart(2, 0.2f);
    EXPECT_EQ(s.p1, (vec2{2.5f, 0.9f}));
    EXPECT_EQ(s.p3, (vec2{5, 0.5f}));
    // Now y changes, so the handles go to the thirds of the chord from (2, 0.8) to (5, 0.5). Each
    // third is 1 in x and -0.1 in y, giving (3, 0.7) and (4, 0.6). The division rounds, hence the
    // tolerance.
    s.setStart(2, 0.8f);
    EXPECT_EQ(s.p0, (vec2{2, 0.8f}));
    EXPECT_NEAR(s.p1.x, 3, 1e-6f);
    EXPECT_NEAR(s.p1.y, 0.7f, 1e-6f);
    EXPECT_NEAR(s.p2.x, 4, 1e-6f);
    EXPECT_NEAR(s.p2.y, 0.6f, 1e-6f);
}
