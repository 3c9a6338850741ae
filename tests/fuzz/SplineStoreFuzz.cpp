// Random edits of the spline wave store and its editor's operations, read from the input: after every
// edit the store keeps its invariants (one free mark at the used count, each curve from x = 0 with its
// knots joined and in x order, y within [0, 1], every value finite) and the curve keeps its length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AM_View/splines/AM_SplineContainer.h"
#include "AM_View/splines/AM_SplineWaveEdits.h"

namespace {

void splineStoreCheck(bool condition) {
    if (!condition) std::abort();
}

bool splineStoreFinite(vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

void checkSplineStore(const SplineContainer& store, float length) {
    const int32_t used = store.segmentsUsed();
    int32_t marks = 0;
    for (int32_t i = 0; i < SplineContainer::kMaxSegments; ++i)
        marks += store.slot(i).isFreeMark() ? 1 : 0;
    splineStoreCheck(marks == (used < SplineContainer::kMaxSegments ? 1 : 0));
    splineStoreCheck(used == 0 || store.slot(used - 1).endsCurve());
    for (int32_t i = 0; i < used; ++i) {
        const SplineSegment& s = store.slot(i);
        const bool first = i == 0 || store.slot(i - 1).endsCurve();
        splineStoreCheck(splineStoreFinite(s.p0) && splineStoreFinite(s.p1) && splineStoreFinite(s.p2) &&
                         splineStoreFinite(s.p3));
        splineStoreCheck(s.p0.x <= s.p3.x);
        splineStoreCheck(s.p0.y >= 0 && s.p0.y <= 1 && s.p3.y >= 0 && s.p3.y <= 1);
        splineStoreCheck(first ? s.p0.x == 0 : s.p0 == store.slot(i - 1).p3);
    }
    splineStoreCheck(used == 0 || store.getCurveLength(0) == length);
}

// Reads the input as a stream of small numbers.
struct SplineStoreInput {
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // A value in [-range, range] from two bytes.
    float signedValue(float range) {
        const int32_t raw = (byte() << 8) | byte();
        return (static_cast<float>(raw) / 65535.0f * 2 - 1) * range;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    SplineStoreInput in{data, size};
    SplineContainer store;
    SplineSegment hump;
    hump.setBezier({{{0, 0}, {0, 1}, {0, 1}, {1, 0}}});
    hump.flags = static_cast<uint8_t>(in.byte() % 4);
    store.insertCurve(hump);
    const int32_t extra = in.byte() % 12;
    for (int32_t i = 0; i < extra; ++i)
        store.insertSegments(hump);
    const float length = store.getCurveLength(0);
    checkSplineStore(store, length);
    for (int32_t step = 0; step < 64 && in.more(); ++step) {
        const int32_t knots = store.getNumSegments(0) + 1;
        switch (in.byte() % 6) {
        case 0:
            AM_SplineWaveEdits::setKnotSelected(store, 0, in.byte() % (knots + 1), (in.byte() & 1) != 0);
            break;
        case 1: {
            const float dx = in.signedValue(length * 1.5f);
            const float dy = in.signedValue(1.5f);
            AM_SplineWaveEdits::moveSelected(store, 0, dx, dy);
            break;
        }
        case 2:
            AM_SplineWaveEdits::deleteSelected(store, 0);
            break;
        case 3:
            store.removePoint(0, in.byte() % (knots + 2));
            break;
        case 4: {
            SplineSegment& first = store.slot(0);
            first.setStart(0, std::fabs(in.signedValue(1)));
            break;
        }
        default:
            AM_SplineWaveEdits::clearSelection(store);
            break;
        }
        checkSplineStore(store, length);
    }
    return 0;
}
