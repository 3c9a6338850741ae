/*
 * Checks how matrix modules are recognised among an engine's modules and how their slots are
 * searched by source or by target. The set is built once over an editor bridge and keeps the list
 * of modules, while parameter values and source names are fetched through the bridge at each
 * query. The tests therefore change engine values after building the set and expect new answers.
 * Slots count from 0 in the queries but from 1 in the parameter names, so slot 0 belongs to
 * "Dest1".
 */
#include "AudioModulesFrame/params/AM_ModMatrix.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_IViewInterface.h"
#include "AudioModulesFrame/core/AM_NamedValueList.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "support/TestAudioMan.h"

namespace {

// The editor's bridge over a real engine; only the editor's own parts (the undo list, the instance's value
// lists and source names) are stand-ins.
class EditorBridge : public AM_IViewInterface {
public:
    // Keeps a reference only, so the engine must outlive the bridge.
    explicit EditorBridge(TestAudioMan& engine) : engine(engine) {}

    int32_t getNumModules() override { return engine.getNumModules(); }
    ModuleInfo* getModuleInfo(int32_t index) override { return engine.getModuleInfo(index); }
    ParamInfo* getParameterInfo(int32_t index, bool published) override {
        return engine.getParameterInfo(index, published);
    }
    float getParameterValue(int32_t index, bool published) override {
        return engine.getParameterValue(index, published);
    }
    ParamInfo* findParameter(const char* moduleName, const char* parameterName) override {
        return engine.findParameter(moduleName, parameterName);
    }
    // The value comes by pointer, and the index is one of the internal list, hence the false for
    // published.
    void view_setParameter(int32_t index, const float* value) override {
        engine.setParameterValue(index, *value, false);
    }
    // The pointer leads into the vector's storage and holds only until sourceNames is changed.
    const AM_Name32* getModSourceNames(int32_t* count) override {
        *count = static_cast<int32_t>(sourceNames.size());
        return sourceNames.data();
    }
    // Lists are looked up under the current instanceName, so a test can switch lists by changing
    // that string.
    const AM_NamedValueList* findValueList(const char* listName) override {
        return findNamedValueList(listName, instanceName.c_str());
    }
    // Only records the call; it saves no value, so a test can count the steps and see their
    // parameter ids.
    void beginParameterUndo(const char* name, ParamInfo* info) override {
        undoSteps.emplace_back(name, info->ParamID);
    }

    TestAudioMan& engine;
    std::vector<AM_Name32> sourceNames{"none", "ADSR1", "LFO1"};
    std::string instanceName = "MatrixWithoutLists";
    std::vector<std::pair<std::string, int32_t>> undoSteps;
};

// A matrix module with "Source", "Via" (unless left out) and the slot parameters of the given slots
// (from 1): a target "Dest", a depth "Depth" and, in slot 1, a "Curve".
RecordingModule* matrixModule(TestAudioMan& engine, const char* name, std::vector<int32_t> slots,
                              bool withVia = true) {
    // The slots must not be empty, since the first one is read below to decide on the curve.
    auto* module = new RecordingModule(&engine, name);
    module->declare(ParamInfo("Source", "Source", ParamKind::Integer, 0.0f, 20.0f, 0.0f));
    if (withVia) module->declare(ParamInfo("Via", "Via", ParamKind::Integer, 0.0f, 20.0f, 0.0f));
    // Each number becomes part of the names, so a gap in the list, such as 1, 2, 4, gives a module
    // without "Dest3" and "Depth3". Targets start at -1, meaning none, and depths at 25, the
    // default the reset test expects back.
    for (const int32_t slot : slots) {
        const std::string number = std::to_string(slot);
        module->declare(ParamInfo(("Dest" + number).c_str(), ("Target " + number).c_str(),
                                  ParamKind::ParameterReference, -1.0f, 0.0f, -1.0f));
        module->declare(ParamInfo(("Depth" + number).c_str(), ("Depth " + number).c_str(),
                                  ParamKind::Continuous, -100.0f, 100.0f, 25.0f));
    }
    if (slots.front() == 1)
        module->declare(ParamInfo("Curve1", "Curve 1", ParamKind::Continuous, 0, 1, 0.5f));
    return module;
}

// An instance with two matrix modules among modules that are none: "MM1" with the slots 1, 2 and 4, "MM2"
// with three slots, "MM3" without "Via", "MMA" without digits, "Mod" without "MM", and the targets of
// "Osc".
struct MatrixInstance {
    MatrixInstance() {
        osc = new RecordingModule(&engine, "Osc: Oscillator");
        osc->declare(ParamInfo("Pitch", "Pitch", ParamKind::Continuous, -48.0f, 48.0f, 0.0f));
        osc->declare(ParamInfo("Level", "Level", ParamKind::Continuous, 0.0f, 1.0f, 1.0f));
        // The order matters: MM1 stands before MM2, and the tests expect modules and matches in
        // this order, with modules that do not qualify in between.
        engine.engageWith({osc, matrixModule(engine, "MM1: Matrix 1", {1, 2, 4}),
                           matrixModule(engine, "MM3: No Via", {1}, false),
                           matrixModule(engine, "MMA: Letters", {1}), matrixModule(engine, "Mod: Plain", {1}),
                           matrixModule(engine, "MM2: Matrix 2", {1, 2, 3})});
        // Indices are looked up after engaging and kept, because target parameters store a
        // parameter index as their value.
        pitch = engine.getParameterIndex("Osc", "Pitch");
        level = engine.getParameterIndex("Osc", "Level");
    }

    // Target and source parameters hold whole numbers as floats, so the integer is converted here;
    // the lookup goes by the short module name before the colon.
    void set(const char* module, const char* parameter, int32_t value) {
        engine.setParameterValue(engine.getParameterIndex(module, parameter), static_cast<float>(value),
                                 false);
    }

    // "module slot target-module:target source" per match.
    static std::vector<std::string> describe(const std::vector<ModMatrixMatch>& matches) {
        std::vector<std::string> lines;
        for (const ModMatrixMatch& m : matches)
            lines.push_back(std::string(m.moduleName) + " " + std::to_string(m.slot) + " " +
                            m.targetModuleName + ":" + m.target->shortName + " " + std::to_string(m.source));
        return lines;
    }

    // The engine is declared before the bridge, because members are built in this order and the
    // bridge binds to it.
    TestAudioMan engine;
    EditorBridge bridge{engine};
    RecordingModule* osc;
    int32_t pitch = -1;
    int32_t level = -1;
};

} // namespace

TEST(ModMatrix, TheSetKeepsNamedModulesWithSourceViaAndAFirstTarget) {
    MatrixInstance instance;
    const ModMatrixSet set(instance.bridge);
    std::vector<std::pair<std::string, int32_t>> found;
    for (const ModMatrixModule& module : set.getModules())
        found.emplace_back(module.moduleName, module.numSlots);
    EXPECT_EQ(found, (std::vector<std::pair<std::string, int32_t>>{{"MM1", 2}, {"MM2", 3}}))
        << "MM1 stops counting at its missing third target; MM3 lacks Via, MMA and Mod lack the name";

    struct Detect {
        const char* name;
        bool valid;
    };
    // Detection by name must agree with the set built above. A module that does not qualify comes
    // back with no name and no slots, not half filled.
    for (const Detect& d : {Detect{"MM1", true}, Detect{"MM3", false}, Detect{"MMA", false},
                            Detect{"Mod", false}, Detect{"Osc", false}}) {
        const ModMatrixModule module = ModMatrixSet::detectMatrixModule(instance.bridge, d.name);
        EXPECT_EQ(module.isValid(), d.valid) << d.name;
        if (!d.valid) {
            EXPECT_TRUE(module.moduleName == nullptr && module.numSlots == 0) << d.name;
        }
    }
}

TEST(ModMatrix, SlotParametersAreFoundByKindAndSlot) {
    MatrixInstance instance;
    const ModMatrixModule mm1 = ModMatrixSet::detectMatrixModule(instance.bridge, "MM1");
    struct Case {
        int32_t kind;
        int32_t slot;
        const char* expected; // null: no parameter
    };
    // Slot 3 of MM1 is found by its name "Dest4", although the module counts only two slots; the
    // search does not stop at numSlots. Kind 2 in slot 1 gives nothing because only "Curve1" was
    // declared, and kinds or slots out of range give nothing either.
    const Case cases[] = {
        {0, 0, "Dest1"}, {1, 0, "Depth1"}, {2, 0, "Curve1"}, {1, 1, "Depth2"}, {0, 3, "Dest4"},
        {2, 1, nullptr}, {3, 0, nullptr},  {7, 0, nullptr},  {-1, 0, nullptr}, {0, -1, nullptr},
    };
    for (const Case& c : cases) {
        const ParamInfo* info = ModMatrixSet::findSlotParameter(mm1, c.kind, c.slot);
        // EXPECT_STREQ takes two null pointers as equal, so the rows without a parameter need no
        // check of their own.
        EXPECT_STREQ(info != nullptr ? info->shortName : nullptr, c.expected)
            << "kind " << c.kind << " slot " << c.slot;
    }
    EXPECT_EQ(ModMatrixSet::findSlotParameter(ModMatrixModule{}, 0, 0), nullptr) << "an invalid module";
}

TEST(ModMatrix, SourcesAndTargetsAreMatchedFromTheCurrentValues) {
    MatrixInstance instance;
    // Both modules use source 3 at first. Of the five targets set, 0 and -1 are unused, which
    // leaves slot 0 of MM1 and slots 1 and 2 of MM2.
    instance.set("MM1", "Source", 3);
    instance.set("MM1", "Dest1", instance.pitch);
    instance.set("MM1", "Dest2", 0);
    instance.set("MM2", "Source", 3);
    instance.set("MM2", "Dest1", -1);
    instance.set("MM2", "Dest2", instance.level);
    instance.set("MM2", "Dest3", instance.pitch);
    const ModMatrixSet set(instance.bridge);

    EXPECT_EQ(MatrixInstance::describe(set.getTargetsForSource(3)),
              (std::vector<std::string>{"MM1 0 Osc:Pitch 3", "MM2 1 Osc:Level 3", "MM2 2 Osc:Pitch 3"}))
        << "targets 0 and -1 name no parameter";
    EXPECT_TRUE(set.getTargetsForSource(4).empty());
    EXPECT_EQ(MatrixInstance::describe(set.getSlotsForTarget(instance.pitch)),
              (std::vector<std::string>{"MM1 0 Osc:Pitch 3", "MM2 2 Osc:Pitch 3"}));

    // The set is not rebuilt: the same object must now report source 5 for MM2.
    instance.set("MM2", "Source", 5);
    EXPECT_EQ(MatrixInstance::describe(set.getSlotsForTarget(instance.pitch)),
              (std::vector<std::string>{"MM1 0 Osc:Pitch 3", "MM2 2 Osc:Pitch 5"}))
        << "values are read at the time of the call";
    EXPECT_EQ(MatrixInstance::describe(set.getTargetsForSource(5)),
              (std::vector<std::string>{"MM2 1 Osc:Level 5", "MM2 2 Osc:Pitch 5"}));
    const std::vector<ModMatrixMatch> matches = set.getTargetsForSource(5);
    ASSERT_FALSE(matches.empty());
    // A match carries the slot count of its module, here three for MM2, and the view it was found
    // through.
    EXPECT_EQ(matches[0].numSlots, 3);
    EXPECT_EQ(matches[0].view, &instance.bridge);
    // The number of internal parameters is one past the last valid index.
    EXPECT_TRUE(set.getSlotsForTarget(instance.engine.getNumInternalParameters()).empty())
        << "no such target";
}

TEST(ModMatrix, SourceNamesComeFromTheModulationListElseFromTheSources) {
    MatrixInstance instance;
    const ModMatrixSet set(instance.bridge);
    struct Case {
        int32_t source;
        const char* withoutList;
        const char* withList;
    };
    // The bridge has names for sources 0 to 2. With the list, 1 is renamed, 2 is missing from it
    // and falls back to "LFO1", and 7 has a name only there.
    const Case cases[] = {
        {1, "ADSR1", "Envelope"}, {2, "LFO1", "LFO1"}, {7, "", "Step"}, {-1, "", ""}, {3, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(set.getSourceName(c.source), c.withoutList) << c.source;
    ASSERT_TRUE(registerNamedValueList("MatrixWithList", "Modulation", {{1, "Envelope"}, {7, "Step"}}));
    // The same set picks up the new list because the instance name is used at each lookup.
    instance.bridge.instanceName = "MatrixWithList";
    for (const Case& c : cases)
        EXPECT_EQ(set.getSourceName(c.source), c.withList) << c.source;
}

TEST(ModMatrix, ResettingASlotParameterIsOneUndoStepToItsDefault) {
    MatrixInstance instance;
    const int32_t depth1 = instance.engine.getParameterIndex("MM1", "Depth1");
    // Moves the depth away from its default of 25, so that the reset is visible.
    instance.engine.setParameterValue(depth1, -70.0f, false);
    ModMatrixSet set(instance.bridge);
    // MM1 is the first module that qualifies.
    const ModMatrixModule mm1 = set.getModules().front();

    set.resetSlotParameter(mm1, static_cast<int32_t>(ModMatrixSlotKind::Depth), 0);
    EXPECT_EQ(instance.engine.getParameterValue(depth1, false), 25.0f);
    EXPECT_EQ(instance.bridge.undoSteps,
              (std::vector<std::pair<std::string, int32_t>>{{"Change Parameter", depth1}}));

    // Neither kind has a parameter in this slot, so the call must return before it opens an undo
    // step.
    set.resetSlotParameter(mm1, static_cast<int32_t>(ModMatrixSlotKind::SH), 0);
    set.resetSlotParameter(mm1, 9, 0);
    EXPECT_EQ(instance.bridge.undoSteps.size(), 1u) << "no step for a slot parameter that does not exist";
}
