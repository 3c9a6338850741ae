// The sixteen-fader box read from a setup script and driven through the view manager's pointer entry
// points, over a real engine whose test module has a "Hilite Step" meter and sixteen fader parameters:
// cells with one-pixel gaps, values from the position across the box, the highlighted step, the secondary
// click, the "direction" line and a fader with an empty range.
#include "AM_View/steps/AM_View_FaderBox.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/ViewManRig.h"

namespace {

// The box's bounds in the script: 20 20 161 103, the default size.
constexpr float kFaderBoxX = 20;
constexpr float kFaderBoxY = 20;
// The box is 161 pixels wide; less one pixel at each side, 159 are shared by sixteen faders, so
// cells start 9.9375 pixels apart. The last pixel of each step is the gap.
constexpr float kFaderBoxStep = 159.0f / 16;

// A real engine with the module "Steps": "Hilite" (a meter), "F1".."F16" from `low` (-1 unless told) to 1
// at their minimum, except "F16", whose range is empty (0.5..0.5); a view manager with the box read from a
// script, out of edit mode.
struct FaderBoxRig {
    // `extraLines` goes to the end of the script, after the CONTROL line that makes "Box", so a
    // PROPERTY line in it can name the control. `faderLow` is both the minimum and the starting
    // value of "F1" to "F15".
    explicit FaderBoxRig(const std::string& extraLines = "", float faderLow = -1) : bridge(engine) {
        module = new RecordingModule(&engine, "Steps: Steps");
        std::string script = "CONTROL type='FaderBox16' name='Box' bounds='20 20 161 103' "
                             "parent='editRootControl'\n";
        module->declare(ParamInfo("Hilite", "Hilite", ParamKind::Display, -100, 100, 0), 0x4);
        script += "PARAMETER control='Box' port='Hilite Step' module='Steps' parameter='Hilite'\n";
        for (int32_t fader = 1; fader <= 16; ++fader) {
            // Appended piece by piece: GCC 12 at -O3 misreads "F" + to_string(fader) as an oversized copy.
            std::string name = "F";
            name += std::to_string(fader);
            const float low = fader == 16 ? 0.5f : faderLow;
            const float high = fader == 16 ? 0.5f : 1.0f;
            module->declare(ParamInfo(name.c_str(), name.c_str(), ParamKind::Continuous, low, high, low),
                            0x4);
            script += "PARAMETER control='Box' port='Value " + std::to_string(fader) +
                      "' module='Steps' parameter='" + name + "'\n";
        }
        script += extraLines;
        // The module is engaged before the script is read, because the PARAMETER lines refer to it
        // and its parameters by name.
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        // Null when the script made no control of that name and type. The rig keeps only a plain
        // pointer and does not delete the box.
        box = dynamic_cast<AM_View_FaderBox*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Box"));
        tick();
    }
    ~FaderBoxRig() { viewMan.reset(); }

    // Runs one tick more than kScaleReapplyTicks, so that an interval of that many ticks has
    // passed in full. The helpers that change the engine end with it, which lets a test read the
    // box straight afterwards.
    void tick() {
        for (int32_t i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
    }
    // The engine's playing step, as its signal processing writes it.
    void playingStep(float value) {
        *static_cast<float*>(module->getParameterPointer(0)) = value;
        tick();
    }
    // `name` has to be a parameter of "Steps", as the result of the lookup is used unchecked.
    void engineSets(const char* name, float value) {
        engine.setParameterValue(bridge.findParameter("Steps", name)->ParamID, value, false);
        tick();
    }
    float engineValue(const char* name) {
        return engine.getParameterValue(bridge.findParameter("Steps", name)->ParamID, false);
    }
    void click(AM_Point p, uint32_t modifiers = 0) {
        viewMan->handleMouseDown(p, modifiers);
        viewMan->handleMouseUp(p);
    }
    // The middle of fader `index`'s cell along the box, at `y`.
    static AM_Point inFader(int32_t index, float y) {
        // Cells start 1.5 pixels inside the bounds. Fader 2, for example, has its middle at 20 +
        // 1.5 + 2.5 * 9.9375 = 46.34. This holds for the upright box only, where the faders stand
        // side by side.
        return {kFaderBoxX + 1.5f + (static_cast<float>(index) + 0.5f) * kFaderBoxStep, y};
    }

    // The order of these members matters: the bridge is built from the engine and the view manager
    // is given the bridge's address, so each must be constructed after, and destroyed before, the
    // one it uses.
    TestAudioMan engine;
    RecordingBridge bridge;
    RecordingModule* module = nullptr;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_View_FaderBox* box = nullptr;
};

} // namespace

TEST(FaderBox, CellsShareTheInnerWidthWithAOnePixelGapAndAPointInAGapSetsNothing) {
    FaderBoxRig rig;
    ASSERT_NE(rig.box, nullptr);
    EXPECT_FLOAT_EQ(rig.box->stepSize(), kFaderBoxStep);
    const AM_Rect cell = rig.box->cellOf(1);
    EXPECT_FLOAT_EQ(cell.x, kFaderBoxX + 1.5f + kFaderBoxStep);
    EXPECT_FLOAT_EQ(cell.width, kFaderBoxStep - 1);
    EXPECT_EQ(rig.box->faderAt({kFaderBoxX + 1.5f, 60}), 0);
    // Cell 0 ends at 21.5 + 8.9375 = 30.4375 and cell 1 starts at 31.4375, so x = 30.5 falls into
    // the gap between them.
    EXPECT_EQ(rig.box->faderAt({kFaderBoxX + 10.5f, 60}), -1);
    EXPECT_EQ(rig.box->faderAt({kFaderBoxX + 1.5f + kFaderBoxStep, 60}), 1);
    EXPECT_EQ(rig.box->faderAt({kFaderBoxX + 0.5f, 60}), -1);
    // Sets recorded while the rig was built must not count. The click below is on the inner top
    // row, where a hit on a cell would have sent the maximum.
    rig.module->sets.clear();
    rig.click({kFaderBoxX + 10.5f, kFaderBoxY + 1});
    EXPECT_TRUE(rig.module->sets.empty());
    EXPECT_FLOAT_EQ(rig.engineValue("F1"), -1);
}

TEST(FaderBox, TheRowAcrossTheInnerRectangleGivesTheValueLimitedToTheRange) {
    // The value falls linearly over the 101 rows from the inner top at kFaderBoxY + 1: 1 - 2 *
    // rows / 101. Row 50 gives about 0.0099, row 101 gives -1.
    const struct {
        float y;
        float expected;
    } cases[] = {
        {kFaderBoxY + 1, 1},                    // the inner top row: the maximum
        {kFaderBoxY + 102, -1},                 // the inner bottom row, h - 2 below the top: the minimum
        {kFaderBoxY + 51, 1 - 2 * 50.0f / 101}, // one row below the middle of the inner height
    };
    for (const auto& c : cases) {
        FaderBoxRig rig;
        rig.click(FaderBoxRig::inFader(2, c.y));
        // The engine keeps the value at its parameter's resolution.
        EXPECT_NEAR(rig.engineValue("F3"), c.expected, 1e-3f) << c.y;
        EXPECT_NEAR(rig.box->getFaderValue(2), c.expected, 1e-3f) << c.y;
    }
}

TEST(FaderBox, ADragAboveOrBelowTheBoxIsLimitedToTheEnds) {
    for (const auto& [y, expected] : {std::pair{kFaderBoxY - 30, 1.0f}, std::pair{kFaderBoxY + 200, -1.0f}}) {
        FaderBoxRig rig;
        // The press at y = 60 lies inside the box and alone would give about 0.23, so a result of
        // 1 or -1 can only come from the drag. The box spans y = 20 to 123 and the drags end at
        // -10 and 220.
        AM_Point point = FaderBoxRig::inFader(6, kFaderBoxY + 40);
        rig.viewMan->handleMouseDown(point, 0);
        point.y = y;
        rig.viewMan->handleMouseDrag(point);
        rig.viewMan->handleMouseUp(point);
        EXPECT_FLOAT_EQ(rig.engineValue("F7"), expected) << y;
    }
}

TEST(FaderBox, ASweepWritesEveryFaderItCrossesAndASecondClickAtOnePlaceSendsNothing) {
    FaderBoxRig rig;
    AM_Point point = FaderBoxRig::inFader(0, kFaderBoxY + 1);
    rig.viewMan->handleMouseDown(point, 0);
    // One drag event lands in the middle of each following cell, so no cell is skipped between two
    // events.
    for (int32_t fader = 1; fader <= 4; ++fader) {
        point = FaderBoxRig::inFader(fader, kFaderBoxY + 1);
        rig.viewMan->handleMouseDrag(point);
    }
    rig.viewMan->handleMouseUp(point);
    for (const char* name : {"F1", "F2", "F3", "F4", "F5"})
        EXPECT_FLOAT_EQ(rig.engineValue(name), 1) << name;
    EXPECT_FLOAT_EQ(rig.engineValue("F6"), -1);

    // "F5" already stands at 1 here, so a click on the same spot gives the value it has and must
    // not reach the module again.
    const std::size_t sent = rig.module->sets.size();
    rig.click(FaderBoxRig::inFader(4, kFaderBoxY + 1));
    EXPECT_EQ(rig.module->sets.size(), sent);

    // The sweep and the click are two gestures: one undo takes back the click (which changed nothing),
    // the next the whole sweep.
    rig.viewMan->undo();
    rig.viewMan->undo();
    for (const char* name : {"F1", "F2", "F3", "F4", "F5"})
        EXPECT_FLOAT_EQ(rig.engineValue(name), -1) << name;
}

TEST(FaderBox, ASecondaryClickDoesNothing) {
    FaderBoxRig rig;
    rig.module->sets.clear();
    // The point is on the inner top row of "F4": a primary click there would set it to 1.
    rig.click(FaderBoxRig::inFader(3, kFaderBoxY + 1), AM_ViewInput::kSecondary);
    EXPECT_TRUE(rig.module->sets.empty());
    EXPECT_FLOAT_EQ(rig.box->getFaderValue(3), -1);
}

TEST(FaderBox, AFaderWithAnEmptyRangeIsSetToItsMinimumWithoutDividingByZero) {
    FaderBoxRig rig;
    // "F16" stands at 0.5 before the click too. What is checked is that a span of zero, used to
    // turn the position into a value, leaves it there and yields no NaN.
    rig.click(FaderBoxRig::inFader(15, kFaderBoxY + 20));
    EXPECT_FLOAT_EQ(rig.engineValue("F16"), 0.5f);
    EXPECT_FLOAT_EQ(rig.box->getFaderValue(15), 0.5f);
    EXPECT_TRUE(std::isfinite(rig.box->getFaderValue(15)));
}

TEST(FaderBox, EachPortAnswersItsOwnValue) {
    FaderBoxRig rig;
    rig.engineSets("F2", 0.25f);
    rig.engineSets("F9", -0.75f);
    // Ports count the faders from 1 while inFader counts from 0, so index 4 is "F5" at port 5. No
    // tick follows the click: the box must hold the new value at once, whereas the two engine
    // values above arrive through ticks.
    rig.click(FaderBoxRig::inFader(4, kFaderBoxY + 1));
    EXPECT_FLOAT_EQ(*rig.box->getValuePointer(2), 0.25f);
    EXPECT_FLOAT_EQ(*rig.box->getValuePointer(9), -0.75f);
    EXPECT_FLOAT_EQ(*rig.box->getValuePointer(5), 1);
    // Sixteen is the last fader's port; numbers outside the ports give null and not a neighbour's
    // value.
    EXPECT_EQ(rig.box->getValuePointer(17), nullptr);
    EXPECT_EQ(rig.box->getValuePointer(-1), nullptr);
}

TEST(FaderBox, TheHilitedStepFollowsTheEngineModuloSixteenAndNoneForNegativeOrNonFiniteSteps) {
    // Fractions are cut off, so 3.9 is step 3. Floats as large as 1e30 are multiples of 16, hence
    // step 0; converting such a value to int32_t before taking the remainder would be undefined.
    // No case expects 5, the step played in between, so a highlight that failed to move is
    // noticed.
    const struct {
        float step;
        int32_t expected;
    } cases[] = {{17, 1},
                 {16, 0},
                 {3.9f, 3},
                 {-1, -1},
                 {std::numeric_limits<float>::quiet_NaN(), -1},
                 {std::numeric_limits<float>::infinity(), -1},
                 {1e30f, 0}};
    FaderBoxRig rig;
    EXPECT_EQ(rig.box->getHiliteStep(), 0);
    for (const auto& c : cases) {
        rig.playingStep(5); // a known step first, so that each case is a change
        rig.playingStep(c.step);
        EXPECT_EQ(rig.box->getHiliteStep(), c.expected) << c.step;
    }
}

TEST(FaderBox, TheDirectionLineIsAlwaysWrittenAndAnyValueButVerticalMakesTheBoxHorizontal) {
    const struct {
        const char* line;
        bool vertical;
        const char* written;
    } cases[] = {
        {"", true, "value='vertical'"},
        {"PROPERTY control='Box' name='direction' id='0' value='horizontal'\n", false, "value='horizontal'"},
        {"PROPERTY control='Box' name='direction' id='0' value='sideways'\n", false, "value='horizontal'"},
        {"PROPERTY control='Box' name='direction' id='0' value='vertical'\n", true, "value='vertical'"},
    };
    for (const auto& c : cases) {
        // The empty line leaves the direction at its default. "sideways" is written back as
        // "horizontal": the box keeps only the orientation, not the text it read.
        FaderBoxRig rig(c.line);
        EXPECT_EQ(rig.box->isVertical(), c.vertical) << c.line;
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* file = open_memstream(&text, &size);
        rig.box->outputProperties(file);
        // The stream's buffer and size are valid only once it is flushed or closed, so closing
        // comes before the copy. The buffer then belongs to the caller, who has to free it.
        std::fclose(file);
        const std::string written(text, size);
        std::free(text);
        EXPECT_NE(written.find("name='direction' id='0' " + std::string(c.written)), std::string::npos)
            << written;
    }
}

TEST(FaderBox, HorizontalFadersTakeTheirValueFromLeftToRight) {
    FaderBoxRig rig("PROPERTY control='Box' name='direction' id='0' value='horizontal'\n");
    // Lying down, the faders share the inner height, 103 - 2 = 101 pixels, which makes a step
    // 6.3125 pixels.
    const float step = 101.0f / 16;
    EXPECT_FLOAT_EQ(rig.box->stepSize(), step);
    const float middleOfFader2 = kFaderBoxY + 1.5f + 2.5f * step;
    rig.click({kFaderBoxX + 1 + 159, middleOfFader2});
    EXPECT_FLOAT_EQ(rig.engineValue("F3"), 1);
    // A quarter of the 159 inner pixels from the left gives -1 + 2 * 0.25 = -0.5; the minimum is
    // at the left edge.
    rig.click({kFaderBoxX + 1 + 159.0f / 4, middleOfFader2});
    EXPECT_NEAR(rig.engineValue("F3"), -0.5f, 1e-5f);
}

TEST(FaderBox, TheEditMenusVerticalItemTogglesTheOrientation) {
    FaderBoxRig rig;
    const AM_MenuEntry item{"vertical", 0, (1 << 16) | 5, nullptr, rig.box};
    // The command goes straight to the box without a menu being opened, and each call with the
    // entry flips the orientation.
    EXPECT_TRUE(rig.box->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &item));
    EXPECT_FALSE(rig.box->isVertical());
    EXPECT_TRUE(rig.box->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &item));
    EXPECT_TRUE(rig.box->isVertical());
    // A call without an entry must be answered as well, with nothing to read through the null
    // pointer.
    EXPECT_TRUE(rig.box->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, nullptr));
}

TEST(FaderBox, AHighlightedFaderAtItsMinimumShowsAOnePixelBarOnlyStanding) {
    for (const auto& [direction, shown] : {std::pair{"vertical", true}, std::pair{"horizontal", false}}) {
        SCOPED_TRACE(direction);
        // Faders from 0 to 1, all at their minimum; only the highlight has a colour.
        FaderBoxRig rig(
            std::string("PROPERTY control='Box' name='direction' id='0' value='") + direction + "'\n", 0);
        AM_Colour hilite(nullptr, "hilite", 0x50A0E0FFu);
        rig.box->setColour(&hilite, 3);
        // Step 16 wraps round to fader 0, which stands at its minimum of 0.
        rig.playingStep(16);
        ASSERT_EQ(rig.box->getHiliteStep(), 0);
        AM_AGG_Context context(200, 140);
        rig.box->draw(&context);
        // As nothing but the highlight has a colour, a pixel with any alpha belongs to its bar.
        // Counting the rows and columns that hold such a pixel gives the bar's height and width,
        // with partly covered edge pixels included.
        int32_t inkedRows = 0;
        int32_t inkedColumns = 0;
        for (int32_t y = 0; y < context.getHeight(); ++y) {
            bool inked = false;
            for (int32_t x = 0; x < context.getWidth(); ++x)
                inked = inked || context.getPixel32()[y * context.getStride() + x].alpha != 0;
            inkedRows += inked ? 1 : 0;
        }
        for (int32_t x = 0; x < context.getWidth(); ++x) {
            bool inked = false;
            for (int32_t y = 0; y < context.getHeight(); ++y)
                inked = inked || context.getPixel32()[y * context.getStride() + x].alpha != 0;
            inkedColumns += inked ? 1 : 0;
        }
        if (shown) {
            EXPECT_GE(inkedRows, 1);
            EXPECT_LE(inkedRows, 2) << "one pixel high, over two rows at most where it falls between them";
            // The cell is 8.9375 pixels wide, from 21.5 to 30.4375, and so touches ten columns;
            // seven leaves room for the edges.
            EXPECT_GE(inkedColumns, 7) << "across the fader's cell";
        } else {
            EXPECT_EQ(inkedRows, 0);
        }
        // `hilite` is declared after the rig and is destroyed before it, so the box must let go of
        // the pointer first.
        rig.box->setColour(nullptr, 3);
    }
}
