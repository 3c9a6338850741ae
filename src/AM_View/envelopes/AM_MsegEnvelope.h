#pragma once

#include <cstddef>
#include <cstdint>

#include "AM_View/draw/AM_CurveGeometry.h"

// One breakpoint of a multi-stage envelope: its time (time units, 0..128), its level (0 bottom .. 1 top)
// and the two shape values (-1..+1) of the segment that starts here.
struct MsegPoint {
    float time = 0;
    float level = 0;
    float sCurve = 0;
    float bend = 0;
};
static_assert(sizeof(MsegPoint) == 16);

// A multi-stage envelope as the engine keeps it: the value of one complex parameter (type 0x504), exchanged
// and stored byte for byte, little-endian. Points 0..numSegments are in use; the fields marked reserved
// are neither read nor written by the editors.
struct MsegEnvelope {
    static constexpr int32_t kMaxSegments = 32;
    static constexpr float kMaxTime = 128;

    int32_t reserved0 = 0;
    int32_t numSegments = 1;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    int32_t editSettings = 0;
    int32_t reserved1[3] = {};
    MsegPoint points[kMaxSegments + 1] = {};
};
static_assert(sizeof(MsegEnvelope) == 560, "the engine's record is 560 bytes");
static_assert(offsetof(MsegEnvelope, points) == 32);

// The drag tool and the snaps an editor keeps in a record's settings word.
struct MsegEditSettings {
    int32_t tool = 0;      // 0, 1 or 2
    int32_t snapUnit = 0;  // time snaps per unit, 0 = off (7 bits)
    int32_t snapValue = 0; // level snaps over 0..1, 0 = off (7 bits)
};

// The record and its operations. Every function keeps the invariants: point 0 at time 0, times never
// decreasing along the points, all times within 0..128, loopStart <= loopEnd <= numSegments, 1 <=
// numSegments <= 32. [any thread] Plain functions on the caller's record.
namespace AM_Mseg {

// The editor's starting record: 16 segments of one unit, level 0, bend -0.3, loop from point 4 to 12.
MsegEnvelope makeDefault();

// Takes `size` bytes of an untrusted record (from the engine or a preset) into `envelope`: at most the
// record's 560 bytes are copied (fewer leave the rest as it was); then the segment count is held to 1..32,
// the loop points to 0..n with start <= end, every time, level and shape value that is not finite becomes
// 0 and the others are held to their ranges, so that every walk over the points stays inside the record
// and every point inside the drawing's reach.
void takeUntrusted(MsegEnvelope& envelope, const void* bytes, std::size_t size);

// The cubic Bezier curve of a segment from `start` to `end` (time/level or screen coordinates alike: the
// construction is affine) shaped by `sCurve` and `bend`; the larger magnitude wins, ties go to `bend`.
BezierSegment segmentCurve(vec2 start, vec2 end, float sCurve, float bend);
// The curve at u (0..1) in polynomial form.
vec2 curvePoint(const BezierSegment& curve, float u);

// Inserts a point (time held to 0..128, level to 0..1) after every point of an equal or earlier time; it
// copies the shape of the point before it. Returns its index, or -1 when the record has 32 segments.
int32_t insertPoint(MsegEnvelope& envelope, float time, float level);
// Removes point k (1..n) while n >= 2, moving the loop points with it; false (record unchanged) otherwise.
bool removePoint(MsegEnvelope& envelope, int32_t k);

void halfSize(MsegEnvelope& envelope);
// Offered only while the last point's time is at most 64; times stay within 128 whatever the record.
void doubleSize(MsegEnvelope& envelope);
bool canDoubleSize(const MsegEnvelope& envelope);
void upsideDown(MsegEnvelope& envelope);
// Times to 1/snapUnit (when above 0) and levels to 1/snapValue (when above 0), held to their ranges.
void quantise(MsegEnvelope& envelope, int32_t snapUnit, int32_t snapValue);
float snapTime(float time, int32_t snapUnit);
float snapLevel(float level, int32_t snapValue);
void unitSpacing(MsegEnvelope& envelope);
// With more than one segment, point k moves to k / n of the last point's time.
void evenSpacing(MsegEnvelope& envelope);

int32_t packSettings(const MsegEditSettings& settings);
MsegEditSettings readSettings(int32_t word);

} // namespace AM_Mseg
