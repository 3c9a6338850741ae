/*
 * Checks how a PNG-backed graphic is named, loaded, shared, scaled and drawn, using a small owner
 * and in-memory surfaces. Construction leaves the pixels unread; load(), a size query or a draw
 * brings them in through AM_ImageCache, which counts references so that graphics with different
 * owners can hold the same decoded image. Draws go from those pixels, or from a scaled copy the
 * graphic keeps, into a Surface whose buffer the tests then read. The cache is reached through
 * static calls, so entry counts are compared with one taken beforehand. A LogCapture has to exist
 * before the call whose log line is expected.
 */
#include "AM_View/draw/AM_AGG_Graphic.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_ImageCache.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "png";

// Supplies the settings a graphic asks its owner for. Tests that change gammaSetting or editPane
// do so before the load, reload or gamma query that should see it; the default of 2 corresponds to
// a screen gamma of 2.2.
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

// A transparent surface of `width` x `height` pixels at `scale`.
struct Surface {
    Surface(int32_t width, int32_t height, float scale = 1)
        : pixels(static_cast<size_t>(width * height)),
          view(AM_PixelView::whole(pixels.data(), width, height, scale)) {}
    // Has to stay declared before view: members are initialised in declaration order, and view is
    // built from pixels.data(). Resizing this vector would leave view pointing at the old buffer.
    std::vector<Pixel32> pixels;
    AM_PixelView view;
};

TEST(AM_AGG_Graphic, IsNamedAfterItsFileWithoutExtensionOrByTheFirstThirtyCharacters) {
    Owner owner;
    // The second file name is exactly 30 characters with its extension, yet the extension still
    // goes, leaving 26. The third has a stem of 34 characters, so the name is cut to 30 and ends
    // inside "chars".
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
    const int32_t entriesBefore = AM_ImageCache::entryCount();
    auto first = std::make_unique<AM_AGG_Graphic>(&firstEditor, kFixtures / "rgba.png", "rgba.png", 0);
    auto second = std::make_unique<AM_AGG_Graphic>(&secondEditor, kFixtures / "rgba.png", "rgba.png", 0);
    EXPECT_FALSE(first->isLoaded());
    EXPECT_EQ(first->getWidth(), 7) << "a size query loads";
    // load() returns false on success, and ensureLoaded() and reload() follow the same convention,
    // so EXPECT_FALSE here means the pixels arrived.
    EXPECT_FALSE(second->load());
    EXPECT_EQ(first->getPixels(), second->getPixels());
    EXPECT_EQ(AM_ImageCache::referenceCount(first->getPixels()), 2);
    EXPECT_EQ(AM_ImageCache::entryCount(), entriesBefore + 1);
    // Kept as a bare pointer because first is about to go. It holds no reference itself and stays
    // valid just as long as second does.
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
    // The failed draw must leave the graphic able to try again: the same object draws successfully
    // once the file has been copied into place, without an explicit reload.
    graphic.drawPlain(surface.view, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_TRUE(log.contains("Can't open '" + (folder / "late.png").string() + "'"));
    EXPECT_TRUE(graphic.hasFailed());
    EXPECT_EQ(graphic.getWidth(), 256) << "the stored size stands in";
    std::filesystem::copy_file(kFixtures / "rgb.png", folder / "late.png");
    graphic.drawPlain(surface.view, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_FALSE(graphic.hasFailed());
    EXPECT_EQ(graphic.getWidth(), 7);
    EXPECT_EQ(surface.pixels[0].alpha, 255);
}

TEST(AM_AGG_Graphic, ABrokenFileIsRefusedWithALogLine) {
    Owner owner;
    LogCapture log;
    AM_AGG_Graphic graphic(&owner, kFixtures / "broken-truncated.png", "broken-truncated.png", 0);
    // True reports failure here, which is why isLoaded() is false afterwards.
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
    // The first graphic of rgb.png is still alive and loaded without alpha, so the edit pane
    // override has to work even for a file that is already in use elsewhere.
    AM_AGG_Graphic edited(&owner, kFixtures / "rgb.png", "rgb.png", 0);
    edited.load();
    EXPECT_TRUE(edited.hasAlpha());
    EXPECT_TRUE(log.contains("overriding Alpha - rgb.png"));
}

TEST(AM_AGG_Graphic, TheScreenGammaFollowsTheGraphicsGammaSetting) {
    // Settings 0 to 4 have their own gamma; 7 and -1 lie outside that range and fall back to 2.2,
    // as does a graphic without an owner.
    const std::pair<int32_t, double> cases[] = {{0, 2.6}, {1, 2.4}, {2, 2.2}, {3, 2.05},
                                                {4, 1.9}, {7, 2.2}, {-1, 2.2}};
    for (const auto& [setting, gamma] : cases) {
        Owner owner;
        owner.gammaSetting = setting;
        EXPECT_EQ(AM_AGG_Graphic(&owner, "x.png", "x.png", 0).getScreenGamma(), gamma) << setting;
    }
    EXPECT_EQ(AM_AGG_Graphic(nullptr, "x.png", "x.png", 0).getScreenGamma(), 2.2);
}

TEST(AM_AGG_Graphic, DrawingAtItsOwnWidthCopiesThePixelsPremultiplied) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "rgba.png", "rgba.png", 0);
    Surface surface(9, 7);
    graphic.drawPlain(surface.view, AM_Rect{1, 2, 7, 5}, 0);
    EXPECT_EQ(graphic.getScaledCopyCount(), 0);
    const AM_PixelMap& source = *graphic.getPixels();
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const Pixel32& in = source.row(y)[x];
            const Pixel32& out = surface.view.row(y + 2)[x + 1];
            EXPECT_EQ(out.alpha, in.alpha);
            // Adding 127 before dividing rounds to nearest. Red 100 at alpha 50 gives 5127 / 255 =
            // 20, where plain truncation of 5000 / 255 would give 19. The source pixels stay
            // unpremultiplied, so the multiplication happens during the draw.
            EXPECT_EQ(out.red, (in.red * in.alpha + 127) / 255);
        }
    EXPECT_EQ(surface.pixels[0], Pixel32{}) << "outside the rectangle nothing changes";
}

TEST(AM_AGG_Graphic, AScaledCopyIsMadeOncePerWidthAndDroppedByMessage74) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "rgb.png", "rgb.png", 0);
    // At scale 1.5 the 7 x 5 rectangle becomes 10.5 x 7.5 device pixels, rounded up to 11 x 8. The
    // surface size itself is given in device pixels.
    Surface surface(20, 20, 1.5f);
    graphic.drawPlain(surface.view, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_EQ(graphic.getScaledCopyCount(), 1);
    graphic.drawPlain(surface.view, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_EQ(graphic.getScaledCopyCount(), 1) << "the copy of width 11 is reused";
    // Opaque over 11 x 8 device pixels, nothing beyond.
    EXPECT_EQ(surface.view.row(7)[10].alpha, 255);
    // Row 8 and column 11 are the first ones outside the copy, so a size that is one too large
    // shows up here.
    EXPECT_EQ(surface.view.row(8)[0].alpha, 0);
    EXPECT_EQ(surface.view.row(0)[11].alpha, 0);
    graphic.receiveMessage(nullptr, kMessageClearSizeCache, 0, nullptr);
    EXPECT_EQ(graphic.getScaledCopyCount(), 0);
}

TEST(AM_AGG_Graphic, SixteenWidthsAreCachedAndASeventeenthIsDrawnDirectly) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "rgb.png", "rgb.png", 0);
    Surface surface(40, 40);
    // Widths 8 to 23 give sixteen different copies. The image's own width of 7 is left out because
    // drawing at that width makes no copy and would not fill a slot.
    for (int32_t width = 8; width < 8 + 16; ++width)
        graphic.drawPlain(surface.view, AM_Rect{0, 0, static_cast<float>(width), 5}, 0);
    EXPECT_EQ(graphic.getScaledCopyCount(), 16);
    LogCapture log;
    // A new surface, so that the opaque pixel found below can come from the uncached draw alone.
    Surface fresh(40, 40);
    graphic.drawPlain(fresh.view, AM_Rect{0, 0, 30, 20}, 0);
    EXPECT_TRUE(log.contains("no cache for rgb"));
    EXPECT_EQ(fresh.view.row(10)[15].alpha, 255);
}

TEST(AM_AGG_Graphic, AlphaAndRotationDrawThroughTheTransformedBlit) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "rgb.png", "rgb.png", 0);
    Surface faded(7, 5);
    // The fourth argument is the angle in degrees and the fifth the opacity. Half of 255 is 127.5,
    // and the tolerance of 2 leaves room for rounding in the blit.
    graphic.draw(faded.view, AM_Rect{0, 0, 7, 5}, 0, 0, 0.5f, nullptr, nullptr);
    EXPECT_NEAR(faded.view.row(2)[3].alpha, 128, 2);
    Surface turned(7, 7);
    // The rectangle is centred on (3.5, 3.5), so after the turn the image spans x 1 to 6 and y 0
    // to 7. Row 3, column 0 would be covered without rotation, which makes it the pixel that
    // proves the turn.
    graphic.draw(turned.view, AM_Rect{0, 1, 7, 5}, 0, 90, 1, nullptr, nullptr);
    // Turned by 90 degrees about its centre the 7 x 5 image covers the middle columns from top to bottom.
    EXPECT_EQ(turned.view.row(0)[3].alpha, 255);
    EXPECT_EQ(turned.view.row(6)[3].alpha, 255);
    EXPECT_EQ(turned.view.row(3)[0].alpha, 0);
}

TEST(AM_AGG_Graphic, AdjustmentsChangeTheDrawnPixelsButNotTheSharedOnes) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "grey.png", "grey.png", 0);
    graphic.load();
    const Pixel32 cached = graphic.getPixels()->pixels[0];
    // Below 100 the doubled value stays under 200, so the comparison with 2 * cached.red is not
    // spoiled by saturation at 255.
    ASSERT_LT(cached.red, 100);
    Surface plain(7, 5);
    graphic.drawPlain(plain.view, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_EQ(plain.pixels[0].red, cached.red);
    graphic.setProperty("Exposure", 0, "3");
    Surface brighter(7, 5);
    graphic.drawPlain(brighter.view, AM_Rect{0, 0, 7, 5}, 0);
    EXPECT_EQ(brighter.pixels[0].red, 2 * cached.red);
    // Other graphics may hold the same pixel map, so an adjustment must be applied to the drawn
    // result and not written back into the cache.
    EXPECT_EQ(graphic.getPixels()->pixels[0], cached);
}

TEST(AM_AGG_Graphic, ReloadSwapsInFreshPixelsAndKeepsTheCacheBalanced) {
    Owner owner;
    AM_AGG_Graphic graphic(&owner, kFixtures / "grey.png", "grey.png", 0);
    graphic.load();
    // Copied as a byte, not kept as a pointer, because reload() replaces the pixel map it came
    // from.
    const uint8_t before = graphic.getPixels()->pixels[3].red;
    const int32_t entries = AM_ImageCache::entryCount();
    // Moves the screen gamma from 2.2 to 2.6. The pixels already decoded keep the old gamma until
    // reload() reads the file again, and the entry count must not grow when the new pixels take
    // over.
    owner.gammaSetting = 0;
    EXPECT_FALSE(graphic.reload(false));
    EXPECT_TRUE(graphic.isLoaded());
    EXPECT_EQ(AM_ImageCache::entryCount(), entries);
    EXPECT_GT(graphic.getPixels()->pixels[3].red, before) << "a darker screen brightens the mid tones";
}

} // namespace
