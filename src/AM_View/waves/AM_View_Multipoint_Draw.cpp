// Painting the multi-point editor: background and caption; in the points modes the filled wave, the blend
// curve, the wave's line and its dots; in the drawn mode the blend line and the sample bars; the rubber band.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/waves/AM_View_Multipoint.h"

namespace {

enum MultipointColour : int32_t {
    kMpBackground = 0,
    kMpBorder = 1,
    kMpDot = 2,
    kMpLine = 3,
    kMpText = 4,
    kMpSelectDot = 5,
    kMpMorphCurve = 6,
    kMpCurveFill = 7,
};
// Samples per segment with both ends counted, so 31 pieces. It is also the room a caller of
// segmentPoints must provide.
constexpr int32_t kMpSegmentSteps = 32;
constexpr int32_t kMpBlendSteps = 10;
// The fill array is two longer than this: slot 0 and one slot after the last point close the shape
// on the centre line.
constexpr int32_t kMpMostFillPoints = 1000;
constexpr float kMpMinimumDistance = 0.5f;
constexpr float kMpTolerance = 0.2f;
constexpr float kMpCaptionSize = 32;

// Sets the paint colour of `colour` and answers whether there is one.
bool multipointPaint(AM_Context* context, const AM_Colour* colour) {
    if (colour == nullptr) return false;
    context->setPaintColour(colour);
    return true;
}

// Takes the points by value so that callers can pass temporaries, as drawLine wants addresses.
void multipointLine(AM_Context* context, AM_Point a, AM_Point b, float width) {
    context->drawLine(&a, &b, width);
}

} // namespace

void AM_View_Multipoint::draw(AM_Context* context) {
    // An edit area of no size has no wave to show.
    if (!hasArea()) return;
    const AM_Rect b = getBounds();
    const AM_Rect area = editArea();
    // Paired with popClip at the end; a return added in between would leave the clip on the
    // context.
    context->pushClip();
    context->intersectClipRect(&b);
    if (multipointPaint(context, getColour(kMpBackground))) context->fillRect(&b);
    if (multipointPaint(context, getColour(kMpBorder))) {
        // The half-pixel inset keeps the stroke, which lies on both sides of its path, within the
        // clip.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->frameRect(&frame, 0.8f);
    }
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    if (multipointPaint(context, getColour(kMpText))) {
        // Waves count from 0 inside and from 1 on screen. The longest int has 11 characters, so 24
        // bytes are ample.
        char caption[24];
        std::snprintf(caption, sizeof caption, "Wave %d", currentWave + 1);
        context->setFontSize(kMpCaptionSize);
        context->drawText(caption, &area, 1, true);
    }
    if (mode == AM_MultiPoint::kModeDrawn)
        drawDrawnMode(context, area);
    else
        drawPointsMode(context, area);
    if (rubberBand && multipointPaint(context, getColour(kMpSelectDot)))
        context->frameRect(&selectionRect, 1.0f);
    context->popClip();
}

int32_t AM_View_Multipoint::segmentPoints(int32_t w, int32_t i, float fraction, AM_Point* out,
                                          const AM_Rect& area) const {
    const AM_MultiPoint::Segment s = AM_MultiPoint::curveSegment(curve, w, i, mode, fraction);
    // Both ends coincide, so there is nothing to draw, and callers take 0 as "skip this segment".
    if (s.x0 == s.x1 && s.y0 == s.y1) return 0;
    for (int32_t k = 0; k < kMpSegmentSteps; ++k) {
        // Dividing by 31 makes the last sample land exactly on t = 1, the segment's end.
        const float t = static_cast<float>(k) / (kMpSegmentSteps - 1);
        const float x = s.x0 + (s.x1 - s.x0) * t;
        // A level of -1 gives the top of the area, 0 the middle and 1 the bottom.
        out[k] = {area.x + x * area.width,
                  area.y + (AM_MultiPoint::segmentLevel(s, t) + 1) / 2 * area.height};
    }
    // Thins the points in place, so just the first returned count of them in `out` are valid.
    return optimizePath(out, kMpSegmentSteps, kMpMinimumDistance, kMpTolerance);
}

void AM_View_Multipoint::drawPointsMode(AM_Context* context, const AM_Rect& area) {
    const int32_t n = curve.numPoints;
    const float centre = area.y + area.height / 2;
    AM_Point segment[kMpSegmentSteps];
    if (multipointPaint(context, getColour(kMpCurveFill))) {
        // The wave closed along the centre line; a segment that would not fit adds only its last point.
        AM_Point fill[kMpMostFillPoints + 2];
        // Slot 0 is kept free for the starting point on the centre line, which is known once the
        // first segment is in.
        int32_t count = 1;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t got = segmentPoints(currentWave, i, 0, segment, area);
            if (got == 0) continue;
            // With 32 segments that keep all 32 points, 31 of them bring the count to 1 + 992 =
            // 993. The last would make 1025, so it adds its end point alone and the outline still
            // reaches its right end.
            if (count + got <= kMpMostFillPoints) {
                std::copy(segment, segment + got, fill + count);
                count += got;
            } else if (count < kMpMostFillPoints + 1) {
                fill[count++] = segment[got - 1];
            }
        }
        if (count > 1) {
            // Drops vertically from the first and last curve points to the centre line, so the
            // fill lies between wave and centre.
            fill[0] = {fill[1].x, centre};
            fill[count] = {fill[count - 1].x, centre};
            context->fillPolygon(fill, count + 1, nullptr);
        }
    }
    // The blend curve, ten pieces per segment, stroked as one line: a stroke per piece cost more than the
    // rest of the editor together.
    const auto w = static_cast<int32_t>(morph);
    const float fraction = morph - static_cast<float>(w);
    multipointPaint(context, getColour(kMpMorphCurve));
    AM_Point blend[MultiPointCurve::kSlots * kMpBlendSteps + 1];
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const AM_MultiPoint::Segment s = AM_MultiPoint::curveSegment(curve, w, i, mode, fraction);
        // Later segments leave out k = 0, the point the segment before ended on. That gives 11
        // points for the first and 10 for each other, at most 321, exactly the array's size.
        for (int32_t k = i == 0 ? 0 : 1; k <= kMpBlendSteps; ++k) {
            const float t = static_cast<float>(k) / kMpBlendSteps;
            blend[count++] = {area.x + (s.x0 + (s.x1 - s.x0) * t) * area.width,
                              area.y + (AM_MultiPoint::segmentLevel(s, t) + 1) / 2 * area.height};
        }
    }
    context->strokePolyline(blend, count, 1.0f, false);
    if (multipointPaint(context, getColour(kMpLine)))
        for (int32_t i = 0; i < n; ++i) {
            int32_t got = segmentPoints(currentWave, i, 0, segment, area);
            got = optimizePath(segment, got, kMpMinimumDistance, kMpTolerance);
            // A line needs two points; an empty or fully thinned segment is passed over.
            if (got >= 2) context->strokePolyline(segment, got, lineWidth, false);
        }
    drawDots(context);
}

void AM_View_Multipoint::drawDots(AM_Context* context) {
    const AM_Colour* dot = getColour(kMpDot);
    const AM_Colour* selectedDot = getColour(kMpSelectDot);
    // The loop includes numPoints, the end dot. pointOfDot maps it to point 0, so the two light up
    // together.
    for (int32_t j = 0; j <= curve.numPoints; ++j) {
        const AM_Colour* colour = isPointSelected(pointOfDot(j)) ? selectedDot : dot;
        if (!multipointPaint(context, colour)) continue;
        const AM_Point p = dotPosition(j);
        if (dotShape == 1) {
            context->fillCircle(&p, dotSize / 2);
            continue;
        }
        // The square is centred on the point, like the circle.
        const AM_Rect square{p.x - dotSize / 2, p.y - dotSize / 2, dotSize, dotSize};
        context->fillRect(&square);
    }
}

void AM_View_Multipoint::drawDrawnMode(AM_Context* context, const AM_Rect& area) {
    constexpr int32_t last = MultiPointWaves::kSamples - 1;
    const auto w = static_cast<int32_t>(morph);
    const float fraction = morph - static_cast<float>(w);
    const float* from = waves.values[w];
    // The last wave has no successor and blends with itself, which keeps the read inside the
    // record.
    const float* to = waves.values[w == MultiPointCurve::kWaves - 1 ? w : w + 1];
    const float centre = area.y + area.height / 2;
    // 128 samples have 127 gaps, so the first and last stand at the area's left and right edges.
    const float step = area.width / last;
    if (multipointPaint(context, getColour(kMpMorphCurve))) {
        const auto at = [&](int32_t k) {
            const float v = from[k] + (to[k] - from[k]) * fraction;
            // Level 0.5 in an area 200 pixels high lies 50 pixels above the centre.
            return AM_Point{area.x + 0.5f + static_cast<float>(k) * step,
                            centre + 0.5f - v * area.height / 2};
        };
        for (int32_t k = 0; k < last; ++k)
            multipointLine(context, at(k), at(k + 1), 1.0f);
    }
    if (multipointPaint(context, getColour(kMpLine))) {
        const float* samples = waves.values[currentWave];
        for (int32_t k = 0; k <= last; ++k) {
            const float x = area.x + 0.5f + static_cast<float>(k) * step;
            // A sample of 0 gives a bar of no length on the centre line.
            multipointLine(context, {x, centre}, {x, centre - samples[k] * area.height / 2}, 1.0f);
        }
    }
}
