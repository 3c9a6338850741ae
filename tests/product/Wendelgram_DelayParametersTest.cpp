/*
 * Checks the delay's parameter declarations against a second, written-out copy, then the lookups
 * and constant tables that go with them. A parameter has two numbers, a key and a local index, and
 * most checks turn one into the other or start from the key to reach its declaration, option
 * names, range, word in the parameter block or meter field. The tests share only constant data and
 * one helper, so they can run in any order. A deliberate change to a declaration has to be made
 * here as well.
 */
#include "product/Wendelgram_DelayParameters.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One expected declaration. The row's position in kExpected is the local index, so inserting or
// moving a row changes what the rows after it are compared with.
struct Row {
    // Equals the row's position except at positions 31 to 38: position 31 holds key 37 and
    // position 33 holds key 31.
    int32_t key;
    const char* shortName;
    const char* longName;
    int32_t type;
    // The numeric columns hold whole numbers that a float represents exactly, up to 1000000, which
    // is why the test can compare them without a tolerance.
    float minimum;
    float maximum;
    float defaultValue;
    // Compared as a whole word, so one extra or lost bit fails the row.
    uint32_t flags;
};

// The declarations as the product defines them, in local index order.
const Row kExpected[] = {
    {0, "SDisp", "Sync Display", 4, 0, 328, 0, 0x400},
    {1, "ScopeDL", "Scope Data Left", 4, 0, 4176, 1, 0x400},
    {2, "ScopeDR", "Scope Data Right", 4, 0, 4176, 1, 0x400},
    {3, "ScopeC", "Scope Config", 4, 0, 24, 1, 0x400},
    {4, "TapSnap", "Tap Snap Pos", 4, 0, 388, 1, 0x20000400},
    {5, "TimeB", "Time Base", 0, 0, 20, 8, 0x4},
    {6, "DlyRate", "Delay Rate", 1, -100, 100, 0, 0xF},
    {7, "NoteCtr", "Key Control", 0, 0, 1, 0, 0x84},
    {8, "TapL", "Tap Left", 1, 0, 100, 100, 0xF},
    {9, "TapR", "Tap Right", 1, 0, 100, 100, 0xF},
    {10, "LFOTrg", "LFO Target", 0, 0, 3, 0, 0x4},
    {11, "LFODpt", "LFO Depth", 1, 0, 100, 0, 0xF},
    {12, "LFODyn", "LFO Depth Dyn.", 1, -100, 100, 0, 0xF},
    {13, "Regen", "Regeneration", 1, 0, 100, 50, 0xF},
    {14, "Invert", "Invert FB", 0, 0, 1, 0, 0x4},
    {15, "Bright", "Brightness", 1, -100, 100, 0, 0xF},
    {16, "Sat", "Saturation", 1, 0, 100, 50, 0xF},
    {17, "Colour", "Colour", 1, 1, 5, 3, 0xF},
    {18, "Floor", "Floor", 0, 0, 1, 1, 0x4},
    {19, "Duck", "Ducking Mode", 0, 0, 3, 0, 0x4},
    {20, "DuckTrg", "Ducking Target", 0, 0, 1, 0, 0x4},
    {21, "DuckThr", "Ducking Thres.", 1, -48, 24, 0, 0xF},
    {22, "RoutIN", "Routing IN", 0, 0, 4, 0, 0x4},
    {23, "RoutFB", "Routing FB", 0, 0, 2, 0, 0x4},
    {24, "Width", "Stereo Width ", 1, 0, 100, 100, 0xF},
    {25, "Mix", "Mix", 1, 0, 100, 50, 0xF},
    {26, "InG", "Input Gain", 1, -24, 24, 0, 0xF},
    {27, "OutG", "Output Gain", 1, -24, 24, 0, 0xF},
    {28, "Panic", "Panic", 0, 0, 1, 0, 0x20008084},
    {29, "Freeze", "Freeze", 0, 0, 1, 0, 0x8004},
    {30, "Bypass", "Bypass", 0, 0, 1, 0, 0x8084},
    {37, "LFOMet1", "LFO Meter 1", 3, 0, 1, 0, 0},
    {38, "LFOMet2", "LFO Meter 2", 3, 0, 1, 0, 0},
    {31, "SRMet", "Sample Rate Meter", 3, 0, 1000000, 0, 0},
    {32, "InMet", "Input Meter", 3, 0, 1, 0, 0},
    {33, "OutMet", "Output Meter", 3, 0, 1, 0, 0},
    {34, "InCMet", "Input Clipping Meter", 3, 0, 1, 0, 0},
    {35, "OutCMet", "Output Clipping Meter", 3, 0, 1, 0, 0},
    {36, "CompMet", "Compressor Meter", 3, 0, 1, 0, 0},
    {39, "TimeMet", "Time Meter", 3, 0, 1000, 0, 0},
    {40, "TapMetL", "Tap Meter L", 3, 0, 1000, 0, 0},
    {41, "TapMetR", "Tap Meter R", 3, 0, 1000, 0, 0},
    {42, "HQ", "Quality", 0, 0, 1, 0, 0x8080},
};

// Copies the option names into strings so that two lists compare by their text and not by pointer.
// A key without options has count 0, so the loop does not run and the result is empty.
std::vector<std::string> namesOf(DelayKey key) {
    const AM_Name32* list = nullptr;
    const int32_t count = delayOptionList(key, &list);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i)
        names.emplace_back(list[i].text);
    return names;
}

} // namespace

TEST(DelayParameters, DeclarationsInLocalIndexOrder) {
    // The loop below indexes kExpected up to kNumDelayParameters, so a size mismatch has to stop
    // the test before it reads past the array.
    ASSERT_EQ(std::size(kExpected), static_cast<std::size_t>(kNumDelayParameters));
    for (int32_t local = 0; local < kNumDelayParameters; ++local) {
        const Row& row = kExpected[local];
        SCOPED_TRACE(row.shortName);
        ASSERT_EQ(delayKeyOfIndex(local), row.key);
        // The way back must agree: local index 31 gives key 37, and key 37 must give 31 again.
        EXPECT_EQ(delayIndexOfKey(static_cast<DelayKey>(row.key)), local);
        const ParamInfo* info = delayParameterInfo(static_cast<DelayKey>(row.key));
        // Ends the test on a null pointer, because the checks below read through it.
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, row.shortName);
        EXPECT_STREQ(info->longName, row.longName);
        EXPECT_EQ(info->type, row.type);
        EXPECT_EQ(info->minValue, row.minimum);
        EXPECT_EQ(info->maxValue, row.maximum);
        EXPECT_EQ(info->defaultValue, row.defaultValue);
        EXPECT_EQ(info->flags, row.flags);
        // Unit, module index and curve are the same for every declaration, so they are checked as
        // constants and have no column in Row.
        EXPECT_STREQ(info->unit, "");
        EXPECT_EQ(info->moduleIndex, -1);
        EXPECT_EQ(info->curve, 0.5f);
    }
}

TEST(DelayParameters, MetersFollowTheDeclarationOrderNotTheKeys) {
    // Key 37 stands at index 31, while key 31 has moved to index 33. Code that uses a key as an
    // index would pick the wrong meter here.
    EXPECT_EQ(delayKeyOfIndex(31), static_cast<int32_t>(DelayKey::LfoMeter1));
    EXPECT_EQ(delayKeyOfIndex(33), static_cast<int32_t>(DelayKey::SampleRateMeter));
    EXPECT_EQ(delayIndexOfKey(DelayKey::Quality), 42);
    EXPECT_EQ(std::strlen(delayParameterInfo(DelayKey::StereoWidth)->longName), 13u); // the trailing blank
    for (int32_t outside : {-1, 43, 1000})
        EXPECT_EQ(delayKeyOfIndex(outside), -1);
    // Keys run from 0 to 42, so 43 is the first one past the end. An unknown key gives a null
    // declaration, and an unknown index or key gives -1 from the conversions.
    EXPECT_EQ(delayParameterInfo(static_cast<DelayKey>(43)), nullptr);
    EXPECT_EQ(delayIndexOfKey(static_cast<DelayKey>(-1)), -1);
}

TEST(DelayParameters, OptionListsByKey) {
    const std::vector<std::string> offOn = {"Off", "On"};
    for (DelayKey key : {DelayKey::KeyControl, DelayKey::InvertFeedback, DelayKey::Panic, DelayKey::Freeze,
                         DelayKey::Bypass})
        EXPECT_EQ(namesOf(key), offOn);
    EXPECT_EQ(namesOf(DelayKey::LfoTarget), (std::vector<std::string>{"Rate", "Rate +", "Tap Pos", "Amp"}));
    EXPECT_EQ(namesOf(DelayKey::Floor), (std::vector<std::string>{"Low", "Vintage"}));
    EXPECT_EQ(namesOf(DelayKey::DuckingMode), (std::vector<std::string>{"Off", "Fast", "Medium", "Slow"}));
    EXPECT_EQ(namesOf(DelayKey::DuckingTarget), (std::vector<std::string>{"Feedback", "Out Amp"}));
    EXPECT_EQ(namesOf(DelayKey::RoutingIn),
              (std::vector<std::string>{"Stereo", "Cross", "Mono", "Mono-L", "Mono-R"}));
    EXPECT_EQ(namesOf(DelayKey::RoutingFeedback), (std::vector<std::string>{"Stereo", "Cross", "Mix"}));
    // Three names, while the range admits only the first two.
    EXPECT_EQ(namesOf(DelayKey::Quality), (std::vector<std::string>{"Normal", "High", "2x High"}));
    EXPECT_EQ(delayParameterInfo(DelayKey::Quality)->maxValue, 1.0f);

    const std::vector<std::string> timeBase = namesOf(DelayKey::TimeBase);
    // One name for each value of the range 0 to 20. The assertion also guards the two element
    // reads below.
    ASSERT_EQ(timeBase.size(), 21u);
    EXPECT_EQ(timeBase[8], "1/8 dot"); // the default
    EXPECT_EQ(timeBase[20], ".001s");

    for (DelayKey key : {DelayKey::Mix, DelayKey::SyncDisplay, DelayKey::TimeMeter, DelayKey::Colour}) {
        // Set to null anew for each key, so the check below shows that a call without options
        // leaves no list behind.
        const AM_Name32* list = nullptr;
        EXPECT_EQ(delayOptionList(key, &list), 0);
        EXPECT_EQ(list, nullptr);
    }
}

// The position in this table is the value of "Time Base", so the order matters as much as the
// contents: value 8 has to be "1/8 dot".
TEST(DelayParameters, TimeBaseTable) {
    struct Entry {
        const char* name;
        // Divided by the delay time this gives the tape speed at "Delay Rate" 0: "1/4" at 120 BPM
        // lasts 0.5 s, and 16384 / 0.5 = 32768 per second.
        int32_t tapeLength;
        // Whole notes for a synced entry, seconds otherwise. At 120 BPM a whole note lasts 2 s, so
        // 0.25 means 0.5 s, while 0.1 in ".1s" stays 0.1 s at any tempo.
        double fraction;
        bool synced;
    };
    const Entry expected[] = {
        {"1/32", 2048, 0.03125, true},      {"1/16 trip", 2048, 1.0 / 24, true},
        {"1/32 dot", 4096, 0.046875, true}, {"1/16", 4096, 0.0625, true},
        {"1/8 trip", 4096, 1.0 / 12, true}, {"1/16 dot", 8192, 0.09375, true},
        {"1/8", 8192, 0.125, true},         {"1/4 trip", 8192, 1.0 / 6, true},
        {"1/8 dot", 16384, 0.1875, true},   {"1/4", 16384, 0.25, true},
        {"1/2 trip", 16384, 1.0 / 3, true}, {"1/4 dot", 32768, 0.375, true},
        {"1/2", 32768, 0.5, true},          {"1/1 trip", 32768, 2.0 / 3, true},
        {"1/2 dot", 65536, 0.75, true},     {"1/1", 65536, 1.0, true},
        {"2/1", 65536, 2.0, true},          {"1s", 32768, 1.0, false},
        {".1s", 4096, 0.1, false},          {".01s", 512, 0.01, false},
        {".001s", 64, 0.001, false},
    };
    ASSERT_EQ(std::size(expected), static_cast<std::size_t>(kNumTimeBaseEntries));
    for (int32_t i = 0; i < kNumTimeBaseEntries; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(kTimeBaseTable[i].name, expected[i].name);
        EXPECT_EQ(kTimeBaseTable[i].tapeLength, expected[i].tapeLength);
        // The expected value is rounded to float before the exact comparison. Values such as 1/24
        // or 0.1 have no exact binary form, so the unrounded double would differ from the stored
        // float.
        EXPECT_EQ(kTimeBaseTable[i].fraction, static_cast<float>(expected[i].fraction));
        EXPECT_EQ(kTimeBaseTable[i].synced, expected[i].synced);
    }
}

TEST(DelayParameters, SubdivisionTable) {
    struct Entry {
        double fraction;
        // Not the row's position: "1/32 dot" is the third row but has index 7. A dotted length has
        // the index of its plain length plus 7, as with "1/8" at 2 and "1/8 dot" at 9, and index 6
        // is not used.
        int32_t index;
        const char* name;
    };
    // The rows are not sorted by length. From "1/16" on, each plain length is followed by the
    // dotted form of the next shorter one, which is three quarters as long: 0.0625, then 0.046875.
    const Entry expected[] = {
        {0.03125, 0, "1/32"},     {0.0625, 1, "1/16"}, {0.046875, 7, "1/32 dot"}, {0.125, 2, "1/8"},
        {0.09375, 8, "1/16 dot"}, {0.25, 3, "1/4"},    {0.1875, 9, "1/8 dot"},    {0.5, 4, "1/2"},
        {0.375, 10, "1/4 dot"},   {1.0, 5, "1"},       {0.75, 11, "1/2 dot"},
    };
    ASSERT_EQ(std::size(expected), static_cast<std::size_t>(kNumSubdivisions));
    for (int32_t i = 0; i < kNumSubdivisions; ++i) {
        EXPECT_EQ(kSubdivisionTable[i].fraction, static_cast<float>(expected[i].fraction)) << i;
        EXPECT_EQ(kSubdivisionTable[i].index, expected[i].index) << i;
        EXPECT_STREQ(kSubdivisionTable[i].name, expected[i].name) << i;
    }
}

TEST(DelayParameters, ParameterBlockHoldsTheSignalPathWordsInFieldOrder) {
    // Field order of the block by key; data parameters and meters have no word.
    const int32_t order[] = {15, 20, 19, 21, 16, 17, 5,  6,  7,  8,  9,  11, 12, 10,
                             22, 23, 24, 13, 14, 18, 25, 26, 27, 30, 28, 29, 42};
    // Each word takes 4 bytes and there are no gaps: key 15 lies at offset 0, key 20 at 4, and key
    // 42, the 27th, at 104. Adding a field in the middle shifts all offsets after it.
    for (int32_t position = 0; position < static_cast<int32_t>(std::size(order)); ++position)
        EXPECT_EQ(delayParamBlockOffset(static_cast<DelayKey>(order[position])), position * 4)
            << order[position];
    // A caller has to test for -1 before using the result as an offset.
    for (int32_t key : {0, 1, 2, 3, 4, 31, 35, 41})
        EXPECT_EQ(delayParamBlockOffset(static_cast<DelayKey>(key)), -1) << key;
    // Stepped words are integers, continuous ones floats.
    for (int32_t key : order) {
        const ParamInfo* info = delayParameterInfo(static_cast<DelayKey>(key));
        EXPECT_TRUE(info->kind() == ParamKind::Integer || info->kind() == ParamKind::Continuous) << key;
    }
}

// The declaration table is the one place a parameter is described: the ranges the signal path holds values
// to and the meters the process function writes come from it.
TEST(DelayParameters, RangesAndMetersComeFromTheDeclarations) {
    // Counts through keys, not local indices. This reaches every declaration because the keys fill
    // 0 to 42 without a gap.
    for (int32_t key = 0; key < kNumDelayParameters; ++key) {
        const auto k = static_cast<DelayKey>(key);
        const ParamInfo* info = delayParameterInfo(k);
        const DelayParameterRange range = delayParameterRange(k);
        EXPECT_EQ(range.minimum, info->minValue) << key;
        EXPECT_EQ(range.maximum, info->maxValue) << key;
        const bool meter = info->kind() == ParamKind::Display;
        // Holds in both directions: a display parameter without a field fails, and so does a field
        // given to any other parameter.
        EXPECT_EQ(delayMeterField(k) != nullptr, meter) << key;
        if (meter) {
            EXPECT_EQ(delayParamBlockOffset(k), -1) << key;
        }
    }
    // The loop only shows that a meter has some field, so two swapped fields would pass it. These
    // lines pin two of them to their exact members.
    EXPECT_EQ(delayMeterField(DelayKey::TimeMeter), &DelayMeters::time);
    EXPECT_EQ(delayMeterField(DelayKey::SampleRateMeter), &DelayMeters::sampleRate);
    EXPECT_EQ(delayMeterField(static_cast<DelayKey>(99)), nullptr);
    // An unknown key still returns a range, with maximum 0, so the result alone does not tell a
    // caller that the key was invalid.
    EXPECT_EQ(delayParameterRange(static_cast<DelayKey>(-1)).maximum, 0.0f);
}
