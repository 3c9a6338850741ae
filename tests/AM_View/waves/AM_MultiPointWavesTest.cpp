/*
 * Checks the free functions that read, render and edit a set of 16 waves, on plain records with no
 * control or engine behind them. One record holds 32 point slots per wave under a single point
 * count shared by the set, the other 128 drawn samples per wave, and a mode argument picks which
 * of them a call works on. distinctWaves supplies curves whose waves differ, so that an edit
 * landing on the wrong wave shows. The tests go from the byte layout and the limits on incoming
 * records, through segments, to edits and previews.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "AM_View/waves/AM_MultiPointWaves.h"

namespace {

// A wave set whose waves differ: wave w has its level scaled by (w + 1) / 16 and its points spread.
MultiPointCurve distinctWaves(int32_t points, float shape = 0) {
    MultiPointCurve curve = AM_MultiPoint::makeDefaultCurve();
    curve.numPoints = points;
    for (int32_t w = 0; w < MultiPointCurve::kWaves; ++w)
        for (int32_t j = 0; j < MultiPointCurve::kSlots; ++j) {
            // With 8 points x runs 0, 0.125 ... 0.875, so the last point stays short of 1. Slots
            // past the count are parked at 0.5, a valid x that a range check leaves alone.
            curve.x[w][j] = j < points ? static_cast<float>(j) / static_cast<float>(points) : 0.5f;
            // The sine times at most 16 / 16 keeps each level within -1 to 1. The byte comparisons
            // below depend on that, since a level outside the range would be changed when the
            // record is read.
            curve.y[w][j] = std::sin(static_cast<float>(j * 3 + w)) * static_cast<float>(w + 1) / 16;
            curve.shapeIn[w][j] = shape;
            curve.shapeOut[w][j] = shape;
        }
    return curve;
}

// The textbook cubic Hermite segment through y0, y1 with slopes m0, m1.
float naiveHermite(float y0, float y1, float m0, float m1, float t) {
    // The slopes are per whole segment and not per unit of x: a straight line from 0.6 to -0.4 has
    // m0 = m1 = -1 however far apart its points lie. At t = 0 the sum is y0, at t = 1 it is y1.
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * m1;
}

} // namespace

// Each field takes 16 * 32 * 4 = 2048 bytes, which puts the point count at 8192. Level 5 of wave 3
// lies at 2048 + (3 * 32 + 5) * 4 = 2452. Reordering or resizing a field breaks any block stored
// in this layout.
TEST(MultiPointWaveSet, ElementsLieWaveMajorAtTheirFieldsOffsetsAndTheReaderKeepsAValidRecordByteForByte) {
    MultiPointCurve curve = distinctWaves(7, 0.25f);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&curve);
    const struct {
        std::size_t offset;
        const float (*field)[32];
    } fields[] = {{0, curve.x}, {2048, curve.y}, {4096, curve.shapeIn}, {6144, curve.shapeOut}};
    for (const auto& f : fields)
        for (const auto& [w, j] : {std::pair{0, 0}, std::pair{3, 5}, std::pair{15, 31}}) {
            float stored = 0;
            std::memcpy(&stored, bytes + f.offset + static_cast<std::size_t>(w * 32 + j) * 4, 4);
            EXPECT_EQ(stored, f.field[w][j]) << f.offset << " " << w << " " << j;
        }
    int32_t count = 0;
    std::memcpy(&count, bytes + 8192, 4);
    EXPECT_EQ(count, 7);

    MultiPointCurve taken = AM_MultiPoint::makeDefaultCurve();
    AM_MultiPoint::takeCurve(taken, &curve, sizeof curve);
    // The comparison covers the 25 slots past the 7 points too, so the reader may not tidy up
    // unused slots.
    EXPECT_EQ(std::memcmp(&taken, &curve, sizeof curve), 0);
    MultiPointWaves waves{};
    waves.values[9][100] = -0.75f;
    MultiPointWaves takenWaves{};
    // A block longer than the record (a parameter that declares more) gives only the record's bytes.
    std::vector<unsigned char> longer(sizeof waves + 64, 0x7F);
    // The 64 bytes behind the record keep the value 0x7F. A reader that trusted the given size
    // would write past takenWaves.
    std::memcpy(longer.data(), &waves, sizeof waves);
    AM_MultiPoint::takeWaves(takenWaves, longer.data(), longer.size());
    EXPECT_EQ(std::memcmp(&takenWaves, &waves, sizeof waves), 0);
}

TEST(MultiPointWaveSet, HostileRecordsAreHeldWithinTheSlotsAndTheirRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        int32_t numPoints;
        // The count is held to 4 to 32, so both 0 and -5 become 4 and 1 << 30 becomes 32.
        int32_t expected;
    } counts[] = {{0, 4}, {-5, 4}, {3, 4}, {33, 32}, {1 << 30, 32}, {17, 17}};
    for (const auto& c : counts) {
        MultiPointCurve curve = distinctWaves(8);
        curve.numPoints = c.numPoints;
        // The four damaged slots have indices below 4, so they belong to real points whatever the
        // count is held to. Values that are not finite become 0, while finite ones go to the
        // nearest limit: shape 7 and x 3 both end at 1.
        curve.x[2][3] = nan;
        curve.y[4][1] = -inf;
        curve.shapeIn[5][2] = 7;
        curve.x[6][2] = 3;
        MultiPointCurve taken = AM_MultiPoint::makeDefaultCurve();
        AM_MultiPoint::takeCurve(taken, &curve, sizeof curve);
        EXPECT_EQ(taken.numPoints, c.expected);
        EXPECT_EQ(taken.x[2][3], 0);
        EXPECT_EQ(taken.y[4][1], 0);
        EXPECT_EQ(taken.shapeIn[5][2], 1);
        EXPECT_EQ(taken.x[6][2], 1);
    }
    // A short block changes only what it holds.
    MultiPointCurve curve = AM_MultiPoint::makeDefaultCurve();
    // Eight bytes reach just x[0][0] and x[0][1]. The level and the count checked below are still
    // those of the default curve.
    const float first[2] = {0.25f, 0.5f};
    AM_MultiPoint::takeCurve(curve, first, sizeof first);
    EXPECT_EQ(curve.x[0][1], 0.5f);
    EXPECT_EQ(curve.y[0][1], 0.5f);
    EXPECT_EQ(curve.numPoints, 4);
    // Out-of-order points render without leaving the buffer.
    MultiPointCurve shuffled = distinctWaves(32);
    // x falls from 1 to 0, so each point lies left of the one before it. The renderer must not
    // divide by such a width blindly or index outside the output.
    for (int32_t j = 0; j < 32; ++j)
        shuffled.x[0][j] = static_cast<float>(31 - j) / 31;
    float out[AM_MultiPoint::kPreviewSize];
    AM_MultiPoint::renderWave(shuffled, MultiPointWaves{}, 0, 0, out);
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));
}

// The expected slopes fit one rule, with d = y1 - y0 and shape s: m0 = d - 1.5 * s * (yp - 2 * y0
// + y1) and m1 = d + 1.5 * s * (yn - 2 * y1 + y0). Here yp is the level before the segment and yn
// the one after it. For "peaks", s = -1 gives m0 = -1 + 1.5 * -1.8 = -3.7.
TEST(MultiPointWaveSet, SegmentsFollowTheHermiteCurveOfTheirShapes) {
    MultiPointCurve curve = AM_MultiPoint::makeDefaultCurve();
    const float ys[] = {-0.2f, 0.6f, -0.4f, 0.3f};
    for (int32_t j = 0; j < 4; ++j)
        curve.y[0][j] = ys[j];
    const struct {
        const char* name;
        float shape;
        int32_t mode;
        int32_t segment;
        float y0, y1, m0, m1;
    } cases[] = {
        // Shape 0 at both ends: the straight line.
        {"linear", 0, 0, 1, 0.6f, -0.4f, -1.0f, -1.0f},
        // 1/3: the Catmull-Rom slopes (y1 - yp) / 2 and (yn - y0) / 2.
        {"smooth", 1.0f / 3, 0, 1, 0.6f, -0.4f, (-0.4f + 0.2f) / 2, (0.3f - 0.6f) / 2},
        // The last segment ends on point 0's level, the point after it being point 1.
        {"smooth last", 1.0f / 3, 0, 3, 0.3f, -0.2f, (-0.2f + 0.4f) / 2, (0.6f - 0.3f) / 2},
        // Segment 0 of the cyclic wave leans on the last point.
        {"smooth first", 1.0f / 3, 0, 0, -0.2f, 0.6f, (0.6f - 0.3f) / 2, (-0.4f + 0.2f) / 2},
        // The open wave ends at +1, and its point before point 0 is point 0 itself.
        {"open last", 1.0f / 3, 1, 3, 0.3f, 1.0f, (1.0f + 0.4f) / 2, (1.0f - 0.3f) / 2},
        {"open first", 1.0f / 3, 1, 0, -0.2f, 0.6f, (0.6f + 0.2f) / 2, (-0.4f + 0.2f) / 2},
        {"peaks", -1, 0, 1, 0.6f, -0.4f, -1.0f + 1.5f * (-0.2f - 1.2f - 0.4f),
         -1.0f - 1.5f * (0.3f + 0.8f + 0.6f)},
    };
    for (const auto& c : cases) {
        for (int32_t j = 0; j < 4; ++j) {
            // Both shapes of the four points get the same value, so the neighbours' shapes cannot
            // disturb the segment under test.
            curve.shapeIn[0][j] = c.shape;
            curve.shapeOut[0][j] = c.shape;
        }
        const AM_MultiPoint::Segment s = AM_MultiPoint::curveSegment(curve, 0, c.segment, c.mode, 0);
        // 0.125 is exact in binary, so the loop takes nine values and does reach t = 1, the end of
        // the segment.
        for (float t = 0; t <= 1.0f; t += 0.125f)
            EXPECT_NEAR(AM_MultiPoint::segmentLevel(s, t), naiveHermite(c.y0, c.y1, c.m0, c.m1, t), 1e-5f)
                << c.name << " t " << t;
    }
    // Levels 0 with shapes 0: flat, drawn and rendered.
    MultiPointCurve flat = AM_MultiPoint::makeDefaultCurve();
    // With zero levels each term of the segment is a product with 0, which is why the checks can
    // ask for exactly 0 without a tolerance.
    for (float& y : flat.y[2])
        y = 0;
    for (int32_t i = 0; i < 4; ++i)
        for (float t = 0; t <= 1; t += 0.25f)
            EXPECT_EQ(AM_MultiPoint::segmentLevel(AM_MultiPoint::curveSegment(flat, 2, i, 0, 0), t), 0);
    float out[AM_MultiPoint::kPreviewSize];
    AM_MultiPoint::renderWave(flat, MultiPointWaves{}, 2, 0, out);
    for (float v : out)
        EXPECT_EQ(v, 0);
}

TEST(MultiPointWaveSet, InsertionPlacesThePointInOrderAndKeepsTheOtherWavesCurves) {
    // The points lie at j / 8. A new point goes behind one with the same x, so 0.25 lands at index
    // 3 after point 2, and x 0 lands at 1, leaving point 0 first. Values outside the wave are
    // pulled just inside it, -2 to 0.001 and 1.5 to 0.999.
    const struct {
        float x;
        int32_t index;
        float storedX;
    } places[] = {{0, 1, 0}, {1.5f, 8, 0.999f}, {-2, 1, 0.001f}, {0.3f, 3, 0.3f}, {0.25f, 3, 0.25f}};
    for (const auto& p : places) {
        MultiPointCurve curve = distinctWaves(8);
        MultiPointCurve before = curve;
        int32_t selection[32] = {};
        // Old point 4 is marked. An insertion at index 4 or below pushes it to 5, while the one at
        // index 8 leaves it in place.
        selection[4] = 1;
        const int32_t k = AM_MultiPoint::insertPoint(curve, p.x, 0.4f, 5, 0, selection);
        EXPECT_EQ(k, p.index) << p.x;
        EXPECT_EQ(curve.numPoints, 9);
        EXPECT_FLOAT_EQ(curve.x[5][k], p.storedX);
        EXPECT_EQ(curve.y[5][k], 0.4f);
        // The selection moves with its point.
        EXPECT_EQ(selection[k <= 4 ? 5 : 4], 1) << p.x;
        for (int32_t w = 0; w < 16; ++w) {
            if (w == 5) continue;
            // The count is shared, so the other 15 waves gain a point as well. It must lie on
            // their existing line: their shapes are 0, and a straight segment split at its own
            // level keeps its course. Steps of 1/64 also hit the old points at multiples of 1/8.
            for (float x = 0; x < 1; x += 1.0f / 64)
                EXPECT_NEAR(AM_MultiPoint::curveLevel(curve, w, x, 0),
                            AM_MultiPoint::curveLevel(before, w, x, 0), 1e-6f)
                    << "wave " << w << " x " << x << " insert " << p.x;
        }
    }
    MultiPointCurve full = distinctWaves(32);
    const MultiPointCurve fullBefore = full;
    // With all 32 slots in use the answer is -1 and not an index, so callers must check it before
    // they use it. A null selection is accepted.
    EXPECT_EQ(AM_MultiPoint::insertPoint(full, 0.5f, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(std::memcmp(&full, &fullBefore, sizeof full), 0);
    MultiPointCurve few = distinctWaves(4);
    EXPECT_FALSE(AM_MultiPoint::removePoint(few, 2, 0, nullptr));
    EXPECT_EQ(few.numPoints, 4);
    MultiPointCurve five = distinctWaves(5);
    // Removing point 2 closes the gap, and the level of point 3 must then be found in slot 2, in
    // wave 7 as in the others.
    const float third = five.y[7][3];
    EXPECT_TRUE(AM_MultiPoint::removePoint(five, 2, 0, nullptr));
    EXPECT_EQ(five.numPoints, 4);
    EXPECT_EQ(five.y[7][2], third);
    // The previous removal brought the count down to 4, the least there may be, so a further one
    // is refused.
    EXPECT_FALSE(AM_MultiPoint::removePoint(five, 0, 0, nullptr));
}

TEST(MultiPointWaveSet, MorphMoveAndCopyRewriteTheRightWaves) {
    const MultiPointCurve original = distinctWaves(6, 0.2f);
    const MultiPointWaves noWaves{};
    // 128 bytes are the 32 slots of one wave in one field. Slots past the count are compared as
    // well.
    const auto same = [](const MultiPointCurve& a, const MultiPointCurve& b, int32_t wa, int32_t wb) {
        return std::memcmp(a.x[wa], b.x[wb], 128) == 0 && std::memcmp(a.y[wa], b.y[wb], 128) == 0 &&
               std::memcmp(a.shapeIn[wa], b.shapeIn[wb], 128) == 0 &&
               std::memcmp(a.shapeOut[wa], b.shapeOut[wb], 128) == 0;
    };
    // Neighbouring waves have nothing between them, equal ends span nothing, and -1 and 16 lie
    // outside the set. In each case the whole record must stay as it was.
    for (const auto& [a, b] : {std::pair{3, 4}, std::pair{5, 5}, std::pair{-1, 9}, std::pair{2, 16}}) {
        MultiPointCurve curve = original;
        MultiPointWaves waves = noWaves;
        AM_MultiPoint::morphWaves(curve, waves, a, b, 0);
        EXPECT_EQ(std::memcmp(&curve, &original, sizeof curve), 0) << a << " " << b;
    }
    MultiPointCurve morphed = original;
    MultiPointWaves waves = noWaves;
    // The ends come in descending order and must work all the same. Waves 3 to 8 become blends of
    // 2 and 9: wave 5 takes 3/7 of the way from wave 2 to wave 9, slot by slot.
    AM_MultiPoint::morphWaves(morphed, waves, 9, 2, 0);
    for (int32_t w = 0; w < 16; ++w) {
        if (w > 2 && w < 9) {
            const float f = static_cast<float>(w - 2) / 7;
            for (int32_t j = 0; j < 32; ++j)
                EXPECT_NEAR(morphed.y[w][j], original.y[2][j] + (original.y[9][j] - original.y[2][j]) * f,
                            1e-6f);
        } else {
            EXPECT_TRUE(same(morphed, original, w, w)) << w;
        }
    }
    MultiPointCurve moved = original;
    // A move is a rotation and not a swap: wave 0 goes to the end and waves 1 to 15 each step down
    // by one. The move back from 15 to 0 is its exact inverse, so the bytes must match the
    // original again.
    AM_MultiPoint::moveWave(moved, waves, 0, 15, 0);
    for (int32_t w = 0; w < 15; ++w)
        EXPECT_TRUE(same(moved, original, w, w + 1)) << w;
    EXPECT_TRUE(same(moved, original, 15, 0));
    AM_MultiPoint::moveWave(moved, waves, 15, 0, 0);
    EXPECT_EQ(std::memcmp(&moved, &original, sizeof moved), 0);

    MultiPointWaves drawn{};
    for (int32_t k = 0; k < 128; ++k)
        drawn.values[12][k] = static_cast<float>(k) / 128;
    MultiPointCurve untouched = original;
    // In the drawn mode the copy goes through the sample record and leaves the point record alone,
    // as the second comparison confirms.
    AM_MultiPoint::copyWave(untouched, drawn, 12, 4, AM_MultiPoint::kModeDrawn);
    EXPECT_EQ(std::memcmp(drawn.values[4], drawn.values[12], sizeof drawn.values[4]), 0);
    EXPECT_EQ(std::memcmp(&untouched, &original, sizeof untouched), 0);
}

TEST(MultiPointWaveSet, APreviewReducesEachBinToItsLargestMagnitude) {
    // +0.7 in the first half and -0.3 in the second, positive up: stored levels -0.7 and +0.3.
    MultiPointCurve curve = AM_MultiPoint::makeDefaultCurve();
    // The pairs at 0.499 and 0.5 make a step only 0.001 wide at the middle, which is also the
    // border between bins 9 and 10 of 20. No bin therefore mixes the two levels noticeably.
    const float xs[] = {0, 0.499f, 0.5f, 0.999f};
    const float ys[] = {-0.7f, -0.7f, 0.3f, 0.3f};
    for (int32_t j = 0; j < 4; ++j) {
        curve.x[6][j] = xs[j];
        curve.y[6][j] = ys[j];
    }
    float preview[AM_MultiPoint::kPreviewSize];
    // The preview turns the stored sign round and keeps the sign of the value it picks, so the
    // second half reads -0.3 and not 0.3.
    AM_MultiPoint::wavePreview(curve, MultiPointWaves{}, 6, 0, 20, preview);
    for (int32_t j = 0; j < 20; ++j)
        EXPECT_NEAR(preview[j], j < 10 ? 0.7f : -0.3f, 1e-6f) << j;
    // The drawn mode reads samples at k * 127 / 256.
    MultiPointWaves waves{};
    // Neighbouring samples alternate, so a read that is off by one sample gives the wrong value.
    for (int32_t k = 0; k < 128; ++k)
        waves.values[1][k] = k % 2 == 0 ? 0.25f : -0.5f;
    float rendered[AM_MultiPoint::kPreviewSize];
    AM_MultiPoint::renderWave(curve, waves, 1, AM_MultiPoint::kModeDrawn, rendered);
    // The integer division rounds down: k = 17 gives 2159 / 256 = 8, and k = 255 gives 126, so
    // sample 127 is not reached. Unlike the preview, rendering keeps the stored sign.
    for (int32_t k = 0; k < 256; k += 17)
        EXPECT_EQ(rendered[k], waves.values[1][k * 127 / 256]);
}
