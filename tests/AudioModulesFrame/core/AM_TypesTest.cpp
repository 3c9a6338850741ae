/*
 * Checks the parameter record and the small types around it: its defaults, name limits, lookup by
 * name, and conversion between plain and normalised values. A record is built by its constructor
 * and copied into a table slot by declareParameter, which adds the flags; the lookup and
 * conversion methods then work from the record's own kind, range and names. The rest covers the
 * source mask, the 32-byte name and the lists of value names.
 */
#include "AudioModulesFrame/core/AM_Types.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_SourceMask.h"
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
    // All bits are set, but with hasSourceMask at 0 the words are not consulted. Code that
    // restricts the sources has to write the words and set the flag.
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

// The two limits differ. A short name of 8 characters is logged yet kept whole, and only the ninth
// is cut; a long name is logged and cut from 60 characters on, keeping 59.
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
    // The type packs two numbers, sub-kind * 256 + kind: 1284 is 5 * 256 + 4, so kind 4 (Complex)
    // with sub-kind 5. A bare 5 has sub-kind 0.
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
    // The record's own flags survive: 0x1000 | 0xF = 0x100F. Only the slot gets the result, so one
    // record can be declared several times with different flags.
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
    // The refusal is thrown as a plain C string, so a handler for std::exception would not catch
    // it.
    try {
        declareParameter(slot, record, kParamFlagModSource);
        FAIL() << "no exception";
    } catch (const char* text) {
        // The text is matched up to the word "line" only, so the assertion may move within its
        // source file without breaking this test.
        EXPECT_NE(std::string(text).find("Assert failed at AudioModulesFrame/core/AM_Types.cpp line "),
                  std::string::npos);
        EXPECT_NE(std::string(text).find("\"ModSources must be integers!\""), std::string::npos);
    }
    EXPECT_TRUE(log.contains("ModSources must be integers!"));
    // The check comes before the copy, so a refused declaration leaves the slot empty and not half
    // filled.
    EXPECT_STREQ(slot.shortName, "");
    EXPECT_EQ(slot.flags, 0u);
}

TEST(ParamInfo, NamesMatchExactlyOrByAliasList) {
    ParamInfo plain("Cutoff", "Cutoff", ParamKind::Continuous, 0.0f, 1.0f, 0.0f);
    ParamInfo aliased = plain;
    // The 13 bytes are "Cutoff" and "Freq" with a zero after each, plus the literal's own
    // terminator. That last zero is an empty name and ends the list.
    std::memcpy(aliased.shortName, "Cutoff\0Freq\0", 13);
    aliased.hasAliases = 1;

    // Names are compared whole and with case, so "Cut", "Frequency" and "cutoff" fail. The empty
    // name fails too, although the alias list ends in one.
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
    // The two names and the zero between them fill all 8 bytes, so the comparison has to stop at
    // the field size. "Cdefgh" agrees with every byte that is there and must still fail, without a
    // ninth byte being read.
    std::memcpy(field, "Ab\0Cdefg", 8); // the last name has no terminator inside the field
    EXPECT_TRUE(matchesShortNameField(field, sizeof field, true, "Ab"));
    EXPECT_TRUE(matchesShortNameField(field, sizeof field, true, "Cdefg"));
    EXPECT_FALSE(matchesShortNameField(field, sizeof field, true, "Cdefgh"));
}

TEST(ParamInfo, OnlyTheIntegerKindAndParameterReferencesAreStepped) {
    const struct {
        ParamKind kind;
        bool stepped;
    } cases[] = {
        {ParamKind::Integer, true},     {ParamKind::ParameterReference, true},
        {ParamKind::Continuous, false}, {ParamKind::XYCoordinate, false},
        {ParamKind::Display, false},    {ParamKind::Complex, false},
    };
    for (const auto& c : cases) {
        const ParamInfo info("P", "P", c.kind, 0.0f, 4.0f, 0.0f);
        EXPECT_EQ(info.isStepped(), c.stepped) << static_cast<int>(c.kind);
    }
}

// The plain value a host's normalised value gives, and the normalised value of that plain value.
TEST(ParamInfo, NormalisedValuesMapLinearlyOntoTheRangeAndSteppedOnesRoundHalvesUp) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Plain is minimum + normalised * range, with stepped kinds rounded to the nearest whole
    // number and halves going up. From -4 to 4, 0.3125 gives -4 + 2.5 = -1.5, which becomes -1,
    // and (-1 + 4) / 8 = 0.375 on the way back. So a stepped value need not return the number it
    // came from.
    const struct {
        const char* what;
        ParamKind kind;
        float minimum, maximum;
        double normalized;
        float plain;
        double normalizedBack;
    } cases[] = {
        {"continuous start", ParamKind::Continuous, 0.0f, 100.0f, 0.0, 0.0f, 0.0},
        {"continuous inside", ParamKind::Continuous, 0.0f, 100.0f, 0.25, 25.0f, 0.25},
        {"continuous end", ParamKind::Continuous, 0.0f, 100.0f, 1.0, 100.0f, 1.0},
        {"range across zero", ParamKind::Continuous, -48.0f, 24.0f, 0.5, -12.0f, 0.5},
        {"range below zero", ParamKind::Continuous, -60.0f, -20.0f, 0.25, -50.0f, 0.25},
        {"single precision, as the engine keeps values", ParamKind::Continuous, 0.0f, 1.0f, 0.1, 0.1f,
         static_cast<double>(0.1f)},
        {"XY coordinates are continuous", ParamKind::XYCoordinate, -1.0f, 1.0f, 0.75, 0.5f, 0.75},
        {"stepped below a half rounds down", ParamKind::Integer, 0.0f, 20.0f, 0.52, 10.0f, 0.5},
        {"stepped at a half rounds up", ParamKind::Integer, 0.0f, 3.0f, 0.5, 2.0f, 2.0 / 3.0},
        {"stepped below zero rounds a half up too", ParamKind::Integer, -4.0f, 4.0f, 0.3125, -1.0f, 0.375},
        {"parameter references step", ParamKind::ParameterReference, 0.0f, 7.0f, 0.3, 2.0f, 2.0 / 7.0},
        {"minimum equal to maximum", ParamKind::Continuous, 5.0f, 5.0f, 0.7, 5.0f, 0.0},
        {"stepped minimum equal to maximum", ParamKind::Integer, 3.0f, 3.0f, 1.0, 3.0f, 0.0},
        {"above 1 is the maximum", ParamKind::Continuous, -48.0f, 24.0f, 2.0, 24.0f, 1.0},
        {"below 0 is the minimum", ParamKind::Continuous, -48.0f, 24.0f, -0.5, -48.0f, 0.0},
        {"infinity is the maximum", ParamKind::Integer, 0.0f, 4.0f, kInf, 4.0f, 1.0},
        {"minus infinity is the minimum", ParamKind::Integer, 0.0f, 4.0f, -kInf, 0.0f, 0.0},
        {"not a number counts as 0", ParamKind::Continuous, -48.0f, 24.0f, kNaN, -48.0f, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The default is set to the minimum, as it plays no part in the conversion.
        const ParamInfo info("P", "P", c.kind, c.minimum, c.maximum, c.minimum);
        const float plain = info.toPlain(c.normalized);
        EXPECT_EQ(plain, c.plain);
        // Starts from the plain value already rounded to float, which is why 0.1 comes back as the
        // double nearest to 0.1f and not as 0.1.
        EXPECT_DOUBLE_EQ(info.toNormalized(plain), c.normalizedBack);
    }
}

TEST(ParamInfo, PlainValuesOutsideTheRangeOrNotNumbersGiveNormalisedValuesInsideIt) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Results are held within 0 to 1. An empty range gives 0, where the formula would divide by
    // zero. A reversed range gives 0 as well, although (3 - 5) / (1 - 5) would yield 0.5.
    const struct {
        const char* what;
        float minimum, maximum;
        double plain;
        double normalized;
    } cases[] = {
        {"below the minimum", -48.0f, 24.0f, -100.0, 0.0},
        {"above the maximum", -48.0f, 24.0f, 30.0, 1.0},
        {"infinity", 0.0f, 1.0f, kInf, 1.0},
        {"minus infinity", 0.0f, 1.0f, -kInf, 0.0},
        {"not a number", 0.0f, 1.0f, kNaN, 0.0},
        {"empty range", 2.0f, 2.0f, 2.0, 0.0},
        {"reversed range", 5.0f, 1.0f, 3.0, 0.0},
    };
    for (const auto& c : cases) {
        const ParamInfo info("P", "P", ParamKind::Continuous, c.minimum, c.maximum, c.minimum);
        EXPECT_EQ(info.toNormalized(c.plain), c.normalized) << c.what;
    }
}

// Halves go up and not away from zero: -2.5 becomes -2, where std::round would give -3. Continuous
// values come back unchanged.
TEST(ParamInfo, SnappingRoundsSteppedValuesOnly) {
    const ParamInfo stepped("S", "S", ParamKind::Integer, -8.0f, 8.0f, 0.0f);
    const ParamInfo continuous("C", "C", ParamKind::Continuous, -8.0f, 8.0f, 0.0f);
    const struct {
        float value, steppedValue;
    } cases[] = {{2.4f, 2.0f}, {2.5f, 3.0f}, {-2.5f, -2.0f}, {-2.6f, -3.0f}, {0.49f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(stepped.snapToStep(c.value), c.steppedValue) << c.value;
        EXPECT_EQ(continuous.snapToStep(c.value), c.value) << c.value;
    }
}

// Source n is bit n % 32 of word n / 32: 31 is the top bit of word 0, 32 the lowest of word 1 and
// 127 the top of word 3. Source 96 shares word 3 but its bit is clear. Word 2 is not written here
// and keeps its default of all ones, so this mask would also admit 64 to 95.
TEST(SourceMask, AdmitsItsBitsOnlyAndNoMaskAdmitsEverySource) {
    ParamInfo masked("M", "M", ParamKind::Integer, 0, 127, 0);
    masked.hasSourceMask = 1;
    masked.sourceMask[0] = 1u << 31;
    masked.sourceMask[1] = 1u;
    masked.sourceMask[3] = 1u << 31;
    const ParamInfo open("O", "O", ParamKind::Integer, 0, 127, 0);
    // The sources -1, 128 and 1 << 20 lie outside the mask and must be turned away before a word
    // is looked up. Without a mask the same numbers are admitted, so that answer says nothing
    // about whether a source exists.
    const struct {
        int32_t source;
        bool maskedAdmits;
    } cases[] = {{31, true},  {32, true},  {127, true},  {0, false},      {33, false},
                 {96, false}, {-1, false}, {128, false}, {1 << 20, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(AM_SourceMask::admits(masked, c.source), c.maskedAdmits) << c.source;
        EXPECT_TRUE(AM_SourceMask::admits(open, c.source)) << c.source;
    }
}

// The field holds 32 bytes, so 31 characters leave room for the terminator. A null pointer gives
// an empty name.
TEST(Name32, CutsAtThirtyOneCharacters) {
    const AM_Name32 empty;
    EXPECT_EQ(empty.text[0], '\0');
    const std::string forty(40, 'x');
    const AM_Name32 cut(forty.c_str());
    EXPECT_EQ(std::string(cut.text), forty.substr(0, 31));
    EXPECT_EQ(AM_Name32(nullptr).text[0], '\0');
}

TEST(ValueLists, HoldTheirRowsInOrder) {
    // The count is asserted before the rows are read, so a shortened list stops the test here
    // instead of being read past its end. The rows picked below would shift if one were inserted
    // or dropped ahead of them.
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
    // The text fills the whole type, so in an array of names the rows follow each other every 32
    // bytes.
    static_assert(sizeof(AM_Name32) == 32);
}
