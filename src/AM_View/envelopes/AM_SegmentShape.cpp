/*
 * Turns the steps of a segment envelope record into Bezier pieces in unit coordinates. A step's
 * shape is built first across the full width; a ratchet above 1 then squeezes those pieces and
 * appends repeats, a gap or a faded copy in the same array. Records from outside are brought into
 * range beforehand, which keeps shapes inside the unit square and ratchets within the table.
 */
#include "AM_View/envelopes/AM_SegmentShape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

float shapeFinite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

BezierSegment shapeFlat(float x0, float x1, float y, float c1, float c2) {
    return {{{x0, y}, {c1, y}, {c2, y}, {x1, y}}};
}

// The copies, gap and fade of a ratchet value, from its table.
struct RatchetPlan {
    int32_t copies = 1;
    int32_t gapAfter = 0; // 0: no gap
    float gapWidth = 0;
    int32_t fading = 0; // 0: no fading copy
    float fade = 0;
};

// Each fraction first opens a gap, then fills it with a copy growing out of the end level, so the
// picture changes without a jump. At 1.5 one copy and a gap take half the width each; just above,
// the gap is a second copy with fade near 0, and at 2 that copy is full.
RatchetPlan ratchetPlan(float r) {
    if (r > 1 && r <= 1.5f) return {1, 1, r - 1, 0, 0};
    if (r > 1.5f && r <= 2) return {2, 0, 0, 1, (r - 1.5f) * 2};
    if (r > 2 && r <= 2.5f) return {2, 1, (r - 2) * 2 / 3, 0, 0};
    if (r > 2.5f && r <= 3) return {3, 0, 0, 1, (r - 2.5f) * 2};
    if (r > 3 && r <= 3.5f) return {3, 3, (r - 3) / 2, 0, 0};
    if (r > 3.5f && r <= 4) return {4, 0, 0, 3, (r - 3.5f) * 2};
    // Beyond the table: whole copies, at least one, and never more than pieces could hold.
    const float rounded = std::isfinite(r) ? std::round(std::clamp(r, 1.0f, 1024.0f)) : 1.0f;
    return {static_cast<int32_t>(rounded), 0, 0, 0, 0};
}

} // namespace

namespace AM_SegmentShape {

SegmentEnvelopeRecord makeDefault() {
    SegmentEnvelopeRecord record;
    for (int32_t i = 0; i < SegmentEnvelopeRecord::kSteps; ++i) {
        record.shape[i] = kSaw;
        record.active[i] = i % SegmentEnvelopeRecord::kGroup == 0 ? 1 : 0;
        record.curve[i] = static_cast<float>(i) / 16 - 1;
        record.endLevel[i] = 0;
        record.startLevel[i] = 1;
        record.ratchet[i] = 1;
    }
    return record;
}

void takeUntrusted(SegmentEnvelopeRecord& record, const void* bytes, std::size_t size) {
    if (bytes != nullptr) std::memcpy(&record, bytes, std::min(size, sizeof record));
    for (int32_t i = 0; i < SegmentEnvelopeRecord::kSteps; ++i) {
        // Out-of-range shapes go to the nearest valid one, so 7 becomes a triangle.
        record.shape[i] = std::clamp(record.shape[i], 0, 2);
        record.curve[i] = std::clamp(shapeFinite(record.curve[i]), -1.0f, 1.0f);
        record.endLevel[i] = std::clamp(shapeFinite(record.endLevel[i]), 0.0f, 1.0f);
        record.startLevel[i] = std::clamp(shapeFinite(record.startLevel[i]), 0.0f, 1.0f);
        const float r = record.ratchet[i];
        record.ratchet[i] = std::isfinite(r) ? std::clamp(r, 1.0f, 4.0f) : 1.0f;
    }
}

int32_t buildShape(BezierSegment* pieces, int32_t shape, float s, float e, float c) {
    if (shape == kSquare) {
        // The curve sets the width of the start level: -1 gives 0, 0 gives a half, 1 the full
        // width. A part without width is left out, so the extremes return one piece.
        const float w = c * 0.5f + 0.5f;
        int32_t count = 0;
        if (w > 0) pieces[count++] = shapeFlat(0, w, s, w / 2, w / 2);
        if (1 - w > 0) pieces[count++] = shapeFlat(w, 1, e, w + (1 - w) / 2, w + (1 - w) / 2);
        return count;
    }
    if (shape == kTriangle) {
        const bool up = c > 0;
        const float a = std::fabs(c);
        const float h = a / 2;
        // The triangle runs from the end level up or down to the start level at x = 0.5 and back.
        // Curve 0 gives straight sides, positive values round the peak, and negative ones pull the
        // control points towards the end level for a sharper spike.
        const float f = up ? s : (e - s) * a + s;
        const float k = up ? h + 0.5f : 0.5f;
        pieces[0] = {{{0, e}, {h, e}, {up ? 0.5f - h : 0.5f, up ? s : f}, {0.5f, s}}};
        pieces[1] = {{{0.5f, s}, {k, f}, {1 - h, e}, {1, e}}};
        return 2;
    }
    const float a = std::fabs(c);
    const float gx = c > 0 ? 1.0f : 0.0f;
    const float gy = c > 0 ? s : e;
    // The control points start on the straight line at x = 0.25 and 0.75 and move towards a
    // corner. With start 1, end 0 and curve -0.5 they become (0.125, 0.375) and (0.375, 0.125), an
    // early fall.
    const float m1 = e + 0.75f * (s - e);
    const float m2 = e + 0.25f * (s - e);
    pieces[0] = {{{0, s},
                  {(gx - 0.25f) * a + 0.25f, (gy - m1) * a + m1},
                  {(gx - 0.75f) * a + 0.75f, (gy - m2) * a + m2},
                  {1, e}}};
    return 1;
}

int32_t buildSegmentShape(BezierSegment* pieces, const SegmentEnvelopeRecord& record, int32_t step) {
    if (step < 0 || step >= SegmentEnvelopeRecord::kSteps) return 0;
    const auto i = static_cast<std::size_t>(step);
    const float e = record.endLevel[i];
    const int32_t count = buildShape(pieces, record.shape[i], record.startLevel[i], e, record.curve[i]);
    const float r = record.ratchet[i];
    // A ratchet of 1 would leave the pieces unchanged, so it is skipped.
    return r > 1 ? applyRatchet(pieces, count, r, e) : count;
}

int32_t applyRatchet(BezierSegment* pieces, int32_t count, float ratchet, float endLevel, int32_t capacity) {
    if (count <= 0 || count > capacity) return std::min(std::max(count, 0), capacity);
    const RatchetPlan plan = ratchetPlan(ratchet);
    // For 2.25 the gap is 1/6 wide and each copy 5/12: copy, gap from 5/12 to 7/12, copy.
    const float scale = (1 - plan.gapWidth) / static_cast<float>(plan.copies);
    for (int32_t i = 0; i < count; ++i)
        for (vec2& p : pieces[i].p)
            p.x *= scale;
    int32_t total = count;
    const int32_t steps = plan.copies + (plan.gapAfter > 0 ? 1 : 0);
    for (int32_t k = 1; k < steps; ++k) {
        // The right edge so far, which assumes that the last piece given ends at the segment's
        // right edge.
        const float last = pieces[total - 1].p[3].x;
        if (k == plan.gapAfter) {
            if (total + 1 > capacity) break;
            const float c = plan.gapWidth;
            pieces[total++] = shapeFlat(last, last + c, endLevel, last + c / 3, last + 2 * c / 3);
            continue;
        }
        // Stops before a copy that would not fit whole, so a repeat is never cut between its
        // pieces.
        if (total + count > capacity) break;
        for (int32_t i = 0; i < count; ++i) {
            // The first pieces stay as the squeezed, unfaded pattern for every repeat, so shift
            // and fade are applied to a copy.
            BezierSegment copy = pieces[i];
            for (vec2& p : copy.p) {
                p.x += last;
                if (k == plan.fading) p.y = (p.y - endLevel) * plan.fade + endLevel;
            }
            pieces[total++] = copy;
        }
    }
    return total;
}

} // namespace AM_SegmentShape
