/*
 * Exercises a graphic backed by a PNG file: how it loads and shares decoded pixels, which way it
 * draws, and when it makes or drops scaled copies. Most drawing tests paint into small buffers and
 * compare the bytes with the context's own image calls on the same pixels. At its own device width
 * the image is blitted directly, at another width it goes through a copy kept for that width, up
 * to 16 of them, and a fade or rotation uses the transformed blit. The image cache is shared
 * between graphics, so its entry count is compared with an earlier reading.
 */
#include "AM_View/graphics/AM_AGG_Graphic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_ImageCache.h"
#include "support/LogCapture.h"
#include "support/PngFile.h"
#include "support/TempFolder.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "png";
// In the order blue, green, red, alpha. It is opaque, and its three colours differ, so swapped
// channels would show.
constexpr Pixel32 kBackground{191, 128, 64, 255};

// A stand-alone owner whose gamma setting and edit pane flag the tests change directly. The
// default setting of 2 corresponds to a screen gamma of 2.2.
class Owner : public AM_ViewOwner {
public:
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char*) override { return nullptr; }
    int32_t getGraphicsGamma() const override { return gammaSetting; }
    bool isEditPaneVisible() const override { return editPane; }
    int32_t lastId = 0;
    int32_t gammaSetting = 2;
    bool editPane = false;
};

// A transparent offscreen context of `width` x `height` device pixels at `scale`.
struct Surface {
    // The size is in device pixels while drawing coordinates are multiplied by the scale, so a
    // 20-pixel surface at 1.5 shows a little over 13 units.
    Surface(int32_t width, int32_t height, float scale = 1) : context(width, height) {
        context.setScale(scale, 0, 0);
    }
    Pixel32 at(int32_t x, int32_t y) const { return context.getPixel32()[y * context.getStride() + x]; }
    AM_AGG_Context context;
};

Pixel32 pixelAt(const AM_Context& c, int32_t x, int32_t y) {
    return c.getPixel32()[y * c.getStride() + x];
}

// The largest difference of any byte of two buffers of one size.
int maxDifference(const AM_Context& a, const AM_Context& b) {
    const auto* pa = a.getPixels();
    const auto* pb = b.getPixels();
    // The stride counts pixels, hence the 4 for bytes. Only the size of `a` is read, so `b` must
    // have the same stride and height.
    const size_t bytes = size_t(a.getStride()) * size_t(a.getHeight()) * 4;
    int worst = 0;
    for (size_t i = 0; i < bytes; ++i)
        worst = std::max(worst, std::abs(int(pa[i]) - int(pb[i])));
    return worst;
}

// The device box (left, top, right, bottom; right and bottom exclusive) of the pixels with any alpha.
AM_IntRect inkedBox(const AM_Context& c) {
    // Starts inside out; a buffer without ink returns the width and height followed by two zeros.
    AM_IntRect box{c.getWidth(), c.getHeight(), 0, 0};
    for (int32_t y = 0; y < c.getHeight(); ++y)
        for (int32_t x = 0; x < c.getWidth(); ++x)
            if (pixelAt(c, x, y).alpha != 0)
                box = AM_IntRect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                                 std::max(box.bottom, y + 1)};
    return box;
}

// The loaded graphic's pixels as the context's image operations take them.
AM_PixelImage imageOf(AM_AGG_Graphic& graphic) {
    // Loading comes first so that there are pixels to point at. The result refers to the graphic's
    // own pixels without copying them, so the graphic must stay loaded while it is used.
    graphic.load();
    const AM_PixelMap& map = *graphic.getPixels();
    return AM_PixelImage{map.pixels.data(), map.width, map.height, map.width, graphic.hasAlpha()};
}

// A PNG file of `width` x `height` pixels in `folder`: colour gradients across, and from column 50 on
// (when `translucent`) alpha falling to the right; the top-left 10 x 10 pixels are pure red.
std::filesystem::path writeTestImage(const TempFolder& folder, const std::string& name, int32_t width,
                                     int32_t height, bool translucent) {
    std::vector<Pixel32> pixels;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const bool corner = x < 10 && y < 10;
            // Column 50 is still opaque and column 99 has 255 - 147 = 108. The byte would wrap
            // beyond column 135, and the gradients below beyond 63 rows or 127 columns, so keep
            // images within that.
            const auto alpha = uint8_t(translucent && x >= 50 ? 255 - (x - 50) * 3 : 255);
            pixels.push_back(corner ? Pixel32{0, 0, 255, 255}
                                    : Pixel32{uint8_t(200), uint8_t(y * 4), uint8_t(x * 2), alpha});
        }
    const std::filesystem::path path = folder / name;
    EXPECT_TRUE(writePngFile(path, pixels, width, height));
    return path;
}

TEST(AM_AGG_Graphic, IsNamedAfterItsFileWithoutExtensionOrByTheFirstThirtyCharacters) {
    Owner owner;
    // The third name has 34 characters before the extension and is cut after 30, in the middle of
    // a word.
    const struct {
        const char* file;
        const char* name;
    } cases[] = {{"knob.png", "knob"},
                 {"abcdefghijklmnopqrstuvwxyz.png", "abcdefghijklmnopqrstuvwxyz"},
                 {"a_very_long_file_name_of_38_chars_.png", "a_very_long_file_name_of_38_ch"}};
    for (const auto& c : cases) {
        AM_AGG_Graphic graphic(&owner, kFixtures / c.file, c.file, 0);
        EXPECT_STREQ(graphic.getName(), c.name);
        EXPECT_STREQ(graphic.getFileName(), c.file);
        EXPECT_EQ(graphic.getKind(), GraphicKind::bitmap);
        EXPECT_STREQ(graphic.getTypeName(), "png");
    }
}

TEST(AM_AGG_Graphic, GraphicsOfOneFileShareTheDecodedPixelsUntilTheLastLetsGo) {
    Owner firstEditor;
    Owner secondEditor;
    // Other graphics may already hold entries, so the checks below count from here and not from
    // zero.
    const int32_t entriesBefore = AM_ImageCache::entryCount();
    auto first = std::make_unique<AM_AGG_Graphic>(&firstEditor, kFixtures / "rgba.png", "rgba.png", 0);
    auto second = std::make_unique<AM_AGG_Graphic>(&secondEditor, kFixtures / "rgba.png", "rgba.png", 0);
    EXPECT_FALSE(first->isLoaded());
    EXPECT_EQ(first->getWidth(), 7) << "a size query loads";
    // load returns true on failure, so false is the good result here and in the tests below.
    EXPECT_FALSE(second->load());
    EXPECT_EQ(first->getPixels(), second->getPixels());
    EXPECT_EQ(AM_ImageCache::referenceCount(first->getPixels()), 2);
    EXPECT_EQ(AM_ImageCache::entryCount(), entriesBefore + 1);
    // Taken before the first graphic goes, to ask for the count afterwards. The second graphic
    // keeps the pixels alive until its own reset, after which this pointer is not used.
    const AM_PixelMap* shared = second->getPixels();
    first.reset();
    EXPECT_EQ(AM_ImageCache::referenceCount(shared), 1);
    EXPECT_EQ(second->getPixels()->width, 7);
    second.reset();
    EXPECT_EQ(AM_ImageCache::entryCount(), entriesBefore);
}

TEST(AM_AGG_Graphic, AMissingFileIsLoggedAndRetriedOnEveryDrawUntilItAppears) {
    Owner owner;
    TempFolder folder("bitmap");
    AM_AGG_Graphic graphic(&owner, folder / "late.png", "late.png", 0);
    Surface surface(8, 8);
    LogCapture log;
    graphic.drawPlain(surface.context, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_TRUE(log.contains("Can't open '" + (folder / "late.png").string() + "'"));
    EXPECT_TRUE(graphic.hasFailed());
    EXPECT_EQ(graphic.getWidth(), 256) << "the stored size stands in";
    // The file appears between two draws and nothing else is called, so the second draw has to try
    // the load again by itself. The rectangle is 7 x 5, the size of this image.
    std::filesystem::copy_file(kFixtures / "rgb.png", folder / "late.png");
    graphic.drawPlain(surface.context, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_FALSE(graphic.hasFailed());
    EXPECT_EQ(graphic.getWidth(), 7);
    EXPECT_EQ(surface.at(0, 0).alpha, 255);
}

TEST(AM_AGG_Graphic, ABrokenFileIsRefusedWithALogLine) {
    Owner owner;
    LogCapture log;
    AM_AGG_Graphic graphic(&owner, kFixtures / "broken-truncated.png", "broken-truncated.png", 0);
    // True means the load failed, in line with load, so this and the isLoaded check below say the
    // same thing.
    EXPECT_TRUE(graphic.ensureLoaded());
    EXPECT_FALSE(graphic.isLoaded());
    EXPECT_TRUE(log.contains("problem reading '"));
}

TEST(AM_AGG_Graphic, AnOpaqueImageHasNoAlphaUnlessTheEditPaneIsShown) {
    Owner owner;
    AM_AGG_Graphic opaque(&owner, kFixtures / "rgb.png", "rgb.png", 0);
    opaque.load();
    EXPECT_FALSE(opaque.hasAlpha());
    AM_AGG_Graphic transparent(&owner, kFixtures / "palette-trns.png", "palette-trns.png", 0);
    transparent.load();
    EXPECT_TRUE(transparent.hasAlpha());

    owner.editPane = true;
    LogCapture log;
    // A new graphic is loaded after the flag is set. The first one still holds the same file, so
    // the answer must not be taken from what that earlier load found.
    AM_AGG_Graphic edited(&owner, kFixtures / "rgb.png", "rgb.png", 0);
    edited.load();
    EXPECT_TRUE(edited.hasAlpha());
    EXPECT_TRUE(log.contains("overriding Alpha - rgb.png"));
}

TEST(AM_AGG_Graphic, TheScreenGammaFollowsTheGraphicsGammaSetting) {
    // A higher setting gives a lower gamma. Settings outside 0 to 4, tried here with 7 and -1,
    // fall back to 2.2, as does a graphic without an owner.
    const std::pair<int32_t, double> cases[] = {{0, 2.6}, {1, 2.4}, {2, 2.2}, {3, 2.05},
                                                {4, 1.9}, {7, 2.2}, {-1, 2.2}};
    for (const auto& [setting, gamma] : cases) {
        Owner owner;
        owner.gammaSetting = setting;
        EXPECT_EQ(AM_AGG_Graphic(&owner, "x.png", "x.png", 0).getScreenGamma(), gamma) << setting;
    }
    EXPECT_EQ(AM_AGG_Graphic(nullptr, "x.png", "x.png", 0).getScreenGamma(), 2.2);
}

TEST(AM_AGG_Graphic, AtItsOwnWidthTheContextBlitsTheImageWithoutACopy) {
    Owner owner;
    TempFolder folder("bitmap");
    const char* files[] = {"rgba.png", "rgb.png"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        AM_AGG_Graphic graphic(&owner, kFixtures / file, file, 0);
        // The 7 x 5 rectangle at 1, 2 ends exactly at the right column but one and at the bottom
        // row, so there is untouched space to check at the top left.
        Surface surface(9, 7);
        graphic.drawPlain(surface.context, AM_Rect{1, 2, 7, 5}, 0);
        EXPECT_EQ(graphic.getScaledCopyCount(), 0);
        Surface direct(9, 7);
        const AM_Rect rect{1, 2, 7, 5};
        direct.context.drawGraphic(imageOf(graphic), &rect);
        EXPECT_EQ(maxDifference(surface.context, direct.context), 0);
        EXPECT_EQ(surface.at(0, 0), Pixel32{}) << "outside the rectangle nothing changes";
        // The last pixel of the image: column 7 - 1 = 6 and row 6 - 2 = 4 of the source.
        EXPECT_EQ(surface.at(7, 6).alpha, graphic.getPixels()->row(4)[6].alpha);
    }

    // An opaque image 100 pixels wide lands byte for byte.
    AM_AGG_Graphic wide(&owner, writeTestImage(folder, "wide.png", 100, 60, false), "wide.png", 0);
    Surface surface(130, 80);
    wide.drawPlain(surface.context, AM_Rect{10, 5, 100, 60}, 0);
    EXPECT_EQ(wide.getScaledCopyCount(), 0);
    const AM_PixelMap& source = *wide.getPixels();
    // Compared pixel by pixel with the source itself, not with another rendering, so an error
    // shared by both drawing paths would show. The assertion stops at the first mismatch instead
    // of reporting up to 6000.
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(surface.at(x + 10, y + 5), source.row(y)[x]) << x << ", " << y;
    EXPECT_EQ(inkedBox(surface.context), (AM_IntRect{10, 5, 110, 65}));
}

TEST(AM_AGG_Graphic, AScaledCopyIsMadeOncePerWidthAndDroppedByMessage74) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "rgb.png", "rgb.png", 0);
    // The rectangle has the image's own size in view units, but at 1.5 it becomes 10.5 x 7.5
    // device pixels, rounded up to 11 x 8. The device width decides, so a copy is needed.
    Surface surface(20, 20, 1.5f);
    graphic.drawPlain(surface.context, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_EQ(graphic.getScaledCopyCount(), 1);
    graphic.drawPlain(surface.context, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_EQ(graphic.getScaledCopyCount(), 1) << "the copy of width 11 is reused";
    // 11 x 8 device pixels, nothing beyond.
    EXPECT_EQ(inkedBox(surface.context), (AM_IntRect{0, 0, 11, 8}));
    EXPECT_EQ(surface.at(5, 4).alpha, 255);
    graphic.receiveMessage(nullptr, kMessageViewInitialised, 0, nullptr);
    EXPECT_EQ(graphic.getScaledCopyCount(), 0);
    // Makes a copy again, so that the zero after the property line is due to that line and not to
    // the message before it.
    graphic.drawPlain(surface.context, AM_Rect{0, 0, 7, 5}, 0);
    graphic.setProperty("Offset", 0, "0");
    EXPECT_EQ(graphic.getScaledCopyCount(), 0) << "a property line drops the copies too";
}

// At 1.5 and 2 times a 100-pixel image goes through a copy 150 (200) pixels wide, composited over what
// the context holds; it matches the context resampling the image itself, also where the image is
// translucent, and lands where that would in a buffer that sits away from the view's corner.
TEST(AM_AGG_Graphic, AScaledCopyMatchesTheContextsOwnResampleAndPlacement) {
    Owner owner;
    TempFolder folder("bitmap");
    AM_AGG_Graphic graphic(&owner, writeTestImage(folder, "knob.png", 100, 60, true), "knob.png", 0);
    ASSERT_TRUE(imageOf(graphic).hasAlpha);
    const float scales[] = {1.5f, 2};
    for (const float scale : scales) {
        SCOPED_TRACE(scale);
        // A window's buffer: it shows the view from (20, 10) on, and the view has an origin of its own.
        auto window = [scale] {
            auto c = std::make_unique<AM_AGG_Context>();
            c->setScale(scale, 0, 0);
            // The offset is in view units and the size in device pixels. At scale 2 the image
            // starts at 80, 60 and ends at 280, 180, so it fits the buffer whole.
            c->setBufferRect(20, 10, 320, 240);
            // The expected left and top below leave this origin out: it must not shift the image.
            c->setOrigin(3, 2);
            // The fill treats the buffer as 320 x 240 pixels without padding between rows.
            std::fill_n(c->getPixel32(), 320 * 240, kBackground);
            return c;
        };
        const AM_Rect rect{60, 40, 100, 60};
        const auto painted = window();
        // Each drawing gets its own buffer, because the image is partly translucent and a second
        // pass over the first would blend twice.
        const auto repainted = window();
        const auto direct = window();
        graphic.drawPlain(*painted, rect, 0);
        EXPECT_EQ(graphic.getScaledCopyCount(), 1);
        graphic.drawPlain(*repainted, rect, 0);
        EXPECT_EQ(graphic.getScaledCopyCount(), 1) << "the copy is reused";
        EXPECT_EQ(maxDifference(*painted, *repainted), 0);
        direct->drawGraphic(imageOf(graphic), &rect);
        // A copy stores rounded pixels before they are blended, so the two ways may differ
        // slightly; 2 steps per byte are allowed.
        EXPECT_LE(maxDifference(*painted, *direct), 2);
        // The image starts where the rectangle does in the buffer, with the red corner.
        const auto left = int32_t((60 - 20) * scale), top = int32_t((40 - 10) * scale);
        // The red corner is 10 source pixels wide, 15 or 20 on the device, so a point 3 pixels in
        // is clear of blended edges. On the edge itself the checks ask only for a change from the
        // background.
        EXPECT_EQ(pixelAt(*painted, left + 3, top + 3), (Pixel32{0, 0, 255, 255}));
        EXPECT_NE(pixelAt(*painted, left, top + 3), kBackground);
        EXPECT_EQ(pixelAt(*painted, left - 1, top + 3), kBackground);
        EXPECT_NE(pixelAt(*painted, left + 3, top), kBackground);
        EXPECT_EQ(pixelAt(*painted, left + 3, top - 1), kBackground);
        // Without this the next scale would find two copies where it expects one.
        graphic.clearSizeCache();
    }
}

TEST(AM_AGG_Graphic, TheSeventeenthWidthIsLoggedAndDrawnByTheContextDirectly) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "rgb.png", "rgb.png", 0);
    Surface surface(40, 40);
    // Widths 8 to 23 fill all 16 places. The image's own width of 7 is left out, since it would
    // need no copy.
    for (int32_t width = 8; width < 8 + 16; ++width)
        graphic.drawPlain(surface.context, AM_Rect{0, 0, static_cast<float>(width), 5}, 0);
    EXPECT_EQ(graphic.getScaledCopyCount(), 16);
    LogCapture log;
    Surface fresh(40, 40);
    // Width 30 is not among the 16 stored ones, so no copy can be reused. The copies already made
    // stay, and the result equals the context's own resampling byte for byte.
    graphic.drawPlain(fresh.context, AM_Rect{2, 3, 30, 20}, 0);
    EXPECT_TRUE(log.contains("no cache for rgb"));
    EXPECT_EQ(graphic.getScaledCopyCount(), 16);
    Surface direct(40, 40);
    const AM_Rect rect{2, 3, 30, 20};
    direct.context.drawGraphic(imageOf(graphic), &rect);
    EXPECT_EQ(maxDifference(fresh.context, direct.context), 0);
    EXPECT_EQ(fresh.at(15, 10).alpha, 255);
}

// Alpha below 1 or a rotation draw the whole image into the rectangle through the context's transformed
// blit: no copy, the same pixels as the context's own call.
TEST(AM_AGG_Graphic, TurnedOrFadedImagesGoThroughTheTransformedBlit) {
    Owner owner;
    TempFolder folder("bitmap");
    AM_AGG_Graphic graphic(&owner, writeTestImage(folder, "square.png", 40, 40, false), "square.png", 0);
    const AM_Rect rect{10, 10, 40, 40};
    const struct {
        float rotation;
        float alpha;
    } cases[] = {{0, 0.5f}, {90, 1}, {-30, 0.8f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + " " + std::to_string(c.alpha));
        // At 1.5 the rectangle runs from 15 to 75 and passes the edge of the 60-pixel buffer, so
        // clipping is compared as well.
        Surface drawn(60, 60, 1.5f);
        graphic.draw(drawn.context, rect, 0, c.rotation, c.alpha, nullptr, nullptr);
        Surface direct(60, 60, 1.5f);
        direct.context.drawGraphicTransformed(imageOf(graphic), &rect, c.rotation, c.alpha);
        EXPECT_EQ(maxDifference(drawn.context, direct.context), 0);
        EXPECT_EQ(graphic.getScaledCopyCount(), 0);
    }

    Surface faded(60, 60);
    graphic.draw(faded.context, rect, 0, 0, 0.5f, nullptr, nullptr);
    // Half of 255 is 127.5; the tolerance leaves room for rounding.
    EXPECT_NEAR(faded.at(30, 30).alpha, 128, 2) << "half the coverage";
    // A quarter turn counter-clockwise on the screen takes the red top-left corner to the bottom left.
    Surface turned(60, 60);
    graphic.draw(turned.context, rect, 0, 90, 1, nullptr, nullptr);
    // The image covers 10 to 50 both ways, so the corner that was at 10 to 19 from the top now
    // lies at 40 to 49. Height 45 is well inside it.
    EXPECT_EQ(turned.at(14, 45), (Pixel32{0, 0, 255, 255}));
    EXPECT_NE(turned.at(14, 14).red, 255);
}

TEST(AM_AGG_Graphic, HostileRectanglesAndForeignContextsDrawNothingOrDrawWithoutACopy) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "rgb.png", "rgb.png", 0);
    // The first three widths are unusable, the next two rectangles are too big for a copy, and the
    // last has a good size at a position that is not a number.
    const struct {
        AM_Rect rect;
        const char* log;
    } cases[] = {
        {{0, 0, NAN, 5}, ""},
        {{0, 0, -7, 5}, ""},
        {{0, 0, 0, 5}, ""},
        {{0, 0, 1e9f, 1e9f}, "no scaled copy of rgb at 1000000000 x"},
        {{0, 0, 20000, 5}, "too large"},
        {{NAN, 0, 14, 10}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect.width);
        LogCapture log;
        Surface surface(16, 16);
        graphic.drawPlain(surface.context, c.rect, 0);
        // The same rectangle also goes through the transformed blit, which has to cope with it
        // without making a copy.
        graphic.draw(surface.context, c.rect, 0, 45, 0.5f, nullptr, nullptr);
        EXPECT_TRUE(log.contains(c.log)) << log.text();
        // With a bad position the width of 14 is still valid, so the copy is made all the same;
        // the five bad sizes make none.
        EXPECT_EQ(graphic.getScaledCopyCount(), std::isnan(c.rect.x) ? 1 : 0);
        // The last case leaves a copy behind, which would upset the count of zero checked after
        // the loop.
        graphic.clearSizeCache();
    }

    // Only the AGG context has the image engine.
    AM_Context plain;
    plain.setSize(16, 16);
    LogCapture log;
    // Width 14 differs from the image's 7, so on an AGG context this would make a copy. Here the
    // graphic gives up before that and leaves the buffer untouched.
    graphic.drawPlain(plain, AM_Rect{0, 0, 14, 10}, 0);
    EXPECT_TRUE(log.contains("graphic rgb not drawn: the context has no image engine"));
    EXPECT_EQ(graphic.getScaledCopyCount(), 0);
    for (int32_t i = 0; i < 16 * 16; ++i)
        ASSERT_EQ(plain.getPixel32()[i], Pixel32{});
}

TEST(AM_AGG_Graphic, AdjustmentsChangeTheDrawnPixelsButNotTheSharedOnes) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "grey.png", "grey.png", 0);
    graphic.load();
    // Held by value, so that a change to the shared pixels would be noticed at the end.
    const Pixel32 cached = graphic.getPixels()->pixels[0];
    // Below 100, so that the doubled value expected later is at most 198 and is not cut off at
    // 255.
    ASSERT_LT(cached.red, 100);
    Surface plain(7, 5);
    graphic.drawPlain(plain.context, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_EQ(plain.at(0, 0).red, cached.red);
    graphic.setProperty("Exposure", 0, "3");
    Surface brighter(7, 5);
    // The same graphic is drawn at the image's own size before and after, so no resampling blurs
    // the comparison and the factor of 2 can be checked exactly.
    graphic.drawPlain(brighter.context, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_EQ(brighter.at(0, 0).red, 2 * cached.red);
    EXPECT_EQ(graphic.getPixels()->pixels[0], cached);
}

TEST(AM_AGG_Graphic, ReloadSwapsInFreshPixelsAndKeepsTheCacheBalanced) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "grey.png", "grey.png", 0);
    graphic.load();
    // Copied out first, because reload replaces the pixels it is read from.
    const uint8_t before = graphic.getPixels()->pixels[3].red;
    // Read with the graphic already loaded, so an equal count afterwards means the old entry was
    // released when the new one came in.
    const int32_t entries = AM_ImageCache::entryCount();
    // Moves the screen gamma from 2.2 to 2.6. The owner changes after the first load, so reload
    // has to ask for the setting again.
    owner.gammaSetting = 0;
    EXPECT_FALSE(graphic.reload(false));
    EXPECT_TRUE(graphic.isLoaded());
    EXPECT_EQ(AM_ImageCache::entryCount(), entries);
    EXPECT_GT(graphic.getPixels()->pixels[3].red, before) << "a darker screen brightens the mid tones";
}

} // namespace
