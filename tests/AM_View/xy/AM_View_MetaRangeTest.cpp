// The meta range control read from a setup script over a real engine with two XY controllers of three
// targets each: a target gives the offsets its span (in the control and in the parameter manager), the
// handles and the target are picked and dragged, double clicks cycle through the preset ranges, typed
// digits bind a slot, and the axis moves the engine's target by the offsets.
#include "AM_View/xy/AM_View_MetaRange.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/core/AM_ModuleEntry.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/ViewManRig.h"

namespace {

// A graphic of a fixed size that draws nothing.
class MetaRangeTargetGraphic : public AM_Graphic {
public:
    MetaRangeTargetGraphic() : AM_Graphic(nullptr, 0) {
        // The pointer tests put this graphic in slot 3 and press at the middle of targetRect(), so
        // it needs a size of its own.
        setWidth(40);
        setHeight(20);
    }
    void draw(AM_Context&, const AM_Rect&, float, float, float, const AM_Colour*, const AM_Colour*) override {
    }
};

// A view manager whose text field is the test's: it keeps the buffer the control hands it.
class MetaRangeTypingViewMan : public AM_AGG_ViewMan {
public:
    using AM_AGG_ViewMan::AM_AGG_ViewMan;
    // Keeps the control's own pointer and copies nothing, so a test that writes through field
    // writes straight into the control's buffer. The control must therefore still be alive at that
    // moment.
    bool beginTextInput(AM_ViewControl*, int32_t length, char* buffer, const char*, bool) override {
        field = buffer;
        fieldSize = length;
        return true;
    }

    char* field = nullptr;
    int32_t fieldSize = 0;
};

// Two XY axes with three targets each, a module "Knobs" with a unipolar, a bipolar and an empty target,
// and the control at 20, 20 in its default size 167 x 167 bound to the first target of axis "X_1".
struct MetaRangeRig {
    explicit MetaRangeRig(bool connected = true) : bridge(engine) {
        // The click cycle is static and outlives a single control. Without the reset, a test that
        // double clicks would start at whatever preset an earlier test in the same process had
        // reached.
        AM_View_MetaRange::resetClickCycle();
        // Two axes by three targets fixes which slots exist: ML11 to ML23 and their MR and MT
        // partners. It comes before engageWith() and before the script that names these
        // parameters.
        engine.setEngageConfig(2, 3);
        knobs = new RecordingModule(&engine, "Knobs: Knobs");
        // Unit is declared first, which is why the modulation test finds its value in
        // floatCell(0). Flat has equal limits and so a span of zero.
        knobs->declare(ParamInfo("Unit", "Unit", ParamKind::Continuous, 0.0f, 1.0f, 0.25f));
        knobs->declare(ParamInfo("Wide", "Width", ParamKind::Continuous, -50.0f, 50.0f, 0.0f));
        knobs->declare(ParamInfo("Flat", "Flat", ParamKind::Continuous, 3.0f, 3.0f, 3.0f));
        engine.engageWith({knobs});
        viewMan = std::make_unique<MetaRangeTypingViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        std::string script = "CONTROL type='MetaRange' name='Range' bounds='20 20 167 167' "
                             "parent='editRootControl'\n";
        // Without these lines the three ports stay unbound, which the typed digits test needs: a
        // port that is still null afterwards then proves that nothing was bound.
        if (connected)
            script += "PARAMETER control='Range' port='Upper' module='PCore' parameter='ML11'\n"
                      "PARAMETER control='Range' port='Lower' module='PCore' parameter='MR11'\n"
                      "PARAMETER control='Range' port='Param' module='PCore' parameter='MT11'\n";
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        range =
            dynamic_cast<AM_View_MetaRange*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Range"));
        tick();
    }
    ~MetaRangeRig() {
        // range points into the view tree, so its slots have to be emptied before viewMan is
        // reset; the pointer must not be used after that.
        range->setGraphic(nullptr, 3);
        range->setGraphic(nullptr, 4);
        viewMan.reset();
    }

    void tick() {
        // The loop runs kScaleReapplyTicks + 1 times, so work that waits for that many ticks has
        // been done by the time tick() returns.
        for (int32_t i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
    }
    int32_t index(const char* module, const char* name) { return engine.getParameterIndex(module, name); }
    float value(const char* module, const char* name) {
        return engine.getParameterValue(index(module, name), false);
    }
    ParamInfo* info(const char* module, const char* name) { return engine.findParameter(module, name); }
    // Writes the value into the engine, passes the same value through the bridge and lets the
    // timer run. Control and engine then agree when the call returns, and a test can check either
    // side at once.
    void set(const char* module, const char* name, float v) {
        const int32_t id = index(module, name);
        engine.setParameterValue(id, v, false);
        bridge.extern_setParameter(id, &v, false);
        tick();
    }
    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    // One run of the parameter manager's process function, as the render runs it at each chunk.
    void runChunk() {
        // Only the object of the module entry is filled in. Setting X_1 alone is not enough for a
        // test that reads the target's cell: it has to run a chunk first, as the offsets are
        // applied here.
        AM_ParaMan* manager = engine.getParameterManager();
        ModuleEntry entry{};
        entry.object = manager;
        int32_t first = 0;
        int32_t count = kMaxSubBlocksPerChunk;
        manager->getProcessFunction(engine.getRenderContext())(&first, &count, &entry,
                                                               engine.getRenderContext());
    }
    // The target parameter holds an engine parameter index stored as a float, not a name or a
    // position within the module. An index of -1 stands for no target.
    void target(const char* name) { set("PCore", "MT11", static_cast<float>(index("Knobs", name))); }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<MetaRangeTypingViewMan> viewMan;
    AM_View_MetaRange* range = nullptr;
    RecordingModule* knobs = nullptr;
};

} // namespace

TEST(MetaRange, ATargetGivesBothOffsetsItsSpanInTheControlAndInTheParameterManager) {
    MetaRangeRig rig;
    ASSERT_NE(rig.range, nullptr);
    EXPECT_STREQ(rig.range->getTypeName(), "MetaRange");
    EXPECT_STREQ(rig.range->getPortDescription(2)->name, "Param");
    EXPECT_STREQ(rig.range->getGraphicName(4), "MetaBiPolar");
    rig.set("PCore", "ML11", 0.8f);
    // Set before there is a target, while the offsets still have their wide limits. The 5 is cut
    // only when Unit, with its span of 1, becomes the target.
    rig.set("PCore", "MR11", 5.0f);
    rig.target("Unit");
    ASSERT_TRUE(rig.range->hasTarget());
    // An offset may move the target across its whole range in either direction, so its limits are
    // minus and plus the span: 1 - 0 = 1 gives -1..1.
    EXPECT_FLOAT_EQ(rig.range->getUpperMin(), -1);
    EXPECT_FLOAT_EQ(rig.range->getUpperMax(), 1);
    EXPECT_FLOAT_EQ(rig.range->getLowerMin(), -1);
    EXPECT_FLOAT_EQ(rig.range->getLowerMax(), 1);
    for (const char* name : {"ML11", "MR11"}) {
        const ParamInfo::Range published = rig.info("PCore", name)->readRange();
        EXPECT_FLOAT_EQ(published.minimum, -1) << name;
        EXPECT_FLOAT_EQ(published.maximum, 1) << name;
    }
    EXPECT_FLOAT_EQ(rig.range->getUpperValue(), 0.8f);
    EXPECT_FLOAT_EQ(rig.range->getLowerValue(), 1.0f) << "5 is limited to the span";
    EXPECT_EQ(rig.range->targetGraphicSlot(), 3);

    rig.target("Wide");
    EXPECT_EQ(rig.range->targetGraphicSlot(), 4) << "-50..50 is bipolar";
    // The span counts, not the maximum: 50 - (-50) = 100.
    EXPECT_FLOAT_EQ(rig.range->getUpperMax(), 100);

    // Read while Wide is still the target, so the later comparison shows whether losing the target
    // wrote anything to the engine.
    const float upperBefore = rig.value("PCore", "ML11");
    rig.set("PCore", "MT11", -1);
    EXPECT_FALSE(rig.range->hasTarget());
    EXPECT_FLOAT_EQ(rig.range->getUpperMin(), -100);
    EXPECT_FLOAT_EQ(rig.range->getLowerMax(), 100);
    EXPECT_FLOAT_EQ(rig.range->getUpperValue(), 0);
    EXPECT_FLOAT_EQ(rig.range->getLowerValue(), 0);
    EXPECT_FLOAT_EQ(rig.value("PCore", "ML11"), upperBefore) << "the zeroed offsets are not sent";
}

TEST(MetaRange, ATargetIndexThatIsNotFiniteOrOutOfRangeIsNoTarget) {
    MetaRangeRig rig;
    rig.target("Unit");
    // Indices start at zero, so the count itself is the first one past the end, and the loop tests
    // exactly that boundary as well as a value far beyond it.
    const float count = static_cast<float>(rig.bridge.getNumParameters(false));
    for (const float index : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              count, count + 1000}) {
        // Binds a good target again in each round. Otherwise every round after the first would
        // start without one and pass even if the bad index were ignored. Unit's limit is 1, so the
        // 100 below can't be left over from it.
        rig.target("Unit");
        ASSERT_TRUE(rig.range->hasTarget());
        // Handed straight to the port instead of through set(), so the control itself has to deal
        // with the NaN or the infinity and the engine never sees it.
        rig.range->setParameterValue(AM_View_MetaRange::kPortTarget, &index);
        EXPECT_FALSE(rig.range->hasTarget()) << index;
        EXPECT_FLOAT_EQ(rig.range->getUpperMax(), 100) << index;
    }
}

TEST(MetaRange, ThreeDoubleClicksCycleThroughThePresetRangesAndTheFourthStartsAgain) {
    MetaRangeRig rig;
    rig.target("Unit");
    rig.set("Knobs", "Unit", 0.25f);
    // The presets follow from where the value lies in its range. At 0.25 in 0..1 the minimum is
    // 0.25 below and the maximum 0.75 above, so the second step lets the offsets reach both ends,
    // the third swaps them, and the fourth is the first again.
    const struct {
        float upper;
        float lower;
    } steps[] = {{0, 0}, {-0.25f, 0.75f}, {0.75f, -0.25f}, {0, 0}};
    for (const auto& step : steps) {
        rig.range->doubleClick({100, 100}, 0);
        EXPECT_NEAR(rig.value("PCore", "ML11"), step.upper, 1e-5f);
        EXPECT_NEAR(rig.value("PCore", "MR11"), step.lower, 1e-5f);
    }
}

TEST(MetaRange, AHandleIsPickedCloserThanTenPixelsToItsTipAndFineDragsMoveByHundredths) {
    MetaRangeRig rig;
    rig.target("Unit");
    rig.set("Knobs", "Unit", 0.5f);
    rig.set("PCore", "ML11", 0);
    const AM_Point tip = rig.range->upperTip();
    // The track is 160 wide and starts 3.5 inside the left edge at 20, as (167 - 160) / 2 = 3.5.
    // The value 0.5 plus an offset of 0 lies halfway along it, at 80.
    EXPECT_FLOAT_EQ(tip.x, 20 + 3.5f + 80);
    EXPECT_EQ(rig.range->hitTest({tip.x, tip.y + 9}), AM_View_MetaRange::kUpperPart);
    EXPECT_EQ(rig.range->hitTest({tip.x, tip.y + 10}), AM_View_MetaRange::kNoPart);

    // Shift makes the drag fine: 37 pixels at a hundredth each take the offset from 0 to 0.37. The
    // press is 2 pixels below the tip, and the distance counts from the press.
    rig.press({tip.x, tip.y + 2}, AM_ViewInput::kShift);
    rig.drag({tip.x + 37, tip.y + 2});
    rig.release({tip.x + 37, tip.y + 2});
    EXPECT_NEAR(rig.value("PCore", "ML11"), 0.37f, 1e-5f);

    MetaRangeTargetGraphic graphic;
    rig.range->setGraphic(&graphic, 3);
    const AM_Rect target = rig.range->targetRect();
    const AM_Point centre{target.x + target.width / 2, target.y + target.height / 2};
    ASSERT_EQ(rig.range->hitTest(centre), AM_View_MetaRange::kTargetPart);
    // Dragging the target runs against the pointer: 37 pixels to the right lower the value from
    // 0.5 to 0.13.
    rig.press(centre, AM_ViewInput::kShift);
    rig.drag({centre.x + 37, centre.y});
    rig.release({centre.x + 37, centre.y});
    EXPECT_NEAR(rig.value("Knobs", "Unit"), 0.5f - 0.37f, 1e-5f);
}

TEST(MetaRange, AnEmptyTargetRangeDrawsAndDragsWithoutDividingByZero) {
    MetaRangeRig rig;
    // Flat runs from 3 to 3, so any position or drag distance scaled by the span would be divided
    // by zero and come out as NaN or infinity.
    rig.target("Flat");
    MetaRangeTargetGraphic graphic;
    rig.range->setGraphic(&graphic, 3);
    EXPECT_FLOAT_EQ(rig.range->getUpperMax(), 0);
    EXPECT_TRUE(std::isfinite(rig.range->upperTip().x));
    EXPECT_TRUE(std::isfinite(rig.range->targetRect().x));
    const AM_Rect target = rig.range->targetRect();
    const AM_Point centre{target.x + target.width / 2, target.y + target.height / 2};
    rig.press(centre, 0);
    rig.drag({centre.x + 30, centre.y});
    rig.release({centre.x + 30, centre.y});
    EXPECT_FLOAT_EQ(rig.value("Knobs", "Flat"), 3);
    rig.tick();
}

TEST(MetaRange, TypedDigitsInEditModeBindTheSlotAndOthersBindNothing) {
    // The first digit is the axis and the second the target, both counted from 1. So 23 is the
    // last slot of the 2 x 3 layout, 10 has no target 0, 89 lies outside the layout and x is no
    // digit.
    const struct {
        const char* text;
        const char* upper;
    } cases[] = {{"23", "ML23"}, {"10", nullptr}, {"89", nullptr}, {"x", nullptr}};
    for (const auto& c : cases) {
        MetaRangeRig rig(false);
        // Edit mode decides what a double click does: here it opens the text field, while outside
        // edit mode it steps through the preset ranges.
        rig.range->setEditMode(true, false);
        rig.range->doubleClick({100, 100}, 0);
        // The text field writes into the buffer it was given, then tells the control it closed.
        ASSERT_NE(rig.viewMan->field, nullptr);
        ASSERT_EQ(rig.viewMan->fieldSize, 32);
        std::snprintf(rig.viewMan->field, 32, "%s", c.text);
        rig.range->receiveMessage(nullptr, kMessageTextInputClosed, 0, nullptr);
        const ParamInfo* upper = rig.range->getParamInfo(AM_View_MetaRange::kPortUpper);
        if (c.upper == nullptr) {
            EXPECT_EQ(upper, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(upper, nullptr) << c.text;
        EXPECT_STREQ(upper->shortName, c.upper);
        // One typed pair of digits binds all three ports to the same slot, so the other two must
        // follow the upper one.
        EXPECT_STREQ(rig.range->getParamInfo(AM_View_MetaRange::kPortLower)->shortName, "MR23");
        EXPECT_STREQ(rig.range->getParamInfo(AM_View_MetaRange::kPortTarget)->shortName, "MT23");
    }
}

TEST(MetaRange, TheAxisMovesTheEnginesTargetByTheOffsetsAndTheControlDrawsTheModulationLine) {
    MetaRangeRig rig;
    AM_Colour line{nullptr, "line", 0xFF0000FFu};
    rig.range->setColour(&line, 3);
    rig.target("Unit");
    rig.set("PCore", "ML11", 0.5f);
    rig.set("PCore", "MR11", -0.25f);
    rig.set("PCore", "X_1", 100);
    // One chunk is enough for the axis's first position. At 100 the full upper offset applies,
    // 0.25 + 0.5 = 0.75; at -100 below, the lower one does, 0.25 - 0.25 = 0.
    rig.runChunk();
    EXPECT_NEAR(rig.knobs->floatCell(0), 0.25f + 0.5f, 1e-5f);
    rig.range->redraw();
    rig.tick();
    const float centre = 20 + 167 / 2.0f;
    // The line starts at the control's middle, 103.5, and its length follows offset and axis: 0.5
    // * 100 * 0.005 * 160 = 40, so it ends at 143.5.
    EXPECT_NEAR(rig.range->getLineEnd().x, centre + 0.5f * 100 * 0.005f * 160, 1e-3f);

    // The axis glides to its new position over the ramp's chunks.
    rig.set("PCore", "X_1", -100);
    for (int32_t chunk = 0; chunk < 64; ++chunk)
        rig.runChunk();
    EXPECT_NEAR(rig.knobs->floatCell(0), 0.25f - 0.25f, 1e-5f);
    // The colour is a local declared after the rig and is destroyed before it, so the control has
    // to let go of it here.
    rig.range->setColour(nullptr, 3);
}
