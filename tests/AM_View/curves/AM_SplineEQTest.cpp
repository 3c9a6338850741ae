// The spline EQ display's arithmetic against double-precision references: the axes and the port
// conversions, the natural cubic spline against a tridiagonal solve, the shelf and bell filters against
// their analytic magnitude, the band curves' shape and the mixed curve's sum by column.
#include "AM_View/curves/AM_SplineEQ.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

using namespace AM_SplineEQ;

namespace {

// The plot of the registered control's default size less its margins.
Plot splineEqPlot() {
    Plot plot;
    // The tests below count on these sizes: column 205 is 20 kHz, and row 101 / 2 = 50.5 is 0 dB.
    plot.width = 205;
    plot.height = 101;
    return plot;
}

// The natural cubic spline's value at `x` in double precision: second derivatives from the tridiagonal
// system, zero at both ends.
double naturalSplineReference(const std::vector<AM_Point>& knots, double x) {
    // Counts the pieces, one fewer than the knots. There must be at least two knots, or n - 1
    // below wraps around, and neighbouring knots need different x because each width is a divisor.
    const std::size_t n = knots.size() - 1;
    std::vector<double> second(n + 1, 0.0), diagonal(n + 1, 1.0), right(n + 1, 0.0), upper(n + 1, 0.0);
    // Forward elimination. Row i reads h0/6 * second[i-1] + (h0+h1)/3 * second[i] + h1/6 *
    // second[i+1] = the change of slope at knot i. The zeros in upper[0] and right[0] stand for
    // the end condition second[0] = 0.
    for (std::size_t i = 1; i < n; ++i) {
        const double h0 = double{knots[i].x} - knots[i - 1].x;
        const double h1 = double{knots[i + 1].x} - knots[i].x;
        const double lower = h0 / 6;
        diagonal[i] = (h0 + h1) / 3 - lower * upper[i - 1];
        right[i] = (double{knots[i + 1].y} - knots[i].y) / h1 - (double{knots[i].y} - knots[i - 1].y) / h0 -
                   lower * right[i - 1];
        upper[i] = h1 / 6 / diagonal[i];
        right[i] /= diagonal[i];
    }
    // Back substitution from the last inner knot; second[n] and second[0] keep their zeros. The
    // unsigned index has to stop at 1, before it could wrap.
    for (std::size_t i = n - 1; i >= 1; --i)
        second[i] = right[i] - upper[i] * second[i + 1];
    // Finds the piece that holds x. An x exactly on an inner knot stays with the piece on its
    // left, and an x past the last knot uses the last piece.
    std::size_t j = 0;
    while (j + 1 < n && x > knots[j + 1].x)
        ++j;
    // a and b are the weights of the two knots and add up to 1. On a knot one is 1 and the other
    // 0, so both cubic terms vanish and the knot's own y comes back.
    const double x0 = knots[j].x, x1 = knots[j + 1].x, h = x1 - x0;
    const double a = (x1 - x) / h, b = (x - x0) / h;
    return a * knots[j].y + b * knots[j + 1].y +
           ((a * a * a - a) * second[j] + (b * b * b - b) * second[j + 1]) * h * h / 6;
}

// The magnitude in dB of the trapezoidal state-variable filter of type 5, 6 or 7 at `hz`, from the exact
// tangent, square root and reciprocals.
double svfMagnitudeReference(int32_t type, double cutoff, double q, double gainDb, double hz) {
    const double fs = 48000;
    // A is the square root of the linear gain, so A * A is the full gain: 12 dB gives A = 1.995
    // and A * A = 3.98.
    const double A = std::pow(10.0, gainDb / 40);
    double g = std::tan(std::numbers::pi * cutoff / fs);
    double k = 1 / q, m0 = 1, m1 = 0, m2 = 0;
    // The mix weights fix the limits. For the low shelf the low-pass is 1 and the band-pass 0 at 0
    // Hz, which leaves m0 + m2 = A * A; at half the sample rate both are 0 and m0 = 1 remains. The
    // high shelf swaps the two ends.
    if (type == SvfCoefficients::kLowShelfType) {
        g /= std::sqrt(A);
        m1 = (A - 1) * k, m2 = A * A - 1;
    } else if (type == SvfCoefficients::kHighShelfType) {
        g *= std::sqrt(A);
        m0 = A * A, m1 = (1 - A) * k * A, m2 = 1 - A * A;
    } else {
        // At the bell's centre the band-pass equals 1 / k, so the sum is 1 + (A * A - 1) = A * A,
        // the whole gain whatever q is.
        k = 1 / (q * A);
        m1 = (A * A - 1) * k;
    }
    // One sample of delay at hz, a point on the unit circle; putting it into the transfer function
    // gives the response at that frequency.
    const std::complex<double> zInverse = std::polar(1.0, -2 * std::numbers::pi * hz / fs);
    const std::complex<double> denominator =
        (1 + g * k + g * g) + (2 * g * g - 2) * zInverse + (1 - g * k + g * g) * zInverse * zInverse;
    const std::complex<double> bandPass = g * (1.0 - zInverse * zInverse) / denominator;
    const std::complex<double> lowPass = g * g * (1.0 + zInverse) * (1.0 + zInverse) / denominator;
    return 20 * std::log10(std::abs(m0 + m1 * bandPass + m2 * lowPass));
}

// The counterpart of svfMagnitudeReference through the tested coefficients. Cutoff and measuring
// frequency go in as fractions of the sample rate, so the 48000 here must equal fs there.
double svfMagnitude(int32_t type, float cutoff, float q, float gainDb, float hz) {
    SvfCoefficients svf;
    svf.setupForFrequency(type, cutoff / 48000.0f, q, gainDb);
    float re = 0, im = 0;
    svf.response(hz / 48000.0f, re, im);
    return 20 * std::log10(std::hypot(double{re}, double{im}));
}

Band bellAt(float frequency, float gainDb, float q) {
    Band band;
    band.type = kBell;
    band.frequency = frequency;
    band.gainDb = gainDb;
    band.q = q;
    return band;
}

// The spline and the sample buffer are new for each call, so nothing carries over from one band's
// curve to the next. The result is empty when the plot has no width.
Curve curveOf(const Plot& plot, const Band& band) {
    NaturalCubicSpline spline;
    Curve samples, curve;
    plot.bandResponseCurve(band, spline, samples, curve);
    return curve;
}

} // namespace

TEST(SplineEQModel, PortConversionsMeetTheirFixedPointsAndLimits) {
    const Plot plot = splineEqPlot();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One table type read in both directions: the first loop feeds percent and expects q, the
    // second feeds q and expects percent.
    struct Case {
        float percent;
        float q;
    };
    // The scale is pinned at three points, 0 % = 0.1, 50 % = 4 and 100 % = 12. Percentages outside
    // it stop at the nearer end, and NaN counts as the low end.
    for (const Case& c : {Case{50, 4.0f}, Case{0, 0.1f}, Case{-20, 0.1f}, Case{nan, 0.1f}, Case{100, 12.0f},
                          Case{250, 12.0f}, Case{std::numeric_limits<float>::infinity(), 12.0f}})
        EXPECT_NEAR(plot.percentToQ(c.percent), c.q, 1e-5f) << c.percent << " %";
    for (const Case& c : {Case{50, 4.0f}, Case{0, 0.1f}, Case{0, 0.05f}, Case{0, -3.0f}, Case{0, nan},
                          Case{100, 12.0f}, Case{100, 40.0f}})
        EXPECT_NEAR(plot.qToPercent(c.q), c.percent, 1e-3f) << "Q " << c.q;
    // Steps from 1 to 99, on both sides of the 50 % point, and leaves out the ends, where clamping
    // could hide an error.
    for (float percent = 1; percent < 100; percent += 7)
        EXPECT_NEAR(plot.qToPercent(plot.percentToQ(percent)), percent, 1e-3f);
    // A shelf has a narrower range than a bell: the low end 0.1 stays, while the bell's top of 12
    // becomes 2.
    EXPECT_NEAR(plot.shelfQ(0.1f), 0.1f, 1e-6f);
    EXPECT_NEAR(plot.shelfQ(12), 2.0f, 1e-6f);

    // The fast power of two is good to 1.6e-4 relative.
    EXPECT_NEAR(pitchToFrequency(36), 440.0f, 440.0f * 1.6e-4f);
    // Pitch counts twelfths of an octave from 55 Hz, so pitch 36 is three octaves up: 55 * 8 =
    // 440.
    EXPECT_NEAR(pitchToFrequency(0), 55.0f, 55.0f * 1.6e-4f);
    EXPECT_NEAR(frequencyToPitch(440), 36.0f, 1e-3f);
    // The tolerance is in pitch steps: a logarithm off by 0.0097 octave is off by 0.0097 * 12 =
    // 0.116 steps, just inside 0.12.
    EXPECT_NEAR(frequencyToPitch(pitchToFrequency(47.5f)), 47.5f, 0.12f);
}

TEST(SplineEQModel, TheAxesClampFrequenciesAndMapTheGainRangeOntoThePlot) {
    const Plot plot = splineEqPlot();
    struct Case {
        float frequency;
        float x;
    };
    // Frequencies outside 20 Hz to 20 kHz land on the nearest edge column, and NaN lands on column
    // 0.
    for (const Case& c : {Case{10, 0}, Case{20, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0},
                          Case{20000, 205}, Case{30000, 205}, Case{1e30f, 205}})
        EXPECT_NEAR(plot.frequencyToX(c.frequency), c.x, 1e-3f) << c.frequency << " Hz";
    // The fast logarithm (within 0.0097) against the exact one: the column of 632 Hz (the log-middle).
    EXPECT_NEAR(plot.frequencyToX(632.456f), 102.5f, 0.5f);
    // 205 columns span a factor of 1000, about 20.6 columns an octave. The allowed 1.4 percent is
    // 0.02 octave, or 0.4 of a column.
    for (float x : {0.0f, 51.0f, 102.5f, 170.0f, 205.0f}) {
        const double exact = 20 * std::pow(1000.0, x / 205.0);
        EXPECT_NEAR(plot.xToFrequency(x), exact, exact * 0.014) << "column " << x;
    }
    struct GainCase {
        float gainDb;
        float y;
    };
    // 24 dB span the 101 rows, so y = 50.5 - gain * 101 / 24. Unlike the frequency axis this one
    // doesn't clamp: 24 dB gives 50.5 - 101 = -50.5, above the plot, and converts back to 24.
    for (const GainCase& c :
         {GainCase{0, 50.5f}, GainCase{12, 0}, GainCase{-12, 101}, GainCase{24, -50.5f}}) {
        EXPECT_NEAR(plot.gainToY(c.gainDb), c.y, 1e-4f) << c.gainDb << " dB";
        EXPECT_NEAR(plot.yToGain(c.y), c.gainDb, 1e-4f) << "row " << c.y;
    }
}

TEST(SplineEQModel, TheSplineMatchesADoublePrecisionNaturalSpline) {
    NaturalCubicSpline spline;
    Curve out;
    spline.resample({{0, 1}, {10, 2}}, out);
    EXPECT_TRUE(out.empty()) << "two samples make no spline";

    // Knots on a straight line have no curvature, so the natural spline must return the line y = x
    // + 1 itself.
    spline.resample({{0, 1}, {5, 6}, {10, 11}}, out);
    ASSERT_EQ(out.size(), 12u) << "the first sample, columns 0..9 and the last sample";
    // Index 0 holds the first sample, which shifts the columns by one: out[i] is column i - 1.
    for (std::size_t i = 1; i + 1 < out.size(); ++i) {
        EXPECT_EQ(out[i].x, static_cast<float>(i - 1));
        EXPECT_NEAR(out[i].y, out[i].x + 1, 1e-5f);
    }
    EXPECT_EQ(out.back().x, 10);

    // Uneven spacing and a first knot between two columns. The 42 points are the first sample,
    // columns 0 to 39 and the last sample.
    const Curve knots = {{0.5f, 3}, {7, -2}, {13, 5}, {20, 5.5f}, {31, -4}, {40, 0}};
    spline.resample(knots, out);
    ASSERT_EQ(out.size(), 42u);
    EXPECT_EQ(out.front().x, 0.5f);
    // Starts at index 2, which is column 1. Column 0 lies left of the first knot at 0.5, where the
    // reference has no piece of its own.
    for (std::size_t i = 2; i + 1 < out.size(); ++i)
        EXPECT_NEAR(out[i].y, naturalSplineReference(knots, out[i].x), 1e-4) << "column " << out[i].x;
}

TEST(SplineEQModel, TwoKnotsAtOneColumnGiveAZeroWidthPieceWithoutDividingByZero) {
    const Curve knots = {{0, 0}, {2, 4}, {2, 4}, {5, 1}, {8, 3}};
    NaturalCubicSpline spline;
    spline.build(knots);
    ASSERT_EQ(spline.segments().size(), 4u);
    // Segment 1 joins the two knots at x = 2. With its width of 0 the slope and cubic terms would
    // be divisions by zero, so they have to be exactly 0.
    EXPECT_EQ(spline.segments()[1].b, 0);
    EXPECT_EQ(spline.segments()[1].d, 0);
    Curve out;
    spline.resample(knots, out);
    for (const AM_Point& p : out)
        EXPECT_TRUE(std::isfinite(p.y)) << "column " << p.x;
    // Index is column + 1, so out[3] is column 2 and out[6] is column 5, both of them knots whose
    // y the curve must meet.
    EXPECT_NEAR(out[3].y, 4, 1e-5f) << "through the doubled knot at column 2";
    EXPECT_NEAR(out[6].y, 1, 1e-5f);
}

TEST(SplineEQModel, ShelvesAndBellsMatchTheirAnalyticMagnitude) {
    struct Case {
        int32_t type;
        float cutoff;
        float q;
        float gainDb;
    };
    // Each filter type appears with boost and cut or with a wide and a narrow q, and the measuring
    // frequencies include several of the cutoffs, where a bell shows its full gain.
    const Case cases[] = {{SvfCoefficients::kLowShelfType, 100, 0.5f, 12},
                          {SvfCoefficients::kLowShelfType, 1000, 1.0f, -6},
                          {SvfCoefficients::kHighShelfType, 10000, 0.7f, 12},
                          {SvfCoefficients::kHighShelfType, 3000, 2.0f, -12},
                          {SvfCoefficients::kBellType, 1000, 1.0f, 12},
                          {SvfCoefficients::kBellType, 500, 4.0f, -12},
                          {SvfCoefficients::kBellType, 15000, 12.0f, 9}};
    for (const Case& c : cases)
        for (float hz : {20.0f, 55.0f, 100.0f, 320.0f, 500.0f, 1000.0f, 2500.0f, 7000.0f, 12000.0f, 20000.0f})
            EXPECT_NEAR(svfMagnitude(c.type, c.cutoff, c.q, c.gainDb, hz),
                        svfMagnitudeReference(c.type, c.cutoff, c.q, c.gainDb, hz), 0.05)
                << "type " << c.type << " at " << c.cutoff << " Hz, " << c.gainDb << " dB, Q " << c.q
                << ", measured at " << hz << " Hz";
}

TEST(SplineEQModel, ABellIsFlatAtZeroDecibelsAndPeaksAtItsFrequencyMirroredByItsCut) {
    const Plot plot = splineEqPlot();
    const Curve flat = curveOf(plot, bellAt(1000, 0, 1));
    // Guards the loop below, which would pass without checking anything on an empty curve.
    ASSERT_GE(flat.size(), 205u);
    for (const AM_Point& p : flat)
        EXPECT_NEAR(p.y, 50.5f, 1e-3f) << "column " << p.x;

    const Curve boost = curveOf(plot, bellAt(1000, 12, 1));
    const Curve cut = curveOf(plot, bellAt(1000, -12, 1));
    // The loop indexes both curves with one counter, so different lengths have to end the test
    // here.
    ASSERT_EQ(boost.size(), cut.size());
    std::size_t top = 0;
    for (std::size_t i = 0; i < boost.size(); ++i) {
        // Rows grow downwards, so the highest point of the curve is the one with the smallest y.
        if (boost[i].y < boost[top].y) top = i;
        EXPECT_EQ(boost[i].x, cut[i].x);
        // Distances from the 0 dB row must be equal and opposite: at the peak 0 - 50.5 for the
        // boost against 50.5 - 101 for the cut.
        EXPECT_NEAR(boost[i].y - 50.5f, 50.5f - cut[i].y, 0.02f) << "column " << boost[i].x;
    }
    EXPECT_NEAR(boost[top].x, plot.frequencyToX(1000), 1.0f);
    EXPECT_NEAR(boost[top].y, 0.0f, 0.5f);
    EXPECT_EQ(boost.front().x, 0);
    EXPECT_EQ(boost.back().x, 205);
}

TEST(SplineEQModel, BandsBeyondTheRangesOrNotFiniteGiveFiniteCurves) {
    const Plot plot = splineEqPlot();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first frequency is half of a 48000 Hz rate, where tan(pi * f / fs) has no finite value.
    // The others put NaN, infinity, huge or negative numbers into one field at a time.
    const Band bands[] = {bellAt(24000, 12, 1), bellAt(1e9f, 6, 1),    bellAt(nan, 6, 1),
                          bellAt(1000, nan, 1), bellAt(1000, 1e9f, 1), bellAt(1000, -inf, 1),
                          bellAt(-50, 3, 12)};
    for (const Band& band : bands) {
        const Curve curve = curveOf(plot, band);
        ASSERT_GE(curve.size(), 205u);
        for (const AM_Point& p : curve)
            ASSERT_TRUE(std::isfinite(p.y)) << band.frequency << " Hz, " << band.gainDb << " dB";
    }
    Plot empty = plot;
    for (const float size : {0.0f, -10.0f}) {
        empty.width = size;
        EXPECT_TRUE(curveOf(empty, bellAt(1000, 6, 1)).empty());
        // Starts with a point in it to show that the sum clears its output even when the plot has
        // no width and there are no curves.
        Curve mixed{{1, 1}};
        empty.sumBandCurves(nullptr, 0, mixed);
        EXPECT_TRUE(mixed.empty());
    }
}

TEST(SplineEQModel, TheMixedCurveAddsEachBandByColumnAndCountsMissingColumnsAsZeroDecibels) {
    Plot plot = splineEqPlot();
    plot.width = 6;
    // A height of 10 puts 0 dB on row 5, so each curve adds its distance from 5.
    plot.height = 10;
    // A resampled curve repeats column 0 as its first sample; a clipped one lacks columns.
    const Curve curves[] = {{{0, 4}, {0, 4}, {1, 3}, {2, 5}, {3, 5}, {4, 6}, {5, 7}, {6, 7}},
                            {{3, 1}, {4, 2}},
                            {{-1, 0}, {2.5f, 0}, {5, 9}}};
    Curve mixed;
    plot.sumBandCurves(curves, 3, mixed);
    // Each entry is 5 plus the sum of (y - 5) over the curves that have that column. Column 4: 5 +
    // (6 - 5) + (2 - 5) = 3. Column 5: 5 + 2 + 4 = 11, below the plot and not clamped. The points
    // at -1, 2.5 and 6 add nothing.
    const float expected[] = {4, 3, 5, 1, 3, 11};
    ASSERT_EQ(mixed.size(), 6u);
    for (std::size_t x = 0; x < 6; ++x) {
        EXPECT_EQ(mixed[x].x, static_cast<float>(x));
        EXPECT_NEAR(mixed[x].y, expected[x], 1e-6f) << "column " << x;
    }

    // Both edges belong to the plot, so x = 0 and x = 6 stay and only -2 and 6.5 go, which leaves
    // three points.
    Curve clipped = {{-2, 0}, {0, 1}, {3, 2}, {6, 3}, {6.5f, 4}};
    EXPECT_EQ(plot.clipToPlot(clipped), 3);
    EXPECT_EQ(clipped.back().x, 6);
}
