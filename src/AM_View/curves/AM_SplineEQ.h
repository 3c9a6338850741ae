#pragma once

#include <cstdint>
#include <vector>

#include "AM_View/draw/AM_CurveGeometry.h"

// The arithmetic behind the spline EQ display: the plot's axes, the port conversions, the coefficients and
// the complex response of a trapezoidal state-variable filter per band, the natural cubic spline that
// turns the band's 202 response samples into one point per pixel column, and the mixed curve. Nothing here
// runs audio: the filters exist only to draw their responses. Point lists are in plot-local pixels, x from
// 0 to the plot's width, y from 0 at the top to its height at the bottom.
// [GUI thread] for everything: the functions keep no shared state; the spline and the plot reuse the
// buffers they are given.
namespace AM_SplineEQ {

using Curve = std::vector<AM_Point>;

// Band kinds of the display.
constexpr int32_t kBell = 0;
constexpr int32_t kLowShelf = 2;
constexpr int32_t kHighShelf = 4;

// One band of the display: `frequency` in Hz, `pitch` the frequency port's value, `gainDb` in dB, `q`
// the filter's Q and `qPercent` the Q port's value; `index` is the band's number 0..3.
struct Band {
    int32_t type = kBell;
    float frequency = 1000;
    float pitch = 0;
    float gainDb = 0;
    float q = 1;
    float qPercent = 0;
    int32_t index = 0;
};

// The frequency of a pitch port value: 110 Hz * 2^((pitch - 12) / 12) by the fast power of two, so pitch
// 36 is 440 Hz and pitch 0 is 55 Hz.
float pitchToFrequency(float pitch);
// The inverse by the fast logarithm: the note number of `frequency` less 33.
float frequencyToPitch(float frequency);

// The coefficients of one trapezoidal state-variable filter whose output is m0 times the input plus m1
// times the band-pass state plus m2 times the low-pass state. A fresh record holds zeros.
struct SvfCoefficients {
    // Filter types: 0 low-pass, 1 band-pass, 2 high-pass, 3 notch, 4 peak, 5 low shelf, 6 high shelf,
    // 7 bell, 8 gain, 9 band-pass plus low-pass at half power, 10 notch at half power, 11 all-pass.
    static constexpr int32_t kLowShelfType = 5;
    static constexpr int32_t kHighShelfType = 6;
    static constexpr int32_t kBellType = 7;

    // `normalisedFrequency` is the frequency over the sample rate, below one half; the gain factor is
    // A = 10^(gainDb / 40) and g the tangent of pi times the normalised frequency (a rational
    // approximation, good over the audible range).
    void setupForFrequency(int32_t type, float normalisedFrequency, float q, float gainDb);
    // Fills the record for `type` from the integrator gain `g`, the Q `q` (> 0) and the gain factor `A`
    // (> 0); a type above 11 changes neither k nor the mix.
    void setup(int32_t type, float g, float q, float A);
    // The complex response at `normalisedFrequency`.
    void response(float normalisedFrequency, float& re, float& im) const;

    float g = 0;
    float a1 = 0;
    float a2 = 0;
    float a3 = 0;
    float k = 0;
    float m0 = 0;
    float m1 = 0;
    float m2 = 0;
};

// A natural cubic spline (zero second derivative at both ends) through knots sorted by x. Its buffers are
// kept between builds, so a spline that is reused allocates only while its knot count grows.
class NaturalCubicSpline {
public:
    // One piece: the value at x' is a + b*dx + c*dx^2 + d*dx^3 with dx = x' - x.
    struct Segment {
        float x = 0;
        float a = 0;
        float b = 0;
        float c = 0;
        float d = 0;
    };

    // Computes the pieces through `knots` (sorted by x): one fewer than the knots, none for fewer than
    // two. Two knots at one x give a piece of zero width with b and d 0; nothing divides by zero.
    void build(const Curve& knots);
    const std::vector<Segment>& segments() const { return pieces; }

    // `out` becomes the first sample, the spline's value at every whole column from the first sample's x
    // (truncated towards zero) below the last sample's x, and the last sample; empty for fewer than three
    // samples. The columns walk the pieces with a moving index: linear in the number of columns.
    void resample(const Curve& samples, Curve& out);

private:
    std::vector<Segment> pieces;
    std::vector<float> h;
    std::vector<float> l;
    std::vector<float> mu;
    std::vector<float> z;
};

// The plot of `width` x `height` pixels and the display ranges: the axes, the Q conversions and the
// curves. The frequency axis is logarithmic from fMin to fMax, the gain axis linear from gainMin at the
// bottom to gainMax at the top.
struct Plot {
    float width = 0;
    float height = 0;
    float fMin = 20;
    float fMax = 20000;
    float gainMin = -12;
    float gainMax = 12;
    float qMin = 0.1f;
    float qMax = 12;
    float sampleRate = 48000;

    // The column of `frequency`, limited to [fMin, fMax] (NaN counts as fMin), by the fast logarithm.
    float frequencyToX(float frequency) const;
    // The frequency of column `x`, by an exact power; fMin for a plot without width. Not the exact
    // inverse of frequencyToX, whose logarithm is the fast one.
    float xToFrequency(float x) const;
    // The row of a gain in dB and the gain of a row; neither clamps.
    float gainToY(float gainDb) const;
    float yToGain(float y) const;
    // The Q port's percentage to Q: 0 % (and below, and NaN) is qMin, 50 % is Q 4, 100 % (and above) is
    // qMax, on a power curve between them.
    float percentToQ(float percent) const;
    // The inverse, 0 at or below qMin and 100 at or above qMax.
    float qToPercent(float q) const;
    // The shelves' Q: [qMin, qMax] taken to [0.1, 2.0].
    float shelfQ(float q) const;

    // The band's magnitude response as a curve with one point per column (through the spline of its
    // responses at 202 columns), clipped to the plot's width; empty for a plot of zero or negative size.
    // The filter is set up with the band's frequency limited to [fMin, fMax], far from the tangent's pole
    // at half the sample rate, and its gain limited to kFilterGainLimit dB.
    void bandResponseCurve(const Band& band, NaturalCubicSpline& spline, Curve& samples, Curve& out) const;
    // Removes the points left of 0 or right of the width, keeping the order; returns how many remain.
    int32_t clipToPlot(Curve& curve) const;
    // The mixed curve: at every whole column x below the width, the middle row less the sum of the band
    // curves' deviations from it there. A band curve is looked up by column and counts as the middle row
    // (0 dB) where it has no point.
    void sumBandCurves(const Curve* curves, int32_t count, Curve& out) const;

    // Gains beyond this many dB would overflow the filter's gain factor; far off the plot anyway.
    static constexpr float kFilterGainLimit = 48;
    // The response columns of a band: 200 across the plot, the band's own and the right edge.
    static constexpr int32_t kResponseColumns = 202;
};

} // namespace AM_SplineEQ
