/*
 * Builds small module trees in a test engine, renders short blocks through them and checks what
 * the circuits did. Recording modules note the range, input row and data they were handed while
 * running, so order, channel splitting, modulation and data copies can be compared after the
 * block. The usual path is to create the modules, pass them to the engine's build, set options,
 * cells or events, render, and then read the records, the render context or the captured log.
 * Module indices, entry headers and the render context are used after build. A few tests need no
 * engine and use a circuit with a null owner.
 */
#include "AudioModulesFrame/core/AM_Circuit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "support/LogCapture.h"
#include "support/RenderTestEngine.h"

namespace {

// A stereo module that journals each call of its process function and sees its data area's first float.
class JournalModule : public PassThroughModule {
public:
    // The journal pointer may be null, which turns recording off. A journal that is passed has to
    // outlive the renders, so the tests declare the vector before the engine.
    JournalModule(AM_IAudioEngine* owner, const char* objectName, std::vector<std::string>* journalOut,
                  int32_t extraFlags = 0, int32_t channels = 2)
        : PassThroughModule(owner, objectName), journal(journalOut) {
        // The extra flags are added to those the base class set, not put in their place.
        flags |= extraFlags;
        numChannels = channels;
    }

    // Takes its readings before passing the audio on. The data address and first float come from
    // the entry, not from getData(), because the circuit may have pointed the entry at a copy or
    // changed the value by modulation for this run. The journal line "A 0+4 row 0" means module A
    // ran from sub-block 0 for four sub-blocks on input row 0.
    void process(int32_t* first, int32_t* count, ModuleEntry* entry, RenderContext* ctx) override {
        seenData = entry->data;
        // Read before the optional write below, so seenValue is the value the circuit supplied and
        // not the one this module stores.
        seenValue = entry->data[0];
        // Imitates a parameter being set while the module runs; the circuit must not overwrite
        // such a value when it takes its modulation back.
        if (writeDuringProcess) entry->data[0] = written;
        if (journal != nullptr)
            journal->push_back(std::string(shortName) + " " + std::to_string(*first) + "+" +
                               std::to_string(*count) + " row " + std::to_string(entry->inputRow));
        PassThroughModule::process(first, count, entry, ctx);
    }
    bool allowsParameterCopy() override { return copyAllowed; }
    // Local parameter 0 is the first float of the data area, the same float that process records.
    void* getParameterPointer(int32_t local) override { return local == 0 ? getData() : nullptr; }
    void randomizeParameters(float amount) override {
        if (journal != nullptr)
            journal->push_back(std::string(shortName) + " randomize " + std::to_string(amount));
    }

    std::vector<std::string>* journal;
    float* seenData = nullptr;
    float seenValue = 0.0f;
    bool writeDuringProcess = false;
    float written = 0.0f;
    bool copyAllowed = true;
};

// An attachment that records what the circuit asks of it.
class RecordingAttachment : public AM_ModuleAttachment {
public:
    // Keeps the last call's arguments, so after a block modIndex tells which modulation value was
    // asked for last.
    bool modulateInput(uint8_t tagIn, int32_t modIndexIn, RenderContext*, void*, int32_t) override {
        tag = tagIn;
        modIndex = modIndexIn;
        return true;
    }
    // Stays null until a circuit reports a run, which lets a test tell "not notified" from
    // "notified".
    void moduleProcessed(AM_AudioObject* module) override { processed = module; }
    int32_t tag = -1;
    int32_t modIndex = -1;
    AM_AudioObject* processed = nullptr;
};

// Renders the given number of equal blocks and drops the output. The default of 64 frames makes
// one range of four sub-blocks with 16 modulation values, so index 15 is the last value of a block
// throughout these tests. Both input channels share one buffer of zeros.
void renderSilence(RenderTestEngine& engine, int32_t blocks = 1, int32_t frames = 64) {
    std::vector<float> in(frames, 0.0f), outL(frames), outR(frames);
    for (int32_t block = 0; block < blocks; ++block)
        engine.renderBlock({in.data(), in.data()}, {outL.data(), outR.data()}, frames);
}

} // namespace

// The nested circuit runs as a whole at its place among the root's modules, so X and Y come
// between A and B. The second half reorders the nested circuit and expects the root's own order to
// stay as it was.
TEST(Circuit, ModulesRunInTheirCircuitOrder) {
    std::vector<std::string> journal;
    LogCapture log;
    RenderTestEngine engine;
    auto* nested = new AM_CircuitObject(&engine, 2, "Sub: Nested");
    nested->add(new JournalModule(&engine, "X: X", &journal));
    nested->add(new JournalModule(&engine, "Y: Y", &journal));
    engine.build(
        {new JournalModule(&engine, "A: A", &journal), nested, new JournalModule(&engine, "B: B", &journal)});
    renderSilence(engine);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"A 0+4 row 0", "X 0+4 row 0", "Y 0+4 row 0", "B 0+4 row 0"}));

    journal.clear();
    // Setting the order count to zero empties the order, and the setModule calls then fill it by
    // name. Y is named before X, so Y runs first although X was added first.
    nested->setOrderCount(0);
    nested->setModule("Y: Y", 0, 0);
    nested->setModule("X: X", 0, 0);
    // An unknown name is logged and adds nothing to the order; the journal below still holds just
    // the two known modules.
    nested->setModule("Z: Z", 0, 0);
    EXPECT_TRUE(log.contains("AM_CircuitObject::setModule( 'Z: Z' ) failed"));
    renderSilence(engine);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"A 0+4 row 0", "Y 0+4 row 0", "X 0+4 row 0", "B 0+4 row 0"}));
}

TEST(Circuit, AModuleNeedingMoreChannelsThanTheCircuitHasIsRefused) {
    LogCapture log;
    AM_CircuitObject circuit(nullptr, 2);
    // This module lives on the stack, so the circuit must leave a refused module to its caller and
    // not delete it.
    JournalModule wide(nullptr, "Wide: Wide", nullptr, 0, 4);
    circuit.add(&wide);
    EXPECT_TRUE(
        log.contains("CIRCUIT ERROR: AudioObject Wide: Wide needs more Channels than available! 4 vs 2"));
    EXPECT_EQ(circuit.getFirstChild(), nullptr);
    EXPECT_EQ(circuit.numEntries, 0);

    RenderTestEngine engine;
    // Here the module comes from the heap and the engine takes it over, so a refusal by the root
    // must not leave it behind as a child.
    engine.addModule(new JournalModule(&engine, "Wide: Wide", nullptr, 0, 4));
    EXPECT_EQ(engine.getRootCircuit()->getFirstChild(), nullptr)
        << "the engine deletes what its root refuses";
}

// A one-channel module in a two-channel circuit that splits per channel gets two entries. There is
// one module object, but its process function runs twice per block, on input rows 0 and 1. The
// voice states must differ, or the two channels would overwrite each other's running state.
TEST(Circuit, ChannelSplittingGivesEachChannelInstanceItsOwnEntry) {
    std::vector<std::string> journal;
    RenderTestEngine engine;
    auto* nested = new AM_CircuitObject(&engine, 2, "Sub: Split");
    nested->setChannelSplitting(1);
    nested->add(new JournalModule(&engine, "M: Mono", &journal, kFlagSplitPerChannel, 1));
    engine.build({nested});
    ASSERT_EQ(nested->numEntries, 2);
    const CircuitData* head = nested->header();
    EXPECT_EQ(head->entries[0].inputRow, 0);
    EXPECT_EQ(head->entries[1].inputRow, 1);
    EXPECT_NE(head->entries[0].voiceState, head->entries[1].voiceState);
    renderSilence(engine);
    EXPECT_EQ(journal, (std::vector<std::string>{"M 0+4 row 0", "M 0+4 row 1"}));
}

// Parameters are numbered in groups: the routing parameters as they were added, then one switch
// for each module with the active-switch flag, then the sync trigger. Three routings, two switches
// and the trigger make six. The module without the flag gets no number, so the second switch
// follows directly at index 4.
TEST(Circuit, RoutingSwitchAndSyncParametersAreDeclaredInOrder) {
    RenderTestEngine engine;
    auto* nested = new AM_CircuitObject(&engine, 2, "Sub: Nested");
    nested->add(new JournalModule(&engine, "Delay: Delay", nullptr, kFlagActiveSwitch));
    nested->add(new JournalModule(&engine, "Plain: Plain", nullptr));
    nested->add(new JournalModule(&engine, "Modulator: Mod", nullptr, kFlagActiveSwitch));
    // The arguments are the number of choices, the name and the default choice, and the result is
    // the new local index. Three choices give a maximum of 2, since values count from zero. An
    // empty or null name falls back to a generated one.
    EXPECT_EQ(nested->addRoutingParameters(3, "", 1), 0);
    EXPECT_EQ(nested->addRoutingParameters(2, "Feedback Path", 0), 1);
    EXPECT_EQ(nested->addRoutingParameters(4, nullptr, 2), 2);
    nested->setSyncTrigger(true);
    engine.build({nested});
    EXPECT_EQ(nested->numParameters, 6);

    // The short names of the second and third routing carry a running number. A switch name is a
    // hash sign and the module's short name, which for "Modulator" is cut to "Modula".
    const struct {
        const char* shortName;
        const char* longName;
        float maximum;
        float defaultValue;
        uint32_t flags;
    } expected[] = {
        {"CrcR", "Circuit Routing ", 2, 1, 0x84},   {"CrcR2", "Feedback Path", 1, 0, 0x84},
        {"CrcR3", "Circuit Routing 3", 3, 2, 0x84}, {"#Delay", "Active #Delay", 1, 1, 0x84},
        {"#Modula", "Active #Modula", 1, 1, 0x84},  {"CiTr", "Sync Trigger", 1, 1, 0x104},
    };
    for (int32_t local = 0; local < 6; ++local) {
        SCOPED_TRACE(local);
        const ParamInfo* info = nested->getParameterInfo(local);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, expected[local].shortName);
        EXPECT_STREQ(info->longName, expected[local].longName);
        EXPECT_EQ(info->kind(), ParamKind::Integer);
        EXPECT_EQ(info->minValue, 0.0f);
        EXPECT_EQ(info->maxValue, expected[local].maximum);
        EXPECT_EQ(info->defaultValue, expected[local].defaultValue);
        EXPECT_EQ(info->flags, expected[local].flags);
    }
    EXPECT_EQ(nested->getParameterInfo(6), nullptr);

    const AM_Name32* texts = nullptr;
    EXPECT_EQ(nested->getValueStrings(3, &texts), 2);
    EXPECT_STREQ(texts[0].text, "Off");
    EXPECT_STREQ(texts[1].text, "On");
    static const AM_Name32 paths[] = {"serial", "parallel"};
    // A routing parameter has no texts until some are supplied, and then reports one per choice.
    EXPECT_EQ(nested->getValueStrings(1, &texts), 0);
    nested->setRoutingValueStrings(1, paths);
    EXPECT_EQ(nested->getValueStrings(1, &texts), 2);
    // The circuit hands back the caller's own array and not a copy, so the array must live as long
    // as the circuit may be asked for it; here it is static.
    EXPECT_EQ(texts, paths);

    *static_cast<int32_t*>(nested->getParameterPointer(1)) = 1;
    float value = 1.0f;
    // The new value is stored in the parameter's cell first and setParameter is called afterwards
    // to make the circuit act on it.
    nested->setParameter(1, value, 0.0f);
    EXPECT_EQ(nested->getRoutingValue(1), 1);
    EXPECT_EQ(*static_cast<int32_t*>(nested->getParameterPointer(3)), 1) << "a switch cell starts on";
    // The sync trigger has no cell, so code that writes through parameter pointers must expect
    // null here.
    EXPECT_EQ(nested->getParameterPointer(5), nullptr);
}

TEST(Circuit, RoutingCellsAndUnknownSwitchesAreGuarded) {
    LogCapture log;
    AM_CircuitObject circuit(nullptr, 2);
    // Fills all the routing cells there are. The next request must return -1 and leave the
    // parameter count alone, so that no index exists without a cell behind it.
    for (int32_t i = 0; i < kMaxRoutingParameters; ++i)
        circuit.addRoutingParameters(2, "", 0);
    EXPECT_EQ(circuit.addRoutingParameters(2, "", 0), -1);
    EXPECT_TRUE(log.contains("has no cell for another routing parameter"));
    EXPECT_EQ(circuit.numParameters, kMaxRoutingParameters);

    float value = 1.0f;
    // The first index after the routing parameters would be a module switch, but this circuit
    // holds no modules, so the call is logged and otherwise ignored.
    circuit.setParameter(kMaxRoutingParameters, value, 0.0f);
    EXPECT_TRUE(log.contains("ALERT: AM_CircuitObject got bypass info for non-existing Module"));
    log.clear();
    // With the sync trigger on, the same index now belongs to the trigger and is accepted without
    // a message. The log was cleared first so that the earlier alert cannot be mistaken for a new
    // one.
    circuit.setSyncTrigger(true);
    circuit.setParameter(kMaxRoutingParameters, value, 0.0f);
    EXPECT_EQ(log.text(), "");
}

// A switch takes effect in two steps: setting the parameter leaves the module active, and the next
// rendered block turns it off. The latency follows the active state, from 7 down to 0, so it must
// be read again after that block.
TEST(Circuit, ASwitchedOffModuleIsInactiveAndAddsNoLatency) {
    RenderTestEngine engine;
    auto* module = new JournalModule(&engine, "Dly: Delayed", nullptr, kFlagActiveSwitch);
    module->latency = 7;
    engine.build({module});
    AM_MainLoopCircuit* root = engine.getRootCircuit();
    EXPECT_EQ(root->getLatency(), 7);
    EXPECT_TRUE(root->isActiveFor(module->moduleIndex));
    // The root's own parameters come first, so the first index after them is the switch of the
    // single switchable module.
    const int32_t local = AM_MainLoopCircuit::kNumOwnParameters;
    *static_cast<int32_t*>(root->getParameterPointer(local)) = 0;
    float value = 0.0f;
    root->setParameter(local, value, 0.0f);
    EXPECT_TRUE(root->isActiveFor(module->moduleIndex)) << "switches are applied by the audio thread";
    renderSilence(engine);
    EXPECT_FALSE(root->isActiveFor(module->moduleIndex));
    EXPECT_FALSE(module->isActive());
    EXPECT_EQ(root->getLatency(), 0);
    // Another module index must not be affected by this switch.
    EXPECT_TRUE(root->isActiveFor(0));
}

// Modulation changes the target before the module runs and puts the base value back afterwards.
// With the wheel at 1, the change is depth times 0.01, and the sum is kept between minimum and
// maximum: 0.25 + 0.5 = 0.75, while a depth of 100 gives 1.25 and ends at 1.0. A via source scales
// the change by 1 - amount + amount * via: with the bend at 0.5, an amount of 50 % gives 0.75, so
// 0.25 + 0.5 * 0.75 = 0.625.
TEST(Circuit, ModulationIsAppliedAroundTheModulesAndRestoredAfterwards) {
    const struct {
        const char* name;
        float depth;
        bool via;
        float viaAmount;
        float base;
        float seen;
    } cases[] = {
        {"half depth", 50.0f, false, 0.0f, 0.25f, 0.75f},
        {"clamped to the maximum", 100.0f, false, 0.0f, 0.25f, 1.0f},
        {"clamped to the minimum", -50.0f, false, 0.0f, 0.25f, 0.0f},
        {"scaled by a via source at 0.5", 50.0f, true, 100.0f, 0.25f, 0.5f},
        {"a via amount of 50 %", 50.0f, true, 50.0f, 0.25f, 0.625f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderTestEngine engine;
        engine.numMatrixSlots = 2;
        auto* module = new JournalModule(&engine, "Tgt: Target", nullptr);
        engine.build({module});
        engine.modRoutingChanged = false; // the routing below is made by hand, not rebuilt from the records
        // Linear smoothing brings a source to its target within one block, so a single render is
        // enough to see the full wheel and bend values.
        engine.setOption(kOptionSmoothing, kSmoothingLinear);
        AM_MainLoopCircuit* root = engine.getRootCircuit();
        RenderContext& ctx = *engine.getRenderContext();
        ASSERT_EQ(ctx.numCircuits, 1);
        float* target = module->getData();
        *target = c.base;
        ModAssignment& record = ctx.modAssignments[0];
        record = ModAssignment{};
        // Source numbers in a record count across the whole engine, so the root's first source is
        // added to the global source's own position.
        record.source = root->firstModSource + static_cast<int32_t>(GlobalSource::ModWheel);
        record.parameter = 0;
        record.depth = c.depth;
        // Zero stands for no via source; the depth then applies unscaled.
        record.viaSource = c.via ? root->firstModSource + static_cast<int32_t>(GlobalSource::PitchBend) : 0;
        record.viaAmount = c.viaAmount;
        record.target = target;
        // Turns the depth in percent into parameter units for a parameter that spans 0 to 1.
        record.range = 0.01f;
        record.minimum = 0.0f;
        record.maximum = 1.0f;
        // The record is listed for both applying and restoring. With the apply list alone the
        // modulated value would stay in the module's data and the next block would add to it
        // again.
        ctx.applyCounts[0] = ctx.restoreCounts[0] = 1;
        ctx.applyLists[0] = ctx.restoreLists[0] = 0;
        root->handleEvent(kEventModWheel, 0, 1.0f, 1.0f, 0);
        root->handleEvent(kEventPitchBend, 0, 0.0f, 0.5f, 0);
        renderSilence(engine);
        EXPECT_FLOAT_EQ(module->seenValue, c.seen);
        EXPECT_EQ(*target, c.base) << "restored after the range";

        // The module now overwrites the modulated value during its run. Putting the base of 0.25
        // back would lose that write, so 0.9 has to remain.
        module->writeDuringProcess = true;
        module->written = 0.9f;
        renderSilence(engine);
        EXPECT_EQ(*target, 0.9f) << "a value set meanwhile is kept";
    }
}

// Starts from records that hold a parameter, a source and a depth, and lets the render fill in
// targets, limits and lists. Each of the two continuous parameters must land in the list of the
// circuit that directly holds its module, so root and nested circuit end with one assignment
// apiece.
TEST(Circuit, TheRoutingRebuildHandsEachAssignmentToTheInnermostCircuit) {
    // An engine whose parameter descriptions stand in for the parameter manager's.
    class RoutingEngine : public RenderTestEngine {
    public:
        // The returned pointer leads into the vector and is good until the next declare, which may
        // move the elements; all declarations are therefore made before rendering.
        ParamInfo* getParameterInfo(int32_t index, bool) override {
            for (ParamInfo& info : params)
                if (info.ParamID == index) return &info;
            return nullptr;
        }
        // Copies the module's index at the time of the call, so it is used after build.
        void declare(int32_t id, ParamKind kind, const AM_AudioObject* module, float maximum) {
            ParamInfo info("P", "P", kind, 0.0f, maximum, 0.0f);
            info.ParamID = id;
            info.moduleIndex = module->moduleIndex;
            info.localIndex = 0;
            params.push_back(info);
        }
        std::vector<ParamInfo> params;
    };
    RoutingEngine engine;
    engine.numMatrixSlots = 3;
    auto* outer = new JournalModule(&engine, "A: Outer", nullptr);
    auto* inner = new JournalModule(&engine, "B: Inner", nullptr);
    auto* nested = new AM_CircuitObject(&engine, 2, "Sub: Nested");
    nested->add(inner);
    engine.build({outer, nested});
    engine.setOption(kOptionSmoothing, kSmoothingLinear);
    engine.declare(10, ParamKind::Continuous, outer, 1.0f);
    engine.declare(11, ParamKind::Continuous, inner, 2.0f);
    engine.declare(12, ParamKind::Integer, outer, 1.0f);
    RenderContext& ctx = *engine.getRenderContext();
    // Depth is taken relative to the parameter's span. The outer value becomes 0.25 + 0.5 * 1 =
    // 0.75 and the inner one 0.5 + 0.25 * 2 = 1.0. The third record names an integer parameter and
    // gets no target.
    const float depths[] = {50.0f, 25.0f, 100.0f};
    for (int32_t i = 0; i < 3; ++i) {
        ctx.modAssignments[i].parameter = 10 + i;
        ctx.modAssignments[i].source = engine.getRootCircuit()->firstModSource;
        ctx.modAssignments[i].depth = depths[i];
    }
    // Asks for the rebuild; the render carries it out and clears the flag.
    engine.modRoutingChanged = true;
    outer->getData()[0] = 0.25f;
    inner->getData()[0] = 0.5f;
    engine.getRootCircuit()->handleEvent(kEventModWheel, 0, 1.0f, 1.0f, 0);
    renderSilence(engine);

    EXPECT_FALSE(engine.modRoutingChanged);
    EXPECT_FLOAT_EQ(outer->seenValue, 0.75f);
    EXPECT_FLOAT_EQ(inner->seenValue, 1.0f);
    EXPECT_EQ(ctx.applyCounts[engine.getRootCircuit()->circuitIndex], 1);
    EXPECT_EQ(ctx.applyCounts[nested->circuitIndex], 1);
    EXPECT_EQ(ctx.modAssignments[1].maximum, 2.0f);
    EXPECT_EQ(ctx.modAssignments[2].target, nullptr) << "a stepped parameter is not modulated";
    // Both base values must be back after the block, in the nested circuit as well as in the root.
    EXPECT_EQ(outer->getData()[0], 0.25f);
    EXPECT_EQ(inner->getData()[0], 0.5f);
}

// While its use count is raised, a module that allows it runs on a copy of its data. The
// attachment is still asked for modulation, but is not told that the module was processed. Once
// copying is refused, the module runs on its own data and the notification arrives.
TEST(Circuit, AModuleInUseRunsOnACopyOfItsDataAndHearsItsAttachments) {
    RenderTestEngine engine;
    auto* module = new JournalModule(&engine, "Use: Used", nullptr);
    engine.build({module});
    module->changeUseCount(true);
    engine.getRootCircuit()->buildRunList(nullptr, engine.getRenderContext());
    // Written after the run list was built, yet the module sees 0.5, so the copy has to be taken
    // for the run and not when the list is made.
    module->getData()[0] = 0.5f;
    RecordingAttachment attachment;
    module->attach(&attachment, 1, 2);
    renderSilence(engine);
    EXPECT_NE(module->seenData, module->getData());
    EXPECT_EQ(module->seenValue, 0.5f);
    EXPECT_EQ(attachment.modIndex, 15) << "the last modulation value of a four-sub-block range";
    EXPECT_EQ(attachment.processed, nullptr) << "a module run on a copy tells nobody";

    // Takes effect at the next block without another call to buildRunList.
    module->copyAllowed = false;
    renderSilence(engine);
    EXPECT_EQ(module->seenData, module->getData());
    EXPECT_EQ(attachment.processed, module);
}

// A module may choose another process function when a parameter changes, but the entry keeps the
// function fetched earlier. The message makes the circuit ask again. It passes 0 here although the
// module sits in entry 1, so the data address is what leads to the module.
TEST(Circuit, AParameterSetMessageFetchesTheProcessFunctionsAgain) {
    class Switching : public PassThroughModule {
    public:
        using PassThroughModule::PassThroughModule;
        ProcessFunction getProcessFunction(RenderContext* ctx) override {
            return other ? &Switching::quiet : PassThroughModule::getProcessFunction(ctx);
        }
        static void quiet(int32_t*, int32_t*, ModuleEntry*, RenderContext*) {}
        bool other = false;
    };
    RenderTestEngine engine;
    auto* module = new Switching(&engine);
    engine.build({module});
    CircuitData* head = engine.getRootCircuit()->header();
    module->other = true;
    engine.getRootCircuit()->receiveMessage(nullptr, kMessageParameterSet, 0, module->getData());
    ASSERT_EQ(head->entries[1].object, module) << "entry 0 is the parameter manager";
    EXPECT_EQ(head->entries[1].process, &Switching::quiet);
}

// A module in use runs on a copy of its data area; a parameter set from inside its run names the module's
// own data, which the entry does not point at meanwhile. The refresh must still reach the entry.
TEST(Circuit, AParameterSetMessageDuringTheModulesRunOnItsDataCopyReachesItsEntry) {
    class SwitchingInItsRun : public PassThroughModule {
    public:
        using PassThroughModule::PassThroughModule;
        ProcessFunction getProcessFunction(RenderContext* ctx) override {
            return other ? &SwitchingInItsRun::quiet : PassThroughModule::getProcessFunction(ctx);
        }
        // Sends the message from inside the module's own run. The flag is set first, so that the
        // new fetch returns the quiet function; the current run still finishes through the base
        // class.
        void process(int32_t* first, int32_t* count, ModuleEntry* entry, RenderContext* ctx) override {
            // Noted during the run, because the entry points back at the module's own data once
            // the block is done.
            ranOnCopy = entry->data != getData();
            other = true;
            static_cast<AM_CircuitObject*>(getParent())
                ->receiveMessage(nullptr, kMessageParameterSet, moduleIndex, getData());
            PassThroughModule::process(first, count, entry, ctx);
        }
        static void quiet(int32_t*, int32_t*, ModuleEntry*, RenderContext*) {}
        bool other = false;
        bool ranOnCopy = false;
    };
    RenderTestEngine engine;
    auto* module = new SwitchingInItsRun(&engine);
    engine.build({module});
    module->changeUseCount(true);
    engine.getRootCircuit()->buildRunList(nullptr, engine.getRenderContext());
    std::vector<float> in(64, 0.25f), out(64);
    engine.renderBlock({in.data(), in.data()}, {out.data(), out.data()}, 64);
    ASSERT_TRUE(module->ranOnCopy) << "the case needs the module on its data copy";
    CircuitData* head = engine.getRootCircuit()->header();
    ASSERT_EQ(head->entries[1].object, module);
    EXPECT_EQ(head->entries[1].process, &SwitchingInItsRun::quiet);
    EXPECT_EQ(head->entries[1].data, module->getData()) << "the entry points at the module's own data again";
}

// ---------------------------------------------------------------------------------------------------------
// Main loop

TEST(MainLoopCircuit, DeclaresItsOwnParametersBeforeTheCircuits) {
    RenderTestEngine engine;
    engine.build({new JournalModule(&engine, "Sw: Switched", nullptr, kFlagActiveSwitch)});
    AM_MainLoopCircuit* root = engine.getRootCircuit();
    // Three parameters belong to the root itself; the switch of the one switchable module follows
    // at index 3.
    const struct {
        const char* shortName;
        const char* longName;
        ParamKind kind;
        float maximum;
        float defaultValue;
        uint32_t flags;
    } expected[] = {
        {"CcOp", "Output", ParamKind::Continuous, 200, 100, 0x7},
        {"RnDm", "Random", ParamKind::Continuous, 100, 10, 0x403},
        {"RnDmB", "Randomize", ParamKind::Integer, 1, 0, 0x2480},
        {"#Sw", "Active #Sw", ParamKind::Integer, 1, 1, 0x84},
    };
    EXPECT_EQ(root->getNumParameters(false), 4);
    for (int32_t local = 0; local < 4; ++local) {
        SCOPED_TRACE(local);
        const ParamInfo* info = root->getParameterInfo(local);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, expected[local].shortName);
        EXPECT_STREQ(info->longName, expected[local].longName);
        EXPECT_EQ(info->kind(), expected[local].kind);
        EXPECT_EQ(info->maxValue, expected[local].maximum);
        EXPECT_EQ(info->defaultValue, expected[local].defaultValue);
        EXPECT_EQ(info->flags, expected[local].flags);
    }
    // The parameter pointer leads straight to the member, so a write through either is seen by
    // getOutputLevel at once.
    EXPECT_EQ(root->getParameterPointer(0), &root->outputLevel);
    root->outputLevel = 80.0f;
    EXPECT_EQ(root->getOutputLevel(), 80.0f);
    const AM_Name32* texts = nullptr;
    // Being an integer parameter does not bring texts with it: the randomize button has none,
    // while the switch has two.
    EXPECT_EQ(root->getValueStrings(2, &texts), 0);
    EXPECT_EQ(root->getValueStrings(3, &texts), 2);
    EXPECT_STREQ(root->getName(), "main: Main Output");
}

// Parameter 1 holds the amount and parameter 2 starts the action. The value argument stays 0 in
// both calls and only the cell changes from 0 to 1, which shows that the cell decides. The amount
// reaches the modules unchanged, as 10.
TEST(MainLoopCircuit, RandomizeRandomisesTheWholeTree) {
    std::vector<std::string> journal;
    LogCapture log;
    RenderTestEngine engine;
    engine.build(
        {new JournalModule(&engine, "A: A", &journal), new JournalModule(&engine, "B: B", &journal)});
    AM_MainLoopCircuit* root = engine.getRootCircuit();
    *static_cast<float*>(root->getParameterPointer(1)) = 10.0f;
    float value = 0.0f;
    root->setParameter(2, value, 0.0f);
    EXPECT_TRUE(journal.empty()) << "Randomize at 0 does nothing";
    *static_cast<int32_t*>(root->getParameterPointer(2)) = 1;
    root->setParameter(2, value, 0.0f);
    EXPECT_TRUE(log.contains("randomizing..."));
    EXPECT_EQ(journal, (std::vector<std::string>{"B randomize 10.000000", "A randomize 10.000000"}))
        << "children and later siblings first";
}

// The four global sources have fixed names. An index beyond them falls back to the object's name
// followed by the index, as with 5 here, and still fills in descriptor and size.
TEST(MainLoopCircuit, NamesItsFourGlobalSources) {
    AM_MainLoopCircuit root(nullptr, 2);
    const struct {
        int32_t index;
        const char* name;
        int32_t descriptor;
    } expected[] = {{0, "ModWhl", 0x00060002},
                    {1, "PitchW", 0x00050003},
                    {2, "CtrlA", 0x00070002},
                    {3, "CtrlB", 0x00070002},
                    {5, "main: Main Output 5", 0x000A0000}};
    for (const auto& e : expected) {
        ModSourceName out{};
        root.getModSourceName(e.index, &out);
        EXPECT_STREQ(out.name, e.name);
        EXPECT_EQ(out.descriptor, e.descriptor);
        EXPECT_EQ(out.size, 1);
    }
}

TEST(MainLoopCircuit, MidiEventsDriveTheirGlobalSource) {
    const struct {
        int32_t type;
        GlobalSource source;
    } cases[] = {{kEventModWheel, GlobalSource::ModWheel},
                 {kEventPitchBend, GlobalSource::PitchBend},
                 {kEventControlA, GlobalSource::ControlA},
                 {kEventControlB, GlobalSource::ControlB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        RenderTestEngine engine;
        engine.build({});
        engine.setOption(kOptionSmoothing, kSmoothingLinear);
        AM_MainLoopCircuit* root = engine.getRootCircuit();
        // The fourth argument, 0.5, is what the source takes; the third, 64, must not show up in
        // the result.
        root->handleEvent(c.type, 0, 64.0f, 0.5f, 0);
        root->handleEvent(1, 0, 1.0f, 0.9f, 0); // a plain controller drives no global source
        renderSilence(engine);
        const RenderContext& ctx = *engine.getRenderContext();
        // All global sources are checked, so an event that also moved a neighbouring source would
        // fail. The single stored value and the last value of the row have to agree.
        for (int32_t source = 0; source < kNumGlobalSources; ++source) {
            const float expected = source == static_cast<int32_t>(c.source) ? 0.5f : 0.0f;
            EXPECT_EQ(ctx.modSourceValues[root->firstModSource + source], expected) << source;
            EXPECT_EQ(modSourceRow(ctx, root->firstModRow + source)[15], expected) << source;
        }
    }
}

TEST(MainLoopCircuit, GlobalSourcesMoveByTheirSmoothingMode) {
    RenderTestEngine engine;
    engine.build({});
    AM_MainLoopCircuit* root = engine.getRootCircuit();
    const RenderContext& ctx = *engine.getRenderContext();
    // The row is the live buffer that each render writes anew, so the pointer is kept and read
    // again after every block.
    const float* row = modSourceRow(ctx, root->firstModRow + static_cast<int32_t>(GlobalSource::PitchBend));
    const auto bend = [&](float target) { root->handleEvent(kEventPitchBend, 0, 0.0f, target, 0); };

    engine.setOption(kOptionSmoothing, kSmoothingLinear);
    bend(0.5f);
    renderSilence(engine);
    // Linear smoothing spreads the way over the 16 values of the range: the first is 0.5 / 16 =
    // 0.03125, and the last must equal the target without rounding error.
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_FLOAT_EQ(row[i], 0.5f * static_cast<float>(i + 1) / 16.0f) << i;
    EXPECT_EQ(row[15], 0.5f) << "the ramp ends exactly on the target";

    engine.setOption(kOptionSmoothing, kSmoothingLinear30);
    bend(0.0f);
    renderSilence(engine);
    // From 0.5 towards 0 the value covers 30 % of the distance: 0.5 - 0.15 = 0.35.
    EXPECT_FLOAT_EQ(row[15], 0.35f) << "30 % of the way per range";

    // The remaining distance of 0.00005 is too small to ramp, so the first value of the row is
    // already the target.
    bend(0.35f + 5e-5f);
    renderSilence(engine);
    EXPECT_EQ(row[0], 0.35f + 5e-5f) << "a difference below the snap distance is applied at once";

    RenderTestEngine adaptiveEngine;
    adaptiveEngine.build({}, 48000.0f);
    AM_MainLoopCircuit* adaptiveRoot = adaptiveEngine.getRootCircuit();
    const float* adaptiveRow =
        modSourceRow(*adaptiveEngine.getRenderContext(),
                     adaptiveRoot->firstModRow + static_cast<int32_t>(GlobalSource::PitchBend));
    adaptiveRoot->handleEvent(kEventPitchBend, 0, 0.0f, 0.5f, 0);
    // The step depends on the distance and the sample rate. Here it is 0.5 * 0.00025 / 0.075625,
    // about 0.00165 per modulation value, so the way to 0.5 takes about 302 values or 19 blocks.
    const float step = 0.5f * (12.0f / 48000.0f) / (0.275f * 0.275f);
    std::vector<float> values;
    // Collects the rows until the target is reached; the limit of 40 blocks ends the loop if it
    // never is.
    for (int32_t block = 0; block < 40 && (values.empty() || values.back() != 0.5f); ++block) {
        renderSilence(adaptiveEngine);
        values.insert(values.end(), adaptiveRow, adaptiveRow + 16);
    }
    EXPECT_FLOAT_EQ(values[0], step);
    EXPECT_FLOAT_EQ(values[9], 10.0f * step) << "the step is kept while approaching";
    EXPECT_EQ(values.back(), 0.5f);
    // The last step must be cut short at the target, since a full one could pass it.
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v <= 0.5f; }));
    const auto reached = std::find(values.begin(), values.end(), 0.5f) - values.begin();
    // The arrival may differ from the computed 302.5 values by up to one block of 16.
    EXPECT_NEAR(static_cast<double>(reached), 0.5 / step, 16.0);
}

TEST(MainLoopCircuit, AnAdaptiveRampTurnsAtOnceWhenTheTargetGoesBack) {
    RenderTestEngine engine;
    engine.build({});
    AM_MainLoopCircuit* root = engine.getRootCircuit();
    const float* row = modSourceRow(*engine.getRenderContext(), root->firstModRow);
    root->handleEvent(kEventModWheel, 0, 1.0f, 0.5f, 0);
    // Ten blocks leave the ramp under way, which the two assertions below make sure of; at either
    // end the change of direction would prove nothing.
    renderSilence(engine, 10);
    const float turn = row[15];
    ASSERT_GT(turn, 0.0f);
    ASSERT_LT(turn, 0.5f);
    root->handleEvent(kEventModWheel, 0, 1.0f, 0.0f, 0);
    renderSilence(engine);
    EXPECT_LT(row[0], turn);
    EXPECT_GT(row[0], turn - 0.01f) << "it ramps down from where it was, without a jump";
    // Equal neighbours are allowed, a rise is not.
    for (int32_t i = 1; i < 16; ++i)
        EXPECT_LE(row[i], row[i - 1]) << i;
}

// With the full process turned off, the module must still run once per block, giving 60 journal
// lines for 60 blocks, and the source must still settle exactly on 0.25.
TEST(MainLoopCircuit, TheSimpleProcessRunsEveryEntryAndRampsAdaptively) {
    std::vector<std::string> journal;
    RenderTestEngine engine;
    engine.build({new JournalModule(&engine, "A: A", &journal)});
    AM_MainLoopCircuit* root = engine.getRootCircuit();
    root->setFullProcess(false);
    root->handleEvent(kEventControlA, 0, 2.0f, 0.25f, 0);
    renderSilence(engine, 60);
    EXPECT_EQ(journal.size(), 60u);
    EXPECT_EQ(engine.getRenderContext()->modSourceValues[root->firstModSource + 2], 0.25f);
}

TEST(MainLoopCircuit, ASourceValueOfMinusFiveIsReportedAndStoredAsZero) {
    class Source : public PassThroughModule {
    public:
        // The source and row counts are set in the constructor, before build, so that the module
        // has its own source and row when the test uses them.
        explicit Source(AM_IAudioEngine* owner) : PassThroughModule(owner, "Src: Source") {
            numModSources = 1;
            numModRows = 1;
        }
        void process(int32_t* first, int32_t* count, ModuleEntry* entry, RenderContext* ctx) override {
            // Writes to the last value of the range, index 15 for four sub-blocks, which is where
            // the circuit picks up the source's value after the run.
            modSourceRow(*ctx, firstModRow)[modValueIndexAtEnd(*first, *count)] = -5.0f;
            PassThroughModule::process(first, count, entry, ctx);
        }
    };
    LogCapture log;
    RenderTestEngine engine;
    auto* source = new Source(&engine);
    engine.build({source});
    // Starts from 3 so that the final 0 proves a store and is not just the initial content.
    engine.getRenderContext()->modSourceValues[source->firstModSource] = 3.0f;
    renderSilence(engine);
    EXPECT_TRUE(log.contains("ALERT! ModSource value <-> buffer section mismatch Src: Source 5"));
    EXPECT_EQ(engine.getRenderContext()->modSourceValues[source->firstModSource], 0.0f);
}
