/*
 * Turns a constant table of five colour presets, written in readable units, into the records the
 * delay blends while it runs. setupColorTable converts the values into their stored forms and has
 * to run before colorAtPosition, which reads nothing but those records and mixes two neighbours
 * field by field. Both walk the same constant table, so a field is converted and blended by virtue
 * of having a row there. slewColorControl keeps no state: the caller holds the control's current
 * value and passes it in for each block.
 */
#include "product/Wendelgram_Color.h"

#include "AudioModulesFrame/dsp/AM_math.h"

namespace {

// With the logarithmic forms, halfway between 3000 Hz and 1800 Hz comes out near 2324 Hz, the
// geometric mean, and not at 2400 Hz.
enum class StoredAs { Plain, Log2Hz, Log2Microseconds };

struct FieldValues {
    // A pointer to member lets one loop reach any field, so the order of the rows does not affect
    // the result.
    float Wendelgram_Color::*field;
    StoredAs storedAs;
    float colour[5];
};

// Every field once, in the record's order, with its values for the five colours as a user reads them.
constexpr FieldValues kColorTable[Wendelgram_Color::kFields] = {
    {&Wendelgram_Color::companderDepth, StoredAs::Plain, {200, 200, 200, 200, 200}},
    {&Wendelgram_Color::companderAttack, StoredAs::Log2Microseconds, {100, 100, 50, 50, 50}},
    {&Wendelgram_Color::companderRelease, StoredAs::Log2Microseconds, {100, 250, 50, 50, 150}},
    {&Wendelgram_Color::followerSkew, StoredAs::Plain, {0, 0, 0, 10, -20}},
    {&Wendelgram_Color::recordCompanderThreshold, StoredAs::Plain, {-70, -60, 0, -35, -75}},
    {&Wendelgram_Color::playbackCompanderThreshold, StoredAs::Plain, {-70, -55, 0, -35, -75}},
    {&Wendelgram_Color::playbackCompanderKnee, StoredAs::Plain, {32, 40, 120, 50, 100}},
    {&Wendelgram_Color::regenerationBoost1ms, StoredAs::Plain, {7, 1, 5, 5, 5}},
    {&Wendelgram_Color::regenerationBoost10ms, StoredAs::Plain, {10, 5, 5, 7, 7}},
    {&Wendelgram_Color::regenerationBoost100ms, StoredAs::Plain, {15, 5, 5, 15, 20}},
    {&Wendelgram_Color::regenerationBoost1s, StoredAs::Plain, {25, 25, 25, 25, 35}},
    {&Wendelgram_Color::recordHighpassCutoff, StoredAs::Log2Hz, {10, 10, 10, 10, 10}},
    {&Wendelgram_Color::recordHighpassResonance, StoredAs::Plain, {25, -300, 15, 30, 15}},
    {&Wendelgram_Color::playbackLowpassCutoff, StoredAs::Log2Hz, {4500, 20000, 2200, 7500, 4000}},
    {&Wendelgram_Color::speedTracking, StoredAs::Plain, {0, 0, 100, 0, 0}},
    {&Wendelgram_Color::playbackLowpassResonance, StoredAs::Plain, {44, -100, 55, 36, 30}},
    {&Wendelgram_Color::recordLowpassCutoff, StoredAs::Log2Hz, {5000, 10000, 10000, 7500, 5400}},
    {&Wendelgram_Color::recordLowpassResonance, StoredAs::Plain, {55, 20, 0, 47, 42}},
    {&Wendelgram_Color::highShelfGain, StoredAs::Plain, {-0.5f, -0.0f, 0, -1, -4}},
    {&Wendelgram_Color::highShelfQ, StoredAs::Plain, {5, 25, 5, 5, 20}},
    {&Wendelgram_Color::highShelfFrequency, StoredAs::Log2Hz, {250, 3200, 4000, 2000, 3200}},
    {&Wendelgram_Color::lowShelfFrequency, StoredAs::Log2Hz, {1000, 1000, 1000, 1000, 2800}},
    {&Wendelgram_Color::lowShelfQ, StoredAs::Plain, {20, 10, 10, 30, 20}},
    {&Wendelgram_Color::lowShelfGain, StoredAs::Plain, {2, -1, 0, -2, 5}},
    {&Wendelgram_Color::noiseAtFullSaturation, StoredAs::Plain, {-55, -55, -70, -55, -45}},
    {&Wendelgram_Color::noiseAtZeroSaturation, StoredAs::Plain, {-100, -100, -100, -80, -80}},
    {&Wendelgram_Color::hissCutoff, StoredAs::Log2Hz, {1000, 3000, 1800, 3000, 1800}},
    {&Wendelgram_Color::hissResonance, StoredAs::Plain, {-100, -100, 70, -200, -100}},
    {&Wendelgram_Color::signalNoiseShare, StoredAs::Plain, {0, 20, 0, 5, 0}},
    {&Wendelgram_Color::flutterAmount, StoredAs::Plain, {5, 30, 0, 5, 13}},
    {&Wendelgram_Color::flutterCutoff, StoredAs::Log2Hz, {20, 45, 50, 10, 5}},
    {&Wendelgram_Color::playbackLevelOffset, StoredAs::Plain, {12, -6, 0, 12, 6}},
    {&Wendelgram_Color::recordLevelOffset, StoredAs::Plain, {6, 18, 0, 12, -6}},
    {&Wendelgram_Color::playbackSaturatorBlend, StoredAs::Plain, {50, 10, 100, 100, 100}},
    {&Wendelgram_Color::recordSaturatorBlend, StoredAs::Plain, {50, 100, 0, 20, 5}},
    {&Wendelgram_Color::saturatorOffset, StoredAs::Plain, {0.01f, 0.1f, 0, 0, 0.15f}},
    {&Wendelgram_Color::drive, StoredAs::Plain, {3, 10, 9, -10, 20}},
    {&Wendelgram_Color::driveShare, StoredAs::Plain, {0, 100, 75, 100, 75}},
    {&Wendelgram_Color::newInputFiltered, StoredAs::Plain, {100, 100, 0, 100, 100}},
};

// The table has exactly kFields rows, so a field listed twice would leave another one without a
// row.
constexpr bool everyFieldOnce() {
    for (int a = 0; a < Wendelgram_Color::kFields; ++a) {
        for (int b = a + 1; b < Wendelgram_Color::kFields; ++b)
            if (kColorTable[a].field == kColorTable[b].field) return false;
    }
    return true;
}
static_assert(everyFieldOnce(), "the colour table lists every field once");
// All members are floats, so the size counts them: a 40th would make 160 bytes against 156 and
// stop the build.
static_assert(sizeof(Wendelgram_Color) == Wendelgram_Color::kFields * sizeof(float),
              "the colour table covers every field of the record");

float storedValue(StoredAs storedAs, float value) {
    switch (storedAs) {
    case StoredAs::Log2Hz:
        // Rows stored as logarithms need values above 0; plain rows may be zero or negative.
        return AM_math::fastLog2(value);
    case StoredAs::Log2Microseconds:
        // 100 ms becomes log2 of 100000, about 16.6.
        return AM_math::fastLog2(value * 1000.0f);
    case StoredAs::Plain:
        break;
    }
    return value;
}

} // namespace

void setupColorTable(Wendelgram_ColorTable& table) {
    for (const FieldValues& entry : kColorTable) {
        for (int record = 0; record < static_cast<int>(table.size()); ++record)
            table[record].*entry.field = storedValue(entry.storedAs, entry.colour[record]);
    }
}

void colorAtPosition(const Wendelgram_ColorTable& table, float x, Wendelgram_Color& out) {
    // Written as a negation so that NaN also ends here; converting NaN to int below would be
    // undefined.
    if (!(x > 0.0f)) {
        out = table.front();
        return;
    }
    // From here on i is at most 3, which keeps table[i + 1] inside the five records.
    if (x >= 4.0f) {
        out = table.back();
        return;
    }
    // x = 2.25 gives i = 2 and f = 0.25: playbackLevelOffset goes a quarter of the way from 0 to
    // 12, to 3 dB.
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    const Wendelgram_Color& lower = table[i];
    const Wendelgram_Color& upper = table[i + 1];
    for (const FieldValues& entry : kColorTable)
        out.*entry.field = lower.*entry.field + (upper.*entry.field - lower.*entry.field) * f;
}

float slewColorControl(float current, float target, float seconds) {
    // For a 0.01 s block, a distance of 1 asks for 0.1 and is held to 0.01, while a distance of
    // 0.05 moves by 0.005. The limit thus rules beyond a distance of 0.1, and nearer the target
    // the steps shrink with the distance. Blocks of up to 0.1 s cannot overshoot, since 10 *
    // seconds is then at most 1.
    return current + AM_math::clamp((target - current) * 10.0f * seconds, -seconds, seconds);
}
