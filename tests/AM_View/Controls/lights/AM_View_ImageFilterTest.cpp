// The image filter views: what each filter does to a pane's pixels, where and when it runs, and the
// graphics scene's reading of its untrusted scene data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "AM_View/Controls/lights/AM_View_BumpFilter.h"
#include "AM_View/Controls/lights/AM_View_GraphicsPlotter.h"
#include "AM_View/Controls/lights/AM_View_PNoise.h"
#include "AM_View/Controls/lights/AM_View_Shadow.h"
#include "AM_View/Controls/lights/AM_View_StandardFilter.h"
#include "support/FilterPaneRig.h"
#include "support/LogCapture.h"
#include "support/StackRig.h"

namespace {

// A picture with varied colours and alphas, premultiplied.
void paintPattern(AM_Context& c) {
    Pixel32* p = c.getPixel32();
    for (int32_t y = 0; y < c.getHeight(); ++y)
        for (int32_t x = 0; x < c.getWidth(); ++x) {
            const auto a = static_cast<uint8_t>(x * 37 + y * 11);
            p[y * c.getStride() + x] = Pixel32{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 7),
                                               static_cast<uint8_t>(x + y), 255}
                                           .premultiplied();
            p[y * c.getStride() + x].alpha = std::max(p[y * c.getStride() + x].alpha, a);
        }
}

// Returns a copy, so a later paint into the same context cannot change the pixels kept for
// comparison. It takes in whole rows by stride, and the cast comes before the multiplication so
// that the product is formed in size_t.
std::vector<Pixel32> pixelsOf(const AM_Context& c) {
    return {c.getPixel32(), c.getPixel32() + static_cast<size_t>(c.getStride()) * c.getHeight()};
}

// The right and lower edges are exclusive and nothing is clipped, so the box must lie within the
// context. The colour is stored as given and must already be premultiplied.
void fillBox(AM_Context& c, int x0, int y0, int x1, int y1, Pixel32 colour) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            c.getPixel32()[y * c.getStride() + x] = colour;
}

} // namespace

TEST(ImageFilters, FiltersAtTheirNeutralSettingsLeaveThePixelsAlone) {
    FilterPaneRig r;
    auto* standard = r.add(static_cast<AM_View_StandardFilter*>(
        AM_View_StandardFilter::create(&r.rig.host, &r.pane->getBounds())));
    auto* shadow =
        r.add(static_cast<AM_View_Shadow*>(AM_View_Shadow::create(&r.rig.host, &r.pane->getBounds())));
    // The shadow needs these three switched off to be neutral, whereas the standard filter is left
    // as created, so its defaults must themselves change nothing.
    shadow->alpha = 0;
    shadow->highLight = 0;
    shadow->shade = 0;
    for (AM_View_ImageFilter* filter : std::vector<AM_View_ImageFilter*>{standard, shadow}) {
        AM_AGG_Context c(40, 30);
        paintPattern(c);
        const std::vector<Pixel32> before = pixelsOf(c);
        filter->applyFilter(c, {0, 0, 40, 30});
        EXPECT_EQ(pixelsOf(c), before) << filter->getTypeName();
        // A run is counted even when it leaves every pixel as it was.
        EXPECT_EQ(filter->getRenderCount(), 1);
    }
}

TEST(ImageFilters, TheStandardFilterRunsItsStepsWhenTheyAreSet) {
    // Plain function pointers are enough because the lambdas capture nothing. Each check compares
    // one pixel before and after, and demands a direction of change instead of exact values.
    struct Case {
        const char* what;
        void (*set)(AM_View_StandardFilter&);
        bool (*holds)(Pixel32 before, Pixel32 after);
    };
    const Case cases[] = {
        {"alpha fades", [](AM_View_StandardFilter& f) { f.alpha = 0.5f; },
         [](Pixel32 b, Pixel32 a) { return a.alpha < b.alpha && a.alpha > 0; }},
        {"brightness lifts", [](AM_View_StandardFilter& f) { f.brightness = 0.5f; },
         [](Pixel32 b, Pixel32 a) { return a.red > b.red && a.alpha == b.alpha; }},
        {"saturation drops to grey", [](AM_View_StandardFilter& f) { f.saturation = -1; },
         [](Pixel32, Pixel32 a) { return a.red == a.green && a.green == a.blue; }},
    };
    ControlRig rig;
    const AM_Rect bounds{0, 0, 20, 10};
    for (const Case& c : cases) {
        // A new filter for every case keeps one case's setting from leaking into the next.
        auto filter = std::unique_ptr<AM_View_StandardFilter>(
            static_cast<AM_View_StandardFilter*>(AM_View_StandardFilter::create(&rig.host, &bounds)));
        c.set(*filter);
        AM_AGG_Context context(20, 10);
        fillBox(context, 0, 0, 20, 10, {40, 90, 160, 255});
        filter->applyFilter(context, bounds);
        // Index 45 is column 5 of row 2 at 20 pixels a row. One pixel is enough because the whole
        // context has the same colour.
        EXPECT_TRUE(c.holds({40, 90, 160, 255}, context.getPixel32()[45])) << c.what;
    }
}

TEST(ImageFilters, TheBumpFilterKeepsAFlatOpaqueAreaAndLightsItsEdges) {
    AM_AGG_Context c(30, 30);
    fillBox(c, 5, 5, 25, 25, {100, 150, 200, 255});
    AM_View_BumpFilter::applyBump(c, 1, 1);
    // The box covers 5 to 24 and the check 7 to 22, which leaves two pixels on every side for the
    // lit edges.
    for (int y = 7; y < 23; ++y)
        for (int x = 7; x < 23; ++x)
            ASSERT_EQ(c.getPixel32()[y * 30 + x], (Pixel32{100, 150, 200, 255})) << x << "," << y;
    // Both samples are in column 10, one in the box's top row and one in its bottom row.
    const Pixel32 upperLeft = c.getPixel32()[5 * 30 + 10];
    const Pixel32 lowerRight = c.getPixel32()[24 * 30 + 10];
    EXPECT_NE(upperLeft, lowerRight) << "the edges facing towards and away from the light differ";
}

TEST(ImageFilters, TheDropShadowLiesAwayFromTheLight) {
    int32_t dx = 0;
    int32_t dy = 0;
    // At 45 degrees a distance of 3 gives 3 * 0.707 = 2.12, so 2 whole pixels. The offset points
    // from a shadow pixel back to its source: (21, 21) takes its alpha from (19, 19), the last
    // pixel of the shape, while column 22 would read column 20, just outside it.
    AM_View_Shadow::shadowOffset(45, 3, dx, dy);
    EXPECT_EQ(dx, -2);
    EXPECT_EQ(dy, -2);

    ControlRig rig;
    const AM_Rect bounds{0, 0, 30, 30};
    std::unique_ptr<AM_View_Shadow> shadow(
        static_cast<AM_View_Shadow*>(AM_View_Shadow::create(&rig.host, &bounds)));
    // Without blur the shadow has hard edges, so exact alphas can be expected. Angle and distance
    // stay as created, and the expectations below depend on those defaults shifting the shadow by
    // two pixels.
    shadow->blur = 0;
    shadow->alpha = 1;
    AM_AGG_Context c(30, 30);
    fillBox(c, 10, 10, 20, 20, {0, 0, 255, 255});
    shadow->paintShadow(c);
    const auto alphaAt = [&](int x, int y) { return c.getPixel32()[y * 30 + x].alpha; };
    EXPECT_EQ(alphaAt(21, 21), 254) << "two pixels right of and below the shape";
    EXPECT_EQ(alphaAt(21, 12), 254);
    EXPECT_EQ(alphaAt(22, 15), 0) << "no further than two pixels";
    EXPECT_EQ(alphaAt(9, 9), 0) << "nothing towards the light";
    EXPECT_EQ(c.getPixel32()[21 * 30 + 21].red, 0) << "a black shadow";
    EXPECT_EQ(alphaAt(15, 15), 255) << "the shape itself stays";
}

TEST(ImageFilters, PerlinNoiseIsDefinedWhenAllValuesAreEqual) {
    ControlRig rig;
    const AM_Rect bounds{0, 0, 1, 1};
    std::unique_ptr<AM_View_PNoise> noise(
        static_cast<AM_View_PNoise*>(AM_View_PNoise::create(&rig.host, &bounds)));
    // A single pixel has one noise value, so the lowest and highest are equal and there is no
    // range to stretch over the grey scale. The result must be black with the pixel's alpha kept.
    AM_AGG_Context single(1, 1);
    single.getPixel32()[0] = {90, 90, 90, 200};
    noise->paintNoise(single);
    EXPECT_EQ(single.getPixel32()[0], (Pixel32{0, 0, 0, 200}));

    AM_AGG_Context c(64, 32);
    fillBox(c, 0, 0, 64, 32, {255, 255, 255, 255});
    noise->zoomX = 8;
    noise->zoomY = 8;
    noise->paintNoise(c);
    // Starting at the opposite ends lets the first pixel set both limits; a picture of one flat
    // grey would leave them equal and fail.
    uint8_t lowest = 255;
    uint8_t highest = 0;
    for (const Pixel32& p : pixelsOf(c)) {
        lowest = std::min(lowest, p.red);
        highest = std::max(highest, p.red);
    }
    EXPECT_LT(lowest, highest) << "the noise spreads over the grey scale";
    EXPECT_EQ(AM_View_PNoise::fractalNoise(0.3f, 0.7f, 0, 2, 9), AM_View_PNoise::noise(0.3f, 0.7f))
        << "an amplitude ratio of 0 leaves the later octaves out instead of dividing by zero";
}

TEST(ImageFilters, NoFilterRunsInEditModeOrOutsideThePaintedRectangle) {
    FilterPaneRig r;
    r.addShapes();
    auto* standard = r.add(static_cast<AM_View_StandardFilter*>(
        AM_View_StandardFilter::create(&r.rig.host, &r.pane->getBounds())));
    // An alpha of 0 makes the filter erase what it touches, so a run shows clearly in the pixels.
    standard->alpha = 0;
    r.rig.root->setVisible(true, 0xFFFFFFFFu, false);
    r.rig.root->paintTree(&r.window, {0, 0, 140, 100}, true, false, false); // still in edit mode
    EXPECT_EQ(standard->getRenderCount(), 0);

    r.paint({0, 0, 5, 5}); // away from the pane
    EXPECT_EQ(standard->getRenderCount(), 0);

    // Painted straight into a context of the pane's size, the filter stays inside the rectangle painted.
    AM_AGG_Context paneSized(120, 80);
    fillBox(paneSized, 0, 0, 120, 80, {10, 20, 30, 255});
    // The rectangle is the left half of the pane: column 30 must be erased, and column 90 must
    // keep its colour exactly.
    standard->applyFilter(paneSized, {0, 0, 60, 80});
    EXPECT_EQ(paneSized.getPixel32()[10 * 120 + 30].alpha, 0);
    EXPECT_EQ(paneSized.getPixel32()[10 * 120 + 90], (Pixel32{10, 20, 30, 255}));
}

TEST(ImageFilters, AnIdlePaintPassServesTheFilteredPaneFromItsCache) {
    FilterPaneRig r;
    r.addShapes();
    auto* shadow =
        r.add(static_cast<AM_View_Shadow*>(AM_View_Shadow::create(&r.rig.host, &r.pane->getBounds())));
    auto* bump = r.add(
        static_cast<AM_View_BumpFilter*>(AM_View_BumpFilter::create(&r.rig.host, &r.pane->getBounds())));
    r.paint();
    // The first paint runs both filters and later ones must not. The counts show that nothing is
    // rendered again, and the equal pixels show that the cached result is not filtered a second
    // time or lost.
    const std::vector<Pixel32> first = pixelsOf(r.window);
    for (int tick = 0; tick < 5; ++tick)
        r.paint();
    EXPECT_EQ(shadow->getRenderCount(), 1);
    EXPECT_EQ(bump->getRenderCount(), 1);
    EXPECT_EQ(pixelsOf(r.window), first);
}

TEST(GraphicsScene, SceneDataIsReadWithItsCountLimitedAndShortDataRefused) {
    std::vector<uint8_t> data(GraphicsScene::kBytes, 0);
    const float item[5] = {0.25f, 0.75f, 0, 0.5f, 2};
    // An item is five floats, 20 bytes, so this writes the second item. Its second float is read
    // back as y and its fifth as the scale.
    std::memcpy(data.data() + 20, item, sizeof item);
    // Unsigned this is 4294967280, but the same bytes read as a signed number are -16. Both
    // readings must end at the limit of 16 items, so checking a signed count against the upper
    // limit alone would not do.
    const uint32_t hostileCount = 0xFFFFFFF0u;
    std::memcpy(data.data() + GraphicsScene::kCountOffset, &hostileCount, 4);
    data[GraphicsScene::kChangedOffset] = 1;
    const GraphicsScene scene = GraphicsScene::read(data.data(), data.size());
    EXPECT_EQ(scene.count, 16);
    EXPECT_TRUE(scene.changed);
    EXPECT_EQ(scene.items[1].y, 0.75f);
    EXPECT_EQ(scene.items[1].scale, 2);
    // Data even one byte short gives an empty scene instead of a partly read one, and so does a
    // null pointer, whatever size is passed with it.
    EXPECT_EQ(GraphicsScene::read(data.data(), data.size() - 1).count, 0);
    EXPECT_EQ(GraphicsScene::read(nullptr, 1000).count, 0);
}

TEST(GraphicsScene, ItemsNamingNoGraphicAreSkippedAndACentredItemIsCentred) {
    ControlRig rig;
    StackOwner owner;
    FillGraphic* dot = owner.addFill("Dot", 0xFF0000FFu);
    const AM_Rect bounds{0, 0, 100, 100};
    std::unique_ptr<AM_View_GraphicsPlotter> plotter(
        static_cast<AM_View_GraphicsPlotter*>(AM_View_GraphicsPlotter::create(&rig.host, &bounds)));
    plotter->setGraphic(dot, 0);
    GraphicsScene scene;
    // The count has to take in all four items, or the bad slots would not be looked at. An item's
    // third number is its slot, and only slot 0 has been filled.
    scene.count = 4;
    scene.items[0] = {0.5f, 0.5f, 0, 1, 1};
    scene.items[1] = {0.1f, 0.1f, 7, 1, 1};    // an empty slot
    scene.items[2] = {0.1f, 0.9f, -1, 1, 1};   // no slot at all
    scene.items[3] = {0.9f, 0.9f, 4000, 1, 1}; // beyond the slots
    AM_AGG_Context c(100, 100);
    plotter->drawScene(c, scene);
    const auto alphaAt = [&](int x, int y) { return c.getPixel32()[y * 100 + x].alpha; };
    EXPECT_EQ(alphaAt(50, 50), 255);
    // The position is a fraction of the view and marks the graphic's centre: 0.5 * 100 = 50, less
    // half of 20 and of 10. It covers columns 40 to 59 and rows 45 to 54, so (39, 50) and (50, 44)
    // are just outside.
    EXPECT_EQ(alphaAt(40, 45), 255) << "a 20 x 10 graphic from (40, 45)";
    EXPECT_EQ(alphaAt(39, 50), 0);
    EXPECT_EQ(alphaAt(50, 44), 0);
    EXPECT_EQ(alphaAt(10, 10), 0);
    EXPECT_EQ(alphaAt(90, 90), 0);
}

// Values a damaged skin may hold (found by fuzzing the filters' properties): every filter limits them to
// its ranges, so the pixels stay defined and nothing converts an out-of-range float to an integer.
TEST(ImageFilters, PropertyValuesOutsideTheirRangesAreLimited) {
    // NaN fails every ordered comparison, so a limit written as two plain tests for too small and
    // too large would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // This is above 2147483647, the largest int32_t, so converting it without a limit first would
    // be undefined behaviour.
    const float huge = 2.4e9f;
    ControlRig rig;
    const AM_Rect bounds{0, 0, 24, 16};
    AM_View_StandardFilter standard(&rig.host, bounds);
    AM_View_BumpFilter bump(&rig.host, bounds);
    AM_View_Shadow shadow(&rig.host, bounds);
    AM_View_PNoise noise(&rig.host, bounds);
    // These setters capture the local filters by reference, so they need std::function where a
    // plain function pointer would not do.
    struct Case {
        const char* what;
        std::function<void()> set;
        AM_View_ImageFilter* filter;
    };
    const std::vector<Case> cases = {
        {"standard", [&] { standard.gauss = huge, standard.gammaValue = nan, standard.alpha = -huge; },
         &standard},
        {"bump", [&] { bump.shade = -huge, bump.highLight = nan; }, &bump},
        {"shadow",
         [&] { shadow.distance = huge, shadow.depth = nan, shadow.highLight = huge, shadow.shade = huge; },
         &shadow},
        {"perlin", [&] { noise.alpha = nan, noise.zoomX = huge; }, &noise},
    };
    for (const Case& c : cases) {
        AM_AGG_Context context(24, 16);
        // The box leaves a transparent border, so the filters meet opaque pixels, empty ones and
        // the edges between them.
        fillBox(context, 4, 4, 20, 12, {30, 60, 90, 255});
        c.set();
        c.filter->applyFilter(context, bounds);
        // In a premultiplied picture no colour channel may exceed alpha. A wrapped or undefined
        // result tends to break that rule, so it serves as the check without fixing exact colours.
        for (const Pixel32& p : pixelsOf(context))
            ASSERT_TRUE(p.blue <= p.alpha && p.green <= p.alpha && p.red <= p.alpha) << c.what;
    }
    int32_t dx = 0;
    int32_t dy = 0;
    // Limited to 20, the distance gives 20 * 0.707 = 14.14 and so -14.
    AM_View_Shadow::shadowOffset(45, huge, dx, dy);
    EXPECT_EQ(dx, -14) << "the distance stays within its 20 pixels";
}
