// The data graph's pictures match their reference images at GUI scales 1 and 2: a spectrum with peaks, its
// frequency and level labels and grid; the four horizontal-path modes with names, level lines and a play
// range; a point cloud; the oscilloscope in "glow" after three frames; the edit-mode hexagon.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphs/AM_GraphStyles.h"
#include "AM_View/graphs/AM_View_DataGraph.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/GraphRig.h"
#include "support/ImageSheet.h"

namespace {

// The graph's 128 units plus a margin of 6 on every side.
constexpr int32_t kDataGraphCell = 140;
constexpr int32_t kDataGraphPathValues = 240;

// The colours of every cell, outliving its control.
struct DataGraphInks {
    // The order of the members matches the colour indexes 0 to 7 used in dress().
    AM_Colour background{nullptr, "background", 0x14171CFFu};
    AM_Colour border{nullptr, "border", 0x3D4552FFu};
    AM_Colour value{nullptr, "value", 0x4FD18BFFu};
    AM_Colour value2{nullptr, "value2", 0xFF7A59FFu};
    AM_Colour marks{nullptr, "marks", 0xD6DCE4FFu};
    AM_Colour grid{nullptr, "grid", 0x363D49FFu};
    AM_Colour value3{nullptr, "value3", 0x58B4F0FFu};
    AM_Colour value4{nullptr, "value4", 0xE0C040FFu};

    void dress(AM_View_DataGraph* graph) {
        // The position in this array is the index given to setColour(), so reordering it would
        // recolour the graphs and break the reference images.
        AM_Colour* slots[] = {&background, &border, &value, &value2, &marks, &grid, &value3, &value4};
        for (int32_t i = 0; i < 8; ++i)
            graph->setColour(slots[i], i);
    }
};

// Two header words, then 2048 values: 2050 words or 8200 bytes, the size declared for "Spec". One
// bin is 48000 / 2048 = 23.4 Hz wide, so bin 85 lies at about 1992 Hz.
std::vector<float> dataGraphGoldenSpectrum() {
    std::vector<float> words(2050, 0.0f);
    const int32_t fft = 2048;
    const float rate = 48000;
    // The transform size is an integer stored in a float array. Copying its bytes keeps the bit
    // pattern, where an assignment would convert it to a float.
    std::memcpy(&words[0], &fft, 4);
    std::memcpy(&words[1], &rate, 4);
    // A falling floor with three peaks (at about 440 Hz, 2 kHz and 9 kHz).
    for (int32_t k = 1; k < 1024; ++k) {
        float re = 600.0f / std::sqrt(static_cast<float>(k));
        // A peak adds 12000 at its own bin, 6000 one bin away and about 119 at ten bins, so it
        // stands out sharply from a floor that falls from 600 to about 19.
        for (const int32_t peak : {19, 85, 384})
            re += 12000.0f / (1.0f + static_cast<float>((k - peak) * (k - peak)));
        words[static_cast<size_t>(2 + k)] = re;
    }
    return words;
}

std::vector<float> dataGraphGoldenPaths() {
    // The first 40 words are the header: the two counts, four names of 32 bytes from byte 16, and
    // four levels from word 36 (16 + 4 * 32 = 144 bytes). The values follow path by path.
    std::vector<float> words(40 + 4 * kDataGraphPathValues, 0.0f);
    const int32_t header[2] = {4, kDataGraphPathValues};
    std::memcpy(words.data(), header, sizeof header);
    const char* names[] = {"Input", "Tape", "Feedback", "Output"};
    for (int32_t g = 0; g < 4; ++g) {
        std::snprintf(reinterpret_cast<char*>(words.data()) + 16 + 32 * g, 32, "%s", names[g]);
        // The level lies 0.07 above its path's centre, and the curve swings by at most 0.06, so
        // line and curve do not touch. The second level, 0.63, also stays below the first path's
        // lowest possible value, 0.72.
        words[static_cast<size_t>(36 + g)] = 0.85f - 0.22f * static_cast<float>(g);
        for (int32_t i = 0; i < kDataGraphPathValues; ++i) {
            const float t = static_cast<float>(i) / kDataGraphPathValues;
            words[static_cast<size_t>(40 + g * kDataGraphPathValues + i)] =
                0.78f - 0.22f * static_cast<float>(g) +
                0.06f * std::sin(t * 25.0f + static_cast<float>(g)) * std::sin(t * 3.0f);
        }
    }
    return words;
}

std::vector<uint8_t> dataGraphGoldenScope(int32_t frame) {
    std::vector<uint8_t> bytes(512);
    // The wave swings around 128 by at most 100, so the values stay between 28 and 228 and fit a
    // byte. The next frame is shifted by 0.7 / 0.05 = 14 samples, which keeps successive traces
    // apart.
    for (int32_t i = 0; i < 512; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(
            128 + 100 * std::sin(static_cast<float>(i) * 0.05f + static_cast<float>(frame) * 0.7f) *
                      std::exp(-static_cast<float>(i) / 300.0f));
    return bytes;
}

std::vector<float> dataGraphGoldenCloud() {
    std::vector<float> words;
    // A spiral of 400 points with a radius from 20 to about 92, flattened to 0.8 in height. Two
    // floats a point make the 3200 bytes declared for "Cloud".
    for (int32_t i = 0; i < 400; ++i) {
        const float a = static_cast<float>(i) * 0.31f;
        const float r = 20 + 0.18f * static_cast<float>(i);
        words.push_back(r * std::cos(a));
        words.push_back(r * std::sin(a) * 0.8f);
    }
    return words;
}

// One cell: a graph at (6, 6), 128 x 128, rendered by `render` after a first paint at `scale`.
PngImage dataGraphCellImage(int32_t scale, const std::vector<GraphRig::Declared>& declared,
                            const std::function<void(GraphRig&, AM_View_DataGraph*)>& render) {
    AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
    // Declared before the rig, so the colours are destroyed after the graph that points to them.
    DataGraphInks inks;
    GraphRig rig("DataGraph", declared, {6, 6, 128, 128});
    auto* graph = rig.as<AM_View_DataGraph>();
    inks.dress(graph);
    AM_AGG_Context context(scale * kDataGraphCell, scale * kDataGraphCell);
    context.setScale(static_cast<float>(scale), 0, 0);
    // The first paint tells the graph the scale, and renderGraph() then makes its image in device
    // pixels. Without it the scale 2 sheet would not test a picture rendered at that size.
    graph->draw(&context);
    render(rig, graph);
    // Removes the first paint, so translucent parts of the second do not mix with it.
    context.clear();
    graph->draw(&context);
    PngImage image = toPng(context);
    // Takes the colours off the graph while both still exist.
    for (int32_t i = 0; i < 8; ++i)
        graph->setColour(nullptr, i);
    return image;
}

void expectDataGraphGolden(int32_t scale, const char* golden) {
    // Eight cells: the spectrum, four path modes, the cloud and two oscilloscopes. The running
    // index sets each cell's place, so a new one in the middle would move all those after it.
    PngImage sheet = makeImageSheet(4, 2, scale * kDataGraphCell, scale * kDataGraphCell);
    int32_t cell = 0;
    // The style is static and shared by all graphs, so it is set here instead of relying on what
    // an earlier test left.
    AM_View_DataGraph::setStyle(AM_GraphStyles::kFast);
    pasteIntoSheet(sheet,
                   dataGraphCellImage(scale, {{"Spec", 4, 0, 8200, "Plain Spectrum"}},
                                      [](GraphRig& rig, AM_View_DataGraph* graph) {
                                          const auto words = dataGraphGoldenSpectrum();
                                          rig.write("Spec", words.data(), words.size() * 4);
                                          graph->renderGraph(true);
                                      }),
                   cell++);
    for (int32_t mode = 0; mode < 4; ++mode) {
        // The 160 header bytes plus four paths of 240 four-byte values: 160 + 3840 = 4000, the
        // same size as the written words.
        const float bytes = 160 + 16.0f * kDataGraphPathValues;
        pasteIntoSheet(sheet,
                       dataGraphCellImage(scale,
                                          {{"Paths", 0x104, 0, bytes, "DataGraph Value"},
                                           {"On", 3, 0, 1, "Meter Value (On)"},
                                           {"Off", 3, 0, 1, "Meter Value (Off)"}},
                                          [mode](GraphRig& rig, AM_View_DataGraph* graph) {
                                              graph->setProperty("PolygonLine", 0,
                                                                 std::to_string(mode).c_str());
                                              const auto words = dataGraphGoldenPaths();
                                              rig.write("Paths", words.data(), words.size() * 4);
                                              // "On" has to lie above "Off" for the play range to
                                              // be drawn; with the two swapped it would be empty.
                                              rig.meter("On", 0.7f);
                                              rig.meter("Off", 0.3f);
                                              rig.tick(3);
                                              graph->renderGraph(true);
                                          }),
                       cell++);
    }
    pasteIntoSheet(sheet,
                   dataGraphCellImage(scale, {{"Cloud", 0x704, 0, 3200, "Points"}},
                                      [](GraphRig& rig, AM_View_DataGraph* graph) {
                                          const auto words = dataGraphGoldenCloud();
                                          rig.write("Cloud", words.data(), words.size() * 4);
                                          graph->renderGraph(true);
                                      }),
                   cell++);
    pasteIntoSheet(sheet,
                   dataGraphCellImage(scale, {{"Scope", 0x104, 0, 512, "Oscilloscope"}},
                                      [](GraphRig& rig, AM_View_DataGraph* graph) {
                                          AM_View_DataGraph::setStyle(AM_GraphStyles::kGlow);
                                          // No clearing between the frames: glow keeps part of the
                                          // earlier picture, so the result depends on all three
                                          // and on their order.
                                          for (int32_t frame = 0; frame < 3; ++frame) {
                                              const auto bytes = dataGraphGoldenScope(frame);
                                              rig.write("Scope", bytes.data(), bytes.size());
                                              graph->renderGraph(true);
                                          }
                                          // Back to the shared style before the next cell. The
                                          // trails are already in the graph's image, so its last
                                          // draw still shows them.
                                          AM_View_DataGraph::setStyle(AM_GraphStyles::kFast);
                                      }),
                   cell++);
    pasteIntoSheet(sheet,
                   dataGraphCellImage(scale, {{"Scope", 0x104, 0, 512, "Oscilloscope"}},
                                      [](GraphRig& rig, AM_View_DataGraph* graph) {
                                          const auto bytes = dataGraphGoldenScope(0);
                                          rig.write("Scope", bytes.data(), bytes.size());
                                          graph->renderGraph(true);
                                          graph->setProperty("hexagonClip", 0, "12");
                                          // No renderGraph() follows, so the edit-mode look has to
                                          // appear through the final draw alone.
                                          graph->setEditMode(true, false);
                                      }),
                   cell++);
    expectMatchesGoldenImage(golden, sheet);
}

} // namespace

// The sheets measure 560 x 280 and 1120 x 560 pixels. Scale 2 has its own reference because it is
// rendered anew, not enlarged from scale 1.
TEST(DataGraphPaint, EveryGraphTypeMatchesItsReferenceImagesAtScalesOneAndTwo) {
    expectDataGraphGolden(1, "DataGraphs.png");
    expectDataGraphGolden(2, "DataGraphsScale2.png");
}
