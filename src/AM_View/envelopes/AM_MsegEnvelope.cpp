/*
 * Edits a multi-stage envelope record in place and turns its segments into Bezier curves. Records
 * from outside are first brought into range, and the editing functions then index the points by
 * the segment count without checking it again. Inserting and removing points also shifts the loop
 * indices, so that the loop stays attached to its points. The curve functions work on plain
 * coordinates and do not touch a record, while the settings functions convert the editor's tool
 * and snaps to and from one integer.
 */
#include "AM_View/envelopes/AM_MsegEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kMsegFirstThird = 0.33333f;
constexpr float kMsegSecondThird = 0.66667f;
constexpr float kMsegDefaultBend = -0.3f;
constexpr int32_t kMsegDefaultSegments = 16;
constexpr int32_t kMsegDefaultLoopStart = 4;
constexpr int32_t kMsegDefaultLoopEnd = 12;
constexpr float kMsegDoubleLimit = 64;

// Needed before each clamp, since std::clamp passes a NaN through. Infinities also become 0, not
// the nearest limit.
float msegFinite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

vec2 msegToward(vec2 from, vec2 to, float amount) {
    return {from.x + amount * (to.x - from.x), from.y + amount * (to.y - from.y)};
}

} // namespace

namespace AM_Mseg {

MsegEnvelope makeDefault() {
    MsegEnvelope envelope;
    envelope.numSegments = kMsegDefaultSegments;
    envelope.loopStart = kMsegDefaultLoopStart;
    envelope.loopEnd = kMsegDefaultLoopEnd;
    for (int32_t k = 0; k < MsegEnvelope::kMaxSegments; ++k)
        envelope.points[k] = {static_cast<float>(k), 0, 0, kMsegDefaultBend};
    return envelope;
}

void takeUntrusted(MsegEnvelope& envelope, const void* bytes, std::size_t size) {
    if (bytes != nullptr) std::memcpy(&envelope, bytes, std::min(size, sizeof envelope));
    // The order matters: the count is settled first, then the loop end against it, then the loop
    // start against the end.
    envelope.numSegments = std::clamp(envelope.numSegments, 1, MsegEnvelope::kMaxSegments);
    envelope.loopEnd = std::clamp(envelope.loopEnd, 0, envelope.numSegments);
    envelope.loopStart = std::clamp(envelope.loopStart, 0, envelope.loopEnd);
    // Values beyond their ranges would put points and control points far outside any drawing.
    for (MsegPoint& p : envelope.points) {
        p.time = std::clamp(msegFinite(p.time), 0.0f, MsegEnvelope::kMaxTime);
        p.level = std::clamp(msegFinite(p.level), 0.0f, 1.0f);
        p.sCurve = std::clamp(msegFinite(p.sCurve), -1.0f, 1.0f);
        p.bend = std::clamp(msegFinite(p.bend), -1.0f, 1.0f);
    }
}

// With both shape values 0 the inner control points lie at the thirds of the chord, which gives a
// straight line. Otherwise they are pulled towards corners of the segment's bounding box, by the
// magnitude of the winning value.
BezierSegment segmentCurve(vec2 start, vec2 end, float sCurve, float bend) {
    const vec2 t1 = msegToward(start, end, kMsegFirstThird);
    const vec2 t2 = msegToward(start, end, kMsegSecondThird);
    const vec2 lateCorner{end.x, start.y};  // the level changes late
    const vec2 earlyCorner{start.x, end.y}; // the level changes early
    BezierSegment curve{{start, t1, t2, end}};
    if (std::fabs(sCurve) > std::fabs(bend)) {
        const float a = std::fabs(sCurve);
        // The two control points go to opposite corners. At +1 the level moves fast at both ends
        // and stands still in the middle; at -1 it moves fastest in the middle.
        const bool steep = sCurve >= 0;
        curve.p[1] = msegToward(t1, steep ? earlyCorner : lateCorner, a);
        curve.p[2] = msegToward(t2, steep ? lateCorner : earlyCorner, a);
        return curve;
    }
    const float b = std::fabs(bend);
    // Both control points go to the same corner. From (0,0) to (1,1) with bend -0.3 they land near
    // (0.233, 0.533) and (0.467, 0.767), so the level rises early.
    const vec2 corner = bend >= 0 ? lateCorner : earlyCorner;
    curve.p[1] = msegToward(t1, corner, b);
    curve.p[2] = msegToward(t2, corner, b);
    return curve;
}

vec2 curvePoint(const BezierSegment& curve, float u) {
    const vec2* p = curve.p;
    // Converts the control values to cubic coefficients and evaluates them by Horner's rule.
    // Values 0, 0, 1, 1 give c = 0, b = 3, a = -2, and so 0.5 at u = 0.5.
    const auto axis = [u](float p0, float p1, float p2, float p3) {
        const float c = 3 * (p1 - p0);
        const float b = 3 * (p2 - p1) - c;
        const float a = p3 - p0 - c - b;
        return ((a * u + b) * u + c) * u + p0;
    };
    return {axis(p[0].x, p[1].x, p[2].x, p[3].x), axis(p[0].y, p[1].y, p[2].y, p[3].y)};
}

int32_t insertPoint(MsegEnvelope& envelope, float time, float level) {
    const int32_t n = envelope.numSegments;
    if (n >= MsegEnvelope::kMaxSegments) return -1;
    time = std::clamp(msegFinite(time), 0.0f, MsegEnvelope::kMaxTime);
    level = std::clamp(msegFinite(level), 0.0f, 1.0f);
    // Starting at 1 keeps point 0 first, and gives the new point a predecessor to copy its shape
    // from.
    int32_t k = 1;
    while (k <= n && envelope.points[k].time <= time)
        ++k;
    // Runs from the end down so that no point is overwritten before it has moved. The highest
    // index written is n + 1, at most 32, the last slot of the array.
    for (int32_t i = n; i >= k; --i)
        envelope.points[i + 1] = envelope.points[i];
    envelope.points[k] = envelope.points[k - 1];
    envelope.points[k].time = time;
    envelope.points[k].level = level;
    // In the default record (loop 4 to 12) a point at time 4.5 gets index 5: the loop start stays
    // 4 and the end becomes 13.
    if (envelope.loopStart >= k) ++envelope.loopStart;
    if (envelope.loopEnd >= k) ++envelope.loopEnd;
    envelope.numSegments = n + 1;
    return k;
}

bool removePoint(MsegEnvelope& envelope, int32_t k) {
    const int32_t n = envelope.numSegments;
    if (k <= 0 || k > n || n < 2) return false;
    const MsegPoint removed = envelope.points[k];
    for (int32_t i = k; i < n; ++i)
        envelope.points[i] = envelope.points[i + 1];
    envelope.points[n] = removed;
    // A loop start on the removed point keeps its index and so passes to the following point,
    // while a loop end there steps back to the previous one. If both were on it, the end would
    // fall below the start, so the start follows.
    if (envelope.loopStart > k) --envelope.loopStart;
    if (envelope.loopEnd >= k) --envelope.loopEnd;
    if (envelope.loopEnd < envelope.loopStart) envelope.loopStart = envelope.loopEnd;
    envelope.numSegments = n - 1;
    return true;
}

void halfSize(MsegEnvelope& envelope) {
    for (int32_t k = 0; k <= envelope.numSegments; ++k)
        envelope.points[k].time *= 0.5f;
}

bool canDoubleSize(const MsegEnvelope& envelope) {
    // Tests the last point alone, which relies on times not decreasing along the points.
    return envelope.points[envelope.numSegments].time <= kMsegDoubleLimit;
}

void doubleSize(MsegEnvelope& envelope) {
    for (int32_t k = 0; k <= envelope.numSegments; ++k)
        envelope.points[k].time = std::min(envelope.points[k].time * 2, MsegEnvelope::kMaxTime);
}

// The shape values need no change: the curve's corners are built from the end levels, so they
// mirror with them.
void upsideDown(MsegEnvelope& envelope) {
    for (int32_t k = 0; k <= envelope.numSegments; ++k)
        envelope.points[k].level = 1 - envelope.points[k].level;
}

float snapTime(float time, int32_t snapUnit) {
    if (snapUnit <= 0) return time;
    const auto unit = static_cast<float>(snapUnit);
    // Rounds to the nearest step, halves upwards: 1.3 at 4 snaps per unit gives floor(5.7) / 4 =
    // 1.25.
    return std::clamp(std::floor(time * unit + 0.5f) / unit, 0.0f, MsegEnvelope::kMaxTime);
}

float snapLevel(float level, int32_t snapValue) {
    if (snapValue <= 0) return level;
    const auto steps = static_cast<float>(snapValue);
    return std::clamp(std::floor(level * steps + 0.5f) / steps, 0.0f, 1.0f);
}

// Rounding keeps the order of the points, but neighbours may end up at the same time.
void quantise(MsegEnvelope& envelope, int32_t snapUnit, int32_t snapValue) {
    for (int32_t k = 0; k <= envelope.numSegments; ++k) {
        envelope.points[k].time = snapTime(envelope.points[k].time, snapUnit);
        envelope.points[k].level = snapLevel(envelope.points[k].level, snapValue);
    }
}

void unitSpacing(MsegEnvelope& envelope) {
    for (int32_t k = 0; k <= envelope.numSegments; ++k)
        envelope.points[k].time = static_cast<float>(k);
}

void evenSpacing(MsegEnvelope& envelope) {
    const int32_t n = envelope.numSegments;
    if (n <= 1) return;
    // Read before the loop, which overwrites the last point too. A last time of 8 over 4 segments
    // gives 0, 2, 4, 6, 8.
    const float last = envelope.points[n].time;
    for (int32_t k = 0; k <= n; ++k)
        envelope.points[k].time = static_cast<float>(k) * last / static_cast<float>(n);
}

// One byte per field, without masking: tool 1, snapUnit 4 and snapValue 8 give 0x080401. A field
// above its range would spill over or be cut when read back.
int32_t packSettings(const MsegEditSettings& settings) {
    return (settings.snapValue * 256 + settings.snapUnit) * 256 + settings.tool;
}

MsegEditSettings readSettings(int32_t word) {
    MsegEditSettings settings;
    // Three bits can hold up to 7, so values above 2 are taken as 2.
    settings.tool = std::min(word & 0x7, 2);
    settings.snapUnit = (word >> 8) & 0x7F;
    settings.snapValue = (word >> 16) & 0x7F;
    return settings;
}

} // namespace AM_Mseg
