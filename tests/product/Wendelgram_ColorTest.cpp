#include "product/Wendelgram_Color.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

Wendelgram_ColorTable table() {
    Wendelgram_ColorTable records;
    setupColorTable(records);
    return records;
}

// x for a "Colour" value: 4 times the colour position (Colour - 1) / 4.
float positionOf(float colour) {
    return 4.0f * ((colour - 1.0f) / 4.0f);
}

} // namespace

TEST(Color, RecordsHoldTheirValuesInTheirStoredForms) {
    const Wendelgram_ColorTable records = table();
    // Frequencies in Hz, times as ms * 1000, each through the fast logarithm (within 0.0097 of log2).
    EXPECT_NEAR(records[1].c[13], std::log2(20000.0), 0.0098);
    EXPECT_NEAR(records[2].c[13], std::log2(2200.0), 0.0098);
    EXPECT_NEAR(records[0].c[1], std::log2(100.0 * 1000), 0.0098);
    EXPECT_NEAR(records[4].c[30], std::log2(5.0), 0.0098);
    EXPECT_NEAR(records[1].c[11], std::log2(10.0), 0.0098);
    EXPECT_EQ(records[1].c[12], -300.0f);
    EXPECT_EQ(records[3].c[27], -200.0f);
    EXPECT_EQ(records[4].c[35], 0.15f);
    EXPECT_EQ(records[1].c[18], 0.0f); // a negative zero, which behaves as 0
    EXPECT_TRUE(std::signbit(records[1].c[18]));
    EXPECT_EQ(records[2].c[29], 0.0f); // record 3: no flutter, no record saturation, input bypasses filter A
    EXPECT_EQ(records[2].c[34], 0.0f);
    EXPECT_EQ(records[2].c[38], 0.0f);
}

TEST(Color, WholeValuesGiveTheirRecordsUnchanged) {
    const Wendelgram_ColorTable records = table();
    for (int colour = 1; colour <= 5; ++colour) {
        Wendelgram_Color out;
        colorAtPosition(records, positionOf(static_cast<float>(colour)), out);
        for (int k = 0; k < Wendelgram_Color::kFields; ++k)
            ASSERT_EQ(out.c[k], records[colour - 1].c[k]) << colour << " C" << k;
    }
    Wendelgram_Color out;
    for (float x : {-1.0f, std::nanf("")}) {
        colorAtPosition(records, x, out);
        EXPECT_EQ(out.c, records[0].c) << x;
    }
    colorAtPosition(records, 7.0f, out);
    EXPECT_EQ(out.c, records[4].c);
}

TEST(Color, HalfwayBlendsPlainFieldsArithmeticallyAndFrequenciesGeometrically) {
    const Wendelgram_ColorTable records = table();
    Wendelgram_Color out;
    colorAtPosition(records, positionOf(2.5f), out);
    const Wendelgram_Color& two = records[1];
    const Wendelgram_Color& three = records[2];
    for (int k = 0; k < Wendelgram_Color::kFields; ++k) {
        EXPECT_GE(out.c[k], std::min(two.c[k], three.c[k])) << "C" << k;
        EXPECT_LE(out.c[k], std::max(two.c[k], three.c[k])) << "C" << k;
        EXPECT_FLOAT_EQ(out.c[k], (two.c[k] + three.c[k]) / 2) << "C" << k;
    }
    // Frequencies and times land on the geometric mean of their neighbours (within the fast logarithm's
    // error): the playback low-pass halfway between 20000 Hz and 2200 Hz is about 6633 Hz.
    struct Geometric {
        int field;
        double two, three;
    };
    for (const Geometric& g : {Geometric{13, 20000, 2200}, Geometric{20, 3200, 4000},
                               Geometric{2, 250000, 50000}, Geometric{30, 45, 50}}) {
        const double mean = std::sqrt(g.two * g.three);
        EXPECT_NEAR(std::exp2(out.c[g.field]), mean, mean * 0.0068) << "C" << g.field;
    }
    EXPECT_NEAR(std::exp2(out.c[13]), 6633.0, 6633 * 0.0068);
    EXPECT_FLOAT_EQ(out.c[4], -30.0f); // a plain field: the arithmetic mean of -60 and 0
}

TEST(Color, ColourPositionSlewTakesALittleOverOneSecondFromOneToFive) {
    const float blockSeconds = 64.0f / 44100.0f;
    float position = 0.0f;
    float seconds = 0.0f;
    float atOneSecond = 0.0f;
    while (seconds < 1.5f) {
        // Rate-limited to one unit per second while far away, then closing in exponentially (0.1 s).
        const float next = slewColorControl(position, 1.0f, blockSeconds);
        ASSERT_LE(next - position, blockSeconds * 1.0001f);
        position = next;
        seconds += blockSeconds;
        if (atOneSecond == 0.0f && seconds >= 1.0f) atOneSecond = position;
    }
    EXPECT_GT(1.0f - atOneSecond, 0.02f); // not there after one second
    EXPECT_LT(1.0f - atOneSecond, 0.05f);
    EXPECT_LT(1.0f - position, 0.001f);                          // but half a second later
    EXPECT_FLOAT_EQ(slewColorControl(0.0f, 1.0f, 0.01f), 0.01f); // far away: the block's length
    EXPECT_FLOAT_EQ(slewColorControl(1.0f, 0.0f, 0.01f), 0.99f);
    EXPECT_FLOAT_EQ(slewColorControl(0.5f, 0.45f, 0.01f), 0.495f); // near: ten times the distance per second
    EXPECT_EQ(slewColorControl(0.5f, 0.5f, 0.01f), 0.5f);
}
