#include "AudioModulesFrame/core/AM_Plot.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace {

int32_t wordAt(const void* block, std::size_t offset) {
    int32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(block) + offset, sizeof word);
    return word;
}

float floatAt(const void* block, std::size_t offset) {
    float value;
    std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, sizeof value);
    return value;
}

} // namespace

// A reader that knows only the byte layout finds every field where the graph controls look for it.
TEST(Plot, MultiGraphBytesAsTheGraphControlsReadThem) {
    auto block = std::make_unique<Plot::StaticMultiGraph<1, 512>>();
    Plot::StaticGraph<512>& graph = block->graphs[0];
    graph.numPoints = 3;
    graph.enabled = 1;
    graph.colourIndex = 1;
    graph.drawStyle = 2;
    graph.points[0] = {0.25f, 0.5f};
    graph.points[511] = {1.0f, 0.75f};

    const auto* bytes = reinterpret_cast<const uint8_t*>(block.get());
    ASSERT_EQ(sizeof *block, 4176u);
    EXPECT_EQ(wordAt(bytes, 0), 1);    // graph count
    EXPECT_EQ(wordAt(bytes, 4), 52);   // offset of the first graph
    EXPECT_EQ(wordAt(bytes, 8), 4124); // size of one graph
    for (std::size_t offset = 12; offset < 48; ++offset)
        EXPECT_EQ(bytes[offset], 0) << offset; // cleared axes, flags, padding included
    EXPECT_EQ(wordAt(bytes, 48), block->version);

    const uint8_t* first = bytes + wordAt(bytes, 4);
    EXPECT_EQ(wordAt(first, 0), 28);  // offset of the points
    EXPECT_EQ(wordAt(first, 4), 512); // capacity
    EXPECT_EQ(wordAt(first, 8), 3);   // point count
    EXPECT_EQ(first[12], 1);          // enabled
    EXPECT_EQ(first[13] | first[14] | first[15], 0);
    EXPECT_EQ(wordAt(first, 16), 1); // colour index
    EXPECT_EQ(wordAt(first, 20), 2); // draw style
    const std::size_t points = static_cast<std::size_t>(wordAt(first, 0));
    EXPECT_EQ(floatAt(first, points), 0.25f);
    EXPECT_EQ(floatAt(first, points + 4), 0.5f);
    EXPECT_EQ(floatAt(first, points + 511 * 8), 1.0f);
    EXPECT_EQ(floatAt(first, points + 511 * 8 + 4), 0.75f);
    EXPECT_EQ(points + 512 * 8, static_cast<std::size_t>(wordAt(bytes, 8)));
}

TEST(Plot, LayoutScalesWithTheTemplateArguments) {
    EXPECT_EQ(sizeof(Plot::StaticGraph<16>), 28u + 16 * 8);
    Plot::StaticMultiGraph<2, 16> pair;
    EXPECT_EQ(pair.numGraphs, 2);
    EXPECT_EQ(pair.graphSize, static_cast<int32_t>(sizeof(Plot::StaticGraph<16>)));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&pair.graphs[1]) - reinterpret_cast<uint8_t*>(&pair),
              52 + pair.graphSize);
    EXPECT_EQ(pair.graphs[1].capacity, 16);
}
