/*
 * Checks the table of controller names and the matching of module names against a packed list of
 * aliases. The controller list is built by an init call that may be repeated, and is then read as
 * records or as fixed-size text slots in the same order. Controller n sits at index n - 1, which
 * the tests rely on for their lookups.
 */
#include "AudioModulesFrame/midi/AM_MidiControllerNames.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_AudioObject.h"

namespace {

TEST(MidiControllerNames, ListHoldsControllers1To119InOrder) {
    EXPECT_EQ(initMidiControllerNames(), 119);
    // A second call must return the same count and must not append the names again; the size check
    // below would see 238 entries.
    EXPECT_EQ(initMidiControllerNames(), 119);
    const auto& list = midiControllerNames();
    ASSERT_EQ(list.size(), 119u);
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].number, static_cast<int>(i) + 1);
    EXPECT_EQ(list.front().name, "CC 1 Mod Wheel");
    EXPECT_EQ(list.back().name, "CC 119");
}

TEST(MidiControllerNames, NamesFollowTheLabelTable) {
    struct Case {
        int number;
        const char* name;
    };
    // Controllers 3 and 9 differ: a number without a label ends after the digits, while 9 keeps
    // the space that separates number and label. Of the numbered runs mostly the ends are listed,
    // such as Sound 1 at 70 and Sound 10 at 79.
    const Case cases[] = {
        {2, "CC 2 Breath"},
        {3, "CC 3"},
        {4, "CC 4 Foot Ctrl"},
        {5, "CC 5 Portamento"},
        {6, "CC 6"},
        {7, "CC 7 Volume"},
        {8, "CC 8 Balance"},
        {9, "CC 9 "},
        {10, "CC 10 Pan"},
        {11, "CC 11 Expression"},
        {12, "CC 12 Effects 1"},
        {13, "CC 13 Effects 2"},
        {14, "CC 14"},
        {15, "CC 15"},
        {16, "CC 16 General 1"},
        {19, "CC 19 General 4"},
        {20, "CC 20"},
        {63, "CC 63"},
        {64, "CC 64 Sustain"},
        {65, "CC 65 Portamento"},
        {66, "CC 66 Sostenuto"},
        {67, "CC 67 Soft Pedal"},
        {68, "CC 68 Legato"},
        {69, "CC 69 Hold 2"},
        {70, "CC 70 Sound 1"},
        {79, "CC 79 Sound 10"},
        {80, "CC 80 General 5"},
        {83, "CC 83 General 8"},
        {84, "CC 84 Portamento"},
        {85, "CC 85"},
        {90, "CC 90"},
        {91, "CC 91 FX1 Depth"},
        {95, "CC 95 FX5 Depth"},
        {96, "CC 96"},
    };
    const auto& list = midiControllerNames();
    for (const Case& c : cases)
        EXPECT_EQ(list[c.number - 1].name, c.name) << c.number;
}

TEST(MidiControllerNames, SlotListMirrorsTheRecords) {
    // The slots carry the same texts as the records, so index 8 is controller 9 with its trailing
    // space.
    const std::vector<AM_Name32> slots = midiControllerNameList();
    ASSERT_EQ(slots.size(), 119u);
    EXPECT_STREQ(slots[0].text, "CC 1 Mod Wheel");
    EXPECT_STREQ(slots[8].text, "CC 9 ");
    EXPECT_STREQ(slots[118].text, "CC 119");
}

// Copies raw bytes because a string copy would stop at the first zero and lose the aliases. The
// caller must keep fieldLength within the size of shortName; the rest of the record stays zero.
ModuleInfo moduleInfo(const char* field, std::size_t fieldLength, bool aliases) {
    ModuleInfo info{};
    std::memcpy(info.shortName, field, fieldLength);
    info.hasAliases = aliases ? 1 : 0;
    return info;
}

TEST(ModuleInfoNames, AliasListMatchesEveryNameAndNothingElse) {
    // sizeof counts 13 bytes: both names with their zeros and the literal's own final zero, so the
    // list ends in two zeros.
    static constexpr char kList[] = "Cutoff\0Freq\0";
    const ModuleInfo aliased = moduleInfo(kList, sizeof kList, true);
    const ModuleInfo plain = moduleInfo(kList, sizeof kList, false);
    struct Case {
        const char* name;
        bool aliasedMatches;
        bool plainMatches;
    };
    // Only whole names in the same case match: a prefix such as "Cut" and a longer word such as
    // "Frequency" both fail. Without the alias flag, reading ends at the first name.
    const Case cases[] = {
        {"Cutoff", true, true},   {"Freq", true, false},       {"Cut", false, false},
        {"cutoff", false, false}, {"Frequency", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aliased.matchesName(c.name), c.aliasedMatches) << c.name;
        EXPECT_EQ(plain.matchesName(c.name), c.plainMatches) << c.name;
    }
}

} // namespace
