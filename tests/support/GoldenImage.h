#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_Context.h"
#include "support/PngImage.h"

// A context's premultiplied pixels as straight-alpha bytes for a PNG file.
inline PngImage toPng(const AM_Context& c) {
    PngImage png{c.getWidth(), c.getHeight(), {}};
    for (int32_t i = 0; i < c.getWidth() * c.getHeight(); ++i) {
        const Pixel32 p = c.getPixel32()[i];
        auto straight = [&p](uint8_t k) {
            return p.alpha == 0 ? uint8_t{0} : uint8_t((k * 255 + p.alpha / 2) / p.alpha);
        };
        png.bgra.insert(png.bgra.end(), {straight(p.blue), straight(p.green), straight(p.red), p.alpha});
    }
    return png;
}

// How many levels (of 255) a byte may differ from its reference image. The drawing is meant to come out the
// same from every build on every processor: nothing it computes may take a processor's estimate (rcp,
// rsqrt), whose low bits differ between processor makers. What still differs is rounding: GCC and clang,
// -O0 and -O2 order and keep float steps differently, and glibc picks its maths functions' code by the
// processor's features, so a coordinate or a colour channel may land one float step apart. An antialiased
// edge turns that into a coverage one level apart, and turning premultiplied pixels into the file's
// straight alpha rounds once more: 2 levels. Anything a person could see (a line a pixel off, a wrong
// colour, a missing glyph) moves bytes by tens of levels, far beyond it.
constexpr int kGoldenImageTolerance = 2;

// Compares `actual` with the reference image tests/golden/`name`, each byte within `tolerance`. A
// difference fails and leaves the rendering in the test's working folder as `name`.actual.png; with
// WENDELGRAM_REGENERATE_GOLDEN=1 in the environment the reference is rewritten instead.
inline void expectMatchesGoldenImage(const std::string& name, const PngImage& actual,
                                     int tolerance = kGoldenImageTolerance) {
    const std::filesystem::path golden = std::filesystem::path(WENDELGRAM_TEST_GOLDEN) / name;
    const char* regenerate = std::getenv("WENDELGRAM_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        ASSERT_TRUE(writePng(golden, actual));
        std::cout << "regenerated " << golden << "\n";
        return;
    }
    const PngImage expected = readPng(golden);
    ASSERT_EQ(expected.width, actual.width)
        << "no reference " << golden << "; create it with WENDELGRAM_REGENERATE_GOLDEN=1";
    ASSERT_EQ(expected.height, actual.height);
    int32_t differing = 0;
    for (size_t i = 0; i < actual.bgra.size(); ++i)
        differing += std::abs(int(actual.bgra[i]) - int(expected.bgra[i])) > tolerance;
    if (differing == 0) return;
    const std::filesystem::path actualPath = std::filesystem::absolute(name + ".actual.png");
    writePng(actualPath, actual);
    ADD_FAILURE() << differing << " bytes differ from " << golden << " by more than " << tolerance
                  << "; the rendering is in " << actualPath
                  << " (regenerate on purpose with WENDELGRAM_REGENERATE_GOLDEN=1)";
}
