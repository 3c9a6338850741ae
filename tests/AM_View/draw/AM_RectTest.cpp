/*
 * Checks the rectangle arithmetic on small literal cases: rounding outwards, alignment to a
 * reference, bounding boxes, handle hits and the hexagonal outline. Methods that write into a
 * rectangle or a list are given one with known contents, so the tests also show when it must stay
 * untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AM_View/draw/AM_Rect.h"

namespace {

TEST(AM_Rect, WholePixelsCoverTheRectangle) {
    AM_Rect out;
    AM_Rect{1.5f, 2.2f, 3.0f, 1.0f}.toWholePixels(out);
    EXPECT_EQ(out, (AM_Rect{1, 2, 4, 2}));
    // The edges are rounded, not the size: -0.5 goes down to -1 and the right edge 0.5 up to 1,
    // giving a width of 2. Truncation would have put the left edge at 0.
    AM_Rect{-0.5f, 3, 1, 2}.toWholePixels(out);
    EXPECT_EQ(out, (AM_Rect{-1, 3, 2, 2}));
}

// A code is horizontal * 6 + vertical. In either part 0 keeps the position, 1 places the rectangle
// just before the reference, 2 at its start, 3 in its centre, 4 at its end and 5 just after it. So
// 21 = 3 * 6 + 3 gives ((100 - 10) / 2, (50 - 10) / 2) = (45, 20).
TEST(AM_Rect, AlignmentCodes) {
    const AM_Rect reference{0, 0, 100, 50};
    struct Case {
        int32_t code;
        float x, y;
    };
    // A 10 x 10 rectangle starting at (7, 8).
    const Case cases[] = {
        {0, 7, 8},           {21, 45, 20},        {17, 0, 50},       {1 * 6 + 1, -10, -10},
        {4 * 6 + 4, 90, 40}, {5 * 6 + 0, 100, 8}, {0 * 6 + 2, 7, 0},
    };
    for (const Case& c : cases) {
        AM_Rect r{7, 8, 10, 10};
        r.alignTo(reference, c.code);
        EXPECT_EQ(r, (AM_Rect{c.x, c.y, 10, 10})) << c.code;
    }
}

TEST(AM_Rect, BoundingBoxLeavesOutBreakMarkers) {
    const vec2 points[] = {{5, 5}, {1, 9}, kBreakMarker, {20, 3}};
    AM_Rect r{1, 1, 1, 1};
    r.setFromPoints(points, 4);
    EXPECT_EQ(r, (AM_Rect{1, 3, 19, 6}));
    r.setFromPoints(points, 1);
    EXPECT_EQ(r, (AM_Rect{1, 3, 19, 6})) << "fewer than two points change nothing";
    r.setFromPoints(nullptr, 4);
    EXPECT_EQ(r, (AM_Rect{1, 3, 19, 6}));
}

TEST(AM_Rect, HandleHitTest) {
    const AM_Rect r{0, 0, 100, 40};
    struct Case {
        vec2 p;
        ResizeHandle expected;
    };
    // Handles sit at the corners and the middles of the sides: (50, 0) hits the top, but (30, 2)
    // hits nothing. The border itself counts, one pixel beyond does not.
    const Case cases[] = {
        {{50, 38}, ResizeHandle::bottom},       {{1, 1}, ResizeHandle::topLeft},
        {{50, 20}, ResizeHandle::none},         {{99, 20}, ResizeHandle::right},
        {{0, 20}, ResizeHandle::left},          {{50, 0}, ResizeHandle::top},
        {{100, 0}, ResizeHandle::topRight},     {{0, 40}, ResizeHandle::bottomLeft},
        {{100, 40}, ResizeHandle::bottomRight}, {{30, 2}, ResizeHandle::none},
        {{101, 20}, ResizeHandle::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.hitTestHandles(c.p), c.expected) << c.p.x << ", " << c.p.y;
    // 14 x 14 uses 5-pixel handles, so (6, 6) lies in its inner area; on 15 x 15 the 7-pixel left band
    // and the vertical middle reach it.
    EXPECT_EQ((AM_Rect{0, 0, 14, 14}).hitTestHandles({6, 6}), ResizeHandle::none);
    EXPECT_EQ((AM_Rect{0, 0, 15, 15}).hitTestHandles({6, 6}), ResizeHandle::left);
}

TEST(AM_Rect, HexagonalRectangle) {
    std::vector<vec2> list;
    EXPECT_EQ(hexaRectPolygon(list, {0, 0, 200, 40}, 0), 0);
    EXPECT_TRUE(list.empty());

    EXPECT_EQ(hexaRectPolygon(list, {0, 0, 202, 42}, 50), 6);
    ASSERT_EQ(list.size(), 6u);
    // Inner rectangle (1, 1, 200, 40), cut 100: TL (101, 1); the tip lies 20 / tan 60 to the left at y 21.
    EXPECT_NEAR(list[0].x, 101, 1e-4);
    EXPECT_NEAR(list[1].x, 101 - 20 / std::sqrt(3.0f), 1e-3);
    EXPECT_NEAR(list[1].y, 21, 1e-3);
    EXPECT_NEAR(list[4].x, 2 * 1 + 200 - list[1].x, 1e-3) << "the right tip mirrors the left";

    list.clear();
    // The inner rectangle is 20 x 200 and the cut 0.2. A full slope would need 100 / tan 60, about
    // 57.7, so it meets the side after 0.2 * tan 60 = 0.35 and two more points appear.
    EXPECT_EQ(hexaRectPolygon(list, {0, 0, 22, 202}, 1), 8);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_NEAR(list[0].x, 1, 1e-4) << "the cut edges end on the left side";
    EXPECT_NEAR(list[5].x, 21, 1e-4) << "and on the right side";
    EXPECT_NEAR(list[0].y, 1 + 0.2f * std::sqrt(3.0f), 1e-3);
}

} // namespace
