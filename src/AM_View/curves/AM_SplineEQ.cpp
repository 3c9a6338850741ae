/*
 * Computes the curves of an equaliser display as lists of pixel points. Plot::bandResponseCurve
 * turns a band into filter coefficients, samples the filter's response from left to right and
 * sends the samples through the cubic spline to get points at whole pixel columns.
 * Plot::sumBandCurves then adds such curves up around the middle row. The filter must be set up
 * before its response is asked for, and the spline needs its knots sorted by x. The caller owns
 * the scratch buffers, which are overwritten on reuse.
 */
#include "AM_View/curves/AM_SplineEQ.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AudioModulesFrame/dsp/AM_math.h"

namespace AM_SplineEQ {

namespace {

// tan(d) for d = pi * fn in [0, pi/2): a rational approximation that holds over the audible range.
float prewarp(float d) {
    // The factor d makes the result 0 at 0, and d - 1.570797 puts the pole just above pi / 2,
    // close to the tangent's own; past it the sign flips, so d must stay below.
    return d * (d + 3.4828176f) * (d - 3.1587996f) * (d - 16.588167f) /
           ((d + 9.960001f) * (d + 1.5766186f) * (d - 1.570797f) * (d - 5.3251066f)) * 0.7197523f;
}

// The exponent of the Q curve, chosen so that 50 % lands on Q 4.
double qCurveExponent(const Plot& plot) {
    // Solves ((4 - qMin) / (qMax - qMin))^e = 0.5 for e: with the default 0.1 to 12 that is
    // log(0.5) / log(3.9 / 11.9), about 0.62. It needs qMin < 4 < qMax.
    return std::log(0.5) / std::log((4.0 - plot.qMin) / (double{plot.qMax} - plot.qMin));
}

} // namespace

float pitchToFrequency(float pitch) {
    return 110.0f * AM_math::fastExp2((pitch + 57.0f - 69.0f) / 12.0f);
}

float frequencyToPitch(float frequency) {
    return AM_math::fastFrequencyToNote(frequency) - 33.0f;
}

// ---- The state-variable filter

void SvfCoefficients::setupForFrequency(int32_t type, float normalisedFrequency, float q, float gainDb) {
    // A is the square root of the linear gain, because the shelf and bell mixes use A * A: 12 dB
    // gives A about 2 and a boost of about 4.
    const float A = std::pow(10.0f, gainDb * 0.025f);
    setup(type, prewarp(std::numbers::pi_v<float> * normalisedFrequency), q, A);
}

// Every reciprocal and square root here is exact, never the processor's estimate (rcpss, rsqrtss): the
// estimates' low bits differ between processor makers, and the drawn curve must be the same on every machine.
void SvfCoefficients::setup(int32_t type, float gain, float q, float A) {
    const float reciprocalQ = 1.0f / q;
    const float halfPower = std::sqrt(0.5f);
    g = gain;
    switch (type) {
    case 0:
        k = reciprocalQ, m0 = 0, m1 = 0, m2 = A;
        break;
    case 1:
        k = reciprocalQ, m0 = 0, m1 = A, m2 = 0;
        break;
    case 2:
        // The commas run left to right, so m1 reads the k set just before it; keep k first.
        k = reciprocalQ, m0 = A, m1 = -k * A, m2 = -A;
        break;
    case 3:
        k = reciprocalQ, m0 = A, m1 = -k * A, m2 = 0;
        break;
    case 4:
        k = reciprocalQ, m0 = A, m1 = -k * A, m2 = -2 * A;
        break;
    case kLowShelfType:
        // At zero frequency the shelf's output is m0 + m2 = A * A, the full gain, and far above
        // its slope it is m0 = 1. Dividing g by the root of A centres the slope between the two.
        k = reciprocalQ, g = gain / std::sqrt(A);
        m0 = 1, m1 = (A - 1) * k, m2 = A * A - 1;
        break;
    case kHighShelfType:
        k = reciprocalQ, g = gain * std::sqrt(A);
        m0 = A * A, m1 = (1 - A) * k * A, m2 = 1 - A * A;
        break;
    case kBellType:
        // The band-pass state peaks at 1 / k, so the centre gain is 1 + (A * A - 1) = A * A, while
        // both far ends stay at m0 = 1.
        k = 1.0f / (q * A), m0 = 1, m1 = (A * A - 1) * k, m2 = 0;
        break;
    case 8:
        k = reciprocalQ, m0 = A, m1 = 0, m2 = 0;
        break;
    // The one type without damping of its own: its set-up uses whatever k the record held.
    case 9:
        m0 = 0, m1 = A * halfPower, m2 = A * halfPower;
        break;
    case 10:
        k = reciprocalQ, m0 = A * halfPower, m1 = -k * A * halfPower, m2 = 0;
        break;
    case 11:
        k = reciprocalQ, m0 = A, m1 = -2 * k * A, m2 = 0;
        break;
    default:
        break;
    }
    // Has to follow the switch, since the shelves rescale g there and k is set there.
    a1 = 1.0f / (g * (g + k) + 1);
    a2 = a1 * g;
    a3 = a2 * g;
}

void SvfCoefficients::response(float normalisedFrequency, float& re, float& im) const {
    const float w = 2.0f * std::numbers::pi_v<float> * normalisedFrequency;
    const float c = std::cos(w);
    const float s = std::sin(w);
    // H(z) = (N0 + N1 z^-1 + N2 z^-2) / (D0 + D1 z^-1 + D2 z^-2), both sides times z^2 at z = e^(iw).
    const float d0 = 1 + g * k + g * g;
    // D is s^2 + k s + 1 with s = (z - 1) / (g (z + 1)), multiplied by g^2 (z + 1)^2. In N the
    // band-pass state brings g (z^2 - 1), which has no middle term, so m1 is absent from n1.
    const float d1 = 2 * g * g - 2;
    const float d2 = 1 - g * k + g * g;
    const float n0 = m0 * d0 + m1 * g + m2 * g * g;
    const float n1 = m0 * d1 + 2 * m2 * g * g;
    const float n2 = m0 * d2 - m1 * g + m2 * g * g;
    const float cos2 = c * c - s * s;
    const float sin2 = 2 * c * s;
    const float nr = n0 * cos2 + n1 * c + n2;
    const float ni = n0 * sin2 + n1 * s;
    const float dr = d0 * cos2 + d1 * c + d2;
    const float di = d0 * sin2 + d1 * s;
    const float denominator = dr * dr + di * di;
    re = (nr * dr + ni * di) / denominator;
    im = (ni * dr - nr * di) / denominator;
}

// ---- The natural cubic spline

void NaturalCubicSpline::build(const Curve& knots) {
    // A forward sweep fills mu and z, then a backward one yields c, b and d. For knots (0, 0), (1,
    // 1), (2, 0) it gives z[1] = -1.5 and the pieces 1.5 dx - 0.5 dx^3 and 1 - 1.5 dx^2 + 0.5
    // dx^3, which meet at height 1.
    pieces.clear();
    if (knots.size() < 2) return;
    const std::size_t n = knots.size() - 1;
    h.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        h[i] = knots[i + 1].x - knots[i].x;
    mu.assign(n + 1, 0.0f);
    z.assign(n + 1, 0.0f);
    // A zero-width piece (two knots at one x) leaves its neighbours' alpha at 0 instead of dividing by 0.
    for (std::size_t i = 1; i < n; ++i) {
        const float l = 2 * (knots[i + 1].x - knots[i - 1].x) - h[i - 1] * mu[i - 1];
        const float alpha = h[i] != 0 && h[i - 1] != 0 ? (knots[i + 1].y - knots[i].y) * (3 / h[i]) -
                                                             (knots[i].y - knots[i - 1].y) * (3 / h[i - 1])
                                                       : 0.0f;
        mu[i] = l != 0 ? h[i] / l : 0.0f;
        z[i] = l != 0 ? (alpha - h[i - 1] * z[i - 1]) / l : 0.0f;
    }
    pieces.resize(n);
    float cNext = 0; // natural end: no curvature at the last knot
    for (std::size_t j = n; j-- > 0;) {
        const float c = z[j] - mu[j] * cNext;
        const float width = h[j];
        const float b =
            width != 0 ? (knots[j + 1].y - knots[j].y) / width - (2 * c + cNext) * width / 3 : 0.0f;
        const float d = width != 0 ? (cNext - c) / (3 * width) : 0.0f;
        pieces[j] = {knots[j].x, knots[j].y, b, c, d};
        cNext = c;
    }
}

void NaturalCubicSpline::resample(const Curve& samples, Curve& out) {
    out.clear();
    if (samples.size() < 3) return;
    build(samples);
    out.push_back(samples.front());
    const float last = samples.back().x;
    // The columns rise, so the piece of each column is at or after the previous column's.
    std::size_t i = 0;
    // A first sample at x 0 gives column 0 twice, once as the sample and once from here;
    // sumBandCurves allows for that.
    for (float x = std::trunc(samples.front().x); x < last; x += 1) {
        // Stops past the pieces that start left of x, so the wanted one is i - 1. A column exactly
        // on a knot takes the end of the piece before it, which has the same value.
        while (i < pieces.size() && x > pieces[i].x)
            ++i;
        const Segment& s = pieces[i == 0 ? 0 : i - 1];
        const float dx = x - s.x;
        out.push_back({x, s.a + dx * (s.b + dx * (s.c + dx * s.d))});
    }
    out.push_back(samples.back());
}

// ---- The plot

float Plot::frequencyToX(float frequency) const {
    const float limited = frequency > fMin ? std::min(frequency, fMax) : fMin;
    const float low = AM_math::fastLog2(fMin);
    return (AM_math::fastLog2(limited) - low) / (AM_math::fastLog2(fMax) - low) * width;
}

float Plot::xToFrequency(float x) const {
    if (!(width > 0)) return fMin;
    const float low = AM_math::fastLog2(fMin);
    return std::exp2(x / width * (AM_math::fastLog2(fMax) - low) + low);
}

float Plot::gainToY(float gainDb) const {
    return height - (gainDb - gainMin) / (gainMax - gainMin) * height;
}

float Plot::yToGain(float y) const {
    return gainMin + (gainMax - gainMin) * (y - height) / -height;
}

float Plot::percentToQ(float percent) const {
    if (!(percent > 0)) return qMin;
    if (percent >= 100) return qMax;
    // Raises the fraction to 1 / exponent: with the default range 50 % gives 3.9 / 11.9 of it, Q
    // 4, and 25 % the square of that, about Q 1.38.
    const double scaled = std::exp(std::log(double{percent} * 0.01) / qCurveExponent(*this));
    return static_cast<float>(scaled * (double{qMax} - qMin) + qMin);
}

float Plot::qToPercent(float q) const {
    const float r = (q - qMin) / (qMax - qMin);
    if (!(r > 0)) return 0;
    if (r >= 1) return 100;
    return static_cast<float>(100.0 * std::pow(double{r}, qCurveExponent(*this)));
}

float Plot::shelfQ(float q) const {
    return (q - qMin) * 1.9f / (qMax - qMin) + 0.1f;
}

void Plot::bandResponseCurve(const Band& band, NaturalCubicSpline& spline, Curve& samples, Curve& out) const {
    out.clear();
    if (!(width > 0) || !(height > 0)) return;
    const float frequency = band.frequency > fMin ? std::min(band.frequency, fMax) : fMin;
    // std::clamp would pass NaN through, so NaN becomes 0 dB first.
    const float gainDb =
        std::isnan(band.gainDb) ? 0.0f : std::clamp(band.gainDb, -kFilterGainLimit, kFilterGainLimit);
    SvfCoefficients svf;
    const float fn = frequency / sampleRate;
    if (band.type == kLowShelf)
        svf.setupForFrequency(SvfCoefficients::kLowShelfType, fn, shelfQ(band.q), gainDb);
    else if (band.type == kHighShelf)
        svf.setupForFrequency(SvfCoefficients::kHighShelfType, fn, shelfQ(band.q), gainDb);
    else
        svf.setupForFrequency(SvfCoefficients::kBellType, fn, band.q, gainDb);

    const auto sampleAt = [&](float x) {
        float re = 0;
        float im = 0;
        svf.response(xToFrequency(x) / sampleRate, re, im);
        // A floor at -200 dB: a zero of the response would give an infinite row.
        const float magnitude = std::max(std::sqrt(re * re + im * im), 1e-10f);
        samples.push_back({x, gainToY(20.0f * std::log10(magnitude))});
    };
    samples.clear();
    // The band's own column is sampled too, so a narrow peak between two grid columns keeps its
    // height.
    const float bandX = frequencyToX(band.frequency);
    const float step = width / 200;
    bool bandPlaced = false;
    for (int32_t i = 0; i < 200; ++i) {
        const float x = static_cast<float>(i) * step;
        // Keeps the samples sorted: at width 400 the step is 2, and a band at 101 goes in before
        // 102. A band exactly on a grid column follows it at the same x, giving a zero-width piece
        // that build accepts.
        if (!bandPlaced && bandX < x) {
            sampleAt(bandX);
            bandPlaced = true;
        }
        sampleAt(x);
    }
    if (!bandPlaced) sampleAt(bandX);
    sampleAt(width);
    spline.resample(samples, out);
    clipToPlot(out);
}

int32_t Plot::clipToPlot(Curve& curve) const {
    std::erase_if(curve, [this](const AM_Point& p) { return !(p.x >= 0 && p.x <= width); });
    return static_cast<int32_t>(curve.size());
}

void Plot::sumBandCurves(const Curve* curves, int32_t count, Curve& out) const {
    out.clear();
    if (!(width > 0) || !(height > 0)) return;
    const float middle = height / 2;
    for (float x = 0; x < width; x += 1)
        out.push_back({x, middle});
    for (int32_t b = 0; b < count; ++b) {
        // A resampled curve repeats its first column: each column counts once.
        int32_t lastColumn = -1;
        for (const AM_Point& p : curves[b]) {
            // Samples between columns are skipped, and the bound on the width keeps the index
            // inside `out`.
            if (!(p.x >= 0 && p.x < width) || p.x != std::floor(p.x)) continue;
            const auto column = static_cast<int32_t>(p.x);
            if (column <= lastColumn) continue;
            // Adding deviations in dB multiplies the responses, as for filters in series: with the
            // middle at 120, two bands at row 60 give row 0.
            out[static_cast<std::size_t>(column)].y -= middle - p.y;
            lastColumn = column;
        }
    }
}

} // namespace AM_SplineEQ
