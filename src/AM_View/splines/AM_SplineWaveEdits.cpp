/*
 * Selects, moves and deletes knots by rewriting the segment slots of a SplineContainer in place. A
 * move first shifts the selected curve ends vertically, then sweeps the inner knots in an order
 * chosen by the sign of dx. A knot that stays between its neighbours is shifted where it is. One
 * that passes a neighbour is lifted out, its two segments are merged, and the segment it lands in
 * is split to take it. A joint is stored in both segments around it, so each step writes position
 * and selection to both.
 */
#include "AM_View/splines/AM_SplineWaveEdits.h"

#include <algorithm>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

using Seg = SplineSegment;

// A NaN fails the comparison and comes out as 0.
float waveEditUnit(float v) {
    return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

void waveEditShift(vec2& p, float dx, float dy) {
    p.x += dx;
    p.y += dy;
}

// Both segments at a joint are clamped before either derives its handles, so the handles come from
// the limited points.
void waveEditSettle(Seg& a, Seg& b) {
    a.clampY();
    b.clampY();
    a.deriveHandles();
    b.deriveHandles();
}

// A knot taken out of its place: its position, its incoming and outgoing handle.
struct LooseKnot {
    // The handles are absolute positions already shifted by the move, not offsets from the knot.
    vec2 knot, in, out;
};

// Puts `loose` back into the segment at slot `at` (which spans its x): the segment is split at the knot's
// x, the left half ends at the knot with its incoming handle, the right half starts there with its outgoing
// one; the knot stays selected.
void waveEditPlace(SplineContainer& store, int32_t at, const LooseKnot& loose) {
    // This refers into the store, so the split goes to local copies and the selection is read
    // before the slot is overwritten.
    Seg& host = store.slot(at);
    Seg left;
    Seg right;
    host.split(host.solveTForX(loose.knot.x, -1), left, right);
    const uint8_t selection = host.selection;
    left.p3 = loose.knot;
    left.p2 = loose.in;
    // The right half now follows this one, so the left half can't be the curve's last segment.
    left.flags &= static_cast<uint8_t>(~Seg::kEndOfCurve);
    left.selection = static_cast<uint8_t>((selection & Seg::kStartSelected) | Seg::kEndSelected);
    right.p0 = loose.knot;
    right.p1 = loose.out;
    right.selection = static_cast<uint8_t>((selection & Seg::kEndSelected) | Seg::kStartSelected);
    store.slot(at) = left;
    store.insertSlot(at + 1, right);
    waveEditSettle(store.slot(at), store.slot(at + 1));
}

// Moves the curve's end knots vertically by dy, each handle following.
void waveEditMoveEnds(SplineContainer& store, int32_t start, int32_t count, float dy) {
    Seg& first = store.slot(start);
    // The start's x is pinned to 0; only its height follows the drag.
    if ((first.selection & Seg::kStartSelected) != 0) first.setStart(0, waveEditUnit(first.p0.y + dy));
    Seg& last = store.slot(start + count - 1);
    if ((last.selection & Seg::kEndSelected) == 0) return;
    last.p3.y += dy;
    last.p2.y += dy;
    last.clampY();
    last.deriveHandles();
}

// dx <= 0: the segments' selected end knots from the first to the last but one.
void waveEditMoveLeft(SplineContainer& store, int32_t start, int32_t count, float dx, float dy) {
    // Sweeping left to right means a knot is tested against a left neighbour that has already
    // moved. With knots at 1 and 2 selected and dx = -1.5 + 1 = -0.5, the first goes to 0.5 and
    // the second to 1.5, without a false crossing.
    for (int32_t i = start; i < start + count - 1;) {
        Seg& seg = store.slot(i);
        Seg& next = store.slot(i + 1);
        if ((seg.selection & Seg::kEndSelected) == 0) {
            ++i;
            continue;
        }
        const float nx = seg.p3.x + dx;
        if (nx >= seg.p0.x) {
            seg.p3 = {nx, seg.p3.y + dy};
            waveEditShift(seg.p2, dx, dy);
            waveEditShift(next.p1, dx, dy);
            next.p0 = seg.p3;
            waveEditSettle(seg, next);
            ++i;
            continue;
        }
        const LooseKnot loose{
            {nx, seg.p3.y + dy}, {seg.p2.x + dx, seg.p2.y + dy}, {next.p1.x + dx, next.p1.y + dy}};
        // The knot leaves: the next segment takes this one's start.
        next.p0 = seg.p0;
        next.p1 = seg.p1;
        // The merged segment takes its start bit from one segment and its end bit from the other;
        // the lifted knot's own bits go.
        next.selection = static_cast<uint8_t>((next.selection & Seg::kEndSelected) |
                                              (seg.selection & Seg::kStartSelected));
        // From here seg and next no longer name their old segments; nx and loose carry what is
        // still needed.
        store.removeSlot(i);
        if (nx < 0) {
            AM_STD::debugPrintf("newX < 0.f %f", static_cast<double>(nx));
            // The merged segment now sits in slot i, so i stays and only the bound shrinks.
            --count;
            continue;
        }
        int32_t at = i - 1;
        // With knots at 0, 1, 2, 3, 4, moving 3 by -2.5 gives nx = 0.5; the walk passes the
        // segment starting at 1 and stops at the one starting at 0.
        while (at > start && store.slot(at).p0.x > nx)
            --at;
        // The insertion makes up for the removal, so the merged segment is back at i + 1, where
        // the sweep goes on.
        waveEditPlace(store, at, loose);
        ++i;
    }
}

// dx > 0: the segments' selected start knots from the last down to the second.
void waveEditMoveRight(SplineContainer& store, int32_t start, int32_t count, float dx, float dy) {
    const float length = store.slot(start + count - 1).p3.x;
    // Sweeping from the right tests each knot against a right neighbour that has already moved.
    for (int32_t i = start + count - 1; i > start; --i) {
        Seg& seg = store.slot(i);
        Seg& prev = store.slot(i - 1);
        if ((seg.selection & Seg::kStartSelected) == 0) continue;
        const float nx = seg.p0.x + dx;
        if (nx <= seg.p3.x) {
            seg.p0 = {nx, seg.p0.y + dy};
            waveEditShift(seg.p1, dx, dy);
            waveEditShift(prev.p2, dx, dy);
            prev.p3 = seg.p0;
            waveEditSettle(prev, seg);
            continue;
        }
        const LooseKnot loose{
            {nx, seg.p0.y + dy}, {prev.p2.x + dx, prev.p2.y + dy}, {seg.p1.x + dx, seg.p1.y + dy}};
        // The knot leaves: the previous segment takes this one's end (and the end-of-curve bit).
        prev.p2 = seg.p2;
        prev.p3 = seg.p3;
        // The search below stops at the end-of-curve bit, so it must survive the merge.
        prev.flags = static_cast<uint8_t>((prev.flags & ~Seg::kEndOfCurve) | (seg.flags & Seg::kEndOfCurve));
        prev.selection = static_cast<uint8_t>((prev.selection & Seg::kStartSelected) |
                                              (seg.selection & Seg::kEndSelected));
        store.removeSlot(i);
        // The knot is dropped past the end. The merged segment is in slot i - 1, the next one
        // visited, so no count needs adjusting.
        if (nx > length) continue;
        int32_t at = i - 1;
        while (!store.slot(at).endsCurve() && store.slot(at).p3.x < nx)
            ++at;
        waveEditPlace(store, at, loose);
    }
}

} // namespace

namespace AM_SplineWaveEdits {

bool isKnotSelected(const SplineContainer& store, int32_t curve, int32_t knot) {
    if (knot == 0) return store.isSelected(curve, 0, Seg::kStartSelected);
    return store.isSelected(curve, knot - 1, Seg::kEndSelected);
}

// A curve of n segments has knots 0 to n. An inner knot is marked in two segments, an end knot in
// one.
void setKnotSelected(SplineContainer& store, int32_t curve, int32_t knot, bool on) {
    const int32_t start = store.getCurveStart(curve);
    const int32_t count = store.getNumSegments(curve);
    if (start < 0 || knot < 0 || knot > count) return;
    const auto mark = [on](Seg& seg, uint8_t bit) {
        seg.selection = static_cast<uint8_t>(on ? (seg.selection | bit) : (seg.selection & ~bit));
    };
    if (knot > 0) mark(store.slot(start + knot - 1), Seg::kEndSelected);
    if (knot < count) mark(store.slot(start + knot), Seg::kStartSelected);
}

void clearSelection(SplineContainer& store) {
    const int32_t used = store.segmentsUsed();
    for (int32_t i = 0; i < used; ++i)
        store.slot(i).selection = 0;
}

bool anyKnotSelected(const SplineContainer& store, int32_t curve) {
    const int32_t count = store.getNumSegments(curve);
    for (int32_t k = 0; k <= count; ++k)
        if (isKnotSelected(store, curve, k)) return true;
    return false;
}

void moveSelected(SplineContainer& store, int32_t curve, float dx, float dy) {
    const int32_t start = store.getCurveStart(curve);
    const int32_t count = store.getNumSegments(curve);
    if (start < 0 || count == 0) return;
    waveEditMoveEnds(store, start, count, dy);
    // A dx of 0 takes the leftward sweep, where the knots keep their x and no re-ordering happens.
    if (dx <= 0)
        waveEditMoveLeft(store, start, count, dx, dy);
    else
        waveEditMoveRight(store, start, count, dx, dy);
}

void deleteSelected(SplineContainer& store, int32_t curve) {
    const int32_t count = store.getNumSegments(curve);
    int32_t knot = 0;
    // One attempt per original knot is enough, as each either removes a knot or steps past a
    // refused one.
    for (int32_t attempt = 0; attempt <= count; ++attempt) {
        const int32_t knots = store.getNumSegments(curve) + 1;
        while (knot < knots && !isKnotSelected(store, curve, knot))
            ++knot;
        if (knot >= knots) return;
        // After a removal the following knot takes this index, so the index advances only on a
        // refusal.
        if (!store.removePoint(curve, knot)) ++knot;
    }
}

} // namespace AM_SplineWaveEdits
