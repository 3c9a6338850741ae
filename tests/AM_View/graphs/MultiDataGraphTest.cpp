// The multi data graph over a real engine whose test module publishes plot records and axes: the point
// mapping over linear, logarithmic and degenerate axes, the colour slots and draw styles, disabled graphs,
// the version that is drawn once, the refresh cadence by style and "DoUpdate", the decay without a "Blur"
// colour, and the style menu whose choice is the preference every editor of the product follows.
#include "AM_View/graphs/AM_View_MultiDataGraph.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphs/AM_GraphStyles.h"
#include "AM_View/man/AM_ViewTick.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"
#include "support/GraphRig.h"
#include "support/PreferencesRig.h"
#include "support/SilentBlock.h"

namespace {

constexpr int32_t kMultiGraphRecordBytes = sizeof(Plot::ScopeMultiGraph);

// A multi data graph at (20, 20), 128 x 128, with the ports the test names connected, graph colour 0 red,
// colour 1 green and a blue background; the test writes the records.
struct MultiGraphFixture {
    explicit MultiGraphFixture(bool withConfig = false, bool withDoUpdate = false,
                               const ProcessDescription* identity = nullptr, bool withData = true)
        : rig("MultiDataGraph",
              {{"Data", 4, 0, kMultiGraphRecordBytes, withData ? "RenderData" : nullptr},
               {"Axes", 4, 0, 24, withConfig ? "RenderConfig" : nullptr},
               {"Update", 3, 0, 1, withDoUpdate ? "DoUpdate" : nullptr}},
              {20, 20, 128, 128}, identity) {
        graph = rig.as<AM_View_MultiDataGraph>();
        graph->setColour(&red, 0);
        graph->setColour(&green, 1);
        graph->setColour(&blue, AM_View_MultiDataGraph::kBackgroundColour);
    }
    void axes(float yMin, float yMax, float xMin, float xMax, int32_t xLog, int32_t yLog) {
        const float values[4] = {yMin, yMax, xMin, xMax};
        const int32_t logs[2] = {xLog, yLog};
        char bytes[24];
        std::memcpy(bytes, values, sizeof values);
        std::memcpy(bytes + 16, logs, sizeof logs);
        rig.write("Axes", bytes, sizeof bytes);
    }
    void record(const Plot::ScopeMultiGraph& r) { rig.write("Data", r); }
    Pixel32 at(int32_t x, int32_t y) const { return graphPixel(graph->getImage(), x, y); }

    // The slots' colours outlive the control, which goes with the rig.
    AM_Colour red{nullptr, "red", 0xFF0000FFu};
    AM_Colour green{nullptr, "green", 0x00FF00FFu};
    AM_Colour blue{nullptr, "blue", 0x0000FFFFu};
    GraphRig rig;
    AM_View_MultiDataGraph* graph = nullptr;
};

AM_Point multiGraphMapped(MultiGraphFixture& f, Plot::Point p) {
    const auto record = plotRecord({p});
    f.record(*record);
    f.graph->renderGraphs();
    std::vector<AM_Point> out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.get());
    EXPECT_EQ(f.graph->mapPoints(bytes, AM_GraphRecords::plotGraph(bytes, 0), out), 1);
    return out[0];
}

// A flat line whose height moves with `frame`, in a record whose writer vouches for its versions.
std::unique_ptr<Plot::ScopeMultiGraph> movingRecord(int32_t frame) {
    const float level = 0.1f + 0.8f * static_cast<float>(frame % 9) / 8.0f;
    auto record = plotRecord({{0, level}, {1, level}});
    record->versionValid = 1;
    record->version = frame;
    return record;
}

} // namespace

TEST(MultiDataGraph, MapsPointsOverLinearLogarithmicAndDegenerateAxes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* label;
        float axes[4]; // y min, y max, x min, x max
        int32_t xLog, yLog;
        Plot::Point in;
        AM_Point expected;
    } cases[] = {
        {"origin", {0, 1, 0, 1}, 0, 0, {0, 0}, {2, 126}},
        {"far corner", {0, 1, 0, 1}, 0, 0, {1, 1}, {126, 2}},
        {"middle", {0, 1, 0, 1}, 0, 0, {0.5f, 0.5f}, {64, 64}},
        {"log x from 0 starts at 1e-13", {0, 1, 0, 1}, 1, 0, {0, 0}, {2, 126}},
        {"log x top", {0, 1, 0, 1}, 1, 0, {1, 1}, {126, 2}},
        {"log y decade", {0.01f, 1, 0, 1}, 0, 1, {0, 0.1f}, {2, 64}},
        {"equal x limits", {0, 1, 0.5f, 0.5f}, 0, 0, {0.7f, 0}, {2, 126}},
        {"log over negatives", {-1, -0.5f, -1, -0.5f}, 1, 1, {-0.7f, -0.7f}, {2, 126}},
        {"not a number", {0, 1, 0, 1}, 0, 0, {nan, nan}, {0, 0}},
    };
    MultiGraphFixture f(true);
    for (const auto& c : cases) {
        f.axes(c.axes[0], c.axes[1], c.axes[2], c.axes[3], c.xLog, c.yLog);
        const AM_Point p = multiGraphMapped(f, c.in);
        EXPECT_NEAR(p.x, c.expected.x, 0.01) << c.label;
        EXPECT_NEAR(p.y, c.expected.y, 0.01) << c.label;
    }
}

TEST(MultiDataGraph, WithoutAxesTheRecordsOwnValidAxesElseZeroToOneAreUsed) {
    MultiGraphFixture f;
    auto record = plotRecord({{2, 20}});
    record->yMin = 0;
    record->yMax = 40;
    record->xMin = 0;
    record->xMax = 4;
    f.record(*record);
    f.graph->renderGraphs();
    EXPECT_EQ(f.graph->getAxes().xMax, 1); // not marked valid: the record's axes are not taken
    record->axesValid = 1;
    record->versionValid = 0;
    f.record(*record);
    f.graph->renderGraphs();
    EXPECT_EQ(f.graph->getAxes().xMax, 4);
    EXPECT_EQ(f.graph->getAxes().yMax, 40);
}

// Style 3 draws each point as a stem from below the bottom edge; a colour index of 10 takes the
// "Background" colour, 11 (or an unset slot) draws nothing.
TEST(MultiDataGraph, ColourSlotsByIndexAndTheStemStyles) {
    const struct {
        int32_t colour;
        int32_t style;
        AM_Point probe;    // a pixel the style's line crosses
        uint32_t expected; // its straight red, green, blue bytes as 0xRRGGBB; 0 when nothing is drawn
    } cases[] = {
        {0, 3, {64, 125}, 0xFF0000}, {1, 3, {64, 100}, 0x00FF00}, {10, 3, {64, 125}, 0x0000FF},
        {11, 3, {64, 125}, 0},       {2, 3, {64, 125}, 0},        {0, 4, {1, 64}, 0xFF0000},
        {0, 4, {40, 64}, 0xFF0000},
    };
    AM_View_MultiDataGraph::setStyle(AM_GraphStyles::kFast);
    for (const auto& c : cases) {
        MultiGraphFixture f;
        f.record(*plotRecord({{0.5f, 0.5f}}, c.colour, c.style));
        f.graph->renderGraphs();
        const Pixel32 p = f.at(static_cast<int32_t>(c.probe.x), static_cast<int32_t>(c.probe.y));
        // Straight colour bytes: an edge pixel is partly covered.
        const auto straight = [&p](uint8_t k) {
            return p.alpha == 0 ? 0u : (k * 255u + p.alpha / 2) / p.alpha;
        };
        const uint32_t rgb = (straight(p.red) << 16) | (straight(p.green) << 8) | straight(p.blue);
        EXPECT_EQ(rgb, c.expected) << "colour " << c.colour << " style " << c.style;
    }
}

TEST(MultiDataGraph, ARecordWithEveryGraphDisabledClearsThePicture) {
    AM_View_MultiDataGraph::setStyle(AM_GraphStyles::kGlow);
    MultiGraphFixture f;
    f.graph->setColour(&f.red, AM_View_MultiDataGraph::kBlurColour); // opaque: nothing would fade
    auto record = plotRecord({{0, 0.5f}, {1, 0.5f}});
    f.record(*record);
    ASSERT_TRUE(f.graph->renderGraphs());
    EXPECT_GT(f.at(64, 64).alpha, 0);
    record->graphs[0].enabled = 0;
    f.record(*record);
    EXPECT_TRUE(f.graph->renderGraphs());
    EXPECT_EQ(f.at(64, 64).alpha, 0);
    // A picture already clear is not painted again.
    EXPECT_FALSE(f.graph->renderGraphs());
}

TEST(MultiDataGraph, AValidVersionIsRenderedOnceAnUnmarkedOneEveryTime) {
    MultiGraphFixture f;
    auto record = plotRecord({{0, 0.5f}, {1, 0.5f}});
    record->versionValid = 1;
    record->version = 7;
    f.record(*record);
    EXPECT_TRUE(f.graph->renderGraphs());
    EXPECT_FALSE(f.graph->renderGraphs());
    EXPECT_EQ(f.graph->getRenderCount(), 1);
    // The next version, with other content (the same content leaves the picture as it is).
    record->graphs[0].points[1].y = 0.75f;
    record->version = 8;
    f.record(*record);
    EXPECT_TRUE(f.graph->renderGraphs());
    record->versionValid = 0;
    f.record(*record);
    f.graph->renderGraphs();
    f.graph->renderGraphs();
    EXPECT_EQ(f.graph->getRenderCount(), 4);
}

TEST(MultiDataGraph, AVersionDrawnWaitsUntilTheWriterStampsAnotherWhichShowsTheNewRecord) {
    AM_View_MultiDataGraph::setStyle(AM_GraphStyles::kGlow);
    MultiGraphFixture f;
    f.graph->setColour(&f.red, AM_View_MultiDataGraph::kBlurColour); // opaque: nothing would fade
    auto record = plotRecord({{0, 0.5f}, {1, 0.5f}});
    record->versionValid = 1;
    record->version = 3;
    f.record(*record);
    ASSERT_TRUE(f.graph->renderGraphs());
    ASSERT_GT(f.at(64, 64).alpha, 0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(f.graph->renderGraphs()) << "idle tick " << i;
    // The next version's record is read whole: its only graph is now off, which clears the picture.
    record->graphs[0].enabled = 0;
    record->version = 4;
    f.record(*record);
    EXPECT_TRUE(f.graph->renderGraphs());
    EXPECT_EQ(f.at(64, 64).alpha, 0);
    EXPECT_EQ(f.graph->getRenderCount(), 2);
}

TEST(MultiDataGraph, ARecordWhoseCountsDoNotFitDrawsNothing) {
    const struct {
        const char* label;
        std::function<void(Plot::ScopeMultiGraph&)> spoil;
    } cases[] = {
        {"more points than the capacity", [](Plot::ScopeMultiGraph& r) { r.graphs[0].numPoints = 513; }},
        {"negative count", [](Plot::ScopeMultiGraph& r) { r.graphs[0].numPoints = -1; }},
        {"graph beyond the record", [](Plot::ScopeMultiGraph& r) { r.graphsOffset = 4170; }},
        {"points beyond the record", [](Plot::ScopeMultiGraph& r) { r.graphs[0].pointsOffset = 4120; }},
        {"second graph beyond the record", [](Plot::ScopeMultiGraph& r) { r.numGraphs = 2; }},
        {"huge graph count", [](Plot::ScopeMultiGraph& r) { r.numGraphs = 1 << 30; }},
        {"negative distance",
         [](Plot::ScopeMultiGraph& r) {
             r.numGraphs = 2;
             r.graphSize = -100;
         }},
    };
    for (const auto& c : cases) {
        MultiGraphFixture f;
        auto record = plotRecord({{0, 0.5f}, {1, 0.5f}});
        c.spoil(*record);
        f.record(*record);
        EXPECT_FALSE(f.graph->renderGraphs()) << c.label;
        EXPECT_EQ(f.graph->getRenderCount(), 0) << c.label;
    }
}

TEST(MultiDataGraph, WithoutDoUpdateEcoRendersEveryThirdTickAndTheOthersEverySecond) {
    const struct {
        int32_t style;
        int32_t renders; // in 12 ticks
    } cases[] = {{AM_GraphStyles::kEco, 4}, {AM_GraphStyles::kFast, 6}, {AM_GraphStyles::kGlow, 6}};
    for (const auto& c : cases) {
        AM_View_MultiDataGraph::setStyle(c.style);
        MultiGraphFixture f;
        // The engine renders a block before each tick, as it does in a host that plays, and the plot
        // moves with each.
        int32_t block = 0;
        const auto tickAfterBlocks = [&f, &block](int32_t count) {
            for (int32_t i = 0; i < count; ++i) {
                f.record(*movingRecord(block++));
                renderSilentBlock(f.rig.engine, 64);
                f.rig.tick();
            }
        };
        tickAfterBlocks(6);
        const int32_t before = f.graph->getRenderCount();
        tickAfterBlocks(12);
        EXPECT_EQ(f.graph->getRenderCount() - before, c.renders) << "style " << c.style;
    }
}

TEST(MultiDataGraph, ANonZeroDoUpdateRendersOnEveryTickAZeroOneNever) {
    AM_View_MultiDataGraph::setStyle(AM_GraphStyles::kEco);
    MultiGraphFixture f(false, true);
    int32_t frame = 0;
    const auto tickMoving = [&f, &frame](int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            f.record(*movingRecord(frame++));
            f.rig.tick();
        }
    };
    f.rig.meter("Update", 1);
    tickMoving(6);
    int32_t before = f.graph->getRenderCount();
    tickMoving(5);
    EXPECT_EQ(f.graph->getRenderCount() - before, 5);
    f.rig.meter("Update", 0);
    before = f.graph->getRenderCount();
    tickMoving(5);
    EXPECT_EQ(f.graph->getRenderCount() - before, 0);
}

// Each decaying style scales the earlier frames by the "Blur" colour; without one nothing is left of them.
TEST(MultiDataGraph, WithoutABlurColourADecayingStyleErasesThePictureInOneFrame) {
    AM_Colour trail{nullptr, "trail", 0x7F7F7FD8u};
    for (const int32_t style : {AM_GraphStyles::kGlow, AM_GraphStyles::kFire, AM_GraphStyles::kWind}) {
        for (const bool withBlur : {false, true}) {
            AM_View_MultiDataGraph::setStyle(style);
            MultiGraphFixture f;
            if (withBlur) f.graph->setColour(&trail, AM_View_MultiDataGraph::kBlurColour);
            f.record(*plotRecord({{0, 0.25f}, {1, 0.25f}}));
            f.graph->renderGraphs();
            f.record(*plotRecord({{0, 0.75f}, {1, 0.75f}}));
            f.graph->renderGraphs();
            int32_t left = 0;
            for (int32_t y = 80; y < 110; ++y)
                for (int32_t x = 10; x < 100; ++x)
                    left += f.at(x, y).alpha;
            if (withBlur) {
                EXPECT_GT(left, 0) << "style " << style;
            } else {
                EXPECT_EQ(left, 0) << "style " << style;
            }
        }
    }
}

TEST(MultiDataGraph, TheRightClickOffersFiveStylesAndTheChoiceIsThePreferenceOfEveryEditor) {
    PreferencesSupport support;
    AM_View_MultiDataGraph::setStyle(AM_GraphStyles::kFast);
    MultiGraphFixture first(false, false, &support.identity);
    MultiGraphFixture second(false, false, &support.identity);
    EXPECT_EQ(first.rig.openMenu(), (std::vector<std::string>{"eco", "fast", "glow", "fire", "wind"}));
    ASSERT_TRUE(first.rig.choose("wind"));
    EXPECT_EQ(AM_View_MultiDataGraph::getStyle(), AM_GraphStyles::kWind);
    AM_IPreferencesStorage* shared = second.rig.viewMan->getPreferenceStorage();
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->getPreference("MultiDataGraph", "Graph Mode", 1), "wind");
    // The second editor's graph takes the preference at its next render.
    AM_View_MultiDataGraph::setStyle(AM_GraphStyles::kEco);
    second.record(*plotRecord({{0, 0.5f}, {1, 0.5f}}));
    second.graph->renderGraphs();
    EXPECT_EQ(AM_View_MultiDataGraph::getStyle(), AM_GraphStyles::kWind);

    MultiGraphFixture plain(false, false, nullptr, false);
    EXPECT_EQ(plain.rig.openMenu(), (std::vector<std::string>{"eco", "fast", "glow"}));
}

// The description outlives every graph: the preferences page and the other graphs hold on to it.
TEST(MultiDataGraph, TheSharedPreferenceDescriptionOutlivesTheGraphsThatCollectedIt) {
    std::vector<const PreferenceGUIInfo*> collected;
    {
        MultiGraphFixture f;
        f.graph->collectPreferences(collected);
    }
    MultiGraphFixture other;
    std::vector<const PreferenceGUIInfo*> again;
    other.graph->collectPreferences(again);
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0], again[0]);
    EXPECT_STREQ(collected[0]->name, "Graph Mode");
    EXPECT_STREQ(collected[0]->group, "MultiDataGraph");
}

// A scope over silence: its writer stamps a new version on every copy of the same levels. The picture is
// rendered until it stops changing (at once without trails, once the trails have gone with them), then
// neither rendered nor repainted while the content stays; new content shows on the next poll.
TEST(MultiDataGraph, AScopeOverSilenceRestsOnceItsPictureStopsChangingAndNewContentShowsAtOnce) {
    AM_Colour trail{nullptr, "trail", 0x7F7F7FD8u};
    const struct {
        int32_t style;
        bool trails;
    } cases[] = {{AM_GraphStyles::kEco, false},
                 {AM_GraphStyles::kFast, false},
                 {AM_GraphStyles::kGlow, true},
                 {AM_GraphStyles::kFire, true},
                 {AM_GraphStyles::kWind, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        AM_View_MultiDataGraph::setStyle(c.style);
        MultiGraphFixture f;
        if (c.trails) f.graph->setColour(&trail, AM_View_MultiDataGraph::kBlurColour);
        int32_t version = 0;
        const auto silentTick = [&](float level) {
            auto record = plotRecord({{0, level}, {0.5f, level}, {1, level}});
            record->versionValid = 1;
            record->version = ++version;
            f.record(*record);
            renderSilentBlock(f.rig.engine, 64);
            f.rig.tick();
        };
        // The scope falls silent after a louder frame: the trails of that frame fade first. The view
        // manager's own repaint a few ticks after it opened comes and goes before.
        for (int32_t tick = 0; tick <= AM_ViewTick::kScaleReapplyTicks; ++tick)
            silentTick(0.9f);
        const int32_t firstQuiet = f.graph->getRenderCount();
        silentTick(0.1f);
        for (int32_t tick = 0;
             tick < 3 * (AM_View_MultiDataGraph::kMaxSettleFrames + 4) && !f.graph->isAtRest(); ++tick)
            silentTick(0.1f);
        ASSERT_TRUE(f.graph->isAtRest());
        EXPECT_LE(f.graph->getRenderCount() - firstQuiet, AM_View_MultiDataGraph::kMaxSettleFrames + 1);
        if (!c.trails) {
            EXPECT_LE(f.graph->getRenderCount() - firstQuiet, 2) << "no trails: rests at once";
        }
        const std::vector<uint8_t> rested(f.graph->getImage()->getPixels(),
                                          f.graph->getImage()->getPixels() +
                                              f.graph->getImage()->getStride() *
                                                  f.graph->getImage()->getHeight() * 4);

        const int32_t renders = f.graph->getRenderCount();
        const int64_t passes = f.rig.viewMan->getPaintPassCount();
        for (int32_t tick = 0; tick < 12; ++tick)
            silentTick(0.1f);
        EXPECT_EQ(f.graph->getRenderCount(), renders) << "nothing rendered while the content stays";
        EXPECT_EQ(f.rig.viewMan->getPaintPassCount(), passes) << "nothing repainted";
        EXPECT_FALSE(f.rig.viewMan->isTickWanted());

        // The next frame with other levels is rendered on the next poll (every second or third tick).
        silentTick(0.6f);
        silentTick(0.6f);
        silentTick(0.6f);
        EXPECT_GT(f.graph->getRenderCount(), renders);
        EXPECT_FALSE(f.graph->isAtRest());
        EXPECT_GT(f.at(64, 128 - 2 - static_cast<int32_t>(0.6f * 124)).alpha, 0) << "the new line shows";
        EXPECT_NE(std::vector<uint8_t>(f.graph->getImage()->getPixels(),
                                       f.graph->getImage()->getPixels() + rested.size()),
                  rested);
    }
}
