#include "AudioModulesFrame/core/AM_Types.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

TEST(ParamInfo, DeclarationStartsWithTheRegistrationDefaults) {
    const ParamInfo info("Rate", "Delay Rate", ParamKind::Continuous, 0.0f, 10.0f, 2.5f);
    EXPECT_STREQ(info.shortName, "Rate");
    EXPECT_STREQ(info.longName, "Delay Rate");
    EXPECT_STREQ(info.unit, "");
    EXPECT_STREQ(info.partnerName, "");
    EXPECT_EQ(info.kind(), ParamKind::Continuous);
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 10.0f);
    EXPECT_EQ(info.defaultValue, 2.5f);
    EXPECT_EQ(info.curve, 0.5f);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.moduleIndex, -1);
    EXPECT_EQ(info.ParamID, 0);
    EXPECT_EQ(info.localIndex, 0);
    EXPECT_EQ(info.publishedIndex, 0);
    EXPECT_EQ(info.revision, 0);
    EXPECT_EQ(info.options, 0u);
    for (uint32_t word : info.sourceMask)
        EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_EQ(info.hasSourceMask, 0);
    EXPECT_EQ(info.hasAliases, 0);
}

TEST(ParamInfo, EmptyRecordHasNoNamesAndNoSourceRestriction) {
    const ParamInfo info;
    EXPECT_STREQ(info.shortName, "");
    EXPECT_STREQ(info.longName, "");
    EXPECT_EQ(info.hasSourceMask, 0);
    EXPECT_EQ(info.hasAliases, 0);
    for (int32_t word : info.reserved)
        EXPECT_EQ(word, 0);
}

TEST(ParamInfo, OverlongNamesAreLoggedAndCut) {
    struct Case {
        std::string shortName, longName, keptShort, keptLong;
        bool shortLogged, longLogged;
    };
    const std::string long59(59, 'L');
    const std::string long60(60, 'M');
    const Case cases[] = {
        {"1234567", long59, "1234567", long59, false, false},
        {"12345678", "Gain", "12345678", "Gain", true, false},
        {"123456789", long60, "12345678", long60.substr(0, 59), true, true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const ParamInfo info(c.shortName.c_str(), c.longName.c_str(), 0, 0.0f, 1.0f, 0.0f);
        EXPECT_EQ(info.shortName, c.keptShort) << c.shortName;
        EXPECT_EQ(info.longName, c.keptLong) << c.longName;
        EXPECT_EQ(log.contains("Error! short name is too long!"), c.shortLogged) << c.shortName;
        EXPECT_EQ(log.contains("Error! long name is too long!"), c.longLogged) << c.longName;
    }
}

TEST(ParamInfo, ComplexTypesCarryKindAndSubKind) {
    const struct {
        int32_t type;
        ParamKind kind;
        int32_t subKind;
    } cases[] = {
        {kParamTypeComplexBinary, ParamKind::Complex, 1},
        {kParamTypeComplexGrid, ParamKind::Complex, 5},
        {kParamTypeComplexText, ParamKind::Complex, 6},
        {5, ParamKind::ParameterReference, 0},
    };
    EXPECT_EQ(kParamTypeComplexBinary, 260);
    EXPECT_EQ(kParamTypeComplexGrid, 1284);
    EXPECT_EQ(kParamTypeComplexText, 1540);
    for (const auto& c : cases) {
        const ParamInfo info("Data", "Data", c.type, 0.0f, 512.0f, 0.0f);
        EXPECT_EQ(info.kind(), c.kind) << c.type;
        EXPECT_EQ(info.subKind(), c.subKind) << c.type;
    }
}

TEST(ParamInfo, DeclaringOrsTheFlagsIntoTheSlot) {
    ParamInfo table[2];
    ParamInfo record("Mix", "Mix", ParamKind::Continuous, 0.0f, 100.0f, 50.0f);
    record.flags = 0x1000;
    declareParameter(table[1], record, 0xF);
    EXPECT_EQ(table[1].flags, 0x100Fu);
    EXPECT_STREQ(table[1].shortName, "Mix");
    EXPECT_EQ(table[1].defaultValue, 50.0f);
    EXPECT_EQ(record.flags, 0x1000u);

    declareParameter(table[0], ParamInfo("Src", "Source", ParamKind::Integer, 0.0f, 0.0f, 0.0f), 0x14);
    EXPECT_EQ(table[0].flags, 0x14u);
}

TEST(ParamInfo, ContinuousModulationSourceIsRefused) {
    LogCapture log;
    ParamInfo slot;
    const ParamInfo record("Src", "Source", ParamKind::Continuous, 0.0f, 4.0f, 0.0f);
    try {
        declareParameter(slot, record, kParamFlagModSource);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_NE(std::string(text).find("Assert failed at AudioModulesFrame/core/AM_Types.cpp line "),
                  std::string::npos);
        EXPECT_NE(std::string(text).find("\"ModSources must be integers!\""), std::string::npos);
    }
    EXPECT_TRUE(log.contains("ModSources must be integers!"));
    EXPECT_STREQ(slot.shortName, "");
    EXPECT_EQ(slot.flags, 0u);
}

TEST(ParamInfo, NamesMatchExactlyOrByAliasList) {
    ParamInfo plain("Cutoff", "Cutoff", ParamKind::Continuous, 0.0f, 1.0f, 0.0f);
    ParamInfo aliased = plain;
    std::memcpy(aliased.shortName, "Cutoff\0Freq\0", 13);
    aliased.hasAliases = 1;

    const struct {
        const char* name;
        bool plainMatches, aliasedMatches;
    } cases[] = {
        {"Cutoff", true, true},      {"Freq", false, true},    {"Cut", false, false},
        {"Frequency", false, false}, {"cutoff", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain.matchesName(c.name), c.plainMatches) << c.name;
        EXPECT_EQ(aliased.matchesName(c.name), c.aliasedMatches) << c.name;
    }
    EXPECT_FALSE(plain.matchesName(nullptr));
}

TEST(ParamInfo, AliasListFillingTheWholeFieldStopsAtItsEnd) {
    char field[8];
    std::memcpy(field, "Ab\0Cdefg", 8); // the last name has no terminator inside the field
    EXPECT_TRUE(matchesShortNameField(field, sizeof field, true, "Ab"));
    EXPECT_TRUE(matchesShortNameField(field, sizeof field, true, "Cdefg"));
    EXPECT_FALSE(matchesShortNameField(field, sizeof field, true, "Cdefgh"));
}

TEST(Name32, CutsAtThirtyOneCharacters) {
    const AM_Name32 empty;
    EXPECT_EQ(empty.text[0], '\0');
    const std::string forty(40, 'x');
    const AM_Name32 cut(forty.c_str());
    EXPECT_EQ(std::string(cut.text), forty.substr(0, 31));
    EXPECT_EQ(AM_Name32(nullptr).text[0], '\0');
}

TEST(ValueLists, HoldTheirRowsInOrder) {
    ASSERT_EQ(kNumTempoDivisionNames, 24);
    EXPECT_STREQ(kTempoDivisionNames[0].text, "1/64");
    EXPECT_STREQ(kTempoDivisionNames[4].text, "1/4");
    EXPECT_STREQ(kTempoDivisionNames[8].text, "1/16 dot");
    EXPECT_STREQ(kTempoDivisionNames[13].text, "1/8 trip");
    EXPECT_STREQ(kTempoDivisionNames[16].text, "1/1 trip");
    EXPECT_STREQ(kTempoDivisionNames[23].text, "8/1");

    ASSERT_EQ(kNumPatchFormatNames, 4);
    EXPECT_STREQ(kPatchFormatNames[2].text, "h2p extended");
    ASSERT_EQ(kNumPatchContentNames, 2);
    EXPECT_STREQ(kPatchContentNames[1].text, "active only");
    ASSERT_EQ(kNumChannelLayoutNames, 9);
    EXPECT_STREQ(kChannelLayoutNames[0].text, "auto/surround");
    EXPECT_STREQ(kChannelLayoutNames[8].text, "mono-surround");
    ASSERT_EQ(kNumSurroundOptionNames, 3);
    EXPECT_STREQ(kSurroundOptionNames[2].text, "dry c + lfe");
    static_assert(sizeof(AM_Name32) == 32);
}
