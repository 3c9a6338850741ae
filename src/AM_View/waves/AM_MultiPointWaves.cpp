/*
 * Edits, evaluates and renders a set of 16 waves kept in the caller's two records. takeCurve and
 * takeWaves bring raw bytes into the ranges that the rest relies on. Two paths then lead to
 * segmentLevel: curveSegment builds a piece in the record's own sign for drawing and for
 * insertPoint, while mpRenderSegment builds a negated one for renderWave, on which wavePreview
 * rests. All waves share one point count, so adding or removing a point has to touch each of them.
 */
#include "AM_View/waves/AM_MultiPointWaves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

constexpr int32_t kMpWaves = MultiPointCurve::kWaves;
constexpr int32_t kMpSlots = MultiPointCurve::kSlots;
constexpr int32_t kMpSamples = MultiPointWaves::kSamples;
constexpr float kMpInsertLeft = 0.001f;
constexpr float kMpInsertRight = 0.999f;

bool mpWave(int32_t w) {
    return w >= 0 && w < kMpWaves;
}

// Holds the count at each use, so loops stay within the slots even for a record that did not pass
// takeCurve. The minimum of 4 also means that points 1 and n - 1 exist.
int32_t mpPoints(const MultiPointCurve& curve) {
    return std::clamp(curve.numPoints, MultiPointCurve::kMinPoints, kMpSlots);
}

// Infinities become 0 rather than the nearer limit, and so does NaN, which a clamp alone would let
// through.
float mpHeld(float v, float lo, float hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}

// Holds every value of a field to lo..hi, leaving those within untouched (byte for byte).
template <class Rows> void mpHoldField(Rows& rows, float lo, float hi) {
    // The test is written negated because NaN fails both comparisons and must land in the
    // correction too.
    for (auto& row : rows)
        for (float& v : row)
            if (!(v >= lo && v <= hi)) v = mpHeld(v, lo, hi);
}

// Field f of wave w blended by `fraction` towards the next wave.
struct MpBlend {
    int32_t w;
    int32_t partner;
    float fraction;
    // With fraction 0 the partner is not read and the value comes back unchanged. Otherwise 0.2
    // and 0.6 at fraction 0.25 give 0.3.
    float operator()(const float (&field)[kMpWaves][kMpSlots], int32_t j) const {
        const float a = field[w][j];
        return fraction == 0 ? a : a + (field[partner][j] - a) * fraction;
    }
};

// Takes row `from` out and puts it in at `to`; the rows between move one place towards `from`.
template <class Rows> void mpMove(Rows& rows, int32_t from, int32_t to) {
    constexpr std::size_t row = sizeof rows[0];
    float held[row / sizeof(float)];
    // The row is saved before the shift overwrites it. Moving 2 to 5 shifts rows 3, 4, 5 to 2, 3,
    // 4 and puts the saved row at 5; the ranges overlap, hence memmove.
    std::memcpy(held, rows[from], row);
    if (from < to)
        std::memmove(rows + from, rows + from + 1, row * static_cast<std::size_t>(to - from));
    else
        std::memmove(rows + to + 1, rows + to, row * static_cast<std::size_t>(from - to));
    std::memcpy(rows[to], held, row);
}

// Rows lo and hi are only read. With lo 2 and hi 6, rows 3, 4 and 5 take 0.25, 0.5 and 0.75 of the
// way.
template <class Rows> void mpMorph(Rows& rows, int32_t lo, int32_t hi) {
    for (int32_t k = lo + 1; k < hi; ++k) {
        const float f = static_cast<float>(k - lo) / static_cast<float>(hi - lo);
        for (std::size_t j = 0; j < std::size(rows[k]); ++j)
            rows[k][j] = rows[lo][j] + (rows[hi][j] - rows[lo][j]) * f;
    }
}

// Segment i of wave w as the renderer takes it: levels negated (positive up), the point before point 0 is
// the last point in both modes, the cyclic wave's last segment leans on level 0 and the open wave ends at
// -1 on a fixed slope.
AM_MultiPoint::Segment mpRenderSegment(const MultiPointCurve& curve, int32_t w, int32_t i, int32_t mode) {
    const int32_t n = mpPoints(curve);
    const auto level = [&curve, w](int32_t j) { return -curve.y[w][j]; };
    // x0 and x1 stay 0, because renderWave places a segment by whole entries and segmentLevel does
    // not read them.
    AM_MultiPoint::Segment s;
    s.y0 = level(i);
    s.y1 = i + 1 < n ? level(i + 1) : level(0);
    s.before = i == 0 ? level(n - 1) : level(i - 1);
    s.after = i + 2 < n ? level(i + 2) : level(1);
    s.shapeOut = curve.shapeOut[w][i];
    s.shapeIn = i + 1 < n ? curve.shapeIn[w][i + 1] : curve.shapeIn[w][0];
    if (mode == AM_MultiPoint::kModeOpen) {
        if (i == n - 1) s.y1 = -1;
        // Once fixedEnd is set, segmentLevel ignores `after` and shapeIn for the end slope and
        // uses endTerm instead.
        s.fixedEnd = i >= n - 2;
        s.endTerm = -1;
    } else if (i == n - 1) {
        s.after = 0;
    }
    return s;
}

// Maps x to an entry, rounding down: 0.1 gives 25. An x of 1 gives 256, one past the last entry,
// which works as an exclusive end and leaves a segment starting there empty.
int32_t mpEntry(float x) {
    return static_cast<int32_t>(std::floor(std::clamp(x, 0.0f, 1.0f) * AM_MultiPoint::kPreviewSize));
}

} // namespace

namespace AM_MultiPoint {

MultiPointCurve makeDefaultCurve() {
    // Zeroing the whole record sets the shapes to 0, which makes straight lines, and clears the
    // slots behind the four points.
    MultiPointCurve curve{};
    curve.numPoints = MultiPointCurve::kMinPoints;
    const float xs[] = {0, 0.1f, 0.5f, 0.9f};
    const float ys[] = {0, 0.5f, 0, -0.5f};
    for (int32_t w = 0; w < kMpWaves; ++w)
        for (int32_t j = 0; j < MultiPointCurve::kMinPoints; ++j) {
            curve.x[w][j] = xs[j];
            curve.y[w][j] = ys[j];
        }
    return curve;
}

MultiPointWaves makeDefaultWaves() {
    return MultiPointWaves{};
}

void takeCurve(MultiPointCurve& curve, const void* bytes, std::size_t size) {
    // With null bytes nothing is copied, yet the limits below are still applied to what the record
    // already holds. The points are not sorted here.
    if (bytes != nullptr) std::memcpy(&curve, bytes, std::min(size, sizeof curve));
    curve.numPoints = mpPoints(curve);
    mpHoldField(curve.x, 0, 1);
    mpHoldField(curve.y, -1, 1);
    mpHoldField(curve.shapeIn, -1, 1);
    mpHoldField(curve.shapeOut, -1, 1);
}

void takeWaves(MultiPointWaves& waves, const void* bytes, std::size_t size) {
    if (bytes != nullptr) std::memcpy(&waves, bytes, std::min(size, sizeof waves));
    mpHoldField(waves.values, -1, 1);
}

float segmentLevel(const Segment& s, float t) {
    const float d = s.y1 - s.y0;
    // m0 and m1 are the slopes at the start and the end. With shape 0 both equal d and the cubic
    // collapses to a straight line; with shapeOut 1/3, m0 becomes (y1 - before) / 2.
    const float m0 = d - 1.5f * s.shapeOut * (s.before - 2 * s.y0 + s.y1);
    const float m1 =
        s.fixedEnd ? 0.5f * (s.endTerm - s.y0) : d + 1.5f * s.shapeIn * (s.after - 2 * s.y1 + s.y0);
    // At t 0 this gives y0 and at t 1 the slopes cancel out to y1, so shapes bend a segment
    // without moving its ends.
    return s.y0 + t * (m0 + t * ((3 * d - 2 * m0 - m1) + t * (m0 + m1 - 2 * d)));
}

Segment curveSegment(const MultiPointCurve& curve, int32_t w, int32_t i, int32_t mode, float fraction) {
    w = std::clamp(w, 0, kMpWaves - 1);
    const int32_t n = mpPoints(curve);
    i = std::clamp(i, 0, n - 1);
    // Wave 15 blends towards wave 0, and a fraction that is not finite counts as no blend.
    const MpBlend f{w, w == kMpWaves - 1 ? 0 : w + 1, std::isfinite(fraction) ? fraction : 0.0f};
    const bool open = mode == kModeOpen;
    const int32_t next = i + 1;
    Segment s;
    s.x0 = f(curve.x, i);
    s.y0 = f(curve.y, i);
    s.shapeOut = f(curve.shapeOut, i);
    if (next < n) {
        s.x1 = f(curve.x, next);
        s.y1 = f(curve.y, next);
        s.shapeIn = f(curve.shapeIn, next);
    } else {
        // Behind the last point the segment runs to the implicit end, which borrows the level and
        // the incoming shape of point 0.
        s.x1 = 1;
        s.y1 = f(curve.y, 0);
        s.shapeIn = f(curve.shapeIn, 0);
    }
    // The cyclic wave wraps round to its last point; the open one has nothing before point 0 and
    // repeats that point's level.
    s.before = f(curve.y, i == 0 ? (open ? 0 : n - 1) : i - 1);
    s.after = f(curve.y, next + 1 < n ? next + 1 : 1);
    // These overrides must follow the general choice above, since the open curve ends at level 1
    // instead of returning to point 0.
    if (open && i == n - 1) s.y1 = 1;
    if (open && i >= n - 2) s.after = 1;
    return s;
}

float curveLevel(const MultiPointCurve& curve, int32_t w, float x, int32_t mode) {
    w = std::clamp(w, 0, kMpWaves - 1);
    const int32_t n = mpPoints(curve);
    int32_t i = 0;
    // Stops at the last point whose x is not beyond the given one, so among points sharing an x
    // the last one starts the segment.
    while (i + 1 < n && curve.x[w][i + 1] <= x)
        ++i;
    const Segment s = curveSegment(curve, w, i, mode, 0);
    // A segment without length has no position to divide by, so its middle is taken. In the
    // default curve x 0.3 lies between (0.1, 0.5) and (0.5, 0): t is 0.5 and the level 0.25.
    const float t = s.x1 == s.x0 ? 0.5f : (x - s.x0) / (s.x1 - s.x0);
    return segmentLevel(s, t);
}

void swapPoints(MultiPointCurve& curve, int32_t a, int32_t b, int32_t w, int32_t* selection) {
    // The limit is the slot count and not numPoints, because insertPoint moves its new point out
    // of slot n before the count grows.
    if (!mpWave(w) || a < 0 || a >= kMpSlots || b < 0 || b >= kMpSlots) return;
    std::swap(curve.x[w][a], curve.x[w][b]);
    std::swap(curve.y[w][a], curve.y[w][b]);
    std::swap(curve.shapeIn[w][a], curve.shapeIn[w][b]);
    std::swap(curve.shapeOut[w][a], curve.shapeOut[w][b]);
    if (selection != nullptr) std::swap(selection[a], selection[b]);
}

int32_t insertPoint(MultiPointCurve& curve, float x, float y, int32_t currentWave, int32_t mode,
                    int32_t* selection) {
    const int32_t n = mpPoints(curve);
    if (n >= kMpSlots) return -1;
    if (x > 1) x = kMpInsertRight;
    // The negated test catches NaN as well as negative positions.
    if (!(x >= 0)) x = kMpInsertLeft;
    y = mpHeld(y, -1, 1);
    // Every other wave's new point takes that wave's level where its curve is drawn (curveLevel), so no wave
    // changes shape under the insertion. In the open mode this is not the level 0 that an insertion at the
    // curve's right end (after the last point, towards the end point at x = 1) might be expected to take:
    // the open curve is drawn towards +1 there, and a point set to 0 would pull the other waves down.
    float levels[kMpWaves];
    for (int32_t w = 0; w < kMpWaves; ++w)
        levels[w] = w == currentWave ? y : curveLevel(curve, w, x, mode);
    int32_t inserted = -1;
    for (int32_t w = 0; w < kMpWaves; ++w) {
        // The new point starts in the first unused slot and is then swapped down to its place.
        curve.x[w][n] = x;
        curve.y[w][n] = levels[w];
        curve.shapeIn[w][n] = 0;
        curve.shapeOut[w][n] = 0;
        int32_t k = n;
        // The marks belong to the current wave only, so the other waves are sorted without
        // touching them.
        int32_t* marks = w == currentWave ? selection : nullptr;
        if (marks != nullptr) marks[n] = 0;
        // Each wave is searched by its own x values, so the index may differ between waves. In the
        // default curve x 0.3 passes 0.9 and 0.5 and ends at index 2; the strict comparison keeps
        // it behind points of equal x.
        for (; k > 0 && curve.x[w][k - 1] > x; --k)
            swapPoints(curve, k - 1, k, w, marks);
        if (w == currentWave) inserted = k;
    }
    curve.numPoints = n + 1;
    // If currentWave names no wave, the point has still been added to all of them, each at its own
    // curve's level, and the result is 0.
    return mpWave(currentWave) ? inserted : 0;
}

bool removePoint(MultiPointCurve& curve, int32_t j, int32_t currentWave, int32_t* selection) {
    const int32_t n = mpPoints(curve);
    // Point 0 cannot be removed, since the curve starts there and the implicit end takes its
    // level.
    if (n <= MultiPointCurve::kMinPoints || j < 1 || j >= n) return false;
    // Swapping point j upwards closes the gap and leaves the removed point in slot n - 1, outside
    // the new count. With n 6 and j 2 the swaps are 2-3, 3-4 and 4-5.
    for (int32_t w = 0; w < kMpWaves; ++w)
        for (int32_t k = j; k + 1 < n; ++k)
            swapPoints(curve, k, k + 1, w, w == currentWave ? selection : nullptr);
    // This mark travelled up with the removed point and would otherwise select the next one added
    // there.
    if (selection != nullptr) selection[n - 1] = 0;
    curve.numPoints = n - 1;
    return true;
}

void moveWave(MultiPointCurve& curve, MultiPointWaves& waves, int32_t from, int32_t to, int32_t mode) {
    if (!mpWave(from) || !mpWave(to) || from == to) return;
    if (mode == kModeDrawn) {
        mpMove(waves.values, from, to);
        return;
    }
    // The four fields have to move together, or points would end up with the levels and shapes of
    // another wave.
    mpMove(curve.x, from, to);
    mpMove(curve.y, from, to);
    mpMove(curve.shapeIn, from, to);
    mpMove(curve.shapeOut, from, to);
}

void copyWave(MultiPointCurve& curve, MultiPointWaves& waves, int32_t src, int32_t dst, int32_t mode) {
    if (!mpWave(src) || !mpWave(dst) || src == dst) return;
    if (mode == kModeDrawn) {
        // src and dst differ by the check above, so the two rows do not overlap.
        std::memcpy(waves.values[dst], waves.values[src], sizeof waves.values[dst]);
        return;
    }
    for (auto* field : {&curve.x, &curve.y, &curve.shapeIn, &curve.shapeOut})
        std::memcpy((*field)[dst], (*field)[src], sizeof(*field)[dst]);
}

void morphWaves(MultiPointCurve& curve, MultiPointWaves& waves, int32_t a, int32_t b, int32_t mode) {
    if (!mpWave(a) || !mpWave(b)) return;
    const int32_t lo = std::min(a, b);
    const int32_t hi = std::max(a, b);
    // Neighbouring or equal waves have none between them to fill.
    if (hi - lo < 2) return;
    if (mode == kModeDrawn) {
        mpMorph(waves.values, lo, hi);
        return;
    }
    // Blending x slot by slot keeps the points in order: when both outer waves are sorted, a mix
    // of them is too.
    mpMorph(curve.x, lo, hi);
    mpMorph(curve.y, lo, hi);
    mpMorph(curve.shapeIn, lo, hi);
    mpMorph(curve.shapeOut, lo, hi);
}

void renderWave(const MultiPointCurve& curve, const MultiPointWaves& waves, int32_t w, int32_t mode,
                float* out) {
    // Clearing first gives a flat line for an invalid wave and for entries that no segment covers,
    // such as those before a first point that is not at 0.
    std::fill(out, out + kPreviewSize, 0.0f);
    if (!mpWave(w)) return;
    if (mode == kModeDrawn) {
        // Integer scaling spreads the samples over the entries: entry 128 reads sample 63 and
        // entry 255 reads sample 126, so the index stays inside the row.
        for (int32_t k = 0; k < kPreviewSize; ++k)
            out[k] = waves.values[w][k * (kMpSamples - 1) / kPreviewSize];
        return;
    }
    const int32_t n = mpPoints(curve);
    for (int32_t i = 0; i < n; ++i) {
        // Points out of order (a hostile record) give segments of no entries.
        const int32_t start = mpEntry(curve.x[w][i]);
        // The default curve's points fall on entries 0, 25, 128 and 230, and the last segment
        // fills up to 256.
        const int32_t end = i + 1 < n ? mpEntry(curve.x[w][i + 1]) : kPreviewSize;
        if (end <= start) continue;
        const Segment s = mpRenderSegment(curve, w, i, mode);
        // Dividing by the entry count makes t start at 0 and stop just short of 1; the end level
        // comes from the next segment's first entry.
        const float m = static_cast<float>(end - start);
        for (int32_t k = start; k < end; ++k)
            out[k] = segmentLevel(s, static_cast<float>(k - start) / m);
    }
}

void wavePreview(const MultiPointCurve& curve, const MultiPointWaves& waves, int32_t w, int32_t mode,
                 int32_t count, float* buffer) {
    float rendered[kPreviewSize];
    renderWave(curve, waves, w, mode, rendered);
    count = std::clamp(count, 1, kPreviewSize);
    int32_t start = 0;
    for (int32_t j = 0; j < count; ++j) {
        // Computing each edge from j avoids accumulated rounding. For count 100 the first bins end
        // at 2, 5 and 7 and the last at 256; with count at most 256 no bin is empty.
        const int32_t end = (j + 1) * kPreviewSize / count;
        float best = 0;
        // The sign is kept, so a bin holding 0.5 and -0.8 yields -0.8; of equal magnitudes the
        // first wins.
        for (int32_t e = start; e < end; ++e)
            if (std::fabs(rendered[e]) > std::fabs(best)) best = rendered[e];
        buffer[j] = best;
        start = end;
    }
}

} // namespace AM_MultiPoint
