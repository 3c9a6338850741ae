/*
 * Checks the per-pixel blend of Pixel32 in two ways: against a reference written out in plain
 * 32-bit arithmetic, and against results worked out by hand. Random premultiplied words go through
 * blended() and referenceBlend() for modes 0 to 13, and the packed results must be equal to the
 * bit. The reference holds for premultiplied input only, so colours whose bytes exceed their alpha
 * get a test of their own with literal expectations. The generators have fixed seeds, so a failure
 * comes back on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "AM_View/draw/Pixel32.h"

namespace {

// Nothing is masked here, so each argument must lie in 0..255; a larger one would spill into the
// byte above it.
uint32_t word(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// Blends into a fresh Pixel32, so a caller can run the same starting word through one mode after
// another.
Pixel32 blended(uint32_t pixel, uint32_t colour, int32_t mode) {
    Pixel32 p = Pixel32::fromWord(pixel);
    p.blend(colour, mode);
    return p;
}

// A second, literal transcription of the mode table in unsigned 32-bit arithmetic. Valid for premultiplied
// inputs only. Results above 255 are stored as 255: the alpha of modes 4 to 9 reaches 256 for an opaque
// source over some alphas (226 + 255 - 225), and keeping its low 8 bits would turn the pixel transparent.
uint32_t referenceChannel(int32_t mode, uint32_t s, uint32_t sa, uint32_t d, uint32_t da, uint32_t y) {
    const uint32_t isa = 255 - sa, ida = 255 - da;
    switch (mode) {
    case 0:
    case 1:
        // Dividing by 256 with 127 added, not by 255, loses one from d = 128 upwards even under a
        // clear source: (128 * 255 + 127) >> 8 = 127, while 127 gives 127.
        return ((d * isa + 127) >> 8) + s;
    case 2:
        return (d * (s + isa) + 127) >> 8;
    case 3:
        // The sum has to be signed because it dips below zero on the way: with sa = da = 255 and s
        // = d = 0 it reaches -65025 before da * sa brings it back to 0.
        return static_cast<uint32_t>(
            (int32_t(isa * d) - int32_t(sa - s) * (int32_t(da) - int32_t(d)) + int32_t(da * sa) + 127) >> 8);
    case 4:
        // The pixel's channel picks the branch: at da = 255, d = 127 takes the first and d = 128
        // the second. Only the second adds 127 before the shift.
        return 2 * d < da ? (isa * d + 2 * s * d + ida * s) >> 8
                          : (isa * d + ida * s + sa * da - 2 * (sa - s) * (da - d) + 127) >> 8;
    case 5:
        // s * da and d * sa put both channels on the common scale sa * da, so they compare without
        // a division.
        return (std::min(s * da, d * sa) + isa * d + ida * s + 127) >> 8;
    case 6:
        return (std::max(s * da, d * sa) + isa * d + ida * s + 127) >> 8;
    case 7:
        // The last branch is reached only with s < sa, which keeps its divisor at 1 or more: s =
        // 254, sa = 255 gives 255 - 254 = 1. The division by sa relies on referenceBlend returning
        // early for a clear source.
        return s * da + d * sa >= sa * da
                   ? (sa * da + ida * s + isa * d + 127) >> 8
                   : sa * d / (255 - (s * 256) / sa) + ((ida * s + isa * d + 127) >> 8);
    case 8:
        // With s = 0 and d <= da the first branch is taken, so the division by s never sees zero
        // for premultiplied input.
        return s * da + d * sa <= sa * da
                   ? (isa * d + ida * s) >> 8
                   : ((s * da + d * sa - sa * da) * sa / s + ida * s + isa * d + 127) >> 8;
    case 9:
        // The subtraction cannot go below zero, since twice the smaller product is at most 255 *
        // (d + s).
        return d + s - ((2 * std::min(s * da, d * sa) + 127) >> 8);
    case 10:
        return (s * y + isa * d) >> 8;
    case 11:
        return (d * sa + 127) >> 8;
    case 12:
        return (d * isa + 127) >> 8;
    }
    return d;
}

uint32_t referenceAlpha(int32_t mode, uint32_t sa, uint32_t da) {
    switch (mode) {
    case 0:
    case 1:
        // Same rounding as the colour channels, so colour bytes that started at or below alpha are
        // treated alike.
        return ((da * (255 - sa) + 127) >> 8) + sa;
    case 2:
    case 3:
        return (da * 255 + 127) >> 8;
    case 10:
        return da;
    case 11:
        return (da * sa + 127) >> 8;
    case 12:
        return (da * (255 - sa) + 127) >> 8;
    }
    return da + sa - ((da * sa + 127) >> 8);
}

uint32_t referenceBlend(uint32_t pixel, uint32_t colour, int32_t mode) {
    const uint32_t sa = colour >> 24, da = pixel >> 24;
    // Without this early return a clear source would still darken the pixel, as mode 4 turns d =
    // 200 into (255 * 200) >> 8 = 199, and mode 7 would divide by sa = 0.
    const bool clearSourceKeeps = mode >= 4 && mode <= 10;
    if (mode > 12 || (clearSourceKeeps && sa == 0)) return pixel;
    // Brightness with weights 1, 2, 1 for blue, green and red; white gives 1020 >> 2 = 255. It is
    // taken from the untouched pixel once, so the three channels share one value.
    const uint32_t y = ((pixel & 0xFF) + 2 * ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)) >> 2;
    uint32_t out = std::min(referenceAlpha(mode, sa, da), 255u) << 24;
    // Shifts 0, 8 and 16 are blue, green and red; alpha is already in place and must not go
    // through the channel formulas.
    for (int shift = 0; shift < 24; shift += 8)
        out |= std::min(referenceChannel(mode, (colour >> shift) & 0xFF, sa, (pixel >> shift) & 0xFF, da, y),
                        255u)
               << shift;
    return out;
}

// A random premultiplied word: alpha first, each colour byte at most the alpha.
uint32_t randomPremultiplied(std::mt19937& random) {
    const uint32_t a = random() % 256;
    auto channel = [&] { return a == 0 ? 0 : random() % (a + 1); };
    // Separate declarators fix the order of the draws. Calls placed directly in the argument list
    // of word() could run in any order and give other pixels on another compiler.
    const uint32_t r = channel(), g = channel(), b = channel();
    return word(a, r, g, b);
}

TEST(Pixel32, EveryModeMatchesTheLiteralFormulasForPremultipliedInputs) {
    std::mt19937 random(12345);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t pixel = randomPremultiplied(random);
        // Every seventh colour is opaque white, because random words rarely have s = sa = 255,
        // where dodge changes branch and alpha can pass 255.
        const uint32_t colour = i % 7 == 0 ? word(255, 255, 255, 255) : randomPremultiplied(random);
        // Mode 13 is included to check that a number past the table leaves the pixel as it was.
        for (int32_t mode = 0; mode <= 13; ++mode)
            ASSERT_EQ(blended(pixel, colour, mode).toWord(), referenceBlend(pixel, colour, mode))
                << std::hex << "pixel " << pixel << " colour " << colour << std::dec << " mode " << mode;
    }
}

struct BlendCase {
    const char* what;
    uint32_t pixel;
    uint32_t colour;
    int32_t mode;
    uint32_t expected;
};

// These expectations don't come from the reference, so an error shared by the reference and
// blend() would still show. The dodge row, for example, is (255 * 100 + 155 * 255 + 127) >> 8 =
// 254 whatever the pixel's channel.
TEST(Pixel32, HandCheckedResults) {
    const BlendCase cases[] = {
        {"normal, opaque source replaces", word(200, 100, 50, 10), word(255, 1, 2, 3), 1, word(255, 1, 2, 3)},
        {"normal, clear black: bytes up to 127 stay", word(127, 127, 100, 0), 0, 1, word(127, 127, 100, 0)},
        {"normal, clear black: 128..255 drop by one", word(255, 128, 200, 255), 0, 1,
         word(254, 127, 199, 254)},
        {"selected composites as normal", word(255, 128, 200, 255), 0, 0, word(254, 127, 199, 254)},
        {"multiply alpha 255 -> 254", word(255, 0, 0, 0), word(255, 255, 255, 255), 2, word(254, 0, 0, 0)},
        {"multiply alpha 128 -> 127", word(128, 0, 0, 0), word(255, 255, 255, 255), 2, word(127, 0, 0, 0)},
        {"alpha with opaque source", word(255, 128, 127, 0), word(255, 0, 0, 0), 11, word(254, 127, 127, 0)},
        {"erase with transparent source", word(255, 128, 127, 0), 0, 12, word(254, 127, 127, 0)},
        {"erase with opaque source clears", word(255, 128, 127, 9), word(255, 0, 0, 0), 12, 0},
        {"colour dodge, S = Sa = 255 gives 254", word(100, 30, 0, 99), word(255, 255, 255, 255), 7,
         word(255, 254, 254, 254)},
        {"colour keeps alpha, tints by brightness", word(255, 255, 255, 255), word(255, 255, 0, 0), 10,
         word(255, 254, 0, 0)},
        {"mode 13 changes nothing", word(10, 9, 8, 7), word(255, 1, 2, 3), 13, word(10, 9, 8, 7)},
        {"mode -1 changes nothing", word(10, 9, 8, 7), word(255, 1, 2, 3), -1, word(10, 9, 8, 7)},
    };
    for (const BlendCase& c : cases)
        EXPECT_EQ(blended(c.pixel, c.colour, c.mode).toWord(), c.expected) << c.what;
}

TEST(Pixel32, AnOpaqueSourceMakesAnOpaquePixelInsteadOfWrappingItsAlpha) {
    // 226 + 255 - ((226 * 255 + 127) >> 8) = 256: its low byte would turn the pixel transparent.
    for (int32_t mode = 4; mode <= 9; ++mode)
        EXPECT_EQ(blended(word(226, 79, 4, 68), word(255, 255, 255, 255), mode).alpha, 255) << mode;
}

TEST(Pixel32, DifferenceOfEqualOpaqueColoursStepsAt64And192) {
    for (uint32_t d = 0; d < 256; ++d) {
        // The result is 2d - ((510d + 127) >> 8), which is rounding loss alone: d = 63 gives 126 -
        // 126 = 0, d = 64 gives 128 - 127 = 1, and d = 192 gives 384 - 382 = 2.
        const uint32_t expected = d < 64 ? 0 : d < 192 ? 1 : 2;
        const Pixel32 p = blended(word(255, d, d, d), word(255, d, d, d), 9);
        EXPECT_EQ(p.red, expected) << d;
        EXPECT_EQ(p.alpha, 255) << d;
    }
}

TEST(Pixel32, ModesThatNeedSourceAlphaLeaveThePixelWithAClearSource) {
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t pixel = randomPremultiplied(random);
        // The stray bytes make sure the decision rests on alpha alone and not on the whole word
        // being zero.
        const uint32_t clearColour = random() & 0x00FFFFFFu; // alpha 0, even with stray colour bytes
        for (int32_t mode : {4, 5, 6, 7, 8, 9, 10})
            EXPECT_EQ(blended(pixel, clearColour, mode).toWord(), pixel) << mode;
    }
}

TEST(Pixel32, ColoursThatAreNotPremultipliedSaturateInsteadOfWrapping) {
    // Colour bytes above their alpha would make burn divide by a zero
    // channel and overflow normal's byte; every mode must run (the sanitizer build checks the divisions)
    // and keep each byte within 0..255 by clamping.
    const uint32_t pixels[] = {word(255, 255, 255, 255), word(10, 200, 0, 255), word(0, 255, 255, 255), 0};
    // Zero channels beside bytes above their alpha reach the divisions: burn with s = 0 and d =
    // 200 over da = 10 fails the test that normally guards the division by s.
    const uint32_t colours[] = {word(1, 255, 0, 128), word(128, 255, 255, 255), word(255, 0, 0, 0),
                                word(3, 255, 0, 9)};
    for (uint32_t pixel : pixels)
        for (uint32_t colour : colours)
            for (int32_t mode = 0; mode <= 12; ++mode)
                blended(pixel, colour, mode);
    // Red is ((255 * 254 + 127) >> 8) + 255 = 508, held to 255; green has s = 0 and stays at 253;
    // alpha is 253 + 1 = 254.
    EXPECT_EQ(blended(word(255, 255, 255, 255), word(1, 255, 0, 128), 1).toWord(), word(254, 255, 253, 255));
    // s = 255 over sa = 3 takes dodge's first branch: (3 * 255 + 127) >> 8 = 3.
    EXPECT_EQ(blended(word(255, 0, 0, 0), word(3, 255, 0, 9), 7).red, 3);
    // Only the pixel's own share is left when s = 0: (127 * 200) >> 8 = 99.
    EXPECT_EQ(blended(word(10, 200, 0, 0), word(128, 0, 0, 0), 8).red, 99)
        << "burn of a zero channel never divides";
}

} // namespace
