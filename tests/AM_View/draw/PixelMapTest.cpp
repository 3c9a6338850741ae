/*
 * Checks PixelMap as a bitmap held in memory: the row length, the header and palette laid out
 * before the pixels, the sizes it refuses, and the rectangles that draw() passes on. The header
 * and palette are read back as raw bytes, so their layout is tested and not just the accessors.
 * RecordingSink keeps the rectangles of the latest draw and a running count of calls, while
 * LogCapture must exist before the call whose log line is wanted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AM_View/draw/PixelMap.h"
#include "support/LogCapture.h"
#include "support/RecordingSink.h"

namespace {

// Builds the value byte by byte, so neither host byte order nor alignment matters. Widening comes
// before the shift because a byte of 128 or more shifted by 24 would not fit an int.
uint32_t readLittleEndian(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

} // namespace

TEST(PixelMap, RowLengthsTable) {
    struct Case {
        int32_t width;
        uint32_t bits;
        uint32_t row;
    };
    // Rows are rounded up to whole bytes and then to a multiple of 4: 33 pixels at 1 bit need 5
    // bytes and take 8, 3 at 48 bits need 18 and take 20. A depth that isn't supported, such as
    // 12, gives 0.
    for (const Case& c : {Case{3, 24, 12}, Case{5, 8, 8}, Case{33, 1, 8}, Case{3, 4, 4}, Case{9, 4, 8},
                          Case{3, 16, 8}, Case{7, 32, 28}, Case{3, 48, 20}, Case{3, 64, 24}, Case{3, 12, 0}})
        EXPECT_EQ(PixelMap::rowLength(c.width, c.bits), c.row) << c.width << " at " << c.bits;
}

TEST(PixelMap, AnEmptySizeGivesOneClearedPixelAndATopDownHeader) {
    PixelMap map;
    ASSERT_TRUE(map.create(0, 0, 32, 0));
    EXPECT_EQ(map.getWidth(), 1);
    EXPECT_EQ(map.getHeight(), 1);
    EXPECT_EQ(readLittleEndian(map.getPixels()), 0u);
    const uint8_t* header = map.getInfo();
    EXPECT_EQ(readLittleEndian(header), 40u);
    EXPECT_EQ(static_cast<int32_t>(readLittleEndian(header + 8)), -1) << "negative height: rows top-down";
    EXPECT_EQ(header[14], 32);
    // 40 bytes of header and 4 for the single pixel.
    EXPECT_EQ(map.getFullSize(), 44u) << "no palette at 32 bits";
}

TEST(PixelMap, AnEightBitMapCarriesAGreyRamp) {
    PixelMap map;
    ASSERT_TRUE(map.create(5, 2, 8, 300)); // 300: the image is left as it is
    EXPECT_EQ(map.getStride(), 8);
    // 256 palette entries of 4 bytes, then two rows of 8 bytes.
    EXPECT_EQ(map.getFullSize(), 40u + 1024u + 16u);
    const uint8_t* palette = map.getInfo() + 40;
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(palette[4 * 128 + 1], 128);
    EXPECT_EQ(palette[4 * 255 + 2], 255);
    EXPECT_EQ(palette[4 * 255 + 3], 0);
}

TEST(PixelMap, HostileSizesAreRefusedWithALogLine) {
    LogCapture log;
    PixelMap map;
    // One pair for each reason: a negative width, a negative height, a side too long though the
    // pixels need only 4,000,000 bytes, and a total of 1 GiB.
    for (auto [w, h] : {std::pair{-1, 4}, std::pair{4, -1}, std::pair{100000, 10}, std::pair{16384, 16384}})
        EXPECT_FALSE(map.create(w, h, 32, 0)) << w << " x " << h;
    EXPECT_FALSE(map.create(4, 4, 13, 0));
    EXPECT_TRUE(map.isEmpty());
    EXPECT_TRUE(log.contains("refused"));
    // A context drawing into the pixels it had keeps them when a larger size is refused.
    ASSERT_TRUE(map.create(10, 8, 32, 0));
    // The size has to be checked before the old pixels are released, or the map would be left
    // without any.
    EXPECT_FALSE(map.create(16384, 16384, 32, 0));
    EXPECT_EQ(map.getWidth(), 10);
    EXPECT_NE(map.getPixels(), nullptr);
}

TEST(PixelMap, DrawHandsTheSinkTopDownRowsAndCopiesUnstretchedWhenWidthsAgree) {
    PixelMap map;
    ASSERT_TRUE(map.create(10, 8, 32, 0));
    RecordingSink sink;
    // Bitmap rows 0..3 counted from the bottom are rows 4..7 counted from the top.
    const AM_IntRect bitmap{2, 0, 6, 4};
    const AM_IntRect device{20, 30, 24, 40};
    map.draw(&sink, &device, &bitmap);
    // Rows flip against the height of 8: top = 8 - 4 and bottom = 8 - 0.
    EXPECT_EQ(sink.source, (AM_IntRect{2, 4, 6, 8}));
    // Both widths are 4, so the 10 device rows are cut to the 4 the bitmap has: 30 + 4 = 34.
    EXPECT_EQ(sink.device, (AM_IntRect{20, 30, 24, 34})) << "equal widths: no stretch, rows both have";
    map.draw(&sink, nullptr, nullptr);
    EXPECT_EQ(sink.source, (AM_IntRect{0, 0, 10, 8}));
    EXPECT_EQ(sink.device, (AM_IntRect{0, 0, 10, 8}));
    const AM_IntRect outside{0, 0, 11, 4};
    LogCapture log;
    map.draw(&sink, nullptr, &outside);
    // Column 11 lies past the width of 10, so nothing reaches the sink and the count stays at the
    // two earlier draws.
    EXPECT_EQ(sink.calls, 2);
}
