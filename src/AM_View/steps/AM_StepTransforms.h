#pragma once

#include <cstdint>

#include "AM_View/steps/AM_StepRow.h"

// The step editor's menu commands on a row: shapes, transforms, quantising and selection commands. Each
// works on `row.steps` (or the marks) as they stand; the caller takes `stepsAtDown` first, restores the
// unselected steps afterwards where the command asks for it and sends the result. [GUI thread]
namespace AM_StepTransforms {

// The six shapes, in their menu's order.
enum class Shape : int32_t { ramp, triangle, sine, cosine, root, quadric };

// Shape `shape` over the first n steps, repeated over the rest of the 128.
void applyShape(AM_StepRow& row, Shape shape);
// Adds a number from the process-wide generator in -0.5..0.5 to every step, then limits them.
void randomize(AM_StepRow& row);
// Each step from 1 to 126 mixed with its neighbours (0.2, 0.6, 0.2) as they were before.
void soften(AM_StepRow& row);
// The range of the first n steps (the selected ones with a selection) stretched to -1..1, or with
// `unipolar` to 0..1; a row whose steps are all equal stays as it is.
void normalize(AM_StepRow& row, bool unipolar);
// The selected steps (or the first n) on a straight line from the first of them to the last; fewer than
// two change nothing.
void straighten(AM_StepRow& row);
// The selected steps (or the first n) in reverse order among themselves.
void reverse(AM_StepRow& row);
void invert(AM_StepRow& row);
void reset(AM_StepRow& row);
// Every step on the nearest of 2q + 1 levels from -1 to 1 (rounded half up).
void quantise(AM_StepRow& row, int32_t q);
// The first 64 steps as the amplitudes of harmonics 1..64, summed with random phases over 128 steps and
// scaled to a peak of 1; the count becomes 128.
void spectralize(AM_StepRow& row);

// Selection commands on the marks of the first n steps.
void deselect(AM_StepRow& row);
void invertMarks(AM_StepRow& row);
// Rotates the marks one step left (`left`) or right.
void rotateMarks(AM_StepRow& row, bool left);
// Marks every `every`th step from step 0 and makes the selection active.
void selectEvery(AM_StepRow& row, int32_t every);

} // namespace AM_StepTransforms
