// The step editor's menu commands over a real engine: shapes, transforms, quantising, the clipboard and the
// selection commands give their rows, change only the selected steps where they should, and each is one
// undo step that restores the engine's block byte for byte.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/steps/AM_View_GenericStep.h"
#include "support/ViewManRig.h"

namespace {

// A real engine with the module "Menu": a block of 128 steps and a direct "NumSteps" (1..128); the
// editor read from a script, out of edit mode.
struct StepMenuRig {
    // The steps take this order: the module is declared and engaged first, because the script's
    // PARAMETER lines refer to it by name, and the view manager is connected to the bridge before
    // it reads the script.
    explicit StepMenuRig(int32_t count) : bridge(engine) {
        module = new RecordingModule(&engine, "Menu: Menu");
        // The upper limit of 512 is the block's size in bytes, 128 floats of 4 bytes. block()
        // copies the same 512 bytes, so the two numbers must change together.
        module->declare(ParamInfo("Steps", "Steps", 0x904, 0, 512, 0), 0x4);
        module->declare(ParamInfo("NumSteps", "NumSteps", 0, 1, 128, static_cast<float>(count)), 0x4);
        const std::string script =
            "CONTROL type='GenericStep' name='Step' bounds='20 20 132 68' "
            "parent='editRootControl'\n"
            "PARAMETER control='Step' port='Steps' module='Menu' parameter='Steps'\n"
            "PARAMETER control='Step' port='NumSteps' module='Menu' parameter='NumSteps'\n";
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        step =
            dynamic_cast<AM_View_GenericStep*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Step"));
        const auto n = static_cast<float>(count);
        // No tick has run yet, so the count goes straight to the port instead of waiting for the
        // engine's value to arrive.
        step->setParameterValue(AM_View_GenericStep::kNumStepsPort, &n);
    }
    ~StepMenuRig() { viewMan.reset(); }

    // Clears the whole row first, so steps past the given values are 0 whatever the count is. The
    // list must not be longer than the row, as std::copy does not check. The tests count on this
    // edit being an undo step of its own, separate from the command that follows.
    void setSteps(const std::vector<float>& values) {
        AM_StepRow& row = step->editRow();
        row.steps.fill(0);
        std::copy(values.begin(), values.end(), row.steps.begin());
        step->sendSteps();
        viewMan->timerTick();
    }
    // Replaces the marks rather than adding to them, and turns the selection on even for an empty
    // list. The step numbers are not checked against the row.
    void select(std::initializer_list<int32_t> steps) {
        AM_StepRow& row = step->editRow();
        row.selected.fill(0);
        for (const int32_t k : steps)
            row.selected[static_cast<std::size_t>(k)] = 1;
        row.selectionActive = true;
    }
    bool command(int32_t index) {
        // The command index sits in the upper 16 bits of the entry's number, above a low half that
        // is 5 for every command here: index 15 gives 15 * 65536 + 5 = 983045.
        const AM_MenuEntry entry{"", 0, (index << 16) | 5, nullptr, step};
        return step->performMenuCommand(0, 0, 0, &entry);
    }
    // Returns a copy of the engine's bytes, so a block taken before a command stays as it was.
    // Comparing bytes is stricter than comparing floats: 0 and -0 are equal as floats but differ
    // here.
    std::vector<uint8_t> block() {
        const auto* bytes = static_cast<const uint8_t*>(
            engine.getParameterValueComplex(bridge.findParameter("Menu", "Steps")->ParamID));
        return {bytes, bytes + 512};
    }
    // Reads the editor's own row, not the engine's block, so a test can look at the two sides
    // separately.
    float value(int32_t k) const { return step->getRow().steps[static_cast<std::size_t>(k)]; }

    // The engine must be declared before the bridge: members are initialised in this order, and
    // the bridge's constructor is given the engine.
    TestAudioMan engine;
    RecordingBridge bridge;
    RecordingModule* module = nullptr;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_View_GenericStep* step = nullptr;
};

constexpr int32_t kRampCommand = 50;
constexpr int32_t kTriangleCommand = 51;
constexpr int32_t kSineCommand = 52;

} // namespace

TEST(GenericStepMenu, CommandsGiveTheirRowsAndUndoInOneStepByteForByte) {
    const std::vector<float> mixed = {0.3f, -0.9f, 0.5f, -0.2f, 0.7f, 0.1f, -0.6f, 0.9f,
                                      -1,   0.4f,  0.2f, -0.4f, 0.6f, 0,    0.8f,  -0.3f};
    const struct {
        const char* name;
        int32_t count;
        std::vector<float> before;
        int32_t command;
        std::function<void(const StepMenuRig&)> check;
    } cases[] = {
        {"ramp", 16, mixed, kRampCommand,
         [](const StepMenuRig& r) {
             // Both ends are reached, so the 16 steps span 15 intervals: step 0 is -1, step 3 is
             // -0.6 and step 15 is 1.
             for (int32_t k = 0; k < 16; ++k)
                 EXPECT_NEAR(r.value(k), -1 + 2 * static_cast<float>(k) / 15, 1e-5f) << k;
         }},
        {"triangle", 16, mixed, kTriangleCommand,
         [](const StepMenuRig& r) {
             // The shape rises by 2 / 8 = 0.25 per step to its peak at step 8, then falls. Step 15
             // is 1 - 7 * 0.25 = -0.75; the next -1 would belong to step 16, the start of a new
             // period.
             EXPECT_NEAR(r.value(0), -1, 1e-5f);
             EXPECT_NEAR(r.value(8), 1, 1e-5f);
             EXPECT_NEAR(r.value(15), -0.75f, 1e-5f);
             // Steps past the count repeat the shape, so step 16 equals step 0, exactly and
             // without a tolerance.
             for (int32_t k = 16; k < 128; ++k)
                 EXPECT_EQ(r.value(k), r.value(k % 16)) << k;
         }},
        {"sine", 4, mixed, kSineCommand,
         [](const StepMenuRig& r) {
             const float expected[] = {0, 1, 0, -1};
             for (int32_t k = 0; k < 4; ++k)
                 EXPECT_NEAR(r.value(k), expected[k], 1e-5f) << k;
         }},
        {"quantise 4", 16, mixed, 20,
         [](const StepMenuRig& r) {
             // Values go to the nearest quarter: 0.3 * 4 = 1.2 rounds to 1, giving 0.25, and -0.9
             // * 4 = -3.6 rounds to -4, giving -1. Cutting off the fraction would give -0.75
             // instead.
             EXPECT_FLOAT_EQ(r.value(0), 0.25f);
             EXPECT_FLOAT_EQ(r.value(1), -1);
         }},
        {"normalize",
         4,
         {0.2f, 0.6f, 0.4f, 0.3f},
         12,
         [](const StepMenuRig& r) {
             // The lowest value 0.2 becomes -1, the highest 0.6 becomes 1, and 0.4 halfway between
             // becomes 0. The steps past the count are 0 and must not be measured, or the minimum
             // would be 0 rather than 0.2.
             EXPECT_NEAR(r.value(0), -1, 1e-5f);
             EXPECT_NEAR(r.value(1), 1, 1e-5f);
             EXPECT_NEAR(r.value(2), 0, 1e-5f);
         }},
        {"unipolar",
         4,
         {0.2f, 0.6f, 0.4f, 0.3f},
         17,
         [](const StepMenuRig& r) {
             EXPECT_NEAR(r.value(0), 0, 1e-5f);
             EXPECT_NEAR(r.value(1), 1, 1e-5f);
             EXPECT_NEAR(r.value(2), 0.5f, 1e-5f);
         }},
        {"soften", 128, std::vector<float>(128, 0.5f), 11, // a constant row stays
         [](const StepMenuRig& r) {
             for (int32_t k = 0; k < 128; ++k)
                 EXPECT_NEAR(r.value(k), 0.5f, 1e-5f) << k;
         }},
        {"straighten",
         4,
         {0.2f, 0.9f, -0.7f, 0.8f},
         13,
         [](const StepMenuRig& r) {
             // Only the first and last values matter: (0.8 - 0.2) / 3 = 0.2 per step, whatever the
             // steps between them held.
             const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f};
             for (int32_t k = 0; k < 4; ++k)
                 EXPECT_NEAR(r.value(k), expected[k], 1e-5f) << k;
         }},
    };
    // Each case gets a new rig and so its own undo history. A command that made two undo steps
    // would fail the last check, since one undo would bring back only the state between them.
    for (const auto& c : cases) {
        StepMenuRig rig(c.count);
        rig.setSteps(c.before);
        const std::vector<uint8_t> before = rig.block();
        EXPECT_TRUE(rig.command(c.command)) << c.name;
        c.check(rig);
        // Softening a constant row leaves the same values, so the block is not expected to differ.
        if (std::string(c.name) != "soften") {
            EXPECT_NE(rig.block(), before) << c.name << " reaches the engine";
        }
        rig.viewMan->undo();
        EXPECT_EQ(rig.block(), before) << c.name << " undoes in one step";
    }
}

TEST(GenericStepMenu, SoftenKeepsTheEndsAndSelectionsRestrictReverseAndRandomize) {
    StepMenuRig soft(128);
    std::vector<float> spike(128, 0);
    spike[0] = 1;
    spike[64] = 1;
    spike[127] = -1;
    soft.setSteps(spike);
    soft.command(11);
    EXPECT_FLOAT_EQ(soft.value(0), 1);
    EXPECT_FLOAT_EQ(soft.value(127), -1);
    // The numbers fit weights of 0.2, 0.6 and 0.2 over a step and its neighbours, taken from the
    // old row. Working in place from the left would give 0.64 at step 64, because step 63 would
    // already have become 0.2.
    EXPECT_NEAR(soft.value(1), 0.2f, 1e-6f);
    EXPECT_NEAR(soft.value(64), 0.6f, 1e-6f);

    StepMenuRig rig(8);
    const std::vector<float> row = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    rig.setSteps(row);
    // Reverse exchanges the selected steps among themselves: 2 and 5 swap, while 3 keeps 0.4.
    // Reversing the whole span from 2 to 5 would put 0.5 there.
    rig.select({2, 5});
    rig.command(15); // Reverse
    EXPECT_FLOAT_EQ(rig.value(2), 0.6f);
    EXPECT_FLOAT_EQ(rig.value(5), 0.3f);
    EXPECT_FLOAT_EQ(rig.value(3), 0.4f);
    rig.setSteps(row);
    rig.command(10); // Randomize
    for (int32_t k = 0; k < 8; ++k)
        if (k != 2 && k != 5) {
            EXPECT_FLOAT_EQ(rig.value(k), row[static_cast<std::size_t>(k)]) << k;
        }
    // The new values are random, so a change in either step is enough.
    EXPECT_TRUE(rig.value(2) != 0.3f || rig.value(5) != 0.6f);
}

TEST(GenericStepMenu, SelectionCommandsMoveAndSetTheMarks) {
    StepMenuRig rig(4);
    rig.select({0, 1});
    rig.command(73); // Shift Right
    // A reference to the live row, so the checks after each later command see its result.
    const AM_StepRow& row = rig.step->getRow();
    EXPECT_EQ(row.selected[0], 0);
    EXPECT_EQ(row.selected[1], 1);
    EXPECT_EQ(row.selected[2], 1);
    rig.command(72); // Shift Left
    EXPECT_EQ(row.selected[0], 1);
    EXPECT_EQ(row.selected[2], 0);
    rig.command(70); // Deselect
    EXPECT_FALSE(row.selectionActive);

    StepMenuRig eight(8);
    eight.command(75); // every 3rd
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_EQ(eight.step->getRow().selected[static_cast<std::size_t>(k)], k % 3 == 0 ? 1 : 0) << k;
    EXPECT_TRUE(eight.step->getRow().selectionActive);
}

// The two rigs share no engine or view manager, so the clipboard must outlive and lie outside
// both. All 128 source steps are 0.7, so zeroes from step 16 on show that Copy stops at the count
// and that Paste clears the old -0.4.
TEST(GenericStepMenu, CopyFromSixteenStepsAndPasteIntoThirtyTwoZeroesTheRest) {
    StepMenuRig from(16);
    from.setSteps(std::vector<float>(128, 0.7f));
    from.command(1); // Copy
    StepMenuRig into(32);
    into.setSteps(std::vector<float>(128, -0.4f));
    into.command(2); // Paste
    for (int32_t k = 0; k < 32; ++k)
        EXPECT_FLOAT_EQ(into.value(k), k < 16 ? 0.7f : 0) << k;
}

TEST(GenericStepMenu, SpectralizeOfTheFirstHarmonicGivesOneSinePeriodWithPeakOne) {
    StepMenuRig rig(16);
    rig.setSteps({1});
    rig.command(56);
    EXPECT_EQ(rig.step->getStepCount(), 128);
    float peak = 0;
    for (int32_t i = 0; i < 128; ++i) {
        peak = std::max(peak, std::fabs(rig.value(i)));
        // A sine's second half is its first half negated. Odd harmonics pass this too, so the
        // count of rising crossings below is what rules out a third harmonic, which would give
        // three.
        if (i < 64) {
            EXPECT_NEAR(rig.value(i + 64), -rig.value(i), 1e-5f) << i;
        }
    }
    EXPECT_NEAR(peak, 1, 1e-5f);
    // One period: the row crosses zero going up exactly once.
    int32_t rising = 0;
    // The index wraps, so a crossing from step 127 to step 0 counts as well. A step of exactly 0
    // ends a crossing but cannot start one.
    for (int32_t i = 0; i < 128; ++i)
        if (rig.value(i) < 0 && rig.value((i + 1) % 128) >= 0) ++rising;
    EXPECT_EQ(rising, 1);

    // The row and its count come back in one undo step.
    rig.viewMan->undo();
    // The next checks read the editor's row, not the engine's block, so a tick first lets the
    // restored values reach it.
    rig.viewMan->timerTick();
    EXPECT_FLOAT_EQ(rig.value(0), 1);
    EXPECT_FLOAT_EQ(rig.value(1), 0);
    EXPECT_EQ(rig.engine.getParameterValue(rig.bridge.findParameter("Menu", "NumSteps")->ParamID, false), 16);
}

TEST(GenericStepMenu, EveryOtherCommandThatChangesTheStepsIsOneUndoStepByteForByte) {
    // 0.3 is no multiple of 1/6, 1/8, 1/12, 1/16 or 1/24, so each quantise command has something
    // to change.
    const std::vector<float> mixed = {0.3f, -0.9f, 0.5f, -0.2f, 0.7f, 0.1f, -0.6f, 0.9f,
                                      -1,   0.4f,  0.2f, -0.4f, 0.6f, 0,    0.8f,  -0.3f};
    const struct {
        const char* name;
        int32_t command;
    } cases[] = {{"cosine", 53},     {"root", 54},        {"quadric", 55},     {"quantise 6", 21},
                 {"quantise 8", 22}, {"quantise 12", 23}, {"quantise 16", 24}, {"quantise 24", 25},
                 {"randomize", 10},  {"reset", 14},       {"reverse", 15},     {"invert", 16}};
    for (const auto& c : cases) {
        StepMenuRig rig(16);
        rig.setSteps(mixed);
        const std::vector<uint8_t> before = rig.block();
        EXPECT_TRUE(rig.command(c.command)) << c.name;
        EXPECT_NE(rig.block(), before) << c.name << " reaches the engine";
        rig.viewMan->undo();
        EXPECT_EQ(rig.block(), before) << c.name << " undoes in one step";
    }

    // Paste over another row, then undo.
    StepMenuRig from(16);
    from.setSteps(mixed);
    from.command(1); // Copy
    StepMenuRig into(16);
    into.setSteps(std::vector<float>(16, -0.4f));
    const std::vector<uint8_t> before = into.block();
    into.command(2); // Paste
    EXPECT_NE(into.block(), before);
    into.viewMan->undo();
    EXPECT_EQ(into.block(), before);
}
