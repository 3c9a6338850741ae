#include "AM_View/curves/AM_EQCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace AM_EQCurve {

namespace {

// Far beyond any point count, small enough that sums of indices stay exact in 64 bits.
constexpr float kEQCurveIndexLimit = 16777216.0f;
constexpr float kEQCurveBandLimit = 10000.0f;

float finiteOrZero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// A band value as the shapes take it: one that is not finite counts as 0, and one far outside any port's
// range is held where squares and sums of it stay finite, so the curve never holds an infinity.
float bandValue(float v) {
    return std::clamp(finiteOrZero(v), -kEQCurveBandLimit, kEQCurveBandLimit);
}

// Truncation towards zero of a value that may lie far outside the array (a port with a wider range, a
// width divided by a near-zero factor); a NaN counts as 0.
int64_t truncIndex(float v) {
    if (std::isnan(v)) return 0;
    return static_cast<int64_t>(std::clamp(v, -kEQCurveIndexLimit, kEQCurveIndexLimit));
}

int64_t clampIndex(int64_t v, int64_t n) {
    return std::max<int64_t>(std::min(v, n), 0);
}

// The writes of one shape: every index is checked against the array, so a shape that reaches past either
// end is cut there.
struct EQCurveWriter {
    std::span<AM_Point> points;
    float scaleY;

    void add(int64_t k, float dy) const {
        if (k < 0 || k >= static_cast<int64_t>(points.size())) return;
        points[static_cast<size_t>(k)].y += dy * scaleY;
    }
};

// Maps a segment's running index j to the array: itself, or mirrored as base - j. `holdAtZero` skips
// j = 0 without advancing the segment's parameter.
struct EQCurveIndexMap {
    bool mirrored = false;
    int64_t base = 0;
    bool holdAtZero = false;

    int64_t operator()(int64_t j) const { return mirrored ? base - j : j; }
};

struct EQCurveHermite {
    float p0, m0, p1, m1;
};

// The segment over j = a .. b - 1, drawn only when it holds more than one point; t runs from 0 by
// 1 / (b - a).
void addEQCurveSegment(const EQCurveWriter& out, int64_t a, int64_t b, const EQCurveHermite& h,
                       const EQCurveIndexMap& map) {
    if (b - a <= 1) return;
    const float step = 1.0f / static_cast<float>(b - a);
    float t = 0;
    for (int64_t j = a; j < b; ++j) {
        if (j == 0 && map.holdAtZero) continue;
        out.add(map(j), hermite(h.p0, h.m0, h.p1, h.m1, t));
        t += step;
    }
}

// The ramp of the shelf widths: 1 at Q 0, 1/6 at Q 100.
float shelfWidthFactor(float Q) {
    const float q = 0.01f * Q;
    return 1.0f / (1.0f + 5.0f * q * q);
}

// The pass shapes' three indices around the corner d: the plateau's end, the corner and the fall's end.
struct EQCurvePassIndices {
    int64_t a, m, e;
};

EQCurvePassIndices passIndices(int64_t d, float widthTerm, float span, int64_t n) {
    const int64_t inner = truncIndex(widthTerm);
    const int64_t outer = truncIndex(0.3f * span);
    return {clampIndex(d + inner - outer, n), clampIndex(d, n), clampIndex(d - inner + outer, n)};
}

// Adds the low-pass shape, or the high-pass one when `map` mirrors it, for the corner `d`.
void addPassCurve(std::span<AM_Point> points, const Layout& layout, int64_t d, float G, float Q,
                  const EQCurveIndexMap& map) {
    const EQCurveWriter out{points, layout.scaleY};
    const float q = 0.01f * Q;
    const float L = -(G + 48.0f);
    const float R = L + 6.0f - 24.0f * q * q;
    const EQCurvePassIndices at = passIndices(d, 0.26f * Q, layout.span, layout.count);
    for (int64_t j = map.holdAtZero ? 1 : 0; j < at.a; ++j)
        out.add(map(j), L);
    addEQCurveSegment(out, at.a, at.m, {L, 0.0f, R, -L / 2}, map);
    addEQCurveSegment(out, at.m, at.e, {R, -L / 2, 0.0f, -R}, map);
}

} // namespace

Layout scaledLayout(float width, float height) {
    Layout layout;
    layout.scaleX = finiteOrZero(width) / 221.0f;
    layout.scaleY = finiteOrZero(height) / 117.0f;
    layout.count = static_cast<int32_t>(std::max<int64_t>(truncIndex(101.0f * layout.scaleX), 0));
    layout.span = static_cast<float>(layout.count);
    layout.highpass = HighpassIndex::Scaled;
    return layout;
}

Layout fixedLayout(HighpassIndex highpass) {
    Layout layout;
    layout.highpass = highpass;
    return layout;
}

float taylorSine(float u) {
    const float u2 = u * u;
    return ((((u2 * (1.0f / 362880.0f) - 1.0f / 5040.0f) * u2 + 1.0f / 120.0f) * u2 - 1.0f / 6.0f) * u2 +
            1.0f) *
           u;
}

float bellProfile(float t) {
    constexpr float pi = std::numbers::pi_v<float>;
    return 0.5f + 0.5f * taylorSine(pi * t * t - pi / 2);
}

float shelfProfile(float t) {
    constexpr float pi = std::numbers::pi_v<float>;
    return 0.5f + 0.5f * taylorSine(pi * (t * t + 2 * t) / 3 - pi / 2);
}

float hermite(float p0, float m0, float p1, float m1, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * m1;
}

void fillBaseline(std::span<AM_Point> points, float x0, float baseline) {
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {x0 + 2.0f * static_cast<float>(i), baseline};
}

void addPeakCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q) {
    P = bandValue(P), G = bandValue(G), Q = bandValue(Q);
    const EQCurveWriter out{points, layout.scaleY};
    const int64_t n = layout.count;
    const float w = 1.0f + 0.06f * Q;
    const int64_t c = clampIndex(truncIndex(P), n);
    const int64_t h = truncIndex(0.5f * layout.span / w);
    const float s = 0.02f * w / layout.scaleX;
    float t = 1;
    for (int64_t k = c; k < std::min(c + h, n); ++k, t -= s)
        out.add(k, -bellProfile(t) * G);
    const int64_t k0 = c - h;
    t = k0 < 0 ? static_cast<float>(h - c) * s : 0.0f;
    for (int64_t k = std::max<int64_t>(k0, 0); k < c; ++k, t += s)
        out.add(k, -bellProfile(t) * G);
}

void addLowShelfCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q) {
    P = bandValue(P), G = bandValue(G), Q = bandValue(Q);
    const EQCurveWriter out{points, layout.scaleY};
    const float r = shelfWidthFactor(Q);
    const int64_t a = clampIndex(truncIndex(P - 5.0f - 0.15f * layout.span * r), layout.count);
    const int64_t width = truncIndex(0.8f * layout.span * r + 5.0f);
    const int64_t e = std::min<int64_t>(a + width, layout.count);
    for (int64_t k = 0; k < a; ++k)
        out.add(k, -G);
    const float step = 1.0f / static_cast<float>(width);
    float t = 1;
    for (int64_t k = a; k < e; ++k, t -= step)
        out.add(k, -shelfProfile(t) * G);
}

void addHighShelfCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q) {
    P = bandValue(P), G = bandValue(G), Q = bandValue(Q);
    const EQCurveWriter out{points, layout.scaleY};
    const int64_t n = layout.count;
    const float r = shelfWidthFactor(Q);
    const int64_t b = clampIndex(truncIndex(layout.span) - truncIndex(0.15f * layout.span * r + P + 5.0f), n);
    const int64_t width = truncIndex(0.8f * layout.span * r + 5.0f);
    const int64_t e = std::min<int64_t>(b + width, n);
    for (int64_t k = 0; k < b; ++k)
        out.add(n - 1 - k, -G);
    const float step = 1.0f / static_cast<float>(width);
    float t = 1;
    for (int64_t k = b; k < e; ++k, t -= step)
        out.add(n - 1 - k, -shelfProfile(t) * G);
}

void addLowpassCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q) {
    P = bandValue(P), G = bandValue(G), Q = bandValue(Q);
    addPassCurve(points, layout, truncIndex(P), G, Q, {});
}

void addHighpassCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q) {
    P = bandValue(P), G = bandValue(G), Q = bandValue(Q);
    switch (layout.highpass) {
    case HighpassIndex::Scaled:
        addPassCurve(points, layout, truncIndex(layout.span - P), G, Q, {true, layout.count, true});
        return;
    case HighpassIndex::SixBand:
        addPassCurve(points, layout, 100 - truncIndex(P), G, Q, {true, layout.count, false});
        return;
    case HighpassIndex::FourBand:
        addPassCurve(points, layout, 100 - truncIndex(P), G, Q, {true, 100, false});
        return;
    }
}

void addBandpassCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q) {
    P = bandValue(P), G = bandValue(G), Q = bandValue(Q);
    const EQCurveWriter out{points, layout.scaleY};
    const float q = 0.01f * Q;
    const float A = -(G + 48.0f) - 24.0f * q * q;
    const EQCurvePassIndices at = passIndices(truncIndex(P), 0.24f * Q, layout.span, layout.count);
    addEQCurveSegment(out, at.a, at.m, {0.0f, 0.0f, A, 0.0f}, {});
    addEQCurveSegment(out, at.m, at.e, {A, 0.0f, 0.0f, 0.0f}, {});
}

void addBandCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q, int32_t type) {
    switch (type) {
    case kPeak:
        return addPeakCurve(points, layout, P, G, Q);
    case kBandpass:
        return addBandpassCurve(points, layout, P, G, Q);
    case kLowShelf:
        return addLowShelfCurve(points, layout, P, G, Q);
    case kLowpass:
        return addLowpassCurve(points, layout, P, G, Q);
    case kHighShelf:
        return addHighShelfCurve(points, layout, P, G, Q);
    case kHighpass:
        return addHighpassCurve(points, layout, P, G, Q);
    default:
        return;
    }
}

} // namespace AM_EQCurve
