#pragma once

#include <cstdint>

#include "AM_View/splines/AM_SplineContainer.h"

// The edits of the spline wave editor on one curve of a store, apart from the control so that they can be
// driven without a view: knot selection, moving the selected knots (re-ordered by splitting the segment
// they land in) and deleting them. Knot k of a curve is its segment k's start (k = 0) or segment k - 1's
// end; an inner knot's selection lives in both segments around it. [GUI thread]
namespace AM_SplineWaveEdits {

bool isKnotSelected(const SplineContainer& store, int32_t curve, int32_t knot);
void setKnotSelected(SplineContainer& store, int32_t curve, int32_t knot, bool on);
// Clears the selection bits of every used slot.
void clearSelection(SplineContainer& store);
bool anyKnotSelected(const SplineContainer& store, int32_t curve);

// Moves the selected knots of `curve` by (dx, dy) curve units, keeping the knots ordered and the length
// fixed: each end knot moves vertically by dy (its handle following); an inner knot moves within its two
// segments, or passes its neighbours and splits the segment it lands in (the segment count stays), or is
// deleted when it would leave the curve. y stays within [0, 1].
void moveSelected(SplineContainer& store, int32_t curve, float dx, float dy);

// Removes the selected knots that can go (removePoint); refusals are logged and skipped.
void deleteSelected(SplineContainer& store, int32_t curve);

} // namespace AM_SplineWaveEdits
