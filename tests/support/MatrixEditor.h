#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "support/PreferencesRig.h"
#include "support/TestAudioMan.h"

// The modulation matrix of the editor tests: the engine's modules "MM1" and "MM2", each with "Source" and
// "Via" and two slots of "Dest", "Depth", "Curve", "Qntze", "Rect", "Slew" and "SH" (Dest -1 to 1000,
// default -1, a float as the matrix keeps it, so that a target below 1 such as 0.5 can be stored; Depth
// -100 to 100; the shaping 0 to 10, default 0).
inline RecordingModule* addMatrixModule(TestAudioMan& engine, const char* name) {
    auto* module = new RecordingModule(&engine, name);
    module->declare(ParamInfo("Source", "Source", ParamKind::Integer, 0, 20, 0));
    module->declare(ParamInfo("Via", "Via", ParamKind::Integer, 0, 20, 0));
    for (const char* slot : {"1", "2"}) {
        const std::string n = slot;
        module->declare(
            ParamInfo(("Dest" + n).c_str(), ("Target " + n).c_str(), ParamKind::Continuous, -1, 1000, -1));
        module->declare(
            ParamInfo(("Depth" + n).c_str(), ("Depth " + n).c_str(), ParamKind::Continuous, -100, 100, 0));
        for (const char* shaping : {"Curve", "Qntze", "Rect", "Slew", "SH"})
            module->declare(
                ParamInfo((shaping + n).c_str(), (shaping + n).c_str(), ParamKind::Continuous, 0, 10, 0));
    }
    return module;
}

// A module with modulation slots as pairs of a source selector (flag 0x10) and the depth its unit names:
// "Src1"/"Amt1" and "Src2"/"Amt2" over the sources 0 to 1000 (the first five named), and "Src3" without depth
// whose maximum is 1.
inline RecordingModule* addSlotModule(TestAudioMan& engine, const char* name) {
    auto* module = new RecordingModule(&engine, name);
    const auto selector = [module](const char* shortName, const char* longName, float maximum,
                                   const char* unit) {
        ParamInfo info(shortName, longName, ParamKind::Integer, 0, maximum, 0);
        std::snprintf(info.unit, sizeof info.unit, "%s", unit);
        module->declareList(info, {"none", "LFO1", "ADSR1", "LFO2", "Env3"}, kParamFlagModSource);
    };
    // Wider than the engine's own selectors: the table names the sources after the widest one.
    selector("Src1", "Slot One", 1000, "Amt1");
    module->declare(ParamInfo("Amt1", "Amount One", ParamKind::Continuous, -1, 1, 0));
    selector("Src2", "Slot Two", 1000, "Amt2");
    module->declare(ParamInfo("Amt2", "Amount Two", ParamKind::Continuous, -1, 1, 0));
    selector("Src3", "Slot Three", 1, "");
    return module;
}

// An editor over an engine with the modulation matrix: the module "Knobs" ("Cont", a modulation target
// with flag 0x8; "Plain" without it; "Sel", the selector whose value texts name the sources "none",
// "LFO1", "ADSR1", "LFO2"), the matrix modules "MM1" and "MM2", the slot module "Mod" (grouped: flag
// 0x100 of its group) and the slot module "Fx" (not grouped), and a view manager without a window over
// 400 x 300 that reads skins of the tests.
struct MatrixEditor {
    explicit MatrixEditor(const ProcessDescription& identity) : bridge(engine) {
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        knobs->declare(ParamInfo("Cont", "Cutoff", ParamKind::Continuous, 0, 100, 50),
                       0x4 | kParamFlagAssignable);
        knobs->declare(ParamInfo("Plain", "Plain", ParamKind::Continuous, 0, 100, 50), 0x4);
        knobs->declareList(ParamInfo("Sel", "Sources", ParamKind::Integer, 0, 3, 0),
                           {"none", "LFO1", "ADSR1", "LFO2"});
        RecordingModule* mod = addSlotModule(engine, "Mod: Modulated");
        mod->setGroup(0x100, false, false);
        engine.engageWith({knobs, addMatrixModule(engine, "MM1: Matrix 1"),
                           addMatrixModule(engine, "MM2: Matrix 2"), mod,
                           addSlotModule(engine, "Fx: Effect")});
        // The module records carry the groups as the editor reads them: "Mod" grouped, "Fx" not.
        engine.getModuleInfo(engine.findParameter("Mod", "Src1")->moduleIndex)->group = 0x100;
        engine.getModuleInfo(engine.findParameter("Fx", "Src1")->moduleIndex)->group = 0;
        viewMan = std::make_unique<SeamViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->initialize({0, 0, 400, 300});
        viewMan->attachPreferences(identity);
        bridge.createModulatorList(engine.findParameter("Knobs", "Sel"));
        viewMan->getRootControl()->setEditMode(false, true);
    }
    ~MatrixEditor() { viewMan.reset(); }

    void read(const std::string& script) {
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), false);
        viewMan->getRootControl()->setEditMode(false, true);
    }
    template <class T> T* control(const char* name) {
        return dynamic_cast<T*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }
    ParamInfo* parameter(const char* module, const char* name) { return engine.findParameter(module, name); }
    float value(const char* module, const char* name) {
        return engine.getParameterValue(parameter(module, name)->ParamID, false);
    }
    // Sets a value as the host or a preset would: the editor hears of it on its next tick.
    void set(const char* module, const char* name, float v) {
        engine.setParameterValue(parameter(module, name)->ParamID, v, false);
    }
    // The view manager's tick: values changed in the engine reach the controls, timers run.
    void tick() { viewMan->timerTick(); }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<SeamViewMan> viewMan;
};
