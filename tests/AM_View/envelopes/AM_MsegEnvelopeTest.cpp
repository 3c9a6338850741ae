// The multi-stage envelope record: the segment curve's construction, inserting and removing points with the
// loop, the whole-envelope operations, the settings word, and records from outside checked on arrival.
#include "AM_View/envelopes/AM_MsegEnvelope.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A record of `n` segments with point k at time k and level k / n, loop from `loopStart` to `loopEnd`.
MsegEnvelope msegRamp(int32_t n, int32_t loopStart, int32_t loopEnd) {
    // Starting from the default fills the points beyond n as well, which the byte comparisons
    // below depend on.
    MsegEnvelope envelope = AM_Mseg::makeDefault();
    envelope.numSegments = n;
    envelope.loopStart = loopStart;
    envelope.loopEnd = loopEnd;
    // n segments have n + 1 points, so the last index is n itself. n must be 1 to 32: 0 would
    // divide by zero, and 33 would write past the 33 points.
    for (int32_t k = 0; k <= n; ++k) {
        envelope.points[k].time = static_cast<float>(k);
        envelope.points[k].level = static_cast<float>(k) / static_cast<float>(n);
        // A different bend at each point lets the insertion test tell which neighbour's shape was
        // copied.
        envelope.points[k].bend = 0.1f * static_cast<float>(k);
    }
    return envelope;
}

} // namespace

TEST(MsegEnvelope, TheDefaultRecordHasSixteenUnitSegmentsAndTheLoopFromFourToTwelve) {
    const MsegEnvelope envelope = AM_Mseg::makeDefault();
    EXPECT_EQ(envelope.numSegments, 16);
    EXPECT_EQ(envelope.loopStart, 4);
    EXPECT_EQ(envelope.loopEnd, 12);
    EXPECT_EQ(envelope.editSettings, 0);
    // Times run on past the 16 segments in use, so points beyond the last already hold values.
    EXPECT_EQ(envelope.points[31].time, 31);
    EXPECT_FLOAT_EQ(envelope.points[7].bend, -0.3f);
    EXPECT_EQ(envelope.points[32].time, 0) << "the 33rd point stays zero";
}

TEST(MsegEnvelope, TheLargerShapeValueBendsTheSegmentAndTiesGoToBend) {
    const vec2 s{0, 0};
    // Unequal width and height make a mix-up of x and y show in the control points.
    const vec2 e{3, 1};
    // The shape value slides both control points from the straight line towards a corner. In the
    // last row bend -0.5 goes half way to (0, 1): the first point from (1, 1/3) to (0.5, 2/3), the
    // second from (2, 2/3) to (1, 5/6). Had sCurve won the tie, the second would have gone towards
    // (3, 0) instead.
    const struct {
        float sCurve;
        float bend;
        vec2 c1;
        vec2 c2;
    } cases[] = {
        {0, 0, {0.99999f, 0.33333f}, {2.00001f, 0.66667f}},            // straight
        {0, 1, {3, 0}, {3, 0}},                                        // late corner (t1, l0)
        {0, -1, {0, 1}, {0, 1}},                                       // early corner (t0, l1)
        {1, 0, {0, 1}, {3, 0}},                                        // steep at both ends
        {-1, 0, {3, 0}, {0, 1}},                                       // flat at both ends
        {0.5f, -0.5f, {0.499995f, 0.666665f}, {1.000005f, 0.833335f}}, // equal magnitudes: bend
    };
    for (const auto& c : cases) {
        const BezierSegment curve = AM_Mseg::segmentCurve(s, e, c.sCurve, c.bend);
        // The ends must be exact, with no tolerance, so that neighbouring segments meet without a
        // gap.
        EXPECT_EQ(curve.p[0], s);
        EXPECT_EQ(curve.p[3], e);
        EXPECT_NEAR(curve.p[1].x, c.c1.x, 1e-4f) << c.sCurve << " " << c.bend;
        EXPECT_NEAR(curve.p[1].y, c.c1.y, 1e-4f) << c.sCurve << " " << c.bend;
        EXPECT_NEAR(curve.p[2].x, c.c2.x, 1e-4f) << c.sCurve << " " << c.bend;
        EXPECT_NEAR(curve.p[2].y, c.c2.y, 1e-4f) << c.sCurve << " " << c.bend;
    }
    // The polynomial form meets the ends and, for a straight segment, the line.
    const BezierSegment straight = AM_Mseg::segmentCurve(s, e, 0, 0);
    // Control points at the thirds make the cubic run evenly in its parameter, so one half lands
    // at x = 1.5, the middle of 0 to 3.
    EXPECT_NEAR(AM_Mseg::curvePoint(straight, 0.5f).x, 1.5f, 1e-4f);
    EXPECT_NEAR(AM_Mseg::curvePoint(straight, 0.5f).y, 0.5f, 1e-4f);
    EXPECT_NEAR(AM_Mseg::curvePoint(straight, 1).x, 3, 1e-5f);
}

TEST(MsegEnvelope, InsertingPlacesThePointAfterEqualTimesAndMovesTheLoop) {
    // Each row starts from 8 segments with the loop from 4 to 6. A loop index moves up by one when
    // the new point takes its place or one before it: index 3 gives 5 and 7, index 5 leaves the
    // start at 4 and moves the end to 7, and index 9 moves neither.
    const struct {
        float time;
        float level;
        int32_t index;
        int32_t loopStart;
        int32_t loopEnd;
        float storedTime;
        float storedLevel;
    } cases[] = {
        {2, 0.5f, 3, 5, 7, 2, 0.5f},                              // equal to point 2's time: after it
        {2.5f, 0.5f, 3, 5, 7, 2.5f, 0.5f}, {0, 2, 1, 5, 7, 0, 1}, // level held to 1, after point 0
        {300, -1, 9, 4, 6, 128, 0},                               // past the last point; time and level held
        {4, 0.25f, 5, 4, 7, 4, 0.25f}, // equal to the loop start's time: the loop start stays
    };
    for (const auto& c : cases) {
        MsegEnvelope envelope = msegRamp(8, 4, 6);
        // Copied before the call. The new point goes in after this one, so index - 1 still names
        // the same point afterwards.
        const MsegPoint before = envelope.points[c.index - 1];
        EXPECT_EQ(AM_Mseg::insertPoint(envelope, c.time, c.level), c.index) << c.time;
        EXPECT_EQ(envelope.numSegments, 9);
        EXPECT_EQ(envelope.loopStart, c.loopStart) << c.time;
        EXPECT_EQ(envelope.loopEnd, c.loopEnd) << c.time;
        EXPECT_EQ(envelope.points[c.index].time, c.storedTime);
        EXPECT_EQ(envelope.points[c.index].level, c.storedLevel);
        EXPECT_EQ(envelope.points[c.index].bend, before.bend) << "the shape of the point before";
        // Times may be equal but must never fall, whichever place the point went to.
        for (int32_t k = 1; k <= envelope.numSegments; ++k)
            EXPECT_LE(envelope.points[k - 1].time, envelope.points[k].time);
    }
    // 32 segments use all 33 points, so there is no room left. The call must return -1 before it
    // has shifted anything, which the byte comparison confirms for the whole record.
    MsegEnvelope full = msegRamp(32, 0, 32);
    const MsegEnvelope kept = full;
    EXPECT_EQ(AM_Mseg::insertPoint(full, 3.5f, 0.5f), -1);
    EXPECT_EQ(std::memcmp(&full, &kept, sizeof full), 0);
}

TEST(MsegEnvelope, RemovingMovesTheLoopPointsAndRefusesPointZero) {
    // The same ramp with the loop from 4 to 6. The end moves down when the point removed is at or
    // before it, the start only when the point is strictly before it.
    const struct {
        int32_t remove;
        bool done;
        int32_t loopStart;
        int32_t loopEnd;
    } cases[] = {
        {6, true, 4, 5},  // the loop end's point: the loop end moves down
        {7, true, 4, 6},  // after the loop end: the loop stays
        {2, true, 3, 5},  // before the loop: both move down
        {4, true, 4, 5},  // the loop start's point: the start stays, the end moves
        {0, false, 4, 6}, // point 0 is refused
        {9, false, 4, 6}, // beyond the last point
    };
    for (const auto& c : cases) {
        MsegEnvelope envelope = msegRamp(8, 4, 6);
        const MsegEnvelope before = envelope;
        EXPECT_EQ(AM_Mseg::removePoint(envelope, c.remove), c.done) << c.remove;
        EXPECT_EQ(envelope.loopStart, c.loopStart) << c.remove;
        EXPECT_EQ(envelope.loopEnd, c.loopEnd) << c.remove;
        // A refusal must leave every byte alone; the checks below describe a removal that took
        // place.
        if (!c.done) {
            EXPECT_EQ(std::memcmp(&envelope, &before, sizeof envelope), 0) << c.remove;
            continue;
        }
        EXPECT_EQ(envelope.numSegments, 7);
        // In the ramp, point k has time k, so the slot now holds its former successor: after
        // removing 6, point 6 has time 7.
        EXPECT_EQ(envelope.points[c.remove].time, static_cast<float>(c.remove + 1));
        // The removed point is kept in the slot just past the new last point: after removing 6,
        // points[8] has time 6.
        EXPECT_EQ(envelope.points[8].time, static_cast<float>(c.remove)) << "the removed point lies beyond n";
    }
    // A loop of one point at the point removed stays a loop of one point.
    MsegEnvelope single = msegRamp(8, 5, 5);
    ASSERT_TRUE(AM_Mseg::removePoint(single, 5));
    // Removing the start's own point normally leaves the start where it is, but here the end drops
    // to 4 and the start has to follow, or it would lie after the end.
    EXPECT_EQ(single.loopStart, 4);
    EXPECT_EQ(single.loopEnd, 4);
    MsegEnvelope one = msegRamp(1, 0, 1);
    EXPECT_FALSE(AM_Mseg::removePoint(one, 1)) << "one segment is the least";
}

TEST(MsegEnvelope, WholeEnvelopeOperationsGiveTheirTimesAndLevels) {
    MsegEnvelope envelope = msegRamp(4, 0, 4);
    envelope.points[1].time = 2.3f;
    envelope.points[2].level = 0.5f;
    envelope.points[3].level = 0.3f;

    // Each operation works in place, so each gets its own copy of the same envelope.
    MsegEnvelope half = envelope;
    AM_Mseg::halfSize(half);
    EXPECT_FLOAT_EQ(half.points[1].time, 1.15f);
    EXPECT_FLOAT_EQ(half.points[4].time, 2);

    MsegEnvelope doubled = envelope;
    EXPECT_TRUE(AM_Mseg::canDoubleSize(doubled));
    AM_Mseg::doubleSize(doubled);
    EXPECT_FLOAT_EQ(doubled.points[4].time, 8);
    // Doubled, this would be 129, beyond the 128 at which insertion holds a time.
    doubled.points[4].time = 64.5f;
    EXPECT_FALSE(AM_Mseg::canDoubleSize(doubled));

    MsegEnvelope flipped = envelope;
    AM_Mseg::upsideDown(flipped);
    // Each level becomes 1 minus itself, so 0.3 turns into 0.7 and the ramp's 0 into 1.
    EXPECT_FLOAT_EQ(flipped.points[3].level, 0.7f);
    EXPECT_FLOAT_EQ(flipped.points[0].level, 1);

    MsegEnvelope snapped = envelope;
    // Times snap to quarters and levels to twelfths, each to the nearest: 2.3 * 4 = 9.2 gives 9 /
    // 4, and 0.3 * 12 = 3.6 gives 4 / 12.
    AM_Mseg::quantise(snapped, 4, 12);
    EXPECT_FLOAT_EQ(snapped.points[1].time, 2.25f);
    EXPECT_FLOAT_EQ(snapped.points[2].level, 0.5f) << "0.5 lies on the twelfths";
    EXPECT_FLOAT_EQ(snapped.points[3].level, 4.0f / 12);
    MsegEnvelope timesOnly = envelope;
    // A level unit of 0 switches that snap off and so must not be used as a divisor.
    AM_Mseg::quantise(timesOnly, 4, 0);
    EXPECT_FLOAT_EQ(timesOnly.points[3].level, 0.3f) << "no level snap";

    MsegEnvelope unit = envelope;
    AM_Mseg::unitSpacing(unit);
    // Point k goes to time k, whatever time it had before.
    EXPECT_EQ(unit.points[1].time, 1);

    MsegEnvelope even = envelope;
    even.points[4].time = 10;
    AM_Mseg::evenSpacing(even);
    // The last point keeps its time of 10 and the others share it out: 10 / 4 = 2.5 for each
    // segment, so point 3 lies at 7.5.
    EXPECT_FLOAT_EQ(even.points[1].time, 2.5f);
    EXPECT_FLOAT_EQ(even.points[3].time, 7.5f);
    MsegEnvelope one = msegRamp(1, 0, 1);
    one.points[1].time = 3.7f;
    const MsegEnvelope oneBefore = one;
    AM_Mseg::evenSpacing(one);
    EXPECT_EQ(std::memcmp(&one, &oneBefore, sizeof one), 0) << "one segment: nothing changes";
}

TEST(MsegEnvelope, TheSettingsWordPacksAndReadsBack) {
    // The tool sits in the low byte, the time snap in the next and the level snap above it: {1, 4,
    // 12} packs to 787457. Packing stores tool 5 as given; only reading holds it to 2, hence the
    // separate expected value.
    const struct {
        MsegEditSettings settings;
        int32_t word;
        MsegEditSettings read;
    } cases[] = {
        {{1, 4, 12}, (12 * 256 + 4) * 256 + 1, {1, 4, 12}},
        {{2, 8, 48}, (48 * 256 + 8) * 256 + 2, {2, 8, 48}},
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{5, 3, 15}, (15 * 256 + 3) * 256 + 5, {2, 3, 15}}, // tool 5 reads as 2
    };
    for (const auto& c : cases) {
        const int32_t word = AM_Mseg::packSettings(c.settings);
        EXPECT_EQ(word, c.word);
        const MsegEditSettings read = AM_Mseg::readSettings(word);
        EXPECT_EQ(read.tool, c.read.tool) << word;
        EXPECT_EQ(read.snapUnit, c.read.snapUnit) << word;
        EXPECT_EQ(read.snapValue, c.read.snapValue) << word;
    }
    // With every bit set, each field must come back at its upper limit, neither negative nor 255.
    const MsegEditSettings high = AM_Mseg::readSettings(-1);
    EXPECT_EQ(high.tool, 2);
    EXPECT_EQ(high.snapUnit, 127);
    EXPECT_EQ(high.snapValue, 127);
}

TEST(MsegEnvelope, ARecordFromOutsideIsHeldToItsSizeAndRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first three columns go in and the last three must come out. The segment count is held to
    // 1..32, the loop end to 0..n and the loop start to 0..end: {-7, 3, 9} gives n = 1, so both
    // loop points become 1, and {8, 6, 2} pulls the start down to 2.
    const struct {
        int32_t numSegments;
        int32_t loopStart;
        int32_t loopEnd;
        int32_t n;
        int32_t start;
        int32_t end;
    } cases[] = {
        {16, 4, 12, 16, 4, 12},     {0, 0, 0, 1, 0, 0}, {-7, 3, 9, 1, 1, 1},
        {1000, 40, 50, 32, 32, 32}, {8, 6, 2, 8, 2, 2}, {8, -3, -1, 8, 0, 0},
    };
    for (const auto& c : cases) {
        MsegEnvelope incoming = AM_Mseg::makeDefault();
        incoming.numSegments = c.numSegments;
        incoming.loopStart = c.loopStart;
        incoming.loopEnd = c.loopEnd;
        // Infinities become 0 just as NaN does, and are not held to the nearest limit. In the rows
        // where n ends up as 1 this point is beyond the last, so points not in use are checked
        // too.
        incoming.points[3] = {nan, inf, -inf, nan};
        MsegEnvelope envelope;
        AM_Mseg::takeUntrusted(envelope, &incoming, sizeof incoming);
        EXPECT_EQ(envelope.numSegments, c.n) << c.numSegments;
        EXPECT_EQ(envelope.loopStart, c.start) << c.numSegments << " " << c.loopStart;
        EXPECT_EQ(envelope.loopEnd, c.end) << c.numSegments << " " << c.loopEnd;
        EXPECT_EQ(envelope.points[3].time, 0);
        EXPECT_EQ(envelope.points[3].level, 0);
        EXPECT_EQ(envelope.points[3].sCurve, 0);
        EXPECT_EQ(envelope.points[3].bend, 0);
    }
    // A block larger than the record is read to the record's end only; a smaller one leaves the rest.
    std::vector<unsigned char> large(4096, 0x7F);
    MsegEnvelope envelope = AM_Mseg::makeDefault();
    AM_Mseg::takeUntrusted(envelope, large.data(), large.size());
    // Four bytes of 0x7F read as 2139062143, which is held to the maximum of 32.
    EXPECT_EQ(envelope.numSegments, 32);
    MsegEnvelope partial = AM_Mseg::makeDefault();
    // Covers only the record's first two words; the 5 lands in numSegments.
    const int32_t header[2] = {0, 5};
    AM_Mseg::takeUntrusted(partial, header, sizeof header);
    EXPECT_EQ(partial.numSegments, 5);
    EXPECT_EQ(partial.loopStart, 4) << "bytes beyond the block keep their values";
    // The default loop end of 12 was not in the block, yet it is still checked against the new
    // count of 5. The ranges have to be applied to the whole record, not just to the bytes that
    // arrived.
    EXPECT_EQ(partial.loopEnd, 5) << "held to n";
    // A record that is whole and valid is taken byte for byte.
    const MsegEnvelope valid = msegRamp(8, 2, 6);
    MsegEnvelope copy;
    AM_Mseg::takeUntrusted(copy, &valid, sizeof valid);
    // Comparing bytes shows that the checks rewrite nothing that is already in range, including
    // points beyond the last.
    EXPECT_EQ(std::memcmp(&copy, &valid, sizeof copy), 0);
}
