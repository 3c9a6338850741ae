// The multi-point editor over a real engine: the records it takes and sends, the morph position and the
// mode, point drags, drawing samples, and the menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/WaveRigs.h"

namespace {

// Each modifier is a bit of its own, so that Alt and the right button can be passed together.
constexpr uint32_t kMpShift = 1;
constexpr uint32_t kMpRight = 2;
constexpr uint32_t kMpCtrl = 4;
constexpr uint32_t kMpAlt = 8;

// A record whose 16 waves have `points` points at x = j / points, all at level 0.
MultiPointCurve evenPoints(int32_t points) {
    MultiPointCurve curve = AM_MultiPoint::makeDefaultCurve();
    curve.numPoints = points;
    for (int32_t w = 0; w < 16; ++w)
        for (int32_t j = 0; j < 32; ++j) {
            // Slots past the count get x 0, inside the valid range, so the record passes through
            // the editor unchanged.
            curve.x[w][j] = j < points ? static_cast<float>(j) / static_cast<float>(points) : 0;
            curve.y[w][j] = 0;
        }
    return curve;
}

} // namespace

TEST(MultipointEditor, TakesTheEngineRecordsAndSendsThemBackByteForByte) {
    MultiPointCurve initial = evenPoints(9);
    initial.y[3][4] = 0.625f;
    // Two values in different waves and fields stand out from an otherwise flat record, so a
    // mix-up of waves or fields would show.
    initial.shapeOut[11][2] = -0.5f;
    MultiPointRig rig(false, initial);
    EXPECT_EQ(std::memcmp(&rig.mp->getCurve(), &initial, sizeof initial), 0);
    MultiPointWaves waves{};
    waves.values[7][3] = -0.25f;
    rig.setWaves(waves);
    EXPECT_EQ(std::memcmp(&rig.mp->getWaves(), &waves, sizeof waves), 0);
    // An edit that changes nothing sends the records back unchanged.
    rig.mp->copyWave(4, 4);
    // Mode 2 is the drawn mode, so the second copy works on the samples instead of the points.
    rig.set("Mode", 2);
    rig.mp->copyWave(4, 4);
    EXPECT_TRUE(rig.engineMatches());
    EXPECT_EQ(std::memcmp(&rig.engineCurve(), &initial, sizeof initial), 0);
    // A hostile count is held within the slots.
    MultiPointCurve hostile = initial;
    hostile.numPoints = 1000;
    rig.setCurve(hostile);
    EXPECT_EQ(rig.mp->getCurve().numPoints, 32);
}

TEST(MultipointEditor, SelectAndModeValuesAreHeldToTheirRanges) {
    MultiPointRig rig;
    // The position is held to 0 to 15 first, and the wave is then the nearest whole number, halves
    // going up: 2.4 gives wave 2 and 2.5 gives wave 3. The morph keeps the fraction, and NaN
    // counts as 0.
    const struct {
        float value;
        int32_t wave;
        float morph;
    } selects[] = {{15.6f, 15, 15}, {2.4f, 2, 2.4f}, {2.5f, 3, 2.5f},
                   {99, 15, 15},    {-7, 0, 0},      {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    for (const auto& s : selects) {
        // The parameter does not start at 0, so the wave position is added to its minimum.
        rig.set("Select", kMpSelectMinimum + s.value);
        EXPECT_EQ(rig.mp->getCurrentWave(), s.wave) << s.value;
        EXPECT_NEAR(rig.mp->getMorph(), s.morph, 1e-4f) << s.value;
    }
    // This is not a plain clamp: 3 still means mode 2, while 4 falls back to 0. The value is
    // rounded, so 0.95 counts as 1.
    const struct {
        float value;
        int32_t mode;
    } modes[] = {{1, 1}, {2, 2}, {3, 2}, {4, 0}, {0, 0}, {0.95f, 1}};
    for (const auto& m : modes) {
        rig.set("Mode", m.value);
        EXPECT_EQ(rig.mp->getMode(), m.mode) << m.value;
    }
}

TEST(MultipointEditor, PointDragsReorderPassedNeighboursAndKeepPointZeroOnItsVertical) {
    MultiPointRig rig(false, evenPoints(4));
    // Point 1 (x 0.25) dragged to x 0.6 passes point 2 (x 0.5): it becomes point 2 and stays selected.
    rig.dragFromTo(MultiPointRig::at(0.25f, 0), MultiPointRig::at(0.6f, -0.5f));
    // This refers to the editor's live record and is not a copy, so the checks after the later
    // drags see their results.
    const MultiPointCurve& curve = rig.mp->getCurve();
    EXPECT_NEAR(curve.x[0][1], 0.5f, 1e-6f);
    EXPECT_NEAR(curve.x[0][2], 0.6f, 1e-5f);
    EXPECT_NEAR(curve.y[0][2], -0.5f, 1e-5f);
    EXPECT_TRUE(rig.mp->isPointSelected(2));
    // The selection has to follow the point from slot 1 to slot 2 without leaving a second mark
    // behind.
    EXPECT_EQ(rig.mp->getNumSelected(), 1);
    EXPECT_TRUE(rig.engineMatches());
    // Point 0 moves only up and down.
    rig.dragFromTo(MultiPointRig::at(0, 0), MultiPointRig::at(0.3f, 0.5f));
    EXPECT_EQ(curve.x[0][0], 0);
    EXPECT_NEAR(curve.y[0][0], 0.5f, 1e-5f);
    // A drag beyond the area holds the point at its edge.
    rig.dragFromTo(MultiPointRig::at(0.75f, 0), {400, 300});
    // The pointer ends below and to the right of the area. Stored point levels grow downwards, so
    // the lower edge is +1, and the last point may go as far as x = 1.
    EXPECT_EQ(curve.x[0][3], 1);
    EXPECT_EQ(curve.y[0][3], 1);
    // Ctrl drags change the shape coming in.
    const AM_Point second = MultiPointRig::at(0.5f, 0);
    rig.press(second, kMpCtrl);
    // 20 pixels up change the shape by -0.2, which is 0.01 per pixel. Slot 1 is at x 0.5 here
    // because the first drag changed the order.
    rig.drag({second.x, second.y - 20});
    rig.release({second.x, second.y - 20});
    EXPECT_NEAR(curve.shapeIn[0][1], -0.2f, 1e-5f);
    EXPECT_EQ(curve.shapeOut[0][1], 0);
}

TEST(MultipointEditor, TheEndPointStandsForPointZero) {
    MultiPointRig rig(false, evenPoints(32));
    // Index 32 is one past the last slot of a full wave. The closing dot has a position and can be
    // hit, but it has no slot of its own, so code that takes a hit index must map it to point 0
    // before using it.
    const AM_Point end = rig.mp->dotPosition(32);
    EXPECT_EQ(rig.mp->hitTest(end), 32);
    rig.press(end);
    rig.release(end);
    EXPECT_TRUE(rig.mp->isPointSelected(0));
    // Alt with the right button on it removes nothing.
    rig.press(end, kMpRight | kMpAlt);
    // The count is far above the minimum of 4, so it is the dot itself that prevents the removal
    // here.
    EXPECT_EQ(rig.mp->getCurve().numPoints, 32);
    EXPECT_FALSE(rig.menuHas("remove point"));
    // A rubber band over it selects point 0.
    rig.press({kMpX0 + kMpWidth - 12, 5 + kMpY0});
    // The band is pulled 4 pixels past the right edge and just below the middle line, where the
    // dots of level 0 lie. It takes in the closing dot and the dot of point 31 next to it.
    rig.drag({kMpX0 + kMpWidth + 4, kMpY0 + kMpHeight / 2 + 4});
    EXPECT_TRUE(rig.mp->isRubberBandActive());
    rig.release({kMpX0 + kMpWidth + 4, kMpY0 + kMpHeight / 2 + 4});
    EXPECT_FALSE(rig.mp->isRubberBandActive());
    EXPECT_TRUE(rig.mp->isPointSelected(0));
    EXPECT_TRUE(rig.mp->isPointSelected(31));
    // Two and not three: the closing dot counts as point 0 and adds no entry of its own.
    EXPECT_EQ(rig.mp->getNumSelected(), 2);
}

TEST(MultipointEditor, AltWithTheRightButtonInsertsAndRemovesWithinTheirLimits) {
    MultiPointRig rig(false, evenPoints(4));
    rig.press(MultiPointRig::at(0.6f, -0.5f), kMpRight | kMpAlt);
    EXPECT_EQ(rig.mp->getCurve().numPoints, 5);
    // The points lie at 0, 0.25, 0.5 and 0.75, so 0.6 goes in at index 3 and the last one moves up
    // to 4.
    EXPECT_NEAR(rig.mp->getCurve().x[0][3], 0.6f, 1e-5f);
    EXPECT_TRUE(rig.mp->isPointSelected(3));
    EXPECT_TRUE(rig.engineMatches());
    // The same buttons remove when a dot is under the pointer and insert when there is none. Here
    // point 2 is hit, and the new point at 0.6 drops back into slot 2.
    rig.press(MultiPointRig::at(0.5f, 0), kMpRight | kMpAlt);
    EXPECT_EQ(rig.mp->getCurve().numPoints, 4);
    EXPECT_NEAR(rig.mp->getCurve().x[0][2], 0.6f, 1e-5f);
    // At 4 points removal is refused and the menu opens instead.
    rig.press(MultiPointRig::at(0.25f, 0), kMpRight | kMpAlt);
    EXPECT_EQ(rig.mp->getCurve().numPoints, 4);
    EXPECT_FALSE(rig.menuHas("remove point"));
    EXPECT_TRUE(rig.menuHas("distribute all"));

    MultiPointRig full(false, evenPoints(32));
    // Level -0.8 is well away from the dots at level 0, so this press asks for an insertion. With
    // 32 points it falls through to the menu, which does not offer one either.
    full.press(MultiPointRig::at(0.51f, -0.8f), kMpRight | kMpAlt);
    EXPECT_EQ(full.mp->getCurve().numPoints, 32);
    EXPECT_FALSE(full.menuHas("insert point"));
    EXPECT_TRUE(full.menuHas("all linear"));
}

TEST(MultipointEditor, FreehandDrawingFillsTheSamplesAFastStrokeSkips) {
    MultiPointRig rig;
    rig.set("Mode", 2);
    // The middle of sample k's column. Aiming at a column's edge could round into the neighbouring
    // sample.
    const auto sampleX = [](int32_t k) { return kMpX0 + (static_cast<float>(k) + 0.5f) * kMpWidth / 128; };
    // Drawn samples grow upwards, unlike the stored point levels, so the upper quarter line is
    // +0.5.
    const float top = kMpY0 + kMpHeight / 4;        // level +0.5
    const float bottom = kMpY0 + kMpHeight * 3 / 4; // level -0.5
    rig.press({sampleX(10), top});
    // One event jumps over 19 samples. They are filled along the line between the two pointer
    // positions: sample 20 lies halfway and gets 0.5 - 10 / 20 = 0.
    rig.drag({sampleX(30), bottom});
    rig.release({sampleX(30), bottom});
    const float* samples = rig.mp->getWaves().values[0];
    for (int32_t k = 10; k <= 30; ++k)
        EXPECT_NEAR(samples[k], 0.5f - static_cast<float>(k - 10) / 20, 1e-5f) << k;
    EXPECT_EQ(samples[31], 0);
    EXPECT_TRUE(rig.engineMatches());
    // With Ctrl every stroke starts from the press sample.
    rig.set("Select", kMpSelectMinimum + 1);
    // The stroke goes to wave 1, which is still empty. Ctrl is given with the press alone and has
    // to hold for the drags after it.
    rig.press({sampleX(40), top}, kMpCtrl);
    rig.drag({sampleX(60), top});
    rig.drag({sampleX(50), bottom});
    rig.release({sampleX(50), bottom});
    // Points into the editor's own samples, so it shows the erasing further down as well.
    const float* drawn = rig.mp->getWaves().values[1];
    for (int32_t k = 40; k <= 50; ++k)
        EXPECT_NEAR(drawn[k], 0.5f - static_cast<float>(k - 40) / 10, 1e-5f) << k;
    // The first drag set 40 to 60 to 0.5. The second draws a new line from sample 40 to 50 and
    // leaves 51 to 60 as the first one made them.
    for (int32_t k = 51; k <= 60; ++k)
        EXPECT_NEAR(drawn[k], 0.5f, 1e-5f) << k;
    // Alt erases.
    rig.dragFromTo({sampleX(45), top}, {sampleX(55), top}, kMpAlt);
    for (int32_t k = 45; k <= 55; ++k)
        EXPECT_EQ(drawn[k], 0) << k;
}

TEST(MultipointEditor, TheMenusOfferWhatAppliesAndTheirCommandsEditTheCurrentWave) {
    // The clipboard is static and outlives a rig, so a wave set copied by an earlier test would
    // make the paste entry appear too soon.
    AM_View_Multipoint::clearClipboard();
    MultiPointRig rig(false, evenPoints(5));
    rig.press(MultiPointRig::at(0.9f, 0.9f), kMpRight);
    EXPECT_EQ(rig.menuTexts().front(), "insert point");
    EXPECT_FALSE(rig.menuHas("paste waveset"));
    // The set is copied while its points are still at level 0. The paste at the end depends on
    // that moment.
    EXPECT_TRUE(rig.choose(rig.mp, "copy waveset"));
    EXPECT_TRUE(AM_View_Multipoint::isClipboardFilled());
    rig.press(MultiPointRig::at(0.2f, 0), kMpRight);
    EXPECT_TRUE(rig.menuHas("remove point"));
    EXPECT_TRUE(rig.menuHas("paste waveset"));

    // Three selected points: the middle one goes onto the line between the outer two.
    rig.dragFromTo(MultiPointRig::at(0.2f, 0), MultiPointRig::at(0.2f, -0.4f));
    rig.dragFromTo(MultiPointRig::at(0.6f, 0), MultiPointRig::at(0.6f, 0.8f));
    // The drag before has left point 3 as the one selected point. Shift adds points 1 and 2 to it
    // instead of replacing it, and the right press on an empty place below keeps the three.
    rig.press(MultiPointRig::at(0.2f, -0.4f), kMpShift);
    rig.press(MultiPointRig::at(0.4f, 0), kMpShift);
    EXPECT_EQ(rig.mp->getNumSelected(), 3);
    rig.press(MultiPointRig::at(0.9f, 0.9f), kMpRight);
    EXPECT_TRUE(rig.menuHas("line up selected"));
    EXPECT_TRUE(rig.menuHas("smooth selected"));
    EXPECT_TRUE(rig.choose(rig.mp, "line up selected"));
    // The line runs from -0.4 at x 0.2 to 0.8 at x 0.6. Point 2 at x 0.4 is halfway, so it gets
    // -0.4 + 1.2 / 2 = 0.2.
    EXPECT_NEAR(rig.mp->getCurve().y[0][2], 0.2f, 1e-5f);
    EXPECT_TRUE(rig.engineMatches());
    EXPECT_TRUE(rig.choose(rig.mp, "smooth selected"));
    // Smoothing sets the shape to 1/3, the value at which a segment takes the Catmull-Rom slopes.
    // Point 4 is not selected and keeps its 0.
    EXPECT_FLOAT_EQ(rig.mp->getCurve().shapeIn[0][2], 1.0f / 3);
    EXPECT_EQ(rig.mp->getCurve().shapeIn[0][4], 0);

    // Paste brings back the copied set, both records sent.
    EXPECT_TRUE(rig.choose(rig.mp, "paste waveset"));
    EXPECT_EQ(rig.mp->getCurve().y[0][1], 0);
    // Pasting also drops the selection, whose marks belonged to the points of the replaced set.
    EXPECT_EQ(rig.mp->getNumSelected(), 0);
    EXPECT_TRUE(rig.engineMatches());
}

TEST(MultipointEditor, TheDrawnWaveMenuBlursSharpensAndMaximizes) {
    MultiPointRig rig;
    rig.set("Mode", 2);
    MultiPointWaves waves{};
    float* samples = waves.values[0];
    samples[10] = 0.8f;
    samples[11] = -0.4f;
    // Sample 127 is the neighbour of sample 0, so a filter that stopped at the ends would miss
    // part of its effect.
    samples[127] = 0.2f;
    // Each kernel twice, wrapping around, then scaled back to the former peak of 0.8.
    const struct {
        // Blurring twice turns the 0.8 at sample 10 into 0.2, the largest magnitude left, so the
        // result is scaled by 4: sample 10 is back at 0.8 and sample 9 goes from 0.175 to 0.7.
        const char* command;
        float side;
        float centre;
    } filters[] = {{"blur", 0.25f, 0.5f}, {"sharpen", -0.1f, 0.8f}};
    for (const auto& f : filters) {
        // The set is loaded afresh for each command, so sharpening does not start from the blurred
        // wave.
        rig.setWaves(waves);
        rig.press({kMpX0 + 10, kMpY0 + 10}, kMpRight);
        ASSERT_TRUE(rig.choose(rig.mp, f.command)) << f.command;
        float once[128];
        float twice[128];
        float rawPeak = 0;
        // Adding 127 instead of subtracting 1 keeps the index from going negative at k = 0. The
        // second pass reads the finished first pass, not values that are half replaced.
        for (int32_t k = 0; k < 128; ++k)
            once[k] =
                f.side * samples[(k + 127) % 128] + f.centre * samples[k] + f.side * samples[(k + 1) % 128];
        for (int32_t k = 0; k < 128; ++k) {
            twice[k] = f.side * once[(k + 127) % 128] + f.centre * once[k] + f.side * once[(k + 1) % 128];
            rawPeak = std::max(rawPeak, std::fabs(twice[k]));
        }
        const float* out = rig.mp->getWaves().values[0];
        // These samples cover the surroundings of the two spikes and the seam between 127 and 0.
        for (const int32_t k : {0, 8, 9, 10, 11, 12, 13, 126, 127})
            EXPECT_NEAR(out[k], twice[k] * 0.8f / rawPeak, 1e-6f) << f.command << " " << k;
        EXPECT_TRUE(rig.engineMatches());
    }
    // Maximize: lo -0.4, hi 0.8, so s becomes (s - 0.2) * 2 / 1.2.
    rig.setWaves(waves);
    rig.press({kMpX0 + 10, kMpY0 + 10}, kMpRight);
    ASSERT_TRUE(rig.choose(rig.mp, "maximize"));
    const float* out = rig.mp->getWaves().values[0];
    EXPECT_NEAR(out[10], 1, 1e-6f);
    EXPECT_NEAR(out[11], -1, 1e-6f);
    // Maximizing shifts as well as scales, so a silent sample does not stay at 0: (0 - 0.2) * 2 /
    // 1.2 = -1/3. Sample 127 is exactly in the middle between lowest and highest and becomes 0.
    EXPECT_NEAR(out[0], -1.0f / 3, 1e-6f);
    EXPECT_NEAR(out[127], 0, 1e-6f);
}

TEST(MultipointEditor, AnEditAreaOfNoSizeDrawsNothingAndIgnoresPresses) {
    MultiPointRig rig;
    // At this size the editor's margins leave no area, and turning a pointer position into x or
    // level would divide by nothing useful.
    rig.mp->setSize(8, 40);
    ASSERT_FALSE(rig.mp->hasArea());
    const MultiPointCurve before = rig.mp->getCurve();
    // Right with Alt would insert or remove a point in a normal area, so both this press and the
    // plain one must be turned down before they reach the record.
    EXPECT_FALSE(rig.mp->mouseDown({22, 30}, kMpRight | kMpAlt));
    EXPECT_FALSE(rig.mp->mouseDown({22, 30}, 0));
    EXPECT_EQ(std::memcmp(&before, &rig.mp->getCurve(), sizeof before), 0);
    // With a background to paint, nothing is painted all the same.
    AM_Colour background{nullptr, "background", 0xFF0000FFu};
    rig.mp->setColour(&background, 0);
    AM_AGG_Context context(64, 64);
    const AM_Rect all{0, 0, 64, 64};
    // The canvas colour differs from the background colour given to the editor, so even one
    // painted pixel changes the bytes.
    context.setPaintColourRGBA(0x336699FFu);
    context.fillRect(&all);
    // A copy of the 64 by 64 pixels at 4 bytes each. Keeping just the pointer would compare the
    // canvas with itself.
    const std::vector<uint8_t> painted(context.getPixels(), context.getPixels() + 64 * 64 * 4);
    rig.mp->draw(&context);
    EXPECT_EQ(std::memcmp(painted.data(), context.getPixels(), painted.size()), 0);
}
