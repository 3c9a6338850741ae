/*
 * Checks the unpremultiply table, its row starts and the name lists against worked values. The
 * table is a triangle: row j, for alpha j, holds j + 1 entries, so a row's start plus a component
 * gives the straight value. The tests first index the arrays directly and then go through
 * unpremultiply, which has to keep its index inside the row.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "AM_View/graphics/AM_GraphicTables.h"

namespace {

TEST(AM_GraphicTables, RowStartsFollowEachOther) {
    // Row j starts after the 1 + 2 + ... + j entries of the rows before it, so row 255 starts at
    // 255 * 256 / 2 = 32640.
    EXPECT_EQ(kUnpremultiplyRowStart[0], 0);
    EXPECT_EQ(kUnpremultiplyRowStart[1], 1);
    EXPECT_EQ(kUnpremultiplyRowStart[2], 3);
    EXPECT_EQ(kUnpremultiplyRowStart[255], 32640);
    for (int j = 1; j < 255; ++j)
        EXPECT_EQ(kUnpremultiplyRowStart[j + 1], kUnpremultiplyRowStart[j] + j + 1) << j;
}

TEST(AM_GraphicTables, RowsHoldTheStraightValues) {
    struct Row {
        int alpha;
        std::vector<int> entries;
    };
    // Entry k of row alpha is 255 * k / alpha, truncated: in row 4, 63.75 becomes 63 and 191.25
    // becomes 191.
    const Row rows[] = {
        {0, {0}}, {1, {0, 255}}, {2, {0, 127, 255}}, {3, {0, 85, 170, 255}}, {4, {0, 63, 127, 191, 255}}};
    for (const Row& row : rows)
        for (size_t k = 0; k < row.entries.size(); ++k)
            EXPECT_EQ(kUnpremultiplyTable[kUnpremultiplyRowStart[row.alpha] + k], row.entries[k])
                << "alpha " << row.alpha << " k " << k;
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(kUnpremultiplyTable[32640 + k], k) << "row 255 is the identity";
    for (int j = 1; j < 256; ++j)
        EXPECT_EQ(kUnpremultiplyTable[kUnpremultiplyRowStart[j] + j], 255) << "the last entry of row " << j;
}

TEST(AM_GraphicTables, PremultiplyThenUnpremultiplyStaysWithinOneStep) {
    // Premultiplied bytes are made by truncation (AM_Colour::getPremultipliedBGRA); their straight values
    // premultiplied again land within one step of where they started.
    for (int a = 1; a < 256; ++a)
        for (int p = 0; p <= a; ++p) {
            // For p = 1 and a = 2 the table gives 127, and 127 * 2 / 255 truncates to 0, one step
            // below p.
            const int straight = unpremultiply(static_cast<uint8_t>(p), static_cast<uint8_t>(a));
            EXPECT_LE(std::abs(straight * a / 255 - p), 1) << "alpha " << a << " component " << p;
        }
}

TEST(AM_GraphicTables, LookupsNeverLeaveTheirRow) {
    EXPECT_EQ(unpremultiply(200, 0), 0) << "alpha 0 never divides";
    EXPECT_EQ(unpremultiply(255, 1), 255) << "a component above its alpha reads as the alpha";
    EXPECT_EQ(unpremultiply(9, 3), 255);
}

TEST(AM_GraphicTables, NameListsEndWithAnEmptySlot) {
    EXPECT_STREQ(kBlendModeNames[0].text, "selected");
    EXPECT_STREQ(kBlendModeNames[7].text, "colourdodge");
    EXPECT_STREQ(kBlendModeNames[12].text, "erase");
    EXPECT_STREQ(kBlendModeNames[13].text, "");
    EXPECT_STREQ(kImageFilterKindNames[4].text, "b+c");
    EXPECT_STREQ(kImageFilterKindNames[10].text, "");
    EXPECT_STREQ(kImageFilterParameterNames[9].text, "WorleyZoom");
    EXPECT_STREQ(kImageFilterParameterNames[10].text, "");
}

} // namespace
