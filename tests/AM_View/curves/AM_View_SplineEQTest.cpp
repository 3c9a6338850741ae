// The spline EQ display read from a setup script and driven through the view manager's pointer entry
// points, over a real engine whose test module has the display's 27 parameters: port values move the
// bands and the picture, drags, the wheel and double clicks edit the bands and reach the engine, and the
// hovered band is labelled with its frequency.
#include "AM_View/curves/AM_View_SplineEQ.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/ViewManRig.h"

namespace {

// The plot of the script's control: bounds 20 20 221 117 less the margins.
constexpr float kSplineX0 = 28;
constexpr float kSplineY0 = 28;
// The margin is 8 pixels on each side: 221 - 16 = 205 wide and 117 - 16 = 101 high, starting at 20
// + 8 = 28.
constexpr float kSplineW = 205;
constexpr float kSplineH = 101;

// A real engine with the module "EQ" (the display's 27 parameters; each band's defaults are the display's
// own starting values), a view manager and the display read from a script, out of edit mode.
struct SplineEQRig {
    // With `connected` false the module still has its parameters, but the script is cut after the
    // CONTROL line, so no port is bound and the display shows its own starting values.
    explicit SplineEQRig(bool connected = true) : bridge(engine) {
        auto* module = new RecordingModule(&engine, "EQ: EQ");
        // Pitches are semitones above 55 Hz: 12 * log2(100 / 55) = 10.35, and the next three stand
        // for 500, 2000 and 10000 Hz. The last four belong to ports without a band.
        const float pitches[] = {10.35f, 38.21f, 62.21f, 90.08f, 0, 0, 0, 0};
        std::string script = "CONTROL type='SplineEQ_View' name='EQ' bounds='20 20 221 117' "
                             "parent='editRootControl'\n";
        const auto declare = [&](const std::string& name, const std::string& port, float low, float high,
                                 float initial) {
            // Declares the parameter and adds its PARAMETER line in one go. Ports are bound by
            // name, so the order of the calls below does not decide which port a parameter gets.
            module->declare(ParamInfo(name.c_str(), name.c_str(), ParamKind::Continuous, low, high, initial),
                            0x4);
            script += "PARAMETER control='EQ' port='" + port + "' module='EQ' parameter='" + name + "'\n";
        };
        for (int32_t band = 1; band <= 8; ++band)
            declare("Freq" + std::to_string(band), "Freq Band " + std::to_string(band), -40, 130,
                    pitches[band - 1]);
        for (int32_t band = 1; band <= 8; ++band)
            declare("Gain" + std::to_string(band), "Gain Band " + std::to_string(band), -24, 24, 0);
        for (int32_t band = 1; band <= 8; ++band) {
            // Built piece by piece: GCC 12 warns falsely (stringop-overflow) about a one-letter literal
            // added to a number.
            std::string q(1, 'Q');
            q += std::to_string(band);
            declare(q, "Q Band " + std::to_string(band), 0, 100, 20.1f);
        }
        declare("GGain", "Global Gain", -24, 24, 0);
        declare("Morph", "Snapshot Morph", 0, 1, 0);
        declare("MGain", "Morph Gain 1", 0, 1, 0);
        // The module has its complete parameter list before it is engaged, and the script that
        // refers to those parameters is read after that.
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        // Cutting behind the first line break keeps the CONTROL line and drops the PARAMETER
        // lines.
        if (!connected) script = script.substr(0, script.find('\n') + 1);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        eq = dynamic_cast<AM_View_SplineEQ*>(AM_GuiObject::findByName(viewMan->getRootControl(), "EQ"));
        paint();
    }
    // The view manager goes while the bridge it was created with, and the engine behind that
    // bridge, still exist. `eq` must not be used after this.
    ~SplineEQRig() { viewMan.reset(); }

    // Ticks past the scale's re-application: values handed over are shown and the dirty areas painted.
    void paint() {
        for (int32_t i = 0; i <= AM_ViewMan::kScaleReapplyTicks; ++i)
            viewMan->timerTick();
    }
    // Sets the value in the engine and hands it to the bridge for the display, then ticks until it
    // is shown. The parameter must exist, since the lookup's result is used unchecked.
    void hostSets(const char* name, float value) {
        const int32_t id = bridge.findParameter("EQ", name)->ParamID;
        engine.setParameterValue(id, value, false);
        bridge.extern_setParameter(id, &value, false);
        paint();
    }
    float engineValue(const char* name) {
        return engine.getParameterValue(bridge.findParameter("EQ", name)->ParamID, false);
    }
    // Handles are in the view manager's coordinates, so they can be passed straight to press, drag
    // and hover. `band` counts from 0, and at() throws for a band without a handle.
    AM_Point handle(int32_t band) const { return eq->getHandles().at(static_cast<std::size_t>(band)); }
    void press(AM_Point p) { viewMan->handleMouseDown(p, 0); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    void hover(AM_Point p) { viewMan->handleMouseHover(p); }
    void wheel(AM_Point p, int32_t step) { viewMan->handleMouseWheel(p, 0, step); }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_View_SplineEQ* eq = nullptr;
};

// The column of a frequency in the same coordinates as the handles: frequencyToX counts from the
// plot's left edge, so the plot's origin is added.
float splineEqColumn(float hz) {
    AM_SplineEQ::Plot plot;
    plot.width = kSplineW;
    plot.height = kSplineH;
    return kSplineX0 + plot.frequencyToX(hz);
}

} // namespace

TEST(SplineEQView, WithNothingConnectedFourFlatBandsAndAFlatMixedCurveSitOnTheZeroLine) {
    SplineEQRig rig(false);
    ASSERT_NE(rig.eq, nullptr);
    EXPECT_STREQ(rig.eq->getTypeName(), "SplineEQ_View");
    EXPECT_EQ(rig.eq->getNumPorts(), 27);
    EXPECT_STREQ(rig.eq->getPortDescription(9)->name, "Gain Band 2");
    EXPECT_STREQ(rig.eq->getPortDescription(24)->name, "Global Gain");
    EXPECT_STREQ(rig.eq->getColourName(26), "HoveredFill4");
    const float frequencies[] = {100, 500, 2000, 10000};
    ASSERT_EQ(rig.eq->getHandles().size(), 4u);
    for (int32_t band = 0; band < 4; ++band) {
        // The four frequencies are the display's own starting values, as no port has delivered
        // anything here.
        EXPECT_NEAR(rig.handle(band).x, splineEqColumn(frequencies[band]), 1e-3f);
        // A gain of 0 dB lies halfway down the plot, at 28 + 50.5 = 78.5.
        EXPECT_NEAR(rig.handle(band).y, kSplineY0 + kSplineH / 2, 1e-3f);
        // A band's curve has at least one point for each of the plot's 205 columns and may have
        // more, while the mixed curve checked below has exactly 205.
        ASSERT_GE(rig.eq->getBandCurve(band).size(), 205u);
        // Unlike the handles, curve points count from the plot's own corner, so the zero line is
        // 50.5 here and not 78.5.
        for (const AM_Point& p : rig.eq->getBandCurve(band))
            EXPECT_NEAR(p.y, kSplineH / 2, 0.01f) << "band " << band << " column " << p.x;
    }
    ASSERT_EQ(rig.eq->getMixedCurve().size(), 205u);
    // Four bands go into the mixed curve, and the tolerance is four times that of a single band.
    for (const AM_Point& p : rig.eq->getMixedCurve())
        EXPECT_NEAR(p.y, kSplineH / 2, 0.04f) << "column " << p.x;
}

TEST(SplineEQView, PortValuesMoveTheirBandsAndTheGlobalGainShiftsThePicture) {
    SplineEQRig rig;
    rig.hostSets("Gain2", 12);
    // The plot spans +12 dB at the top to -12 dB at the bottom, 101 / 24 or about 4.2 pixels per
    // dB. The parameter itself would go up to 24.
    EXPECT_NEAR(rig.handle(1).y, kSplineY0, 1e-3f) << "+12 dB is the plot's top edge";
    EXPECT_NEAR(rig.handle(1).x, splineEqColumn(500), 0.3f);
    // Starts at the plot's bottom edge, so the loop finds the highest point of the curve; 0 is the
    // top edge.
    float top = kSplineH;
    for (const AM_Point& p : rig.eq->getBandCurve(1))
        top = std::min(top, p.y);
    EXPECT_NEAR(top, 0, 0.5f) << "the bell rises to the top";

    rig.hostSets("Q3", 50);
    // The Q parameter is a percentage that the display converts: 50 % becomes a Q of 4.
    EXPECT_NEAR(rig.eq->getBand(2).q, 4.0f, 1e-5f);

    // Taken after the gain and Q changes above, so what moves from here on comes from the global
    // gain alone.
    const AM_Point before[] = {rig.handle(0), rig.handle(1), rig.handle(2), rig.handle(3)};
    const AM_SplineEQ::Curve mixedBefore = rig.eq->getMixedCurve();
    rig.hostSets("GGain", -12);
    // The offset counts downwards like the picture's y: -12 dB gives +50.5 pixels.
    EXPECT_NEAR(rig.eq->getGlobalGainOffset(), kSplineH / 2, 1e-3f) << "-12 dB lowers everything by h/2";
    for (int32_t band = 0; band < 4; ++band)
        EXPECT_NEAR(rig.handle(band).y - before[band].y, kSplineH / 2, 1e-3f) << "band " << band;

    // Bands 5 to 8 have no band; values that are not finite change nothing.
    rig.hostSets("Gain6", 9);
    rig.hostSets("Freq7", 100);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Port 9 is the gain of band 2 and port 24 the global gain. Both are written directly to the
    // display, since the aim is how it treats the value and not how the engine does.
    rig.eq->setParameterValue(9, &nan);
    rig.eq->setParameterValue(24, &nan);
    rig.paint();
    // Still 12, the value set at the start, so a value that is not a number leaves the previous
    // one in place.
    EXPECT_EQ(rig.eq->getBand(1).gainDb, 12);
    EXPECT_NEAR(rig.eq->getGlobalGainOffset(), kSplineH / 2, 1e-3f);
    for (int32_t band = 0; band < 4; ++band)
        EXPECT_NEAR(rig.handle(band).y - before[band].y, kSplineH / 2, 1e-3f) << "band " << band;
    // The mixed curve is the same before and after the global gain changed, so its points do not
    // contain the offset, while the handles do. The sizes are compared first because the loop
    // indexes both curves.
    ASSERT_EQ(rig.eq->getMixedCurve().size(), mixedBefore.size());
    for (std::size_t i = 0; i < mixedBefore.size(); ++i)
        EXPECT_NEAR(rig.eq->getMixedCurve()[i].y, mixedBefore[i].y, 1e-3f) << "column " << i;
}

TEST(SplineEQView, DragsStopAtTheRangesAndSendPitchAndGainToTheBandsPorts) {
    SplineEQRig rig;
    const AM_Point start = rig.handle(1);
    rig.press(start);
    EXPECT_TRUE(rig.eq->isDragging());
    // Far beyond the lower left corner, so both values must stop at their limits, 20 Hz and -12
    // dB.
    rig.drag({start.x - 400, start.y + 300});
    EXPECT_EQ(rig.eq->getBand(1).frequency, 20.0f);
    EXPECT_EQ(rig.eq->getBand(1).gainDb, -12);
    // Read before the release: the engine gets the values during the drag. They arrive with two
    // decimals, which can differ by 0.005, hence the tolerance of 0.006.
    EXPECT_NEAR(rig.engineValue("Freq2"), rig.eq->getBand(1).pitch, 0.006f);
    // The pitch of 20 Hz by the fast logarithm, within a fifth of a semitone of the exact one.
    EXPECT_NEAR(rig.eq->getBand(1).pitch, AM_SplineEQ::frequencyToPitch(20), 1e-6f);
    // The exact pitch is 12 * log2(20 / 55), about -17.5, so the lowest frequency lies below the
    // 55 Hz reference and has a negative pitch.
    EXPECT_NEAR(rig.eq->getBand(1).pitch, 12 * std::log2(20.0f / 55), 0.2f);
    EXPECT_EQ(rig.engineValue("Gain2"), -12);
    rig.release({start.x - 400, start.y + 300});
    rig.paint();
    EXPECT_FALSE(rig.eq->isDragging());
    // 20 Hz is the plot's left edge and -12 dB its bottom edge, so the handle ends in the corner
    // at 28, 129.
    EXPECT_NEAR(rig.handle(1).x, kSplineX0, 1e-3f);
    EXPECT_NEAR(rig.handle(1).y, kSplineY0 + kSplineH, 1e-3f);
    EXPECT_EQ(rig.engineValue("Gain3"), 0) << "the other bands stay";
}

TEST(SplineEQView, WithAGlobalGainTheDraggedHandleStaysUnderThePointer) {
    SplineEQRig rig;
    rig.hostSets("GGain", 6);
    const AM_Point start = rig.handle(2);
    // 6 dB is a quarter of the plot's 24 dB, so the handle of a band at 0 dB is shown 25.25 pixels
    // higher, at 53.25.
    EXPECT_NEAR(start.y, kSplineY0 + kSplineH / 4, 1e-3f);
    // The view manager takes whole pixels.
    const AM_Point pointer{std::floor(start.x) + 10, std::floor(start.y) + 10};
    rig.press(start);
    rig.drag(pointer);
    rig.release(pointer);
    rig.paint();
    // Within the fast logarithm's accuracy and the port values' two decimals.
    EXPECT_NEAR(rig.handle(2).x, pointer.x, 0.5f);
    EXPECT_NEAR(rig.handle(2).y, pointer.y, 0.05f);
    // The band must receive its gain without the global one. The pointer ends at y 63, which reads
    // as about 3.7 dB on the plot; adding the quarter height takes the 6 dB off again and leaves
    // about -2.3 dB for the parameter.
    EXPECT_NEAR(rig.engineValue("Gain3"), rig.eq->getPlot().yToGain(pointer.y - kSplineY0 + kSplineH / 4),
                0.006f);
}

TEST(SplineEQView, HostValuesDuringADragWaitForTheReleaseAndValuesWhileHoveringAreShown) {
    SplineEQRig rig;
    const AM_Point start = rig.handle(1);
    rig.press(start);
    rig.drag({start.x, start.y - 20});
    const float dragged = rig.eq->getBand(1).gainDb;
    // 20 pixels up are about 4.75 dB, clearly different from the 3 dB the host sends next.
    EXPECT_GT(dragged, 4);
    // The engine takes the 3 at once, but the display holds it back, since a handle under the
    // pointer would otherwise jump away in the middle of the drag.
    rig.hostSets("Gain2", 3);
    EXPECT_EQ(rig.eq->getBand(1).gainDb, dragged) << "the gesture wins";
    // The waiting concerns what the drag edits; Q is not part of it, so a new Q for the same band
    // is shown immediately.
    rig.hostSets("Q2", 50);
    EXPECT_NEAR(rig.eq->getBand(1).q, 4.0f, 1e-5f) << "the drag does not hold the band's Q";
    rig.release({start.x, start.y - 20});
    // Checked before the next paint: the release itself applies the value that had been waiting,
    // and the dragged gain is given up.
    EXPECT_EQ(rig.eq->getBand(1).gainDb, 3) << "after the release the band follows its parameter";

    rig.paint();
    rig.hover(rig.handle(3));
    EXPECT_TRUE(rig.eq->isHovering());
    // Hovering holds nothing back, in contrast to a drag, even though the handle moves away from
    // under the pointer.
    rig.hostSets("Gain4", -7);
    EXPECT_EQ(rig.eq->getBand(3).gainDb, -7);
    rig.hover({100, 250});
    EXPECT_EQ(rig.eq->getBand(3).gainDb, -7) << "still shown once the pointer has left";
}

TEST(SplineEQView, TheWheelOverAHandleStepsItsQByOnePercentAndDoesNothingElsewhere) {
    SplineEQRig rig;
    // Taken from the band's Q and not from the port, so rounding in the conversion is already part
    // of the starting point.
    const float startPercent = rig.eq->getPlot().qToPercent(rig.eq->getBand(2).q);
    // Inside the plot, 3 pixels from its upper left corner, but far from the four handles on the
    // zero line.
    rig.hover({kSplineX0 + 3, kSplineY0 + 3});
    EXPECT_EQ(rig.eq->getHoveredBand(), -1);
    rig.wheel({kSplineX0 + 3, kSplineY0 + 3}, 1);
    EXPECT_NEAR(rig.engineValue("Q3"), 20.1f, 1e-4f);
    EXPECT_EQ(rig.eq->getPlot().qToPercent(rig.eq->getBand(2).q), startPercent);

    // Q does not move a handle, so the same point stays over the band for all the steps below.
    const AM_Point handle = rig.handle(2);
    rig.hover(handle);
    EXPECT_EQ(rig.eq->getHoveredBand(), 2);
    struct Case {
        int32_t step;
        float percent;
    };
    float percent = startPercent;
    // A step of -3 counts as three single steps. From about 20.1 % the four cases lead to 21.1,
    // 22.1, 21.1 and 18.1 %.
    for (const Case& c : {Case{1, 1}, Case{1, 1}, Case{-1, -1}, Case{-3, -3}}) {
        rig.wheel(handle, c.step);
        percent += c.percent;
        EXPECT_NEAR(rig.eq->getBand(2).qPercent, percent, 1e-3f);
        EXPECT_NEAR(rig.eq->getBand(2).q, rig.eq->getPlot().percentToQ(percent), 1e-5f);
        EXPECT_NEAR(rig.engineValue("Q3"), percent, 0.006f);
    }
    // From about 18.1 %, 19 steps would reach the end; the remaining ones must not push the value
    // below 0.
    for (int32_t i = 0; i < 30; ++i)
        rig.wheel(handle, -1);
    EXPECT_EQ(rig.eq->getBand(2).qPercent, 0) << "limited to 0 %";
    // The lower end of the percentage is a Q of 0.1 and not 0.
    EXPECT_NEAR(rig.eq->getBand(2).q, 0.1f, 1e-6f);
}

TEST(SplineEQView, ADoubleClickOnTwoOverlappingHandlesResetsBothGains) {
    SplineEQRig rig;
    // Half a semitone and half a dB apart, where half a dB is about 2 pixels, so both handles lie
    // under the point between them. Band 4 has nearly the same gain, so its distance along the
    // frequency axis is what keeps it out.
    rig.hostSets("Freq2", 50);
    rig.hostSets("Freq3", 50.5f);
    rig.hostSets("Gain2", 5);
    rig.hostSets("Gain3", 5.5f);
    rig.hostSets("Gain4", 5);
    const AM_Point both{(rig.handle(1).x + rig.handle(2).x) / 2, (rig.handle(1).y + rig.handle(2).y) / 2};
    AM_Point p = both;
    rig.viewMan->handleDoubleClick(p, 0);
    EXPECT_EQ(rig.eq->getBand(1).gainDb, 0);
    EXPECT_EQ(rig.eq->getBand(2).gainDb, 0);
    EXPECT_EQ(rig.eq->getBand(3).gainDb, 5) << "a handle away from the click keeps its gain";
    // The reset must reach the engine as well as the picture, for both bands from the one click.
    EXPECT_EQ(rig.engineValue("Gain2"), 0);
    EXPECT_EQ(rig.engineValue("Gain3"), 0);
    EXPECT_EQ(rig.engineValue("Gain4"), 5);
}

TEST(SplineEQView, TheHoveredBandsLabelShowsItsFrequencyBesideItsHandleFlippedAtThePlotsEdges) {
    SplineEQRig rig;
    rig.hover(rig.handle(1));
    rig.paint();
    EXPECT_STREQ(rig.eq->getHoverLabelText(), "500 Hz");
    // The label box uses the same coordinates as the handles. Its normal place starts 20 pixels to
    // the right of the handle and 20 above it; a handle exactly on the zero line still counts as
    // the upper half.
    const AM_Rect right = rig.eq->getLabelBox();
    EXPECT_NEAR(right.x, rig.handle(1).x + 20, 1e-3f);
    EXPECT_NEAR(right.y, rig.handle(1).y - 20, 1e-3f) << "above a handle in the upper half";
    EXPECT_GT(right.width, 20) << "wide enough for its text";

    rig.hostSets("Freq4", 101); // about 18.8 kHz, at the right edge
    rig.hostSets("Gain4", -11);
    // The handle has moved since the last hover, so the pointer first leaves the control, whose
    // bottom edge is at 137, and then enters at the handle's new place.
    rig.hover({100, 250});
    rig.hover(rig.handle(3));
    rig.paint();
    // The text shows whole hertz, rounded by adding 0.5 before the cast drops the fraction.
    const std::string expected =
        std::to_string(static_cast<int32_t>(rig.eq->getBand(3).frequency + 0.5f)) + " Hz";
    EXPECT_EQ(rig.eq->getHoverLabelText(), expected);
    EXPECT_NEAR(rig.eq->getBand(3).frequency, 18800, 20);
    const AM_Rect flipped = rig.eq->getLabelBox();
    // There is no room to the right, so the box's right edge, and not its left, keeps the distance
    // of 20 pixels from the handle.
    EXPECT_NEAR(flipped.x + flipped.width, rig.handle(3).x - 20, 1e-3f) << "flipped to the left";
    // At -11 dB the handle is at about y 124.8, close to the plot's bottom edge at 129, so the box
    // is moved up and starts at about 109.8.
    EXPECT_NEAR(flipped.y, rig.handle(3).y + 5 - 20, 1e-3f) << "below, and kept inside the bottom edge";

    // Moving to an empty part of the plot must clear both the hovered band and the text, not just
    // leave the label unpainted.
    rig.hover({kSplineX0 + 3, kSplineY0 + 3});
    rig.paint();
    EXPECT_EQ(rig.eq->getHoveredBand(), -1);
    EXPECT_STREQ(rig.eq->getHoverLabelText(), "");
}

TEST(SplineEQView, AControlTooSmallForItsMarginsDrawsNothingAndTakesNoPress) {
    ControlRig rig;
    AM_Colour ink{nullptr, "ink", 0xFFFFFFFFu};
    // With 8 pixels of margin on each side the first size leaves a plot 0 pixels wide and the
    // second one -4 pixels high, which covers both axes and both the zero and the negative case.
    for (const AM_Rect& bounds : {AM_Rect{0, 0, 16, 60}, AM_Rect{0, 0, 60, 12}}) {
        auto* eq = static_cast<AM_View_SplineEQ*>(AM_View_SplineEQ::create(&rig.host, &bounds));
        // Colours go into all slots before drawing, so an empty picture is not simply the result
        // of a missing colour.
        rig.root->addChildControl(eq, 0xFFFFFFFFu, false);
        for (int32_t slot = 0; slot < AM_View_SplineEQ::kNumColours; ++slot)
            eq->setColour(&ink, slot);
        AM_AGG_Context context(64, 64);
        eq->draw(&context);
        EXPECT_TRUE(eq->getHandles().empty());
        EXPECT_TRUE(eq->getMixedCurve().empty());
        // Counts the pixels with some opacity in a fresh context; a single one would mean that
        // something was drawn.
        int32_t painted = 0;
        for (int32_t i = 0; i < 64 * 64; ++i)
            painted += context.getPixel32()[i].alpha != 0;
        EXPECT_EQ(painted, 0) << bounds.width << " x " << bounds.height;
        EXPECT_FALSE(eq->mouseDown({8, 8}, 0));
    }
}

// The return value tells the caller whether the command was taken. A missing entry or the
// display's own menu tag 0 counts as taken even without an effect, and so does value 5 of the edit
// menu; an entry from a foreign menu such as tag 7 is refused.
TEST(SplineEQView, MenuCommandsWithoutAnItemFromItsOwnMenuOrTheEditMenusFifthAreTakenWithoutAction) {
    ControlRig rig;
    const AM_Rect bounds{0, 0, 221, 117};
    auto* eq = static_cast<AM_View_SplineEQ*>(AM_View_SplineEQ::create(&rig.host, &bounds));
    rig.root->addChildControl(eq, 0xFFFFFFFFu, false);
    const std::string name = eq->getName();
    AM_MenuEntry editFifth;
    editFifth.value = 5;
    AM_MenuEntry unknown;
    unknown.value = 0x77;
    struct Case {
        int32_t tag;
        const AM_MenuEntry* entry;
        bool handled;
    };
    for (const Case& c : {Case{7, nullptr, true}, Case{0, &unknown, true},
                          Case{AM_ViewControl::kEditMenuTag, &editFifth, true}, Case{7, &unknown, false}})
        EXPECT_EQ(eq->performMenuCommand(0, c.tag, 0, c.entry), c.handled) << "menu " << c.tag;
    // The unchanged name stands for commands that were taken without doing anything.
    EXPECT_EQ(eq->getName(), name);
    // rfind with position 0 can match only at the very start, so this checks that the name given
    // at creation begins with the prefix, whatever follows it.
    EXPECT_EQ(name.rfind("EQ_Spline_View ", 0), 0u) << name;
}
