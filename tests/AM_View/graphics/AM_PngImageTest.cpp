/*
 * Decodes PNG fixtures with AM_PngImage and checks pixels, transparency, gamma and the refusal of
 * bad input. A load takes a path and a screen gamma and fills a pixel map, or on failure gives a
 * reason and leaves the map empty. Valid images are compared byte by byte with the .rgba file of
 * the same name. The refusals cover damaged and cut-off data, oversized files and names that are
 * no plain file.
 */
#include "AM_View/graphics/AM_PngImage.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempFolder.h"

namespace {

const std::filesystem::path kPngFixtures = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "png";

// Every valid fixture, each with the straight RGBA bytes an independent decoder made of it
// (scripts/make-png-fixtures), for a screen gamma of 2.2.
const char* const kValidFixtures[] = {
    "palette-trns",
    "palette-4bit",
    "grey",
    "grey-2bit",
    "grey-trns",
    "grey-alpha",
    "rgb",
    "rgba",
    "rgba-16bit",
    "grey-16bit",
    "rgb-interlaced",
    "rgba-interlaced-16bit",
    "rgb-linear-gamma",
    "rgb-srgb",
};

TEST(AM_PngImage, EveryKindDecodesToTheIndependentDecodersPixelsWithinTheGammaStep) {
    for (const char* name : kValidFixtures) {
        SCOPED_TRACE(name);
        AM_PixelMap map;
        std::string error;
        ASSERT_TRUE(AM_PngImage::loadFile(kPngFixtures / (std::string(name) + ".png"), 2.2, map, error))
            << error;
        const std::string expected = readFileBytes(kPngFixtures / (std::string(name) + ".rgba"));
        // The file has 4 bytes per pixel. The sizes must agree before the loop, which reads the
        // text at i * 4 + c.
        ASSERT_EQ(expected.size(), map.pixels.size() * 4);
        int worst = 0;
        for (size_t i = 0; i < map.pixels.size(); ++i) {
            const Pixel32& p = map.pixels[i];
            // The expected bytes come as red, green, blue, alpha, so the channels are picked by
            // name and not taken in the order Pixel32 stores them.
            const uint8_t got[4] = {p.red, p.green, p.blue, p.alpha};
            // Where char is signed, a byte of 200 would read as -56, so the expected byte is cast
            // to uint8_t before the subtraction.
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(got[c] - static_cast<uint8_t>(expected[i * 4 + c])));
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(AM_PngImage, TransparencyIsReportedOnlyForImagesWithAlphaBelowOpaque) {
    const struct {
        const char* name;
        bool transparent;
    } cases[] = {{"rgb", false},         {"grey", false},     {"palette-4bit", false},
                 {"palette-trns", true}, {"grey-trns", true}, {"rgba", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AM_PixelMap map;
        std::string error;
        ASSERT_TRUE(AM_PngImage::loadFile(kPngFixtures / (std::string(c.name) + ".png"), 2.2, map, error));
        EXPECT_EQ(AM_PngImage::hasTransparency(map), c.transparent);
    }
}

TEST(AM_PngImage, ScreenGammaBrightensMidTonesOfAFileWithoutGamma) {
    AM_PixelMap plain;
    AM_PixelMap darkScreen;
    std::string error;
    ASSERT_TRUE(AM_PngImage::loadFile(kPngFixtures / "grey.png", 2.2, plain, error));
    ASSERT_TRUE(AM_PngImage::loadFile(kPngFixtures / "grey.png", 2.6, darkScreen, error));
    // Black and white can stay as they are under any gamma, so no pixel may get darker but only
    // one has to get brighter.
    bool anyBrighter = false;
    for (size_t i = 0; i < plain.pixels.size(); ++i) {
        EXPECT_GE(darkScreen.pixels[i].red, plain.pixels[i].red);
        anyBrighter |= darkScreen.pixels[i].red > plain.pixels[i].red;
    }
    EXPECT_TRUE(anyBrighter);
}

TEST(AM_PngImage, BrokenFilesAreRefusedWithAReasonAndAnEmptyMap) {
    const char* const broken[] = {"broken-truncated", "broken-header-crc", "broken-not-png",
                                  "broken-empty",     "broken-huge",       "broken-bad-depth"};
    for (const char* name : broken) {
        SCOPED_TRACE(name);
        AM_PixelMap map;
        // A leftover width shows that a failed load clears the map and does not merely leave it
        // alone.
        map.width = 3;
        std::string error;
        EXPECT_FALSE(AM_PngImage::loadFile(kPngFixtures / (std::string(name) + ".png"), 2.2, map, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(map.width, 0);
        EXPECT_TRUE(map.pixels.empty());
    }
}

TEST(AM_PngImage, EveryPrefixOfAValidFileIsRefusedOrDecodedWithoutCrashing) {
    const std::string bytes = readFileBytes(kPngFixtures / "rgba-interlaced-16bit.png");
    // Runs from no bytes at all up to one byte short of the file. Each of these lengths has to be
    // refused, even the last, where the image data may be complete.
    for (size_t length = 0; length < bytes.size(); ++length) {
        AM_PixelMap map;
        std::string error;
        EXPECT_FALSE(
            AM_PngImage::decode(reinterpret_cast<const uint8_t*>(bytes.data()), length, 2.2, map, error))
            << length;
    }
}

// A skin's image folder is the user's: a name may be anything. None of these may block the editor's thread
// (a FIFO with no writer would, if it were opened to read and read).
TEST(AM_PngImage, OnlyPlainFilesAreReadAndTheRestAreRefusedAtOnce) {
    TempFolder folder("png");
    ASSERT_EQ(::mkfifo((folder / "fifo.png").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.png");
    // Sparse: the size alone must refuse it, before any byte is read.
    std::ofstream(folder / "huge.png").put('x');
    // Grows the one-byte file to a single byte over the limit without writing the bytes between.
    std::filesystem::resize_file(folder / "huge.png", AM_PngImage::kMaxPngFileBytes + 1);
    struct Case {
        const char* name;
        const char* error;
    };
    // The reasons are compared as exact text, so rewording one in loadFile needs a change here. A
    // folder gives the same reason as a name that does not exist, while a FIFO has its own.
    for (const Case& entry : {Case{"none.png", "can't open"}, Case{"fifo.png", "not a regular file"},
                              Case{"folder.png", "can't open"}, Case{"huge.png", "file too large"}}) {
        AM_PixelMap map;
        std::string error;
        EXPECT_FALSE(AM_PngImage::loadFile(folder / entry.name, 2.2, map, error)) << entry.name;
        EXPECT_EQ(error, entry.error) << entry.name;
        EXPECT_EQ(map.width, 0) << entry.name;
    }
}

} // namespace
