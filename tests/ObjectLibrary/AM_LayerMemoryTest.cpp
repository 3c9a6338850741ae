/*
 * Checks a set of integer parameters whose count is the template argument, built here without an
 * engine. The first test reads the names and ranges a fresh set declares. The second gives one
 * layer its own name, range and value texts, then writes through the parameter pointer and reads
 * the result back. The captured log shows when the object complains about being used before that
 * setup or with a bad index.
 */
#include "ObjectLibrary/AM_LayerMemory.h"

#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

TEST(LayerMemory, LayersAreNamedByNumberAndHoldAnIntegerFromMinusOneTo100) {
    AM_LayerMemory<12> memory(nullptr);
    EXPECT_STREQ(memory.name, "LMem: LayerMem");
    EXPECT_STREQ(memory.shortName, "LMem");
    EXPECT_EQ(memory.numParameters, 12);
    EXPECT_EQ(memory.numChannels, 0);
    EXPECT_EQ(memory.numModSources, 0);
    EXPECT_EQ(memory.getDataSize(), 0);
    EXPECT_EQ(memory.getVoiceStateSize(), 0);
    // The number shown is the local index plus one. Indexes 8 and 9 sit on both sides of the
    // change to two digits, where the short name shrinks from "LayMem9" to "LyMe10".
    const struct {
        int32_t local;
        const char* shortName;
        const char* longName;
    } cases[] = {{0, "LayMem1", "Layer Memory 1"},
                 {8, "LayMem9", "Layer Memory 9"},
                 {9, "LyMe10", "Layer Memory 10"},
                 {11, "LyMe12", "Layer Memory 12"}};
    for (const auto& c : cases) {
        const ParamInfo* info = memory.getParameterInfo(c.local);
        ASSERT_NE(info, nullptr) << c.local;
        EXPECT_STREQ(info->shortName, c.shortName);
        EXPECT_STREQ(info->longName, c.longName);
        EXPECT_EQ(info->kind(), ParamKind::Integer);
        EXPECT_EQ(info->minValue, -1.0f);
        EXPECT_EQ(info->maxValue, 100.0f);
        EXPECT_EQ(info->defaultValue, -1.0f);
        EXPECT_EQ(info->flags, 0x1008000u);
    }
    // With 12 layers the valid indexes are 0 to 11, so 12 is the first one past the end.
    EXPECT_EQ(memory.getParameterInfo(12), nullptr);
    EXPECT_EQ(memory.getParameterInfo(-1), nullptr);
    EXPECT_EQ(memory.value(0), -1);
}

TEST(LayerMemory, CharacteristicsGiveALayerItsMeaning) {
    LogCapture log;
    AM_LayerMemory<1> memory(nullptr);
    const AM_Name32* list = nullptr;
    EXPECT_EQ(memory.getValueStrings(0, &list), 0);
    EXPECT_NE(memory.getParameterPointer(0), nullptr) << "answered all the same";
    EXPECT_TRUE(log.contains(
        "AM_LayerMemory::getParameterPointer: please call setCharacteristics! See note in this method"));
    log.clear();

    memory.setCharacteristics(0, "Input Makeup", 0.0f, 1.0f, {"Off", "On"});
    EXPECT_TRUE(memory.hasCharacteristics());
    const ParamInfo& info = *memory.getParameterInfo(0);
    EXPECT_STREQ(info.longName, "Input Makeup");
    EXPECT_STREQ(info.shortName, "LayMem1");
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 1.0f);
    // The new range is 0 to 1, yet the default remains -1, so code reading a default must not
    // expect it to lie within minValue and maxValue.
    EXPECT_EQ(info.defaultValue, -1.0f) << "the default stays";
    ASSERT_EQ(memory.getValueStrings(0, &list), 2);
    EXPECT_STREQ(list[0].text, "Off");
    EXPECT_STREQ(list[1].text, "On");

    void* cell = memory.getParameterPointer(0);
    ASSERT_NE(cell, nullptr);
    *static_cast<int32_t*>(cell) = 1;
    EXPECT_EQ(memory.value(0), 1);
    EXPECT_EQ(memory.getParameterPointer(1), nullptr);
    // The log was cleared after the first notice and is compared whole here, so the pointer
    // request for layer 0 must have logged nothing once the characteristics were set.
    EXPECT_EQ(log.text(), "AM_LayerMemory::getParameterPointer index out of bounds 1!!\n");
}
