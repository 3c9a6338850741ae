#include "product/Wendelgram_Color.h"

#include "AudioModulesFrame/AM_math.h"

namespace {

enum class StoredAs { Plain, Log2Hz, Log2Microseconds };

struct FieldValues {
    int field;
    StoredAs storedAs;
    float colour[5];
};

// The roles of the fields are those of the delay's process function.
constexpr FieldValues kColorTable[Wendelgram_Color::kFields] = {
    {0, StoredAs::Plain, {200, 200, 200, 200, 200}},          // compander depth
    {1, StoredAs::Log2Microseconds, {100, 100, 50, 50, 50}},  // compander attack (ms)
    {2, StoredAs::Log2Microseconds, {100, 250, 50, 50, 150}}, // compander release (ms)
    {3, StoredAs::Plain, {0, 0, 0, 10, -20}},                 // follower time skew
    {4, StoredAs::Plain, {-70, -60, 0, -35, -75}},            // record compander threshold (dB)
    {5, StoredAs::Plain, {-70, -55, 0, -35, -75}},            // playback compander threshold (dB)
    {6, StoredAs::Plain, {32, 40, 120, 50, 100}},             // playback compander knee (dB)
    {7, StoredAs::Plain, {7, 1, 5, 5, 5}},                    // regeneration boost (%) at 1 ms
    {8, StoredAs::Plain, {10, 5, 5, 7, 7}},                   // regeneration boost (%) at 10 ms
    {9, StoredAs::Plain, {15, 5, 5, 15, 20}},                 // regeneration boost (%) at 100 ms
    {10, StoredAs::Plain, {25, 25, 25, 25, 35}},              // regeneration boost (%) at 1 s
    {11, StoredAs::Log2Hz, {10, 10, 10, 10, 10}},             // record high-pass cutoff
    {12, StoredAs::Plain, {25, -300, 15, 30, 15}},            // record high-pass resonance (%)
    {13, StoredAs::Log2Hz, {4500, 20000, 2200, 7500, 4000}},  // playback low-pass cutoff
    {14, StoredAs::Plain, {0, 0, 100, 0, 0}},                 // speed tracking (%)
    {15, StoredAs::Plain, {44, -100, 55, 36, 30}},            // playback low-pass resonance (%)
    {16, StoredAs::Log2Hz, {5000, 10000, 10000, 7500, 5400}}, // record low-pass cutoff
    {17, StoredAs::Plain, {55, 20, 0, 47, 42}},               // record low-pass resonance (%)
    {18, StoredAs::Plain, {-0.5f, -0.0f, 0, -1, -4}},         // high-shelf gain (dB)
    {19, StoredAs::Plain, {5, 25, 5, 5, 20}},                 // high-shelf Q (%)
    {20, StoredAs::Log2Hz, {250, 3200, 4000, 2000, 3200}},    // high-shelf frequency
    {21, StoredAs::Log2Hz, {1000, 1000, 1000, 1000, 2800}},   // low-shelf frequency
    {22, StoredAs::Plain, {20, 10, 10, 30, 20}},              // low-shelf Q (%)
    {23, StoredAs::Plain, {2, -1, 0, -2, 5}},                 // low-shelf gain (dB)
    {24, StoredAs::Plain, {-55, -55, -70, -55, -45}},         // noise level at full saturation (dB)
    {25, StoredAs::Plain, {-100, -100, -100, -80, -80}},      // noise level at zero saturation (dB)
    {26, StoredAs::Log2Hz, {1000, 3000, 1800, 3000, 1800}},   // hiss filter cutoff
    {27, StoredAs::Plain, {-100, -100, 70, -200, -100}},      // hiss filter resonance (%)
    {28, StoredAs::Plain, {0, 20, 0, 5, 0}},                  // signal-dependent noise share (%)
    {29, StoredAs::Plain, {5, 30, 0, 5, 13}},                 // flutter amount (%)
    {30, StoredAs::Log2Hz, {20, 45, 50, 10, 5}},              // flutter filter cutoff
    {31, StoredAs::Plain, {12, -6, 0, 12, 6}},                // playback saturator level offset (dB)
    {32, StoredAs::Plain, {6, 18, 0, 12, -6}},                // record level offset (dB)
    {33, StoredAs::Plain, {50, 10, 100, 100, 100}},           // playback saturator blend (%)
    {34, StoredAs::Plain, {50, 100, 0, 20, 5}},               // record saturator blend (%)
    {35, StoredAs::Plain, {0.01f, 0.1f, 0, 0, 0.15f}},        // saturator offset (bias)
    {36, StoredAs::Plain, {3, 10, 9, -10, 20}},               // drive (dB)
    {37, StoredAs::Plain, {0, 100, 75, 100, 75}},             // drive share in noise and level (%)
    {38, StoredAs::Plain, {100, 100, 0, 100, 100}},           // new input through the low-pass (%)
};

constexpr bool everyFieldOnceInOrder() {
    for (int k = 0; k < Wendelgram_Color::kFields; ++k) {
        if (kColorTable[k].field != k) return false;
    }
    return true;
}
static_assert(everyFieldOnceInOrder(), "the colour table lists every field once, in order");

float storedValue(StoredAs storedAs, float value) {
    switch (storedAs) {
    case StoredAs::Log2Hz:
        return AM_math::fastLog2(value);
    case StoredAs::Log2Microseconds:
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
            table[record].c[entry.field] = storedValue(entry.storedAs, entry.colour[record]);
    }
}

void colorAtPosition(const Wendelgram_ColorTable& table, float x, Wendelgram_Color& out) {
    if (!(x > 0.0f)) {
        out = table.front();
        return;
    }
    if (x >= 4.0f) {
        out = table.back();
        return;
    }
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    const Wendelgram_Color& lower = table[i];
    const Wendelgram_Color& upper = table[i + 1];
    for (int k = 0; k < Wendelgram_Color::kFields; ++k)
        out.c[k] = lower.c[k] + (upper.c[k] - lower.c[k]) * f;
}

float slewColorControl(float current, float target, float seconds) {
    return current + AM_math::clamp((target - current) * 10.0f * seconds, -seconds, seconds);
}
