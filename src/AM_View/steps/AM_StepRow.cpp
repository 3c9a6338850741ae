/*
 * Edits a row of step values, nominally -1 to 1, by gestures that run from a start step and value
 * (a, va) to a current step and value (i, v). Most tools compute from stepsAtDown, the values held
 * from the start of the gesture, so repeated calls with a moving end do not add up; freehand
 * instead writes over the current steps. Shift and warp pack the editable steps into a workbench,
 * change them there and write them back. Some tools can leave the range, which limitAll restores,
 * and restoreUnselected undoes changes outside an active selection.
 */
#include "AM_View/steps/AM_StepRow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kStepCountList[AM_StepRow::kListEntries] = {2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                              11, 12, 16, 24, 32, 48, 64, 96, 128};

float limitStep(float v) {
    return std::clamp(v, -1.0f, 1.0f);
}

// Brings a value back into -1..1 by whole turns of 2, so that a shifted pattern wraps at the ends.
float wrapStep(float v) {
    // Exactly 1 and -1 are left alone; without the test 1 would turn into -1. A value of 1.25
    // becomes 1.25 - 2 = -0.75.
    if (v > 1 || v < -1) v -= 2 * std::floor((v + 1) / 2);
    return v;
}

} // namespace

int32_t AM_StepRow::limitCount(float count) {
    if (!std::isfinite(count)) return 1;
    // Clamping comes before the cast, since converting a float beyond the integer range is
    // undefined. Fractions are cut off: 7.9 gives 7.
    return static_cast<int32_t>(std::clamp(count, 1.0f, static_cast<float>(kMaxSteps)));
}

int32_t AM_StepRow::countFromList(float index) {
    if (!std::isfinite(index)) return kStepCountList[0];
    // The index is cut to a whole number, so 11.6 picks entry 11, which is 16 steps.
    const auto at = static_cast<int32_t>(std::clamp(index, 0.0f, static_cast<float>(kListEntries - 1)));
    return kStepCountList[at];
}

void AM_StepRow::loadBlock(const float* block, int32_t floats) {
    if (block == nullptr) return;
    // A short block changes only the steps it covers; the rest keep their values.
    const int32_t n = std::clamp(floats, 0, kMaxSteps);
    for (int32_t k = 0; k < n; ++k)
        steps[static_cast<std::size_t>(k)] = std::isfinite(block[k]) ? limitStep(block[k]) : 0.0f;
}

void AM_StepRow::freehand(int32_t a, float va, int32_t i, float v) {
    const int32_t first = std::max(std::min(a, i), 0);
    const int32_t last = std::min(std::max(a, i), count - 1);
    for (int32_t k = first; k <= last; ++k) {
        // The fraction uses the unlimited a and i, so a stroke that begins outside the row keeps
        // its slope: from -2 to 2, step 0 gets half of the change. A stroke within one step takes
        // v.
        const float t = a == i ? 1.0f : static_cast<float>(k - a) / static_cast<float>(i - a);
        steps[static_cast<std::size_t>(k)] = limitStep(va + (v - va) * t);
    }
}

// Lets a range shrink again during a gesture: steps it covered earlier return to their starting
// values. The limited range goes back to the caller through first and last.
void AM_StepRow::restoreOutside(int32_t a, int32_t i, int32_t& first, int32_t& last) {
    first = clampIndex(std::min(a, i));
    last = clampIndex(std::max(a, i));
    for (int32_t k = 0; k < kMaxSteps; ++k)
        if (k < first || k > last)
            steps[static_cast<std::size_t>(k)] = stepsAtDown[static_cast<std::size_t>(k)];
}

void AM_StepRow::line(int32_t a, float va, int32_t i, float v) {
    int32_t first = 0;
    int32_t last = 0;
    restoreOutside(a, i, first, last);
    for (int32_t k = first; k <= last; ++k) {
        const float t = a == i ? 1.0f : static_cast<float>(k - a) / static_cast<float>(i - a);
        steps[static_cast<std::size_t>(k)] = va + (v - va) * t;
    }
}

void AM_StepRow::applyTool(Tool tool, int32_t a, float va, int32_t i, float v) {
    int32_t first = 0;
    int32_t last = 0;
    restoreOutside(a, i, first, last);
    switch (tool) {
    case Tool::erase:
        std::fill(steps.begin() + first, steps.begin() + last + 1, 0.0f);
        return;
    case Tool::scale:
        // The factor is 1 plus the vertical travel: from 0.25 up to 0.75 it is 1.5, and a step of
        // 0.5 becomes 0.75. Results may exceed 1 here.
        for (int32_t k = 0; k < count; ++k)
            steps[static_cast<std::size_t>(k)] = stepsAtDown[static_cast<std::size_t>(k)] * ((v + 1) - va);
        return;
    case Tool::shift:
        shiftTool(a, va, i, v);
        return;
    case Tool::warp:
        warpTool(a, va, i, v);
        return;
    case Tool::fine:
        // Whole hundredths: the full height moves the steps by 0.02.
        for (int32_t k = 0; k < count; ++k) {
            const float hundredths = std::trunc(stepsAtDown[static_cast<std::size_t>(k)] * 100 + (v - va));
            steps[static_cast<std::size_t>(k)] = hundredths * 0.01f;
        }
        return;
    }
}

void AM_StepRow::shiftTool(int32_t a, float va, int32_t i, float v) {
    const int32_t n = prepareWorkbench();
    if (n == 0) return;
    // Adding n makes the remainder non-negative for moves to the right. With n = 8, from step 2 to
    // step 5, s is 5 and slot 5 reads slot (5 + 5) % 8 = 2, so the pattern follows the pointer.
    const int32_t s = ((a - i) % n + n) % n;
    for (int32_t j = 0; j < n; ++j)
        workbench[static_cast<std::size_t>(j)] =
            wrapStep(workbenchSource[static_cast<std::size_t>((j + s) % n)] + (v - va));
    commitWorkbench();
}

void AM_StepRow::warpTool(int32_t a, float va, int32_t i, float v) {
    const int32_t n = prepareWorkbench();
    if (n < 2) return;
    // Keeps the logarithms finite and the divisors away from log(1) = 0.
    const auto limit = [](double x) { return std::clamp(x, 0.0001, 0.9999); };
    // The exponent that takes the start value to the current one on a 0 to 1 scale: from 0 to 0.5
    // means 0.5 to 0.75, so e1 is about 0.415.
    const double e1 = std::log(limit(v / 2.0 + 0.5)) / std::log(limit(va / 2.0 + 0.5));
    // The same idea for positions, reversed because each slot looks up its source: with 16 steps,
    // a = 4 and i = 8 give e2 = 2, so the middle reads from a quarter of the way along.
    const double e2 =
        std::log(limit(static_cast<double>(a) / count)) / std::log(limit(static_cast<double>(i) / count));
    const double end = n - 1;
    for (int32_t j = 0; j < n; ++j) {
        const double pos = std::clamp(std::pow(j / end, e2) * end, 0.0, end);
        const auto j0 = static_cast<int32_t>(pos);
        const int32_t j1 = std::min(j0 + 1, n - 1);
        const double u0 = workbenchSource[static_cast<std::size_t>(j0)];
        const double u = u0 + (workbenchSource[static_cast<std::size_t>(j1)] - u0) * (pos - j0);
        workbench[static_cast<std::size_t>(j)] = static_cast<float>(std::pow((u + 1) / 2, e1) * 2 - 1);
    }
    commitWorkbench();
}

void AM_StepRow::mark(int32_t a, int32_t i, bool on) {
    const int32_t first = clampIndex(std::min(a, i));
    const int32_t last = clampIndex(std::max(a, i));
    for (int32_t k = first; k <= last; ++k)
        selected[static_cast<std::size_t>(k)] = on ? 1 : 0;
}

bool AM_StepRow::anyMarked() const {
    return std::any_of(selected.begin(), selected.end(), [](int32_t m) { return m != 0; });
}

void AM_StepRow::limitAll() {
    for (float& step : steps)
        step = std::isfinite(step) ? limitStep(step) : 0.0f;
}

void AM_StepRow::restoreUnselected() {
    if (!selectionActive) return;
    for (std::size_t k = 0; k < steps.size(); ++k)
        if (selected[k] == 0) steps[k] = stepsAtDown[k];
}

// Packs the editable steps without gaps: with steps 0 and 2 selected they fill slots 0 and 1.
// commitWorkbench walks the row by the same test, so count and selection must not change in
// between.
int32_t AM_StepRow::prepareWorkbench() {
    workbenchCount = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (selectionActive && selected[static_cast<std::size_t>(k)] == 0) continue;
        const auto at = static_cast<std::size_t>(workbenchCount++);
        workbench[at] = workbenchSource[at] = stepsAtDown[static_cast<std::size_t>(k)];
    }
    return workbenchCount;
}

void AM_StepRow::commitWorkbench() {
    int32_t next = 0;
    for (int32_t k = 0; k < count && next < workbenchCount; ++k) {
        if (selectionActive && selected[static_cast<std::size_t>(k)] == 0) continue;
        steps[static_cast<std::size_t>(k)] = workbench[static_cast<std::size_t>(next++)];
    }
}
