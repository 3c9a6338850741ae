/*
 * Checks the filters of AM_Context against exact bytes, against a slow reference blur and against
 * rules such as colour never exceeding alpha. A test usually builds a Canvas, which sizes a
 * context and fills it with a repeatable pattern, then overwrites some pixels, runs a filter and
 * compares a copy of the buffer. Pixel32 is initialised in the order blue, green, red, alpha,
 * which the expected values rely on. The generator behind unseeded noise and fastRandomFloat is
 * shared by the process, so the tests that depend on its values reset it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/dsp/AM_FastRandom.h"

namespace {

// A context filled with a fixed pattern of premultiplied pixels (a few transparent ones among them).
struct Canvas {
    Canvas(int32_t w, int32_t h) {
        context.setSize(w, h);
        for (int32_t i = 0; i < w * h; ++i) {
            // Every seventh pixel, from index 3 on, is clear; the others get an alpha from 128 to
            // 255. Taking each colour modulo a + 1 keeps it at or below alpha and gives 0 when a
            // is 0. For i = 1, a is 255 - 37 = 218 and the colours are 13, 29 and 71.
            const auto a = static_cast<uint8_t>(i % 7 == 3 ? 0 : 255 - (i * 37) % 128);
            pixel(i) =
                Pixel32{static_cast<uint8_t>((i * 13) % (a + 1)), static_cast<uint8_t>((i * 29) % (a + 1)),
                        static_cast<uint8_t>((i * 71) % (a + 1)), a};
        }
    }
    // Counts straight through the buffer, so index y * w + x names pixel (x, y) only while the
    // stride equals the width; at() works with either.
    Pixel32& pixel(int32_t i) { return context.getPixel32()[i]; }
    Pixel32& at(int32_t x, int32_t y) { return context.getPixel32()[y * context.getStride() + x]; }
    std::vector<Pixel32> copy() const {
        const Pixel32* p = context.getPixel32();
        return {p, p + context.getStride() * context.getHeight()};
    }
    void fill(Pixel32 value) {
        for (int32_t i = 0; i < context.getStride() * context.getHeight(); ++i)
            pixel(i) = value;
    }
    // Equal values pass, since a fully bright colour channel has the value of its alpha.
    bool premultiplied() const {
        for (const Pixel32& p : copy())
            if (p.blue > p.alpha || p.green > p.alpha || p.red > p.alpha) return false;
        return true;
    }
    AM_Context context;
};

// Amounts outside 0 to 1 act like the nearest limit: -3 clears and 7 keeps. Half of 255 is
// expected as 126, not 127, which pins the rounding of the scaling. The patterned canvas shows
// that amount 1 is an exact identity for unequal bytes too.
TEST(AM_ContextFilters, FadeKeepsClearsOrScalesEveryByte) {
    struct Case {
        float amount;
        uint8_t expected; // for a byte of 255
    };
    for (const Case c : {Case{1.0f, 255}, Case{0.0f, 0}, Case{0.5f, 126}, Case{-3.0f, 0}, Case{7.0f, 255}}) {
        Canvas canvas(5, 3);
        canvas.fill(Pixel32{255, 255, 255, 255});
        canvas.context.fade(c.amount);
        for (const Pixel32& p : canvas.copy())
            EXPECT_EQ(p, (Pixel32{c.expected, c.expected, c.expected, c.expected})) << c.amount;
    }
    Canvas pattern(9, 4);
    const auto before = pattern.copy();
    pattern.context.fade(1.0f);
    EXPECT_EQ(pattern.copy(), before);
}

// The state starts at 0 in each row, so the first pixel becomes 0 + (200 - 0) / 2 = 100; state
// carried over from the row above would make it brighter. The state also keeps its fraction: red
// goes from 25 to 37.5 and is stored as 37.
TEST(AM_ContextFilters, DirectionalBlurHalvesTheFirstPixelOfEveryRow) {
    Canvas canvas(6, 4);
    canvas.fill(Pixel32{200, 100, 50, 240});
    canvas.context.directionalBlur(0.5f, 0, 0, 0);
    for (int32_t y = 0; y < 4; ++y) {
        EXPECT_EQ(canvas.at(0, y), (Pixel32{100, 50, 25, 120}));
        EXPECT_EQ(canvas.at(1, y), (Pixel32{150, 75, 37, 180})); // s = 100 + (200 - 100) / 2
    }
}

// The ramp blur as its definition reads, one channel and one pixel at a time: per line and channel
// s := s + (p - s) * clamp(c, 0, 1), p := int(s) within 0..255, c moving by a step per position; a clear
// pixel met while every channel's state is 0 is passed over.
void referenceRampBlur(std::vector<Pixel32>& image, int32_t w, int32_t h, const float start[4],
                       const float end[4]) {
    // Passes 0 and 1 run along the rows, forwards and then backwards; passes 2 and 3 do the same
    // along the columns. Each works on the bytes the one before left, so their order is part of
    // the result.
    for (int32_t pass = 0; pass < 4; ++pass) {
        // The negated comparisons make NaN count as not positive: a pass is skipped when neither
        // end is above 0, but runs when one end is positive and the other is NaN or negative.
        if (!(start[pass] > 0) && !(end[pass] > 0)) continue;
        const bool rows = pass < 2, backwards = pass % 2 == 1;
        const int32_t length = rows ? w : h, lines = rows ? h : w;
        const float c0 = 1 - start[pass];
        // Dividing by length, not length - 1, means the ramp would reach 1 - end one position past
        // the last pixel. With start 0.8, end 0.1 and length 8, c goes from 0.2 in steps of 0.0875
        // to 0.8125. The results are compared byte for byte, so c is summed step by step; forming
        // it another way may round differently.
        const float cStep = ((1 - end[pass]) - c0) / static_cast<float>(length);
        for (int32_t line = 0; line < lines; ++line) {
            float state[4] = {0, 0, 0, 0};
            float c = c0;
            for (int32_t i = 0; i < length; ++i, c += cStep) {
                const int32_t along = backwards ? length - 1 - i : i;
                Pixel32& p = image[static_cast<size_t>(rows ? line * w + along : along * w + line)];
                uint8_t* bytes = reinterpret_cast<uint8_t*>(&p);
                // The continue still runs c += cStep in the loop header, so passed-over pixels use
                // up their share of the ramp.
                if (p.toWord() == 0 && state[0] == 0 && state[1] == 0 && state[2] == 0 && state[3] == 0)
                    continue;
                const float k = std::clamp(c, 0.0f, 1.0f);
                for (int32_t ch = 0; ch < 4; ++ch) {
                    state[ch] = state[ch] + (static_cast<float>(bytes[ch]) - state[ch]) * k;
                    // Only the stored byte is limited; the state goes on as it is. A NaN state
                    // fails the first comparison and gives 0, which keeps the conversion to
                    // uint8_t in range.
                    float limited = state[ch] > 0 ? state[ch] : 0.0f;
                    limited = limited < 255 ? limited : 255.0f;
                    bytes[ch] = static_cast<uint8_t>(limited);
                }
            }
        }
    }
}

// The blur runs four lines at once, the row passes four steps of each from one load: every size (lines
// left over, steps left over), direction, ramp and stretch of clear pixels must give the definition's bytes.
TEST(AM_ContextFilters, RampBlurGivesTheDefinitionsBytes) {
    struct Case {
        int32_t w, h;
        float start[4], end[4];
    };
    // Split in fours, 16 by 8 leaves nothing over, 13 by 9 one step and one line, 30 by 6 two of
    // each. The ramps are constant, rising and falling, with ends beyond 0 to 1 and NaN at either
    // end.
    const Case cases[] = {
        {16, 8, {0.2f, 0.2f, 0.8f, 0.8f}, {0.2f, 0.2f, 0.1f, 0.1f}},
        {13, 9, {0.4f, 0.4f, 0.4f, 0.4f}, {0.4f, 0.4f, 0.4f, 0.4f}},
        {7, 21, {0.9f, 0, 0.5f, 0.1f}, {0, 0.9f, 0.5f, 0}},
        {30, 6, {1.5f, -0.5f, 0.1f, 2}, {-1, 0.3f, 0.95f, 0.7f}},
        {9, 11, {NAN, 0.3f, 0.2f, 0.2f}, {0.5f, NAN, 0.2f, 0.2f}},
    };
    for (const Case& c : cases) {
        Canvas canvas(c.w, c.h);
        // The reference indexes by w, which fits the copied buffer only if rows carry no padding,
        // so a different stride ends the test here.
        ASSERT_EQ(canvas.context.getStride(), c.w);
        // A clear band, where the blur starts late and clear blocks are passed over.
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x)
                if (x < c.w / 3 || y < c.h / 3) canvas.at(x, y) = Pixel32{};
        std::vector<Pixel32> expected = canvas.copy();
        referenceRampBlur(expected, c.w, c.h, c.start, c.end);
        canvas.context.rampBlur(c.start, c.end);
        const std::vector<Pixel32> got = canvas.copy();
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << c.w << "x" << c.h << " pixel " << i % static_cast<size_t>(c.w)
                                           << "," << i / static_cast<size_t>(c.w);
    }
}

TEST(AM_ContextFilters, BlurDirectionChoosesTheAxes) {
    // A single vertical line: a horizontal blur spreads it sideways, a vertical one leaves the rows alone
    // except for the fade-in at the top and bottom edges.
    const auto line = [](Canvas& canvas) {
        canvas.fill(Pixel32{});
        for (int32_t y = 0; y < 9; ++y)
            canvas.at(4, y) = Pixel32{255, 255, 255, 255};
    };
    Canvas horizontal(9, 9);
    line(horizontal);
    horizontal.context.blur(0.5f, 1.0f);
    // Both neighbours are checked because a single left-to-right pass would leave column 3 clear.
    EXPECT_NE(horizontal.at(3, 4).alpha, 0);
    EXPECT_NE(horizontal.at(5, 4).alpha, 0);
    for (int32_t y = 1; y < 9; ++y) // rows are filtered alone: every row equals the first
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_EQ(horizontal.at(x, y), horizontal.at(x, 0));

    Canvas vertical(9, 9);
    line(vertical);
    // The second argument picks the axes: 1 means rows only, 1/3 columns only and 0 both. Columns
    // 3 and 5 start clear, so alpha found there could only come from a row pass.
    vertical.context.blur(0.5f, 1.0f / 3);
    for (int32_t y = 0; y < 9; ++y) {
        EXPECT_EQ(vertical.at(3, y).alpha, 0);
        EXPECT_EQ(vertical.at(5, y).alpha, 0);
    }

    Canvas both(9, 9);
    line(both);
    both.context.blur(0.5f, 0);
    EXPECT_NE(both.at(3, 4).alpha, 0);
    // Column 3 would be non-zero after a rows-only blur as well; the difference on the line itself
    // shows that the columns were filtered too.
    EXPECT_NE(both.at(4, 4), horizontal.at(4, 4));
}

TEST(AM_ContextFilters, GaussianBlurOfHalfAPixelUsesThreeWeights) {
    Canvas canvas(7, 7);
    canvas.fill(Pixel32{});
    canvas.at(3, 3) = Pixel32{255, 255, 255, 255};
    canvas.context.gaussianBlur(0.5f);
    // Radius 1: the dot spreads to its direct neighbours and no further (sigma 1/3 leaves the diagonal
    // neighbours below one step).
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const int32_t distance = std::abs(x - 3) + std::abs(y - 3);
            EXPECT_EQ(canvas.at(x, y).alpha != 0, distance <= 1) << x << "," << y;
        }
    // Across: int(255 x w1) = 2 with w1 = e^-4.5 / (1 + 2 e^-4.5); then down: int(2 x w0) = 1.
    EXPECT_EQ(canvas.at(2, 3).alpha, 1);
    // Only opposite neighbours are compared, because truncating after each pass makes the axes
    // differ. By the arithmetic above, the centre is int(255 x w0) = 249 after the pass across, so
    // the pixels above and below get int(249 x w1) = 2 where those beside it get 1.
    EXPECT_EQ(canvas.at(2, 3), canvas.at(4, 3));
    EXPECT_EQ(canvas.at(3, 2), canvas.at(3, 4));
    EXPECT_TRUE(canvas.premultiplied());
}

TEST(AM_ContextFilters, SeededNoiseRepeatsAndSparesTransparentPixels) {
    Canvas a(31, 17), b(31, 17);
    const auto before = a.copy();
    a.context.addNoise(0.8f, 12);
    // This call comes after another one with the same seed, so equal bytes also show that seeded
    // noise does not depend on what was drawn before.
    b.context.addNoise(0.8f, 12);
    EXPECT_EQ(a.copy(), b.copy());
    EXPECT_NE(a.copy(), before);
    const auto after = a.copy();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].alpha, before[i].alpha);
        // Clear pixels of the pattern are zero in all channels, so noise added to them would lift
        // colour above alpha.
        if (before[i].alpha == 0) {
            EXPECT_EQ(after[i], before[i]);
        }
    }
    EXPECT_TRUE(a.premultiplied());

    Canvas other(31, 17);
    other.context.addNoise(0.8f, 13);
    EXPECT_NE(other.copy(), a.copy());
}

TEST(AM_ContextFilters, SharedNoiseFollowsTheProcessGenerator) {
    Canvas canvas(1, 1);
    canvas.fill(Pixel32{100, 100, 100, 255});
    fastRandomReset();
    canvas.context.addNoise(0.25f);
    // The first word of the generator from its load state gives u just below 0.5: g slightly negative.
    const float u = fastRandomFloat(0, 1); // the second word: the filter used the first
    fastRandomReset();
    const float first = fastRandomFloat(0, 1);
    // Maps 0..1 to -0.25..0.25 and scales that to bytes. The first draw is about 0.4954, so g is
    // about -0.58 and 100 + g = 99.4 is cut to 99.
    const float g = (0.25f * 2 * first - 0.25f) * 255;
    EXPECT_EQ(canvas.at(0, 0).blue, static_cast<uint8_t>(100 + g));
    EXPECT_NE(u, first);
}

TEST(AM_ContextFilters, FastRandomFloatFollowsItsRecurrenceFromTheLoadState) {
    fastRandomReset();
    uint32_t sum = 0, value = 0;
    for (int32_t i = 0; i < 1000; ++i) {
        // Both sums wrap modulo 2^32, as unsigned arithmetic guarantees. The low 23 bits become
        // the fraction of a float from 1 up to 2, so f - 1 lies from 0 up to 1. In the first round
        // (0 ^ 574767) + 859219139 = 859793906, whose low 23 bits are 4155890, and 4155890 /
        // 8388608 = 0.4954.
        sum += 859219139u;
        value = (value ^ 0x0008C52Fu) + sum;
        const float f = std::bit_cast<float>((value & 0x007FFFFFu) | 0x3F800000u);
        ASSERT_EQ(fastRandomFloat(-1, 1), (f - 1.0f) * 2.0f + -1.0f) << i;
    }
    fastRandomReset();
    const float first = fastRandomFloat(0, 1);
    EXPECT_LT(first, 0.5f);
    EXPECT_GT(first, 0.49f);
}

TEST(AM_ContextFilters, ColourCorrectionsWithNeutralSettingsChangeNothing) {
    // A full turn of the hue has to count as no turn, hence both 360 and 0.
    const std::vector<std::pair<std::string, std::function<void(AM_Context&)>>> neutral = {
        {"adjustHSV 360", [](AM_Context& c) { c.adjustHSV(360, 0, 0); }},
        {"adjustHSV 0", [](AM_Context& c) { c.adjustHSV(0, 0, 0); }},
        {"brightnessContrast", [](AM_Context& c) { c.brightnessContrast(0, 0); }},
        {"gamma 1", [](AM_Context& c) { c.gamma(1); }},
        {"fade 1", [](AM_Context& c) { c.fade(1); }},
        {"blur 0", [](AM_Context& c) { c.blur(0, 0); }},
        {"noise 0", [](AM_Context& c) { c.addNoise(0, 5); }},
    };
    for (const auto& [name, filter] : neutral) {
        Canvas canvas(23, 11);
        // Opaque pixels come back exactly; translucent ones may lose the rounding of un-premultiplying.
        for (int32_t i = 0; i < 23 * 11; ++i)
            if (canvas.pixel(i).alpha != 0) canvas.pixel(i).alpha = 255;
        const auto before = canvas.copy();
        filter(canvas.context);
        EXPECT_EQ(canvas.copy(), before) << name;
    }
}

TEST(AM_ContextFilters, TransparentPixelsAreNeverDividedBy) {
    // A transparent pixel that is not zero (not premultiplied) stays as it is under every per-pixel filter.
    const std::vector<std::pair<std::string, std::function<void(AM_Context&)>>> filters = {
        {"brightnessContrast", [](AM_Context& c) { c.brightnessContrast(0.3f, 0.5f); }},
        {"gamma", [](AM_Context& c) { c.gamma(2.2f); }},
        {"colourize", [](AM_Context& c) { c.colourize(120, 1); }},
        {"adjustHSV", [](AM_Context& c) { c.adjustHSV(40, 0.2f, 0.1f); }},
        {"toMagnitudeGrey", [](AM_Context& c) { c.toMagnitudeGrey(); }},
    };
    for (const auto& [name, filter] : filters) {
        Canvas canvas(2, 1);
        // A division by this alpha would show as changed colours. The opaque pixel beside it takes
        // the filter's normal path in the same call.
        canvas.pixel(0) = Pixel32{10, 20, 30, 0};
        canvas.pixel(1) = Pixel32{0, 0, 200, 255};
        filter(canvas.context);
        EXPECT_EQ(canvas.pixel(0), (Pixel32{10, 20, 30, 0})) << name;
        EXPECT_EQ(canvas.pixel(1).alpha, 255) << name;
    }
}

TEST(AM_ContextFilters, PerPixelResults) {
    struct Case {
        const char* name;
        std::function<void(AM_Context&)> filter;
        Pixel32 in, out;
    };
    // The magnitude is the root of the summed squares: 30 and 40 give 50, while white would give
    // 441 and is held at 255. Taking alpha from blue 90 brings red down from 100 to 90, and full
    // brightness stops at the alpha of 128, because colours may not exceed alpha.
    const std::vector<Case> cases = {
        {"magnitude of white is clamped, not wrapped", [](AM_Context& c) { c.toMagnitudeGrey(); },
         Pixel32{255, 255, 255, 255}, Pixel32{255, 255, 255, 255}},
        {"magnitude", [](AM_Context& c) { c.toMagnitudeGrey(); }, Pixel32{0, 30, 40, 255},
         Pixel32{50, 50, 50, 255}},
        {"alpha from blue", [](AM_Context& c) { c.alphaFromFirstChannel(); }, Pixel32{90, 80, 100, 200},
         Pixel32{90, 80, 90, 90}},
        {"colourize red to green", [](AM_Context& c) { c.colourize(120, 1); }, Pixel32{0, 0, 200, 255},
         Pixel32{0, 200, 0, 255}},
        {"hue shift red to blue", [](AM_Context& c) { c.adjustHSV(240, 0, 0); }, Pixel32{0, 0, 255, 255},
         Pixel32{255, 0, 0, 255}},
        {"value drop", [](AM_Context& c) { c.adjustHSV(0, 0, -1); }, Pixel32{30, 60, 90, 255},
         Pixel32{0, 0, 0, 255}},
        {"brightness up saturates", [](AM_Context& c) { c.brightnessContrast(1, 0); },
         Pixel32{30, 60, 90, 128}, Pixel32{128, 128, 128, 128}},
        {"gamma 2 brightens", [](AM_Context& c) { c.gamma(2); }, Pixel32{64, 64, 64, 255},
         Pixel32{128, 128, 128, 255}}, // sqrt(64 / 255) x 255 rounded
    };
    for (const Case& c : cases) {
        Canvas canvas(1, 1);
        canvas.pixel(0) = c.in;
        c.filter(canvas.context);
        const Pixel32 p = canvas.pixel(0);
        EXPECT_EQ(p, c.out) << c.name << ": " << int(p.blue) << " " << int(p.green) << " " << int(p.red)
                            << " " << int(p.alpha);
    }
}

TEST(AM_ContextFilters, MaskAndAlphaToGreyWorkOverTheCommonArea) {
    Canvas target(6, 4);
    target.fill(Pixel32{200, 200, 200, 200});
    AM_Context mask;
    // The mask is narrower than the target but one row taller, so the common area is 3 by 4 and
    // each context has pixels the other lacks.
    mask.setSize(3, 5);
    for (int32_t i = 0; i < 15; ++i)
        mask.getPixel32()[i] = Pixel32{0, 0, 0, 128};
    target.context.maskWith(&mask, 1.0f, false);
    EXPECT_EQ(target.at(0, 0), (Pixel32{100, 100, 100, 100})); // (200 * 128 + 255) >> 8
    EXPECT_EQ(target.at(3, 0), (Pixel32{200, 200, 200, 200})); // outside the mask
    // Works on the 100 left by the first call. The inverted mask alpha is 255 - 128 = 127, and 100
    // * 127 / 255 = 49.8 is cut to 49.
    target.context.maskWith(&mask, 1.0f, true);
    EXPECT_EQ(target.at(0, 0), (Pixel32{49, 49, 49, 49})); // e = 127 * 255 + 255
    // The mask's alpha replaces all four channels, so the earlier results inside the common area
    // no longer matter.
    target.context.alphaToGrey(&mask);
    EXPECT_EQ(target.at(2, 3), (Pixel32{128, 128, 128, 128}));
    EXPECT_EQ(target.at(5, 3), (Pixel32{200, 200, 200, 200}));
}

// Odd, tiny and empty buffers and kernels larger than the image: every filter stays inside the buffer
// (the sanitizer build checks the reads) and keeps it premultiplied.
TEST(AM_ContextFilters, EveryFilterCopesWithAnySize) {
    // Exact bytes are not compared, since addNoise without a seed depends on earlier draws; the
    // checks below hold for whatever it draws.
    const std::vector<std::function<void(AM_Context&)>> filters = {
        [](AM_Context& c) { c.fade(0.3f); },
        [](AM_Context& c) { c.directionalBlur(0.4f, 0.6f, 0.2f, 0.9f); },
        [](AM_Context& c) {
            const float start[4] = {0.9f, 0, 0.5f, 0.1f}, end[4] = {0, 0.9f, 0.5f, 0};
            c.rampBlur(start, end);
        },
        [](AM_Context& c) { c.blur(0.7f, 0); },
        [](AM_Context& c) { c.smooth(0.6f); },
        [](AM_Context& c) { c.smooth(-0.9f); },
        [](AM_Context& c) { c.gaussianBlur(3); },
        [](AM_Context& c) { c.gaussianBlur(500); },
        [](AM_Context& c) { c.brightnessContrast(-0.2f, 3); },
        [](AM_Context& c) { c.gamma(0.3f); },
        [](AM_Context& c) { c.addNoise(1, 3); },
        [](AM_Context& c) { c.addNoise(1); },
        [](AM_Context& c) { c.colourize(300, 0.5f); },
        [](AM_Context& c) { c.adjustHSV(-500, 2, -0.3f); },
        [](AM_Context& c) { c.toMagnitudeGrey(); },
        [](AM_Context& c) { c.alphaFromFirstChannel(); },
    };
    // Single rows and columns leave a blur without neighbours on one axis, and 2 by 3 is smaller
    // than a group of four both ways.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {1, 9}, {9, 1}, {7, 5}, {2, 3}};
    for (size_t f = 0; f < filters.size(); ++f) {
        for (const auto& [w, h] : sizes) {
            Canvas canvas(w, h);
            filters[f](canvas.context);
            EXPECT_TRUE(canvas.premultiplied()) << "filter " << f << " at " << w << "x" << h;
        }
        AM_Context empty; // no buffer: nothing happens
        filters[f](empty);
        EXPECT_EQ(empty.getPixels(), nullptr);
    }
}

} // namespace
