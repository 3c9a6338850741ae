#pragma once

#include <cstdint>
#include <span>

#include "AM_View/draw/AM_CurveGeometry.h"

// The EQ curve editors' picture of an equaliser: a row of points, two pixels apart, whose y values start on
// a baseline and to which every band adds a fixed-form shape (a bell, a shelf step, a pass plateau with a
// resonance bump, a band-pass hump). It is a stylised drawing, not a filter response: there is no sample
// rate and no decibel law. Band values come in the units of the views' ports: a frequency position 0..100
// in points, a gain of two pixels per unit (the views pass G = 2 * gain) and a Q 0..100, 0 the widest.
// Every shape only adds to the y values of points inside the array; an index outside it is skipped, and a
// band value that is not finite counts as 0, so no port range or preset value writes past the points.
// [GUI thread] for everything: the functions keep no state.
namespace AM_EQCurve {

// Band types as the views store them.
enum FilterType : int32_t {
    kPeak = 0,
    kBandpass = 1,
    kLowShelf = 2,
    kLowpass = 3,
    kHighShelf = 4,
    kHighpass = 5,
};

// How the high-pass counts its mirrored points j back to array indices.
enum class HighpassIndex {
    Scaled,   // index N - j; j = 0 is skipped without advancing the segment's parameter
    SixBand,  // index N - j; j = 0 lies past the last point and is not written, the parameter advances
    FourBand, // index 100 - j
};

// The array's layout: the point count N, the span S the widths are measured in, the horizontal and
// vertical scales H and V, and the high-pass index mapping.
struct Layout {
    int32_t count = 101;
    float span = 100;
    float scaleX = 1;
    float scaleY = 1;
    HighpassIndex highpass = HighpassIndex::SixBand;
};

// The generic view's layout for a control of `width` x `height` against its reference size 221 x 117:
// trunc(101 * width / 221) points (none for a width that is not positive), S = N.
Layout scaledLayout(float width, float height);
// The six-band and four-band views' layout: 101 points, S = 100, unscaled.
Layout fixedLayout(HighpassIndex highpass);

// sin(u) by its Taylor polynomial to the ninth power, in single precision; meant for |u| <= pi/2.
float taylorSine(float u);
// 0.5 + 0.5 sin(pi t^2 - pi/2): 0 at t = 0, 1 at t = 1.
float bellProfile(float t);
// 0.5 + 0.5 sin(pi (t^2 + 2t) / 3 - pi/2): 0 at t = 0, 1 at t = 1.
float shelfProfile(float t);
// The cubic Hermite segment from p0 with slope m0 to p1 with slope m1 at t in 0..1.
float hermite(float p0, float m0, float p1, float m1, float t);

// Sets point i to (x0 + 2i, baseline).
void fillBaseline(std::span<AM_Point> points, float x0, float baseline);

// The six shapes, each adding to the y values of `points` (whose size must be layout.count) for the
// band's position `P` (already times H), gain `G` (already times 2) and `Q`.
void addPeakCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q);
void addLowShelfCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q);
void addHighShelfCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q);
void addLowpassCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q);
void addHighpassCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q);
void addBandpassCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q);
// The shape of `type`; any other code adds nothing.
void addBandCurve(std::span<AM_Point> points, const Layout& layout, float P, float G, float Q, int32_t type);

} // namespace AM_EQCurve
