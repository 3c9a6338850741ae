/*
 * Checks the 2x and 4x resamplers and the filter set-up against double-precision models built from
 * the coefficients alone. ReferenceBranch runs the all-pass sections sample by sample, while the
 * response functions evaluate the same sections on the unit circle. Sine tests let a tone settle,
 * read it with measure() and compare it with that response; the tests of block size, cascading and
 * paired calls demand exactly equal floats instead. Sampler states carry history from call to
 * call, so two runs compared exactly must both start from zeroed states and see the samples in the
 * same order.
 */
#include "AudioModulesFrame/dsp/AM_Polyphase.h"

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using Complex = std::complex<double>;

namespace {

// Sections of the two branches, two each for the up-sampler and six each for the down-sampler.
// They have to equal the values the resamplers use, or the references model another filter. Each c
// lies between 0 and 1, which puts the section's pole at z = -c inside the unit circle and keeps
// it stable.
const std::vector<double> kUpA = {0.12073212, 0.66320205};
const std::vector<double> kUpB = {0.39036217, 0.89078683};
const std::vector<double> kDownA = {0.036681503, 0.27463177, 0.56109899, 0.76974183, 0.89226079, 0.96209455};
const std::vector<double> kDownB = {0.13654763, 0.42313862, 0.67754006, 0.83988965, 0.93154198, 0.98781639};

// One polyphase branch in double precision, written straight from the all-pass difference equation
// y[n] = c x[n] + x[n - 1] - c y[n - 1] per section.
class ReferenceBranch {
public:
    // Sizing x1 and y1 zero-fills them, so a branch starts at rest like a sampler state made with
    // {}.
    explicit ReferenceBranch(const std::vector<double>& coefficients)
        : c(coefficients), x1(coefficients.size()), y1(coefficients.size()) {}

    double run(double x) {
        for (std::size_t k = 0; k < c.size(); ++k) {
            // From rest, an impulse of 1 into c = 0.12073212 gives 0.12073 and then 1 - c * c =
            // 0.98542.
            const double y = c[k] * x + x1[k] - c[k] * y1[k];
            // The input has to be stored before x is overwritten with y, which is the next
            // section's input.
            x1[k] = x;
            y1[k] = y;
            x = y;
        }
        return x;
    }

private:
    std::vector<double> c, x1, y1;
};

// Frequency response of a branch at the branch's own rate, z = e^{jw}.
Complex branchResponse(const std::vector<double>& coefficients, double w) {
    // This is z^-1, a delay of one sample at the branch's own rate.
    const Complex zInverse = std::polar(1.0, -w);
    Complex h = 1.0;
    for (double c : coefficients)
        h *= (c + zInverse) / (1.0 + c * zInverse);
    // Numerator and denominator have the same magnitude in every section, so the product has
    // magnitude 1 at any w and a branch only shifts phase.
    return h;
}

// Response of the up-then-down pair at low-rate frequency w: the even part of H_down(z) H_up(z) at the
// high rate, 0.5 (A_d A_u + z^-1 B_d B_u) with the branches at the low rate.
Complex pairResponse(double w) {
    // At w = 0 every branch gives 1, so the pair has gain 0.5 * (1 + 1) = 1. The 0.5 belongs to
    // the down-sampler; the up-sampler hands out its branches unscaled.
    return 0.5 * (branchResponse(kDownA, w) * branchResponse(kUpA, w) +
                  std::polar(1.0, -w) * branchResponse(kDownB, w) * branchResponse(kUpB, w));
}

// Response of the down-sampler's filter 0.5 (A_d(z^2) + z^-1 B_d(z^2)) at high-rate frequency w.
Complex downFilterResponse(double w) {
    // The branches run on every second high-rate sample, hence 2 * w. At w = pi both branches give
    // 1 but z^-1 is -1, so they cancel, which is how the stop band arises.
    return 0.5 * (branchResponse(kDownA, 2 * w) + std::polar(1.0, -w) * branchResponse(kDownB, 2 * w));
}

// The fixed seed repeats the signal from run to run. The tests do not depend on its actual values,
// as each expectation is computed from the same signal.
std::vector<float> randomSignal(int count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> signal(count);
    for (float& x : signal)
        x = uniform(generator);
    return signal;
}

// Runs up2x then down2x over the whole signal in blocks of `block` frames; returns the left output.
std::vector<float> upThenDown(const std::vector<float>& input, int block) {
    // Both states live outside the loop so that each block continues the history of the one
    // before.
    AM_Polyphase::UpsamplerState up{};
    AM_Polyphase::DownsamplerState down{};
    std::vector<AM_Vec4> vectors(block);
    std::vector<float> left(input.size()), right(input.size());
    for (std::size_t start = 0; start < input.size(); start += block) {
        // The last block may be short: 480 frames in blocks of 64 end with one of 32.
        const int count = static_cast<int>(std::min<std::size_t>(block, input.size() - start));
        AM_Polyphase::upsample2x(vectors.data(), &input[start], &input[start], count, up);
        AM_Polyphase::downsample2x(&left[start], &right[start], vectors.data(), count, down);
    }
    return left;
}

// Complex amplitude of the frequency `cycles` / `length` in the last `length` samples of `signal`.
Complex measure(const std::vector<float>& signal, int length, double cycles) {
    // Correlates the tail with a complex tone. The window has to hold whole cycles, or other
    // frequencies leak into the sum, and the signal must have at least `length` samples, or
    // `start` wraps round. Phase is relative to the start of the window.
    Complex sum = 0.0;
    const std::size_t start = signal.size() - length;
    for (int n = 0; n < length; ++n)
        sum += static_cast<double>(signal[start + n]) *
               std::polar(1.0, -2 * std::numbers::pi * cycles * n / length);
    // A real cosine of amplitude 1 correlates to length / 2, so this factor brings it back to 1.
    return sum * (2.0 / length);
}

} // namespace

TEST(Polyphase, UpsamplerMatchesADoublePrecisionReference) {
    for (int count : {64, 7}) { // four frames at a time, and frame by frame
        const std::vector<float> left = randomSignal(count, 1), right = randomSignal(count, 2);
        AM_Polyphase::UpsamplerState state{};
        std::vector<AM_Vec4> out(count);
        AM_Polyphase::upsample2x(out.data(), left.data(), right.data(), count, state);

        // Each channel needs its own pair of branches because a branch holds history. Both
        // branches of a channel are fed the same input sample.
        ReferenceBranch leftA(kUpA), leftB(kUpB), rightA(kUpA), rightB(kUpB);
        for (int n = 0; n < count; ++n) {
            // From rest, a first sample x yields the products of the coefficients: about 0.08007 x
            // in frame 0 and 0.34773 x in frame 1.
            EXPECT_NEAR(out[n][0], leftA.run(left[n]), 2e-6) << n; // frame 2n
            EXPECT_NEAR(out[n][1], rightA.run(right[n]), 2e-6) << n;
            EXPECT_NEAR(out[n][2], leftB.run(left[n]), 2e-6) << n; // frame 2n + 1
            EXPECT_NEAR(out[n][3], rightB.run(right[n]), 2e-6) << n;
        }
    }
}

TEST(Polyphase, DownsamplerMatchesADoublePrecisionReference) {
    constexpr int kCount = 64;
    const std::vector<float> high = randomSignal(4 * kCount, 3); // {L, R} of 2 * kCount frames
    std::vector<AM_Vec4> in(kCount);
    for (int n = 0; n < kCount; ++n)
        in[n] = AM_vec4::pack(high[4 * n], high[4 * n + 1], high[4 * n + 2], high[4 * n + 3]);
    AM_Polyphase::DownsamplerState state{};
    std::vector<float> left(kCount), right(kCount);
    AM_Polyphase::downsample2x(left.data(), right.data(), in.data(), kCount, state);

    ReferenceBranch branchA[2] = {ReferenceBranch(kDownA), ReferenceBranch(kDownA)};
    ReferenceBranch branchB[2] = {ReferenceBranch(kDownB), ReferenceBranch(kDownB)};
    double previousB[2] = {0.0, 0.0};
    for (int n = 0; n < kCount; ++n) {
        for (int side = 0; side < 2; ++side) {
            // Branch A takes the even frame 2n, while branch B contributes its output for the odd
            // frame before it, 2n - 1. So previousB has to be read here before the next line
            // replaces it, and it is 0 for n = 0.
            const double expected = 0.5 * (branchA[side].run(high[4 * n + side]) + previousB[side]);
            previousB[side] = branchB[side].run(high[4 * n + 2 + side]);
            EXPECT_NEAR((side == 0 ? left : right)[n], expected, 2e-6) << n;
        }
    }
}

TEST(Polyphase, UpThenDownIsAllPassWithAboutThreeSamplesOfDelay) {
    // The reference response, from the coefficients alone.
    for (int i = 1; i <= 900; ++i) {
        // The sweep ends at 0.45 of the rate because the response falls to 0 at w = pi: there each
        // section gives -1, both eight-section products are 1, and z^-1 = -1 cancels them.
        const double w = 2 * std::numbers::pi * 0.45 * i / 900;
        ASSERT_NEAR(std::abs(pairResponse(w)), 1.0, 3e-6) << w;
    }
    for (double f : {0.001, 0.01}) {
        const double w = 2 * std::numbers::pi * f, dw = 1e-6;
        // Group delay is minus the slope of the phase. Dividing the responses before taking the
        // argument leaves an angle of about 3e-6, far from the wrap at pi.
        const double groupDelay = -std::arg(pairResponse(w + dw) / pairResponse(w)) / dw;
        // Near w = 0 a section delays by (1 - c) / (1 + c) samples. That sums to about 2.97 along
        // the A path and 2.98 along the B path with its extra z^-1, hence nearly 3.
        EXPECT_NEAR(groupDelay, 3.0, 0.05) << f;
    }

    // The measured sine responses follow it.
    constexpr int kLength = 4096, kSettle = 4096;
    for (double cycles : {3.0, 100.0, 512.0, 1024.0, 1500.0, 1843.0}) { // up to 0.45 of the rate
        // The first kSettle samples let the start-up transient die away before the measured
        // window. They hold whole cycles too, so the input has phase 0 where the window starts.
        std::vector<float> input(kSettle + kLength);
        for (std::size_t n = 0; n < input.size(); ++n)
            input[n] = static_cast<float>(
                std::cos(2 * std::numbers::pi * cycles * static_cast<double>(n) / kLength));
        const Complex measured = measure(upThenDown(input, 64), kLength, cycles);
        const Complex expected = pairResponse(2 * std::numbers::pi * cycles / kLength);
        EXPECT_NEAR(std::abs(measured), 1.0, 3e-6) << cycles;
        // The complex difference also compares phase, and so the delay, which the magnitude check
        // above cannot see.
        EXPECT_NEAR(std::abs(measured - expected), 0.0, 3e-6) << cycles;
    }
}

TEST(Polyphase, DownsamplerRejectsAliasesByAbout105Decibels) {
    // A start far below any level expected here, so the first real value replaces it.
    double worstReference = -400.0;
    for (int i = 0; i <= 450; ++i) {
        // Covers 0.275 to 0.5 of the high rate. Towards 0.5 the response nears zero and its level
        // drops steeply, which max ignores.
        const double w = 2 * std::numbers::pi * (0.275 + 0.225 * i / 450);
        worstReference = std::max(worstReference, 20 * std::log10(std::abs(downFilterResponse(w))));
    }
    EXPECT_LT(worstReference, -104.0);
    // The lower bound pins the figure as well: a much better result would mean that the
    // coefficients had changed.
    EXPECT_GT(worstReference, -106.0);

    constexpr int kLength = 4096, kSettle = 4096;
    for (double highCycles : {2253.0, 2500.0, 2867.0, 3277.0, 3686.0}) { // 0.275 ... 0.45 of the high rate
        // Counted at the high rate. One vector holds two stereo frames, so the input has frames /
        // 2 vectors and the output as many low-rate frames.
        const int frames = 2 * (kSettle + kLength);
        std::vector<AM_Vec4> in(frames / 2);
        for (int n = 0; n < frames / 2; ++n) {
            const float even =
                static_cast<float>(std::cos(2 * std::numbers::pi * highCycles * (2 * n) / (2 * kLength)));
            const float odd =
                static_cast<float>(std::cos(2 * std::numbers::pi * highCycles * (2 * n + 1) / (2 * kLength)));
            in[n] = AM_vec4::pack(even, even, odd, odd);
        }
        AM_Polyphase::DownsamplerState state{};
        std::vector<float> left(frames / 2), right(frames / 2);
        AM_Polyphase::downsample2x(left.data(), right.data(), in.data(), frames / 2, state);
        // For example, 2253 cycles in 4096 low-rate samples lie above half the rate and appear as
        // 4096 - 2253 = 1843.
        const double aliasCycles = kLength - highCycles; // where it folds to at the low rate
        const double measuredDb = 20 * std::log10(std::abs(measure(left, kLength, aliasCycles)));
        const double expectedDb =
            20 * std::log10(std::abs(downFilterResponse(2 * std::numbers::pi * highCycles / (2 * kLength))));
        EXPECT_LT(measuredDb, -100.0) << highCycles;
        // At -105 dB the residue is about 5.6e-6 of full scale, small enough for single-precision
        // rounding to move the reading, hence the wide tolerance.
        EXPECT_NEAR(measuredDb, expectedDb, 3.0) << highCycles;
    }
}

TEST(Polyphase, ConstantInputSettlesToTheSameConstant) {
    const std::vector<float> input(2000, 0.7f);
    AM_Polyphase::UpsamplerState up[2]{};
    AM_Polyphase::DownsamplerState down[2]{};
    // Four times the rate needs two vectors per input frame, as each vector carries two stereo
    // frames.
    std::vector<AM_Vec4> twice(input.size()), four(2 * input.size());
    std::vector<float> left2(input.size()), right2(input.size()), left4(input.size()), right4(input.size());
    const int count = static_cast<int>(input.size());
    AM_Polyphase::upsample2x(twice.data(), input.data(), input.data(), count, up[0]);
    AM_Polyphase::downsample2x(left2.data(), right2.data(), twice.data(), count, down[0]);
    // The first states carry on from the 2x run, already settled, while the second ones start at
    // zero. Only the last of 2000 frames is checked, so neither start shows.
    AM_Polyphase::upsample4x(four.data(), input.data(), input.data(), count, up[0], up[1]);
    AM_Polyphase::downsample4x(left4.data(), right4.data(), four.data(), count, down[0], down[1]);
    EXPECT_NEAR(left2.back(), 0.7f, 2e-6f);
    EXPECT_NEAR(right2.back(), 0.7f, 2e-6f);
    EXPECT_NEAR(left4.back(), 0.7f, 2e-6f);
    EXPECT_NEAR(right4.back(), 0.7f, 2e-6f);
}

TEST(Polyphase, BlockSizesDoNotChangeTheResult) {
    const std::vector<float> input = randomSignal(480, 4);
    const std::vector<float> whole = upThenDown(input, 480);
    // The sizes 3 and 1 are not multiples of four, and 64 leaves a tail of 32, so exact equality
    // requires grouped and single frames to round alike.
    for (int block : {16, 64, 3, 1}) {
        const std::vector<float> blocked = upThenDown(input, block);
        for (std::size_t n = 0; n < input.size(); ++n)
            ASSERT_EQ(blocked[n], whole[n]) << block << " " << n;
    }
}

TEST(Polyphase, FourTimesIsTwoCascadedTwoTimesStages) {
    constexpr int kCount = 48;
    const std::vector<float> left = randomSignal(kCount, 5), right = randomSignal(kCount, 6);

    AM_Polyphase::UpsamplerState up4[2]{};
    std::vector<AM_Vec4> four(2 * kCount);
    // Index 0 is the stage that runs first, here the one at the low rate; index 1 runs on twice as
    // many frames.
    AM_Polyphase::upsample4x(four.data(), left.data(), right.data(), kCount, up4[0], up4[1]);

    AM_Polyphase::UpsamplerState up2[2]{};
    std::vector<AM_Vec4> first(kCount), second(2 * kCount);
    AM_Polyphase::upsample2x(first.data(), left.data(), right.data(), kCount, up2[0]);
    std::vector<float> middleLeft(2 * kCount), middleRight(2 * kCount);
    for (int n = 0; n < kCount; ++n) {
        // Unpacks {L, R, L, R} into separate channels, because upsample2x reads its input that
        // way.
        middleLeft[2 * n] = first[n][0], middleRight[2 * n] = first[n][1];
        middleLeft[2 * n + 1] = first[n][2], middleRight[2 * n + 1] = first[n][3];
    }
    AM_Polyphase::upsample2x(second.data(), middleLeft.data(), middleRight.data(), 2 * kCount, up2[1]);
    for (int n = 0; n < 2 * kCount; ++n) {
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(four[n][k], second[n][k]) << n;
    }

    AM_Polyphase::DownsamplerState down4[2]{}, down2[2]{};
    std::vector<float> left4(kCount), right4(kCount);
    AM_Polyphase::downsample4x(left4.data(), right4.data(), four.data(), kCount, down4[0], down4[1]);
    std::vector<float> halfLeft(2 * kCount), halfRight(2 * kCount), left2(kCount), right2(kCount);
    // Going down, the stage that runs first is the fast one, so index 0 now belongs to the 2 *
    // kCount frames.
    AM_Polyphase::downsample2x(halfLeft.data(), halfRight.data(), second.data(), 2 * kCount, down2[0]);
    std::vector<AM_Vec4> packed(kCount);
    for (int n = 0; n < kCount; ++n)
        packed[n] =
            AM_vec4::pack(halfLeft[2 * n], halfRight[2 * n], halfLeft[2 * n + 1], halfRight[2 * n + 1]);
    AM_Polyphase::downsample2x(left2.data(), right2.data(), packed.data(), kCount, down2[1]);
    for (int n = 0; n < kCount; ++n) {
        ASSERT_EQ(left4[n], left2[n]) << n;
        ASSERT_EQ(right4[n], right2[n]) << n;
    }
}

// Two pairs at once give each pair's bits of a call on its own, over blocks that carry the states on, with
// both packing paths (counts that are and are not multiples of four).
TEST(Polyphase, TwoPairsAtOnceGiveTheBitsOfOnePairAtATime) {
    // Four different seeds, so that swapped pairs or channels would not match by chance.
    const std::vector<float> aLeft = randomSignal(96, 7), aRight = randomSignal(96, 8);
    const std::vector<float> bLeft = randomSignal(96, 9), bRight = randomSignal(96, 10);
    // Every route has its own states; sharing one would advance its history twice per block.
    AM_Polyphase::UpsamplerState upA{}, upB{}, upAlone[2]{};
    AM_Polyphase::DownsamplerState downA{}, downB{}, downAlone[2]{};
    // 40 is the largest block below.
    std::vector<AM_Vec4> twiceA(40), twiceB(40), aloneA(40), aloneB(40);
    std::vector<float> outs[4], alone[4];
    for (auto* set : {outs, alone})
        for (int k = 0; k < 4; ++k)
            set[k].resize(96);
    int start = 0;
    // The counts add up to the 96 frames of the signals. After 7 the start is no longer a multiple
    // of four, and the 1 brings it back to 48.
    for (int count : {40, 7, 1, 32, 16}) {
        AM_Polyphase::upsample2xTwice(twiceA.data(), &aLeft[start], &aRight[start], upA, twiceB.data(),
                                      &bLeft[start], &bRight[start], upB, count);
        AM_Polyphase::upsample2x(aloneA.data(), &aLeft[start], &aRight[start], count, upAlone[0]);
        AM_Polyphase::upsample2x(aloneB.data(), &bLeft[start], &bRight[start], count, upAlone[1]);
        for (int n = 0; n < count; ++n) {
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(twiceA[n][k], aloneA[n][k]) << start + n;
                ASSERT_EQ(twiceB[n][k], aloneB[n][k]) << start + n;
            }
        }
        // The inputs were just found equal to those of the single calls, so a mismatch in the
        // outputs comes from the down-sampler.
        AM_Polyphase::downsample2xTwice(&outs[0][start], &outs[1][start], twiceA.data(), downA,
                                        &outs[2][start], &outs[3][start], twiceB.data(), downB, count);
        AM_Polyphase::downsample2x(&alone[0][start], &alone[1][start], aloneA.data(), count, downAlone[0]);
        AM_Polyphase::downsample2x(&alone[2][start], &alone[3][start], aloneB.data(), count, downAlone[1]);
        start += count;
    }
    for (int k = 0; k < 4; ++k) {
        for (int n = 0; n < 96; ++n)
            ASSERT_EQ(outs[k][n], alone[k][n]) << k << " " << n;
    }
}

TEST(Polyphase, MisalignedDownsamplerInputFailsTheCheck) {
    // One vector more than is passed, so that four vectors starting 4 bytes in still lie within
    // the storage.
    std::vector<AM_Vec4> in(5);
    const auto* misaligned = reinterpret_cast<const AM_Vec4*>(reinterpret_cast<const char*>(in.data()) + 4);
    AM_Polyphase::DownsamplerState state{};
    float left[4], right[4];
    // The check throws a plain string rather than a std::exception, so the handler has to catch
    // const char*.
    try {
        AM_Polyphase::downsample2x(left, right, misaligned, 4, state);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_NE(std::string(text).find("bad memory alignment"), std::string::npos);
    }
}

// Runs the trapezoidal state-variable low-pass over a cosine and measures its gain.
TEST(Polyphase, FilterSetupGivesTheTrapezoidalStateVariableResponse) {
    constexpr double kRate = 88200.0;
    constexpr int kLength = 8820, kSettle = 88200;
    // The damping is k = 2 - 2 * resonance, so these give k = 1.41421, 0.8 and 4: maximally flat,
    // peaking and heavily damped.
    for (float resonance : {1.0f - std::numbers::sqrt2_v<float> / 2, 0.6f, -1.0f}) {
        AM_Polyphase::StateVariableFilter filter;
        filter.inverseRate = static_cast<float>(1.0 / kRate);
        AM_Polyphase::setupFilter(filter, 1000.0f, resonance);
        for (double hz : {100.0, 1000.0, 5000.0}) {
            std::vector<float> low(kSettle + kLength);
            // Integrator memories, cleared for each frequency so that no tone inherits the last
            // one's ringing.
            float s1 = 0.0f, s2 = 0.0f;
            for (std::size_t n = 0; n < low.size(); ++n) {
                const float x =
                    static_cast<float>(std::cos(2 * std::numbers::pi * hz * static_cast<double>(n) / kRate));
                const float d = x - s2;
                const float band = filter.a1 * s1 + filter.a2 * d;
                low[n] = s2 + filter.a2 * s1 + filter.a3 * d;
                // Trapezoidal update of the memories. It has to follow both outputs, as band and
                // low are computed from the old s1 and s2.
                s1 = 2 * band - s1;
                s2 = 2 * low[n] - s2;
            }
            // The bilinear image of 1 / (s^2 + k s + 1) with the cutoff pre-warped to 1000 Hz.
            const double omega =
                std::tan(std::numbers::pi * hz / kRate) / std::tan(std::numbers::pi * 1000.0 / kRate);
            // At 1000 Hz omega is 1 and the expected gain is 1 / k: 0.7071, 1.25 and 0.25 for the
            // three resonances.
            const double k = 2.0 - 2.0 * resonance;
            const double expected =
                1.0 / std::sqrt((1 - omega * omega) * (1 - omega * omega) + k * k * omega * omega);
            // The window holds whole cycles: 10, 100 and 500 for the three frequencies.
            EXPECT_NEAR(std::abs(measure(low, kLength, hz * kLength / kRate)), expected, 1e-4)
                << resonance << " " << hz;
        }
    }
}

// The signal path tunes its filters every block: a filter tuned again keeps its coefficients only while
// frequency, resonance and rate are the same bits, and otherwise has those a fresh filter gets.
TEST(Polyphase, FilterTunedAgainMatchesAFreshlyTunedFilter) {
    struct Tuning {
        float frequency, resonance, inverseRate;
    };
    // The second row repeats the first, and the next three change only rate, only resonance and
    // only frequency. 0.0 and -0.0 compare equal but differ in their bits, so the step between
    // them must count as a change. The last row returns to the first tuning.
    const Tuning tunings[] = {{1000.0f, 0.3f, 1.0f / 48000.0f}, {1000.0f, 0.3f, 1.0f / 48000.0f},
                              {1000.0f, 0.3f, 1.0f / 96000.0f}, {1000.0f, 0.5f, 1.0f / 96000.0f},
                              {2000.0f, 0.5f, 1.0f / 96000.0f}, {0.0f, 0.5f, 1.0f / 96000.0f},
                              {-0.0f, 0.5f, 1.0f / 96000.0f},   {1000.0f, 0.3f, 1.0f / 48000.0f}};
    AM_Polyphase::StateVariableFilter reused;
    for (const Tuning& t : tunings) {
        AM_Polyphase::StateVariableFilter fresh;
        fresh.inverseRate = t.inverseRate;
        AM_Polyphase::setupFilter(fresh, t.frequency, t.resonance);
        // The rate is an input of setupFilter and has to be set before the call.
        reused.inverseRate = t.inverseRate;
        AM_Polyphase::setupFilter(reused, t.frequency, t.resonance);
        // Compared as bits below, since float equality would take -0.0 for 0.0.
        const float expected[] = {fresh.g, fresh.k, fresh.a1, fresh.a2, fresh.a3};
        const float got[] = {reused.g, reused.k, reused.a1, reused.a2, reused.a3};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
                << t.frequency << " Hz, coefficient " << i;
    }
}
