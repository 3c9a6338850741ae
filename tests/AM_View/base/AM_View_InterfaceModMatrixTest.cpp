// The editor's bridge keeps the modulation-matrix modules of its instance and lets a slot reset be undone.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/params/AM_ModMatrix.h"
#include "support/ControlRig.h"

namespace {

// A view manager that keeps the undo records the bridge hands it.
class UndoKeepingHost : public TestViewHost {
public:
    // The bridge passes a raw pointer, and wrapping it in a unique_ptr here makes this host its
    // owner, so each record lives until the rig is gone.
    void beginUndo(AM_UndoObject* record) override { records.emplace_back(record); }

    std::vector<std::unique_ptr<AM_UndoObject>> records;
};

// A matrix module "MM1" the detector accepts, a look-alike "MM2" without "Via" it refuses, and a target.
struct MatrixBridgeRig {
    MatrixBridgeRig() : bridge(engine) {
        auto* target = new RecordingModule(&engine, "Osc: Oscillator");
        target->declare(ParamInfo("Pitch", "Pitch", ParamKind::Continuous, -48.0f, 48.0f, 0.0f));
        // The three texts belong to the values 0 to 2 in order, so value 1 reads "LFO1" and value
        // 2 reads "ADSR1". The source name test counts on this order.
        target->declareList(ParamInfo("Sel", "Sources", ParamKind::Integer, 0.0f, 2.0f, 0.0f),
                            {"none", "LFO1", "ADSR1"});
        engine.engageWith({target, matrixModule("MM1: Matrix", true), matrixModule("MM2: No Via", false)});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
    }

    // One numbered pair, "Dest1" and "Depth1", gives the module exactly one slot. The two modules
    // built here differ in name and in "Via" alone, so a refusal of "MM2" can only come from
    // those.
    RecordingModule* matrixModule(const char* name, bool withVia) {
        auto* module = new RecordingModule(&engine, name);
        module->declare(ParamInfo("Source", "Source", ParamKind::Integer, 0.0f, 20.0f, 0.0f));
        if (withVia) module->declare(ParamInfo("Via", "Via", ParamKind::Integer, 0.0f, 20.0f, 0.0f));
        module->declare(ParamInfo("Dest1", "Target 1", ParamKind::ParameterReference, -1.0f, 0.0f, -1.0f));
        // The last number is the default, 25. It is neither 0 nor the 80 a test sets, so a reset
        // to the default can't be mistaken for clearing the value or leaving it alone.
        module->declare(ParamInfo("Depth1", "Depth 1", ParamKind::Continuous, -100.0f, 100.0f, 25.0f));
        return module;
    }

    // The engine has to be declared before the bridge, because members are built in this order and
    // the bridge's constructor takes the engine.
    TestAudioMan engine;
    RecordingBridge bridge;
    UndoKeepingHost host;
};

} // namespace

TEST(ViewInterfaceModMatrix, TheSetHoldsTheAcceptedModulesAndIsBuiltOnce) {
    MatrixBridgeRig rig;
    ModMatrixSet& first = rig.bridge.getModMatrixSet();
    ASSERT_EQ(first.getModules().size(), 1u);
    EXPECT_STREQ(first.getModules()[0].moduleName, "MM1");
    EXPECT_EQ(first.getModules()[0].numSlots, 1);
    EXPECT_EQ(&rig.bridge.getModMatrixSet(), &first) << "later calls return the kept set";
}

TEST(ViewInterfaceModMatrix, ASlotResetGoesToTheEngineAsOneUndoableStep) {
    MatrixBridgeRig rig;
    const int32_t depth = rig.engine.getParameterIndex("MM1", "Depth1");
    rig.engine.setParameterValue(depth, 80.0f, false);
    ModMatrixSet& set = rig.bridge.getModMatrixSet();
    // Slots are counted from 0 while the parameter names count from 1, so slot 0 means "Depth1".
    set.resetSlotParameter(set.getModules()[0], static_cast<int32_t>(ModMatrixSlotKind::Depth), 0);
    rig.host.endUndo();
    EXPECT_EQ(rig.engine.getParameterValue(depth, false), 25.0f);
    ASSERT_EQ(rig.host.records.size(), 1u);
    AM_UndoObject& record = *rig.host.records[0];
    EXPECT_STREQ(record.getName(), "Change Parameter");
    // The value went from 80 to 25, and end() answers true for it. The undo that follows has to
    // bring back 80, the value before the reset, not the default.
    EXPECT_TRUE(record.end());
    record.undo();
    EXPECT_EQ(rig.engine.getParameterValue(depth, false), 80.0f);
}

TEST(ViewInterfaceModMatrix, SourceNamesComeFromTheModulatorList) {
    MatrixBridgeRig rig;
    // Starting at -1 proves that the call itself writes the 0, even when it has no names to
    // return.
    int32_t count = -1;
    rig.bridge.getModSourceNames(&count);
    EXPECT_EQ(count, 0) << "no names before the list is made";
    rig.bridge.createModulatorList(rig.engine.findParameter("Osc", "Sel"));
    const AM_Name32* names = rig.bridge.getModSourceNames(&count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[2].text, "ADSR1");
    EXPECT_EQ(rig.bridge.getModMatrixSet().getSourceName(1), "LFO1") << "without a \"Modulation\" value list";
}
