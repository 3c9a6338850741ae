// The Bezier segment helpers: de Casteljau splitting, solving for x (exact ends, the linear estimate, a
// flat spot, random segments against bisection) and handle normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/splines/AM_SplineBezier.h"

namespace {

void expectBezierPoints(const BezierSegment& s, std::initializer_list<vec2> expected) {
    int32_t i = 0;
    for (const vec2 p : expected) {
        EXPECT_NEAR(s.p[i].x, p.x, 1e-6f) << "point " << i;
        EXPECT_NEAR(s.p[i].y, p.y, 1e-6f) << "point " << i;
        ++i;
    }
}

// The naive reference: bisection on a segment whose x rises from x0 to x3.
float bezierReferenceT(const BezierSegment& s, float x) {
    float low = 0;
    float high = 1;
    for (int32_t i = 0; i < 60; ++i) {
        const float mid = 0.5f * (low + high);
        (bezierPointAt(s, mid).x < x ? low : high) = mid;
    }
    return 0.5f * (low + high);
}

} // namespace

TEST(BezierSegment, SplittingAtOneHalfGivesTheDeCasteljauHalvesMeetingOnTheCurve) {
    const BezierSegment s{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    BezierSegment left;
    BezierSegment right;
    splitBezierSegment(s, 0.5f, left, right);
    expectBezierPoints(left, {{0, 0}, {0, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.75f}});
    expectBezierPoints(right, {{0.5f, 0.75f}, {0.75f, 0.75f}, {1, 0.5f}, {1, 0}});
    // Each half traces its part of the curve.
    for (const float u : {0.2f, 0.6f}) {
        EXPECT_NEAR(bezierPointAt(left, u).y, bezierPointAt(s, u / 2).y, 1e-5f);
        EXPECT_NEAR(bezierPointAt(right, u).x, bezierPointAt(s, 0.5f + u / 2).x, 1e-5f);
    }
}

TEST(BezierSegment, SolvingForTheEndsTakesNoStepAndALinearSegmentKeepsItsFirstEstimate) {
    const BezierSegment curved{{{1, 0}, {1, 1}, {1, 1}, {3, 0}}};
    int32_t steps = -1;
    EXPECT_EQ(solveBezierTForX(curved, 1, -1, &steps), 0.0f);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(solveBezierTForX(curved, 3, 0.4f, &steps), 1.0f);
    EXPECT_EQ(steps, 0);
    const BezierSegment linear{{{2, 0}, {3, 5}, {4, -5}, {5, 1}}};
    EXPECT_EQ(solveBezierTForX(linear, 2.75f, -1, &steps), 0.25f);
    EXPECT_EQ(steps, 0);
}

TEST(BezierSegment, AFlatSpotInXFallsBackToBisectionAndNeverGivesNaN) {
    // X'(t) = 3 (1 - 2t)^2 vanishes at t = 0.5, where Newton's step would divide by zero.
    const BezierSegment flat{{{0, 0}, {1, 1}, {0, 1}, {1, 0}}};
    for (const float x : {0.3f, 0.5f, 0.6f, 0.95f}) {
        const float t = solveBezierTForX(flat, x, 0.5f);
        ASSERT_TRUE(std::isfinite(t)) << x;
        EXPECT_NEAR(bezierPointAt(flat, t).x, x, 0.001f) << x;
    }
    // A segment with no width asks for x between equal ends: the nearer end, finite.
    const BezierSegment vertical{{{1, 0}, {1, 0.3f}, {1, 0.6f}, {1, 1}}};
    EXPECT_TRUE(std::isfinite(solveBezierTForX(vertical, 2, -1)));
}

TEST(BezierSegment, OverRandomSegmentsTheSolutionReachesXWithinAThousandthLikeBisection) {
    std::mt19937 random(96);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int32_t n = 0; n < 400; ++n) {
        const float x0 = unit(random) * 10 - 5;
        const float x3 = x0 + 0.01f + unit(random) * 20;
        // Half of the segments keep their handles' x in order (x rises), half anywhere over the span.
        float a = x0 + unit(random) * (x3 - x0);
        float b = x0 + unit(random) * (x3 - x0);
        if (n % 2 == 0 && a > b) std::swap(a, b);
        const BezierSegment s{{{x0, unit(random)}, {a, unit(random)}, {b, unit(random)}, {x3, unit(random)}}};
        const float x = x0 + unit(random) * (x3 - x0);
        const float guess = n % 3 == 0 ? unit(random) : -1.0f;
        const float t = solveBezierTForX(s, x, guess);
        ASSERT_TRUE(std::isfinite(t)) << n;
        ASSERT_NEAR(bezierPointAt(s, t).x, x, 0.001f) << "segment " << n;
        if (n % 2 == 0) {
            EXPECT_NEAR(bezierPointAt(s, bezierReferenceT(s, x)).x, bezierPointAt(s, t).x, 0.002f);
        }
    }
}

TEST(BezierSegment, NormalisingTurnsHandlesIntoFractionsOfTheBoxLimitedToOne) {
    BezierSegment s{{{0, 0}, {1, 1}, {3, -1}, {2, 4}}};
    normaliseBezierHandles(s);
    expectBezierPoints(s, {{0, 0}, {0.5f, 0.25f}, {1, 0}, {2, 4}});
    BezierSegment vertical{{{1, 0}, {4, 1}, {-2, 3}, {1, 4}}};
    normaliseBezierHandles(vertical);
    EXPECT_EQ(vertical.p[1].x, 0.5f);
    EXPECT_EQ(vertical.p[2].x, 0.5f);
    EXPECT_EQ(vertical.p[1].y, 0.25f);
    BezierSegment level{{{0, 2}, {1, 7}, {1, 2}, {4, 2}}};
    normaliseBezierHandles(level);
    EXPECT_EQ(level.p[1].y, 0.5f);
    EXPECT_EQ(level.p[2].y, 0.5f);
    EXPECT_EQ(level.p[1].x, 0.25f);
}
