#pragma once

#include <array>

// One preset record of the delay's tape colour: 39 fields C0 ... C38 (filter frequencies, resonances,
// levels, noise amounts, curve points) that the process function reads. The seven frequency fields C11,
// C13, C16, C20, C21, C26, C30 hold fastLog2 of the frequency in Hz and the two time fields C1 and C2
// fastLog2 of (time in ms * 1000), so that blending two records moves them geometrically; all other
// fields hold their value as it is.
struct Wendelgram_Color {
    static constexpr int kFields = 39;

    std::array<float, kFields> c;
};

// The five records, "Colour" 1 to 5.
using Wendelgram_ColorTable = std::array<Wendelgram_Color, 5>;

// Fills the five records with their fixed values in their stored forms. [any thread] Run once per delay
// object right after it is built.
void setupColorTable(Wendelgram_ColorTable& table);

// The record at x = colour position * 4, in 0 ... 4: x = 0 gives record 1 unchanged (as does anything
// below 0 or NaN), x >= 4 record 5; otherwise every field is record[i] + (record[i + 1] - record[i]) * f
// with i = trunc(x), f = x - i. [audio thread] No allocation.
void colorAtPosition(const Wendelgram_ColorTable& table, float x, Wendelgram_Color& out);

// One block's move of a slew-limited colour control, the colour position (target (Colour - 1) / 4) or the
// saturation (target Sat / 100), for a block lasting `seconds`: by (target - current) * 10 * seconds, at
// most `seconds` either way. A jump of the colour position from 0 to 1 so takes a little over one second.
// [audio thread]
float slewColorControl(float current, float target, float seconds);
