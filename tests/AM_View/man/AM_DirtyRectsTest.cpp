// The dirty-rectangle list, the device-pixel alignment of a paint rectangle and the exclusion strips.
#include "AM_View/man/AM_DirtyRects.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct R {
    float x, y, w, h;
};

bool same(const AM_Rect& a, const R& b) {
    return a.x == b.x && a.y == b.y && a.width == b.w && a.height == b.h;
}

std::vector<AM_Rect> recorded(const AM_DirtyRects& list) {
    std::vector<AM_Rect> out;
    // Slots with an area below 1 count as empty and are skipped. The others come out in slot
    // order, so the expected lists below depend on that order.
    for (int32_t i = 0; i < AM_DirtyRects::kSlots; ++i)
        if (list.slot(i).width * list.slot(i).height >= 1) out.push_back(list.slot(i));
    return out;
}

} // namespace

TEST(DirtyRects, InvalidationsMergeAsATable) {
    struct Case {
        const char* what;
        std::vector<R> added;
        std::vector<R> expected;
    };
    // The pair five apart covers 200 units and its union 250, a growth small enough to merge. The
    // rectangle at x -50 is moved to 0 with its width of 1200 intact, and only then cut to the
    // area's 1000.
    const Case cases[] = {
        {"the same rectangle twice is recorded once",
         {{10, 10, 20, 20}, {10, 10, 20, 20}},
         {{10, 10, 20, 20}}},
        {"a rectangle inside a recorded one changes nothing",
         {{0, 0, 100, 100}, {10, 10, 5, 5}},
         {{0, 0, 100, 100}}},
        {"one that holds a recorded one replaces it", {{10, 10, 5, 5}, {0, 0, 100, 100}}, {{0, 0, 100, 100}}},
        {"two 10 x 10 five apart become 25 x 10", {{0, 0, 10, 10}, {15, 0, 10, 10}}, {{0, 0, 25, 10}}},
        {"far apart ones stay apart",
         {{0, 0, 10, 10}, {500, 500, 10, 10}},
         {{0, 0, 10, 10}, {500, 500, 10, 10}}},
        {"left of the area keeps its width, then is cut at the right edge",
         {{-50, 0, 1200, 10}},
         {{0, 0, 1000, 10}}},
        {"thinner than a unit is dropped", {{10, 10, 0.5f, 100}}, {}},
    };
    for (const Case& c : cases) {
        AM_DirtyRects list;
        list.setArea({0, 0, 1000, 800});
        for (const R& r : c.added)
            list.add({r.x, r.y, r.w, r.h});
        const std::vector<AM_Rect> got = recorded(list);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(same(got[i], c.expected[i])) << c.what << " " << i;
    }
}

TEST(DirtyRects, ANinthFarRectangleJoinsTheOneThatGrowsLeast) {
    AM_DirtyRects list;
    list.setArea({0, 0, 2000, 2000});
    for (int i = 0; i < 8; ++i)
        list.add({float(i * 200), 0, 10, 10});
    ASSERT_EQ(list.count(), 8);
    // Too far for the allowance and more growth than its own area: with no slot free it joins the slot at
    // (1400, 0), which grows least.
    list.add({1400, 400, 10, 10});
    EXPECT_EQ(list.count(), 8);
    bool joined = false;
    for (const AM_Rect& r : recorded(list))
        joined = joined || same(r, {1400, 0, 10, 410});
    EXPECT_TRUE(joined);
}

TEST(DirtyRects, AClipCutsOrDropsInvalidations) {
    AM_DirtyRects list;
    list.setArea({0, 0, 1000, 800});
    list.setClip({100, 100, 50, 50});
    list.add({0, 0, 20, 20});
    EXPECT_EQ(list.count(), 0);
    // The rectangle runs from 90 to 110 and the clip starts at 100, so 10 x 10 is left of it.
    list.add({90, 90, 20, 20});
    ASSERT_EQ(list.count(), 1);
    EXPECT_TRUE(same(list.slot(0), {100, 100, 10, 10}));
}

TEST(DirtyRects, APassTakesEveryRectangleOnceAndEmptiesTheList) {
    AM_DirtyRects list;
    list.setArea({0, 0, 1000, 800});
    list.add({0, 0, 10, 10});
    list.add({500, 500, 10, 10});
    list.add({900, 700, 1, 1});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN position and a NaN height are both tried, as either would spoil the merging sums. Five
    // rectangles go in and three come out.
    list.add({nan, 700, 10, 10});
    list.add({700, 700, 10, nan});
    AM_Rect r;
    int taken = 0;
    while (list.takeNext(r))
        ++taken;
    EXPECT_EQ(taken, 3) << "a single pixel is painted too, what is not a number never";
    EXPECT_EQ(list.count(), 0);
}

TEST(DirtyRects, AtScaleOneAndAHalfAUnitSquarePaintsDevicePixels14To18) {
    // The square covers device pixels 15 to 16.5. Rounded outwards that is 15 to 17, and one more
    // pixel on each side gives 14 to 18.
    const AM_Rect aligned = alignToDevicePixels({10, 10, 1, 1}, 1.5f, {0, 0, 1200, 600});
    EXPECT_FLOAT_EQ(aligned.x * 1.5f, 14);
    EXPECT_FLOAT_EQ((aligned.x + aligned.width) * 1.5f, 18);
    EXPECT_FLOAT_EQ(aligned.y * 1.5f, 14);
    EXPECT_FLOAT_EQ((aligned.y + aligned.height) * 1.5f, 18);

    // The extra pixel would reach from -1 to 1201 here, so the result is cut back to the area.
    const AM_Rect corner = alignToDevicePixels({0, 0, 1200, 600}, 1, {0, 0, 1200, 600});
    EXPECT_TRUE(same(corner, {0, 0, 1200, 600})) << "never beyond the area nor below 0";
}

TEST(DirtyRects, AnExclusionInTheMiddleLeavesFourStrips) {
    AM_Rect strips[4];
    // The strips above and below take the full width, and those at the sides just the height of
    // the hole, so none overlap: 3000 + 6000 + 400 + 400 = 9800, the whole less the 200 of the
    // hole.
    ASSERT_EQ(exclusionStrips({0, 0, 100, 100}, {40, 30, 20, 10}, strips), 4);
    EXPECT_TRUE(same(strips[0], {0, 0, 100, 30}));
    EXPECT_TRUE(same(strips[1], {0, 40, 100, 60}));
    EXPECT_TRUE(same(strips[2], {0, 30, 40, 10}));
    EXPECT_TRUE(same(strips[3], {60, 30, 40, 10}));
    // This hole touches the left, right and bottom edges, and strips without any area are not
    // counted.
    EXPECT_EQ(exclusionStrips({0, 0, 100, 100}, {0, 50, 100, 50}, strips), 1) << "only the strip above";
}
