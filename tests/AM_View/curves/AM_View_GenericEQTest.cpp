// The generic EQ view read from a setup script over a real engine whose test module has the view's 51
// parameters ("EQ Mode" stepped with a value list): the band layouts by mode text and their baselines, the
// handle and marker drags, the Q drag, the double click's undo step, the shared copy buffer and the paint's
// point count.
#include "AM_View/curves/AM_View_GenericEQ.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// A real engine with the module "EQ", a view manager and the view read from a script at 20 20 with
// `width` x 117, out of edit mode; `modes` empty leaves "EQ Mode" out.
struct GenericEQRig {
    // The module's parameters and the script's PARAMETER lines are built side by side, so a
    // parameter and its port binding share one name. The module is engaged before the script is
    // read, because those lines look up its parameters by name. `name` changes the control alone;
    // the module stays "EQ", which is the name the helpers below search. The ports ending in " M"
    // get no PARAMETER line and stay unconnected.
    explicit GenericEQRig(std::vector<std::string> modes = {}, float width = 221, const char* name = "EQ")
        : bridge(engine) {
        auto* module = new RecordingModule(&engine, "EQ: EQ");
        const std::string control = name;
        std::string script = "CONTROL type='GenericEQ_View' name='" + control + "' bounds='20 20 " +
                             std::to_string(static_cast<int>(width)) + " 117' parent='editRootControl'\n";
        const auto connect = [&](const std::string& parameter, const std::string& port) {
            script += "PARAMETER control='" + control + "' port='" + port + "' module='EQ' parameter='" +
                      parameter + "'\n";
        };
        const auto declare = [&](const std::string& id, const std::string& port, float low, float high,
                                 float initial) {
            module->declare(ParamInfo(id.c_str(), id.c_str(), ParamKind::Continuous, low, high, initial),
                            0x4);
            connect(id, port);
        };
        // The frequencies start at 10, 20 .. 80 and each Q at 30, so an untouched band differs
        // from its neighbours and from zero. The gains and the output start at 0, so a test that
        // needs to see them change to 0 must set them first.
        for (int32_t band = 1; band <= 8; ++band) {
            const std::string b = std::to_string(band);
            declare("F" + b, "Freq band" + b, 0, 100, 10.0f * static_cast<float>(band));
            declare("G" + b, "Gain band" + b, -48, 48, 0);
            declare("Q" + b, "Q band" + b, 0, 100, 30);
        }
        declare("Out", "Output Gain", -48, 48, 0);
        if (!modes.empty()) {
            std::vector<AM_Name32> texts;
            for (const std::string& text : modes)
                texts.push_back(AM_Name32(text.c_str()));
            // The highest id is the number of texts less one: 13 texts give the range 0 .. 12, and
            // id 0 is the starting mode.
            module->declareList(
                ParamInfo("Mode", "Mode", ParamKind::Integer, 0, static_cast<float>(modes.size() - 1), 0),
                texts, 0x4);
            connect("Mode", "EQ Mode");
        }
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        eq = dynamic_cast<AM_View_GenericEQ*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
        eq->setColour(&ink, 2);
        paint();
    }
    // Members are destroyed in reverse order, so without this reset `ink` and `context` would go
    // before the view manager, while the view under its root control still had the colour's
    // address.
    ~GenericEQRig() { viewMan.reset(); }

    // The loop runs one tick more than kScaleReapplyTicks, so values handed over by the host have
    // reached the view before it is drawn. The direct draw into the rig's own context then
    // rebuilds the curve the tests read.
    void paint() {
        for (int32_t i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
        eq->draw(&context);
    }
    // A host change has two halves: the engine stores the value, then the bridge passes it on
    // towards the view. With the first alone the view would keep its old picture, with the second
    // alone engineValue would return the old number. The name must exist in the module, as the
    // lookup's result is dereferenced at once; "Mode" exists only when the rig was given mode
    // texts.
    void hostSets(const char* name, float value) {
        const int32_t id = bridge.findParameter("EQ", name)->ParamID;
        engine.setParameterValue(id, value, false);
        bridge.extern_setParameter(id, &value, false);
        paint();
    }
    float engineValue(const char* name) {
        return engine.getParameterValue(bridge.findParameter("EQ", name)->ParamID, false);
    }
    // The item number sits above the low 16 bits of the entry's value, so item 2 becomes 0x20007.
    // The tests use item 0 for Copy, 1 for Paste and 2 for Clear.
    bool menu(int32_t item) {
        AM_MenuEntry entry;
        entry.value = (item << 16) | 7;
        return eq->performMenuCommand(0, 0, 1, &entry);
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_View_GenericEQ* eq = nullptr;
    AM_Colour ink{nullptr, "ink", 0xE0E0E0FFu};
    AM_AGG_Context context{300, 200};
};

// The handle's centre in whole pixels, as the view manager passes points.
AM_Point genericEqPixel(AM_Point p) {
    return {std::round(p.x), std::round(p.y)};
}

} // namespace

// The log capture is created before the rig because the message already appears during the paint
// in the rig's constructor. Clearing it and drawing once more shows that the message comes back
// with a later paint and is not given just once.
TEST(GenericEQView, WithoutAModeParameterSixBandsAndALogOnEveryPaint) {
    LogCapture log;
    GenericEQRig rig;
    ASSERT_NE(rig.eq, nullptr);
    // Ports 0 .. 23 belong to the eight bands with three each and 24 is the output; 25 .. 49
    // repeat that order with " M" added, and 50 is the mode: 25 + 25 + 1 = 51.
    EXPECT_EQ(rig.eq->getNumPorts(), 51);
    EXPECT_STREQ(rig.eq->getPortDescription(0)->name, "Freq band1");
    EXPECT_STREQ(rig.eq->getPortDescription(24)->name, "Output Gain");
    EXPECT_STREQ(rig.eq->getPortDescription(25)->name, "Freq band1 M");
    EXPECT_STREQ(rig.eq->getPortDescription(49)->name, "Output Gain M");
    EXPECT_STREQ(rig.eq->getPortDescription(50)->name, "EQ Mode");
    EXPECT_STREQ(rig.eq->getColourName(31), "GainHanlde");
    EXPECT_EQ(rig.eq->getBandLayout(), AM_EQModes::fallbackLayout());
    EXPECT_TRUE(log.contains("no ports yet?"));
    log.clear();
    rig.eq->draw(&rig.context);
    EXPECT_TRUE(log.contains("no ports yet?"));
    EXPECT_EQ(rig.eq->getValueCurve().size(), 101u);
}

TEST(GenericEQView, PointCountFollowsTheWidthTwoPixelsApart) {
    for (float width : {110.0f, 221.0f, 290.0f}) {
        GenericEQRig rig({}, width);
        // The cast drops the fraction: 110 pixels give 50.27, so 50 points, 221 give 101 and 290
        // give 132.53, so 132. A wider view gets more points, not wider steps.
        const auto expected = static_cast<size_t>(101 * width / 221);
        // An ASSERT, because the next line indexes the first two points and would read past a
        // shorter curve.
        ASSERT_EQ(rig.eq->getValueCurve().size(), expected) << width;
        EXPECT_FLOAT_EQ(rig.eq->getValueCurve()[1].x - rig.eq->getValueCurve()[0].x, 2) << width;
    }
}

TEST(GenericEQView, ModeTextsPickLayoutsAndTheModeIdPicksTheBaseline) {
    LogCapture log;
    // The position in this list is the mode id. "Tilt" at id 4 is a text without a layout, and the
    // eight entries added below fill ids 5 .. 12.
    std::vector<std::string> modes = {"LS-Peak-Peak-HS", "LP-BP-BP-HP", "4 Peaks", "Panned Bandpasses",
                                      "Tilt"};
    // More values than a table of ten names would hold.
    for (int32_t i = 0; i < 8; ++i)
        modes.push_back("4 Bandpasses");
    GenericEQRig rig(modes);
    EXPECT_EQ(rig.eq->getEQMode(), 0);
    EXPECT_EQ(rig.eq->getBandLayout(), *AM_EQModes::layoutForName("LS-Peak-Peak-HS"));
    // The complaint about "Tilt" is logged while mode 0 is still active, so the texts are looked
    // up when the list arrives and not when a mode is picked.
    EXPECT_TRUE(log.contains("Error: no configuration found for mode: Tilt."));

    // Mode 1: the pass bands rise from the vertical centre, y + (h - 1) / 2 = 78.
    rig.hostSets("Mode", 1);
    EXPECT_EQ(rig.eq->getBandLayout(), *AM_EQModes::layoutForName("LP-BP-BP-HP"));
    EXPECT_NEAR(rig.eq->getValueCurve().front().y, 78 - 48, 1e-3) << "the low-pass plateau";
    // Mode 2: peaks stand on the line 10 pixels above the bottom; gains 0 leave it flat.
    rig.hostSets("Mode", 2);
    for (const AM_Point& p : rig.eq->getValueCurve())
        ASSERT_FLOAT_EQ(p.y, 20 + 117 - 10);
    // "Panned Bandpasses" is a different text that shares the layout of "4 Bandpasses".
    rig.hostSets("Mode", 3);
    EXPECT_EQ(rig.eq->getBandLayout(), *AM_EQModes::layoutForName("4 Bandpasses"));
    // Picking the unknown text falls back to the layout used without a mode parameter, instead of
    // keeping the one from mode 3.
    rig.hostSets("Mode", 4);
    EXPECT_EQ(rig.eq->getBandLayout(), AM_EQModes::fallbackLayout());
    // Id 12 is the last of the 13 entries, so both the id and its layout must come through for a
    // long list.
    rig.hostSets("Mode", 12);
    EXPECT_EQ(rig.eq->getEQMode(), 12);
    EXPECT_EQ(rig.eq->getBandLayout(), *AM_EQModes::layoutForName("4 Bandpasses"));
}

// Each block has a rig of its own, so its drag starts from the defaults: frequency 30, gain 0 and
// Q 30 for the third band.
TEST(GenericEQView, APressInPlaceChangesNothingAndADragMovesPositionAndGain) {
    {
        GenericEQRig rig;
        // Rounding can put the pointer up to half a pixel beside the true centre. At half a unit
        // per pixel, a handle that jumped to the pointer could move its value by 0.25, far beyond
        // the 0.01 allowed below.
        AM_Point p = genericEqPixel(rig.eq->handleCentre(2));
        rig.viewMan->handleMouseDown(p, 0);
        // Bands count from 0 here while parameter names count from 1, so active band 2 goes with
        // F3, G3 and Q3. Without a gesture the active band is -1.
        EXPECT_EQ(rig.eq->getActiveBand(), 2);
        rig.viewMan->handleMouseUp(p);
        EXPECT_NEAR(rig.engineValue("F3"), 30, 0.01);
        EXPECT_NEAR(rig.engineValue("G3"), 0, 0.01);
        EXPECT_EQ(rig.eq->getActiveBand(), -1);
    }
    {
        GenericEQRig rig;
        AM_Point p = genericEqPixel(rig.eq->handleCentre(2));
        rig.viewMan->handleMouseDown(p, 0);
        AM_Point to{p.x + 20, p.y - 16};
        rig.viewMan->handleMouseDrag(to);
        rig.viewMan->handleMouseUp(to);
        // Two pixels make one unit on both axes: 20 pixels to the right add 10 to the frequency,
        // 16 pixels up add 8 to the gain.
        EXPECT_NEAR(rig.engineValue("F3"), 40, 0.01);
        EXPECT_NEAR(rig.engineValue("G3"), 8, 0.01);
    }
    {
        // Far off: the position and the gain stop at their drag ranges; Q stays.
        GenericEQRig rig;
        AM_Point p = genericEqPixel(rig.eq->handleCentre(2));
        rig.viewMan->handleMouseDown(p, 0);
        AM_Point far{p.x + 500, p.y - 500};
        rig.viewMan->handleMouseDrag(far);
        rig.viewMan->handleMouseUp(far);
        // Unlimited, 500 pixels would add 250 to both values. The frequency stops at its
        // parameter's end of 100, but the gain stops at 24, half of what the parameter itself
        // would accept.
        EXPECT_NEAR(rig.engineValue("F3"), 100, 0.01);
        EXPECT_NEAR(rig.engineValue("G3"), 24, 0.01);
        EXPECT_NEAR(rig.engineValue("Q3"), 30, 0.01);
    }
}

TEST(GenericEQView, AHandleDragRepaintsOnlyTheView) {
    GenericEQRig rig;
    AM_Point p = genericEqPixel(rig.eq->handleCentre(2));
    rig.viewMan->handleMouseDown(p, 0);
    AM_Point to{p.x + 10, p.y - 10};
    rig.viewMan->handleMouseDrag(to);
    // The rectangles are read before any further tick, while the drag's areas are still waiting to
    // be painted.
    const AM_DirtyRects& dirty = rig.viewMan->getDirtyRects();
    // Without at least one dirty rectangle the loop below would check nothing and the test would
    // pass for a drag that repaints nothing.
    ASSERT_GE(dirty.count(), 1);
    for (int32_t i = 0; i < AM_DirtyRects::kSlots; ++i) {
        const AM_Rect& r = dirty.slot(i);
        // A slot without a positive width holds no area. The loop walks through all slots and
        // skips these, so it need not assume that the used ones come first.
        if (r.width <= 0) continue;
        // The view covers x 20 .. 241 and y 20 .. 137; the limits leave one pixel of room on each
        // side.
        EXPECT_GE(r.x, 19);
        EXPECT_GE(r.y, 19);
        EXPECT_LE(r.x + r.width, 20 + 221 + 1);
        EXPECT_LE(r.y + r.height, 20 + 117 + 1);
    }
    rig.viewMan->handleMouseUp(to);
}

TEST(GenericEQView, RightButtonDragChangesOnlyQ) {
    GenericEQRig rig;
    AM_Point p = genericEqPixel(rig.eq->handleCentre(1));
    // Button 2 turns the same gesture into a Q drag.
    rig.viewMan->handleMouseDown(p, 2);
    AM_Point to{p.x + 30, p.y - 12};
    rig.viewMan->handleMouseDrag(to);
    rig.viewMan->handleMouseUp(to);
    // Q moves one unit per pixel upwards, from 30 to 42 over 12 pixels. The 30 pixels to the right
    // must leave the frequency at 20.
    EXPECT_NEAR(rig.engineValue("Q2"), 42, 0.01);
    EXPECT_NEAR(rig.engineValue("F2"), 20, 0.01);
    EXPECT_NEAR(rig.engineValue("G2"), 0, 0.01);
}

TEST(GenericEQView, OutputMarkerDragsToThirtySixWhileTheMarkerStopsAtTwentyFour) {
    GenericEQRig rig;
    // The marker's box at output 0: x 221 .. 241, y 20 + 58 - 10 .. + 20.
    AM_Point p{235, 78};
    rig.viewMan->handleMouseDown(p, 0);
    // The six bands of the layout used without a mode take the numbers 0 .. 5, and the output
    // marker comes next as 6.
    EXPECT_EQ(rig.eq->getActiveBand(), 6);
    // 200 pixels would be 100 units at half a unit per pixel, so the value runs into its drag
    // limit of 36. The pointer leaves the view on the way, which does not end the drag.
    AM_Point up{235, 78 - 200};
    rig.viewMan->handleMouseDrag(up);
    rig.viewMan->handleMouseUp(up);
    EXPECT_NEAR(rig.engineValue("Out"), 36, 0.01);
    // The marker sits at +24: 48 pixels up.
    AM_Point marker{235, 78 - 48};
    // Drawn to scale, an output of 36 would put the marker 72 pixels up at y 6, above the view's
    // top edge at 20. Pressing at y 30 and getting the marker shows that its box stops at +24 as
    // well.
    rig.viewMan->handleMouseDown(marker, 0);
    EXPECT_EQ(rig.eq->getActiveBand(), 6);
    rig.viewMan->handleMouseUp(marker);
}

TEST(GenericEQView, DoubleClickResetsTheGainInOneUndoStep) {
    GenericEQRig rig;
    rig.hostSets("G4", 12);
    // Counted after the host's change, so that only what the clicks add makes the number grow.
    const std::size_t before = static_cast<std::size_t>(rig.viewMan->getUndoHistory().getNumEntries());
    AM_Point p = genericEqPixel(rig.eq->handleCentre(3));
    // A double click arrives as a press, a release and then the double click itself, so the
    // gesture of the first click must be closed before the reset begins.
    rig.viewMan->handleMouseDown(p, 0);
    rig.viewMan->handleMouseUp(p);
    rig.viewMan->handleDoubleClick(p, 0);
    rig.paint();
    EXPECT_NEAR(rig.engineValue("G4"), 0, 0.01);
    EXPECT_EQ(rig.eq->getActiveBand(), -1);
    ASSERT_GT(static_cast<std::size_t>(rig.viewMan->getUndoHistory().getNumEntries()), before);
    // One undo must bring back the 12. If the reset were spread over several steps, or the first
    // click left a step of its own on top, a single undo would not be enough.
    rig.viewMan->undo();
    EXPECT_NEAR(rig.engineValue("G4"), 12, 0.01);
}

// The copy buffer lives as long as the process: what a Paste before any Copy gives is checked in a process
// of its own.
TEST(GenericEQView, PasteBeforeAnyCopySetsEveryValueToZero) {
    // In this style the child process starts the test program afresh. A plain fork would inherit
    // the copy buffer as earlier tests in the same process had left it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed expectation inside the child does not reach the parent, so the child turns its
    // result into an exit code: 1 after a failure, otherwise 0, which is what the parent expects.
    EXPECT_EXIT(
        {
            GenericEQRig rig;
            rig.hostSets("G2", -7);
            rig.hostSets("Out", 9);
            rig.menu(1);
            for (const char* word : {"F", "G", "Q"})
                for (int32_t band = 1; band <= 8; ++band) {
                    // Bands 7 and 8 are included although the layout in use has six bands, so
                    // Paste is not limited to the bands on show.
                    const std::string name = word + std::to_string(band);
                    EXPECT_NEAR(rig.engineValue(name.c_str()), 0, 0.01) << name;
                }
            EXPECT_NEAR(rig.engineValue("Out"), 0, 0.01);
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GenericEQView, CopyInOneViewPastesIntoAnotherAndClearRestoresDefaults) {
    GenericEQRig first;
    // The second view has its own engine, manager and control name. The copy buffer is what links
    // it to the first.
    GenericEQRig second({}, 221, "EQ2");
    second.hostSets("G2", -7);
    second.hostSets("Q5", 80);
    EXPECT_TRUE(second.menu(0));
    EXPECT_TRUE(first.menu(1));
    EXPECT_NEAR(first.engineValue("G2"), -7, 0.01);
    EXPECT_NEAR(first.engineValue("Q5"), 80, 0.01);
    EXPECT_NEAR(first.engineValue("F3"), 30, 0.01);
    // Clear: every band port back to its default.
    EXPECT_TRUE(first.menu(2));
    EXPECT_NEAR(first.engineValue("G2"), 0, 0.01);
    // Clear goes to the parameter's default of 30 and not to 0, which is what a Paste from the
    // empty buffer would give.
    EXPECT_NEAR(first.engineValue("Q5"), 30, 0.01);
}

TEST(GenericEQView, BandValuesOutsideTheirRangesAndNaNPaintWithinTheCurve) {
    // A single mode text gives the mode range 0 .. 0 and selects the pass-band layout instead of
    // the six-band fallback.
    GenericEQRig rig({"LP-BP-BP-HP"});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float wild[] = {nan, 1e30f, -1e30f, 400};
    for (float v : wild)
        for (int32_t port = 0; port < 50; ++port)
            rig.eq->setParameterValue(port, &v);
    rig.paint();
    for (const AM_Point& p : rig.eq->getValueCurve())
        ASSERT_TRUE(std::isfinite(p.y));
}

namespace {

// Returns what the view writes into a setup script, caught in memory instead of a file.
std::string genericEQPropertyLines(AM_View_GenericEQ* eq) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    eq->outputProperties(file);
    // The stream must be closed before the buffer is read, since open_memstream sets the pointer
    // and the size only on a flush or close. The buffer then belongs to the caller and is released
    // with free.
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

TEST(GenericEQView, PropertyLinesReadBackUnchanged) {
    GenericEQRig first;
    // The three properties cover a fraction, a yes/no text and a zero.
    first.eq->setProperty("HandleSize", 0, "12.5");
    first.eq->setProperty("BandOutlineCompleteEQ", 0, "Yes");
    first.eq->setProperty("HandleHighlightAlpha", 0, "0");
    const std::string written = genericEQPropertyLines(first.eq);
    // The control starts at 1.0 against its default 0.1, so the line is written.
    EXPECT_NE(written.find("name='MeterLineWidth'"), std::string::npos) << written;
    EXPECT_NE(written.find("name='HandleSize'"), std::string::npos) << written;

    GenericEQRig second;
    // The groups are the name, the id, which may be negative, and the value, which may be empty.
    // The iterator below refers to this expression and to `written`, so both must outlive the
    // loop.
    const std::regex line("name='([^']+)' id='(-?\\d+)' value='([^']*)'");
    for (auto it = std::sregex_iterator(written.begin(), written.end(), line); it != std::sregex_iterator();
         ++it)
        second.eq->setProperty((*it)[1].str().c_str(), std::stoi((*it)[2].str()), (*it)[3].str().c_str());
    // Comparing the whole text catches a property that is lost, changed or written in a different
    // form after being read back.
    EXPECT_EQ(genericEQPropertyLines(second.eq), written);
}
