#include "AM_View/draw/AM_CurveGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ThreadScratch.h"

namespace {

vec2 operator+(vec2 a, vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
vec2 operator-(vec2 a, vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
vec2 operator*(vec2 a, float k) {
    return {a.x * k, a.y * k};
}
float dot(vec2 a, vec2 b) {
    return a.x * b.x + a.y * b.y;
}
float length(vec2 a) {
    return std::sqrt(dot(a, a));
}
// The unit vector of `a`; the zero vector stays zero rather than becoming NaN.
vec2 unit(vec2 a) {
    const float l = length(a);
    return l > 0 ? a * (1.0f / l) : vec2{};
}
// The unit normal (-dy, dx) of the direction `d`.
vec2 normal(vec2 d) {
    return unit(vec2{-d.y, d.x});
}
vec2 lerp(vec2 a, vec2 b, float t) {
    return a + (b - a) * t;
}

constexpr float kLineEpsilon = 1e-5f;

} // namespace

int32_t vec2RayIntersect(vec2& out, vec2 p1, vec2 p2, vec2 p3, vec2 p4) {
    const vec2 d1 = p2 - p1;
    const vec2 d2 = p4 - p3;
    const float t = d2.y * d1.x - d2.x * d1.y;
    const float m = (p1.y - p3.y) * d2.x - (p1.x - p3.x) * d2.y;
    const float l = (p1.y - p3.y) * d1.x - (p1.x - p3.x) * d1.y;
    if (std::fabs(m) < kLineEpsilon && std::fabs(l) < kLineEpsilon && std::fabs(t) < kLineEpsilon) {
        out = (p1 + p2) * 0.5f;
        return 0;
    }
    if (std::fabs(t) < kLineEpsilon) {
        out = vec2{};
        return 0;
    }
    const float ua = m / t;
    const float ub = l / t;
    out = p1 + d1 * ua;
    return ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1 ? 1 : 2;
}

int32_t solveCubic(float roots[3], float a, float b, float c, float d) {
    constexpr double kZero = 0.001;
    if (std::fabs(a) < kZero) {
        if (std::fabs(b) < kZero) {
            if (std::fabs(c) < kZero) return 0;
            roots[0] = -d / c;
            return 1;
        }
        const double disc = double(c) * c - 4.0 * b * d;
        if (disc < 0) return 0;
        roots[0] = static_cast<float>((std::sqrt(disc) - c) / (2.0 * b));
        roots[1] = static_cast<float>((-c - std::sqrt(disc)) / (2.0 * b));
        return 2;
    }
    const double B = double(b) / a, C = double(c) / a, E = double(d) / a;
    const double p = (3 * C - B * B) / 3;
    const double q = (2 * B * B * B - 9 * B * C + 27 * E) / 27;
    const double disc = std::pow(p / 3, 3) + (q / 2) * (q / 2);
    const double shift = B / 3;
    if (disc < 0) {
        const double m = -p / 3;
        const double r = std::sqrt(m * m * m);
        const double phi = std::acos(std::clamp(-q / (2 * r), -1.0, 1.0));
        const double k = 2 * std::cbrt(r);
        for (int i = 0; i < 3; ++i)
            roots[i] = static_cast<float>(k * std::cos((phi + 2 * i * std::numbers::pi) / 3) - shift);
        return 3;
    }
    if (disc == 0) {
        const double u = std::cbrt(-q / 2);
        roots[0] = static_cast<float>(2 * u - shift);
        roots[1] = static_cast<float>(-u - shift);
        return 2;
    }
    const double s = std::sqrt(disc);
    roots[0] = static_cast<float>(std::cbrt(s - q / 2) - std::cbrt(s + q / 2) - shift);
    return 1;
}

bool triangle::contains(float x, float y) const {
    auto side = [x, y](const vec2& vi, const vec2& vj) {
        return (y - vi.y) * vj.x + (vj.y - y) * vi.x + (vi.y - vj.y) * x >= 0;
    };
    const bool s0 = side(*vertices[1], *vertices[2]);
    const bool s1 = side(*vertices[0], *vertices[1]);
    const bool s2 = side(*vertices[2], *vertices[0]);
    return s0 == s1 && s1 == s2;
}

void bridgeBezierGaps(std::vector<BezierSegment>& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        const vec2 end = path[i - 1].p[3];
        const vec2 start = path[i].p[0];
        if (start == end) continue;
        const vec2 third = (start - end) * (1.0f / 3.0f);
        path.insert(path.begin() + static_cast<std::ptrdiff_t>(i),
                    BezierSegment{{end, end + third, start - third, start}});
        ++i; // the bridge itself needs no bridge
    }
}

namespace {

// How many chords segment `s` needs so that none strays more than `tolerance` from the curve, 1 to
// kMaxFlatteningChords. A segment whose control points lie within the tolerance of its chord, between its
// ends, is that chord (the curve stays inside their hull). Otherwise the uniform split follows Wang's bound
// for cubics: n = sqrt(3/4 * max |second difference| / tolerance).
int32_t flatteningChords(const BezierSegment& s, float tolerance) {
    const vec2 chord = s.p[3] - s.p[0];
    const float chordLength = length(chord);
    if (chordLength > 0 && tolerance > 0) {
        bool flat = true;
        for (int i = 1; i <= 2 && flat; ++i) {
            const vec2 d = s.p[i] - s.p[0];
            const float along = dot(d, chord) / chordLength;
            const float across = std::abs(d.x * chord.y - d.y * chord.x) / chordLength;
            flat = across <= tolerance && along >= -tolerance && along <= chordLength + tolerance;
        }
        if (flat) return 1;
    }
    const float bend = std::max(length(s.p[0] - s.p[1] * 2 + s.p[2]), length(s.p[1] - s.p[2] * 2 + s.p[3]));
    const float n = std::ceil(std::sqrt(0.75f * bend / tolerance));
    // Not a number (a non-finite point or tolerance) takes the most chords, as a huge bend does.
    if (!(n < static_cast<float>(kMaxFlatteningChords))) return kMaxFlatteningChords;
    return std::max(1, static_cast<int32_t>(n));
}

} // namespace

void flattenBezierPath(std::vector<vec2>& polyline, const std::vector<BezierSegment>& path, float tolerance) {
    vec2 previousEnd = kBreakMarker;
    for (const BezierSegment& segment : path) {
        const bool gap = !(previousEnd == kBreakMarker) && !(previousEnd == segment.p[0]);
        if (gap && !(polyline.empty() == false && polyline.back() == kBreakMarker))
            polyline.push_back(kBreakMarker);
        const int32_t chords = flatteningChords(segment, tolerance);
        for (int32_t i = 0; i <= chords; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(chords);
            const float u = 1 - t;
            polyline.push_back(segment.p[0] * (u * u * u) + segment.p[1] * (3 * u * u * t) +
                               segment.p[2] * (3 * u * t * t) + segment.p[3] * (t * t * t));
        }
        previousEnd = segment.p[3];
    }
    polyline.push_back(kBreakMarker);
}

namespace {

// Splits a cubic at t (de Casteljau) into the part before and the part after.
void splitSegment(const BezierSegment& s, float t, BezierSegment& before, BezierSegment& after) {
    const vec2 a = lerp(s.p[0], s.p[1], t), b = lerp(s.p[1], s.p[2], t), c = lerp(s.p[2], s.p[3], t);
    const vec2 ab = lerp(a, b, t), bc = lerp(b, c, t);
    const vec2 mid = lerp(ab, bc, t);
    before = BezierSegment{{s.p[0], a, ab, mid}};
    after = BezierSegment{{mid, bc, c, s.p[3]}};
}

struct EdgeCrossings {
    float a, b, c; // the scaled distance cubic's first three coefficients (the slope needs them)
    float d0;
    int32_t count;
    float t[3];

    bool outsideAtMiddle() const { return a * 0.125f + b * 0.25f + c * 0.5f + d0 * 0.01f > 0; }
};

// The distance of the segment's points from the edge as a cubic in t, scaled by 0.01, and its roots in
// [0.01, 1], ascending.
EdgeCrossings crossings(const BezierSegment& s, vec2 a, vec2 n) {
    float d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = dot(s.p[i] - a, n);
    EdgeCrossings e{};
    e.a = (-d[0] + 3 * d[1] - 3 * d[2] + d[3]) * 0.01f;
    e.b = (3 * d[0] - 6 * d[1] + 3 * d[2]) * 0.01f;
    e.c = (3 * d[1] - 3 * d[0]) * 0.01f;
    e.d0 = d[0];
    float roots[3];
    const int32_t n3 = solveCubic(roots, e.a, e.b, e.c, d[0] * 0.01f);
    for (int32_t i = 0; i < n3; ++i)
        if (roots[i] >= 0.01f && roots[i] <= 1.0f) e.t[e.count++] = roots[i];
    // At most three roots: two compare-and-swap passes sort them.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t k = 0; k + 1 < e.count; ++k)
            if (e.t[k] > e.t[k + 1]) std::swap(e.t[k], e.t[k + 1]);
    return e;
}

// Clips the segment in slot `i` against one edge. Returns the next slot to examine.
size_t clipSlot(std::vector<BezierSegment>& path, size_t i, vec2 a, vec2 n) {
    // Each re-examination starts at a crossing, so the crossing itself is no longer a root in [0.01, 1];
    // a cubic has at most three, and the bound only guards against rounding finding the same one again.
    for (int examination = 0; examination < 4; ++examination) {
        const EdgeCrossings e = crossings(path[i], a, n);
        // Without a crossing in [0.01, 1], or with one only at the very end, the distance keeps one sign
        // over the body of the segment; reading it at t = 0.5 decides even when the start or the end lies
        // exactly on the edge (as it does for every piece made by an earlier split), where reading the
        // end point would keep a segment that runs outside.
        const bool bodyOutside = e.outsideAtMiddle();
        if (e.count == 0) {
            if (!bodyOutside) return i + 1;
            path.erase(path.begin() + static_cast<std::ptrdiff_t>(i));
            return i;
        }
        if (e.count == 1 && e.t[0] > 0.99f) {
            if (!bodyOutside) return i + 1;
            path.erase(path.begin() + static_cast<std::ptrdiff_t>(i));
            return i;
        }
        bool examineAgain = false;
        for (int32_t r = 0; r < e.count && !examineAgain; ++r) {
            const float t = e.t[r];
            const float slope = 3 * e.a * t * t + 2 * e.b * t + e.c;
            if (std::fabs(slope) < 0.01f) continue; // touches the edge without crossing it
            const bool rootsRemain = r + 1 < e.count;
            BezierSegment before, after;
            splitSegment(path[i], t, before, after);
            if (slope < 0) { // entering: keep the part after the crossing
                path[i] = after;
                examineAgain = rootsRemain;
                if (!rootsRemain) return i + 1;
                continue;
            }
            path[i] = before; // leaving: keep the part before, examine the rest next
            if (rootsRemain) path.insert(path.begin() + static_cast<std::ptrdiff_t>(i) + 1, after);
            return i + 1;
        }
        if (!examineAgain) return i + 1; // every root only touches the edge
    }
    return i + 1;
}

} // namespace

// A segment whose only crossing lies at its very end is decided by its body; the scan then goes on with
// the following segments, so that every segment is clipped by every edge.
void clipBezierPath(std::vector<BezierSegment>& path, const vec2* polygon, int32_t count) {
    if (polygon == nullptr) return;
    for (int32_t edge = 0; edge < count; ++edge) {
        const vec2 a = polygon[edge];
        const vec2 b = polygon[(edge + 1) % count];
        if (a == b) continue;
        const vec2 n = normal(b - a);
        for (size_t i = 0; i < path.size();)
            i = clipSlot(path, i, a, n);
    }
}

int32_t optimizePath(vec2* points, int32_t count, float minimumDistance, float tolerance) {
    if (points == nullptr || count < 3) return count == 2 && points[0] == points[1] ? 1 : count;
    for (int32_t i = 1; i < count; ++i)
        if (std::isnan(points[i].x) || std::isnan(points[i].y))
            AM_STD::debugPrintf("optimizePath %d is NaN", i);
    vec2 last = points[0];
    int32_t kept = 1;
    for (int32_t i = 1; i <= count - 2;) {
        const vec2 p = points[i];
        if (i < count - 2 && points[i + 2] == last) {
            i += 3; // out and back
            continue;
        }
        if (points[i + 1] == last) {
            i += 2;
            continue;
        }
        if (length(p - last) < minimumDistance) {
            ++i;
            continue;
        }
        const vec2 next = points[i + 1];
        const vec2 span = next - last;
        const float spanSquared = dot(span, span);
        const float t = spanSquared > 0 ? std::clamp(dot(p - last, span) / spanSquared, 0.0f, 1.0f) : 0.0f;
        if (length(p - (last + span * t)) >= tolerance) {
            points[kept++] = p;
            last = p;
        }
        ++i;
    }
    if (!(points[count - 1] == last)) points[kept++] = points[count - 1];
    return kept;
}

namespace {

// Collects the two sides of a stroke outline: left points from the front of the buffer, right points
// from its end backwards, so that no side needs to know the other's length in advance.
class OutlineSides {
public:
    OutlineSides(vec2* buffer, int32_t capacity) : buffer(buffer), capacity(capacity) {}
    void left(vec2 p) { put(leftCount++, p); }
    void right(vec2 p) {
        ++rightCount;
        put(capacity - rightCount, p);
    }
    // Open path: the right side read from its last point back follows the left side.
    int32_t joinOpen() {
        if (overflow) return 0;
        std::copy(buffer + capacity - rightCount, buffer + capacity, buffer + leftCount);
        return leftCount + rightCount;
    }
    // Closed path: left ring closed, break marker, right ring closed.
    int32_t joinClosed() {
        if (overflow || leftCount == 0 || rightCount == 0 || leftCount + rightCount + 3 > capacity) return 0;
        const vec2 firstLeft = buffer[0];
        const vec2 firstRight = buffer[capacity - rightCount];
        buffer[leftCount] = firstLeft;
        buffer[leftCount + 1] = kBreakMarker;
        std::copy(buffer + capacity - rightCount, buffer + capacity, buffer + leftCount + 2);
        const int32_t total = leftCount + 2 + rightCount;
        buffer[total] = firstRight;
        return total + 1;
    }

private:
    void put(int32_t index, vec2 p) {
        if (leftCount + rightCount > capacity) {
            overflow = true;
            return;
        }
        buffer[index] = p;
    }

    vec2* buffer;
    int32_t capacity;
    int32_t leftCount = 0;
    int32_t rightCount = 0;
    bool overflow = false;
};

// One side of a mitred joint at B between the offset lines of A-B and B-C, offset by `side` (the unit
// normals m1 and m2 already scaled by +w or -w). Returns the intersection result.
int32_t joint(vec2 a, vec2 b, vec2 c, vec2 m1, vec2 m2, float w, bool leftSide, OutlineSides& sides) {
    vec2 x;
    const int32_t result = vec2RayIntersect(x, a + m1, b + m1, b + m2, c + m2);
    auto emit = [&](vec2 p) { leftSide ? sides.left(p) : sides.right(p); };
    if (result == 0) return 0;
    if (result == 1 || length((b + m1) - (b + m2)) <= std::sqrt(3.0f) * w) {
        emit(x);
        return result;
    }
    emit(b + m1); // a sharp turn: bevel through a point at distance w towards the mitre tip
    emit(b + unit(x - b) * w);
    emit(b + m2);
    return result;
}

// One buffer per thread, so that contexts painting on two threads (an offscreen render beside the
// editor's) never share an outline.
struct StrokeOutlineBuffer {
    std::vector<vec2> points = std::vector<vec2>(kStrokeOutlineCapacity);
};

std::vector<vec2>& strokeBuffer() {
    return platform::ThreadScratch<StrokeOutlineBuffer>::mine().points;
}

} // namespace

const vec2* polylineStrokeOutline(const vec2* points, int32_t count, float halfWidth, int32_t& capacity) {
    vec2* buffer = strokeBuffer().data();
    const int32_t room = std::clamp(capacity, 0, kStrokeOutlineCapacity);
    capacity = 0;
    if (points == nullptr || count < 2) return buffer;
    const float w = halfWidth;
    const bool closed = points[0] == points[count - 1];
    // A closed path goes round once more to its second point, so its first joint is mitred too.
    const int32_t n = closed ? count + 1 : count;
    auto vertex = [&](int32_t i) { return i < count ? points[i] : points[1]; };
    OutlineSides sides(buffer, room);
    vec2 carried = normal(vertex(1) - vertex(0));
    if (!closed) {
        sides.left(vertex(0) + carried * w);
        sides.right(vertex(0) - carried * w);
    }
    vec2 a = vertex(0);
    for (int32_t i = 1; i + 1 < n; ++i) {
        const vec2 b = vertex(i), c = vertex(i + 1);
        if (length(b - a) < 0.1f) {
            AM_STD::debugPrint("pretty close points");
            continue;
        }
        if (length(c - a) < 0.01f) {
            AM_STD::debugPrint("pretty close spike");
            continue;
        }
        const vec2 m1 = normal(b - a), m2 = normal(c - b);
        joint(a, b, c, m1 * w, m2 * w, w, true, sides);
        const int32_t rightResult = joint(a, b, c, m1 * -w, m2 * -w, w, false, sides);
        carried = rightResult != 0 ? m2 : m1;
        a = b;
    }
    if (closed) {
        capacity = sides.joinClosed();
        return buffer;
    }
    const vec2 end = vertex(count - 1);
    sides.left(end + carried * w);
    sides.right(end - carried * w);
    capacity = sides.joinOpen();
    return buffer;
}

void outlinePolyline(const vec2* points, int32_t count, float halfWidth, vec2* out, int32_t& capacity) {
    const int32_t needed = 2 * count + 6;
    if (capacity < needed) {
        AM_STD::debugPrint("too many points in outline path!");
        capacity = 0;
        return;
    }
    capacity = 0;
    if (points == nullptr || out == nullptr || count < 2) return;
    const float w = halfWidth;
    struct Cap {
        vec2 tip, diagonalLeft, left, right, diagonalRight;
    };
    // The cap at `end`, whose neighbour on the line is `inner`; "left" is the left of the way from the
    // start to the end of the polyline, `forward` says which way that is at this end.
    auto cap = [w](vec2 end, vec2 inner, float forward) {
        const vec2 out = unit(end - inner);
        const vec2 tip = end + out * w;
        const vec2 side = normal(tip - inner) * (-forward);
        return Cap{tip, end + unit(out + side) * w, end + side * w, end - side * w,
                   end + unit(out - side) * w};
    };
    const Cap start = cap(points[0], points[1], 1.0f);
    const Cap finish = cap(points[count - 1], points[count - 2], -1.0f);
    int32_t k = 0;
    out[k++] = start.tip;
    out[k++] = start.diagonalLeft;
    out[k++] = start.left;
    for (int32_t i = 1; i + 1 < count; ++i)
        out[k++] = points[i] + normal(points[i + 1] - points[i - 1]) * w;
    out[k++] = finish.left;
    out[k++] = finish.diagonalLeft;
    out[k++] = finish.tip;
    out[k++] = finish.diagonalRight;
    out[k++] = finish.right;
    for (int32_t i = count - 2; i >= 1; --i)
        out[k++] = points[i] - normal(points[i + 1] - points[i - 1]) * w;
    out[k++] = start.right;
    out[k++] = start.diagonalRight;
    capacity = k;
}

void nearestPathSegments(vec2 point, const vec2* path, int32_t count, vec2 out[4], int32_t& segmentCount) {
    segmentCount = 0;
    if (path == nullptr) {
        AM_STD::debugPrint("NULL? Why would you do that?!");
        return;
    }
    if (count <= 0) {
        AM_STD::debugPrint("numberOfPointsInPath = 0? Why would you do that?!");
        AM_STD::debugPrint("no points in path found!");
        return;
    }
    int32_t nearest = 0;
    float best = length(path[0] - point);
    for (int32_t i = 1; i < count; ++i) {
        const float distance = length(path[i] - point);
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    if (count == 1) {
        out[0] = path[0]; // a lone point has no segment; report it as one of zero length
        out[1] = path[0];
        segmentCount = 1;
        return;
    }
    if (nearest == 0) {
        out[0] = path[0];
        out[1] = path[1];
        segmentCount = 1;
        return;
    }
    if (nearest == count - 1) {
        out[0] = path[count - 1];
        out[1] = path[count - 2];
        segmentCount = 1;
        return;
    }
    out[0] = path[nearest - 1];
    out[1] = path[nearest];
    out[2] = path[nearest + 1];
    out[3] = path[nearest];
    segmentCount = 2;
}
