/*
 * Paints cables in several styles. paintWire finds the stretch near the dirty rectangle and picks
 * the style from the shared wire state: a flat filled tube, a plain stroked line, or a tube built
 * from parallel bands. paintFilled can also shade its tube pixel by pixel through WireShader,
 * which weighs the distance from the centre line against the direction of a fixed light. Two
 * values outlive a call: the last cable colour in bandColours and the default weights in shading.
 */
#include "AM_View/cables/AM_WirePainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "AM_View/cables/AM_WireGeometry.h"
#include "AM_View/cables/AM_WireState.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace AM_WirePainter {

namespace {

// In the units of the path points, not device pixels; shade divides by the scale before comparing.
constexpr vec2 kLightPoint{500, 1240};
constexpr int32_t kMaxOutline = 2000;
// Fewer points than this near the dirty rectangle and the whole cable is painted.
constexpr int32_t kMinVisiblePoints = 5;

float wireLength(vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The edge and body colours of the banded tube; the body keeps the last cable colour.
struct BandColours {
    float edge[4] = {0, 0, 0, 1};
    float body[4] = {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1};
};
// One instance for all cables: paintWire without a colour uses the body colour of the cable
// painted before.
BandColours& bandColours() {
    static BandColours colours;
    return colours;
}

struct Section {
    vec2 a;
    vec2 b;
};

// The cross-section of the tube at p, square to direction d and reaching half to each side. For p
// (0, 0), d (10, 0) and half 2 it runs from (0, 2) to (0, -2). A direction without length
// collapses both ends onto p.
Section sectionAt(vec2 p, vec2 d, float half) {
    const float len = wireLength(d);
    const float k = len > 0 ? half / len : 0;
    const vec2 n{-d.y * k, d.x * k};
    return {{p.x + n.x, p.y + n.y}, {p.x - n.x, p.y - n.y}};
}

vec2 along(const Section& s, float t) {
    return {s.a.x + t * (s.b.x - s.a.x), s.a.y + t * (s.b.y - s.a.y)};
}

void paintBanded(AM_Context* context, const vec2* p, int32_t count, int32_t first, int32_t last, float w,
                 float lw, const float edge[4], const float body[4]) {
    // One band per whole unit of width. For w = 4 the bands sit at 0.125, 0.375, 0.625 and 0.875
    // across the tube, and m is 0.75, 0.25, 0.25 and 0.75, so the outer bands lean to the edge
    // colour. Below a width of 1 there are no bands and nothing is painted.
    const auto n = static_cast<int32_t>(w);
    const float step = 1 / w;
    const float half = w / 2;
    std::vector<float> t(static_cast<std::size_t>(n));
    std::vector<std::array<float, 4>> band(static_cast<std::size_t>(n));
    float at = step / 2;
    for (int32_t k = 0; k < n; ++k, at += step) {
        t[k] = at;
        const float m = std::fabs(2 * at - 1);
        for (int32_t c = 0; c < 4; ++c)
            band[k][c] = body[c] + (edge[c] - body[c]) * m;
    }
    // Only a real end of the cable gets a round cap; where the painted stretch is cut off, the
    // tube just stops.
    const bool caps[2] = {first == 0, last == count - 1};
    const vec2 ends[2] = {p[0], p[count - 1]};
    for (int32_t k = 0; k < n; ++k)
        for (int32_t e = 0; e < 2; ++e) {
            if (!caps[e]) continue;
            context->setPaintColour(band[k][0], band[k][1], band[k][2], band[k][3]);
            context->strokeCircle(&ends[e], half * t[k], lw);
        }
    // Inside the cable the direction is taken from the two neighbours, which smooths the bends; at
    // an end only one neighbour is there. The factor 2 matches the span of two segments, though
    // sectionAt divides the length out. The caller has to pass first < last.
    vec2 d = first == 0 ? vec2{2 * (p[1].x - p[0].x), 2 * (p[1].y - p[0].y)}
                        : vec2{p[first + 1].x - p[first - 1].x, p[first + 1].y - p[first - 1].y};
    Section s = sectionAt(p[first], d, half);
    for (int32_t i = first + 1; i <= last; ++i) {
        d = i < last ? vec2{p[i + 1].x - p[i - 1].x, p[i + 1].y - p[i - 1].y}
                     : vec2{2 * (p[i].x - p[i - 1].x), 2 * (p[i].y - p[i - 1].y)};
        const Section next = sectionAt(p[i], d, half);
        for (int32_t k = 0; k < n; ++k) {
            context->setPaintColour(band[k][0], band[k][1], band[k][2], band[k][3]);
            const vec2 a = along(s, t[k]);
            const vec2 b = along(next, t[k]);
            context->drawLine(&a, &b, lw);
        }
        // Each section closes one piece and opens the next, so the bands join without gaps at the
        // bends.
        s = next;
    }
}

std::vector<vec2> outline(const vec2* points, int32_t count, float half, vec2 shift) {
    std::vector<vec2> out(kMaxOutline);
    int32_t capacity = kMaxOutline;
    // capacity goes in as the room in the buffer and is read back as the number of points; a
    // negative result is treated as an empty outline.
    outlinePolyline(points, count, half, out.data(), capacity);
    out.resize(static_cast<std::size_t>(std::max(capacity, 0)));
    for (vec2& v : out)
        v = {v.x + shift.x, v.y + shift.y};
    return out;
}

} // namespace

// The weights paintFilled uses when its caller passes none. The worker's jobs pass their own copy
// instead.
Shading& shading() {
    static Shading shared;
    return shared;
}

float WireShader::centreWeight(float distance, float halfWidth) {
    // Also catches a NaN width, and keeps the division below from a zero. Otherwise the weight
    // falls from 1 on the centre line to 0 at the edge: distance 1 of 4 gives 0.75.
    if (!(halfWidth > 0)) return 0;
    return std::clamp(1 - std::min(distance, halfWidth) / halfWidth, 0.0f, 1.0f);
}

void WireShader::shade(float x, float y, AM_Colour& colour) {
    const vec2 p{x / scale, y / scale};
    // Room for the end points of two segments, stored in pairs.
    vec2 near[4];
    int32_t segments = 0;
    nearestPathSegments(p, points, count, near, segments);
    // Without a segment the distance stays huge, so the centre weight below becomes 0.
    float distance = std::numeric_limits<float>::max();
    vec2 v{0, 0};
    for (int32_t s = 0; s < segments; ++s) {
        const vec2 a = near[2 * s];
        const vec2 b = near[2 * s + 1];
        const vec2 ab{b.x - a.x, b.y - a.y};
        const float len2 = ab.x * ab.x + ab.y * ab.y;
        const float u = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0;
        // The nearest point of the segment: a foot beyond either end falls back to that end, and a
        // segment without length counts as its point a.
        const vec2 nearest = len2 <= 0 || u < 0 ? a : u > 1 ? b : vec2{a.x + u * ab.x, a.y + u * ab.y};
        const vec2 pn{p.x - nearest.x, p.y - nearest.y};
        const float dist = wireLength(pn);
        if (dist < distance) {
            distance = dist;
            v = pn;
        }
    }
    // At the light's own point the direction is undefined: take the light straight on.
    const vec2 toLight{p.x - kLightPoint.x, p.y - kLightPoint.y};
    const float lightLength = wireLength(toLight);
    const vec2 lv = lightLength > 0 ? vec2{toLight.x / lightLength, toLight.y / lightLength} : vec2{0, 1};
    if (v.x + v.y == 0) v = lv;
    const float vLength = wireLength(v);
    const vec2 n = vLength > 0 ? vec2{v.x / vLength, v.y / vLength} : lv;
    // 1 where the normal and the light direction agree, about 0.71 where they are perpendicular, 0
    // where they are opposed.
    const float q = wireLength({(n.x + lv.x) / 2, (n.y + lv.y) / 2});
    const float t = centreWeight(distance, halfWidth);
    // Rises from 0 at the edge to 1 on the centre line and gives the tube its roundness.
    const float a = std::sin(t * std::numbers::pi_v<float> / 2);
    // 1 on the centre line or where q is 1, less towards the edges that face otherwise, and cut at
    // 0 so that the even powers below can't turn a negative cosine into light.
    const float c = std::max(0.0f, std::cos((1 - t) * std::numbers::pi_v<float> * (1 - q)));
    const float s1 = std::pow(c, 6.0f);
    // The 36th power of c, far narrower than s1: for c = 0.9, s1 is about 0.53 and s2 about 0.02.
    const float s2 = std::pow(s1, 6.0f);
    float spec = s2 * q * q * q;
    // Drops the faint fringe, so the highlight has a definite border.
    if (spec < 0.45f) spec = 0;
    const float ambient = weights.ambientLightOffset;
    // Scales the light into the range above the ambient share and limits it to 1. With ambient
    // 0.2, a sum of 0.5 gives 0.6 and a sum of 2 gives 1.
    const float k =
        std::min(1 - ambient, (s1 * weights.lightNShadow + a * weights.roundness) * (1 - ambient)) + ambient;
    const float hl = spec * 0.4f * weights.highLight;
    // The highlight is added equally to all three channels, which pulls the colour towards white;
    // alpha stays as it was.
    colour.setRGBAFloat(std::min(1.0f, k * colour.getRed() + hl), std::min(1.0f, k * colour.getGreen() + hl),
                        std::min(1.0f, k * colour.getBlue() + hl), colour.getAlpha());
}

// alpha replaces the fourth component of rgba, which is not read. A shaded call with its own
// weights touches neither bandColours nor shading, which matters because the cache worker calls it
// off the GUI thread.
void paintFilled(AM_Context* context, const vec2* points, int32_t count, const float rgba[4], bool shaded,
                 float width, float alpha, const Shading* shadingWeights) {
    if (count < 2) {
        AM_STD::debugPrintf("paintWireUsingFillPath with just %d points", count);
        return;
    }
    // The factor applies to each side: a width of 3 reaches 2.82 from the centre line.
    const std::vector<vec2> o1 = outline(points, count, 0.94f * width, {0, 0});
    if (o1.empty()) return;
    if (shaded) {
        context->setPaintColour(rgba[0], rgba[1], rgba[2], alpha);
        WireShader shader(points, count, 0.94f * width, context->getScale(),
                          shadingWeights != nullptr ? *shadingWeights : shading());
        context->fillPolygon(o1.data(), static_cast<int32_t>(o1.size()), &shader);
        return;
    }
    // Without shading the tube is three layers that must go back to front: a dark body, a lighter
    // core shifted half a unit to the upper left, and a nearly black contour. For width 3 they
    // reach 2.82, 1.2 and 2.7 from the centre line, and the contour is 0.39 thick.
    context->setPaintColour(0.4f * rgba[0], 0.4f * rgba[1], 0.4f * rgba[2], alpha);
    context->fillPolygon(o1.data(), static_cast<int32_t>(o1.size()), nullptr);
    const std::vector<vec2> o2 = outline(points, count, 0.4f * width, {-0.5f, -0.5f});
    context->setPaintColour(0.8f * rgba[0], 0.8f * rgba[1], 0.8f * rgba[2], alpha);
    context->fillPolygon(o2.data(), static_cast<int32_t>(o2.size()), nullptr);
    const std::vector<vec2> o3 = outline(points, count, 0.9f * width, {0.2f, 0});
    context->setPaintColour(0.08f * rgba[0], 0.08f * rgba[1], 0.08f * rgba[2], 0.8f * alpha);
    context->strokePolyline(o3.data(), static_cast<int32_t>(o3.size()), 0.13f * width, true);
}

void paintWire(AM_Context* context, const AM_Rect& area, const vec2* points, int32_t count,
               const AM_Colour* colour) {
    int32_t first = 0;
    int32_t last = 0;
    if (!AM_WireGeometry::visibleSegmentRange(area, points, count, first, last)) return;
    // The range matters only to paintBanded; the filled and stroked styles get the whole path.
    if (last - first < kMinVisiblePoints) {
        first = 0;
        last = count - 1;
    }
    const AM_Wires::State& state = AM_Wires::state();
    const float w = AM_Wires::strokeWidth(state.wireWeight);
    BandColours& colours = bandColours();
    if (colour != nullptr) colour->getRGBAFloat(colours.body);
    if (state.wireWeight == AM_Wires::kNatural) {
        paintFilled(context, points, count, colours.body, false, 3.0f,
                    AM_Wires::transparencyAlpha(state.wireTransparency), nullptr);
        return;
    }
    // Copies, so that the transparency set below doesn't stay in the shared colours.
    float edge[4] = {colours.edge[0], colours.edge[1], colours.edge[2], 1};
    float body[4] = {colours.body[0], colours.body[1], colours.body[2], colours.body[3]};
    float lw = 2;
    if (state.wireTransparency >= AM_Wires::kSeeThru && state.wireTransparency <= AM_Wires::kGhosted) {
        edge[3] = body[3] = AM_Wires::transparencyAlpha(state.wireTransparency);
        // Neighbouring bands lie one unit apart, so opaque lines of width 2 overlap and close
        // gaps, whereas translucent ones would show the overlap as denser stripes.
        lw = 1;
    }
    if (state.wireWeight == AM_Wires::kLine || state.wireWeight == AM_Wires::kHair) {
        // The root raises a partial alpha so that a hairline stays visible: 0.25 becomes 0.5,
        // while 1 stays 1.
        if (state.wireWeight == AM_Wires::kHair) body[3] = std::sqrt(body[3]);
        context->setPaintColour(body[0], body[1], body[2], body[3]);
        context->strokePolyline(points, count, w, false);
        return;
    }
    paintBanded(context, points, count, first, last, w, lw, edge, body);
}

} // namespace AM_WirePainter
