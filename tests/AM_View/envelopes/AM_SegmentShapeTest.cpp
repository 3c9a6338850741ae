// The segment shapes: saw, square and triangle pieces, the ratchet's copies, gaps and fades with the room
// they may use, and records from outside checked on arrival.
#include "AM_View/envelopes/AM_SegmentShape.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The y of a flat piece, NaN when the piece is not flat.
float flatLevel(const BezierSegment& piece) {
    for (const vec2& p : piece.p)
        if (p.y != piece.p[0].y) return std::numeric_limits<float>::quiet_NaN();
    return piece.p[0].y;
}

} // namespace

TEST(SegmentShape, SawsSquaresAndTrianglesGiveTheirPieces) {
    BezierSegment pieces[AM_SegmentShape::kMaxPieces];
    // A saw with curve 0: a straight ramp, control points on the line.
    ASSERT_EQ(AM_SegmentShape::buildShape(pieces, AM_SegmentShape::kSaw, 1, 0, 0), 1);
    EXPECT_EQ(pieces[0].p[0], (vec2{0, 1}));
    EXPECT_EQ(pieces[0].p[3], (vec2{1, 0}));
    for (const vec2& p : pieces[0].p)
        EXPECT_NEAR(p.y, 1 - p.x, 1e-6f);
    // Curve 1 pulls both control points to (1, start); -1 to (0, end).
    AM_SegmentShape::buildShape(pieces, AM_SegmentShape::kSaw, 0.8f, 0.2f, 1);
    EXPECT_EQ(pieces[0].p[1], (vec2{1, 0.8f}));
    EXPECT_EQ(pieces[0].p[2], (vec2{1, 0.8f}));
    AM_SegmentShape::buildShape(pieces, 7, 0.8f, 0.2f, -1);
    EXPECT_EQ(pieces[0].p[1].x, 0) << "an unknown shape draws as a saw";
    EXPECT_NEAR(pieces[0].p[1].y, 0.2f, 1e-6f);

    const struct {
        float curve;
        std::vector<float> levels; // of the flat pieces, in order
        float width;               // where the first piece ends
    } squares[] = {
        {-1, {0.25f}, 1}, // width 0: only the end-level piece
        {1, {0.75f}, 1},  // width 1: only the start-level piece
        {0, {0.75f, 0.25f}, 0.5f},
        {0.5f, {0.75f, 0.25f}, 0.75f},
    };
    for (const auto& c : squares) {
        const int32_t count =
            AM_SegmentShape::buildShape(pieces, AM_SegmentShape::kSquare, 0.75f, 0.25f, c.curve);
        ASSERT_EQ(count, static_cast<int32_t>(c.levels.size())) << c.curve;
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(flatLevel(pieces[i]), c.levels[static_cast<std::size_t>(i)]) << c.curve;
        EXPECT_EQ(pieces[0].p[3].x, c.width) << c.curve;
        EXPECT_EQ(pieces[count - 1].p[3].x, 1) << c.curve;
    }

    // A triangle runs from the end level up to the start level at the middle and back.
    for (const float curve : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
        ASSERT_EQ(AM_SegmentShape::buildShape(pieces, AM_SegmentShape::kTriangle, 0.9f, 0.1f, curve), 2);
        EXPECT_EQ(pieces[0].p[0], (vec2{0, 0.1f})) << curve;
        EXPECT_EQ(pieces[0].p[3], (vec2{0.5f, 0.9f})) << curve;
        EXPECT_EQ(pieces[1].p[0], (vec2{0.5f, 0.9f})) << curve;
        EXPECT_EQ(pieces[1].p[3], (vec2{1, 0.1f})) << curve;
    }
    AM_SegmentShape::buildShape(pieces, AM_SegmentShape::kTriangle, 0.9f, 0.1f, 0.5f);
    EXPECT_EQ(pieces[0].p[2], (vec2{0.25f, 0.9f}));
    EXPECT_EQ(pieces[1].p[1], (vec2{0.75f, 0.9f}));
}

TEST(SegmentShape, RatchetsRepeatFadeAndFillTheSegment) {
    const float start = 1;
    const float end = 0.2f;
    const struct {
        float ratchet;
        int32_t count;
        std::vector<float> ends;    // the x where each piece ends
        std::vector<float> startYs; // the y where each piece starts
    } cases[] = {
        {1, 1, {1}, {1}},
        {2, 2, {0.5f, 1}, {1, 1}},
        {1.75f, 2, {0.5f, 1}, {1, 0.6f}},  // the second copy at half height towards the end level
        {1.25f, 2, {0.75f, 1}, {1, 0.2f}}, // the shape in 0.75 of the width, a flat piece after it
        {2.5f, 3, {1.0f / 3, 2.0f / 3, 1}, {1, 0.2f, 1}},
        {3, 3, {1.0f / 3, 2.0f / 3, 1}, {1, 1, 1}},
        {3.5f, 4, {0.25f, 0.5f, 0.75f, 1}, {1, 1, 1, 0.2f}},
        {4, 4, {0.25f, 0.5f, 0.75f, 1}, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SegmentEnvelopeRecord record = AM_SegmentShape::makeDefault();
        record.startLevel[0] = start;
        record.endLevel[0] = end;
        record.curve[0] = 0;
        record.ratchet[0] = c.ratchet;
        BezierSegment pieces[AM_SegmentShape::kMaxPieces];
        const int32_t count = AM_SegmentShape::buildSegmentShape(pieces, record, 0);
        ASSERT_EQ(count, c.count) << c.ratchet;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_NEAR(pieces[i].p[3].x, c.ends[static_cast<std::size_t>(i)], 1e-5f)
                << c.ratchet << " " << i;
            EXPECT_NEAR(pieces[i].p[0].y, c.startYs[static_cast<std::size_t>(i)], 1e-5f)
                << c.ratchet << " " << i;
        }
    }
    // The gap of 1.25 is flat at the end level.
    SegmentEnvelopeRecord record = AM_SegmentShape::makeDefault();
    record.ratchet[4] = 1.25f;
    BezierSegment pieces[AM_SegmentShape::kMaxPieces];
    ASSERT_EQ(AM_SegmentShape::buildSegmentShape(pieces, record, 4), 2);
    EXPECT_EQ(flatLevel(pieces[1]), record.endLevel[4]);
}

TEST(SegmentShape, ARatchetNeverWritesMorePiecesThanTheCallersRoom) {
    for (const float ratchet : {4.0f, 100.0f, 1e9f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), -5.0f, 0.0f}) {
        // Room for exactly 32, with a guard piece behind that must stay untouched.
        std::vector<BezierSegment> room(AM_SegmentShape::kMaxPieces + 1);
        const BezierSegment guard{{{-1, -1}, {-2, -2}, {-3, -3}, {-4, -4}}};
        room.back() = guard;
        const int32_t built = AM_SegmentShape::buildShape(room.data(), AM_SegmentShape::kTriangle, 1, 0, 0);
        const int32_t count = AM_SegmentShape::applyRatchet(room.data(), built, ratchet, 0);
        EXPECT_GE(count, built) << ratchet;
        EXPECT_LE(count, AM_SegmentShape::kMaxPieces) << ratchet;
        EXPECT_EQ(std::memcmp(&room.back(), &guard, sizeof guard), 0) << ratchet;
        for (int32_t i = 0; i < count; ++i)
            for (const vec2& p : room[static_cast<std::size_t>(i)].p)
                EXPECT_TRUE(std::isfinite(p.x) && p.x >= 0 && p.x <= 1.0001f) << ratchet;
    }
    // A smaller room is honoured as well.
    BezierSegment small[5];
    const int32_t built = AM_SegmentShape::buildShape(small, AM_SegmentShape::kTriangle, 1, 0, 0);
    EXPECT_LE(AM_SegmentShape::applyRatchet(small, built, 4, 0, 5), 5);
}

TEST(SegmentShape, TheDefaultRecordAndARecordFromOutside) {
    const SegmentEnvelopeRecord record = AM_SegmentShape::makeDefault();
    for (int32_t i = 0; i < SegmentEnvelopeRecord::kSteps; ++i) {
        EXPECT_EQ(record.active[i], i % 4 == 0 ? 1 : 0);
        EXPECT_FLOAT_EQ(record.curve[i], static_cast<float>(i) / 16 - 1);
        EXPECT_EQ(record.startLevel[i], 1);
        EXPECT_EQ(record.endLevel[i], 0);
        EXPECT_EQ(record.ratchet[i], 1);
    }
    SegmentEnvelopeRecord incoming = record;
    incoming.shape[1] = 99;
    incoming.shape[2] = -4;
    incoming.ratchet[3] = 1e9f;
    incoming.ratchet[4] = -2;
    incoming.ratchet[5] = std::numeric_limits<float>::quiet_NaN();
    incoming.curve[6] = std::numeric_limits<float>::infinity();
    incoming.startLevel[7] = std::numeric_limits<float>::quiet_NaN();
    incoming.endLevel[8] = -std::numeric_limits<float>::infinity();
    SegmentEnvelopeRecord checked;
    AM_SegmentShape::takeUntrusted(checked, &incoming, sizeof incoming);
    EXPECT_EQ(checked.shape[1], 2);
    EXPECT_EQ(checked.shape[2], 0);
    EXPECT_EQ(checked.ratchet[3], 4);
    EXPECT_EQ(checked.ratchet[4], 1);
    EXPECT_EQ(checked.ratchet[5], 1);
    EXPECT_EQ(checked.curve[6], 0);
    EXPECT_EQ(checked.startLevel[7], 0);
    EXPECT_EQ(checked.endLevel[8], 0);
    // A valid record is taken byte for byte; a larger block only to the record's end.
    SegmentEnvelopeRecord copy;
    AM_SegmentShape::takeUntrusted(copy, &record, sizeof record);
    EXPECT_EQ(std::memcmp(&copy, &record, sizeof copy), 0);
    std::vector<unsigned char> large(2000, 0);
    SegmentEnvelopeRecord fromLarge = record;
    AM_SegmentShape::takeUntrusted(fromLarge, large.data(), large.size());
    EXPECT_EQ(fromLarge.ratchet[0], 1) << "a ratchet of 0 is held to 1";
    EXPECT_EQ(fromLarge.active[0], 0);
}
