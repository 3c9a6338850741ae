#pragma once

#include <array>
#include <cstdint>

// The arithmetic of a row of up to 128 step values between -1 and +1, as the step editor edits it: the
// step count from any source, the block read from the engine, and the drags, each computed afresh from
// the steps as they were at the mouse-down (`stepsAtDown`) so that moving back undoes what moving forth
// did. A selection (`selected`, `selectionActive`) restricts every edit to the marked steps; the
// workbench is the marked steps (all steps without a selection) packed together, for the tools that move
// values between steps. [GUI thread] for everything, loadBlock included: a block the host automates
// reaches the step control through the bridge, which shows it on the editor's tick.
class AM_StepRow {
public:
    static constexpr int32_t kMaxSteps = 128;
    static constexpr int32_t kListEntries = 18;
    // The Alt tools, in the order of their menu.
    enum class Tool : int32_t { erase, scale, shift, warp, fine };

    using Row = std::array<float, kMaxSteps>;

    // A step count from a number: limited to 1..128, 1 for a value that is not finite.
    static int32_t limitCount(float count);
    // The step-count list entry at `index` (2, 3, .. 12, 16, 24, .. 128); outside 0..17 the nearest one.
    static int32_t countFromList(float index);
    // Copies `floats` values (at most 128) into the steps: non-finite ones become 0, the rest are limited.
    void loadBlock(const float* block, int32_t floats);

    // Takes the steps as they are as the base of a gesture.
    void beginGesture() { stepsAtDown = steps; }
    // Steps from a to i (those in 0..n - 1) on the straight line from (a, va) to (i, v).
    void freehand(int32_t a, float va, int32_t i, float v);
    // The line from the gesture's anchor (a, va) to (i, v); the steps outside take their values at the down.
    void line(int32_t a, float va, int32_t i, float v);
    // The Alt tool `tool` from the anchor (a, va) to (i, v).
    void applyTool(Tool tool, int32_t a, float va, int32_t i, float v);
    // Marks (or unmarks) the steps between a and i, limited to 0..n - 1.
    void mark(int32_t a, int32_t i, bool on);
    bool anyMarked() const;
    // Limits all 128 steps to -1..1.
    void limitAll();
    // With a selection: the unmarked steps take their values at the down again.
    void restoreUnselected();

    // The workbench: the marked steps below n (all below n without a selection), from `stepsAtDown`.
    int32_t prepareWorkbench();
    // Writes the workbench back into the marked steps (all steps below n without a selection).
    void commitWorkbench();

    int32_t clampIndex(int32_t i) const { return i < 0 ? 0 : (i >= count ? count - 1 : i); }

    Row steps{};
    Row stepsAtDown{};
    std::array<int32_t, kMaxSteps> selected{};
    bool selectionActive = false;
    Row workbench{};
    Row workbenchSource{};
    int32_t workbenchCount = 0;
    int32_t count = 16;

private:
    // Restores the steps outside the range between a and i from the down and answers it limited to 0..n - 1.
    void restoreOutside(int32_t a, int32_t i, int32_t& first, int32_t& last);
    void shiftTool(int32_t a, float va, int32_t i, float v);
    void warpTool(int32_t a, float va, int32_t i, float v);
};
