/*
 * Fixes the contents of the NKS word tables and the answers of the two lookups over them. One test
 * counts the entries of each table; the other two run rows of words through isKnownNKSType and
 * isKnownNKSMode, each with a kind and a version. Many rows differ from a neighbour in a single
 * argument, so a lookup that consults the wrong table fails on one of the pair, and the streamed
 * message names the row.
 */
#include "presets/nks/NKS_Vocabulary.h"

#include <gtest/gtest.h>

namespace {

constexpr int kInstrument = 0, kEffect = 1, kNks10 = 0, kNks15 = 1;

// Sizes alone are compared here, so a word swapped for another would pass; the lookups below cover
// spelling for the words they list.
TEST(NKS_Vocabulary, ListsHaveTheirPublishedLengths) {
    EXPECT_EQ(nksInstrumentModes10.size(), 19u);
    EXPECT_EQ(nksEffectModes10.size(), 13u);
    EXPECT_EQ(nksInstrumentModes15.size(), 44u);
    EXPECT_EQ(nksEffectModes15.size(), 13u);
    EXPECT_EQ(nksInstrumentTypes10.size(), 182u);
    EXPECT_EQ(nksEffectTypes10.size(), 130u);
    EXPECT_EQ(nksInstrumentTypes15.size(), 222u);
    EXPECT_EQ(nksEffectTypes15.size(), 129u);
}

TEST(NKS_Vocabulary, TypesAreKnownExactlyPerKindAndVersion) {
    struct Case {
        const char* type;
        const char* subType;
        int kind, version;
        bool known;
    };
    // Matching is exact and minds case: "Tape" is found, "tape" is not. An empty subtype asks for
    // the type by itself, but an empty type is unknown. Kind 7 falls through to the effect tables,
    // whereas version 2 has no such fallback and gives false.
    const Case cases[] = {
        {"Delay", "Tape", kEffect, kNks10, true},
        {"Delay", "Tape", kEffect, kNks15, true},
        {"Delay", "", kEffect, kNks10, true},
        {"Delay", "tape", kEffect, kNks15, false},
        {"Delay", "Tape", kInstrument, kNks15, false},
        {"Brass", "", kInstrument, kNks10, false},
        {"Brass", "", kInstrument, kNks15, true},
        {"Specialized", "Resample", kEffect, kNks10, false},
        {"Specialized Resample", "Resample", kEffect, kNks10, true},
        {"Specialized", "Resample", kEffect, kNks15, true},
        {"Reverb", "Plates", kEffect, kNks10, true},
        {"Reverb", "Plates", kEffect, kNks15, false},
        {"Reverb", "Plate", kEffect, kNks15, true},
        {"Utilities", "Tuner", kEffect, kNks10, true},
        {"Utilities", "Tuner", kEffect, kNks15, false},
        {"Plucked Strings", "koto", kInstrument, kNks10, true},
        {"Synth Misc", "", kInstrument, kNks10, true},
        {"Synth Misc", "", kEffect, kNks10, false},
        {"Delay", "Tape", 7, kNks10, true}, // any kind but 0 is an effect
        {"Delay", "Tape", kEffect, 2, false},
        {"", "", kEffect, kNks10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isKnownNKSType(c.type, c.subType, c.kind, c.version), c.known)
            << c.type << ":" << c.subType << " kind " << c.kind << " version " << c.version;
}

TEST(NKS_Vocabulary, ModesAreKnownExactlyPerKindAndVersion) {
    struct Case {
        const char* word;
        int kind, version;
        bool known;
    };
    // The version 2 row has to fail whatever its word is, because no mode table belongs to that
    // version.
    const Case cases[] = {
        {"Mixbus", kEffect, kNks10, true},
        {"Mixbus", kEffect, kNks15, true},
        {"Mixbus", kInstrument, kNks10, false},
        {"Mixbus", kInstrument, kNks15, false},
        {"Long/Evolving", kInstrument, kNks10, true},
        {"Long/Evolving", kInstrument, kNks15, false},
        {"Lo-Fi", kInstrument, kNks15, true},
        {"mixbus", kEffect, kNks10, false},
        {"", kEffect, kNks10, false},
        {"Synth", kEffect, 2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isKnownNKSMode(c.word, c.kind, c.version), c.known)
            << c.word << " kind " << c.kind << " version " << c.version;
}

} // namespace
