// The editor's bridge over an engine with XY controllers and their target records, and with modulation
// sources whose activity the bridge shows on the modules named after them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/ControlRig.h"

namespace {

// A view manager that also keeps what it was asked to broadcast.
class BroadcastHost : public TestViewHost {
public:
    void broadcast(int32_t, int32_t message, int32_t argument, void* data) override {
        broadcasts.push_back(std::to_string(message) + " " + static_cast<const char*>(data) + " " +
                             std::to_string(argument));
    }

    std::vector<std::string> broadcasts;
};

// Two XY axes with three targets each, a module "Knobs" with targets and a source selector, and the source
// modules "LFO1" and "ADSR1".
struct MetaRig {
    MetaRig() : bridge(engine) {
        engine.setEngageConfig(2, 3);
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        knobs->declare(ParamInfo("Cont", "Cutoff", ParamKind::Continuous, 0.0f, 100.0f, 0.0f));
        knobs->declare(ParamInfo("Wide", "Width", ParamKind::Continuous, -50.0f, 50.0f, 0.0f));
        knobs->declareList(ParamInfo("Src", "Source", ParamKind::Integer, 0.0f, 2.0f, 0.0f),
                           {"none", "LFO1", "ADSR1"});
        engine.engageWith({knobs, new RecordingModule(&engine, "LFO1: Lfo"),
                           new RecordingModule(&engine, "ADSR1: Envelope")});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
    }

    int32_t index(const char* module, const char* name) { return engine.getParameterIndex(module, name); }
    float value(const char* module, const char* name) {
        return engine.getParameterValue(index(module, name), false);
    }
    ParamInfo* info(const char* module, const char* name) { return engine.findParameter(module, name); }

    TestAudioMan engine;
    RecordingBridge bridge;
    BroadcastHost host;
};

} // namespace

TEST(ViewInterfaceMeta, TargetsAreAssignedToTheLowestFreeSlotAndTakenBackBySecondAssignment) {
    MetaRig rig;
    EXPECT_EQ(rig.bridge.getNumMetaParameters(), 2);
    EXPECT_EQ(rig.bridge.getNumMetaTargets(), 3);
    const int32_t cutoff = rig.index("Knobs", "Cont");
    const int32_t width = rig.index("Knobs", "Wide");
    rig.engine.setParameterValue(cutoff, 40.0f, false);

    rig.bridge.assignMetaTarget(0, cutoff, -1);
    EXPECT_EQ(rig.bridge.getMetaTarget(0, 0), cutoff);
    EXPECT_EQ(rig.bridge.getMetaTarget(1, 0), -1) << "the other axis keeps its slots";
    EXPECT_STREQ(rig.host.info[0].text, "X1 -> Cutoff");
    // The range parameters reach from the target's current value to its ends.
    EXPECT_EQ(rig.value("PCore", "ML11"), 60.0f);
    EXPECT_EQ(rig.value("PCore", "MR11"), -40.0f);
    EXPECT_EQ(rig.info("PCore", "ML11")->maxValue, 100.0f);
    EXPECT_EQ(rig.info("PCore", "ML11")->minValue, -100.0f);

    rig.bridge.assignMetaTarget(0, width, -1);
    EXPECT_EQ(rig.bridge.getMetaTarget(0, 1), width) << "the next free slot";

    rig.bridge.assignMetaTarget(0, cutoff, -1);
    EXPECT_EQ(rig.bridge.getMetaTarget(0, 0), -1) << "assigning a target again takes it back";
    EXPECT_EQ(rig.bridge.getMetaTarget(0, 1), width);
    EXPECT_STREQ(rig.host.info[0].text, "X1 unassigned");

    rig.bridge.assignMetaTarget(0, 65535, 1);
    EXPECT_EQ(rig.bridge.getMetaTarget(0, 1), -1) << "65535 clears a named slot";
    EXPECT_EQ(rig.bridge.getMetaTarget(0, 3), -1) << "beyond the slots";
}

TEST(ViewInterfaceMeta, ModulatorLightsFollowTheActivityBits) {
    MetaRig rig;
    rig.bridge.createModulatorList(rig.info("Knobs", "Src"));
    ASSERT_EQ(rig.bridge.getModulatorList().size(), 3u);
    EXPECT_TRUE(rig.bridge.isModulationParameter(rig.info("PCore", "ModU1")));
    AM_ParaMan& usage = *rig.engine.getParameterManager();

    usage.changeModSourceUsage(1, true);
    rig.bridge.updateModulatorLights(true);
    EXPECT_EQ(rig.host.broadcasts, (std::vector<std::string>{"35 LFO1 1", "35 ADSR1 0"}));
    EXPECT_TRUE(rig.bridge.isModuleEnabled("LFO1"));
    EXPECT_FALSE(rig.bridge.isModuleEnabled("ADSR1"));

    rig.host.broadcasts.clear();
    rig.bridge.updateModulatorLights(false);
    EXPECT_TRUE(rig.host.broadcasts.empty()) << "nothing changed";

    usage.changeModSourceUsage(1, false);
    usage.changeModSourceUsage(2, true);
    rig.bridge.updateModulatorLights(false);
    EXPECT_EQ(rig.host.broadcasts, (std::vector<std::string>{"35 LFO1 0", "35 ADSR1 1"}));
    EXPECT_FALSE(rig.bridge.isModuleEnabled("LFO1"));
    EXPECT_TRUE(rig.bridge.isModuleEnabled("ADSR1"));
}

// Every editor's bridge makes the sources' list as it connects, from the source selector of the widest
// range, whose values name every source (a selector declared without a range takes them all); a wider
// stepped parameter that selects no source plays no part. An editor that opens again makes it anew.
TEST(ViewInterfaceMeta, ConnectingMakesTheSourcesListFromTheWidestSelector) {
    TestAudioMan engine;
    auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
    knobs->declare(ParamInfo("Few", "Few", ParamKind::Integer, 0.0f, 1.0f, 0.0f), kParamFlagModSource);
    knobs->declare(ParamInfo("Wave", "Wave", ParamKind::Integer, 0.0f, 40.0f, 0.0f));
    knobs->declare(ParamInfo("All", "All", ParamKind::Integer, 0.0f, 0.0f, 0.0f), kParamFlagModSource);
    auto* lfo = new RecordingModule(&engine, "LFO1: Lfo");
    lfo->provideSources({"LFO1"});
    engine.engageWith({knobs, lfo});
    const ParamInfo* all = engine.findParameter("Knobs", "All");
    ASSERT_NE(all, nullptr);
    const auto sources = static_cast<std::size_t>(all->maxValue) + 1;
    ASSERT_GT(sources, static_cast<std::size_t>(lfo->firstModSource));
    RecordingBridge bridge(engine);
    BroadcastHost host;
    host.bridge = &bridge;
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        bridge.connectViewMan(&host);
        const std::vector<AM_Name32>& names = bridge.getModulatorList();
        ASSERT_EQ(names.size(), sources);
        EXPECT_STREQ(names[0].text, "none");
        EXPECT_STREQ(names[static_cast<std::size_t>(lfo->firstModSource)].text, "LFO1");
    }
}
