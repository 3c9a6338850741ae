/*
 * Checks the curve and polyline functions against results that can be worked out by hand, and the
 * cubic solver and the clipping also against seeded random input. Bezier segments are bridged,
 * clipped and flattened into point lists in which kBreakMarker closes each connected run; other
 * tests thin polylines, outline them and look up the segments near a point. The helpers between
 * the tests build straight segments and measure distances on their own, so flattening and clipping
 * are judged by geometry and not by stored output. Several functions take a count that holds the
 * capacity on entry and the number of points on return.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "AM_View/draw/AM_CurveGeometry.h"
#include "support/LogCapture.h"

namespace {

TEST(AM_CurveGeometry, LineCrossings) {
    vec2 out;
    // The result is 1 for a crossing on the segments and 2 where only the extended lines meet: the
    // diagonal (0, 0)-(1, 1) reaches the other line at (2, 2), past its own end.
    EXPECT_EQ(vec2RayIntersect(out, {0, 0}, {2, 2}, {0, 2}, {2, 0}), 1);
    EXPECT_EQ(out, (vec2{1, 1}));
    EXPECT_EQ(vec2RayIntersect(out, {0, 0}, {1, 1}, {0, 4}, {4, 0}), 2) << "beyond the first segment";
    EXPECT_EQ(out, (vec2{2, 2}));
    EXPECT_EQ(vec2RayIntersect(out, {0, 0}, {1, 0}, {0, 1}, {1, 1}), 0) << "parallel";
    // The output is written even when 0 is returned: (2, 2) from the call before is replaced by
    // (0, 0).
    EXPECT_EQ(out, (vec2{0, 0}));
    EXPECT_EQ(vec2RayIntersect(out, {0, 0}, {2, 0}, {5, 0}, {9, 0}), 0) << "coincident";
    // For segments on one line the output is the middle of the first, (0 + 2) / 2 = 1, although
    // the two do not overlap.
    EXPECT_EQ(out, (vec2{1, 0}));
}

// Every root satisfies the cubic, and the count matches the roots the cubic was built from.
TEST(AM_CurveGeometry, SolveCubicFindsTheRootsItWasBuiltFrom) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-3, 3);
    for (int i = 0; i < 2000; ++i) {
        // The leading coefficient alternates between 1 and -2.5, so both signs are solved.
        const float r1 = value(random), r2 = value(random), r3 = value(random), a = i % 2 ? 1.0f : -2.5f;
        if (std::min({std::fabs(r1 - r2), std::fabs(r2 - r3), std::fabs(r1 - r3)}) < 0.05f)
            continue; // close roots are ill-conditioned in single precision
        // a (t - r1)(t - r2)(t - r3)
        const float b = -a * (r1 + r2 + r3), c = a * (r1 * r2 + r1 * r3 + r2 * r3), d = -a * r1 * r2 * r3;
        float roots[3];
        ASSERT_EQ(solveCubic(roots, a, b, c, d), 3) << r1 << " " << r2 << " " << r3;
        std::vector<float> found(roots, roots + 3), expected{r1, r2, r3};
        // The solver's order depends on the coefficients, so both lists are sorted before the
        // roots are compared in pairs.
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(found[k], expected[k], 2e-3) << r1 << " " << r2 << " " << r3;
    }
}

TEST(AM_CurveGeometry, SolveCubicSpecialCases) {
    float roots[3];
    // With a, b and c all 0 nothing depends on t, and 5 = 0 has no solution. The next call is
    // linear, 2t - 3 = 0, and the one after it quadratic, so a leading zero must never be divided
    // by.
    EXPECT_EQ(solveCubic(roots, 0, 0, 0, 5), 0);
    ASSERT_EQ(solveCubic(roots, 0, 0, 2, -3), 1);
    EXPECT_FLOAT_EQ(roots[0], 1.5f);
    ASSERT_EQ(solveCubic(roots, 0, 1, -3, 2), 2); // (t - 1)(t - 2), the larger root first for b > 0
    EXPECT_FLOAT_EQ(roots[0], 2);
    EXPECT_FLOAT_EQ(roots[1], 1);
    EXPECT_EQ(solveCubic(roots, 0, 1, 0, 1), 0);
    ASSERT_EQ(solveCubic(roots, 1, 0, 0, -8), 1);
    EXPECT_NEAR(roots[0], 2, 1e-5);
    ASSERT_EQ(solveCubic(roots, 1, 0, 1, 0), 1) << "t^3 + t: one real root";
    EXPECT_NEAR(roots[0], 0, 1e-6);
    // The triple root is reported twice, so a count of 2 does not promise two different values.
    ASSERT_EQ(solveCubic(roots, 1, -3, 3, -1), 2) << "(t - 1)^3: the discriminant is exactly 0";
    EXPECT_NEAR(roots[0], 1, 1e-6);
    EXPECT_NEAR(roots[1], 1, 1e-6);
}

TEST(AM_CurveGeometry, TriangleContainsForBothWindings) {
    vec2 a{0, 0}, b{10, 0}, c{0, 10};
    const triangle clockwise(&a, &b, &c), counter(&a, &c, &b);
    for (const triangle* t : {&clockwise, &counter}) {
        EXPECT_TRUE(t->contains(2, 2));
        // The long side is x + y = 10; (8, 8) gives 16 and lies beyond it, though it is inside the
        // triangle's bounding box.
        EXPECT_FALSE(t->contains(8, 8));
        EXPECT_FALSE(t->contains(-1, 2));
        EXPECT_EQ(t->getNumVertices(), 3);
    }
    // The addresses are compared, not the values: a triangle refers to the caller's points, which
    // must outlive it.
    EXPECT_EQ(clockwise.getVertices()[1], &b);
}

// A straight cubic with its controls at one and two thirds of the way, so that the position is
// linear in t: halfway in t is halfway along the line.
BezierSegment line(vec2 from, vec2 to) {
    const vec2 d{(to.x - from.x) / 3, (to.y - from.y) / 3};
    return BezierSegment{{from, {from.x + d.x, from.y + d.y}, {to.x - d.x, to.y - d.y}, to}};
}

TEST(AM_CurveGeometry, BridgingJoinsGapsWithStraightSegments) {
    std::vector<BezierSegment> path{line({0, 0}, {3, 0}), line({6, 0}, {9, 0}), line({9, 0}, {9, 9})};
    // Only the gap from (3, 0) to (6, 0) is filled, by a new segment at index 1 with its controls
    // at thirds, (4, 0) and (5, 0). The second and third segments already meet at (9, 0), so three
    // segments become four.
    bridgeBezierGaps(path);
    ASSERT_EQ(path.size(), 4u);
    const BezierSegment& bridge = path[1];
    EXPECT_EQ(bridge.p[0], (vec2{3, 0}));
    EXPECT_EQ(bridge.p[1], (vec2{4, 0}));
    EXPECT_EQ(bridge.p[2], (vec2{5, 0}));
    EXPECT_EQ(bridge.p[3], (vec2{6, 0}));
    // A single segment has no neighbour to be joined to, and its end is not bridged back to its
    // start.
    std::vector<BezierSegment> single{line({0, 0}, {1, 1})};
    bridgeBezierGaps(single);
    EXPECT_EQ(single.size(), 1u);
}

// The distance of p from the segment a-b.
float distanceToSegment(vec2 p, vec2 a, vec2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    // The projection of p on the line, held to 0..1 so that a point past either end is measured to
    // that end. The points a and b must differ, since their squared distance is the divisor.
    const float t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The point of segment `s` at parameter t.
vec2 curvePoint(const BezierSegment& s, float t) {
    const float u = 1 - t;
    // The Bernstein weights, which sum to 1; t = 0 gives p[0] and t = 1 gives p[3].
    const float w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
    vec2 p{};
    for (int i = 0; i < 4; ++i) {
        p.x += s.p[i].x * w[i];
        p.y += s.p[i].y * w[i];
    }
    return p;
}

// The largest distance of the curve, sampled finely, from the chords of its own run of points.
float worstChordDistance(const BezierSegment& s, const vec2* points, int32_t count) {
    float worst = 0;
    for (int i = 0; i <= 400; ++i) {
        const vec2 onCurve = curvePoint(s, static_cast<float>(i) / 400);
        // Each of the 401 samples keeps its nearest chord, and the worst of these is returned.
        // With fewer than two points there is no chord, and the result stays at 1e9, which fails
        // any sensible tolerance.
        float nearest = 1e9f;
        for (int32_t k = 0; k + 1 < count; ++k)
            nearest = std::min(nearest, distanceToSegment(onCurve, points[k], points[k + 1]));
        worst = std::max(worst, nearest);
    }
    return worst;
}

// Each segment gets as few chords as its shape allows within the tolerance, from its ends up to the most.
TEST(AM_CurveGeometry, FlatteningFollowsTheCurveWithinTheTolerance) {
    struct Case {
        const char* what;
        BezierSegment segment;
        float tolerance;
        // Points are counted with both ends and without the marker, so n chords have n + 1 points
        // and a straight line has 2.
        int32_t leastPoints, mostPoints;
    };
    const Case cases[] = {
        {"a straight line is its chord", line({0, 0}, {300, 40}), 0.1f, 2, 2},
        {"a straight bridge with its controls at the ends", {{{5, 5}, {5, 5}, {90, 5}, {90, 5}}}, 0.1f, 2, 2},
        {"a small arc takes few chords", {{{0, 0}, {0, 2}, {2, 4}, {4, 4}}}, 0.1f, 3, 6},
        {"a large arc takes more", {{{0, 0}, {0, 50}, {50, 100}, {100, 100}}}, 0.1f, 12, 32},
        {"a coarser tolerance takes fewer", {{{0, 0}, {0, 50}, {50, 100}, {100, 100}}}, 1.0f, 4, 11},
        {"a huge arc stops at the most", {{{0, 0}, {0, 5e4f}, {5e4f, 1e5f}, {1e5f, 1e5f}}}, 0.1f, 32, 32},
        {"no tolerance takes the most", {{{0, 0}, {0, 2}, {2, 4}, {4, 4}}}, 0, 32, 32},
    };
    for (const Case& c : cases) {
        std::vector<vec2> polyline;
        flattenBezierPath(polyline, {c.segment}, c.tolerance);
        // The shortest valid result is two ends and the marker; the indexing below relies on it.
        ASSERT_GE(polyline.size(), 3u) << c.what;
        const auto points = static_cast<int32_t>(polyline.size()) - 1;
        EXPECT_EQ(polyline.back(), kBreakMarker) << c.what;
        EXPECT_EQ(polyline[0], c.segment.p[0]) << c.what;
        EXPECT_EQ(polyline[static_cast<size_t>(points) - 1], c.segment.p[3]) << c.what;
        EXPECT_GE(points, c.leastPoints) << c.what;
        EXPECT_LE(points, c.mostPoints) << c.what;
        // A curve that has used up the chord limit may miss its tolerance, so the distance is
        // checked only below the limit. The marker is left out of the count, or it would be taken
        // for the end of a chord.
        if (c.tolerance > 0 && points < kMaxFlatteningChords + 1) {
            EXPECT_LE(worstChordDistance(c.segment, polyline.data(), points), c.tolerance) << c.what;
        }
    }
}

TEST(AM_CurveGeometry, FlatteningMarksGaps) {
    const BezierSegment arc{{{0, 0}, {0, 50}, {50, 100}, {100, 100}}};
    std::vector<BezierSegment> path{arc, line({100, 100}, {150, 100}), line({200, 0}, {300, 0})};
    std::vector<vec2> polyline;
    flattenBezierPath(polyline, path, 0.25f);
    const auto marker = std::find(polyline.begin(), polyline.end(), kBreakMarker);
    ASSERT_NE(marker, polyline.end());
    // The touching line goes on from the arc's end without a marker; the third segment starts after one.
    EXPECT_EQ(*(marker - 1), (vec2{150, 100}));
    // The shared point is there twice, once as the arc's end and once as the line's start, so
    // users of a flattened path must cope with repeated points.
    EXPECT_EQ(*(marker - 2), (vec2{100, 100}));
    EXPECT_EQ(*(marker - 3), (vec2{100, 100}));
    EXPECT_EQ(std::vector<vec2>(marker + 1, polyline.end()),
              (std::vector<vec2>{{200, 0}, {300, 0}, kBreakMarker}));
    // A path without segments still gives one marker, so the list is never empty.
    std::vector<vec2> empty;
    flattenBezierPath(empty, {}, 0.25f);
    EXPECT_EQ(empty, std::vector<vec2>{kBreakMarker});
}

// The square (0, 0)-(100, 100) as a clip ring whose inside is where every edge distance is <= 0.
const vec2 kSquare[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};

// How far p lies outside the square (0 inside).
float outsideBy(vec2 p) {
    // The larger overshoot of the two axes, not the straight distance: (110, 120) gives 20.
    return std::max({0.0f, -p.x, p.x - 100, -p.y, p.y - 100});
}

TEST(AM_CurveGeometry, ClippingKeepsOnlyTheInsidePart) {
    std::vector<BezierSegment> outside{line({150, 10}, {180, 90})};
    clipBezierPath(outside, kSquare, 4);
    EXPECT_TRUE(outside.empty());

    // The line leaves the square at x = 100, halfway along. The cut end is computed and compared
    // with a tolerance; the end that was inside must stay exactly as it was.
    std::vector<BezierSegment> crossing{line({50, 50}, {150, 50})};
    clipBezierPath(crossing, kSquare, 4);
    ASSERT_EQ(crossing.size(), 1u);
    EXPECT_NEAR(crossing[0].p[3].x, 100, 0.01f);
    EXPECT_EQ(crossing[0].p[0], (vec2{50, 50}));

    // The first line has x = -50 + 200t, so it is cut at t = 0.25 and t = 0.75. The second lies
    // wholly outside and is dropped, the third wholly inside and is kept, which leaves two.
    std::vector<BezierSegment> through{line({-50, 50}, {150, 50}), line({150, 50}, {150, 60}),
                                       line({20, 20}, {30, 30})};
    clipBezierPath(through, kSquare, 4);
    ASSERT_EQ(through.size(), 2u);
    EXPECT_NEAR(through[0].p[0].x, 0, 0.01f);
    EXPECT_NEAR(through[0].p[3].x, 100, 0.01f);
    EXPECT_EQ(through[1].p[3], (vec2{30, 30}));
}

TEST(AM_CurveGeometry, ClippedCurvesStayInside) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-80, 180);
    for (int i = 0; i < 300; ++i) {
        std::vector<BezierSegment> path;
        vec2 at{coordinate(random), coordinate(random)};
        for (int s = 0; s < 4; ++s) {
            BezierSegment seg{{at,
                               {coordinate(random), coordinate(random)},
                               {coordinate(random), coordinate(random)},
                               {coordinate(random), coordinate(random)}}};
            // Each segment starts where the one before ended, so the input has no gaps of its own.
            at = seg.p[3];
            path.push_back(seg);
        }
        clipBezierPath(path, kSquare, 4);
        std::vector<vec2> polyline;
        flattenBezierPath(polyline, path, 0.25f);
        float worst = 0;
        for (const vec2& p : polyline)
            if (!(p == kBreakMarker)) worst = std::max(worst, outsideBy(p));
        // A crossing whose distance changes by less than a pixel per unit of t counts as a touch and is
        // passed over, so a curve grazing an edge may keep a bulge of a few pixels; whole loops outside
        // (a piece starting on an edge and returning only at its end) must go.
        EXPECT_LE(worst, 5.0f) << "path " << i;
    }
}

TEST(AM_CurveGeometry, OptimizePath) {
    std::vector<vec2> twoEqual{{1, 1}, {1, 1}};
    // Two equal points shrink to one, so a caller cannot count on getting a line back.
    EXPECT_EQ(optimizePath(twoEqual.data(), 2, 0.3f, 0.005f), 1);
    std::vector<vec2> two{{1, 1}, {2, 1}};
    EXPECT_EQ(optimizePath(two.data(), 2, 0.3f, 0.005f), 2);

    std::vector<vec2> straight;
    for (int i = 0; i <= 50; ++i)
        straight.push_back({i * 2.0f, i * 1.0f});
    // The points are thinned in place and the new count returned: of 51 points on one line only
    // the two ends remain, moved to the front.
    ASSERT_EQ(optimizePath(straight.data(), 51, 0.3f, 0.005f), 2);
    EXPECT_EQ(straight[0], (vec2{0, 0}));
    EXPECT_EQ(straight[1], (vec2{100, 50}));

    // A corner stays; points closer than the minimum distance go; an out-and-back spike goes.
    std::vector<vec2> corner{{0, 0},   {5, 0},   {10, 0},  {10, 0.1f}, {10, 5},
                             {10, 10}, {12, 10}, {10, 10}, {10, 20}};
    // Here (5, 0) and (10, 5) go because they lie on straight runs, and (10, 0.1) because it is
    // nearer than 0.3 to (10, 0). The trip to (12, 10) and back collapses into the corner (10,
    // 10).
    const int32_t count = optimizePath(corner.data(), static_cast<int32_t>(corner.size()), 0.3f, 0.005f);
    // What lies behind the returned count is left over and must be cut off before comparing.
    corner.resize(static_cast<size_t>(count));
    EXPECT_EQ(corner, (std::vector<vec2>{{0, 0}, {10, 0}, {10, 10}, {10, 20}}));

    LogCapture log;
    std::vector<vec2> withNaN{{0, 0}, {std::nanf(""), 1}, {5, 5}};
    // The message names the index of the bad point; the result for such input is not checked.
    optimizePath(withNaN.data(), 3, 0.3f, 0.005f);
    EXPECT_TRUE(log.contains("optimizePath 1 is NaN"));
}

TEST(AM_CurveGeometry, StrokeOutlineOfAnOpenPolyline) {
    const vec2 points[] = {{0, 0}, {10, 0}, {10, 10}};
    // On entry the capacity of the outline, on return the number of its points. The width passed
    // is the offset to each side, so 1 gives a stroke 2 wide.
    int32_t count = kStrokeOutlineCapacity;
    const vec2* outline = polylineStrokeOutline(points, 3, 1, count);
    // Left side (normal (-dy, dx) = (0, 1) on the first segment): start, mitre, end; then back on the right.
    const std::vector<vec2> expected{{0, 1}, {9, 1}, {9, 10}, {11, 10}, {11, -1}, {0, -1}};
    ASSERT_EQ(count, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(outline[i].x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(outline[i].y, expected[i].y, 1e-5) << i;
    }
    // The outline needs 6 points, two for each point of the line, and 4 are allowed.
    int32_t tooSmall = 4;
    polylineStrokeOutline(points, 3, 1, tooSmall);
    EXPECT_EQ(tooSmall, 0) << "an outline that does not fit gives no points";
}

TEST(AM_CurveGeometry, StrokeOutlineOfAClosedPolylineIsTwoRings) {
    const vec2 square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    int32_t count = kStrokeOutlineCapacity;
    const vec2* outline = polylineStrokeOutline(square, 5, 1, count);
    // The last point equals the first, which makes the line closed. Each ring has 4 corners and
    // repeats its first point, and a marker parts them: indices 0-4, 5 and 6-10.
    ASSERT_EQ(count, 4 + 1 + 1 + 4 + 1);
    EXPECT_EQ(outline[4], outline[0]);
    EXPECT_EQ(outline[5], kBreakMarker);
    EXPECT_EQ(outline[10], outline[6]);
    // The centre is (5, 5) and the square's sides lie 5 from it, so an offset of 1 puts the rings'
    // corners at 4 and 6. The left side comes first, and for this winding it is the inner one.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::fabs(outline[i].x - 5) == 4 && std::fabs(outline[i].y - 5) == 4)
            << "inner ring " << i;
        EXPECT_TRUE(std::fabs(outline[6 + i].x - 5) == 6 && std::fabs(outline[6 + i].y - 5) == 6)
            << "outer " << i;
    }
}

TEST(AM_CurveGeometry, StrokeOutlineBevelsSharpTurns) {
    LogCapture log;
    // The line turns by about 174 degrees, where a mitre would stick out some 20 units from the
    // corner.
    const vec2 hairpin[] = {{0, 0}, {10, 0}, {0, 1}};
    int32_t count = kStrokeOutlineCapacity;
    polylineStrokeOutline(hairpin, 3, 1, count);
    EXPECT_GE(count, 2 + 3 + 2) << "a turn beyond 120 degrees adds three points on one side";
    const vec2 close[] = {{0, 0}, {0.05f, 0}, {10, 0}};
    count = kStrokeOutlineCapacity;
    polylineStrokeOutline(close, 3, 1, count);
    EXPECT_TRUE(log.contains("pretty close points"));
    // The points 0.05 apart count as one, so two points remain with two outline points each.
    EXPECT_EQ(count, 4);
}

TEST(AM_CurveGeometry, CableOutline) {
    const vec2 points[] = {{0, 0}, {10, 0}, {20, 0}};
    vec2 out[12];
    int32_t count = 12;
    outlinePolyline(points, 3, 2, out, count);
    // Two sides of three points, and at each end a cap of three: the tip at distance 2 and a point
    // at 45 degrees on either side of it, where d is about 1.41.
    ASSERT_EQ(count, 12);
    const float d = 2 / std::sqrt(2.0f);
    const vec2 expected[] = {{-2, 0}, {-d, d},      {0, 2},   {10, 2},  {20, 2}, {20 + d, d},
                             {22, 0}, {20 + d, -d}, {20, -2}, {10, -2}, {0, -2}, {-d, -d}};
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(out[i].x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(out[i].y, expected[i].y, 1e-5) << i;
    }
    LogCapture log;
    // One short of the 12 needed: the result is empty and not a truncated outline.
    count = 11;
    outlinePolyline(points, 3, 2, out, count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(log.contains("too many points in outline path!"));
}

TEST(AM_CurveGeometry, NearestPathSegments) {
    const vec2 path[] = {{0, 0}, {10, 0}, {20, 0}};
    vec2 out[4];
    int32_t segments = -1;
    nearestPathSegments({1, 1}, path, 3, out, segments);
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(out[0], path[0]);
    EXPECT_EQ(out[1], path[1]);
    nearestPathSegments({19, 1}, path, 3, out, segments);
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(out[0], path[2]);
    EXPECT_EQ(out[1], path[1]);
    // The nearest point decides, not the nearest segment: (11, 1) lies beside the second segment,
    // but (10, 0) is its nearest point, so both segments that meet there are returned. Each takes
    // two entries of out, with the shared point second.
    nearestPathSegments({11, 1}, path, 3, out, segments);
    EXPECT_EQ(segments, 2);
    EXPECT_EQ(out[0], path[0]);
    EXPECT_EQ(out[2], path[2]);
    EXPECT_EQ(out[3], path[1]);
    LogCapture log;
    nearestPathSegments({0, 0}, path, 0, out, segments);
    EXPECT_EQ(segments, 0);
    EXPECT_TRUE(log.contains("numberOfPointsInPath = 0?") && log.contains("no points in path found!"));
    nearestPathSegments({0, 0}, nullptr, 3, out, segments);
    EXPECT_TRUE(log.contains("NULL? Why would you do that?!"));
    // Even a lone point counts as one segment, and it is found in the second entry.
    nearestPathSegments({5, 5}, path, 1, out, segments);
    EXPECT_EQ(segments, 1) << "a lone point never reads past the path";
    EXPECT_EQ(out[1], path[0]);
}

} // namespace
