// The unordered spline point list: insertion before the last point, a full list, moves that keep the ends'
// x, neighbours in x order and the removal of selected inner points.
#include <gtest/gtest.h>

#include "AM_View/splines/AM_SplinePointList.h"

namespace {

// The id and the first and last marks are left alone here, because the list assigns them when
// points are added.
SplinePoint pointListAt(float x, float y, bool selected = false) {
    SplinePoint p;
    p.x = x;
    p.y = y;
    p.selected = selected ? 1 : 0;
    return p;
}

} // namespace

TEST(SplinePointList, ANewPointGoesBeforeTheLastUnlessItLiesFurtherRight) {
    SplinePointList list;
    list.addPoint(pointListAt(0, 0));
    EXPECT_EQ(list.point(0).isFirst, 1);
    list.addPoint(pointListAt(1, 0));
    // 0.5 lies left of the last point at 1, so it takes index 1 and pushes that point to index 2.
    // The ids are renumbered to match the new positions, and the last mark stays with the point at
    // 1.
    list.addPoint(pointListAt(0.5f, 1));
    ASSERT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.point(1).x, 0.5f);
    EXPECT_EQ(list.point(1).id, 1);
    EXPECT_EQ(list.point(2).x, 1.0f);
    EXPECT_EQ(list.point(2).id, 2);
    EXPECT_EQ(list.point(2).isLast, 1);
    EXPECT_EQ(list.point(1).isLast, 0);
    // 2 lies right of the last point, so this one is appended and takes over the last mark.
    list.addPoint(pointListAt(2, 0));
    EXPECT_EQ(list.point(3).isLast, 1);
    EXPECT_EQ(list.point(2).isLast, 0);
    EXPECT_EQ(list.extent(), 2.0f);
}

TEST(SplinePointList, A257thPointIsIgnored) {
    SplinePointList list;
    for (int32_t i = 0; i < SplinePointList::kMaxPoints; ++i)
        list.addPoint(pointListAt(static_cast<float>(i), 0));
    SplinePointList before;
    before.copyFrom(list);
    // If it were accepted, this point would go in before the last one. Comparing the x of all
    // points therefore catches a shifted list as well as an overwritten entry.
    list.addPoint(pointListAt(0.5f, 1));
    ASSERT_EQ(list.getCount(), SplinePointList::kMaxPoints);
    for (int32_t i = 0; i < SplinePointList::kMaxPoints; ++i)
        EXPECT_EQ(list.point(i).x, before.point(i).x);
}

TEST(SplinePointList, MovingEveryPointRightMovesOnlyTheInnerOneAndStopsItAtTheLast) {
    struct Case {
        float dx;
        float innerX;
    };
    // The inner point starts at 0.5. Moving it by 0.2 gives 0.7; by 0.7 it would reach 1.2 and
    // stops at 1; by -0.9 it would reach -0.4 and stops at 0.
    for (const Case c : {Case{0.2f, 0.7f}, Case{0.7f, 1.0f}, Case{-0.9f, 0.0f}}) {
        SplinePointList list;
        list.addPoint(pointListAt(0, 0, true));
        list.addPoint(pointListAt(1, 0, true));
        // Added third but left of the last point, this one ends up at index 1, between the two
        // ends.
        list.addPoint(pointListAt(0.5f, 0.5f, true));
        EXPECT_EQ(list.moveSelected(c.dx, 0.75f), 2);
        EXPECT_EQ(list.point(0).x, 0.0f) << c.dx;
        EXPECT_EQ(list.point(2).x, 1.0f) << c.dx;
        EXPECT_FLOAT_EQ(list.point(1).x, c.innerX) << c.dx;
        // In y the ends move too: they go from 0 to 0.75, while the inner point would reach 0.5 +
        // 0.75 = 1.25 and is held at 1.
        EXPECT_EQ(list.point(1).y, 1.0f) << c.dx;
        EXPECT_EQ(list.point(0).y, 0.75f) << c.dx;
    }
}

TEST(SplinePointList, NeighboursFollowXOrderWhateverTheListOrder) {
    SplinePointList list;
    // The first two values become the ends, and each later one is inserted before the point at 1,
    // so the inner points keep the order in which they were added, not x order.
    for (const float x : {0.0f, 1.0f, 0.6f, 0.2f, 0.6f})
        list.addPoint(pointListAt(x, 0));
    // The list is 0, 0.6, 0.2, 0.6, 1 (ids 0 .. 4).
    EXPECT_EQ(list.leftNeighbour(0), 0);
    // In x order the ids run 0, 2, 1, 3, 4. The leftmost point has nothing to its left and is
    // given as its own left neighbour.
    EXPECT_EQ(list.rightNeighbour(0), 2);
    EXPECT_EQ(list.rightNeighbour(2), 1);
    EXPECT_EQ(list.leftNeighbour(1), 2);
    // Two points at one x are joined in list order.
    EXPECT_EQ(list.rightNeighbour(1), 3);
    EXPECT_EQ(list.leftNeighbour(3), 1);
    EXPECT_EQ(list.rightNeighbour(3), 4);
    EXPECT_EQ(list.leftNeighbour(4), 3);
}

TEST(SplinePointList, RemovingSelectedInnerPointsKeepsTheEndsAndRenumbers) {
    SplinePointList list;
    list.addPoint(pointListAt(0, 0, true));
    list.addPoint(pointListAt(1, 0, true));
    // With the insertions before the end, the list is 0, 0.3, 0.5, 0.7, 1, and all but 0.5 are
    // selected.
    list.addPoint(pointListAt(0.3f, 0, true));
    list.addPoint(pointListAt(0.5f, 0, false));
    list.addPoint(pointListAt(0.7f, 0, true));
    // Four points are selected, but the two ends are exempt, so only 0.3 and 0.7 go. The ids must
    // then run from 0 without gaps, and the point at 1 must still be marked as the last.
    EXPECT_EQ(list.removeSelectedInner(), 2);
    ASSERT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.point(0).x, 0.0f);
    EXPECT_EQ(list.point(1).x, 0.5f);
    EXPECT_EQ(list.point(2).x, 1.0f);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.point(i).id, i);
    EXPECT_EQ(list.point(2).isLast, 1);
}
