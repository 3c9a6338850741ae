#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AM_View/cables/AM_WireGeometry.h"
#include "AM_View/cables/AM_WireTexts.h"
#include "AudioModulesFrame/base/KeyValueStringMap.h"

namespace {

std::string chainsOf(const std::string& text) {
    std::string out;
    for (const AM_WireTexts::Chain& chain : AM_WireTexts::parseSequence(text))
        out += chain.input + "->" + chain.proxy + ";";
    return out;
}

TEST(WireTexts, SequenceTextsReadAsChains) {
    const struct {
        const char* text;
        const char* chains;
    } rows[] = {
        {"a7K>09b:", "a7K->09b;"},
        {"a7K>09b:xyz>a7K:", "a7K->09b;xyz->a7K;"},
        {"a7K>09b", "a7K->09b;"}, // the last token ends at the text's end
        {"", ""},
        {":::>>>", ""},           // empty tokens pair nothing
        {"abc", ""},              // an input without a proxy
        {"a>b>c:", "a->b;a->c;"}, // a second proxy of the same input
        {">b:c>d:", "c->d;"},     // a proxy before any input
    };
    for (const auto& row : rows) {
        EXPECT_EQ(chainsOf(row.text), row.chains) << row.text;
    }
}

TEST(WireTexts, WrittenEntriesAndIdentifiers) {
    EXPECT_EQ(AM_WireTexts::chainEntry("a7K", "09b"), "a7K>09b:");
    // Least significant digit first, from the 62-character alphabet.
    EXPECT_EQ(AM_WireTexts::idOfHash(0), "000");
    EXPECT_EQ(AM_WireTexts::idOfHash(61), "Z00");
    EXPECT_EQ(AM_WireTexts::idOfHash(62), "010");
    EXPECT_EQ(AM_WireTexts::idOfHash(62u * 62u * 62u + 10), "a00");
    // h = h * 37 + c, characters as signed bytes.
    EXPECT_EQ(AM_WireTexts::continueHash(0, "AB"), 65u * 37u + 66u);
    EXPECT_EQ(AM_WireTexts::continueHash(1, "\xff"), 37u - 1u);
    EXPECT_EQ(AM_WireTexts::continueHash(7, nullptr), 7u);

    std::string text;
    EXPECT_TRUE(AM_WireTexts::appendWhole(text, "abc>def:", 9));
    EXPECT_FALSE(AM_WireTexts::appendWhole(text, "g", 9)) << "the zero needs its byte";
    EXPECT_EQ(text, "abc>def:");

    const struct {
        const char* text;
        int32_t number;
    } numbers[] = {{"7", 7}, {"12x", 12}, {"x1", 0}, {"", 0}, {nullptr, 0}, {"99999999999", 999999999}};
    for (const auto& row : numbers)
        EXPECT_EQ(AM_WireTexts::leadingNumber(row.text), row.number);
}

TEST(WireTexts, ColourMapTextForm) {
    KeyValueStringMap colours(AM_WireTexts::kMaxColourEntries);
    colours.set("a7K", "0");
    colours.set("09b", "3");
    EXPECT_EQ(colours.toString(), "09b>3:a7K>0");
}

TEST(WireGeometry, CableShapes) {
    std::vector<vec2> points(AM_WireGeometry::kMaxPoints);
    // On one vertical line: straight, from the upper end down, whichever end is the start.
    int32_t count = AM_WireGeometry::computeWirePath({50, 300}, {50, 20}, points.data());
    ASSERT_GE(count, 2);
    EXPECT_EQ(points[0].y, 20);
    EXPECT_EQ(points[static_cast<std::size_t>(count - 1)].y, 300);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(points[static_cast<std::size_t>(i)].x, 50);

    // Elsewhere: a sag of at most 60 pixels below the lower end.
    for (const vec2 end : {vec2{400, 40}, vec2{900, 100}, vec2{60, 30}}) {
        count = AM_WireGeometry::computeWirePath({20, 20}, end, points.data());
        float lowest = 0;
        for (int32_t i = 0; i < count; ++i)
            lowest = std::max(lowest, points[static_cast<std::size_t>(i)].y);
        EXPECT_GT(lowest, std::max(20.0f, end.y) + 1);
        EXPECT_LE(lowest, std::max(20.0f, end.y) + AM_WireGeometry::kMaxSag);
    }
    // A tenth of the distance, within 16 and 64 points.
    EXPECT_EQ(AM_WireGeometry::pointCountFor(10), 16);
    EXPECT_EQ(AM_WireGeometry::pointCountFor(305), 30);
    EXPECT_EQ(AM_WireGeometry::pointCountFor(5000), 64);
    EXPECT_EQ(AM_WireGeometry::pointCountFor(std::nanf("")), 16);
}

TEST(WireGeometry, VisibleRangeAndRepaintRectangle) {
    std::vector<vec2> line;
    for (int32_t i = 0; i < 40; ++i)
        line.push_back({static_cast<float>(i * 10), 100});
    int32_t first = -1;
    int32_t last = -1;
    ASSERT_TRUE(AM_WireGeometry::visibleSegmentRange({195, 95, 10, 10}, line.data(), 40, first, last));
    // Within 20 pixels of 195..205, plus one point on each side.
    EXPECT_EQ(first, 16);
    EXPECT_EQ(last, 24);
    EXPECT_FALSE(AM_WireGeometry::visibleSegmentRange({0, 200, 10, 10}, line.data(), 40, first, last));
    ASSERT_TRUE(AM_WireGeometry::visibleSegmentRange({-25, 90, 10, 10}, line.data(), 40, first, last));
    EXPECT_EQ(first, 0);

    const AM_Rect r = AM_WireGeometry::pathBounds(line.data(), 40, 8);
    EXPECT_EQ(r.x, -8);
    EXPECT_EQ(r.y, 92);
    EXPECT_EQ(r.width, 390 + 16);
    EXPECT_EQ(r.height, 16);
}

} // namespace
