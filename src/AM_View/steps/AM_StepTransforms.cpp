/*
 * Applies one menu command at a time to a row, in place, without sending or redrawing anything.
 * Most commands write `steps` or the marks directly; straighten and reverse go through the
 * workbench, which is filled from `stepsAtDown`, so the caller has to take that base first. Value
 * commands do not spare unmarked steps themselves, except where the workbench does it, and leave
 * restoring them to the caller. Several divide by or index with the count, which must be at least
 * 1.
 */
#include "AM_View/steps/AM_StepTransforms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "AudioModulesFrame/dsp/AM_FastRandom.h"

namespace AM_StepTransforms {
namespace {

constexpr int32_t kHarmonics = 64;

float& stepAt(AM_StepRow& row, int32_t k) {
    return row.steps[static_cast<std::size_t>(k)];
}

bool counts(const AM_StepRow& row, int32_t k) {
    return !row.selectionActive || row.selected[static_cast<std::size_t>(k)] != 0;
}

// Expects x in 0..1 and answers -1..1. The triangle, for example, gives -1 at x = 0, 0 at 0.25, 1
// at 0.5 and -1 again at 1.
float shapeValue(Shape shape, double x) {
    switch (shape) {
    case Shape::ramp:
        return static_cast<float>(2 * x - 1);
    case Shape::triangle:
        return static_cast<float>(1 - 2 * std::fabs(1 - 2 * x));
    case Shape::sine:
        return static_cast<float>(std::sin(2 * std::numbers::pi * x));
    case Shape::cosine:
        return static_cast<float>(-std::cos(2 * std::numbers::pi * x));
    case Shape::root:
        return static_cast<float>(2 * std::sqrt(x) - 1);
    case Shape::quadric:
        return static_cast<float>(2 * x * x - 1);
    }
    return 0;
}

} // namespace

void applyShape(AM_StepRow& row, Shape shape) {
    const int32_t n = row.count;
    // Closed shapes reach their end value on the last step: a ramp over 5 steps gives -1, -0.5, 0,
    // 0.5, 1. The periodic ones stop one increment short, because their end equals the start of
    // the next repetition: a sine over 4 steps gives 0, 1, 0, -1.
    const bool closed = shape == Shape::ramp || shape == Shape::root || shape == Shape::quadric;
    // A single step has no span to rise over: it takes the shape's start.
    const double inc = closed ? (n > 1 ? 1.0 / (n - 1) : 0.0) : 1.0 / n;
    for (int32_t k = 0; k < n; ++k)
        stepAt(row, k) = shapeValue(shape, k * inc);
    for (int32_t k = n; k < AM_StepRow::kMaxSteps; ++k)
        stepAt(row, k) = stepAt(row, k % n);
}

void randomize(AM_StepRow& row) {
    for (float& step : row.steps)
        step = std::clamp(step + fastRandomFloat(0.0f, 1.0f) - 0.5f, -1.0f, 1.0f);
}

void soften(AM_StepRow& row) {
    const AM_StepRow::Row old = row.steps;
    // The weights add up to 1, so values within -1..1 stay there. Steps 0 and 127 lack a neighbour
    // and keep their values.
    for (std::size_t k = 1; k + 1 < old.size(); ++k)
        row.steps[k] = 0.2f * (old[k - 1] + old[k + 1]) + 0.6f * old[k];
}

void normalize(AM_StepRow& row, bool unipolar) {
    float lo = 1;
    float hi = -1;
    for (int32_t k = 0; k < row.count; ++k) {
        if (!counts(row, k)) continue;
        lo = std::min(lo, stepAt(row, k));
        hi = std::max(hi, stepAt(row, k));
    }
    // Equal steps leave hi == lo and a selection without marks leaves the starting hi < lo; both
    // end here, before the division by hi - lo.
    if (!(hi > lo)) return;
    const float middle = (hi + lo) / 2;
    // Unmarked steps are scaled by the marked range too and may leave -1..1 until the caller
    // restores them. With lo = -0.2 and hi = 0.6, the step 0.6 becomes 0.4 * 2 / 0.8 = 1.
    for (int32_t k = 0; k < row.count; ++k)
        stepAt(row, k) = unipolar ? (stepAt(row, k) - middle) / (hi - lo) + 0.5f
                                  : (stepAt(row, k) - middle) * 2 / (hi - lo);
}

void straighten(AM_StepRow& row) {
    const int32_t c = row.prepareWorkbench();
    if (c < 2) return;
    const float first = row.workbench[0];
    const float d = (row.workbench[static_cast<std::size_t>(c - 1)] - first) / static_cast<float>(c - 1);
    for (int32_t j = 0; j < c; ++j)
        row.workbench[static_cast<std::size_t>(j)] = first + static_cast<float>(j) * d;
    row.commitWorkbench();
}

void reverse(AM_StepRow& row) {
    const int32_t c = row.prepareWorkbench();
    // Reading from `workbenchSource` keeps a value from being overwritten before its mirror
    // position has taken it.
    for (int32_t j = 0; j < c; ++j)
        row.workbench[static_cast<std::size_t>(j)] = row.workbenchSource[static_cast<std::size_t>(c - 1 - j)];
    row.commitWorkbench();
}

void invert(AM_StepRow& row) {
    for (float& step : row.steps)
        step = -step;
}

void reset(AM_StepRow& row) {
    row.steps.fill(0);
}

void quantise(AM_StepRow& row, int32_t q) {
    const auto levels = static_cast<float>(q);
    // Adding 1 makes the value non-negative, so truncation after + 0.5 rounds. With q = 2, 0.3
    // gives trunc(3.1) = 3, then 3 / 2 - 1 = 0.5. q must not be 0.
    for (float& step : row.steps)
        step = std::trunc((step + 1) * levels + 0.5f) / levels - 1;
}

void spectralize(AM_StepRow& row) {
    std::array<double, AM_StepRow::kMaxSteps> buffer{};
    constexpr double kTurn = 2 * std::numbers::pi;
    for (int32_t h = 1; h <= kHarmonics; ++h) {
        const double amplitude = row.steps[static_cast<std::size_t>(h - 1)];
        const double phase = kTurn * std::floor(fastRandomFloat(0.0f, 128.0f)) / 128;
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] += std::sin(static_cast<double>(i) * kTurn * h / 128 + phase) * amplitude;
    }
    double peak = 0;
    for (const double v : buffer)
        peak = std::max(peak, std::fabs(v));
    // A nearly silent sum is left unscaled, which avoids dividing by zero and blowing up rounding
    // noise.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        row.steps[i] = static_cast<float>(peak > 0.001 ? buffer[i] / peak : buffer[i]);
    row.count = AM_StepRow::kMaxSteps;
}

void deselect(AM_StepRow& row) {
    std::fill(row.selected.begin(), row.selected.begin() + row.count, 0);
    row.selectionActive = false;
}

void invertMarks(AM_StepRow& row) {
    for (int32_t k = 0; k < row.count; ++k)
        row.selected[static_cast<std::size_t>(k)] = row.selected[static_cast<std::size_t>(k)] != 0 ? 0 : 1;
}

void rotateMarks(AM_StepRow& row, bool left) {
    const auto begin = row.selected.begin();
    // std::rotate makes its middle argument the new first element, so the mark that leaves one end
    // comes back at the other.
    if (left)
        std::rotate(begin, begin + 1, begin + row.count);
    else
        std::rotate(begin, begin + row.count - 1, begin + row.count);
}

void selectEvery(AM_StepRow& row, int32_t every) {
    // `every` must not be 0. With 4 and 16 steps, the marks fall on 0, 4, 8 and 12.
    for (int32_t k = 0; k < row.count; ++k)
        row.selected[static_cast<std::size_t>(k)] = k % every == 0 ? 1 : 0;
    row.selectionActive = true;
}

} // namespace AM_StepTransforms
