// Splitting, solving for x and handle normalisation of one cubic Bezier segment.
#include <algorithm>
#include <cmath>

#include "AM_View/draw/AM_CurveGeometry.h"

namespace {

vec2 bezierLerp(vec2 a, vec2 b, float t) {
    return {a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t};
}

// X(t) and X'(t) of the segment's x polynomial.
struct BezierXPolynomial {
    float a, b, c, d;
    // Expands the control points' x into power form, so X(0) is exactly d. Ends and handles at 0,
    // 1, 2, 3 give a = 0, b = 0, c = 3, d = 0, that is X(t) = 3t.
    explicit BezierXPolynomial(const BezierSegment& s)
        : a(3 * s.p[1].x - s.p[0].x - 3 * s.p[2].x + s.p[3].x), b(3 * s.p[0].x - 6 * s.p[1].x + 3 * s.p[2].x),
          c(3 * s.p[1].x - 3 * s.p[0].x), d(s.p[0].x) {}
    float value(float t) const { return ((a * t + b) * t + c) * t + d; }
    float slope(float t) const { return (3 * a * t + 2 * b) * t + c; }
};

constexpr float kBezierSolveTolerance = 0.001f;
constexpr int32_t kBezierNewtonSteps = 20;
// Halving [0, 1] this often leaves an interval far below float resolution.
constexpr int32_t kBezierBisectionSteps = 60;

// Bisection on [0, 1], where X(0) - x and X(1) - x differ in sign (the caller checked).
float bezierBisect(const BezierXPolynomial& poly, float x, int32_t& steps) {
    float low = 0;
    float high = 1;
    const bool rising = poly.value(1) > poly.value(0);
    float t = 0.5f;
    // `steps` carries on from the count the caller passes in, and a midpoint that hits the
    // tolerance leaves before it is counted.
    for (int32_t i = 0; i < kBezierBisectionSteps; ++i, ++steps) {
        t = 0.5f * (low + high);
        const float f = poly.value(t) - x;
        if (std::fabs(f) < kBezierSolveTolerance) break;
        // Keeps the half that still holds the sign change. On a straight fall from 10 to 0 with x
        // = 8, t = 0.5 gives f = -3, so the solution lies to the left and `high` moves.
        if ((f < 0) == rising)
            low = t;
        else
            high = t;
    }
    return t;
}

} // namespace

void splitBezierSegment(const BezierSegment& s, float t, BezierSegment& left, BezierSegment& right) {
    const vec2 q0 = bezierLerp(s.p[0], s.p[1], t);
    const vec2 q1 = bezierLerp(s.p[1], s.p[2], t);
    const vec2 q2 = bezierLerp(s.p[2], s.p[3], t);
    const vec2 r0 = bezierLerp(q0, q1, t);
    const vec2 r1 = bezierLerp(q1, q2, t);
    const vec2 m = bezierLerp(r0, r1, t);
    // The ends are copied before either output is written, so `s` may be the same object as `left`
    // or `right`.
    const vec2 p0 = s.p[0];
    const vec2 p3 = s.p[3];
    left = {{p0, q0, r0, m}};
    right = {{m, r1, q2, p3}};
}

// Tries Newton's method first, then bisection if the ends enclose x, and otherwise settles for an
// end. `iterations` may be null; it receives the Newton and bisection steps together.
float solveBezierTForX(const BezierSegment& s, float x, float firstGuess, int32_t* iterations) {
    int32_t steps = 0;
    const auto done = [&steps, iterations](float t) {
        if (iterations != nullptr) *iterations = steps;
        return t;
    };
    const float x0 = s.p[0].x;
    const float x3 = s.p[3].x;
    if (x == x0) return done(0);
    if (x == x3) return done(1);
    const BezierXPolynomial poly(s);
    // A guess of zero or less means none: the start is then x's share of the chord, 0.25 for x =
    // 25 between 0 and 100. Ends with equal x make this infinite, which skips the loop.
    float t = firstGuess > 0 ? firstGuess : (x - x0) / (x3 - x0);
    bool converged = false;
    for (; std::isfinite(t) && steps < kBezierNewtonSteps; ++steps) {
        const float f = poly.value(t) - x;
        if (std::fabs(f) < kBezierSolveTolerance) {
            converged = true;
            break;
        }
        const float slope = poly.slope(t);
        // A flat spot would divide by zero; a step that leaves [0, 1] has lost the segment's solution.
        if (slope == 0 || !std::isfinite(slope)) break;
        const float next = t - f / slope;
        // Written as a negation so that NaN is refused too; t keeps its last value.
        if (!(next >= 0 && next <= 1)) break;
        t = next;
    }
    // The last permitted step moves t without testing it, so it is tested here.
    if (!converged && std::isfinite(t) && std::fabs(poly.value(t) - x) < kBezierSolveTolerance)
        converged = true;
    if (converged) return done(t);
    const bool bracketed = (x0 - x) * (x3 - x) < 0;
    if (bracketed) return done(bezierBisect(poly, x, steps));
    // x lies outside the ends' range: the nearer end.
    return done(std::fabs(x - x0) <= std::fabs(x - x3) ? 0.0f : 1.0f);
}

// Rewrites both handles in place as fractions of the box from the first end to the last; the ends
// stay as they are. With ends (10, 20) and (110, 70), a handle at (35, 45) becomes (0.25, 0.5).
void normaliseBezierHandles(BezierSegment& s) {
    vec2& h1 = s.p[1];
    vec2& h2 = s.p[2];
    h1 = {h1.x - s.p[0].x, h1.y - s.p[0].y};
    h2 = {h2.x - s.p[0].x, h2.y - s.p[0].y};
    float ex = s.p[3].x - s.p[0].x;
    float ey = s.p[3].y - s.p[0].y;
    // Without extent there is no fraction to take: the handles go to the middle, and an extent of
    // 1 carries that 0.5 through the division.
    if (ex == 0) {
        h1.x = h2.x = 0.5f;
        ex = 1;
    }
    if (ey == 0) {
        h1.y = h2.y = 0.5f;
        ey = 1;
    }
    const auto fraction = [](float v, float extent) {
        const float f = v / extent;
        // Clamping would let NaN through, hence the separate test.
        return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
    };
    h1 = {fraction(h1.x, ex), fraction(h1.y, ey)};
    h2 = {fraction(h2.x, ex), fraction(h2.y, ey)};
}
