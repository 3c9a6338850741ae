// The data graph's rendering on small images: single pixels at every GUI scale, what each style leaves of
// the earlier frame with and without an "Oscilloscope" parameter, the play range that draws nothing, the
// alpha mask rebuilt once per graphic, and the texts of the analyser's scales.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphs/AM_GraphStyles.h"
#include "AM_View/graphs/AM_View_DataGraph.h"
#include "support/GraphRig.h"

namespace {

// A mask graphic: opaque over its left half.
class DataGraphMaskGraphic : public AM_Graphic {
public:
    DataGraphMaskGraphic() : AM_Graphic(nullptr, 0) {
        setWidth(64);
        setHeight(64);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        const AM_Rect half{rect.x, rect.y, rect.width / 2, rect.height};
        context.setPaintColourRGBA(0xFFFFFFFFu);
        context.fillRect(&half);
    }
};

// A cloud graph of 64 x 64 (with an oscilloscope parameter declared and, when `withScope`, connected).
struct CloudFixture {
    explicit CloudFixture(bool withScope)
        : rig("DataGraph",
              {{"Cloud", 0x704, 0, 16, "Points"},
               {"Scope", 0x104, 0, 512, withScope ? "Oscilloscope" : nullptr}},
              {0, 0, 64, 64}) {
        graph = rig.as<AM_View_DataGraph>();
        // The oscilloscope's port connected last would make it the graph: the cloud is connected again.
        graph->connectParameterPort(AM_View_DataGraph::kPointsPort,
                                    rig.engine.findParameter("Plot", "Cloud"));
    }
    void cloud(float x, float y) {
        const float pair[4] = {x, y, x, y};
        rig.write("Cloud", pair, sizeof pair);
        graph->renderGraph(true);
    }
    Pixel32 at(int32_t x, int32_t y) const { return graphPixel(graph->getImage(), x, y); }

    GraphRig rig;
    AM_View_DataGraph* graph = nullptr;
};

} // namespace

TEST(DataGraphRender, CloudPointsLandOnTheirDevicePixelsAtEveryScale) {
    for (const int32_t scale : {1, 2}) {
        CloudFixture f(false);
        AM_AGG_Context screen(64 * scale, 64 * scale);
        screen.setScale(static_cast<float>(scale), 0, 0);
        f.graph->draw(&screen);
        AM_View_DataGraph::setStyle(AM_GraphStyles::kFast);
        f.cloud(90, 90); // (60.8, 60.8) in the control
        ASSERT_EQ(f.graph->getImage()->getWidth(), 64 * scale);
        const Pixel32 p = f.at(static_cast<int32_t>(60.8f * scale), static_cast<int32_t>(60.8f * scale));
        EXPECT_EQ(p.alpha, 0xFF) << scale;
        EXPECT_EQ(p.green, 0xFF) << scale;
        EXPECT_EQ(p.red, 0x64) << scale;
    }
}

// What is left of a pixel of the frame before: nothing in "eco" and "fast"; the palette's fade with an
// oscilloscope; an even fade by 0.75 (and a blur) without one, whatever the style.
TEST(DataGraphRender, EachStyleLeavesItsShareOfTheEarlierFrame) {
    const struct {
        int32_t style;
        bool withScope;
        bool trail;
    } cases[] = {{AM_GraphStyles::kEco, true, false},  {AM_GraphStyles::kFast, true, false},
                 {AM_GraphStyles::kGlow, true, true},  {AM_GraphStyles::kFire, true, true},
                 {AM_GraphStyles::kEco, false, false}, {AM_GraphStyles::kGlow, false, true},
                 {AM_GraphStyles::kWind, false, true}};
    for (const auto& c : cases) {
        AM_View_DataGraph::setStyle(c.style);
        CloudFixture f(c.withScope);
        f.cloud(-50, -50); // (16, 16)
        ASSERT_EQ(f.at(16, 16).alpha, 0xFF);
        f.cloud(50, 50);
        const Pixel32 old = f.at(16, 16);
        if (c.trail) {
            EXPECT_GT(old.alpha, 0) << c.style << " " << c.withScope;
            EXPECT_LT(old.alpha, 0xFF) << c.style << " " << c.withScope;
        } else {
            EXPECT_EQ(old.alpha, 0) << c.style << " " << c.withScope;
        }
        EXPECT_EQ(f.at(48, 48).alpha, 0xFF);
    }
}

// Without an oscilloscope the trail fades by 0.75 and spreads the same way in all four directions.
TEST(DataGraphRender, WithoutAnOscilloscopeEveryStyleFadesEvenly) {
    std::vector<int32_t> left;
    for (const int32_t style : {AM_GraphStyles::kGlow, AM_GraphStyles::kFire, AM_GraphStyles::kWind, 9}) {
        AM_View_DataGraph::setStyle(style);
        CloudFixture f(false);
        f.cloud(0, 0); // (32, 32)
        f.cloud(50, 50);
        left.push_back(f.at(32, 32).alpha);
        // The same spread both ways, within a byte's rounding.
        EXPECT_NEAR(f.at(31, 32).alpha, f.at(33, 32).alpha, 1) << style;
        EXPECT_NEAR(f.at(32, 31).alpha, f.at(32, 33).alpha, 1) << style;
        EXPECT_NEAR(f.at(31, 32).alpha, f.at(32, 31).alpha, 1) << style;
    }
    for (const int32_t alpha : left)
        EXPECT_EQ(alpha, left[0]);
}

TEST(DataGraphRender, APlayRangeWhoseEndIsNotAfterItsStartDrawsNothing) {
    AM_View_DataGraph::setStyle(AM_GraphStyles::kFast);
    GraphRig rig("DataGraph",
                 {{"Paths", 0x104, 0, 160 + 4 * 20, "DataGraph Value"},
                  {"On", 3, 0, 1, "Meter Value (On)"},
                  {"Off", 3, 0, 1, "Meter Value (Off)"}},
                 {0, 0, 64, 64});
    auto* graph = rig.as<AM_View_DataGraph>();
    AM_Colour value{nullptr, "value", 0xFFFFFFFFu};
    AM_Colour value2{nullptr, "value2", 0x808080FFu};
    graph->setColour(&value, AM_View_DataGraph::kValueColour);
    graph->setColour(&value2, AM_View_DataGraph::kValue2Colour);
    std::vector<float> words(40 + 20, 0.5f);
    const int32_t header[2] = {1, 20};
    std::memcpy(words.data(), header, sizeof header);
    rig.write("Paths", words.data(), words.size() * 4);
    const struct {
        float on;
        float off;
        bool draws;
    } cases[] = {{0.5f, 0.5f, false}, {0.25f, 0.75f, false}, {0.75f, 0.25f, true}, {0, 0, false}};
    for (const auto& c : cases) {
        rig.meter("On", c.on);
        rig.meter("Off", c.off);
        rig.tick(4);
        graph->renderGraph(true);
        int32_t drawn = 0;
        for (int32_t x = 0; x < 64; ++x)
            drawn += graphPixel(graph->getImage(), x, 32).alpha;
        EXPECT_EQ(drawn > 0, c.draws) << c.on << " " << c.off;
    }
    graph->setColour(nullptr, AM_View_DataGraph::kValueColour);
    graph->setColour(nullptr, AM_View_DataGraph::kValue2Colour);
}

TEST(DataGraphRender, AMaskGraphicReplacedByAnotherOfTheSameSizeRebuildsTheMaskOnce) {
    CloudFixture f(false);
    DataGraphMaskGraphic first;
    DataGraphMaskGraphic second;
    AM_View_DataGraph::setStyle(AM_GraphStyles::kFast);
    f.graph->setGraphic(&first, 1);
    f.cloud(50, 50);
    f.cloud(-50, -50);
    EXPECT_EQ(f.graph->getMaskBuilds(), 1);
    EXPECT_EQ(f.at(16, 16).alpha, 0xFF); // under the mask's opaque half
    f.graph->setGraphic(&second, 1);
    f.cloud(50, 50);
    f.cloud(50, 50);
    EXPECT_EQ(f.graph->getMaskBuilds(), 2);
    EXPECT_EQ(f.at(48, 48).alpha, 0); // the transparent half hides it
    f.graph->setGraphic(nullptr, 1);
}

TEST(DataGraphRender, TheLevelScaleOfRange48AndTheFrequencyTexts) {
    const char* levels[] = {"+24", "+18", "+12", "+6", "0", "-6", "-12", "-18", "-24"};
    for (int32_t k = 0; k < 9; ++k) {
        char text[16];
        AM_View_DataGraph::levelText(24.0f - static_cast<float>(k) * 6, text);
        EXPECT_STREQ(text, levels[k]);
    }
    const struct {
        float frequency;
        const char* text;
    } frequencies[] = {{999, "999"},     {1500, "1.5k"}, {50.7f, "50"}, {1000, "1.0k"},
                       {19999, "19.9k"}, {20000, ""},    {25000, ""},   {0, ""}};
    for (const auto& f : frequencies) {
        char text[16];
        AM_View_DataGraph::frequencyText(f.frequency, text);
        EXPECT_STREQ(text, f.text) << f.frequency;
    }
}
