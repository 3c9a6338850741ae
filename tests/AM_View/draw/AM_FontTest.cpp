/*
 * Checks which font file the text renderer loads, how it measures text and where its ink lands.
 * Each test draws into a Surface, a pixel buffer with a view over it, and reads back the inked
 * columns or compares the whole image with a stored one. The face is loaded on first use, by
 * drawing, measuring or loadFont, and changing the font or the antialiasing means that it is
 * loaded again. The text size is common to all renderers, so the fixture sets it anew for each
 * test.
 */
#include "AM_View/draw/AM_Font.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/graphics/AM_PngImage.h"
#include "platform/posix/SystemFont.h"
#include "support/GoldenFile.h"
#include "support/LogCapture.h"
#include "support/PngFile.h"
#include "support/TempHome.h"

namespace {

const std::filesystem::path kFonts = WENDELGRAM_TEST_FONTS;
// Alpha is in the top byte, so the 0x80000000 used further down is a half-transparent black.
constexpr uint32_t kBlack = 0xff000000;

// A surface of `width` x `height` pixels, transparent or filled with one premultiplied colour.
struct Surface {
    Surface(int32_t width, int32_t height, uint32_t fill = 0)
        : pixels(static_cast<size_t>(width * height), Pixel32::fromWord(fill)),
          view(AM_PixelView::whole(pixels.data(), width, height)) {}
    // The columns that hold any ink (alpha above 0 on a transparent surface), or -1 / -1.
    std::pair<int32_t, int32_t> inkedColumns() const {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t y = 0; y < view.height; ++y)
            for (int32_t x = 0; x < view.width; ++x)
                if (view.row(y)[x].alpha != 0) {
                    first = first < 0 ? x : std::min(first, x);
                    last = std::max(last, x);
                }
        return {first, last};
    }
    // Declared before view, which is built over this vector's data: members are initialised in the
    // order of declaration. A copied Surface would have a view of the original's pixels.
    std::vector<Pixel32> pixels;
    AM_PixelView view;
};

// Every test gets its own home (no "l_10646.ttf" in its fonts folder), Vera in the fallback folder and
// the size 12.
class AM_TextRendererTest : public testing::Test {
protected:
    AM_TextRendererTest() {
        AM_TextRenderer::setFallbackFontFolder(kFonts);
        // The size outlives a renderer, so without this a test would start with the size that an
        // earlier one in the same process had left.
        text.setFontSize(12);
    }
    // Declared before text, so the home is in place before the renderer is made and is still there
    // when the renderer is destroyed.
    TempHome home;
    AM_TextRenderer text;
};

TEST_F(AM_TextRendererTest, WithoutThePreferredFaceVeraIsLoadedAndSaidSo) {
    LogCapture log;
    ASSERT_TRUE(text.loadFont());
    EXPECT_TRUE(log.contains("using VERA!"));
    EXPECT_EQ(text.getLoadedFile(), (kFonts / "Vera.ttf").string());
}

TEST_F(AM_TextRendererTest, ThePreferredFaceInTheUsersFontsFolderComesFirst) {
    const std::filesystem::path fonts = home.path() / ".local/share/fonts";
    std::filesystem::create_directories(fonts);
    // The same face under the preferred name: only the loaded path and the missing log line can
    // tell the two apart.
    std::filesystem::copy_file(kFonts / "Vera.ttf", fonts / "l_10646.ttf");
    LogCapture log;
    ASSERT_TRUE(text.loadFont());
    EXPECT_FALSE(log.contains("using VERA!"));
    EXPECT_EQ(text.getLoadedFile(), (fonts / "l_10646.ttf").string());
}

TEST_F(AM_TextRendererTest, ASelectedFontIsLoadedAndAMissingOneFallsBackToTheSystemsFaceSaidOnce) {
    AM_Font vera(nullptr, "Vera", kFonts / "Vera.ttf");
    text.setFont(&vera);
    ASSERT_TRUE(text.loadFont());
    EXPECT_EQ(text.getLoadedFile(), (kFonts / "Vera.ttf").string());

    const std::filesystem::path none = home.path() / "none.ttf";
    AM_Font missing(nullptr, "Missing", none);
    text.setFont(&missing);
    // Setting a font drops the loaded face, and nothing looks for the new file until text is drawn
    // or measured.
    EXPECT_FALSE(text.isFontLoaded());
    const std::optional<std::filesystem::path> system = platform::systemFontFile("sans-serif");
    ASSERT_TRUE(system.has_value()) << "the machine has no fontconfig face (scripts/setup installs one)";
    // The capture must start before drawText, which loads the face and writes the message.
    LogCapture log;
    Surface surface(60, 20);
    text.drawText(surface.view, "Text", AM_Rect{0, 0, 60, 20}, TextAlignment::left, false, kBlack);
    EXPECT_NE(surface.inkedColumns().first, -1) << "the text is drawn";
    EXPECT_GT(text.getTextWidth("Text"), 0);
    EXPECT_EQ(text.getLoadedFile(), system->string());
    text.setTextAntialiasing(false); // loads the face again
    text.setTextAntialiasing(true);
    const std::string said = "no font at \"" + none.string() + "\"; drawing text with the system's";
    const std::string& written = log.text();
    // The second search starts one character after the first hit, so it can only find a
    // repetition.
    const std::size_t first = written.find(said);
    EXPECT_NE(first, std::string::npos) << written;
    EXPECT_EQ(written.find(said, first + 1), std::string::npos)
        << "one line, however often the face is loaded";
}

// At 32 pixels: FreeType scales the grid-fitted kerning of small sizes down to nothing.
TEST_F(AM_TextRendererTest, WidthsAddUpAndKerningPullsPairsTogether) {
    text.setFontSize(32);
    for (const bool antialiasing : {true, false}) {
        SCOPED_TRACE(antialiasing);
        text.setTextAntialiasing(antialiasing);
        text.setKerning(false);
        const float a = text.getTextWidth("A");
        const float v = text.getTextWidth("V");
        EXPECT_GT(a, 4);
        // Without kerning the width of a pair is the sum of its advances; with it, AV has to come
        // out at least half a pixel narrower.
        EXPECT_NEAR(text.getTextWidth("AV"), a + v, 0.01);
        text.setKerning(true);
        EXPECT_LT(text.getTextWidth("AV"), a + v - 0.5f);
        EXPECT_EQ(text.getTextWidth(""), 0);
    }
}

TEST_F(AM_TextRendererTest, TheTextSizeIsSharedByEveryRenderer) {
    AM_TextRenderer other;
    const float at12 = other.getTextWidth("Wendelgram");
    // The size is set through one renderer and measured through the other, which already has a
    // face loaded at 12 and must follow. The 5 percent allow for advances that do not scale
    // exactly.
    text.setFontSize(24);
    EXPECT_NEAR(other.getTextWidth("Wendelgram"), 2 * at12, at12 * 0.05);
}

TEST_F(AM_TextRendererTest, AntialiasedAndMonochromeFacesMeasureAlike) {
    text.setTextAntialiasing(true);
    const float outline = text.getTextWidth("Delay time");
    text.setTextAntialiasing(false);
    const float mono = text.getTextWidth("Delay time");
    EXPECT_NEAR(outline, mono, mono * 0.1);
}

TEST_F(AM_TextRendererTest, AlignmentPlacesTheInkLeftCentredOrEndingAtTheRightEdge) {
    for (const bool antialiasing : {true, false}) {
        text.setTextAntialiasing(antialiasing);
        // The expected start follows from the measured width, cut to whole pixels. In the
        // rectangle from 10 to 110, a width of 50 would start at 10, 35 or 60.
        const int32_t width = static_cast<int32_t>(text.getTextWidth("Feedback"));
        const struct {
            TextAlignment alignment;
            int32_t start;
        } cases[] = {{TextAlignment::left, 10},
                     {TextAlignment::centre, 10 + (100 - width) / 2},
                     {TextAlignment::right, 110 - width}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(antialiasing) + " " + std::to_string(static_cast<int>(c.alignment)));
            Surface surface(140, 30);
            text.drawText(surface.view, "Feedback", AM_Rect{10, 5, 100, 20}, c.alignment, true, kBlack);
            const auto [first, last] = surface.inkedColumns();
            // Glyphs have side bearings of a pixel or two inside their advance.
            EXPECT_GE(first, c.start - 1);
            EXPECT_LE(first, c.start + 3);
            EXPECT_LE(last, c.start + width);
            EXPECT_GE(last, c.start + width - 4);
        }
    }
}

// Right-aligned text ends inside its rectangle: the last column with any ink, antialiased or not, is the
// rectangle's last device column (109 at scale 1, 164 at 1.5) or a little before, at every size.
TEST_F(AM_TextRendererTest, RightAlignedTextEndsInsideItsRectangle) {
    for (const float scale : {1.0f, 1.5f})
        for (const bool antialiasing : {true, false})
            for (const float size : {9.0f, 12.0f, 17.0f})
                for (const char* label : {"Feedback", "375 ms", "W", "Delay 1/4"}) {
                    SCOPED_TRACE(std::string(label) + " at " + std::to_string(size) + " " +
                                 std::to_string(antialiasing) + " x" + std::to_string(scale));
                    text.setScale(scale);
                    text.setTextAntialiasing(antialiasing);
                    text.setFontSize(size);
                    // The surface goes on past the rectangle's right edge, at column 110 or 165,
                    // so ink that runs over is seen and not cut off.
                    Surface surface(200, 50);
                    text.drawText(surface.view, label, AM_Rect{10, 5, 100, 20}, TextAlignment::right, true,
                                  kBlack);
                    // The rectangle is given in unscaled units and the ink is found in device
                    // columns: at 1.5 the right edge 110 becomes 165, and the last column inside
                    // is 164.
                    const int32_t lastColumn = int32_t(110 * scale) - 1;
                    const int32_t last = surface.inkedColumns().second;
                    EXPECT_LE(last, lastColumn);
                    EXPECT_GE(last, lastColumn - 4);
                }
}

TEST_F(AM_TextRendererTest, TextOutsideTheClipDrawsNothingAndLoadsNoFace) {
    Surface surface(50, 50);
    // The clip's right edge is exclusive: columns 0 to 19 may be painted. The first text starts at
    // 25 and is skipped before a face is needed; the second overlaps the clip, so it loads one and
    // is cut at the edge.
    surface.view.clipX1 = 20;
    text.drawText(surface.view, "Hidden", AM_Rect{25, 0, 20, 20}, TextAlignment::left, false, kBlack);
    EXPECT_FALSE(text.isFontLoaded());
    EXPECT_EQ(surface.inkedColumns().first, -1);
    text.drawText(surface.view, "Clipped", AM_Rect{0, 0, 50, 20}, TextAlignment::left, false, kBlack);
    EXPECT_TRUE(text.isFontLoaded());
    EXPECT_LT(surface.inkedColumns().second, 20);
}

// A few lines of text in both antialiasing modes, three alignments, two sizes and a non-ASCII character,
// compared with tests/golden/text-lines.png within a small tolerance. WENDELGRAM_REGENERATE_GOLDEN=1
// rewrites the reference.
TEST_F(AM_TextRendererTest, LinesOfTextMatchTheGoldenImage) {
    constexpr int32_t width = 240;
    constexpr int32_t height = 96;
    // Opaque white, so the blended edges of the glyphs show in the colour channels.
    Surface surface(width, height, 0xffffffff);
    text.setTextAntialiasing(true);
    text.setFontSize(16);
    text.drawText(surface.view, "AV Tape Wa", AM_Rect{4, 2, 232, 24}, TextAlignment::left, false, kBlack);
    text.setFontSize(12);
    // The escaped bytes are the UTF-8 form of the middle dot, which must come out as one
    // character.
    text.drawText(surface.view, "Delay 1/4 \xc2\xb7 375 ms", AM_Rect{4, 26, 232, 20}, TextAlignment::centre,
                  true, 0xff1060c0);
    text.drawText(surface.view, "Feedback 42 %", AM_Rect{4, 48, 232, 20}, TextAlignment::right, false,
                  0x80000000);
    text.setTextAntialiasing(false);
    text.drawText(surface.view, "Mono Wendelgram", AM_Rect{4, 70, 232, 20}, TextAlignment::left, false,
                  kBlack);

    const std::filesystem::path golden = std::filesystem::path(WENDELGRAM_TEST_GOLDEN) / "text-lines.png";
    const char* regenerate = std::getenv("WENDELGRAM_REGENERATE_GOLDEN");
    // Only the exact value 1 rewrites the reference. The test then returns without comparing, so
    // it passes whatever was drawn, and the new image has to be looked at.
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        ASSERT_TRUE(writePngFile(golden, surface.pixels, width, height));
        return;
    }
    AM_PixelMap expected;
    std::string error;
    ASSERT_TRUE(AM_PngImage::loadFile(golden, 2.2, expected, error))
        << error << "; create it with WENDELGRAM_REGENERATE_GOLDEN=1";
    // The loop below uses one index for both images, so a different size has to stop the test
    // here.
    ASSERT_EQ(expected.width, width);
    ASSERT_EQ(expected.height, height);
    int32_t differing = 0;
    for (size_t i = 0; i < surface.pixels.size(); ++i) {
        const Pixel32& a = surface.pixels[i];
        const Pixel32& b = expected.pixels[i];
        // The largest difference of the four channels decides: a pixel off by 2 still passes, one
        // off by 3 in a single channel counts.
        const int worst = std::max({std::abs(a.blue - b.blue), std::abs(a.green - b.green),
                                    std::abs(a.red - b.red), std::abs(a.alpha - b.alpha)});
        differing += worst > 2 ? 1 : 0;
    }
    // The drawn image is written only on a mismatch, and to the working folder, so the reference
    // stays untouched.
    if (differing > 0)
        writePngFile(std::filesystem::absolute("text-lines.png.actual.png"), surface.pixels, width, height);
    EXPECT_EQ(differing, 0) << "see text-lines.png.actual.png in the test's working folder";
}

} // namespace
