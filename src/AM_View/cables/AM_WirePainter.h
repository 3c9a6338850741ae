#pragma once

#include <cstdint>

#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/draw/AM_Rasteriser.h"
#include "AM_View/draw/AM_Rect.h"

class AM_Context;
class AM_Colour;

// The painters of a patch cable: banded tubes, lines and hair lines with vector operations, and the
// filled tube, flat in three layers or lit per pixel by WireShader. [any thread] on a context the caller
// owns; the worker paints shaded cables with the shading copied into its job.
namespace AM_WirePainter {

// The tube shader's four weights.
struct Shading {
    float ambientLightOffset = 0.05f;
    float lightNShadow = 0.35f;
    float roundness = 0.35f;
    float highLight = 0.18f;
};
// The shading every cable of the process uses (the inputs' four properties). [GUI thread]
Shading& shading();

// The lit tube around a path: per pixel, the distance to the path and its direction against a light at
// (500, 1240) give a round body, a specular term and a highlight; alpha is left as it is.
class WireShader : public PathShader {
public:
    // `scale`: device pixels per user unit of the context it shades (its pixels arrive in device units).
    WireShader(const vec2* points, int32_t count, float halfWidth, float scale, const Shading& shading)
        : points(points), count(count), halfWidth(halfWidth), scale(scale), weights(shading) {}
    void shade(float x, float y, AM_Colour& colour) override;
    // 1 on the centre line, 0 at the half width and beyond.
    static float centreWeight(float distance, float halfWidth);

private:
    const vec2* points;
    int32_t count;
    float halfWidth;
    float scale;
    Shading weights;
};

// The vector painter: only the part of the path within 20 pixels of `area` (the whole cable, with its
// caps, when fewer than 5 points would remain), in the current weight and transparency, in `colour` (null:
// the last body colour). The "natural" weight paints the flat filled tube.
void paintWire(AM_Context* context, const AM_Rect& area, const vec2* points, int32_t count,
               const AM_Colour* colour);
// The filled tube of `width` in `rgba` (components 0..1) at alpha `alpha`: shaded with WireShader, or flat
// in three layers. Fewer than 2 points paint nothing (logged).
void paintFilled(AM_Context* context, const vec2* points, int32_t count, const float rgba[4], bool shaded,
                 float width, float alpha, const Shading* shading);

} // namespace AM_WirePainter
