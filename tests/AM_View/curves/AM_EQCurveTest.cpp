// The EQ curve picture against a naive double-precision reference that follows the shapes' definitions
// point by point (std::sin for the profiles), over a grid of band values in the three layouts; then the
// shapes' landmarks: the peak's half width, the shelf's step, the pass plateau, short segments, the
// high-pass index mappings, and values that would write past the array.
#include "AM_View/curves/AM_EQCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

using namespace AM_EQCurve;

namespace {

using EQCurvePoints = std::vector<AM_Point>;

EQCurvePoints flatEQCurve(const Layout& layout) {
    EQCurvePoints points(static_cast<size_t>(layout.count));
    fillBaseline(points, 0, 0);
    return points;
}

EQCurvePoints eqCurveOf(const Layout& layout, int32_t type, float P, float G, float Q) {
    EQCurvePoints points = flatEQCurve(layout);
    addBandCurve(points, layout, P, G, Q, type);
    return points;
}

// ---- The reference: each shape written out as defined, in double, with every index checked.

struct EQCurveReference {
    const Layout& layout;
    std::vector<double> y;

    explicit EQCurveReference(const Layout& l) : layout(l), y(static_cast<size_t>(l.count), 0.0) {}

    int n() const { return layout.count; }
    int clampN(int v) const { return v > n() ? n() : (v < 0 ? 0 : v); }
    void add(long k, double dy) {
        if (k >= 0 && k < n()) y[static_cast<size_t>(k)] += dy * layout.scaleY;
    }
    static double bell(double t) {
        return 0.5 + 0.5 * std::sin(std::numbers::pi * t * t - std::numbers::pi / 2);
    }
    static double shelf(double t) {
        return 0.5 + 0.5 * std::sin(std::numbers::pi * (t * t + 2 * t) / 3 - std::numbers::pi / 2);
    }
    static double herm(double p0, double m0, double p1, double m1, double t) {
        return (2 * t * t * t - 3 * t * t + 1) * p0 + (t * t * t - 2 * t * t + t) * m0 +
               (-2 * t * t * t + 3 * t * t) * p1 + (t * t * t - t * t) * m1;
    }

    void peak(float P, float G, float Q) {
        const float w = 1 + 0.06f * Q;
        const int c = clampN(static_cast<int>(P));
        const int h = static_cast<int>(0.5f * layout.span / w);
        const double s = 0.02f * w / layout.scaleX;
        for (int k = c; k < std::min(c + h, n()); ++k)
            add(k, -bell(1 - (k - c) * s) * G);
        const int k0 = c - h;
        for (int k = std::max(k0, 0); k < c; ++k)
            add(k, -bell((k - k0) * s) * G);
    }
    void shelfStep(float P, float G, float Q, bool high) {
        const float r = 1 / (1 + 5 * (0.01f * Q) * (0.01f * Q));
        const int S = static_cast<int>(layout.span);
        const int a = high ? clampN(S - static_cast<int>(0.15f * layout.span * r + P + 5))
                           : clampN(static_cast<int>(P - 5 - 0.15f * layout.span * r));
        const int W = static_cast<int>(0.8f * layout.span * r + 5);
        for (int k = 0; k < std::min(a + W, n()); ++k) {
            const double amount = k < a ? G : shelf(1 - double(k - a) / W) * G;
            add(high ? n() - 1 - k : k, -amount);
        }
    }
    // The pass shapes over j; `index` maps j to the array, `skipZero` leaves j = 0 out of the count.
    template <typename Index>
    void pass(int d, float G, float Q, float inner, bool hump, Index index, bool skipZero) {
        const double q = 0.01 * Q;
        const double L = -(G + 48.0), R = L + 6 - 24 * q * q, A = -(G + 48.0) - 24 * q * q;
        const int outer = static_cast<int>(0.3f * layout.span), in = static_cast<int>(inner);
        const int a = clampN(d + in - outer), m = clampN(d), e = clampN(d - in + outer);
        if (!hump)
            for (int j = skipZero ? 1 : 0; j < a; ++j)
                add(index(j), L);
        auto segment = [&](int from, int to, double p0, double m0, double p1, double m1) {
            if (to - from <= 1) return;
            int step = 0;
            for (int j = from; j < to; ++j) {
                if (skipZero && j == 0) continue;
                add(index(j), herm(p0, m0, p1, m1, double(step++) / (to - from)));
            }
        };
        if (hump) {
            segment(a, m, 0, 0, A, 0);
            segment(m, e, A, 0, 0, 0);
        } else {
            segment(a, m, L, 0, R, -L / 2);
            segment(m, e, R, -L / 2, 0, -R);
        }
    }
    void band(int32_t type, float P, float G, float Q) {
        auto same = [](int j) { return j; };
        switch (type) {
        case kPeak:
            return peak(P, G, Q);
        case kLowShelf:
            return shelfStep(P, G, Q, false);
        case kHighShelf:
            return shelfStep(P, G, Q, true);
        case kLowpass:
            return pass(static_cast<int>(P), G, Q, 0.26f * Q, false, same, false);
        case kBandpass:
            return pass(static_cast<int>(P), G, Q, 0.24f * Q, true, same, false);
        case kHighpass:
            break;
        }
        const int N = n();
        if (layout.highpass == HighpassIndex::Scaled)
            return pass(
                static_cast<int>(layout.span - P), G, Q, 0.26f * Q, false, [N](int j) { return N - j; },
                true);
        if (layout.highpass == HighpassIndex::SixBand)
            return pass(
                100 - static_cast<int>(P), G, Q, 0.26f * Q, false, [N](int j) { return N - j; }, false);
        pass(
            100 - static_cast<int>(P), G, Q, 0.26f * Q, false, [](int j) { return 100 - j; }, false);
    }
};

std::vector<Layout> eqCurveLayouts() {
    return {fixedLayout(HighpassIndex::SixBand), fixedLayout(HighpassIndex::FourBand), scaledLayout(221, 117),
            scaledLayout(442, 234), scaledLayout(150, 80)};
}

// The points whose y a shape changed.
std::vector<int> eqCurveChangedPoints(const EQCurvePoints& points) {
    std::vector<int> changed;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].y != 0) changed.push_back(static_cast<int>(i));
    return changed;
}

std::vector<int> eqCurvePointRange(int from, int to) {
    std::vector<int> range;
    for (int i = from; i < to; ++i)
        range.push_back(i);
    return range;
}

} // namespace

TEST(AM_EQCurve, TaylorSineHoldsToStdSinOverHalfPi) {
    // The polynomial's own remainder, u^11 / 11!, reaches 3.6e-6 at pi/2; within 1.2 it stays below 2e-7.
    for (int i = -1000; i <= 1000; ++i) {
        const float u = static_cast<float>(i) / 1000.0f * std::numbers::pi_v<float> / 2;
        const double remainder = std::pow(std::abs(double{u}), 11) / 39916800.0;
        EXPECT_NEAR(taylorSine(u), std::sin(double{u}), std::abs(u) <= 1.2f ? 1e-6 : remainder + 1e-6) << u;
    }
    EXPECT_NEAR(bellProfile(0), 0, 1e-5);
    EXPECT_NEAR(bellProfile(1), 1, 1e-5);
    EXPECT_NEAR(shelfProfile(0), 0, 1e-5);
    EXPECT_NEAR(shelfProfile(1), 1, 1e-5);
}

TEST(AM_EQCurve, EveryShapeMatchesTheReferenceInEveryLayout) {
    const float positions[] = {0, 3, 17.5f, 50, 83, 100};
    const float gains[] = {-48, -7, 0, 12.5f, 48};
    const float qs[] = {0, 9, 50, 100};
    for (const Layout& layout : eqCurveLayouts())
        for (int32_t type = kPeak; type <= kHighpass; ++type)
            for (float f : positions)
                for (float g : gains)
                    for (float q : qs) {
                        const float P = f * layout.scaleX;
                        const EQCurvePoints points = eqCurveOf(layout, type, P, g, q);
                        EQCurveReference reference(layout);
                        reference.band(type, P, g, q);
                        for (int k = 0; k < layout.count; ++k)
                            ASSERT_NEAR(points[static_cast<size_t>(k)].y, reference.y[static_cast<size_t>(k)],
                                        2e-3)
                                << "N " << layout.count << " type " << type << " P " << P << " G " << g
                                << " Q " << q << " point " << k;
                    }
}

TEST(AM_EQCurve, ShapesAddOnlyToYAndLeaveTheRowOfPoints) {
    const Layout layout = fixedLayout(HighpassIndex::SixBand);
    EQCurvePoints points(101);
    fillBaseline(points, 8, 60);
    EXPECT_EQ(points[0], (AM_Point{8, 60}));
    EXPECT_EQ(points[100], (AM_Point{208, 60}));
    addPeakCurve(points, layout, 50, 20, 0);
    addLowpassCurve(points, layout, 30, 0, 0);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i].x, 8 + 2.0f * static_cast<float>(i));
    const EQCurvePoints peak = eqCurveOf(layout, kPeak, 50, 20, 0);
    const EQCurvePoints lowpass = eqCurveOf(layout, kLowpass, 30, 0, 0);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_FLOAT_EQ(points[i].y, 60 + peak[i].y + lowpass[i].y) << i;
}

TEST(AM_EQCurve, PeakWidthFollowsQAndItsHalvesStopAtTheEnds) {
    const Layout fixed = fixedLayout(HighpassIndex::SixBand);
    // Q 0: h = 50 on each side of the centre; Q 100: h = 7.
    EXPECT_EQ(eqCurveChangedPoints(eqCurveOf(fixed, kPeak, 50, 10, 0)), eqCurvePointRange(0, 100));
    EXPECT_EQ(eqCurveChangedPoints(eqCurveOf(fixed, kPeak, 50, 10, 100)), eqCurvePointRange(43, 57));
    EXPECT_NEAR(eqCurveOf(fixed, kPeak, 50, 10, 100)[50].y, -10, 1e-4);
    // At 0 only the right half; at 100 in the scaled layout at scale 1 the right half is one point.
    EXPECT_EQ(eqCurveChangedPoints(eqCurveOf(fixed, kPeak, 0, 10, 100)), eqCurvePointRange(0, 7));
    const Layout scaled = scaledLayout(221, 117);
    ASSERT_EQ(scaled.count, 101);
    const EQCurvePoints atEnd = eqCurveOf(scaled, kPeak, 100, 10, 100);
    EXPECT_NEAR(atEnd[100].y, -10, 1e-4);
    EXPECT_EQ(eqCurveChangedPoints(atEnd).front(), 93);
    EXPECT_EQ(eqCurveChangedPoints(atEnd).size(), 8u);
}

TEST(AM_EQCurve, LowShelfStepStartsAndRunsByQ) {
    const Layout fixed = fixedLayout(HighpassIndex::SixBand);
    struct Case {
        float Q;
        int start; // trunc(P - 5 - 0.15 S r), r = 1 / 6 at Q 100
        int width; // 0.8 S r + 5
    } cases[] = {{0, 60 - 5 - 15, 85}, {100, 52, 18}};
    for (const Case& c : cases) {
        const EQCurvePoints points = eqCurveOf(fixed, kLowShelf, 60, 10, c.Q);
        for (int k = 0; k < c.start; ++k)
            EXPECT_NEAR(points[static_cast<size_t>(k)].y, -10, 1e-4) << c.Q << " " << k;
        EXPECT_NEAR(points[static_cast<size_t>(c.start)].y, -10, 1e-4) << c.Q;
        EXPECT_GT(points[static_cast<size_t>(c.start + 1)].y, -10) << c.Q;
        const int end = std::min(c.start + c.width, 101);
        EXPECT_LT(points[static_cast<size_t>(end - 1)].y, 0) << c.Q;
        for (int k = end; k < 101; ++k)
            EXPECT_EQ(points[static_cast<size_t>(k)].y, 0) << c.Q << " " << k;
    }
}

TEST(AM_EQCurve, GainZeroHidesPeaksAndShelvesButPassShapesStillLift) {
    for (const Layout& layout : eqCurveLayouts()) {
        for (int32_t type : {kPeak, kLowShelf, kHighShelf})
            EXPECT_TRUE(eqCurveChangedPoints(eqCurveOf(layout, type, 50, 0, 30)).empty()) << type;
        // The pass plateaus at the outer ends, the hump's top at its centre.
        const float P = 50 * layout.scaleX;
        const size_t last = static_cast<size_t>(layout.count - 1);
        EXPECT_NEAR(eqCurveOf(layout, kLowpass, P, 0, 0)[0].y, -48 * layout.scaleY, 1e-4);
        EXPECT_NEAR(eqCurveOf(layout, kHighpass, P, 0, 0)[last].y, -48 * layout.scaleY, 1e-4);
        EXPECT_NEAR(eqCurveOf(layout, kBandpass, P, 0, 0)[static_cast<size_t>(P)].y, -48 * layout.scaleY,
                    1e-4);
    }
}

TEST(AM_EQCurve, PassSegmentsOfOneOrNoPointsDrawNothing) {
    // Ten points, S = 10: the low-pass at 5 with trunc(0.26 Q) = 2 has its plateau end, corner and fall end
    // at 4, 5 and 6, so both segments hold one point and only the plateau 0..3 is drawn.
    const Layout small = scaledLayout(22, 117);
    ASSERT_EQ(small.count, 10);
    const EQCurvePoints points = eqCurveOf(small, kLowpass, 5, 0, 10);
    EXPECT_EQ(eqCurveChangedPoints(points), eqCurvePointRange(0, 4));
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(points[static_cast<size_t>(k)].y, -48);
    // A corner at 0 has no rising segment and nothing to its left.
    const EQCurvePoints atZero = eqCurveOf(fixedLayout(HighpassIndex::SixBand), kLowpass, 0, 0, 0);
    EXPECT_FLOAT_EQ(atZero[0].y, -42);
}

TEST(AM_EQCurve, HighpassIndexMappingsOfTheThreeLayouts) {
    // A high-pass at the top position with G 0, Q 0: its fall runs over j = corner .. corner + 29 and
    // starts at R = -42. Where the last point sits on the fall depends on the mapping.
    const float fall1 = static_cast<float>(EQCurveReference::herm(-42, 24, 0, 42, 1.0 / 30));
    struct Case {
        Layout layout;
        float P;
        float lastPoint;  // y of point 100
        int firstChanged; // the lowest index the shape writes
    } cases[] = {
        {scaledLayout(221, 117), 100, -42, 71},                // d' = 1, j = 1 -> 100 at t = 0
        {fixedLayout(HighpassIndex::SixBand), 100, fall1, 72}, // j = 0 -> 101 is dropped, t advances
        {fixedLayout(HighpassIndex::FourBand), 100, -42, 71},  // j = 0 -> 100
    };
    for (const Case& c : cases) {
        const EQCurvePoints points = eqCurveOf(c.layout, kHighpass, c.P, 0, 0);
        EXPECT_NEAR(points[100].y, c.lastPoint, 1e-4) << static_cast<int>(c.layout.highpass);
        EXPECT_EQ(eqCurveChangedPoints(points).front(), c.firstChanged)
            << static_cast<int>(c.layout.highpass);
    }
}

TEST(AM_EQCurve, ValuesOutsideTheirRangesNeverWritePastThePoints) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float wild[] = {nan, inf, -inf, -1e30f, 1e30f, -250, 250, -16.6666667f};
    for (const Layout& layout : eqCurveLayouts())
        for (int32_t type = kPeak; type <= kHighpass + 1; ++type)
            for (float v : wild) {
                // The guard points on either side must stay as they are.
                std::vector<AM_Point> padded(static_cast<size_t>(layout.count) + 2, AM_Point{7, 7});
                std::span<AM_Point> inner(padded.data() + 1, static_cast<size_t>(layout.count));
                fillBaseline(inner, 0, 0);
                addBandCurve(inner, layout, v, v, v, type);
                addBandCurve(inner, layout, 50, 10, v, type);
                addBandCurve(inner, layout, v, 10, 50, type);
                EXPECT_EQ(padded.front(), (AM_Point{7, 7}));
                EXPECT_EQ(padded.back(), (AM_Point{7, 7}));
                for (const AM_Point& p : inner)
                    ASSERT_TRUE(std::isfinite(p.y)) << type << " " << v;
            }
    // A value that is not finite counts as 0.
    const Layout fixed = fixedLayout(HighpassIndex::SixBand);
    EXPECT_EQ(eqCurveOf(fixed, kPeak, 40, nan, 10), eqCurveOf(fixed, kPeak, 40, 0, 10));
    EXPECT_EQ(eqCurveOf(fixed, kLowpass, inf, 5, 10), eqCurveOf(fixed, kLowpass, 0, 5, 10));
}
