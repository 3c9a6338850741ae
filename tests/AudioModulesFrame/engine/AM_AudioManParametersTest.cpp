/*
 * Checks how an engaged engine reads, writes, names and finds its parameters and modules. A module
 * declares its parameters first; engageWith() then numbers them across all modules and gives the
 * automatable ones a second, published index. Many calls take a flag that says which of the two
 * indices is meant, true for the published one. The fixture stops before engaging, so that a test
 * can still add modules or an extras hook, and bad requests are judged by their neutral result and
 * by the captured log.
 */
#include "AudioModulesFrame/engine/AM_AudioMan.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/engine/AM_InterCom.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/LogCapture.h"
#include "support/TestAudioMan.h"

namespace {

// An engine with one module "Synth" of four parameters: a stepped selector with a value list from -2,
// a published continuous gain, a meter and a text block.
struct SynthEngine {
    SynthEngine() {
        synth = new RecordingModule(&engine, "Synth: Synthesizer");
        // The texts are counted from the minimum: value -2 is the first, "down2", and 1 is the
        // fourth, "up1".
        mode = synth->declareList(ParamInfo("Mode", "Mode", ParamKind::Integer, -2.0f, 1.0f, 0.0f),
                                  {"down2", "down1", "zero", "up1"}, kParamFlagAutomatable);
        // The automatable flag earns gain its published index; a test below that clears the flag
        // in time finds -1 instead.
        gain = synth->declare(ParamInfo("Gain", "Gain", ParamKind::Continuous, -24.0f, 24.0f, 0.0f),
                              kParamFlagAutomatable | kParamFlagAssignable | kParamFlagNotifyOwner);
        meter = synth->declare(ParamInfo("Meter", "Meter", ParamKind::Display, 0.0f, 1.0f, 0.0f));
        label = synth->declare(ParamInfo("Label", "Label", kParamTypeComplexText, 0.0f, 16.0f, 0.0f));
        // Minimum and maximum are equal, so a normalised value has no span to map onto. A later
        // test raises the maximum to 5.
        fixed = synth->declare(ParamInfo("Fixed", "Fixed", ParamKind::Continuous, 1.0f, 1.0f, 1.0f));
        synth->provideSources({"ADSR1", "LFO1"});
    }

    // Turns the number that declare() returned into the engine's internal index. It is meaningful
    // only after engaging, because the module's first index depends on what else the engine holds.
    int32_t index(int32_t local) const { return synth->firstParameterIndex + local; }

    TestAudioMan engine;
    RecordingModule* synth;
    // These are local numbers within the module and need index() before they go to the engine.
    int32_t mode, gain, meter, label, fixed;
};

} // namespace

TEST(AudioManParameters, ValuesRoundTripByEveryIndexKind) {
    SynthEngine s;
    s.engine.engageWith({s.synth});
    TestAudioMan& engine = s.engine;
    const int32_t gain = s.index(s.gain);
    const int32_t published = engine.getHostParameterIndex(gain);
    ASSERT_GE(published, 0);
    // The two numberings must be inverse to each other and lead to the same record, not to a copy
    // of it.
    EXPECT_EQ(engine.getInternalParameterIndex(published), gain);
    EXPECT_EQ(engine.getParameterInfo(published, true), engine.getParameterInfo(gain, false));

    engine.setParameterValue(gain, 6.0f, false);
    EXPECT_EQ(engine.getParameterValue(gain, false), 6.0f);
    EXPECT_EQ(engine.getParameterValue(published, true), 6.0f);
    engine.setParameterValue(published, -12.0f, true);
    EXPECT_EQ(engine.getParameterValue(gain, false), -12.0f);
    // Normalised values span the parameter's range: -24 + 0.75 * 48 = 12, and 0.0 gives the
    // minimum, -24.
    engine.setParameterNormalized(published, 0.75f, true);
    EXPECT_EQ(engine.getParameterValue(gain, false), 12.0f);
    engine.setParameterNormalized(gain, 0.0f, false);
    EXPECT_EQ(engine.getParameterValue(gain, false), -24.0f);
    EXPECT_EQ(engine.getLastParameterSet(), gain);

    const int32_t mode = s.index(s.mode);
    const int32_t modePublished = engine.getHostParameterIndex(mode);
    for (const char* text : {"down2", "down1", "zero", "up1"}) {
        SCOPED_TRACE(text);
        // The lookup returns the parameter's value, not the position in the list. "down2" gives
        // -2, which can be set as it is; position 0 would select "zero" instead.
        const int32_t value = engine.getValueForValueString(modePublished, text, true);
        engine.setParameterValue(modePublished, static_cast<float>(value), true);
        EXPECT_STREQ(engine.getParameterValueString(mode, false), text);
        EXPECT_STREQ(engine.getParameterValueString(modePublished, true), text);
    }
    engine.setParameterValue(mode, -1.0f, false);
    EXPECT_STREQ(engine.getParameterValueString(mode, false), "down1") << "the second text for -1 from -2";
    EXPECT_EQ(s.synth->intCell(s.mode), -1) << "the module's cell holds the value";
}

TEST(AudioManParameters, SettingRoundsSteppedValuesRefusesMetersAndIgnoresEqualValues) {
    LogCapture log;
    SynthEngine s;
    s.engine.engageWith({s.synth});
    TestAudioMan& engine = s.engine;
    // A stepped parameter takes whole numbers only, so 0.6 becomes 1.
    engine.setParameterValue(s.index(s.mode), 0.6f, false);
    EXPECT_EQ(engine.getParameterValue(s.index(s.mode), false), 1.0f);
    // A meter is output only: the attempt is logged and the value stays at its default, 0.
    engine.setParameterValue(s.index(s.meter), 0.5f, false);
    EXPECT_TRUE(log.contains("type = k_meter!"));
    EXPECT_EQ(engine.getParameterValue(s.index(s.meter), false), 0.0f);
    engine.setParameterNormalized(s.index(s.fixed), 0.5f, false);
    EXPECT_EQ(engine.getParameterValue(s.index(s.fixed), false), 1.0f)
        << "minimum = maximum sets the minimum";

    engine.setParameterValue(s.index(s.gain), 3.0f, false);
    // The module records each set that reaches it. Comparing the count before and after shows that
    // the second, equal value never got that far.
    const std::size_t sets = s.synth->sets.size();
    ASSERT_GE(sets, 1u);
    engine.setParameterValue(s.index(s.gain), 3.0f, false);
    EXPECT_EQ(s.synth->sets.size(), sets) << "an unchanged value does nothing";
}

TEST(AudioManParameters, BadIndicesAreLoggedAndYieldNothing) {
    LogCapture log;
    SynthEngine s;
    s.engine.engageWith({s.synth});
    TestAudioMan& engine = s.engine;
    // Internal indices run from 0 to count - 1, so count itself is the first invalid one. The
    // published numbering is tested at its own end in the same way.
    const int32_t count = engine.getNumInternalParameters();
    EXPECT_EQ(engine.getParameterInfo(-1, false), nullptr);
    EXPECT_TRUE(log.contains("ALERT! Something is requesting unknown ParamInfo -1 (773)"));
    EXPECT_EQ(engine.getParameterInfo(engine.getNumParameters(true), true), nullptr);
    EXPECT_EQ(engine.getParameterValue(count, false), 0.0f);
    EXPECT_TRUE(
        log.contains("ALERT! AM_AudioMan::getParameterValue - Something is requesting unknown ParamInfo"));
    engine.setParameterValue(count, 1.0f, false);
    EXPECT_TRUE(
        log.contains("ALERT! AM_AudioMan::setParameterValue - Something is requesting unknown ParamInfo"));
    EXPECT_EQ(engine.getParameterValueComplex(-5), nullptr);
    EXPECT_TRUE(log.contains("ALERT! AM_AudioMan::getParameterValueComplex - Something is requesting unknown "
                             "ParamInfo -5"));
    engine.setParameterValueComplex(count, "x", 1);
    EXPECT_TRUE(
        log.contains("ALERT! AM_AudioMan::setParameterValueComplex - Something is requesting unknown"));
    EXPECT_STREQ(engine.getParameterValueString(count, false), "n/a");
    // The fallback 0 is also a real value of some parameters, for Mode it means "zero", so only
    // the log tells a failed lookup from a good one.
    EXPECT_EQ(engine.getValueForValueString(s.index(s.gain), "zero", false), 0);
    EXPECT_TRUE(log.contains("has no value strings"));
    EXPECT_EQ(engine.getValueForValueString(s.index(s.mode), "sideways", false), 0);
    EXPECT_TRUE(log.contains("ALERT: AM_AudioMan::getValueForValueString Param"));
    EXPECT_EQ(engine.getInternalParameterIndex(-1), -1);
}

// Hosts and tools ask the engine for the text of every parameter; those without a value list get the generic
// formatter's text, and a reference names its target through the engine.
TEST(AudioManParameters, ValueTextsWithoutAListComeFromTheGenericFormatter) {
    SynthEngine s;
    auto* router = new RecordingModule(&s.engine, "Route: Router");
    // The reference starts at -1, which reads as "none". Its declared maximum of 0 does not stop
    // the case below from setting it to gain's internal index and getting gain's name back.
    const int32_t target =
        router->declare(ParamInfo("Target", "Target", ParamKind::ParameterReference, -1.0f, 0.0f, -1.0f));
    const int32_t steps = router->declare(ParamInfo("Steps", "Steps", ParamKind::Integer, 0.0f, 16.0f, 4.0f));
    s.engine.engageWith({s.synth, router});
    TestAudioMan& engine = s.engine;
    // The router has its own first index, assigned while engaging, so it is read only now.
    const int32_t routerFirst = router->firstParameterIndex;

    struct Case {
        int32_t index;
        bool set;
        float value;
        const char* expected;
    };
    // The rows run in order on one engine, and the order matters: the reference is read at its
    // default before a later row sets it. Rows with set = false read the value as it stands, and
    // the meter and the text block have no text for it.
    const Case cases[] = {
        {s.index(s.gain), true, 6.0f, "6.00"},
        {s.index(s.mode), true, 1.0f, "up1"},
        {routerFirst + steps, true, 9.0f, "9"},
        {routerFirst + target, false, 0.0f, "none"},
        {routerFirst + target, true, static_cast<float>(s.index(s.gain)), "Synth: Gain"},
        {s.index(s.meter), false, 0.0f, "unknown value"},
        {s.index(s.label), false, 0.0f, "unknown value"},
    };
    for (const Case& c : cases) {
        if (c.set) engine.setParameterValue(c.index, c.value, false);
        EXPECT_STREQ(engine.getParameterValueString(c.index, false), c.expected) << "parameter " << c.index;
    }
    // Gain still holds the 6.0 set by the first row, so the published index must give the same
    // text.
    const int32_t gainPublished = engine.getHostParameterIndex(s.index(s.gain));
    EXPECT_STREQ(engine.getParameterValueString(gainPublished, true), "6.00");
}

// Before engaging there is no parameter manager, yet each query must still return a neutral
// answer: 0, null, -1 or "n/a". A modulation source that cannot be found is number 0.
TEST(AudioManParameters, AnEngineBeforeEngageHasNoParameters) {
    TestAudioMan engine;
    EXPECT_EQ(engine.getNumParameters(false), 0);
    EXPECT_EQ(engine.getParameterManager(), nullptr);
    EXPECT_STREQ(engine.getParameterValueString(0, false), "n/a");
    EXPECT_EQ(engine.getHostParameterIndex(0), -1);
    EXPECT_EQ(engine.getInternalParameterIndex(0), -1);
    EXPECT_EQ(engine.findModSource("LFO1"), 0);
}

TEST(AudioManParameters, ComplexDataGoesThroughTheStateHandlerAndComesBackFromTheModule) {
    SynthEngine s;
    s.engine.engageWith({s.synth});
    const int32_t label = s.index(s.label);
    // Cleared first, so that a request left over from engaging cannot pass for the one this call
    // makes.
    s.engine.runListRebuildRequested = false;
    // The size is in bytes and includes the terminating zero: five letters plus one.
    s.engine.setParameterValueComplex(label, "hello", 6);
    EXPECT_TRUE(s.engine.runListRebuildRequested) << "the render rebuilds the run list in its next block";
    EXPECT_STREQ(static_cast<const char*>(s.engine.getParameterValueComplex(label)), "hello");
    EXPECT_EQ(s.engine.getParameterValueComplex(s.index(s.gain)), nullptr) << "not a complex parameter";
}

TEST(AudioManParameters, ModulesAndParametersAreFoundByName) {
    LogCapture log;
    SynthEngine s;
    TestAudioMan& engine = s.engine;
    EXPECT_EQ(engine.findModule("Synth"), nullptr) << "no tree yet";
    // The synth joins the tree by hand here, to look at the state between adding and engaging.
    // That is why engageWith() gets an empty list further down.
    engine.addModule(s.synth);
    // Either the short name before the colon or the full name finds the module.
    EXPECT_EQ(engine.findModule("Synth"), s.synth) << "before engage: by name in the tree";
    EXPECT_EQ(engine.findModule("Synth: Synthesizer"), s.synth);
    engine.engageWith({});

    const int32_t module = engine.findModuleIndex("Synth");
    ASSERT_GE(module, 0);
    EXPECT_EQ(engine.findModule("Synth"), s.synth);
    EXPECT_EQ(engine.getModule(module), s.synth);
    // The parameter manager and "iCom" are in the module list without the test adding them, so the
    // synth's index is looked up and not assumed.
    EXPECT_EQ(engine.getModule(engine.findModuleIndex("PCore")), engine.getParameterManager())
        << "found by its index, not by its long name";
    EXPECT_EQ(engine.getModule(99), nullptr);
    EXPECT_STREQ(engine.getModuleName(module), "Synth: Synthesizer");
    EXPECT_STREQ(engine.getModuleName(0), "main: Main Output");
    EXPECT_EQ(engine.getModuleName(99), nullptr);
    EXPECT_EQ(engine.findModuleInfo("Synth"), engine.getModuleInfo(module));
    EXPECT_EQ(engine.findModuleIndex("Nothing"), -1);

    ParamInfo* gain = engine.findParameter("Synth", "Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->ParamID, s.index(s.gain));
    EXPECT_EQ(engine.findParameter(module, "Gain"), gain);
    EXPECT_EQ(engine.getParameterIndex("Synth", "Gain"), gain->ParamID);
    // This overload takes the number local to the module and returns the internal index, or -1
    // when the module has no such parameter.
    EXPECT_EQ(engine.findParameterIndex(module, s.gain), gain->ParamID);
    EXPECT_EQ(engine.findParameterIndex(module, 99), -1);
    EXPECT_EQ(engine.findParameterByName("Gain"), gain);
    EXPECT_EQ(engine.findParameter("iCom", "MSGqd")->moduleIndex, engine.findModuleIndex("iCom"));

    // Emptied so that the next comparison proves this lookup writes nothing. A missing module is
    // silent, while a missing parameter in a known module is logged.
    log.clear();
    EXPECT_EQ(engine.findParameter("Nothing", "Gain"), nullptr);
    EXPECT_EQ(log.text(), "") << "an unknown module is silent";
    EXPECT_EQ(engine.findParameter("Synth", "Nothing"), nullptr);
    EXPECT_TRUE(log.contains("ALERT! AM_AudioMan::findParameter can't find Synth:Nothing"));
    EXPECT_EQ(engine.findParameter(-1, "Gain"), nullptr);
    EXPECT_EQ(engine.findParameter(module, "Nothing"), nullptr);
    EXPECT_TRUE(log.contains("ALERT! AM_AudioMan::findParameter can't find Module ID"));
    EXPECT_EQ(engine.getParameterIndex("Synth", "Nothing"), -1);
    EXPECT_TRUE(log.contains("ALERT: can't find param Synth Nothing"));
}

TEST(AudioManParameters, ModulationSourcesAreFoundUnderEitherOfTheirNames) {
    LogCapture log;
    SynthEngine s;
    s.engine.engageWith({s.synth});
    const int32_t adsr = s.engine.findModSource("ADSR1");
    // Numbers start at 1 because 0 stands for no source, which is also the answer for an unknown
    // name. "Env1" is a second name for ADSR1, and the sources follow in the order the module
    // provided them.
    EXPECT_GE(adsr, 1);
    EXPECT_EQ(s.engine.findModSource("Env1"), adsr);
    EXPECT_EQ(s.engine.findModSource("LFO1"), adsr + 1);
    EXPECT_EQ(s.engine.findModSource("nothing"), 0);
    EXPECT_EQ(s.engine.findModSource("none"), 0);
    EXPECT_EQ(s.engine.getNumModSources(), s.engine.getRenderContext()->numModSourceNumbers);
}

TEST(AudioManParameters, TheProductAdjustsRecordsWithTheDeclarationHelpers) {
    LogCapture log;
    SynthEngine s;
    // The hook has to be set before engageWith(), which runs it after the parameters and sources
    // are known but before the published indices are given out. That timing lets a hidden
    // parameter stay unpublished and a newly automatable one be published.
    s.engine.extras = [&](TestAudioMan& engine) {
        engine.hideParameter("Synth", "Gain");
        engine.makeAutomatable("Synth", "Fixed", 3);
        engine.setParameterRange("Synth", "Meter", -1.0f, 2.0f, 0.5f);
        // The source is stored as its number in the parameter's default value, so "Env1" must give
        // the number of ADSR1 below.
        engine.setDefaultModulation("Synth", "Mode", "Env1");
        // Raises the maximum by an amount and does not replace it: 1 + 2 = 3.
        engine.increaseMaxValue("Synth", "Mode", 2.0f);
        engine.setParameterDefault(s.synth, "Fixed", 1.0f);
        engine.setParameterMaximum("Synth", "Fixed", 5.0f);
        engine.makeParameterInternal("Synth", "Label", true);
        engine.setParameterRevision("Synth", "Meter", 7);
        // Two calls that are meant to complain: one names an unknown parameter, the other sets
        // revision 0 where it is 0 already.
        engine.hideParameter("Synth", "Nothing");
        engine.makeAutomatable("Synth", "Mode", 0);
    };
    s.engine.engageWith({s.synth});
    TestAudioMan& engine = s.engine;
    const ParamInfo* gain = engine.getParameterInfo(s.index(s.gain), false);
    EXPECT_EQ(gain->flags & (kParamFlagAutomatable | kParamFlagAssignable), 0u);
    // Comparing the masked flags with the whole mask requires both bits; a plain non-zero test
    // would accept either one.
    EXPECT_EQ(gain->flags & 0x1000100u, 0x1000100u);
    EXPECT_EQ(gain->publishedIndex, -1) << "hidden before the published numbering";
    const ParamInfo* fixed = engine.getParameterInfo(s.index(s.fixed), false);
    EXPECT_GE(fixed->publishedIndex, 0);
    EXPECT_EQ(fixed->revision, 3);
    EXPECT_EQ(fixed->maxValue, 5.0f);
    const ParamInfo* meter = engine.getParameterInfo(s.index(s.meter), false);
    EXPECT_EQ(meter->minValue, -1.0f);
    EXPECT_EQ(meter->maxValue, 2.0f);
    EXPECT_EQ(meter->revision, 7);
    const ParamInfo* mode = engine.getParameterInfo(s.index(s.mode), false);
    EXPECT_EQ(mode->defaultValue, static_cast<float>(engine.findModSource("ADSR1")));
    EXPECT_EQ(mode->maxValue, 3.0f);
    const ParamInfo* label = engine.getParameterInfo(s.index(s.label), false);
    EXPECT_EQ(label->flags & 0x10000100u, 0x10000100u);
    EXPECT_TRUE(log.contains("ALERT! AM_AudioMan::hideParameter couldn't hide Synth Nothing"));
    EXPECT_TRUE(
        log.contains("WARNING: makeAutomatable implicitly sets the revision of parameter Mode of module "
                     "Synth to 0 but it was 0 anyways."));

    log.clear();
    // Fixed was given revision 3 in the hook, so going back to 0 gets the stronger message, unlike
    // Mode, whose revision was 0 before.
    engine.makeAutomatable("Synth", "Fixed", 0);
    EXPECT_TRUE(
        log.contains("DANGER: makeAutomatable implicitly sets the revision of parameter Fixed of module "
                     "Synth to 0 but it was 3 before!!!"));
    engine.hideModuleParameters("Synth");
    EXPECT_EQ(engine.getParameterInfo(s.index(s.fixed), false)->flags & kParamFlagAutomatable, 0u);
    // An unknown module has no expectation; the call only has to return.
    engine.hideModuleParameters("Nothing");

    // Each row pairs a call on the missing parameter X with the text it must log. The calls are
    // stored as functions because they must not run while the table is built, but one at a time
    // after the log is emptied, so that no row can pass on another row's message.
    const struct {
        const char* expected;
        std::function<void()> call;
    } missing[] = {
        {"ALERT! AM_AudioMan::makeParameterPresetOnly couldn't find Synth X",
         [&] { engine.makeParameterPresetOnly("Synth", "X"); }},
        {"ALERT! AM_AudioMan::hideParameterFromMIDILearn couldn't hide Synth X",
         [&] { engine.hideParameterFromMIDILearn("Synth", "X"); }},
        {"ALERT! AM_AudioMan::makeParameterInternal couldn't find Synth X",
         [&] { engine.makeParameterInternal("Synth", "X", false); }},
        {"Couldn't find parameter X on module Synth.", [&] { engine.setParameterRevision("Synth", "X", 1); }},
        {"AM_AudioMan::setParameterRange couldn't find Synth X",
         [&] { engine.setParameterRange("Synth", "X", 0, 1, 0); }},
        {"AM_AudioMan::makeAutomatable Couldn't find param object Synth X",
         [&] { engine.makeAutomatable("Synth", "X", 1); }},
        {"AM_AudioMan::setDefaultModulation Couldn't find param object Synth X",
         [&] { engine.setDefaultModulation("Synth", "X", "LFO1"); }},
        {"AM_AudioMan::increaseMaxValue Couldn't find param object Synth X",
         [&] { engine.increaseMaxValue("Synth", "X", 1); }},
        {"AM_AudioMan::setParameterDefault Couldn't find param object Synth X",
         [&] { engine.setParameterDefault("Synth", "X", 1); }},
        {"AM_AudioMan::setParameterDefault Couldn't find param object Synth X",
         [&] { engine.setParameterMaximum("Synth", "X", 1); }},
    };
    for (const auto& c : missing) {
        SCOPED_TRACE(c.expected);
        log.clear();
        c.call();
        EXPECT_TRUE(log.contains(c.expected));
    }
    const ParamInfo* flagsAfter = engine.getParameterInfo(s.index(s.mode), false);
    // Mode keeps the 3 it got in the hook, although increaseMaxValue and setParameterMaximum were
    // both called for X.
    EXPECT_EQ(flagsAfter->maxValue, 3.0f) << "a missing parameter changes nothing";
}
