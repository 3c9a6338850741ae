#pragma once

namespace Wendelgram_delay {

// Everything the colour record and the saturation give for one block.
struct ColourStage {
    // Ramp targets.
    float drive; // G
    float shelfCut;
    float playbackLevel;     // L_s
    float recordLevel;       // L_c
    float companderDepth;    // J
    float recordThreshold;   // gain(C4)
    float playbackThreshold; // gain(C5)
    float playbackKnee;      // gain(C6)
    float regeneration;
    // Constants of the block.
    float saturatorOffset; // C35
    float playbackBlend;   // s_b
    float recordBlend;
    float clipThreshold; // K, for the input clip meter
    float scopeScale;    // 1 / gain(dB_1)
    float constantNoise;
    float signalNoise;
    float hissLevel;
    float flutterAmount;
    float filterA; // Hz
    float tracking;
    float lambda;
    float resonanceA;
    float filterB; // Hz
    float sigma;
    float resonanceB;
    float shelfFrequency;
    float shelfK; // 1 / Q
    float shelfAmplitude;
    float newInputFiltered; // share of the new input that passes filter A
    float selfLimit;
    float recordLowpass; // Hz before speed tracking
    float recordResonance;
    float lowShelfFrequency;
    float lowShelfQ;
    float lowShelfGain; // dB
    float shelfCompensation;
    float hissFrequency;
    float hissResonance;
    float flutterFrequency;
    float attackMs;
    float releaseMs;
    float followerSkew; // 2^(C3 / 100)
};

} // namespace Wendelgram_delay
