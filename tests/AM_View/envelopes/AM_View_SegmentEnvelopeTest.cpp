// The segment envelope editor read from a setup script over a real engine whose test module holds its
// record, driven through the view manager's pointer and wheel entry points: the default shapes, the level
// handles, the wheel by usage profile, double clicks, the magnifier link and its geometry, the listener
// buttons and records from outside.
#include "AM_View/envelopes/AM_View_SegmentEnvelope.h"

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "support/EnvelopeRigs.h"

namespace {

using AM_ViewInput::kShift;

SegmentEnvelopeRecord segmentRecordWith(int32_t step, int32_t shape, float ratchet) {
    // All other steps keep their defaults, so a test can tell the step it set from its neighbours.
    SegmentEnvelopeRecord record = AM_SegmentShape::makeDefault();
    record.shape[step] = shape;
    record.ratchet[step] = ratchet;
    return record;
}

} // namespace

TEST(SegmentEnvelope, ANewOneShowsEightFallingSawsWithCurvesFromMinusOne) {
    SegmentEnvelopeRig rig;
    ASSERT_NE(rig.se, nullptr);
    AM_AGG_Context context(400, 200);
    // The painted paths are those of the last draw, so this has to come before they are read.
    rig.se->draw(&context);
    for (int32_t step = 0; step < 32; ++step) {
        const std::vector<BezierSegment>& path = rig.se->paintedPath(step);
        // The 32 steps form eight groups of four, and only a group's first step owns a path. The
        // other three must be empty.
        if (step % 4 != 0) {
            EXPECT_TRUE(path.empty()) << step;
            continue;
        }
        ASSERT_EQ(path.size(), 1u) << step;
        // The curve rises with the step: -1 at step 0, -0.75 at step 4 and 0.75 at step 28.
        EXPECT_FLOAT_EQ(rig.se->getRecord().curve[step], static_cast<float>(step) / 16 - 1);
        // A step is 256 / 32 = 8 pixels wide and the control starts at x = 20, so the group of
        // step 4 runs from 52 to 84.
        EXPECT_EQ(path[0].p[0], (vec2{20 + 8.0f * static_cast<float>(step), 21})) << "starts at the top";
        EXPECT_EQ(path[0].p[3], (vec2{20 + 8.0f * static_cast<float>(step + 4), 83}))
            << "falls to the bottom";
    }
    EXPECT_EQ(rig.se->segmentRect(8).width, 32);
    // x = 93 lies in step 9, and the answer is the first step of its group, 8.
    EXPECT_EQ(rig.se->stepAt({20 + 8 * 9 + 1, 30}, false), 8);
    EXPECT_EQ(rig.se->stepAt({19, 30}, false), -1);
    EXPECT_EQ(rig.se->stepAt({20 + 8 * 9 + 1, 90}, false), -1) << "below the control";
    EXPECT_EQ(rig.se->stepAt({20 + 8 * 9 + 1, 90}, true), 8) << "x alone";
}

TEST(SegmentEnvelope, DraggingALevelHandleUpByTheHeightTakesZeroToOne) {
    SegmentEnvelopeRig rig;
    // The handle lies in the first group, which spans x from 20 to 52.
    const AM_Point endHandle{45, 75};
    ASSERT_EQ(rig.se->hitHandle(endHandle, 0), AM_View_SegmentEnvelope::kEndHandle);
    rig.press(endHandle);
    // The control is 64 pixels high, so 32 pixels up from the press give 0.5 and 64 give 1. Each
    // position is measured against the press, not added to the move before.
    rig.drag({45, 43});
    EXPECT_FLOAT_EQ(rig.se->getRecord().endLevel[0], 0.5f);
    rig.drag({45, 11});
    EXPECT_FLOAT_EQ(rig.se->getRecord().endLevel[0], 1);
    rig.drag({45, -200});
    EXPECT_FLOAT_EQ(rig.se->getRecord().endLevel[0], 1) << "held to 1";
    rig.release({45, -200});
    EXPECT_TRUE(rig.engineMatches()) << "the record is sent whole";
    // Three moves were made, yet one undo takes the level back to 0 in the engine and in the
    // control.
    rig.viewMan->undo();
    EXPECT_EQ(rig.engineRecord().endLevel[0], 0) << "the drag is one undo step";
    EXPECT_EQ(rig.se->getRecord().endLevel[0], 0);
}

TEST(SegmentEnvelope, TheWheelTurnsShapesAndRatchetsByProfile) {
    // "mouse all": the wheel turns a triangle into a saw and back.
    SegmentEnvelopeRig shapes(3, false, segmentRecordWith(4, AM_SegmentShape::kTriangle, 1));
    // x = 60 is in step 5, which belongs to the group of step 4, so the wheel must change step 4.
    const AM_Point onStep4{20 + 8 * 5, 40};
    shapes.wheel(onStep4, 1);
    EXPECT_EQ(shapes.se->getRecord().shape[4], AM_SegmentShape::kSaw);
    EXPECT_TRUE(shapes.engineMatches());
    shapes.wheel(onStep4, -1);
    EXPECT_EQ(shapes.se->getRecord().shape[4], AM_SegmentShape::kTriangle);
    EXPECT_EQ(shapes.se->getRecord().ratchet[4], 1) << "no ratchet by wheel in this profile";

    // "mouse+menu": the ratchet, within 1 .. 4, by 0.1 or with Shift by 0.01.
    SegmentEnvelopeRig ratchets(4);
    // The ratchet is already at its lowest value of 1, so this turn must leave it there.
    ratchets.wheel(onStep4, -1);
    EXPECT_EQ(ratchets.se->getRecord().ratchet[4], 1);
    // From 1 to 4 takes 30 turns of 0.1, so the last five press against the upper limit.
    for (int32_t i = 0; i < 35; ++i)
        ratchets.wheel(onStep4, 1);
    EXPECT_EQ(ratchets.se->getRecord().ratchet[4], 4);
    ratchets.wheel(onStep4, -1, kShift);
    // One fine turn down from 4 gives 3.99.
    EXPECT_FLOAT_EQ(ratchets.se->getRecord().ratchet[4], 3.99f);
    EXPECT_EQ(ratchets.se->getRecord().shape[4], AM_SegmentShape::kSaw);
    EXPECT_TRUE(ratchets.engineMatches());

    // "hover tools" takes no wheel.
    SegmentEnvelopeRig none(2);
    none.wheel(onStep4, 1);
    // Equal records alone could also mean an edit that was sent, so the shape is checked against
    // the default as well.
    EXPECT_EQ(std::memcmp(&none.se->getRecord(), &none.engineRecord(), sizeof(SegmentEnvelopeRecord)), 0);
    EXPECT_EQ(none.se->getRecord().shape[4], AM_SegmentShape::kSaw);
}

TEST(SegmentEnvelope, ADoubleClickSwapsTheLevelsOrOnAMagnifierResetsTheCurve) {
    SegmentEnvelopeRig rig(2, true);
    ASSERT_NE(rig.mag, nullptr);
    // x = 92 is in step 9, so the click acts on the group of step 8. Its default saw falls from 1
    // to 0, and swapping the levels makes it rise.
    AM_Point onStep8{20 + 8 * 9, 50};
    rig.viewMan->handleDoubleClick(onStep8, 0);
    EXPECT_EQ(rig.se->getRecord().startLevel[8], 0);
    EXPECT_EQ(rig.se->getRecord().endLevel[8], 1);
    EXPECT_TRUE(rig.engineMatches());

    // The magnifier has to show step 8 before a click on it can reach that group.
    rig.se->setMagnifyStep(rig.mag, 8);
    AM_Point onMagnified{150, 130};
    ASSERT_EQ(rig.mag->stepAt(onMagnified, false), 8);
    rig.viewMan->handleDoubleClick(onMagnified, 0);
    // The default curve of step 8 is 8 / 16 - 1 = -0.5, so 0 is a real change.
    EXPECT_EQ(rig.se->getRecord().curve[8], 0) << "the magnifier edits the envelope's record";
    EXPECT_EQ(rig.se->getRecord().startLevel[8], 0) << "levels unchanged";
    EXPECT_TRUE(rig.engineMatches()) << "sent through the envelope's port";
}

TEST(SegmentEnvelope, AMagnifierOnStepFourShowsItsGroupWithTheNeighboursInItsMargins) {
    SegmentEnvelopeRig rig(2, true);
    ASSERT_EQ(rig.se->getMagnifier(), rig.mag);
    ASSERT_EQ(rig.mag->getMagnifiedFrom(), rig.se);
    EXPECT_TRUE(rig.mag->sharesRecordOf(rig.se));
    rig.se->setMagnifyStep(rig.mag, 4);
    EXPECT_EQ(rig.mag->getMagnifyStep(), 4);
    // m = 40, a step 64 - 20 = 44 wide: the group of step 4 from 60 to 236.
    const AM_Rect four = rig.mag->segmentRect(4);
    EXPECT_FLOAT_EQ(four.x, 60);
    EXPECT_FLOAT_EQ(four.x + four.width, 236);
    AM_AGG_Context context(400, 200);
    rig.mag->draw(&context);
    EXPECT_FALSE(rig.mag->paintedPath(0).empty()) << "the group before, in the left margin";
    EXPECT_FALSE(rig.mag->paintedPath(4).empty());
    EXPECT_FALSE(rig.mag->paintedPath(8).empty()) << "the group after, in the right margin";
    // Step 12 is two groups away from step 4 and gets no place in either margin.
    EXPECT_TRUE(rig.mag->paintedPath(12).empty());
    // The group before ends exactly where the magnified one begins.
    EXPECT_FLOAT_EQ(rig.mag->paintedPath(0)[0].p[3].x, 60);

    // A press on the neighbours' margin moves the magnifier there.
    rig.press({230 + 10, 130});
    EXPECT_EQ(rig.mag->getMagnifyStep(), 8);
    EXPECT_EQ(rig.se->getSelectedSegment(), 8);

    // Never the control itself.
    SegmentEnvelopeRig self(2, false, AM_SegmentShape::makeDefault(),
                            "PROPERTY control='SE' name='magnifier' id='0' value='SE'\n");
    EXPECT_EQ(self.se->getMagnifier(), nullptr);
}

TEST(SegmentEnvelope, EitherSideOfAMagnifierLinkClearsTheOtherWhenItGoes) {
    SegmentEnvelopeRig rig;
    const AM_Rect bounds{20, 100, 256, 64};
    // Both orders of deletion are run, because each side holds a pointer to the other that has to
    // be cleared.
    for (const bool envelopeGoesFirst : {true, false}) {
        auto* envelope = static_cast<AM_View_SegmentEnvelope*>(
            AM_View_SegmentEnvelope::create(rig.viewMan.get(), &bounds));
        auto* magnifier = static_cast<AM_View_SegmentEnvelope*>(
            AM_View_SegmentEnvelope::create(rig.viewMan.get(), &bounds));
        ASSERT_TRUE(envelope->linkMagnifier(magnifier));
        // Links cannot be chained: a control that already magnifies another may not have a
        // magnifier itself.
        EXPECT_FALSE(magnifier->linkMagnifier(envelope)) << "a magnifier's magnifier";
        envelope->setMagnifyStep(magnifier, 4);
        AM_AGG_Context context(400, 200);
        if (envelopeGoesFirst) {
            delete envelope;
            EXPECT_EQ(magnifier->getMagnifiedFrom(), nullptr);
            // While linked, the magnifier used the envelope's record, so it must return to its own
            // before that record goes.
            EXPECT_TRUE(magnifier->sharesRecordOf(magnifier)) << "its own record again";
            // Drawing now would read freed memory if a pointer to the deleted envelope were still
            // held.
            magnifier->draw(&context);
            delete magnifier;
        } else {
            delete magnifier;
            EXPECT_EQ(envelope->getMagnifier(), nullptr);
            envelope->draw(&context);
            delete envelope;
        }
    }
}

TEST(SegmentEnvelope, ListenerButtonsFollowTheSelectedShapeAndSetItAsOneUndoStep) {
    SegmentEnvelopeRig rig(2, true, segmentRecordWith(8, AM_SegmentShape::kTriangle, 1));
    // A press on the envelope away from handles and tools picks the magnified segment.
    rig.press({90, 50});
    rig.release({90, 50});
    ASSERT_EQ(rig.se->getSelectedSegment(), 8);
    // Button i stands for shape i and shows 1 only while the selected segment has that shape: 0 is
    // the saw, 1 the square and 2 the triangle.
    EXPECT_EQ(rig.buttonValue(0), 0);
    EXPECT_EQ(rig.buttonValue(2), 1);

    rig.button[1]->pressWith(1);
    EXPECT_EQ(rig.se->getRecord().shape[8], AM_SegmentShape::kSquare);
    EXPECT_EQ(rig.engineRecord().shape[8], AM_SegmentShape::kSquare);
    EXPECT_EQ(rig.buttonValue(1), 1);
    EXPECT_EQ(rig.buttonValue(2), 0);
    rig.viewMan->undo();
    EXPECT_EQ(rig.engineRecord().shape[8], AM_SegmentShape::kTriangle) << "one undo step";

    // Without a selected segment nothing changes.
    SegmentEnvelopeRig plain;
    // No press came before, so no segment is selected. The record stays as it was and the button
    // is set back to 0, or it would show a shape that nothing has.
    plain.button[2]->pressWith(1);
    EXPECT_EQ(plain.engineRecord().shape[0], AM_SegmentShape::kSaw);
    EXPECT_EQ(plain.buttonValue(2), 0) << "told back";
}

TEST(SegmentEnvelope, RecordsFromOutsideAreCheckedBeforeTheyAreDrawn) {
    SegmentEnvelopeRecord hostile = AM_SegmentShape::makeDefault();
    // Shape 1000 is held to 2, the last shape, and the huge ratchet to 4. A ratchet that is no
    // number becomes 1 and an infinite curve 0. The bad start level and the active flag are only
    // put through the drawing.
    hostile.shape[0] = 1000;
    hostile.ratchet[0] = 1e30f;
    hostile.ratchet[4] = std::numeric_limits<float>::quiet_NaN();
    hostile.curve[8] = std::numeric_limits<float>::infinity();
    hostile.startLevel[12] = std::numeric_limits<float>::quiet_NaN();
    hostile.active[3] = -7;
    SegmentEnvelopeRig rig;
    rig.bridge.view_setParameter(rig.bridge.findParameter("Seg", "Rec")->ParamID,
                                 reinterpret_cast<const float*>(&hostile));
    EXPECT_EQ(rig.se->getRecord().shape[0], 2);
    EXPECT_EQ(rig.se->getRecord().ratchet[0], 4);
    EXPECT_EQ(rig.se->getRecord().ratchet[4], 1);
    EXPECT_EQ(rig.se->getRecord().curve[8], 0);
    AM_AGG_Context context(400, 200);
    rig.se->draw(&context);
    // The number of pieces drawn depends on the ratchet, so a bound on the path shows that 1e30
    // never reached the drawing.
    EXPECT_LE(rig.se->paintedPath(0).size(), static_cast<std::size_t>(AM_SegmentShape::kMaxPieces) * 2);
}

// A preset load replaces the engine's record: the envelope and its magnifier show it at the next tick.
TEST(SegmentEnvelope, APresetLoadShowsTheEnginesNewRecord) {
    SegmentEnvelopeRig rig(2, true);
    const int32_t id = rig.bridge.findParameter("Seg", "Rec")->ParamID;
    const SegmentEnvelopeRecord stored = segmentRecordWith(4, 2, 2.5f);
    rig.engine.setParameterValueComplex(id, &stored, sizeof stored);
    // Saved while the engine holds the changed step, before the default record replaces it.
    const std::string preset = rig.engine.copyStateInfo(0, nullptr);
    ASSERT_FALSE(preset.empty());
    const SegmentEnvelopeRecord fresh = AM_SegmentShape::makeDefault();
    rig.engine.setParameterValueComplex(id, &fresh, sizeof fresh);
    rig.viewMan->timerTick();
    // Confirms that the editor has left the stored shape, so that the 2 seen later must come from
    // the preset.
    ASSERT_EQ(rig.se->getRecord().shape[4], 0);

    rig.engine.setStateInfo(preset.data(), static_cast<int32_t>(preset.size()), 0);
    rig.viewMan->timerTick();
    EXPECT_TRUE(rig.engineMatches());
    EXPECT_EQ(rig.se->getRecord().shape[4], 2);
    // 2.5 has an exact float value, so the comparison can be exact.
    EXPECT_EQ(rig.se->getRecord().ratchet[4], 2.5f);
    ASSERT_NE(rig.mag, nullptr);
    EXPECT_EQ(rig.mag->getRecord().shape[4], 2) << "the magnifier shows its envelope's record";
}
