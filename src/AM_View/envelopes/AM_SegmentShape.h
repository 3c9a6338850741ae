#pragma once

#include <cstddef>
#include <cstdint>

#include "AM_View/draw/AM_CurveGeometry.h"

// A segment envelope as the engine keeps it: 32 steps in eight groups of four, each step either starting a
// segment (active) or continuing the one before it inside its group. The value of one complex parameter,
// exchanged byte for byte, little-endian; the reserved words are neither read nor written by the editor.
struct SegmentEnvelopeRecord {
    static constexpr int32_t kSteps = 32;
    static constexpr int32_t kGroup = 4;

    int32_t reserved0[2] = {};
    int32_t shape[kSteps] = {};    // 0 saw, 1 square, 2 triangle
    int32_t active[kSteps] = {};   // 1 or more where a segment starts
    float curve[kSteps] = {};      // -1..1
    float endLevel[kSteps] = {};   // 0..1
    float startLevel[kSteps] = {}; // 0..1
    float ratchet[kSteps] = {};    // 1..4 repetitions
    int32_t reserved1[kSteps] = {};
};
static_assert(sizeof(SegmentEnvelopeRecord) == 904, "the engine's record is 904 bytes");
static_assert(offsetof(SegmentEnvelopeRecord, shape) == 8 && offsetof(SegmentEnvelopeRecord, active) == 136 &&
              offsetof(SegmentEnvelopeRecord, curve) == 264 &&
              offsetof(SegmentEnvelopeRecord, endLevel) == 392 &&
              offsetof(SegmentEnvelopeRecord, startLevel) == 520 &&
              offsetof(SegmentEnvelopeRecord, ratchet) == 648 &&
              offsetof(SegmentEnvelopeRecord, reserved1) == 776);

// The shapes of segment envelope steps as cubic Bezier pieces in unit coordinates (x 0..1 across the
// segment, y 0 bottom .. 1 top), and the record's checks. [any thread] Pure functions.
namespace AM_SegmentShape {

enum Shape : int32_t { kSaw = 0, kSquare = 1, kTriangle = 2 };
// The room a caller gives for one step's pieces.
constexpr int32_t kMaxPieces = 32;

// A new editor's record: falling saws at steps 0, 4, .. 28 with curves step / 16 - 1, ratchet 1.
SegmentEnvelopeRecord makeDefault();

// Takes `size` bytes of an untrusted record into `record`: at most its 904 bytes are copied (fewer leave
// the rest as it was); then shapes are held to 0..2, ratchets to 1..4 (1 when not finite), curves to
// -1..1 and levels to 0..1, a curve or level that is not finite becoming 0.
void takeUntrusted(SegmentEnvelopeRecord& record, const void* bytes, std::size_t size);

// The pieces of step `step` (0..31) of `record`, ratchet included, into `pieces` (room for kMaxPieces);
// returns their count. A shape other than square or triangle draws as a saw.
int32_t buildSegmentShape(BezierSegment* pieces, const SegmentEnvelopeRecord& record, int32_t step);
// The pieces of one shape without the ratchet.
int32_t buildShape(BezierSegment* pieces, int32_t shape, float start, float end, float curve);

// Repeats the `count` pieces (x within 0..1) `ratchet` times across the width, with a flat gap or a
// fading copy for the fractions between whole repetitions, flat pieces and fades towards `endLevel`.
// Writes at most `capacity` pieces in all, whatever the ratchet; returns the new count.
int32_t applyRatchet(BezierSegment* pieces, int32_t count, float ratchet, float endLevel,
                     int32_t capacity = kMaxPieces);

} // namespace AM_SegmentShape
