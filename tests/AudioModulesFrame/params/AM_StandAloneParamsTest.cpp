/*
 * Checks, through a full test engine, that the module found as "StdAlne" exists when a stand-alone
 * host number is set before engageWith, and is absent when no such number is set. One test goes
 * through the engine: it looks parameters up by name, writes one by ParamID and then reads the
 * result in the module's own data area. Another asks the module itself, by index, for the same
 * cells.
 */
#include "AudioModulesFrame/params/AM_StandAloneParams.h"

#include <cstring>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_Types.h"
#include "support/TestAudioMan.h"

TEST(StandAloneParams, AnEngineInTheStandAloneHostDeclaresTheInterfaceChoice) {
    TestAudioMan engine;
    engine.setStandAloneHost(7);
    engine.engageWith({});
    auto* params = dynamic_cast<AM_StandAloneParams*>(engine.findModule("StdAlne"));
    ASSERT_NE(params, nullptr);
    EXPECT_STREQ(params->getName(), "StdAlne: StandAloneParams");
    EXPECT_EQ(params->getStandAloneHost(), 7);
    EXPECT_EQ(params->getDataSize(), 2052);

    const ParamInfo* choice = engine.findParameter("StdAlne", "IF");
    const ParamInfo* list = engine.findParameter("StdAlne", "IFList");
    ASSERT_NE(choice, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(choice->longName, "Audio Interface");
    EXPECT_EQ(choice->type, 0);
    EXPECT_EQ(choice->maxValue, 100.0f);
    // Comparing the masked bits with the mask itself demands both of them; a test for non-zero
    // would pass with just one set.
    EXPECT_EQ(choice->flags & 0x180u, 0x180u);
    EXPECT_STREQ(list->longName, "Interface List");
    EXPECT_EQ(list->type, 1540);
    EXPECT_EQ(list->maxValue, 2048.0f);
    EXPECT_EQ(engine.getParameterValue(choice->ParamID, false), 0.0f);

    // The non-zero write comes first so that the reset below proves something: without it,
    // selectedInterface could be 0 even if initData did nothing.
    engine.setParameterValue(choice->ParamID, 3.0f, false);
    EXPECT_EQ(params->standAloneData()->selectedInterface, 3);
    params->initData(engine.getRenderContext());
    EXPECT_EQ(params->standAloneData()->selectedInterface, 0) << "initData selects no interface";
}

TEST(StandAloneParams, CellsAndTheListDescriptionByIndex) {
    TestAudioMan engine;
    engine.setStandAloneHost(1);
    engine.engageWith({});
    auto* params = dynamic_cast<AM_StandAloneParams*>(engine.findModule("StdAlne"));
    ASSERT_NE(params, nullptr);
    AM_StandAloneParams::Data* area = params->standAloneData();
    EXPECT_EQ(params->getParameterPointer(0), &area->selectedInterface);
    EXPECT_EQ(params->getParameterPointer(1), area->interfaceList);
    EXPECT_EQ(params->getParameterPointer(2), nullptr);
    EXPECT_EQ(params->getParameterData(0), nullptr);
    EXPECT_STREQ(static_cast<const char*>(params->getParameterData(1)), "comma separated,list");
    EXPECT_EQ(params->getParameterInfo(2), nullptr);
}

TEST(StandAloneParams, OtherHostsGetNoStandAloneParameters) {
    TestAudioMan engine;
    engine.engageWith({});
    EXPECT_EQ(engine.findModule("StdAlne"), nullptr);
}
