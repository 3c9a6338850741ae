#pragma once

#include <cstdint>

#include "AM_View/draw/AM_Rasteriser.h"

// The tiled coverage fill: one closed contour (point count - 1 joins point 0; the separator point has no
// meaning here), points offset by the origin but not scaled, its edges deposited tile by tile (256 x 256
// pixels) into a signed-coverage accumulator whose running sum along each row is the coverage, composited
// source-over in the plain paint colour. Clip, scale, gradient and blend mode are not used; the contour is
// cut at the buffer's edges. An edge's walk through the cells of one tile stops after kMaxSteps steps.
// [GUI thread] The accumulator belongs to the calling thread.
namespace AM_TiledFill {

constexpr int32_t kTileSize = 256;
constexpr int32_t kMaxSteps = 500;

void fill(const AM_FillTarget& target, const AM_Point* points, int32_t count);

} // namespace AM_TiledFill
