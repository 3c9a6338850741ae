#pragma once

#include <cstdint>
#include <vector>

// Plane geometry on float points shared by the drawing context and several controls: line crossings, real
// roots of a cubic, a triangle with a point-inside test, cubic Bezier paths (gap bridging, flattening,
// clipping against a convex polygon), polyline simplification and polyline outlines. Tolerances are
// absolute, in pixels; y grows downwards on screen. Diagnostics go to the debug log.
// [GUI thread] for every function: they work in place or on the caller's buffers, and the stroke outline
// uses one buffer per thread.

struct vec2 {
    float x = 0;
    float y = 0;
    bool operator==(const vec2&) const = default;
};
using AM_Point = vec2;
static_assert(sizeof(vec2) == 8, "a point is two floats; point lists are handed around as arrays");

// The point that separates sub-paths in a polyline; never a vertex.
constexpr vec2 kBreakMarker{-10000.0f, -10000.0f};

// Start, first control point, second control point, end.
struct BezierSegment {
    vec2 p[4];
};
static_assert(sizeof(BezierSegment) == 32);

// Line P1-P2 against line P3-P4. 1: the segments cross at `out`; 2: the lines cross at `out` outside a
// segment; 0: the lines coincide (`out` = midpoint of P1 and P2) or are parallel (`out` = (0, 0)).
int32_t vec2RayIntersect(vec2& out, vec2 p1, vec2 p2, vec2 p3, vec2 p4);

// The real roots of a t^3 + b t^2 + c t + d = 0, unsorted; returns how many were written (0..3).
// Coefficients below 0.001 in magnitude count as 0, falling back to the quadratic and the linear case.
int32_t solveCubic(float roots[3], float a, float b, float c, float d);

// A polygon facet.
class facet {
public:
    virtual ~facet() = default;
    virtual bool contains(float x, float y) const = 0;
    virtual int32_t getNumVertices() const = 0;
    virtual vec2* const* getVertices() const = 0;
};

// A triangle over three points the caller keeps.
class triangle : public facet {
public:
    triangle(vec2* v0, vec2* v1, vec2* v2) : vertices{v0, v1, v2} {}
    // Inside when the point lies on the same side of all three edges, for either winding.
    bool contains(float x, float y) const override;
    int32_t getNumVertices() const override { return 3; }
    vec2* const* getVertices() const override { return vertices; }

private:
    vec2* vertices[3];
};

// Inserts a straight segment before every segment whose start differs from the previous segment's end.
void bridgeBezierGaps(std::vector<BezierSegment>& path);

// The most chords flattenBezierPath gives one segment.
constexpr int32_t kMaxFlatteningChords = 31;

// Appends each segment as a polyline whose chords stay within `tolerance` of the curve (as few as that
// allows, from its two end points up to kMaxFlatteningChords + 1 points), a break marker between segments
// that do not touch, and a break marker at the end (also for an empty path). A tolerance that is not
// positive gives every segment the most chords.
void flattenBezierPath(std::vector<vec2>& polyline, const std::vector<BezierSegment>& path, float tolerance);

// Clips the path in place against the convex polygon `polygon` (a closed ring of `count` points, the
// inside on the right of each edge A->B in screen coordinates: the side where (P - A) . (-(B - A).y,
// (B - A).x) <= 0).
void clipBezierPath(std::vector<BezierSegment>& path, const vec2* polygon, int32_t count);

// Drops points that add nothing to a polyline (closer than `minimumDistance` to the last kept point,
// within `tolerance` of the line to the next point, or out-and-back spikes), in place; the first point is
// always kept. Returns the new count.
int32_t optimizePath(vec2* points, int32_t count, float minimumDistance, float tolerance);

// Capacity of the shared stroke outline buffer.
constexpr int32_t kStrokeOutlineCapacity = 16384;

// The outline of a polyline stroked with half width `halfWidth` and mitred joins, built in the shared
// buffer (returned). `capacity` gives the most points to build (at most kStrokeOutlineCapacity) and
// receives the count: an open path runs along the left side and back along the right; a closed path (first
// point equal to the last) gives the left ring, a break marker and the right ring. An outline that does not
// fit gives 0 points.
const vec2* polylineStrokeOutline(const vec2* points, int32_t count, float halfWidth, int32_t& capacity);

// A closed outline of half width `halfWidth` around an open polyline of `count` (at least 2) points, each
// end capped by a tip and two diagonal points: 2 * count + 6 points into `out`. `capacity` gives the room
// and receives the count; too little room (or fewer than 2 points) gives 0.
void outlinePolyline(const vec2* points, int32_t count, float halfWidth, vec2* out, int32_t& capacity);

// The one or two path segments next to the path point nearest to `point`, each given as its far end and
// the nearest point: `out` receives up to 4 points and `segmentCount` 0, 1 or 2.
void nearestPathSegments(vec2 point, const vec2* path, int32_t count, vec2 out[4], int32_t& segmentCount);

// ---- One cubic Bezier segment (AM_CurveGeometry_Bezier.cpp): B(t) = (1-t)^3 p0 + 3(1-t)^2 t p1 +
// 3(1-t) t^2 p2 + t^3 p3.

// De Casteljau subdivision at `t`: `left` runs from p0 to B(t), `right` from B(t) to p3. t is not limited;
// outside [0, 1] the halves extrapolate.
void splitBezierSegment(const BezierSegment& segment, float t, BezierSegment& left, BezierSegment& right);

// The curve parameter at which the segment's x reaches `x` (within 0.001): 0 when x is x0 exactly, 1 when
// it is x3, else Newton's method from `firstGuess` (when above 0) or the linear estimate, at most 20 steps.
// Where Newton stalls (a flat spot in x, a step out of [0, 1], no convergence) bisection within [0, 1]
// takes over when x lies between x0 and x3; the result is always finite. `iterations`, when given, receives
// the number of steps taken.
float solveBezierTForX(const BezierSegment& segment, float x, float firstGuess,
                       int32_t* iterations = nullptr);

// Rewrites p1 and p2 as fractions of the box from p0 to p3 (each limited to [0, 1]); a box of no width
// (height) gives both handles the x (y) fraction 0.5. p0 and p3 are kept.
void normaliseBezierHandles(BezierSegment& segment);
