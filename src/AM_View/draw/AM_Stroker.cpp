/*
 * Prepares a polyline in a per-thread work copy and hands it on to be outlined. Closing comes
 * before simplification, so the closing segment is simplified with the rest. Each refusal returns
 * early with a count of 0, which callers must test.
 */
#include "AM_View/draw/AM_Stroker.h"

#include <cmath>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ThreadScratch.h"

namespace AM_Stroker {
namespace {

// The copy of a polyline that closing and simplifying work on, one per thread.
struct StrokerWorkCopy {
    std::vector<AM_Point> points;
};

} // namespace

Outline outline(const AM_Point* points, int32_t count, float width, bool closed) {
    Outline result;
    if (points == nullptr || count <= 0) return result;
    // The finite test is needed as well: neither infinity nor a not-a-number width is caught by
    // the comparison with 0.
    if (!std::isfinite(width) || width <= 0) {
        AM_STD::debugPrint("Warning: stroke width is not a positive number; not drawn");
        return result;
    }
    // A copy, so that closing and simplifying never write into the caller's array.
    std::vector<AM_Point>& work = platform::ThreadScratch<StrokerWorkCopy>::mine().points;
    work.assign(points, points + count);
    // An already closed list gets no second copy of its first point, which would add a zero-length
    // segment.
    if (closed && !(work.front() == work.back())) work.push_back(work.front());
    result.simplifiedCount =
        optimizePath(work.data(), static_cast<int32_t>(work.size()), kMinDistance, kTolerance);
    if (result.simplifiedCount < 2) return result;
    // Goes in as the limit and comes back as the number of points written, 0 meaning refused.
    int32_t capacity = kStrokeOutlineCapacity;
    result.points = polylineStrokeOutline(work.data(), result.simplifiedCount, width * 0.5f, capacity);
    if (capacity == 0) {
        AM_STD::debugPrintf("Warning: stroke of %d points needs more than %d outline points; not drawn",
                            result.simplifiedCount, kStrokeOutlineCapacity);
        return result;
    }
    if (capacity > kLargeOutline)
        AM_STD::debugPrintf("optNumPoints %d -> outlinePoints %d", result.simplifiedCount, capacity);
    result.count = capacity;
    return result;
}

} // namespace AM_Stroker
