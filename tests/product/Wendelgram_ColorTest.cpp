#include "product/Wendelgram_Color.h"

#include <array>
#include <bit>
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

// The record's fields in their order C0 ... C38.
std::array<float, Wendelgram_Color::kFields> fields(const Wendelgram_Color& record) {
    return std::bit_cast<std::array<float, Wendelgram_Color::kFields>>(record);
}

} // namespace

TEST(Color, RecordsHoldTheirValuesInTheirStoredForms) {
    const Wendelgram_ColorTable records = table();
    // Frequencies in Hz, times as ms * 1000, each through the fast logarithm (within 0.0097 of log2).
    EXPECT_NEAR(records[1].playbackLowpassCutoff, std::log2(20000.0), 0.0098);
    EXPECT_NEAR(records[2].playbackLowpassCutoff, std::log2(2200.0), 0.0098);
    EXPECT_NEAR(records[0].companderAttack, std::log2(100.0 * 1000), 0.0098);
    EXPECT_NEAR(records[4].flutterCutoff, std::log2(5.0), 0.0098);
    EXPECT_NEAR(records[1].recordHighpassCutoff, std::log2(10.0), 0.0098);
    EXPECT_EQ(records[1].recordHighpassResonance, -300.0f);
    EXPECT_EQ(records[3].hissResonance, -200.0f);
    EXPECT_EQ(records[4].saturatorOffset, 0.15f);
    EXPECT_EQ(records[1].highShelfGain, 0.0f); // a negative zero, which behaves as 0
    EXPECT_TRUE(std::signbit(records[1].highShelfGain));
    EXPECT_EQ(records[2].flutterAmount,
              0.0f); // record 3: no flutter, no record saturation, input bypasses filter A
    EXPECT_EQ(records[2].recordSaturatorBlend, 0.0f);
    EXPECT_EQ(records[2].newInputFiltered, 0.0f);
}

TEST(Color, WholeValuesGiveTheirRecordsUnchanged) {
    const Wendelgram_ColorTable records = table();
    for (int colour = 1; colour <= 5; ++colour) {
        Wendelgram_Color out;
        colorAtPosition(records, positionOf(static_cast<float>(colour)), out);
        ASSERT_EQ(fields(out), fields(records[colour - 1])) << colour;
    }
    Wendelgram_Color out;
    for (float x : {-1.0f, std::nanf("")}) {
        colorAtPosition(records, x, out);
        EXPECT_EQ(fields(out), fields(records[0])) << x;
    }
    colorAtPosition(records, 7.0f, out);
    EXPECT_EQ(fields(out), fields(records[4]));
}

TEST(Color, HalfwayBlendsPlainFieldsArithmeticallyAndFrequenciesGeometrically) {
    const Wendelgram_ColorTable records = table();
    Wendelgram_Color out;
    colorAtPosition(records, positionOf(2.5f), out);
    const auto blended = fields(out);
    const auto two = fields(records[1]);
    const auto three = fields(records[2]);
    for (int k = 0; k < Wendelgram_Color::kFields; ++k) {
        EXPECT_GE(blended[k], std::min(two[k], three[k])) << "C" << k;
        EXPECT_LE(blended[k], std::max(two[k], three[k])) << "C" << k;
        EXPECT_FLOAT_EQ(blended[k], (two[k] + three[k]) / 2) << "C" << k;
    }
    // Frequencies and times land on the geometric mean of their neighbours (within the fast logarithm's
    // error): the playback low-pass halfway between 20000 Hz and 2200 Hz is about 6633 Hz.
    struct Geometric {
        float Wendelgram_Color::*field;
        double two, three;
    };
    for (const Geometric& g : {Geometric{&Wendelgram_Color::playbackLowpassCutoff, 20000, 2200},
                               Geometric{&Wendelgram_Color::highShelfFrequency, 3200, 4000},
                               Geometric{&Wendelgram_Color::companderRelease, 250000, 50000},
                               Geometric{&Wendelgram_Color::flutterCutoff, 45, 50}}) {
        const double mean = std::sqrt(g.two * g.three);
        EXPECT_NEAR(std::exp2(out.*g.field), mean, mean * 0.0068) << g.two << " and " << g.three;
    }
    EXPECT_NEAR(std::exp2(out.playbackLowpassCutoff), 6633.0, 6633 * 0.0068);
    EXPECT_FLOAT_EQ(out.recordCompanderThreshold, -30.0f); // a plain field: the arithmetic mean of -60 and 0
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
