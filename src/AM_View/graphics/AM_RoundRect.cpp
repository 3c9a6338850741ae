/*
 * Paints three rectangular panels by turning relative sizes into pixels, building a polygon from
 * them and handing it to the drawing context. Each draw() leaves at once when the rectangle has no
 * area, gets border and radius from panelSizes and, for round corners, takes an outline from
 * roundRectPolygon that lies half a border inside the rectangle. Fills come before borders,
 * because the rounded fill reaches under the stroke. Point buffers live on the stack and nothing
 * is kept between calls. The sizes are plain fields, and getOwnParameters hands AM_Shape pointers
 * to them, through which it nudges, saves and loads them.
 */
#include "AM_View/graphics/AM_RoundRect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"

namespace {

// An outline has at most 4 x 63 = 252 points and so fits a buffer of kOutlinePoints. Keep this at
// or below a quarter of that size: roundRectPolygon is not told how much room it has.
constexpr int32_t kMaxCornerPoints = 63;
constexpr int32_t kOutlinePoints = 256;

// A negative `by` grows the rectangle: inset(rect, -1) moves each side one pixel outwards, which
// is how the shadow layers get larger. The result is not limited, so a large `by` gives a negative
// width or height.
AM_Rect inset(const AM_Rect& rect, float by) {
    return {rect.x + by, rect.y + by, rect.width - 2 * by, rect.height - 2 * by};
}

// The border and corner radius in pixels, each limited to half of the rectangle's smaller side.
struct PanelSizes {
    float border;
    float radius;
};
// A rectangle of 30 x 12 has a limit of 6: radius 0.1 asks for 10 pixels and is cut to 6, while
// border 0.1 gives 2.5 and stays. The limit is kept at 0 or above because std::clamp needs a lower
// bound that does not exceed the upper one.
PanelSizes panelSizes(float border, float radius, const AM_Rect& rect) {
    const float limit = std::max(0.0f, std::min(rect.width, rect.height) / 2);
    return {std::clamp(border * 25, 0.0f, limit), std::clamp(radius * 100, 0.0f, limit)};
}

// The points per corner roundRectPolygon makes for `radius`.
int32_t cornerPoints(float radius) {
    return radius < 2 ? 1 : std::min(static_cast<int32_t>(radius), kMaxCornerPoints);
}

void usePaint(AM_Context& context, const AM_Colour* colour) {
    context.setPaintColour(colour);
}

} // namespace

int32_t roundRectPolygon(AM_Point* points, const AM_Rect& rect, float radius) {
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    // The negated test also catches a radius that is not a number. Callers pass r - b / 2, which
    // drops below 0 when the border is more than twice the radius, and that gives the four plain
    // corners too.
    if (!(radius >= 2)) {
        points[0] = {x, y};
        points[1] = {x, y + h};
        points[2] = {x + w, y + h};
        points[3] = {x + w, y};
        return 4;
    }
    const int32_t k = cornerPoints(radius);
    // k points have k - 1 gaps between them, so both ends of the quarter circle are points and
    // meet the straight sides. Radius 10 gives 10 points, 90 / 9 = 10 degrees apart. k is at least
    // 2 here, so the divisor cannot be 0.
    const float step = (std::numbers::pi_v<float> / 2) /
                       static_cast<float>(k == kMaxCornerPoints ? kMaxCornerPoints - 1 : k - 1);
    const AM_Point centres[4] = {{x + radius, y + radius},
                                 {x + w - radius, y + radius},
                                 {x + w - radius, y + h - radius},
                                 {x + radius, y + h - radius}};
    int32_t count = 0;
    for (int32_t corner = 0; corner < 4; ++corner) {
        // Top-left from the left (pi), then each corner a quarter further, clockwise on the screen.
        const float start =
            std::numbers::pi_v<float> + static_cast<float>(corner) * std::numbers::pi_v<float> / 2;
        for (int32_t i = 0; i < k; ++i) {
            const float a = start + static_cast<float>(i) * step;
            points[count++] = {centres[corner].x + radius * std::cos(a),
                               centres[corner].y + radius * std::sin(a)};
        }
    }
    return count;
}

// ---- AM_RoundRect

AM_RoundRect::AM_RoundRect(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Shape(owner, imagePathIndex, "Rounded Rect") {}

// One step of 0.01 is a quarter of a pixel for the border and a whole pixel for the radius.
int32_t AM_RoundRect::getOwnParameters(OwnParameter* out) {
    out[0] = {"border", 0, "border", "border", &border, 0.01f, 0, 1};
    out[1] = {"radius", 0, "radius", "radius", &radius, 0.01f, 0, 1};
    return 2;
}

// A colour passed as argument wins over the slot. With alpha at 0 or below both paint colours are
// null and nothing is drawn. With alpha between 0 and 1 they are copies that must reach
// releasePaintColour, so do not return early once they are made.
void AM_RoundRect::draw(AM_Context& context, const AM_Rect& rect, float, float, float alpha,
                        const AM_Colour* fill, const AM_Colour* frame) {
    if (!hasArea(rect)) return;
    const PanelSizes sizes = panelSizes(border, radius, rect);
    const float b = sizes.border, r = sizes.radius;
    bool backgroundCopied = false, borderCopied = false;
    AM_Colour* background = paintColourFor(fill != nullptr ? fill : getColour(0), alpha, backgroundCopied);
    AM_Colour* borderColour = paintColourFor(frame != nullptr ? frame : getColour(1), alpha, borderCopied);
    if (r > 0) {
        AM_Point points[kOutlinePoints];
        // The polygon is the centre line of the border, so a stroke of width b centred on it ends
        // at the rectangle. With b = 4 and r = 10 it lies 2 pixels inside with radius 8, and the
        // outer edge of the border gets radius 10.
        const int32_t count = roundRectPolygon(points, inset(rect, b / 2), r - b / 2);
        if (background != nullptr) {
            usePaint(context, background);
            context.fillPolygon(points, count, nullptr);
        }
        if (borderColour != nullptr && b > 0) {
            usePaint(context, borderColour);
            context.strokePolyline(points, count, b, true);
        }
    } else {
        if (background != nullptr) {
            usePaint(context, background);
            // The square fill stops at the inner edge of the border, b inside the rectangle, where
            // the rounded one runs on to the middle of the stroke.
            const AM_Rect inner = inset(rect, b);
            context.fillRect(&inner);
        }
        if (borderColour != nullptr && b > 0) {
            usePaint(context, borderColour);
            const AM_Rect frameRect = inset(rect, b / 2);
            context.frameRect(&frameRect, b);
        }
    }
    releasePaintColour(context, background, backgroundCopied);
    releasePaintColour(context, borderColour, borderCopied);
}

// ---- AM_CaptionRect

AM_CaptionRect::AM_CaptionRect(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Shape(owner, imagePathIndex, "Captioned Rect") {}

int32_t AM_CaptionRect::getOwnParameters(OwnParameter* out) {
    out[0] = {"border", 0, "border", "border", &border, 0.01f, 0, 1};
    out[1] = {"radius", 0, "radius", "radius", &radius, 0.01f, 0, 1};
    out[2] = {"caption", 0, "caption", "caption", &caption, 1, 5, 100};
    return 3;
}

// Colours go to the context unscaled, so no copies are made and the early returns have nothing to
// release.
void AM_CaptionRect::draw(AM_Context& context, const AM_Rect& rect, float, float, float,
                          const AM_Colour* fill, const AM_Colour* frame) {
    if (!hasArea(rect)) return;
    const PanelSizes sizes = panelSizes(border, radius, rect);
    const float b = sizes.border, r = sizes.radius;
    const AM_Colour* body = fill != nullptr ? fill : getColour(0);
    const AM_Colour* band = frame != nullptr ? frame : getColour(1);
    const AM_Colour* upperLeft = getColour(2);
    const AM_Colour* lowerRight = getColour(3);
    const AM_Rect outline = inset(rect, b / 2);

    if (r <= 0) {
        const AM_Rect inner = inset(rect, b);
        // With an inner height of 35 a caption of 12 leaves 23 for the body. A caption of 50 is
        // cut to 35 and the body is skipped.
        const float bandHeight = std::clamp(caption, 0.0f, std::max(0.0f, inner.height));
        if (band != nullptr) {
            usePaint(context, band);
            const AM_Rect top{inner.x, inner.y, inner.width, bandHeight};
            context.fillRect(&top);
        }
        if (body != nullptr && inner.height - bandHeight > 0) {
            usePaint(context, body);
            const AM_Rect rest{inner.x, inner.y + bandHeight, inner.width, inner.height - bandHeight};
            context.fillRect(&rest);
        }
        // Slot 2 decides whether there is a border at all: when it is empty, slot 3 is not drawn
        // either.
        if (upperLeft == nullptr || !(b > 0)) return;
        const AM_Point tl{outline.x, outline.y}, tr{outline.x + outline.width, outline.y};
        const AM_Point bl{outline.x, outline.y + outline.height};
        const AM_Point br{outline.x + outline.width, outline.y + outline.height};
        if (lowerRight == nullptr) {
            usePaint(context, upperLeft);
            context.frameRect(&outline, b);
            return;
        }
        // Both lines start at the bottom left and end at the top right, one by way of the top left
        // corner and the other by way of the bottom right, so together they close the frame.
        const AM_Point first[] = {bl, tl, tr}, second[] = {bl, br, tr};
        usePaint(context, upperLeft);
        context.strokePolyline(first, 3, b, false);
        usePaint(context, lowerRight);
        context.strokePolyline(second, 3, b, false);
        return;
    }

    const float corner = r - b / 2;
    AM_Point points[kOutlinePoints];
    const int32_t count = roundRectPolygon(points, outline, corner);
    const int32_t k = count / 4;
    // The split lies `caption` pixels below the outline's top, but at least 1 pixel below the
    // corner arcs, since the band has to contain them whole. With corner 8.75 a caption of 12
    // gives 3.25 and a split at 12, while a caption of 5 gives 1 and a split at 9.75.
    const float bandHeight = std::max(1.0f, std::min(caption - corner, outline.height - corner));
    const float split = std::min(outline.y + corner + bandHeight, outline.y + outline.height);
    const AM_Point splitLeft{outline.x, split}, splitRight{outline.x + outline.width, split};
    if (band != nullptr) { // the two top corners closed by the split line
        AM_Point top[kOutlinePoints];
        std::copy(points, points + 2 * k, top);
        top[2 * k] = splitRight;
        top[2 * k + 1] = splitLeft;
        usePaint(context, band);
        context.fillPolygon(top, 2 * k + 2, nullptr);
    }
    if (body != nullptr) { // the two bottom corners closed by the same line
        AM_Point bottom[kOutlinePoints + 2];
        bottom[0] = splitRight;
        std::copy(points + 2 * k, points + 4 * k, bottom + 1);
        bottom[2 * k + 1] = splitLeft;
        usePaint(context, body);
        context.fillPolygon(bottom, 2 * k + 2, nullptr);
    }
    if (upperLeft == nullptr || !(b > 0)) return;
    if (lowerRight == nullptr) {
        usePaint(context, upperLeft);
        context.strokePolyline(points, count, b, true);
        return;
    }
    // Two open halves split in the middle of the top-right and bottom-left corners: the half through the
    // top-left corner in slot 2, the other in slot 3.
    const int32_t topRightMiddle = k + k / 2, bottomLeftMiddle = 3 * k + k / 2;
    AM_Point half[kOutlinePoints + 2];
    int32_t n = 0;
    for (int32_t i = bottomLeftMiddle; i != topRightMiddle + 1; i = (i + 1) % count)
        half[n++] = points[i];
    usePaint(context, upperLeft);
    context.strokePolyline(half, n, b, false);
    n = 0;
    for (int32_t i = topRightMiddle; i != bottomLeftMiddle + 1; i = (i + 1) % count)
        half[n++] = points[i];
    usePaint(context, lowerRight);
    context.strokePolyline(half, n, b, false);
}

// ---- AM_LolliRect

AM_LolliRect::AM_LolliRect(AM_ViewOwner* owner, int32_t imagePathIndex)
    : AM_Shape(owner, imagePathIndex, "Lolli Rect") {}

int32_t AM_LolliRect::getOwnParameters(OwnParameter* out) {
    out[0] = {"border", 0, "border", "border", &border, 0.01f, 0, 1};
    out[1] = {"radius", 0, "radius", "radius", &radius, 0.01f, 0, 1};
    out[2] = {"shadowSize", 0, "shadowSize", "shadowSize", &shadowSize, 0.01f, 0, 1};
    out[3] = {"shadowAlpha", 0, "shadowAlpha", "shadowAlpha", &shadowAlpha, 0.01f, 0, 1};
    return 4;
}

// The fraction is dropped: 0.35 gives 3 pixels, and anything under 0.1 gives none.
int32_t AM_LolliRect::getShadowSize(const AM_Rect& rect) const {
    if (rect.width < 16 || rect.height < 16 || !(shadowSize > 0)) return 0;
    return static_cast<int32_t>(std::min(shadowSize * 10, 1000.0f));
}

// Finds the smallest count, from 1 up, that is not below half the size: 10 gives 5 layers, 5 gives
// 3. As each layer grows by one pixel, the last one ends just inside the rectangle.
int32_t AM_LolliRect::shadowLayerCount(int32_t size) {
    if (size <= 0) return 0;
    int32_t layers = 1;
    while (static_cast<float>(layers) < static_cast<float>(size) / 2)
        ++layers;
    return layers;
}

void AM_LolliRect::draw(AM_Context& context, const AM_Rect& rect, float, float, float, const AM_Colour*,
                        const AM_Colour*) {
    if (!hasArea(rect)) return;
    const int32_t shadow = getShadowSize(rect);
    const auto s = static_cast<float>(shadow);
    // The panel gives up s pixels at the right and bottom to make room for its shadow, and its
    // border and radius are limited by this smaller body.
    const AM_Rect body{rect.x, rect.y, rect.width - s, rect.height - s};
    if (!hasArea(body)) return;
    const PanelSizes sizes = panelSizes(border, radius, body);
    const float b = sizes.border, r = sizes.radius;
    AM_Point points[kOutlinePoints];
    if (const AM_Colour* shade = getColour(2); shade != nullptr && shadow > 0) {
        // The first and smallest layer ends s / 2 short of the rectangle's right and bottom edges.
        // For s = 10, four growths bring the fifth layer to 1 pixel from them.
        AM_Rect layer{body.x + 1.5f * s, body.y + 1.5f * s, body.width - s, body.height - s};
        float layerRadius = r, layerAlpha = shadowAlpha;
        const int32_t layers = shadowLayerCount(shadow);
        for (int32_t i = 0; i < layers; ++i) {
            if (i > 0) {
                // Growing the radius with the rectangle keeps the corner centres in place, so the
                // layers stay concentric. Two layers halve the opacity, as 0.707 x 0.707 is about
                // 0.5.
                layer = inset(layer, -1);
                layerRadius += 1;
                layerAlpha *= 0.707f;
            }
            const int32_t count = roundRectPolygon(points, layer, layerRadius);
            // Only the shadow colour's red, green and blue are used; the opacity comes from
            // layerAlpha alone.
            context.setPaintColour(shade->getRed(), shade->getGreen(), shade->getBlue(), layerAlpha);
            context.fillPolygon(points, count, nullptr);
        }
    }
    const int32_t count = roundRectPolygon(points, inset(body, b / 2), r - b / 2);
    if (const AM_Colour* fill = getColour(0)) {
        usePaint(context, fill);
        context.fillPolygon(points, count, nullptr);
    }
    if (const AM_Colour* frame = getColour(1); frame != nullptr && b > 0) {
        usePaint(context, frame);
        context.strokePolyline(points, count, b, true);
    }
}
