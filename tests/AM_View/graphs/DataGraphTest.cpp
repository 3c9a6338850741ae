// The data graph over a real engine whose test module publishes its four records: the spectrum port's
// size check, the analyser's defaults and top frequency, the horizontal paths of every mode, the point
// cloud, records whose counts do not fit, the scope-source drops, the wheel, the style menu and the
// refresh by "DoUpdate", the forced redraw and the play range.
#include "AM_View/graphs/AM_View_DataGraph.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphs/AM_GraphStyles.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "support/GraphRig.h"

namespace {

// Each test declares parameters for one module in a real engine, builds the graph over them,
// writes raw bytes as the record and then has the graph calculate, render or tick. The results are
// read back as points, label positions, render counts or parameter values. A record has to be
// written before the calculation that should show it. The points of up to four graphs lie in one
// buffer, each graph at its own first index. The style is shared by the graphs of the whole
// process, so the refresh tests set it before they build their fixture.
constexpr int32_t kDataGraphTestBinary = 0x104;
constexpr int32_t kDataGraphTestCloud = 0x704;

// A spectrum record: FFT size, sample rate and the bins' real parts (imaginary parts 0).
std::vector<uint8_t> dataGraphSpectrum(int32_t fft, float rate, float re = 0) {
    // The record is an 8-byte header, 1024 real parts from byte 8 and 1024 imaginary parts from
    // byte 4104: 8 + 2 * 4 * 1024 = 8200. Its length does not follow fft, so a header can claim
    // more bins than the record holds.
    std::vector<uint8_t> bytes(8200, 0);
    std::memcpy(bytes.data(), &fft, 4);
    std::memcpy(bytes.data() + 4, &rate, 4);
    for (int32_t k = 0; k < 1024; ++k)
        std::memcpy(bytes.data() + 8 + 4 * k, &re, 4);
    return bytes;
}

// A horizontal-path record of `values` per graph, graph g's values from `value(g, i)`.
template <class Value>
std::vector<uint8_t> dataGraphPaths(int32_t graphs, int32_t values, Value value, float level = -1) {
    // The header takes 160 bytes: the two counts at 0 and 4, four names of 32 bytes from 16 and
    // four levels from 144. The factors are widened before the multiplication, so the product is
    // formed in size_t.
    std::vector<uint8_t> bytes(160 + 4 * static_cast<size_t>(graphs) * static_cast<size_t>(values), 0);
    std::memcpy(bytes.data(), &graphs, 4);
    std::memcpy(bytes.data() + 4, &values, 4);
    // There are four slots for names and levels. A fifth name would start at 16 + 32 * 4 = 144 and
    // overwrite the levels, so this loop stops at four even where graphs is larger.
    for (int32_t g = 0; g < graphs && g < 4; ++g) {
        std::snprintf(reinterpret_cast<char*>(bytes.data()) + 16 + 32 * g, 32, "graph %d", g);
        std::memcpy(bytes.data() + 144 + 4 * g, &level, 4);
    }
    for (int32_t g = 0; g < graphs; ++g)
        for (int32_t i = 0; i < values; ++i) {
            const float v = value(g, i);
            // The values lie graph after graph, not interleaved. With 200 values per graph, graph
            // 1 starts at byte 160 + 4 * 200 = 960.
            std::memcpy(bytes.data() + 160 + 4 * (static_cast<size_t>(g) * values + i), &v, 4);
        }
    return bytes;
}

// The colour is declared before the rig on purpose: members are destroyed in reverse order, so the
// colour whose address the graph was given outlives the rig and its controls.
struct DataGraphFixture {
    DataGraphFixture(std::vector<GraphRig::Declared> declared, const AM_Rect& bounds = {20, 20, 128, 128})
        : rig("DataGraph", declared, bounds) {
        graph = rig.as<AM_View_DataGraph>();
        graph->setColour(&value, AM_View_DataGraph::kValueColour);
    }
    void bytes(const char* name, const std::vector<uint8_t>& data) {
        rig.write(name, data.data(), data.size());
    }
    // The index counts through the buffer shared by the graphs, so for any graph but the first the
    // caller adds getFirstPoint(g).
    const AM_Point& point(int32_t i) const { return graph->getPoints()[i]; }

    AM_Colour value{nullptr, "value", 0x40E040FFu};
    GraphRig rig;
    AM_View_DataGraph* graph = nullptr;
};

} // namespace

TEST(DataGraph, ASpectrumParameterOfAnySizeButTheRecordsIsRefusedAndTheGraphStaysUnconnected) {
    // 8192 is the bins without their 8-byte header and 8201 is one byte too many, so the check has
    // to be for equality and not for a minimum. The sizes are whole numbers that a float holds
    // exactly, which makes the == below reliable.
    for (const float size : {8192.0f, 8201.0f, 8200.0f}) {
        DataGraphFixture f({{"Spec", 4, 0, size, "Plain Spectrum"}});
        const bool fits = size == 8200;
        EXPECT_EQ(f.graph->getParamInfo(AM_View_DataGraph::kSpectrumPort) != nullptr, fits) << size;
        EXPECT_EQ(f.graph->getGraphType(), fits ? AM_View_DataGraph::GraphType_AnalyserSpectrum2048
                                                : AM_View_DataGraph::GraphType_NoGraph)
            << size;
    }
}

// Without a record, or with a sample rate outside 10 to 300 kHz, every column shows power 0.5.
TEST(DataGraph, WithoutAUsableSpectrumRecordTheAnalyserShowsAFlatLineAtPowerOneHalf) {
    // Pixels per decibel: the height less 9, spread over a range of 48 dB, about 2.479.
    const float s = (128.0f - 9) / 48;
    // The square root turns power 0.5 into an amplitude of about 0.707, or -3.01 dB. The line then
    // lies at 24 * 2.479 - 9 + 3.01 * 2.479, about y = 57.96.
    const float expected = (-24 + 48) * s - 9 - AM_math::toDecibels(std::sqrt(0.5f)) * s;
    for (const bool withheld : {true, false}) {
        DataGraphFixture f({{"Spec", 4, 0, 8200, "Plain Spectrum"}});
        if (withheld)
            f.rig.module->withheld = "Spec";
        else
            f.bytes("Spec", dataGraphSpectrum(2048, 5000, 1000));
        f.graph->calculatePath();
        // A width of 128 gives 129 points because both edges, x = 0 and x = 128, get one.
        ASSERT_EQ(f.graph->getPointCount(0), 129) << withheld;
        for (int32_t i = 0; i < 129; ++i)
            EXPECT_NEAR(f.point(i).y, expected, 1e-3) << i;
    }
}

TEST(DataGraph, ASampleRateBelowTheTopFrequencyLowersItForGood) {
    DataGraphFixture f({{"Spec", 4, 0, 8200, "Plain Spectrum"}});
    f.bytes("Spec", dataGraphSpectrum(2048, 48000));
    f.graph->calculatePath();
    // Half the sample rate is what limits the top frequency: 48000 / 2 = 24000 leaves the default
    // of 21000 alone, while 32000 / 2 = 16000 lowers it.
    EXPECT_EQ(f.graph->getHighestFrequency(), 21000);
    f.bytes("Spec", dataGraphSpectrum(2048, 32000));
    f.graph->calculatePath();
    EXPECT_EQ(f.graph->getHighestFrequency(), 16000);
    f.bytes("Spec", dataGraphSpectrum(2048, 48000));
    f.graph->calculatePath();
    // The limit is kept in the graph and not derived afresh from each record, so the return to
    // 48000 does not raise it again.
    EXPECT_EQ(f.graph->getHighestFrequency(), 16000);
}

TEST(DataGraph, ASpectrumWhoseFftSizeTheRecordCannotHoldDrawsNothing) {
    // The rate is valid here, so the FFT size alone decides. 4096 would need 2048 bins, or 8 + 8 *
    // 2048 = 16392 bytes, against the 8200 of the record. Unlike an unusable rate, which gives the
    // flat line, a bad size gives no points.
    for (const int32_t fft : {0, 1, -2048, 4096, 1 << 30}) {
        DataGraphFixture f({{"Spec", 4, 0, 8200, "Plain Spectrum"}});
        f.bytes("Spec", dataGraphSpectrum(fft, 48000, 100));
        f.graph->calculatePath();
        EXPECT_EQ(f.graph->getPointCount(0), 0) << fft;
    }
}

// The labels sit every 23 pixels; each gets the frequency of its column.
TEST(DataGraph, TheAnalysersLabelsTakeTheFrequenciesOfTheirColumns) {
    DataGraphFixture f({{"Spec", 4, 0, 8200, "Plain Spectrum"}}, {0, 0, 300, 100});
    f.bytes("Spec", dataGraphSpectrum(2048, 48000, 500));
    f.graph->calculatePath();
    // The first label is at 12 and the thirteenth at 12 + 12 * 23 = 288. The next would fall on
    // 311, outside the width of 300.
    ASSERT_EQ(f.graph->getLabelCount(), 13);
    EXPECT_EQ(f.graph->getLabelX(0), 12);
    // An index past the last label gives 100000, a position far outside the control, and not an
    // old or undefined one.
    EXPECT_EQ(f.graph->getLabelX(13), 100000);
    float previous = 0;
    for (int32_t i = 0; i < 13; ++i) {
        // The axis is logarithmic from 50 to 21000 Hz, a ratio of 420. The label at x = 12 gets 50
        // * 420^0.04, about 63.7 Hz, and the one at 288 about 16.5 kHz.
        const float expected = 50 * std::pow(21000.0f / 50, static_cast<float>(f.graph->getLabelX(i)) / 300);
        EXPECT_NEAR(f.graph->getLabelFrequency(i), expected, expected * 0.01f) << i;
        EXPECT_GT(f.graph->getLabelFrequency(i), previous);
        previous = f.graph->getLabelFrequency(i);
    }
}

TEST(DataGraph, HorizontalPathsByModeGiveOpenLinesOrClosedOutlines) {
    const struct {
        int32_t mode;
        int32_t drawMode;
    } cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 2}};
    for (const auto& c : cases) {
        DataGraphFixture f({{"Paths", kDataGraphTestBinary, 0, 160 + 4 * 2 * 200, "DataGraph Value"}});
        f.graph->setProperty("PolygonLine", 0, std::to_string(c.mode).c_str());
        // The values stay between 0.2 and 0.6, inside the range of 0 to 1, and the second graph
        // lies 0.2 above the first.
        f.bytes("Paths", dataGraphPaths(2, 200, [](int32_t g, int32_t i) {
                    return 0.3f + 0.2f * static_cast<float>(g) +
                           0.1f * std::sin(static_cast<float>(i) * 0.2f);
                }));
        f.graph->calculatePath();
        EXPECT_EQ(f.graph->getDrawMode(), c.drawMode) << c.mode;
        for (int32_t g = 0; g < 2; ++g) {
            const int32_t first = f.graph->getFirstPoint(g);
            const int32_t count = f.graph->getPointCount(g);
            ASSERT_GT(count, 2) << c.mode;
            // The separator follows the graph's points but is not part of its count, so it is
            // found at first + count.
            EXPECT_EQ(f.point(first + count).x, -10000) << "separator after graph " << g;
            if (c.mode == 0) {
                EXPECT_EQ(count, 200);
                // An open line has one point per value, 200 of them squeezed into 128 pixels. They
                // end at 127.5 in the control's own coordinates, without the 20 pixels of its
                // bounds' origin.
                EXPECT_NEAR(f.point(first + count - 1).x, 0.5f + 127, 1e-3);
                continue;
            }
            // Tops forwards, bottoms backwards: the outline closes on itself.
            ASSERT_EQ(count % 2, 0);
            // Column k pairs the k-th point with the k-th from the end. With 10 points, 0 goes
            // with 9 and 4 with 5. A top may equal its bottom, but the tops must move strictly to
            // the right.
            for (int32_t k = 0; k < count / 2; ++k) {
                const AM_Point& top = f.point(first + k);
                const AM_Point& bottom = f.point(first + count - 1 - k);
                EXPECT_LE(top.y, bottom.y) << "mode " << c.mode << " column " << k;
                if (k > 0) {
                    EXPECT_GT(top.x, f.point(first + k - 1).x);
                }
            }
        }
    }
}

TEST(DataGraph, AGraphWhoseFirstValueIsMinus10000AddsOnlyItsSeparator) {
    DataGraphFixture f({{"Paths", kDataGraphTestBinary, 0, 160 + 4 * 2 * 10, "DataGraph Value"}});
    f.bytes("Paths", dataGraphPaths(
                         2, 10, [](int32_t g, int32_t) { return g == 0 ? -10000.0f : 0.5f; }, 0.5f));
    f.graph->calculatePath();
    EXPECT_EQ(f.graph->getPointCount(0), 0);
    // The skipped graph still uses index 0 for its separator, so the next graph's points begin at
    // 1.
    EXPECT_EQ(f.graph->getFirstPoint(1), 1);
    EXPECT_EQ(f.point(0).x, -10000);
    EXPECT_EQ(f.graph->getPointCount(1), 10);
    // A level is scaled by the height less one and moved to the pixel's centre: 0.5 * 127 + 0.5 =
    // 64.
    EXPECT_NEAR(f.graph->getLevelLine(1), 0.5f * 127 + 0.5f, 1e-4);
}

TEST(DataGraph, APathRecordWhoseCountsDoNotFitDrawsNothing) {
    // The first record is 8 bytes short: 160 + 8 * 1000 = 8160 are needed and 8152 are there. The
    // last one does hold its 4 * 5000 values, so it is the point buffer that refuses it. Both
    // limits have to be checked, and the signs before either.
    const struct {
        const char* label;
        int32_t graphs;
        int32_t values;
        float bytes; // of the record
    } cases[] = {{"values beyond the record", 2, 1000, 160 + 4 * 2 * 999},
                 {"negative values", 1, -5, 200},
                 {"negative graphs", -1, 10, 200},
                 {"more points than the buffer", 4, 5000, 160 + 4 * 4 * 5000}};
    for (const auto& c : cases) {
        DataGraphFixture f({{"Paths", kDataGraphTestBinary, 0, c.bytes, "DataGraph Value"}});
        // The rest of the record is filled with 0.5, a value that can be drawn, so a graph that
        // ignored the counts would show points.
        std::vector<float> words(static_cast<size_t>(c.bytes) / 4, 0.5f);
        std::memcpy(&words[0], &c.graphs, 4);
        std::memcpy(&words[1], &c.values, 4);
        f.rig.write("Paths", words.data(), words.size() * 4);
        f.graph->calculatePath();
        for (int32_t g = 0; g < 4; ++g)
            EXPECT_EQ(f.graph->getPointCount(g), 0) << c.label;
    }
}

// All size / 8 pairs are read; a coordinate of +-100 or beyond drops its point.
TEST(DataGraph, ThePointCloudReadsEveryPairAndDropsPointsAtTheLimits) {
    // Of the eight pairs, (100, 0), (0, -100) and (-150, 3) are dropped, one bad coordinate being
    // enough. The points kept close up, so index 2 is (99.9, -99.9) and index 4 is (-20, 40).
    const std::vector<float> pairs = {0,     0,      50,   -50, 100, 0,  0,   -100,
                                      99.9f, -99.9f, -150, 3,   10,  10, -20, 40};
    DataGraphFixture f({{"Cloud", kDataGraphTestCloud, 0, 4 * 16, "Points"}});
    f.rig.write("Cloud", pairs.data(), pairs.size() * 4);
    f.graph->calculatePath();
    EXPECT_EQ(f.graph->getDrawMode(), 0);
    ASSERT_EQ(f.graph->getPointCount(0), 5);
    EXPECT_EQ(f.point(0).x, 64);
    // A span of 200 units covers the 128 pixels around the centre: 128 * 50 / 200 + 64 = 96. The
    // same formula gives 32 for y = -50, so y is not flipped.
    EXPECT_EQ(f.point(1).x, 96);
    EXPECT_EQ(f.point(1).y, 32);
    EXPECT_NEAR(f.point(2).x, 128 * 99.9f / 200 + 64, 1e-3);
    EXPECT_EQ(f.point(4).x, 128 * -20.0f / 200 + 64);
}

TEST(DataGraph, ADroppedSourceGoesToAFreeSourcePortElseToThePortAfterTheOneUsedLast) {
    DataGraphFixture f({{"S1", 0, 0, 8, "ScopeSource1"},
                        {"S2", 0, 0, 8, "ScopeSource2"},
                        {"S3", 0, 0, 8, "ScopeSource3"},
                        {"S4", 0, 0, 8, "ScopeSource4"}});
    auto value = [&f](const char* name) {
        return f.rig.engine.getParameterValue(f.rig.engine.findParameter("Plot", name)->ParamID, false);
    };
    const AM_View_DataGraph::Drop drop{AM_View_DataGraph::kDropSource, nullptr, -1, nullptr};
    EXPECT_TRUE(f.graph->canAcceptScopeDrop(drop));
    // The first four drops find free ports and fill S1 to S4 in order, which makes S4 the one used
    // last.
    f.graph->assignScopeSource(3);
    EXPECT_EQ(value("S1"), 3);
    f.graph->assignScopeSource(2);
    f.graph->assignScopeSource(5);
    f.graph->assignScopeSource(6);
    EXPECT_EQ(value("S4"), 6);
    // All four hold a source: the next drops go round from the first port.
    const int32_t expectedPorts[] = {0, 1, 2, 3, 0};
    const char* names[] = {"S1", "S2", "S3", "S4"};
    for (int32_t i = 0; i < 5; ++i) {
        f.graph->assignScopeSource(7);
        EXPECT_EQ(value(names[expectedPorts[i]]), 7) << i;
        // The port is set back to 1 after its check, so the second visit to S1 can't pass on the 7
        // left by the first. The refresh below passes the changed value on to the controls before
        // the next drop.
        f.rig.engine.setParameterValue(f.rig.engine.findParameter("Plot", names[expectedPorts[i]])->ParamID,
                                       1, false);
        f.rig.bridge.refreshAllControls();
    }
}

TEST(DataGraph, TheWheelStepsItsParameterAndStopsAtItsLimits) {
    DataGraphFixture f({{"W", 1, -2, 2, "Wheel"}});
    const ParamInfo* wheel = f.rig.engine.findParameter("Plot", "W");
    // The parameter starts at its minimum of -2. Each direction has one step more than the range
    // allows, and the repeated 2 and -2 show that the value stops there and does not wrap.
    const struct {
        float delta;
        float expected;
    } steps[] = {{1, -1}, {1, 0}, {1, 1}, {1, 2}, {1, 2}, {-1, 1}, {-1, 0}, {-1, -1}, {-1, -2}, {-1, -2}};
    for (const auto& step : steps) {
        f.graph->mouseWheel(0, step.delta);
        EXPECT_EQ(f.rig.engine.getParameterValue(wheel->ParamID, false), step.expected);
    }
}

TEST(DataGraph, TheRightClickOffersThreeStylesWithoutAnOscilloscopeAndFiveWithOne) {
    DataGraphFixture plain({{"Spec", 4, 0, 8200, "Plain Spectrum"}});
    EXPECT_EQ(plain.rig.openMenu(), (std::vector<std::string>{"eco", "fast", "glow"}));
    DataGraphFixture scope({{"Scope", kDataGraphTestBinary, 0, 512, "Oscilloscope"}});
    EXPECT_EQ(scope.rig.openMenu(), (std::vector<std::string>{"eco", "fast", "glow", "fire", "wind"}));
    // The choice changes the style of the whole process, not of this graph alone, and it stays in
    // force after the test.
    ASSERT_TRUE(scope.rig.choose("fire"));
    EXPECT_EQ(AM_View_DataGraph::getStyle(), AM_GraphStyles::kFire);
}

// ---- Refresh

TEST(DataGraph, ADoUpdateChangeRendersWithinTwoTicksAndKeepsRenderingForItsRedraws) {
    AM_View_DataGraph::setStyle(AM_GraphStyles::kGlow);
    DataGraphFixture f(
        {{"Scope", kDataGraphTestBinary, 0, 512, "Oscilloscope"}, {"Up", 3, 0, 10, "DoUpdate"}});
    f.graph->setProperty("Redraws before Standby", 0, "4");
    f.rig.meter("Up", 1);
    // These ticks let the redraws caused by building the graph and by the first meter value run
    // out, so that the move to 2 is a change of its own.
    f.rig.tick(20);
    f.rig.meter("Up", 2);
    const int32_t before = f.graph->getRenderCount();
    f.rig.tick(2);
    EXPECT_GT(f.graph->getRenderCount(), before);
    // Afterwards only the forced redraw, every third tick.
    f.rig.tick(20);
    const int32_t idle = f.graph->getRenderCount();
    f.rig.tick(9);
    // The count is exact: 9 ticks hold 3 forced redraws, and one more would mean that the 4
    // redraws after the change had not ended.
    EXPECT_EQ(f.graph->getRenderCount() - idle, 3);
}

TEST(DataGraph, AShownGraphRendersAtLeastEveryThirdTickAndAHiddenOneReadsNothing) {
    AM_View_DataGraph::setStyle(AM_GraphStyles::kEco);
    DataGraphFixture f({{"Scope", kDataGraphTestBinary, 0, 512, "Oscilloscope"}});
    f.rig.tick(6);
    int32_t before = f.graph->getRenderCount();
    f.rig.tick(9);
    // This graph has no "DoUpdate" parameter, so the test sets a lower bound and not an exact
    // count.
    EXPECT_GE(f.graph->getRenderCount() - before, 3);
    f.graph->setVisible(false, 0xFFFFFFFFu, false);
    before = f.graph->getRenderCount();
    // Reads are counted apart from renders, because a hidden graph could skip its drawing and
    // still fetch the record on each tick.
    const int32_t reads = f.graph->getRecordReads();
    f.rig.tick(9);
    EXPECT_EQ(f.graph->getRenderCount(), before);
    EXPECT_EQ(f.graph->getRecordReads(), reads);
}

TEST(DataGraph, APlayRangeMeterMovingByMoreThanItsStepRenders) {
    AM_View_DataGraph::setStyle(AM_GraphStyles::kGlow);
    DataGraphFixture f({{"Paths", kDataGraphTestBinary, 0, 160 + 4 * 10, "DataGraph Value"},
                        {"Up", 3, 0, 1, "DoUpdate"},
                        {"On", 3, 0, 1, "Meter Value (On)"}});
    f.bytes("Paths", dataGraphPaths(1, 10, [](int32_t, int32_t) { return 0.5f; }));
    f.rig.tick(30);
    // Each move is measured from the one before. 5e-6 is large enough to change the float near
    // 0.5, yet it is below the step that counts as movement.
    const struct {
        float value;
        bool renders;
    } moves[] = {{0.5f, true}, {0.5f + 5e-6f, false}, {0.6f, true}};
    for (const auto& move : moves) {
        // Up to the next forced redraw, after which two ticks are free of it.
        const int32_t forced = f.graph->getRenderCount();
        // A forced redraw comes within three ticks, so four are enough to meet one, and the bound
        // keeps the loop from running on if none comes.
        for (int32_t i = 0; i < 4 && f.graph->getRenderCount() == forced; ++i)
            f.rig.tick(1);
        const int32_t before = f.graph->getRenderCount();
        f.rig.meter("On", move.value);
        f.rig.tick(1);
        EXPECT_EQ(f.graph->getRenderCount() > before, move.renders) << move.value;
    }
}

// An analyser range of 0 and a control of no size still give finite points (or none), never NaN.
TEST(DataGraph, AZeroRangeAndAControlOfNoSizeGiveFinitePaths) {
    // Range 0 would divide by zero in the pixels per decibel, and a control of no size has no
    // width to spread its columns over. Each case changes one of the two and leaves the other
    // usable.
    const struct {
        const char* label;
        GraphRig::Declared record;
        AM_Rect bounds;
        const char* range;
    } cases[] = {
        {"spectrum, range 0", {"Spec", 4, 0, 8200, "Plain Spectrum"}, {0, 0, 128, 128}, "0"},
        {"spectrum, no size", {"Spec", 4, 0, 8200, "Plain Spectrum"}, {0, 0, 0, 0}, "48"},
        {"scope, no size", {"Scope", kDataGraphTestBinary, 0, 512, "Oscilloscope"}, {0, 0, 0, 0}, "48"},
        {"paths, no size",
         {"Paths", kDataGraphTestBinary, 0, 160 + 4 * 8, "DataGraph Value"},
         {0, 0, 0, 0},
         "48"},
        {"cloud, no size", {"Cloud", kDataGraphTestCloud, 0, 64, "Points"}, {0, 0, 0, 0}, "48"},
    };
    for (const auto& c : cases) {
        DataGraphFixture f({c.record}, c.bounds);
        f.graph->setProperty("range dB", 0, c.range);
        if (std::string(c.record.name) == "Spec") f.bytes("Spec", dataGraphSpectrum(2048, 48000, 300));
        if (std::string(c.record.name) == "Paths")
            f.bytes("Paths",
                    dataGraphPaths(1, 8, [](int32_t, int32_t i) { return 0.1f * static_cast<float>(i); }));
        f.graph->renderGraph(true);
        for (int32_t g = 0; g < 4; ++g)
            for (int32_t i = 0; i < f.graph->getPointCount(g); ++i) {
                const AM_Point& p = f.point(f.graph->getFirstPoint(g) + i);
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.label << " point " << i;
            }
    }
}
