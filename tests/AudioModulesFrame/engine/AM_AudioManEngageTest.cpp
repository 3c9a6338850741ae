/*
 * Follows an engine through its life: what engaging builds, what the render context starts with,
 * what shutdown and destruction give back, and how instances are counted per plug-in ID. A test
 * creates a TestAudioMan, may set an ID or version, hands its modules to engageWith and then reads
 * the module tree, the context or the captured log. The timer service, the memory record and the
 * instance registry belong to the whole process, so timer and memory counts are compared with
 * values taken before the engines exist. The render context exists only once the engine is
 * engaged.
 */
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/engine/AM_InterCom.h"
#include "AudioModulesFrame/engine/AM_StopWatch.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/LogCapture.h"
#include "support/TestAudioMan.h"

namespace {

constexpr uint32_t kTestID = 0x54657374; // 'Test'

// An index without module info yields a plain text instead of a null pointer, so the string
// comparisons fail readably rather than crash.
const char* moduleName(AM_AudioMan& engine, int32_t index) {
    const ModuleInfo* info = engine.getModuleInfo(index);
    return info != nullptr ? info->shortName : "";
}

} // namespace

TEST(AudioManEngage, APlainEngineHasTheParameterManagerAndInterComOnly) {
    LogCapture log;
    // Timers of the process that earlier tests left running are not this engine's.
    const int timersBefore = platform::TimerService::instance().count();
    TestAudioMan engine;
    EXPECT_EQ(engine.getEngageState(), EngageState::Constructed);
    EXPECT_EQ(engine.getRenderContext(), nullptr);
    engine.engageWith({});
    EXPECT_TRUE(log.contains("void AM_AudioMan::createModules()"));
    EXPECT_FALSE(log.contains("No preferences yet")) << "a plain engine has no instance record";
    EXPECT_EQ(engine.getEngageState(), EngageState::Engaged);

    // The count includes the root, \"main\", at index 0. Below it hangs the manager, and below
    // that the InterCom object, so the indices 0, 1, 2 go down the tree.
    ASSERT_EQ(engine.getNumModules(), 3);
    EXPECT_STREQ(moduleName(engine, 0), "main");
    EXPECT_STREQ(moduleName(engine, 1), "PCore");
    EXPECT_STREQ(moduleName(engine, 2), "iCom");
    AM_ParaMan* manager = engine.getParameterManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(engine.getRootCircuit()->getFirstChild(), manager);
    EXPECT_EQ(engine.getInterCom()->getParent(), manager);
    EXPECT_STREQ(manager->getPresetFileName(), "initialize.h2p");
    EXPECT_EQ(std::strcmp(engine.getHost()->getName(), "AudioHost"), 0);
    EXPECT_EQ(engine.scratch(0)[0], 1.0f);
    EXPECT_EQ(engine.scratch(0)[1], 0.0f);
    EXPECT_EQ(platform::TimerService::instance().count(), timersBefore + 1) << "the idle timer runs";
}

TEST(AudioManEngage, TheRenderContextStartsAtTheTransportDefaults) {
    TestAudioMan engine;
    // Set before engaging, because the context that engaging creates takes the version over.
    engine.patchVersion = 0x00010001;
    engine.engageWith({new RecordingModule(&engine, "Rec: Recorder", true)});
    const RenderContext& ctx = *engine.getRenderContext();
    // Aligned four-lane loads need addresses that are multiples of 16.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&ctx) % 16, 0u);
    EXPECT_EQ(ctx.tempo, 120.0);
    EXPECT_EQ(ctx.quartersPerBar, 4.0f);
    EXPECT_EQ(ctx.currentQuarter, 0.0);
    EXPECT_EQ(ctx.barStartQuarter, 0.0);
    EXPECT_EQ(ctx.patchVersion, 0x00010001);
    EXPECT_EQ(ctx.smoothingMode, kSmoothingAdaptive);
    EXPECT_EQ(ctx.simdLevel, 3);
    EXPECT_EQ(ctx.numModules, engine.getNumModules());
    EXPECT_NE(ctx.midiChainHead, nullptr) << "the recorder takes MIDI";
    for (int32_t channel = 0; channel < kMaxHostChannels; ++channel) {
        EXPECT_EQ(ctx.outputs[channel], nullptr);
        EXPECT_EQ(ctx.inputs[channel], nullptr);
    }
    // A module's position in the table and the index it stores must agree, so that either can be
    // used to find the other.
    for (int32_t i = 0; i < ctx.numModules; ++i)
        EXPECT_EQ(ctx.moduleTable[i]->moduleIndex, i);
}

TEST(AudioManEngage, TheParameterManagerRunsFirstWhateverTheProductAdds) {
    TestAudioMan engine;
    auto* early = new RecordingModule(&engine, "Early: Early");
    // This module joins before engage creates the manager, so simply appending the manager would
    // leave it second; engaging has to put it in front.
    engine.addModule(early);
    engine.engageWith({new RecordingModule(&engine, "Late: Late")});
    AM_Tree* first = engine.getRootCircuit()->getFirstChild();
    EXPECT_EQ(first, engine.getParameterManager());
    EXPECT_EQ(first->getNextSibling(), early);
    EXPECT_STREQ(static_cast<AM_AudioObject*>(first->getNextSibling()->getNextSibling())->shortName, "Late");
}

TEST(AudioManEngage, EngageTwiceIsRefused) {
    LogCapture log;
    TestAudioMan engine;
    engine.engageWith({});
    const int32_t modules = engine.getNumModules();
    // The second call must leave after its log line: running on would add another manager and
    // InterCom object and raise the module count.
    engine.engage();
    EXPECT_TRUE(log.contains("ALERT! AM_AudioMan::engage called twice"));
    EXPECT_EQ(engine.getNumModules(), modules);
}

TEST(AudioManEngage, CyclesOfSeveralEnginesLeaveNoMemoryAndNoTimerBehind) {
    // Both baselines are taken before the first engine, so whatever earlier tests still hold
    // cancels out.
    const int before = AM_MemoryRecord::outstanding();
    const int timersBefore = platform::TimerService::instance().count();
    for (int32_t cycle = 0; cycle < 5; ++cycle) {
        std::vector<std::unique_ptr<TestAudioMan>> engines;
        for (int32_t i = 0; i < 3; ++i) {
            engines.push_back(std::make_unique<TestAudioMan>());
            TestAudioMan& engine = *engines.back();
            // Engines 0 and 2 share one ID and engine 1 has the next, so each cycle covers a
            // shared record as well as one with a single instance.
            engine.setPluginID(kTestID + static_cast<uint32_t>(i % 2));
            engine.engageWith({new RecordingModule(&engine, "Rec: Recorder", true)});
            // The rate goes into the context, so this can only follow engaging, and it comes
            // before the reset so that the reset finds it.
            storeSampleRateSingle(*engine.getRenderContext(), 44100.0f);
            engine.reset();
        }
        EXPECT_EQ(platform::TimerService::instance().count(), timersBefore + 3);
        tickIdleTimers();
        for (auto& engine : engines) {
            EXPECT_EQ(engine->idleTicks.size(), 1u);
            // Shutdown alone has to remove the timer: the count is checked while the engine
            // objects still exist, and they are destroyed only at the end of the cycle.
            engine->shutdown();
        }
        EXPECT_EQ(platform::TimerService::instance().count(), timersBefore);
    }
    // By now the last cycle's vector is gone too, so a block kept by any of the 15 engines would
    // show here.
    EXPECT_EQ(AM_MemoryRecord::outstanding(), before);
}

TEST(AudioManEngage, AnEngineDestroyedWithoutShutdownStopsItsTimer) {
    const int before = AM_MemoryRecord::outstanding();
    const int timersBefore = platform::TimerService::instance().count();
    {
        AM_AudioMan engine;
        // In driven mode the service's own thread does not tick, so nothing runs on this engine
        // while the test counts timers.
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.engage();
        EXPECT_EQ(platform::TimerService::instance().count(), timersBefore + 1);
    }
    // The closing brace destroyed the engine without a shutdown call, so the destructor must have
    // taken the timer out.
    EXPECT_EQ(platform::TimerService::instance().count(), timersBefore);
    EXPECT_EQ(AM_MemoryRecord::outstanding(), before);
}

// ---------------------------------------------------------------------------------------------------------
// Instance registry

TEST(AudioManEngage, InstancesOfOneIdShareARecordUntilTheLastGoes) {
    LogCapture log;
    // Owning pointers let the test end each instance at a chosen point.
    auto first = std::make_unique<TestAudioMan>();
    auto second = std::make_unique<TestAudioMan>();
    // Without an ID an engine belongs to no record and counts 0 instances.
    EXPECT_EQ(first->getInstanceCount(), 0);
    first->setPluginID(kTestID);
    second->setPluginID(kTestID);
    EXPECT_TRUE(log.contains("ALERT! No plug-in definition for Plug-In ID 54657374"));
    EXPECT_EQ(first->getInstanceCount(), 2);
    EXPECT_EQ(second->getPluginID(), kTestID);
    first.reset();
    EXPECT_EQ(second->getInstanceCount(), 1);
    // The message belongs to the release of the record, so it must be missing while the second
    // engine still uses it and appear once that one goes too.
    EXPECT_FALSE(log.contains("AM_InstanceRecs[ i ].preferences == NULL"));
    second.reset();
    EXPECT_TRUE(log.contains("AM_InstanceRecs[ i ].preferences == NULL: 1"));

    TestAudioMan again;
    again.setPluginID(kTestID);
    EXPECT_EQ(again.getInstanceCount(), 1) << "the freed record starts over";
}

TEST(AudioManEngage, AnEngineWithARecordEngagesWithoutPreferences) {
    LogCapture log;
    TestAudioMan engine;
    engine.setPluginID(kTestID);
    engine.engageWith({});
    // Having a record is what brings up this message; the plain engine in the first test has none
    // and must not log it.
    EXPECT_TRUE(log.contains("AudioMan::engage: No preferences yet?!?"));
}

TEST(AudioManEngage, TheThirtyThirdIdOfTheProcessGetsNoRecord) {
    std::vector<std::unique_ptr<TestAudioMan>> engines;
    // The registry has 32 records for the process. IDs 1 to 32 fill it, so engines[31] gets the
    // last one and engines[32], with ID 33, gets none. An engine with another ID left alive
    // elsewhere in the process would shift this boundary.
    for (uint32_t id = 1; id <= 33; ++id) {
        engines.push_back(std::make_unique<TestAudioMan>());
        engines.back()->setPluginID(id);
    }
    EXPECT_TRUE(engines[31]->hasInstanceRecord());
    EXPECT_FALSE(engines[32]->hasInstanceRecord());
    EXPECT_EQ(engines[32]->getInstanceCount(), 0);
    engines[0].reset();
    TestAudioMan late;
    late.setPluginID(33);
    EXPECT_TRUE(late.hasInstanceRecord()) << "a freed record serves a new id";
}

TEST(AudioManEngage, TheRegistryCountsInstancesCreatedOnManyThreads) {
    constexpr int32_t kThreads = 8;
    constexpr int32_t kRounds = 50;
    // The keeper holds its record throughout, so the count of this ID does not drop to 0 while the
    // threads come and go.
    TestAudioMan keeper;
    keeper.setPluginID(kTestID);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int32_t round = 0; round < kRounds; ++round) {
                AM_AudioMan engine;
                engine.setPluginID(kTestID);
                // Changing the ID has to leave the first record before joining one of three
                // others, and the destructor then leaves that one. A missed or doubled step in any
                // of the 400 rounds would make the final count differ from 1.
                engine.setPluginID(kTestID + 1 + static_cast<uint32_t>(round % 3));
            }
        });
    // The count is read only after every thread has ended, when nothing changes it any more.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(keeper.getInstanceCount(), 1);
}

// ---------------------------------------------------------------------------------------------------------
// Declaration check

TEST(AudioManEngage, TheDeclarationCheckReportsRepeatedNamesAndStrayParameterStructures) {
    LogCapture log;
    TestAudioMan engine;
    auto* twice = new RecordingModule(&engine, "Twice: Twice");
    // Declaring the same pair of names twice must give two errors, one for the name and one for
    // the short name.
    twice->declare(ParamInfo("Gain", "Gain", ParamKind::Continuous, 0.0f, 1.0f, 0.5f));
    twice->declare(ParamInfo("Gain", "Gain", ParamKind::Continuous, 0.0f, 1.0f, 0.5f));
    auto* holder = new RecordingModule(&engine, "Hold: Holder");
    auto* child = new RecordingModule(&engine, "Kid: Child");
    child->declare(ParamInfo("Amt", "Amount", ParamKind::Continuous, 0.0f, 1.0f, 0.5f), kParamFlagAssignable);
    // The child reaches the engine only through its holder, not through the list given to
    // engageWith.
    holder->add(child);
    engine.engageWith({twice, holder});
    EXPECT_TRUE(log.contains("ERROR! parameter name Gain in module Twice: Twice is not unique "));
    EXPECT_TRUE(log.contains("ERROR! parameter short name Gain in module Twice: Twice is not unique"));
    EXPECT_TRUE(log.contains("ALERT! Object Kid: Child has parameter struct in Hold: Holder but isn't a "
                             "AM_TYPE_AudioProxy"));
    // Holder and child are separate heap objects whose order in memory is not fixed, so the
    // child's parameter may lie on either side of the holder's structure.
    EXPECT_TRUE(log.contains("ALERT! Parameter Kid: Child:Amt points beyond Param Struct") ||
                log.contains("ALERT! Parameter Kid: Child:Amt points below Param Struct"));
    EXPECT_FALSE(log.contains("ALERT! Object iCom")) << "the InterCom object is a proxy of the manager";
}
