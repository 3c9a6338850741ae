#pragma once

#include <array>

// One preset record of the delay's tape colour: 39 fields (filter frequencies, resonances, levels, noise
// amounts, curve points) that the process function reads, numbered C0 ... C38 in their fixed order. The
// seven frequency fields hold fastLog2 of the frequency in Hz and the two time fields fastLog2 of (time in
// ms * 1000), so that blending two records moves them geometrically; all other fields hold their value as it
// is. Percent fields hold 0 ... 100 (some reach beyond).
struct Wendelgram_Color {
    static constexpr int kFields = 39;

    float companderDepth;             // C0: compander depth
    float companderAttack;            // C1: compander attack (ms) (stored as fastLog2 of ms * 1000)
    float companderRelease;           // C2: compander release (ms) (stored as fastLog2 of ms * 1000)
    float followerSkew;               // C3: follower time skew
    float recordCompanderThreshold;   // C4: record compander threshold (dB)
    float playbackCompanderThreshold; // C5: playback compander threshold (dB)
    float playbackCompanderKnee;      // C6: playback compander knee (dB)
    float regenerationBoost1ms;       // C7: regeneration boost (%) at 1 ms
    float regenerationBoost10ms;      // C8: regeneration boost (%) at 10 ms
    float regenerationBoost100ms;     // C9: regeneration boost (%) at 100 ms
    float regenerationBoost1s;        // C10: regeneration boost (%) at 1 s
    float recordHighpassCutoff;       // C11: record high-pass cutoff (stored as fastLog2 of Hz)
    float recordHighpassResonance;    // C12: record high-pass resonance (%)
    float playbackLowpassCutoff;      // C13: playback low-pass cutoff (stored as fastLog2 of Hz)
    float speedTracking;              // C14: speed tracking (%)
    float playbackLowpassResonance;   // C15: playback low-pass resonance (%)
    float recordLowpassCutoff;        // C16: record low-pass cutoff (stored as fastLog2 of Hz)
    float recordLowpassResonance;     // C17: record low-pass resonance (%)
    float highShelfGain;              // C18: high-shelf gain (dB)
    float highShelfQ;                 // C19: high-shelf Q (%)
    float highShelfFrequency;         // C20: high-shelf frequency (stored as fastLog2 of Hz)
    float lowShelfFrequency;          // C21: low-shelf frequency (stored as fastLog2 of Hz)
    float lowShelfQ;                  // C22: low-shelf Q (%)
    float lowShelfGain;               // C23: low-shelf gain (dB)
    float noiseAtFullSaturation;      // C24: noise level at full saturation (dB)
    float noiseAtZeroSaturation;      // C25: noise level at zero saturation (dB)
    float hissCutoff;                 // C26: hiss filter cutoff (stored as fastLog2 of Hz)
    float hissResonance;              // C27: hiss filter resonance (%)
    float signalNoiseShare;           // C28: signal-dependent noise share (%)
    float flutterAmount;              // C29: flutter amount (%)
    float flutterCutoff;              // C30: flutter filter cutoff (stored as fastLog2 of Hz)
    float playbackLevelOffset;        // C31: playback saturator level offset (dB)
    float recordLevelOffset;          // C32: record level offset (dB)
    float playbackSaturatorBlend;     // C33: playback saturator blend (%)
    float recordSaturatorBlend;       // C34: record saturator blend (%)
    float saturatorOffset;            // C35: saturator offset (bias)
    float drive;                      // C36: drive (dB)
    float driveShare;                 // C37: drive share in noise and level (%)
    float newInputFiltered;           // C38: new input through the low-pass (%)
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
