// The step editor read from a setup script and driven through the view manager's pointer entry points,
// over a real engine whose test module has a step block, the playing step, the step count and the style:
// step counts from every source, the mapping between pixels and steps, the freehand, line, tool and
// selection drags, hover infos and the engine's values reaching the control.
#include "AM_View/steps/AM_View_GenericStep.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/steps/AM_StepTransforms.h"
#include "support/ControlRig.h"
#include "support/ViewManRig.h"

namespace {

using AM_ViewInput::kAlt;
using AM_ViewInput::kControl;
using AM_ViewInput::kShift;

// The control's bounds 20 20 132 68: the area is 25 25 122 58, the zero line at 54, 29 pixels per unit.
// The drags use a control two pixels higher (30 pixels per unit), so that the view manager's whole-pixel
// pointer positions give round values.
constexpr float kStepAreaX = 25;
constexpr float kStepZero = 54;
constexpr float kStepHalf = 29;
// The area's 122 pixels over 16 steps make 7.625, cut to whole pixels.
constexpr float kStepWidth = 7;
// With a height of 70 the area is 60 pixels high from 25, so its middle is 25 + 30 = 55.
constexpr float kDragZero = 55;
constexpr float kDragHalf = 30;

// A real engine with the module "Seq": "Steps" (a block of `blockBytes` bytes), "Meter", "NumSteps" (0..
// `numStepsMax`) and "StepMode"; the editor read from a script, out of edit mode, in the staircase style.
struct GenericStepRig {
    // The default block of 64 bytes holds 16 floats, matching the initial NumSteps of 16. The
    // default height of 70 is the one that at() assumes; a test using the kStepZero geometry has
    // to pass 68.
    explicit GenericStepRig(int32_t blockBytes = 64, float numStepsMax = 128, int32_t height = 70,
                            int32_t width = 132)
        : bridge(engine) {
        module = new RecordingModule(&engine, "Seq: Seq");
        std::string script = "CONTROL type='GenericStep' name='Step' bounds='20 20 " + std::to_string(width) +
                             " " + std::to_string(height) + "' parent='editRootControl'\n";
        // Declares a parameter and adds the script line that connects it to the port of the same
        // name, so the name must be valid for both.
        const auto declare = [&](const char* name, int32_t type, float low, float high, float initial) {
            module->declare(ParamInfo(name, name, type, low, high, initial), 0x4);
            script += std::string("PARAMETER control='Step' port='") + name + "' module='Seq' parameter='" +
                      name + "'\n";
        };
        declare("Steps", 0x904, 0, static_cast<float>(blockBytes), 0);
        // The place in this order matters: tests set the playing step through
        // getParameterPointer(1), the second parameter declared.
        declare("Meter", 3, 0, 127, 0);
        declare("NumSteps", 0, 0, numStepsMax, 16);
        declare("StepMode", 0, 0, 2, 0);
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        step =
            dynamic_cast<AM_View_GenericStep*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Step"));
        tick();
    }
    ~GenericStepRig() { viewMan.reset(); }

    // Runs one tick more than kScaleReapplyTicks, since the loop counts from 0 and includes the
    // limit, so a delay of that many ticks is over on return.
    void tick() {
        for (int32_t i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
    }
    // Changes the engine's value and then reports it through the bridge, so the control receives
    // it by way of the view manager instead of having its port written directly.
    void engineSets(const char* name, float value) {
        const int32_t id = bridge.findParameter("Seq", name)->ParamID;
        engine.setParameterValue(id, value, false);
        bridge.extern_setParameter(id, &value, false);
        tick();
    }
    // Gives the steps these values (the rest 0) and sends them, as an edit would.
    void setSteps(const std::vector<float>& values) {
        AM_StepRow& row = step->editRow();
        row.steps.fill(0);
        std::copy(values.begin(), values.end(), row.steps.begin());
        step->sendSteps();
    }
    float value(int32_t index) const { return step->getRow().steps[static_cast<std::size_t>(index)]; }
    // Valid indexes end at blockBytes / 4, which is 16 for the default rig. The pointer is asked
    // for anew on each call, so a check after a drag reads the block as it then stands.
    const float* engineBlock() {
        return static_cast<const float*>(
            engine.getParameterValueComplex(bridge.findParameter("Seq", "Steps")->ParamID));
    }
    // A point inside step `index` (one pixel right of its left edge) at `value`.
    static AM_Point at(int32_t index, float value) {
        // Pixel y grows downwards, so higher values have smaller y: at(2, 1) is x = 25 + 14 + 1 =
        // 40, y = 55 - 30 = 25. This holds only for steps 7 pixels wide and a control 70 high.
        return {kStepAreaX + static_cast<float>(index) * kStepWidth + 1, kDragZero - value * kDragHalf};
    }
    // Only the press carries modifiers, so the kind of drag is settled at the down and must last
    // until the release.
    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }

    TestAudioMan engine;
    RecordingBridge bridge;
    RecordingModule* module = nullptr;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_View_GenericStep* step = nullptr;
};

} // namespace

TEST(GenericStep, StepCountsComeFromTheBlockAndNumStepsAndStayWithinOneTo128) {
    {
        GenericStepRig rig(64);
        ASSERT_NE(rig.step, nullptr);
        // 64 bytes / 4 bytes per float = 16 steps.
        EXPECT_EQ(rig.step->getStepCount(), 16);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With a maximum of 17 the value chooses from a list of counts: 0 gives 2, 11 gives 16 and 17
    // gives 128. With a maximum of 128 it is the count itself. In both, values out of range go to
    // the nearer end and NaN goes to the low end.
    const struct {
        float numStepsMax;
        float value;
        int32_t expected;
    } cases[] = {
        {17, 11, 16}, {17, 17, 128}, {17, 0, 2},   {17, -3, 2},   {17, 40, 128},
        {17, nan, 2}, {128, 5, 5},   {128, -5, 1}, {128, nan, 1}, {128, 500, 128},
    };
    for (const auto& c : cases) {
        // A block of 512 bytes has the 128 floats that the highest count needs.
        GenericStepRig rig(512, c.numStepsMax);
        // Written to the port directly, so NaN and values out of range meet the control's own
        // limits, whatever the engine would do with them.
        rig.step->setParameterValue(AM_View_GenericStep::kNumStepsPort, &c.value);
        EXPECT_EQ(rig.step->getStepCount(), c.expected) << c.numStepsMax << " " << c.value;
    }
    // A block of no floats, and counts below one.
    for (const float count : {0.0f, 0.75f, -3.0f, -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(AM_StepRow::limitCount(count), 1) << count;
}

TEST(GenericStep, PixelsMapToStepsWithWholePixelStepWidths) {
    GenericStepRig rig(64, 128, 68);
    EXPECT_FLOAT_EQ(rig.step->getStepWidth(), kStepWidth);
    int32_t index = -1;
    float value = 0;
    // 50 / 7 = 7.14 falls in step 7, and half of the 29 pixels above the zero line is 0.5.
    rig.step->pixelToStep({kStepAreaX + 50, kStepZero - kStepHalf / 2}, index, value);
    EXPECT_EQ(index, 7);
    EXPECT_FLOAT_EQ(value, 0.5f);
    rig.setSteps({0, 0, 0, -1});
    // A step's pixel is its left edge, 25 + 3 * 7 = 46, at the height of its value; -1 lies 29
    // pixels below the zero line.
    EXPECT_EQ(rig.step->stepToPixel(3).x, kStepAreaX + 21);
    EXPECT_EQ(rig.step->stepToPixel(3).y, kStepZero + kStepHalf);

    // With more steps than pixels the width keeps its fraction instead of becoming 0.
    const float many = 128;
    GenericStepRig narrow(512, 128, 68);
    // A width of 60 leaves an area of 50 pixels for 128 steps. Cutting 50 / 128 to whole pixels
    // would give a width of 0 and nothing to divide by. With the fraction kept, 25 / 0.390625 =
    // 64.
    narrow.step->setSize(60, 68);
    narrow.step->setParameterValue(AM_View_GenericStep::kNumStepsPort, &many);
    EXPECT_FLOAT_EQ(narrow.step->getStepWidth(), 50.0f / 128);
    narrow.step->pixelToStep({kStepAreaX + 25, kStepZero}, index, value);
    EXPECT_EQ(index, 64);
}

TEST(GenericStep, InTheLineStyleAClickHalfAStepLeftOfAPointPicksIt) {
    GenericStepRig rig;
    rig.engineSets("StepMode", 1);
    ASSERT_EQ(rig.step->getStepMode(), 1);
    rig.setSteps({});
    // 32 pixels into the area lies inside step 4 when steps are counted from their left edges (32
    // / 7 = 4.57). In the line style the nearest point counts, and the point of step 5 is only 3
    // pixels away.
    const AM_Point point{kStepAreaX + 5 * kStepWidth - 3, kDragZero - kDragHalf / 2};
    rig.press(point);
    rig.release(point);
    EXPECT_FLOAT_EQ(rig.value(5), 0.5f);
    EXPECT_FLOAT_EQ(rig.value(4), 0);
    EXPECT_FLOAT_EQ(rig.engineBlock()[5], 0.5f);
}

TEST(GenericStep, AFreehandDragSetsEveryStepOnTheLineBetweenTwoEvents) {
    GenericStepRig rig;
    rig.setSteps({});
    rig.press(GenericStepRig::at(2, 1));
    rig.drag(GenericStepRig::at(6, -1));
    rig.release(GenericStepRig::at(6, -1));
    // From 1 at step 2 to -1 at step 6 the line falls by 0.5 per step. The single drag event skips
    // steps 3 to 5, so they have to be filled in, while steps 1 and 7 outside the line stay 0.
    const float expected[] = {0, 0, 1, 0.5f, 0, -0.5f, -1, 0};
    for (int32_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(rig.value(k), expected[k], 1e-5f) << k;
        EXPECT_NEAR(rig.engineBlock()[k], expected[k], 1e-5f) << k;
    }
}

TEST(GenericStep, AControlDragDrawsALineAndMovingBackRestoresTheStepsFromTheDown) {
    GenericStepRig rig;
    rig.setSteps({0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f});
    rig.press(GenericStepRig::at(0, 0), kControl);
    rig.drag(GenericStepRig::at(4, 1));
    // The line rises by 1 / 4 per step, and step 5 past its end keeps 0.9.
    const float line[] = {0, 0.25f, 0.5f, 0.75f, 1, 0.9f};
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_NEAR(rig.value(k), line[k], 1e-5f) << k;
    // The line now ends at step 2, rising by 0.5 per step. Steps 3 and 4 must return to 0.9 from
    // the row kept at the down, rather than hold the 0.75 and 1 of the longer line.
    rig.drag(GenericStepRig::at(2, 1));
    rig.release(GenericStepRig::at(2, 1));
    const float back[] = {0, 0.5f, 1, 0.9f, 0.9f, 0.9f};
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_NEAR(rig.value(k), back[k], 1e-5f) << k;
}

TEST(GenericStep, TheAltToolsWorkOnTheStepsAsTheyWereAtTheDown) {
    const struct {
        AM_StepRow::Tool tool;
        int32_t fromStep;
        float fromValue;
        int32_t toStep;
        float toValue;
        std::vector<float> before;
        std::vector<float> after;
    } cases[] = {
        {AM_StepRow::Tool::scale, 3, 0, 3, 0.5f, {0.2f, -0.4f, 0.8f}, {0.3f, -0.6f, 1}},
        {AM_StepRow::Tool::shift, 0, 0, 1, 0, {0.1f, 0.2f, 0.3f}, {0, 0.1f, 0.2f, 0.3f}},
        {AM_StepRow::Tool::shift, 3, 0, 3, 0.4f, {0.8f, 0, -0.2f}, {-0.8f, 0.4f, 0.2f, 0.4f}},
        {AM_StepRow::Tool::fine, 3, -0.5f, 3, 0.5f, {0.3f, -0.3f}, {0.31f, -0.29f, 0.01f}},
        {AM_StepRow::Tool::erase, 1, 0, 2, 0, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0, 0, 0.5f}},
    };
    for (const auto& c : cases) {
        GenericStepRig rig;
        // The tool is a static choice and not part of a rig, so it carries over from one case to
        // the next and into later tests. That is why the test ends by setting erase.
        AM_View_GenericStep::setAltTool(c.tool);
        rig.setSteps(c.before);
        rig.press(GenericStepRig::at(c.fromStep, c.fromValue), kAlt);
        rig.drag(GenericStepRig::at(c.toStep, c.toValue));
        rig.release(GenericStepRig::at(c.toStep, c.toValue));
        // Compares only as many steps as the case lists; the scale case, for example, says nothing
        // about step 3.
        for (std::size_t k = 0; k < c.after.size(); ++k)
            EXPECT_NEAR(rig.value(static_cast<int32_t>(k)), c.after[k], 1e-4f)
                << static_cast<int32_t>(c.tool) << " step " << k;
    }
    AM_View_GenericStep::setAltTool(AM_StepRow::Tool::erase);
}

TEST(GenericStep, ASelectionRestrictsEditsAndAPlainClickOutsideItEndsItWithoutAnEdit) {
    GenericStepRig rig;
    rig.setSteps({});
    rig.press(GenericStepRig::at(2, 0), kShift);
    rig.release(GenericStepRig::at(2, 0));
    // A second Shift click adds step 4 to the selection and keeps step 2.
    rig.press(GenericStepRig::at(4, 0), kShift);
    rig.release(GenericStepRig::at(4, 0));
    // This press also lands outside the selection, but a drag follows, so it edits: the line
    // passes steps 0 to 6 and changes only the marked 2 and 4.
    rig.press(GenericStepRig::at(0, 1));
    rig.drag(GenericStepRig::at(6, 1));
    rig.release(GenericStepRig::at(6, 1));
    const float restricted[] = {0, 0, 1, 0, 1, 0, 0};
    for (int32_t k = 0; k < 7; ++k)
        EXPECT_FLOAT_EQ(rig.value(k), restricted[k]) << k;

    GenericStepRig drawn;
    drawn.setSteps({});
    drawn.press(GenericStepRig::at(3, 0), kShift);
    drawn.drag(GenericStepRig::at(5, 0));
    drawn.release(GenericStepRig::at(5, 0));
    const AM_StepRow& row = drawn.step->getRow();
    EXPECT_TRUE(row.selectionActive);
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_EQ(row.selected[static_cast<std::size_t>(k)], k >= 3 && k <= 5 ? 1 : 0) << k;
    // Press and release without a drag outside the marks 3 to 5: this clears the selection, and
    // the 0.7 under the pointer must not reach step 9.
    drawn.press(GenericStepRig::at(9, 0.7f));
    drawn.release(GenericStepRig::at(9, 0.7f));
    EXPECT_FALSE(row.selectionActive);
    EXPECT_FLOAT_EQ(drawn.value(9), 0);
}

TEST(GenericStep, EmptyWorkbenchesAndShortOnesChangeNothing) {
    GenericStepRig rig;
    rig.setSteps({0.1f, 0.2f, 0.3f});
    AM_StepRow& row = rig.step->editRow();
    // A selection with no step below the count.
    row.selected.fill(0);
    // The count is 16, so a mark at step 100 makes the selection active yet leaves the tools no
    // step to work on.
    row.selected[100] = 1;
    row.selectionActive = true;
    for (const AM_StepRow::Tool tool : {AM_StepRow::Tool::shift, AM_StepRow::Tool::warp}) {
        // A tool starts from the row as beginGesture found it, so each use begins a new gesture.
        row.beginGesture();
        row.applyTool(tool, 0, 0, 1, 0.5f);
        EXPECT_FLOAT_EQ(row.steps[0], 0.1f);
        EXPECT_FLOAT_EQ(row.steps[2], 0.3f);
    }
    // Warp and Straighten with one entry.
    row.selected[1] = 1;
    // Step 1 is now the only marked step below the count. A line needs two ends, so with a single
    // entry there is no interval to spread a rise over, and the value has to stay.
    row.beginGesture();
    row.applyTool(AM_StepRow::Tool::warp, 0, 0, 3, 0.5f);
    EXPECT_FLOAT_EQ(row.steps[1], 0.2f);
    row.beginGesture();
    AM_StepTransforms::straighten(row);
    EXPECT_FLOAT_EQ(row.steps[1], 0.2f);
}

TEST(GenericStep, HoverShowsTheStepsValueAndTheWheelDoesNothing) {
    // The block type with the flags that the step port asks for.
    ControlRig rig({{"Steps", static_cast<ParamKind>(0x904), 0, 64, 0}});
    const AM_Rect bounds{20, 20, 132, 68};
    auto* step = static_cast<AM_View_GenericStep*>(AM_View_GenericStep::create(&rig.host, &bounds));
    rig.root->addChildControl(step, 0xFFFFFFFFu, false);
    step->connectParameterPort(AM_View_GenericStep::kStepsPort, rig.parameter("Steps"));
    // Set in the row without being sent, as only the display is under test.
    step->editRow().steps[5] = -0.255f;
    const AM_Point point{kStepAreaX + 5 * kStepWidth + 3, kStepZero};
    EXPECT_TRUE(step->hoverEnter(point, point));
    EXPECT_EQ(step->getHoveredStep(), 5);
    ASSERT_FALSE(rig.host.published.empty());
    // The text counts steps from 1, so index 5 shows as #6, and gives the value as a percentage
    // with two decimals: -0.255 becomes -25.50.
    EXPECT_EQ(rig.host.published.back(), "Step Value:#6=-25.50");
    step->mouseWheel(0, 1);
    EXPECT_FLOAT_EQ(step->getRow().steps[5], -0.255f);
    step->hoverLeave();
    EXPECT_EQ(step->getHoveredStep(), -1);
}

TEST(GenericStep, EngineValuesAreLimitedAndNonFiniteOnesBecomeZero) {
    GenericStepRig rig;
    // The array has 16 floats to match the rig's block of 64 bytes; those not listed are 0.
    float block[16] = {2, -3, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       0.5f};
    rig.step->setParameterValue(AM_View_GenericStep::kStepsPort, block);
    // Finite values are limited to -1..1, but infinity becomes 0 like NaN, not 1.
    const float expected[] = {1, -1, 0, 0, 0.5f};
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(rig.value(k), expected[k]) << k;

    // A playing step beyond the row is drawn without reading past it.
    *static_cast<float*>(rig.module->getParameterPointer(1)) = 100;
    rig.tick();
    EXPECT_EQ(rig.step->getPlayingStep(), 100);
    // Nothing is compared after this: the test is that drawing with a playing step of 100 in a row
    // of 16 steps completes.
    rig.viewMan->getRootControl()->redraw();
    rig.tick();
}

TEST(GenericStep, InTheBarStyleAClickNearTheNarrowPlayingStepEditsIt) {
    // 32 steps of 4 pixels: the area is 128 pixels wide.
    GenericStepRig rig(128, 128, 70, 138);
    const float count = 32;
    rig.step->setParameterValue(AM_View_GenericStep::kNumStepsPort, &count);
    rig.engineSets("StepMode", 2);
    ASSERT_EQ(rig.step->getStepWidth(), 4);
    std::vector<float> values(32, 0);
    values[10] = 0.3f;
    rig.setSteps(values);
    *static_cast<float*>(rig.module->getParameterPointer(1)) = 10;
    rig.tick();
    ASSERT_EQ(rig.step->getPlayingStep(), 10);
    // 49 pixels in is step 12 by position (49 / 4 = 12.25), but only 5 pixels past the right edge
    // of the playing step 10, so that step takes the edit. The y of 52 stands for 0.1.
    const AM_Point click{kStepAreaX + 12 * 4 + 1, kDragZero - 0.1f * kDragHalf};
    rig.press(click);
    rig.release(click);
    EXPECT_NEAR(rig.value(10), 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(rig.value(12), 0);
}

// A preset load replaces the engine's step block: the editor shows it at its next tick, limited as any
// block from outside.
TEST(GenericStep, APresetLoadShowsTheEnginesNewSteps) {
    GenericStepRig rig;
    const int32_t id = rig.bridge.findParameter("Seq", "Steps")->ParamID;
    // The 3 is out of range on purpose, to show that the editor limits what a preset brings in.
    const float stored[16] = {0.25f, -0.5f, 3, 0, 0.75f};
    rig.engine.setParameterValueComplex(id, stored, sizeof stored);
    const std::string preset = rig.engine.copyStateInfo(0, nullptr);
    ASSERT_FALSE(preset.empty());
    const float cleared[16] = {};
    // Clears the block after the preset is taken, and the check below confirms that the editor
    // shows the zeroes. The values seen later can then come only from the preset.
    rig.engine.setParameterValueComplex(id, cleared, sizeof cleared);
    rig.viewMan->timerTick();
    ASSERT_EQ(rig.value(0), 0);

    rig.engine.setStateInfo(preset.data(), static_cast<int32_t>(preset.size()), 0);
    // A single timerTick, not the rig's longer tick(), because the new steps must show at the very
    // next one.
    rig.viewMan->timerTick();
    const float expected[] = {0.25f, -0.5f, 1, 0, 0.75f};
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(rig.value(k), expected[k]) << k;
}
