/*
 * Checks the table of plug-in records and the ways to search it: by exact name, by four-character
 * ID and by record number. Only the first record is filled; the free ones have ID 0 and no name,
 * and no look-up may return them as a definition.
 */
#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"

#include <cstring>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

TEST(PlugInDefinition, TheLibraryOffersWendelgramInTheFirstRecord) {
    const PlugInDefinition& first = kPlugInDefinitions[0];
    EXPECT_EQ(first.kind, kPlugInKindDelay);
    // The first character is in the highest byte: Q is 0x51, m 0x6D, v 0x76 and k 0x6B.
    EXPECT_EQ(first.pluginID, 0x516D766Bu) << "Qmvk";
    EXPECT_STREQ(first.productName, "Wendelgram");
    EXPECT_EQ(first.manufacturerCode, fourCharCode("ZIfX"));
    EXPECT_STREQ(first.makerName, "zivo");
    EXPECT_EQ(first.inputBusses, 1);
    EXPECT_EQ(first.channelsPerBus, 2);
    EXPECT_EQ(first.outputBusses, 1);
    EXPECT_EQ(first.editorWidth, 1200);
    EXPECT_EQ(first.editorHeight, 600);
    for (int32_t i = 1; i < kMaxPlugInDefinitions; ++i) {
        EXPECT_EQ(kPlugInDefinitions[i].pluginID, 0u) << i;
        EXPECT_EQ(kPlugInDefinitions[i].productName, nullptr) << i;
    }
}

TEST(PlugInDefinition, LookUpsMatchTheExactNameOrTheId) {
    EXPECT_EQ(findPlugInDefinition("Wendelgram"), &kPlugInDefinitions[0]);
    EXPECT_EQ(findPlugInDefinition("wendelgram"), nullptr) << "case matters";
    EXPECT_EQ(findPlugInDefinition("Wendelgram "), nullptr);
    EXPECT_EQ(findPlugInDefinition(""), nullptr);
    EXPECT_EQ(findPlugInDefinition(nullptr), nullptr);
    EXPECT_EQ(findPlugInDefinitionByID(fourCharCode("Qmvk")), &kPlugInDefinitions[0]);
    EXPECT_EQ(findPlugInDefinitionByID(fourCharCode("qmvk")), nullptr);
    // The free records hold this very ID, so a plain comparison would find one of them.
    EXPECT_EQ(findPlugInDefinitionByID(0), nullptr) << "a free record is no definition";
}

TEST(PlugInDefinition, TheInstallerAsksForNamesByRecord) {
    LogCapture log;
    const char* name = getPlugName(0);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Wendelgram");
    EXPECT_TRUE(log.contains("getPlugName 0"));
    // A free record and a number outside the table give the same null, so a caller can try numbers
    // without knowing the table's size. The request is logged even when it fails.
    for (const int32_t n : {1, 31, 32, -1, 1000})
        EXPECT_EQ(getPlugName(n), nullptr) << n;
    EXPECT_TRUE(log.contains("getPlugName -1"));
}
