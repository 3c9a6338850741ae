// The multi-stage envelope editor read from a setup script over a real engine whose test module holds eight
// envelope records and their phase meters, driven through the view manager's pointer entry points: the
// records exchanged whole, the drag tools, zoom and scroll, shaping, the menus, the layer choice, the phase
// pointer's redraws and records or sizes from outside that must not break the control.
#include "AM_View/envelopes/AM_View_MultiStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/EnvelopeRigs.h"

namespace {

using AM_ViewInput::kAlt;
using AM_ViewInput::kControl;
using AM_ViewInput::kSecondary;

// A record of `n` segments with point k at time k * `spacing`, level 0.
MsegEnvelope msegSpaced(int32_t n, float spacing, int32_t settings = 0) {
    // Every field not set below keeps its default, so each segment still carries the default bend
    // of -0.3 that the shaping tests count on. The loop spans the whole record, from point 0 to
    // point n.
    MsegEnvelope envelope = AM_Mseg::makeDefault();
    envelope.numSegments = n;
    envelope.loopStart = 0;
    envelope.loopEnd = n;
    envelope.editSettings = settings;
    // n segments have n + 1 points, so the last pass sets the end point: with n = 32 that is index
    // 32, at time 32 * `spacing`.
    for (int32_t k = 0; k <= n; ++k)
        envelope.points[k].time = static_cast<float>(k) * spacing;
    return envelope;
}

} // namespace

TEST(MultiStage, ANewControlShowsEnvelopeZeroOverSixteenUnitsWithItsLoop) {
    // With no envelope connected the control falls back on a default record of its own, which is
    // why the sixteen segments and the loop from 4 to 12 are expected without any engine data.
    MultiStageRig unconnected(AM_Mseg::makeDefault(), 0);
    ASSERT_NE(unconnected.env, nullptr);
    const MsegEnvelope& shown = unconnected.env->current();
    EXPECT_EQ(unconnected.env->getCurrentEnvelope(), 0);
    EXPECT_EQ(shown.numSegments, 16);
    EXPECT_EQ(shown.loopStart, 4);
    EXPECT_EQ(shown.loopEnd, 12);
    EXPECT_EQ(unconnected.env->getTimeOffset(), 0);
    EXPECT_EQ(unconnected.env->getTimeSpan(), 16);
    EXPECT_EQ(unconnected.env->getTool(), 1);

    // Connected, the engine's records are shown: the first connected envelope is current.
    MultiStageRig rig(msegSpaced(6, 2, 2));
    // The six segments can only come from the engine, since the control's own default has sixteen.
    // Envelope 3 is compared as well to show that records other than the current one arrive too.
    EXPECT_EQ(rig.env->current().numSegments, 6);
    EXPECT_EQ(rig.env->getTool(), 2) << "the settings word of the record";
    EXPECT_TRUE(rig.engineMatches(3));
}

TEST(MultiStage, AltInsertsOnEmptySpaceUpToThirtyTwoSegmentsAndErasesPoints) {
    MultiStageRig rig;
    // The default points lie one unit apart, so a point at 2.5 falls between points 2 and 3 and
    // takes index 3. Every later point moves up one index, and the loop start goes from 4 to 5 to
    // stay on the same point.
    rig.click(MultiStageRig::at(2.5f, 0.5f), kAlt);
    ASSERT_EQ(rig.env->current().numSegments, 17);
    EXPECT_FLOAT_EQ(rig.env->current().points[3].time, 2.5f);
    EXPECT_FLOAT_EQ(rig.env->current().points[3].level, 0.5f);
    EXPECT_EQ(rig.env->current().loopStart, 5);
    EXPECT_TRUE(rig.engineMatches(0)) << "the record is sent whole";

    // The same position now hits the point just inserted, so the same click with Alt takes the
    // other branch and the count returns from 17 to 16.
    rig.click(MultiStageRig::at(2.5f, 0.5f), kAlt);
    EXPECT_EQ(rig.env->current().numSegments, 16) << "Alt on a point erases it";
    EXPECT_TRUE(rig.engineMatches(0));

    // Thirty-two segments of 0.5 units end at time 16, which just fills the default view. The
    // click at 3.25 lies midway between points at 3 and 3.5, and well above their level 0, so it
    // hits no point and would insert if there were room.
    MultiStageRig full(msegSpaced(32, 0.5f));
    // Taken by value, because the comparison after the click needs the bytes as they were and not
    // a view of the live engine record.
    const MsegEnvelope before = full.engineRecord(0);
    full.click(MultiStageRig::at(3.25f, 0.6f), kAlt);
    EXPECT_EQ(full.env->current().numSegments, 32);
    EXPECT_EQ(std::memcmp(&full.engineRecord(0), &before, sizeof before), 0) << "nothing is sent";
}

TEST(MultiStage, DraggingPointsKeepsTheirOrderAndToolOneMovesEveryLaterPoint) {
    // Point 0 keeps time 0; only its level changes.
    MultiStageRig rig;
    // The default record has tool 1, which would carry later points along. Point 0 moves by no
    // time at all, so the shift is zero and point 1 stays at 1 although the pointer went three
    // units to the right.
    rig.dragFromTo(MultiStageRig::at(0, 0), MultiStageRig::at(3, 0.5f));
    EXPECT_EQ(rig.env->current().points[0].time, 0);
    EXPECT_FLOAT_EQ(rig.env->current().points[0].level, 0.5f);
    EXPECT_EQ(rig.env->current().points[1].time, 1);
    EXPECT_TRUE(rig.engineMatches(0));

    // Tool 0 keeps a point between its neighbours.
    MultiStageRig alone(msegSpaced(16, 1, 0));
    // Point 3 is pulled to 6 but stops at point 4. Equal times are allowed, so both end at 4 and
    // the order still holds.
    alone.dragFromTo(MultiStageRig::at(3, 0), MultiStageRig::at(6, 0));
    EXPECT_EQ(alone.env->current().points[3].time, 4);
    EXPECT_EQ(alone.env->current().points[4].time, 4);

    // Tool 1 moves every later point by the same amount, none past 128.
    MultiStageRig shifting(msegSpaced(16, 8, 1));
    // The record ends at 16 * 8 = 128 units, far beyond the default view of 16, so the view is
    // opened fully before point 8 at time 64 can be grabbed.
    shifting.env->setView(0, 128);
    ASSERT_FLOAT_EQ(shifting.env->timeToX(64), kMsX0 + 128) << "two pixels per unit";
    // Twenty pixels at two per unit are 10 units. Point 8 goes from 64 to 74 and point 14 from 112
    // to 122, while points 15 and 16 would reach 130 and 138 and are both held at 128. The bottom
    // edge is level 0, where the points lie.
    shifting.dragFromTo({kMsX0 + 128, kMsY0 + kMsHeight}, {kMsX0 + 148, kMsY0 + kMsHeight});
    const MsegEnvelope& moved = shifting.env->current();
    EXPECT_FLOAT_EQ(moved.points[7].time, 56);
    EXPECT_FLOAT_EQ(moved.points[8].time, 74);
    EXPECT_FLOAT_EQ(moved.points[9].time, 82);
    EXPECT_FLOAT_EQ(moved.points[14].time, 122);
    EXPECT_FLOAT_EQ(moved.points[15].time, 128);
    EXPECT_FLOAT_EQ(moved.points[16].time, 128);
    EXPECT_TRUE(shifting.engineMatches(0));
}

TEST(MultiStage, ZoomStopsAtOneAndOneHundredTwentyEightUnitsAndScrollingAtTheEnds) {
    MultiStageRig rig;
    const AM_Point empty{150, 100};
    // One press starts a single drag that lasts until the release below. The view depends on how
    // far the pointer has moved, so the order of the following moves matters: each limit is
    // reached from the state the one before left.
    rig.press(empty);
    rig.drag({150, 900});
    EXPECT_EQ(rig.env->getViewSpan(), 1) << "dragging down zooms in";
    // With one unit visible, the furthest start is 128 - 1 = 127. The distance is far larger than
    // any scroll needs, so only the limit can stop it.
    rig.drag({-40000, 900});
    EXPECT_EQ(rig.env->getViewStart(), 127) << "scrolling stops where the view ends at 128";
    // A span of 128 fills the whole time range, so the start must fall back from 127 to 0 as the
    // view widens, or the view would run past the end.
    rig.drag({150, -3000});
    EXPECT_EQ(rig.env->getViewSpan(), 128) << "dragging up zooms out";
    EXPECT_EQ(rig.env->getViewStart(), 0);
    rig.drag({3000, -3000});
    EXPECT_EQ(rig.env->getViewStart(), 0) << "scrolling stops at 0";
    rig.release({3000, -3000});
    EXPECT_EQ(rig.env->getDragMode(), AM_View_MultiStage::kDragNone);
    // The double click zooms to fit: the last point rounded up, at least 4 units.
    rig.env->doubleClick(empty, 0);
    // The last default point is at 16, already a whole number and above the minimum of 4, so the
    // fitted span is 16.
    EXPECT_EQ(rig.env->getViewSpan(), 16);
    EXPECT_EQ(rig.env->getViewStart(), 0);
}

TEST(MultiStage, ZoomAlignmentNeverDividesByZeroAndAnAreaOfNoSizeIgnoresPresses) {
    // The drawing width is the control's width less 10 pixels. For width 266 and span 100 that
    // gives 256 / 100 = 2.56 pixels per unit, rounded to 3, so the span becomes 256 / 3, about
    // 85.33. For width 40 it is 30 / 128, about 0.23, which would round to 0 pixels and make the
    // division fail, so the span asked for is kept.
    const struct {
        float width;
        float span;
        float expectedSpan;
    } cases[] = {
        {266, 16, 16}, // 16 whole pixels per unit
        {266, 100, 100 * 2.56f / 3},
        {40, 128, 128}, // 30 pixels over 128 units: below half a pixel, unaligned
        {12, 128, 128}, // 2 pixels
    };
    for (const auto& c : cases) {
        MultiStageRig rig;
        rig.env->setSize(c.width, 228);
        rig.env->setView(0, c.span);
        // The time span is the one after alignment to whole pixels, which may be smaller than the
        // span passed to `setView`.
        EXPECT_NEAR(rig.env->getTimeSpan(), c.expectedSpan, 1e-3f) << c.width << " " << c.span;
        // A division by zero pixels would show here as an infinity or a NaN.
        EXPECT_TRUE(std::isfinite(rig.env->getTimeOffset()));
    }
    MultiStageRig flat;
    // Eight pixels are fewer than the 10 taken off the width, so nothing is left to edit or paint
    // in.
    flat.env->setSize(8, 20);
    EXPECT_FALSE(flat.env->hasArea());
    const MsegEnvelope before = flat.env->current();
    // Alt is used because on a control with an area it could insert or erase a point, so an
    // unchanged record shows that the press was dropped before any editing.
    flat.click({22, 25}, kAlt);
    EXPECT_EQ(std::memcmp(&before, &flat.env->current(), sizeof before), 0);
    AM_AGG_Context context(400, 300);
    flat.env->draw(&context);
    // The new context starts fully transparent, so a single pixel with alpha other than 0 would
    // mean that something was painted.
    for (int32_t i = 0; i < 400 * 300; ++i)
        ASSERT_EQ(context.getPixel32()[i].alpha, 0) << "nothing is drawn";
}

TEST(MultiStage, AClickOnASegmentStraightensItAndWithCtrlEverySegment) {
    MultiStageRig rig;
    // Segment k keeps its shape in point k, so a click between points 2 and 3 changes point 2. The
    // default levels are all 0 and the curve is flat there, so level 0 hits the line whatever its
    // bend.
    rig.click(MultiStageRig::at(2.5f, 0));
    EXPECT_EQ(rig.env->current().points[2].bend, 0);
    EXPECT_EQ(rig.env->current().points[2].sCurve, 0);
    // A segment further along keeps the default bend, which shows that a plain click touches one
    // segment only.
    EXPECT_FLOAT_EQ(rig.env->current().points[5].bend, -0.3f);
    EXPECT_TRUE(rig.engineMatches(0));

    // Sixteen segments use the shapes of points 0 to 15. Point 16 only ends the last one, so the
    // loop below stops before it.
    rig.click(MultiStageRig::at(6.5f, 0), kControl);
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_EQ(rig.env->current().points[k].bend, 0) << k;

    // A drag shapes instead: upwards bends the segment, sideways with it the S-curve.
    MultiStageRig shaped;
    // The pointer goes 50 pixels up and 10 left, each pixel counting 0.01. The bend becomes -0.3 +
    // 0.5 = 0.2 and the S-curve 0 + 0.1, so leftwards is positive. The release must not also count
    // as a click, which would set both back to 0.
    shaped.dragFromTo(MultiStageRig::at(2.5f, 0),
                      {MultiStageRig::at(2.5f, 0).x - 10, MultiStageRig::at(2.5f, 0).y - 50});
    EXPECT_FLOAT_EQ(shaped.env->current().points[2].bend, 0.2f) << "-0.3 + 50 * 0.01";
    EXPECT_FLOAT_EQ(shaped.env->current().points[2].sCurve, 0.1f);
    EXPECT_FLOAT_EQ(shaped.env->current().points[3].bend, -0.3f);
}

TEST(MultiStage, TheToolStripAndTheLoopBarEditTheRecord) {
    // The icons outlive the control.
    MultiStageTestIcon icons[3];
    MultiStageRig rig;
    // The icon for tool t sits in graphic slot t + 1.
    for (int32_t t = 0; t < 3; ++t)
        rig.env->setGraphic(&icons[t], 1 + t);
    AM_AGG_Context context(400, 300);
    rig.env->draw(&context);
    // Icons stand side by side 20 pixels apart, after the control's left edge at 20 and an inset
    // of 10, so tool 2 begins at x = 70.
    const AM_Rect icon = rig.env->toolIconRect(2);
    EXPECT_EQ(icon.x, 20 + 10 + 2 * 20);
    rig.click({icon.x + 5, icon.y + 5});
    EXPECT_EQ(rig.env->getTool(), 2);
    // The tool is kept in the record's settings word, so choosing one also changes the engine's
    // record and a later load brings the tool back.
    EXPECT_EQ(AM_Mseg::readSettings(rig.engineRecord(0).editSettings).tool, 2);

    // The loop end's marker dragged left stops at the first point after the pointer's time.
    const float xe = rig.env->timeToX(12);
    // The end marker is grabbed 3 pixels right of its time and the start marker below 3 pixels
    // left of its own. Let go at 9.5, the end snaps forward to point 10.
    rig.dragFromTo({xe + 3, 24}, {rig.env->timeToX(9.5f), 24});
    EXPECT_EQ(rig.env->current().loopEnd, 10);
    // The start snaps the other way, back to the last point before the pointer: 7.5 gives point 7,
    // which still lies before the loop end at 10.
    rig.dragFromTo({rig.env->timeToX(4) - 3, 24}, {rig.env->timeToX(7.5f), 24});
    EXPECT_EQ(rig.env->current().loopStart, 7);
    EXPECT_TRUE(rig.engineMatches(0));
}

TEST(MultiStage, TheMenusOfferTheirItemsAndEachCommandIsOneUndoStep) {
    // Four segments of 16 units end at 64, the longest record that can be doubled without passing
    // the limit of 128 units. The settings word is 0, so no snap is on, and Paste is left out
    // because the clipboard is still empty.
    MultiStageRig rig(msegSpaced(4, 16));
    rig.click({150, 100}, kSecondary);
    std::vector<std::string> texts = rig.menuTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Double Size"), texts.end()) << "the last point at 64";
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Paste"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Quantise to Snap"), texts.end()) << "no snap on";

    // A copy, since the undo below must bring back every byte and the engine's record changes in
    // between.
    const MsegEnvelope before = rig.engineRecord(0);
    // Turning the envelope over maps a level to 1 less that level, so the points at 0 go to 1.
    ASSERT_TRUE(rig.choose("Upside Down"));
    EXPECT_EQ(rig.engineRecord(0).points[2].level, 1);
    rig.viewMan->undo();
    EXPECT_EQ(std::memcmp(&rig.engineRecord(0), &before, sizeof before), 0) << "undone whole";
    EXPECT_EQ(rig.env->current().points[2].level, 0) << "the control shows the record put back";

    // A command closes the menu, so it is opened again before each further choice.
    rig.click({150, 100}, kSecondary);
    ASSERT_TRUE(rig.choose("Unit snap 4"));
    // The snap unit is checked in the control and in the settings word the engine received,
    // because both must agree for the choice to outlast a reload.
    EXPECT_EQ(rig.env->getSnapUnit(), 4);
    EXPECT_EQ(AM_Mseg::readSettings(rig.engineRecord(0).editSettings).snapUnit, 4);
    rig.click({150, 100}, kSecondary);
    texts = rig.menuTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Quantise to Snap"), texts.end());

    // This uses the menu opened just above for reading its texts.
    ASSERT_TRUE(rig.choose("Copy"));
    // The clipboard is shared by all controls of this type, so a record copied in one rig can be
    // pasted in another. Here 4 * 16.25 = 65, and doubling would give 130, past the limit.
    MultiStageRig past(msegSpaced(4, 16.25f));
    past.click({150, 100}, kSecondary);
    texts = past.menuTexts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Double Size"), texts.end()) << "the last point past 64";
    ASSERT_TRUE(past.choose("Paste"));
    EXPECT_TRUE(past.engineMatches(0));
    // The end point at 64 in place of 65 proves that the copied record replaced this one.
    EXPECT_EQ(past.engineRecord(0).points[4].time, 64);
    // The clipboard outlives both rigs. Left filled, it would make the menu offer Paste in any
    // later test that expects it to be absent.
    AM_View_MultiStage::clearClipboard();

    // The point menu on point 2: remove it, and loop points.
    MultiStageRig points;
    points.click(MultiStageRig::at(2, 0), kSecondary);
    ASSERT_TRUE(points.choose("remove point"));
    // Removing a point does not close up the time it leaves: the points then lie at 0, 1, 3, 4, 5,
    // 6 and so on.
    EXPECT_EQ(points.engineRecord(0).numSegments, 15);
    // Point 5 now lies at time 6, after the loop start (now 3).
    points.click(MultiStageRig::at(6, 0), kSecondary);
    ASSERT_TRUE(points.choose("loop end"));
    EXPECT_EQ(points.engineRecord(0).loopEnd, 5);
    points.click(MultiStageRig::at(0, 0), kSecondary);
    texts = points.menuTexts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "remove point"), texts.end()) << "point 0 stays";
}

TEST(MultiStage, TheLayerItIsShownOnChoosesTheEnvelope) {
    // The mask f has bits 0 to 3 set, so the control is present on layers 0 to 3. With the layer
    // offset of 1 the envelope index is the layer less 1, which fits the three ports connected
    // here.
    const std::string pane =
        "CONTROL type='Pane' name='Layers' bounds='0 0 600 400' parent='editRootControl'\n"
        "PROPERTY control='Layers' name='layer' id='1' value='Two'\n"
        "PROPERTY control='Layers' name='layer' id='2' value='Three'\n"
        "PROPERTY control='Layers' name='layer' id='3' value='Four'\n"
        "CONTROL type='MultiStage' name='Layered' bounds='20 20 266 228' parent='Layers' layerMask='f'\n"
        "PROPERTY control='Layered' name='layerOffset' id='0' value='1'\n"
        "PARAMETER control='Layered' port='MSEG1' module='Env' parameter='M1'\n"
        "PARAMETER control='Layered' port='MSEG2' module='Env' parameter='M2'\n"
        "PARAMETER control='Layered' port='MSEG3' module='Env' parameter='M3'\n";
    MultiStageRig rig(AM_Mseg::makeDefault(), 8, pane);
    // The search returns a general object, and the cast gives null if the name is not found or
    // belongs to another type, hence the assertions before use.
    auto* layers =
        dynamic_cast<AM_View_Pane*>(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "Layers"));
    auto* layered =
        dynamic_cast<AM_View_MultiStage*>(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "Layered"));
    ASSERT_NE(layers, nullptr);
    ASSERT_NE(layered, nullptr);
    // Layer 3 less 1 is envelope 2, and layer 2 gives envelope 1. Layer 0 would give -1, so the
    // last choice leaves envelope 1 showing.
    layers->selectLayer(3);
    EXPECT_EQ(layered->getCurrentEnvelope(), 2);
    layers->selectLayer(2);
    EXPECT_EQ(layered->getCurrentEnvelope(), 1);
    layers->selectLayer(0);
    EXPECT_EQ(layered->getCurrentEnvelope(), 1) << "layer 0 less the offset is no envelope";
}

TEST(MultiStage, ThePhasePointerRedrawsOnlyOnChangesAboveItsThreshold) {
    MultiStageRig rig;
    // Sets the starting phase that the first case below is measured from.
    rig.setPhase(0, 2);
    rig.viewMan->timerTick();
    EXPECT_EQ(rig.env->getPhase(), 2);
    // The cases run in order on one rig, each building on the phase drawn before. Coarse ignores a
    // step of 0.05 from 2 but draws 2.15, and 2.2 is again only 0.05 further. Fine ignores 2.16,
    // which is 0.01 from the 2.15 drawn, and draws 2.2. With the pointer off even a jump to 9
    // draws nothing.
    const struct {
        int32_t mode;
        float phase;
        bool redraws;
    } cases[] = {
        {1, 2.05f, false}, {1, 2.15f, true}, {1, 2.2f, false},
        {2, 2.16f, false}, {2, 2.2f, true},  {0, 9, false},
    };
    const char* const pointer[] = {"Pointer off", "Pointer coarse", "Pointer fine"};
    for (const auto& c : cases) {
        rig.click({150, 100}, kSecondary);
        ASSERT_TRUE(rig.choose(pointer[c.mode]));
        rig.setPhase(0, c.phase);
        // Counted after the menu choice, which may redraw by itself, so that only the tick's
        // effect is measured.
        const int32_t redraws = rig.env->getRedrawCount();
        rig.viewMan->timerTick();
        EXPECT_EQ(rig.env->getRedrawCount() > redraws, c.redraws) << c.mode << " " << c.phase;
    }
}

TEST(MultiStage, RecordsFromOutsideAreCheckedAndSizesBeyondTheRecordAreRefused) {
    MsegEnvelope hostile = AM_Mseg::makeDefault();
    hostile.numSegments = 100000;
    hostile.loopStart = -5;
    hostile.loopEnd = 999;
    hostile.points[5].time = std::numeric_limits<float>::quiet_NaN();
    MultiStageRig rig;
    const int32_t id = rig.bridge.findParameter("Env", "M1")->ParamID;
    // The call takes a float pointer for every kind of parameter, so the record is handed over as
    // raw bytes.
    rig.bridge.view_setParameter(id, reinterpret_cast<const float*>(&hostile));
    const MsegEnvelope& shown = rig.env->current();
    // The segment count is cut to 32 first in effect, since the loop end is held to that count and
    // not to the 999 sent. The loop start is raised to 0 and a time that is no number becomes 0.
    EXPECT_EQ(shown.numSegments, 32);
    EXPECT_EQ(shown.loopStart, 0);
    EXPECT_EQ(shown.loopEnd, 32);
    EXPECT_EQ(shown.points[5].time, 0);
    // Nothing is compared after this: drawing and clicking must simply finish with the corrected
    // record.
    AM_AGG_Context context(400, 300);
    rig.env->draw(&context);
    rig.click(MultiStageRig::at(5, 0));

    // A parameter declaring more bytes than the record: the control reads 560 and never sends.
    MultiStageRig large(AM_Mseg::makeDefault(), 8, "", 4000);
    // The module's cell holds all 4000 bytes, and the copy lets the check below cover those past
    // the record too.
    const std::vector<char> before = large.module->cells[large.records[0]];
    large.click(MultiStageRig::at(2.5f, 0.5f), kAlt);
    // The edit still works within the control, while the engine's bytes stay as they were.
    EXPECT_EQ(large.env->current().numSegments, 17);
    EXPECT_EQ(large.module->cells[large.records[0]], before);
}

// Records the engine's side replaces (a preset load, the host) reach the editor at its next tick; the
// engine's record is shown as it is, checked on arrival like any record from outside.
TEST(MultiStage, APresetLoadShowsTheEnginesNewRecords) {
    MultiStageRig rig;
    MsegEnvelope stored = AM_Mseg::makeDefault();
    stored.numSegments = 3;
    stored.loopStart = 1;
    stored.loopEnd = 2;
    // Three segments have four points, at times 0, 2, 4 and 6 with levels 0, 0.25, 0.5 and 0.75.
    for (int32_t k = 0; k <= 3; ++k)
        stored.points[k] = MsegPoint{static_cast<float>(2 * k), 0.25f * static_cast<float>(k), 0, 0.5f};
    MsegEnvelope other = stored;
    // One different level tells envelope 3 from envelope 0, so a load that mixed up the two
    // records would be noticed.
    other.points[1].level = 0.9f;
    rig.engine.setParameterValueComplex(rig.recordId(0), &stored, sizeof stored);
    rig.engine.setParameterValueComplex(rig.recordId(3), &other, sizeof other);
    rig.viewMan->timerTick();
    EXPECT_EQ(rig.env->current().numSegments, 3) << "the engine's change reached the editor";
    // The state must be taken while the engine holds the two changed records, before they are
    // overwritten below.
    const std::string preset = rig.engine.copyStateInfo(0, nullptr);
    ASSERT_FALSE(preset.empty());

    // Both envelopes go back to the default so that loading the preset makes a visible change;
    // otherwise the checks would pass even if the load did nothing.
    const MsegEnvelope fresh = AM_Mseg::makeDefault();
    for (int32_t e : {0, 3})
        rig.engine.setParameterValueComplex(rig.recordId(e), &fresh, sizeof fresh);
    rig.viewMan->timerTick();
    ASSERT_EQ(rig.env->current().numSegments, 16);

    rig.engine.setStateInfo(preset.data(), static_cast<int32_t>(preset.size()), 0);
    EXPECT_EQ(rig.env->current().numSegments, 16) << "nothing shows before the editor's tick";
    // Read after the load and before the tick, so that the increase belongs to the tick alone.
    const int32_t redraws = rig.env->getRedrawCount();
    rig.viewMan->timerTick();
    EXPECT_GT(rig.env->getRedrawCount(), redraws);
    for (int32_t e : {0, 3})
        EXPECT_TRUE(rig.engineMatches(e)) << e;
    EXPECT_EQ(rig.env->current().numSegments, 3);
    EXPECT_EQ(rig.env->current().loopEnd, 2);
    EXPECT_EQ(rig.env->getEnvelope(3).points[1].level, 0.9f);
    EXPECT_EQ(rig.env->getEnvelope(5).numSegments, 16) << "an envelope the preset left alone";
}

namespace {

// The editor's colours as a skin gives them; the grid's can be edited in place.
struct MultiStageLayerSkin {
    // The array's initialisers run before this body, so the control is given pointers to finished
    // colours. It reads through them when painting, which is why a later edit in the array reaches
    // it.
    explicit MultiStageLayerSkin(AM_View_MultiStage* env) {
        for (int32_t slot = 0; slot < 14; ++slot)
            env->setColour(&colours[slot], slot);
    }
    AM_Colour colours[14] = {{nullptr, "background", 0x14181CFFu}, {nullptr, "border", 0x707070FFu},
                             {nullptr, "dot", 0xE0E0E0FFu},        {nullptr, "line", 0x60C0FFFFu},
                             {nullptr, "text", 0xB0B0B0FFu},       {nullptr, "selectdot", 0xFF8040FFu},
                             {nullptr, "grid", 0x404850FFu},       {nullptr, "selectloop", 0x80A040FFu},
                             {nullptr, "loopregion", 0x305060FFu}, {nullptr, "shadeenv", 0x60C0FF50u},
                             {nullptr, "looppoint", 0x60FF80FFu},  {nullptr, "phaseline", 0xFFD040FFu},
                             {nullptr, "offline", 0x808080FFu},    {nullptr, "fill", 0x60C0FF40u}};
};

// The editor painted at `scale` into a buffer of the window's size.
std::vector<uint32_t> paintMultiStage(AM_View_MultiStage& env, float scale) {
    // At scale 1 the buffer of 300 by 270 holds the control, which reaches from 20 to 286 across
    // and to 248 down.
    AM_AGG_Context context(static_cast<int32_t>(300 * scale), static_cast<int32_t>(270 * scale));
    context.setScale(scale, 0, 0);
    env.draw(&context);
    const Pixel32* p = context.getPixel32();
    // The pixels are copied out because the context, which owns them, ends with this function.
    std::vector<uint32_t> words;
    for (int32_t i = 0; i < context.getWidth() * context.getHeight(); ++i)
        words.push_back(p[i].toWord());
    return words;
}

// The paint of a layer built whole: the control moved away and back makes the layer stale twice.
std::vector<uint32_t> paintMultiStageAfresh(AM_View_MultiStage& env, float scale) {
    // Painting at the shifted place ties the layer to that place, so moving back makes it stale
    // again. Without the paint in between, the two moves could cancel out and leave an old layer
    // in use.
    env.moveBy(1, 0, false, false);
    paintMultiStage(env, scale);
    env.moveBy(-1, 0, false, false);
    // Counted after the shifted paint, so exactly one build is expected from the last one.
    const int32_t builds = env.getLayerBuilds();
    std::vector<uint32_t> words = paintMultiStage(env, scale);
    EXPECT_EQ(env.getLayerBuilds(), builds + 1);
    return words;
}

} // namespace

// A drag repaints the current envelope over the cached rest: each change of what that rest shows makes the
// drag's paint build the layer again, and the paint is what a layer built afresh gives.
TEST(MultiStage, ADragAfterAChangeOfTheStaticPartShowsTheChange) {
    // Eight segments of 2 units fill the default view of 16. The rising levels give the envelope a
    // slope, so turning it over or halving it changes the picture.
    MsegEnvelope record = msegSpaced(8, 2, 1); // tool 1
    record.loopStart = 3;
    record.loopEnd = 6;
    for (int32_t k = 0; k <= 8; ++k)
        record.points[k].level = 0.1f * static_cast<float>(k);
    MultiStageRig rig(record);
    MultiStageLayerSkin skin(rig.env);
    char names[3][8] = {"MSEG1", "MSEG2", "MSEG3"};
    // Value 1 marks the named envelope as in use and value 0, sent in a later change, ends that.
    // The names are writable arrays because the message takes a pointer that is not const.
    for (char* name : names)
        rig.env->receiveMessage(nullptr, 35, 1, name);
    // Envelope 1 gets the current record turned over, so the cached part holds a line clearly
    // different from the one being dragged.
    MsegEnvelope other = record;
    AM_Mseg::upsideDown(other);
    rig.bridge.view_setParameter(rig.recordId(1), reinterpret_cast<const float*>(&other));
    rig.tick();

    struct Change {
        const char* what;
        std::function<void()> apply;
        float scale;
    };
    // The changes add up: each is made on the state the earlier ones left. The last applies
    // nothing and only paints at twice the scale.
    const Change changes[] = {
        {"another envelope's record",
         [&] {
             AM_Mseg::halfSize(other);
             rig.bridge.view_setParameter(rig.recordId(1), reinterpret_cast<const float*>(&other));
             rig.tick();
         },
         1},
        {"a colour edited in place", [&] { skin.colours[6].setPremultipliedARGB32(0xFF90A0B0u); }, 1},
        {"another envelope no longer in use", [&] { rig.env->receiveMessage(nullptr, 35, 0, names[2]); }, 1},
        {"the size", [&] { rig.env->setSize(250, 220); }, 1},
        {"the scale", [] {}, 2},
    };
    float scale = 1;
    // Builds the first layer, so that the first change has something to make stale.
    paintMultiStage(*rig.env, scale);
    for (const Change& change : changes) {
        change.apply();
        scale = change.scale;
        // Tool 1 moves the loop's points with point 1: the loop bar changes during the drag as well.
        const MsegPoint& grabbed = rig.env->current().points[1];
        // The position is worked out before the press, because `grabbed` refers to the live record
        // and its time and level move with the drag.
        const AM_Point from{rig.env->timeToX(grabbed.time), rig.env->levelToY(grabbed.level)};
        // Read after the change but before the press, so that builds made by the drag's paint are
        // counted.
        const int32_t builds = rig.env->getLayerBuilds();
        rig.press(from);
        rig.drag({from.x + 9, from.y - 5});
        const std::vector<uint32_t> dragged = paintMultiStage(*rig.env, scale);
        EXPECT_GE(rig.env->getLayerBuilds(), builds + 1) << change.what;
        // The drag is still held here, so both pictures show the same envelope and any difference
        // comes from a stale layer.
        EXPECT_EQ(dragged, paintMultiStageAfresh(*rig.env, scale)) << change.what;
        rig.release({from.x + 9, from.y - 5});
    }

    // A drag that moves the loop redraws the layer's loop bar alone; a second paint of the same state
    // draws nothing of the layer again.
    paintMultiStage(*rig.env, scale);
    const int32_t builds = rig.env->getLayerBuilds();
    const MsegPoint& grabbed = rig.env->current().points[1];
    const AM_Point from{rig.env->timeToX(grabbed.time), rig.env->levelToY(grabbed.level)};
    rig.press(from);
    rig.drag({from.x + 32, from.y});
    const std::vector<uint32_t> dragged = paintMultiStage(*rig.env, scale);
    EXPECT_EQ(paintMultiStage(*rig.env, scale), dragged);
    // Two paints since the count, yet one build: the first redrew for the moved loop and the
    // second reused the layer.
    EXPECT_EQ(rig.env->getLayerBuilds(), builds + 1);
    EXPECT_EQ(dragged, paintMultiStageAfresh(*rig.env, scale));
    rig.release({from.x + 32, from.y});
}
