/*
 * Checks how parameter values travel from a caller through AM_ParaMan to a module's variables, to
 * the module itself, and to the engine, the host and a listener. Most tests share one pattern:
 * declare parameters on a module, engage the instance, run a first chunk, set something, then
 * compare what the manager answers with what the module's cells hold. The first chunk matters
 * because it switches the manager from writing variables in the setter to writing them while a
 * chunk runs. Later groups cover text and binary parameters, the queue of objects awaiting an
 * update, meter reports, locks, patch version messages and the meta text buffers.
 */
#include "AudioModulesFrame/params/AM_ParaMan.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/ParaManInstance.h"

namespace {

using Fixed = AM_ParaMan::Fixed;

// An instance with one module "Mod" whose parameters the test declares.
struct ModuleFixture {
    // Must stay the first member: the initializers of module and listener below call into it, and
    // members are initialized in the order of their declaration.
    ParaManInstance instance;
    TestModule* module = instance.addModule("Mod: Module");
    // Never declares a parameter; it is there to show which messages reach a module other than the
    // one that was set.
    TestModule* listener = instance.addModule("Lis: Listener");

    // Tests count a module's parameters from 0 in the order of declaration, while the manager's
    // setters and getters take an index over all modules; this converts the first into the second.
    int32_t index(int32_t local) const { return instance.indexOf(module, local); }
    AM_ParaMan& manager() { return *instance.manager; }
    // Engages and runs one chunk, so that later sets ramp.
    void start() {
        // Parameters have to be declared before this point, as every test using start() does. A
        // test that wants the behaviour before the first chunk calls engage() alone.
        instance.engage();
        instance.runChunk();
    }
};

TEST(ParaManRamp, SmoothedValueMovesInFiftyEqualStepsAndLandsOnTheTarget) {
    // The step is the distance divided by kRampSteps: 100 / 50 = 2 per chunk. Multiples of 2 are
    // exact in float, so the loop can compare with equality instead of a tolerance.
    ModuleFixture f;
    f.module->declare(ParamInfo("Level", "Level", ParamKind::Continuous, 0, 100, 0), 0x2);
    f.start();
    f.manager().setParam(f.index(0), 100, 44100, false);
    // The manager answers with the target at once, while the variable has not moved yet. Code that
    // needs the audible value has to read the variable.
    EXPECT_EQ(f.manager().getParam(f.index(0), false), 100.0f);
    EXPECT_EQ(f.module->floatCell(0), 0.0f);
    // Covers chunks 1 to 49, which end on 98; the fiftieth is checked separately because it has to
    // land exactly on the target.
    for (int32_t chunk = 1; chunk < AM_ParaMan::kRampSteps; ++chunk) {
        f.instance.runChunk();
        ASSERT_EQ(f.module->floatCell(0), 2.0f * static_cast<float>(chunk)) << chunk;
    }
    f.instance.runChunk();
    EXPECT_EQ(f.module->floatCell(0), 100.0f);
    // One chunk beyond the end shows that a finished ramp stops and does not step on to 102.
    f.instance.runChunk();
    EXPECT_EQ(f.module->floatCell(0), 100.0f);
    // The ramp writes the variable without telling the owner: this parameter has a variable and
    // lacks flag 0x80.
    EXPECT_TRUE(f.module->sets.empty());
}

// Before the first chunk nothing runs the ramps and the setter writes at once; afterwards only the audio
// thread writes a smoothed variable, so an immediate set lands whole in the next chunk.
TEST(ParaManRamp, SetsBeforeTheFirstChunkTakeEffectAtOnceAndImmediateSetsInTheNextChunk) {
    ModuleFixture f;
    f.module->declare(ParamInfo("Level", "Level", ParamKind::Continuous, 0, 100, 0), 0x2);
    f.instance.engage();
    f.manager().setParam(f.index(0), 40, 44100, false);
    EXPECT_EQ(f.module->floatCell(0), 40.0f);
    f.instance.runChunk();
    f.manager().setParam(f.index(0), 60, 44100, true);
    EXPECT_EQ(f.module->floatCell(0), 40.0f);
    EXPECT_EQ(f.manager().getParam(f.index(0), false), 60.0f);
    // The whole distance from 40 to 60 is covered in this one chunk; a ramp would have reached
    // only 40.4. The further chunk below shows that no leftover step is added.
    f.instance.runChunk();
    EXPECT_EQ(f.module->floatCell(0), 60.0f);
    f.instance.runChunk();
    EXPECT_EQ(f.module->floatCell(0), 60.0f);
}

TEST(ParaManRamp, SameTargetKeepsTheRampAndNewTargetRestartsIt) {
    // The numbers are chosen so that a kept ramp and a restarted one differ. After ten chunks the
    // value is 20; keeping the step of 2 gives 22 next, whereas a restart would use (100 - 20) /
    // 50 = 1.6 and give 21.6.
    ModuleFixture f;
    f.module->declare(ParamInfo("Level", "Level", ParamKind::Continuous, 0, 100, 0), 0x2);
    f.start();
    f.manager().setParam(f.index(0), 100, 44100, false);
    for (int32_t chunk = 0; chunk < 10; ++chunk)
        f.instance.runChunk();
    ASSERT_EQ(f.module->floatCell(0), 20.0f);
    f.manager().setParam(f.index(0), 100, 44100, false);
    f.instance.runChunk();
    EXPECT_EQ(f.module->floatCell(0), 22.0f);

    // From 22 towards 0: a new run of 50 steps of -0.44.
    f.manager().setParam(f.index(0), 0, 44100, false);
    f.instance.runChunk();
    // A tolerance is needed here because 0.44 has no exact binary form, so the steps carry
    // rounding errors.
    EXPECT_NEAR(f.module->floatCell(0), 21.56f, 1e-4f);
    // Runs 49 chunks, which with the one above makes 50. The end is compared exactly: the last
    // step must set the target itself, not the sum of the rounded steps.
    for (int32_t chunk = 1; chunk < AM_ParaMan::kRampSteps; ++chunk)
        f.instance.runChunk();
    EXPECT_EQ(f.module->floatCell(0), 0.0f);
}

TEST(ParaManRamp, ImmediateSetDuringARampEndsItOnTheValue) {
    // The immediate set repeats the target the ramp already has. The rule that an equal target
    // keeps the ramp must therefore not swallow it: the value stands at 10 after five chunks and
    // has to read 100 after the next, not 12.
    ModuleFixture f;
    f.module->declare(ParamInfo("Level", "Level", ParamKind::Continuous, 0, 100, 0), 0x2);
    f.start();
    f.manager().setParam(f.index(0), 100, 44100, false);
    for (int32_t chunk = 0; chunk < 5; ++chunk)
        f.instance.runChunk();
    f.manager().setParam(f.index(0), 100, 44100, true);
    for (int32_t chunk = 0; chunk < 3; ++chunk) {
        f.instance.runChunk();
        EXPECT_EQ(f.module->floatCell(0), 100.0f);
    }
}

TEST(ParaManRamp, CyclicParameterTakesTheShortWayAndWraps) {
    // From 350 to 10 the short way is +20 across the seam at 360, which gives steps of 20 / 50 =
    // 0.4. The direct way would be -340, or -6.8 per chunk, and the first check would then see
    // 343.2.
    ModuleFixture f;
    f.module->declare(ParamInfo("Phase", "Phase", ParamKind::Continuous, 0, 360, 350), 0x2 | 0x200);
    f.start();
    f.manager().setParam(f.index(0), 10, 44100, false);
    std::vector<float> seen;
    for (int32_t chunk = 0; chunk < AM_ParaMan::kRampSteps; ++chunk) {
        f.instance.runChunk();
        seen.push_back(f.module->floatCell(0));
    }
    EXPECT_NEAR(seen[0], 350.4f, 1e-3f);
    // Index 24 is the 25th step: 350 + 25 * 0.4 = 360, right on the seam, where the value still
    // reads as the maximum. The next step would be 360.4 and wraps to 0.4.
    EXPECT_NEAR(seen[24], 360.0f, 1e-2f);
    EXPECT_NEAR(seen[25], 0.4f, 1e-2f);
    EXPECT_EQ(seen[49], 10.0f);
    // Every intermediate value has to stay inside the declared range, so the module never reads
    // something like 368 during the crossing.
    for (const float value : seen) {
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 360.0f);
    }
}

TEST(ParaManSet, ClampsRoundsAndRefusesNaN) {
    ModuleFixture f;
    // The reference below is declared with a maximum of 0, yet the table expects 3 and 4 to be
    // accepted, so its declared maximum is not what limits it.
    f.module->declare(ParamInfo("Int", "Int", ParamKind::Integer, 0, 10, 5));
    f.module->declare(ParamInfo("Flt", "Flt", ParamKind::Continuous, -1, 1, 0.25f));
    f.module->declare(ParamInfo("Ref", "Ref", ParamKind::ParameterReference, -1, 0, -1));
    f.start();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A null log means that the row makes no statement about the log, not that the log must be
    // empty.
    struct Case {
        int32_t local;
        float value;
        float expected;
        const char* log;
    };
    // The order of the rows matters, since all run on one instance. A NaN keeps the value of the
    // row before it: 10 after +inf on the integer, -1 after -inf on the float. The row with -0.4
    // shows that the lower bound is tested before rounding; rounded first it would be 0 and log
    // nothing.
    const Case cases[] = {
        {0, 2.6f, 3, nullptr},
        {0, 2.4f, 2, nullptr},
        {0, 7.5f, 8, nullptr},
        {0, 11, 10, nullptr},
        {0, -0.4f, 0, "value < params_Info[ id ].minValue Int -0.40 < 0.00"},
        {0, inf, 10, nullptr},
        {0, nan, 10, "not a number"},
        {1, 0.5f, 0.5f, nullptr},
        {1, 1.5f, 1, nullptr},
        {1, -3, -1, "value < params_Info[ id ].minValue Flt"},
        {1, -inf, -1, "value < params_Info[ id ].minValue Flt"},
        {1, nan, -1, "not a number"},
        {2, 3.4f, 3, nullptr},
        {2, 3.6f, 4, nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        f.manager().setParam(f.index(c.local), c.value, 44100, false);
        EXPECT_EQ(f.manager().getParam(f.index(c.local), false), c.expected) << c.local << " " << c.value;
        f.instance.runChunk();
        // Only the continuous parameter lives in a float cell; the integer and the parameter
        // reference are both stored as int32_t.
        if (c.local == 1) {
            EXPECT_EQ(f.module->floatCell(1), c.expected);
        } else {
            EXPECT_EQ(f.module->intCell(c.local), static_cast<int32_t>(c.expected));
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log)) << log.text();
        }
    }
}

// Once the audio thread runs, it alone writes the modules' variables: a plain value reaches its variable at
// the start of the next chunk, while getParam answers it at once.
TEST(ParaManSet, PlainValuesReachTheirVariablesAtTheNextChunk) {
    ModuleFixture f;
    f.module->declare(ParamInfo("Int", "Int", ParamKind::Integer, 0, 10, 5));
    f.module->declare(ParamInfo("Flt", "Flt", ParamKind::Continuous, -1, 1, 0));
    f.start();
    // The last argument asks for an immediate set, but even that does not write the variable from
    // the setter once chunks are running; it still reads 5 below.
    f.manager().setParam(f.index(0), 7, 44100, true);
    f.manager().setParam(f.index(1), 0.25f, 44100, true);
    EXPECT_EQ(f.manager().getParam(f.index(0), false), 7.0f);
    EXPECT_EQ(f.manager().getParam(f.index(1), false), 0.25f);
    EXPECT_EQ(f.module->intCell(0), 5);
    EXPECT_EQ(f.module->floatCell(1), 0.0f);
    f.instance.runChunk();
    EXPECT_EQ(f.module->intCell(0), 7);
    EXPECT_EQ(f.module->floatCell(1), 0.25f);
    // The answer has to be the same before and after the value moves into its variable, so a
    // reader sees no gap between the two.
    EXPECT_EQ(f.manager().getParam(f.index(0), false), 7.0f);
}

TEST(ParaManSet, RevisionMetersAndBadIndicesAreRefused) {
    ModuleFixture f;
    f.start();
    AM_ParaMan& manager = f.manager();
    LogCapture log;
    // Setting the revision only reports the mismatch between the preset and the program; the
    // stored revision is left alone, as the read below shows.
    manager.setParam(f.instance.fixed(Fixed::Revision), 11000, 44100, false);
    EXPECT_TRUE(log.contains("Preset for rev 11000 loaded into rev 12092, Revision"));
    EXPECT_EQ(manager.getParam(f.instance.fixed(Fixed::Revision), false), 12092.0f);

    // A meter is read from the engine's own field, so a set must leave that field untouched. The
    // -12 differs from the 3 being set, which makes an accidental write visible.
    f.instance.engine.meters.inputVU = -12.0f;
    manager.setParam(f.instance.fixed(Fixed::InputVU), 3, 44100, false);
    const std::string meterLine =
        "AM_ParaMan::setParam k_meter " + std::to_string(f.instance.fixed(Fixed::InputVU)) + " input VU";
    EXPECT_TRUE(log.contains(meterLine));
    EXPECT_EQ(f.instance.engine.meters.inputVU, -12.0f);
    EXPECT_EQ(manager.getParam(f.instance.fixed(Fixed::InputVU), false), -12.0f);

    // Valid indices run from 0 to n - 1, so n is the first one past the end and -1 the last one
    // before the start. Both are logged and ignored, and reading n answers 0.
    const int32_t n = manager.getNumParams();
    manager.setParam(n, 1, 44100, false);
    manager.setParam(-1, 1, 44100, false);
    EXPECT_TRUE(log.contains("Can't set Parmeter with ID " + std::to_string(n)));
    EXPECT_TRUE(log.contains("Can't set Parmeter with ID -1"));
    EXPECT_EQ(manager.getParam(n, false), 0.0f);
    EXPECT_EQ(manager.getParam(0, true), 0.0f);
}

TEST(ParaManSet, OwnerIsToldOnlyWithoutVariableOrWithFlag0x80) {
    // Five parameters get the same value, and each differs in what decides whether the owner hears
    // of it: a plain variable, flag 0x80, no variable, 0x80 combined with smoothing (0x82), and
    // flag 0x20, which addresses the other modules instead.
    ModuleFixture f;
    f.module->declare(ParamInfo("Plain", "Plain", ParamKind::Continuous, 0, 10, 0));
    f.module->declare(ParamInfo("Told", "Told", ParamKind::Continuous, 0, 10, 0), 0x80);
    f.module->declare(ParamInfo("NoVar", "NoVar", ParamKind::Integer, 0, 10, 0), 0, false);
    f.module->declare(ParamInfo("Smooth", "Smooth", ParamKind::Continuous, 0, 10, 0), 0x82);
    f.module->declare(ParamInfo("Bcast", "Bcast", ParamKind::Continuous, 0, 10, 0), 0x20);
    f.start();
    // Anything recorded while engaging would upset the exact counts below.
    f.module->sets.clear();
    f.listener->messages.clear();
    for (int32_t local = 0; local < 5; ++local)
        f.manager().setParam(f.index(local), 6.4f, 1234, false);
    // Locals 1, 2 and 3 are reported, in the order they were set and before any chunk has run.
    // Local 0 has a variable without 0x80, and local 4 only sends its message.
    ASSERT_EQ(f.module->sets.size(), 3u);
    EXPECT_EQ(f.module->sets[0].local, 1);
    EXPECT_EQ(f.module->sets[0].value, 6.4f);
    EXPECT_EQ(f.module->sets[0].extra, 1234.0f);
    EXPECT_EQ(f.module->sets[1].local, 2);
    // The owner receives the value after rounding: 6.4 becomes 6 for an integer parameter.
    EXPECT_EQ(f.module->sets[1].value, 6.0f);
    EXPECT_EQ(f.module->sets[2].local, 3);
    // For a smoothed parameter the owner is given the target, not a step of the ramp.
    EXPECT_EQ(f.module->sets[2].value, 6.4f);
    f.instance.runChunk();
    EXPECT_EQ(f.module->floatCell(0), 6.4f);
    EXPECT_EQ(f.module->floatCell(1), 6.4f);
    // Without a variable the manager itself has to keep the value, otherwise there would be
    // nothing to read back.
    EXPECT_EQ(f.manager().getParam(f.index(2), false), 6.0f);
    // One message for five sets: only flag 0x20 causes it, and it carries the index of the module
    // that owns the parameter.
    ASSERT_EQ(f.listener->messages.size(), 1u);
    EXPECT_EQ(f.listener->messages[0], std::make_pair(kMessageParameterSet, f.module->moduleIndex));
}

TEST(ParaManSet, OwnerMayReplaceAParameterReference) {
    ModuleFixture f;
    f.module->declare(ParamInfo("Ref", "Ref", ParamKind::ParameterReference, -1, 0, -1), 0, false);
    f.start();
    // The module holds a pointer to this local, so it has to live until the set below is done.
    const float replacement = -1;
    f.module->replaceReference = &replacement;
    f.manager().setParam(f.index(0), 7, 44100, false);
    // The owner is offered the requested 7, but its replacement of -1 is what the manager keeps
    // and answers.
    EXPECT_EQ(f.module->sets.back().value, 7.0f);
    EXPECT_EQ(f.manager().getParam(f.index(0), false), -1.0f);
}

// ---------------------------------------------------------------------------------------------------------
// Complex parameters

TEST(ParaManComplex, TextMustFitWithItsTerminator) {
    // The declared maximum of 64 counts bytes including the terminator: 63 characters fit, 64
    // characters need 65 bytes and are refused.
    ModuleFixture f;
    f.module->declareComplex(ParamInfo("Name", "Name", kParamTypeComplexText, 0, 64, 0), 0, true);
    f.start();
    const std::string fits(63, 'a');
    const std::string tooLong(64, 'b');
    LogCapture log;
    f.manager().setParameterValueComplex(f.index(0), fits.c_str(), static_cast<uint32_t>(fits.size() + 1));
    EXPECT_EQ(std::string(f.module->complexStorage[0].data()), fits);
    f.manager().setParameterValueComplex(f.index(0), tooLong.c_str(),
                                         static_cast<uint32_t>(tooLong.size() + 1));
    EXPECT_TRUE(log.contains("ALERT! AM_AudioMan::setParameterValueComplex text too long for Name (64)"));
    // A text that is too long is dropped whole rather than cut, so the previous one stays.
    EXPECT_EQ(std::string(f.module->complexStorage[0].data()), fits);
    // A size of 0 leaves the length to the terminator of the text, so "short" is still stored.
    f.manager().setParameterValueComplex(f.index(0), "short", 0);
    EXPECT_EQ(std::string(f.module->complexStorage[0].data()), "short");
    EXPECT_TRUE(f.module->complexSets.empty());
}

TEST(ParaManComplex, BinaryDataIsCopiedOrHandedToTheOwner) {
    // The last argument gives a parameter storage of its own. The three cases are storage only,
    // owner only, and storage together with flag 0x80, where both have to be served.
    ModuleFixture f;
    f.module->declareComplex(ParamInfo("Blk", "Block", kParamTypeComplexBinary, 0, 8, 0), 0, true);
    f.module->declareComplex(ParamInfo("Ext", "External", kParamTypeComplexBinary, 0, 8, 0), 0, false);
    f.module->declareComplex(ParamInfo("Both", "Both", kParamTypeComplexBinary, 0, 8, 0), 0x80, true);
    f.start();
    LogCapture log;
    const char bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    f.manager().setParameterValueComplex(f.index(0), bytes, 12);
    EXPECT_TRUE(log.contains("ALERT! PARAMAN COMPLEX PARAM TOO BIG (12 - 8) - Mod: Module Block"));
    // Twelve bytes do not fit into eight, and none of them is copied; the first byte would
    // otherwise be 1.
    EXPECT_EQ(f.module->complexStorage[0][0], 0);
    f.manager().setParameterValueComplex(f.index(0), bytes, 4);
    EXPECT_EQ(std::memcmp(f.module->complexStorage[0].data(), bytes, 4), 0);
    // Fewer bytes than declared are accepted and only those are written; the byte after them keeps
    // its 0.
    EXPECT_EQ(f.module->complexStorage[0][4], 0);

    // For binary data a size of 0 stands for the declared size, so the owner receives 8 of the 12
    // bytes.
    f.manager().setParameterValueComplex(f.index(1), bytes, 0);
    ASSERT_EQ(f.module->complexSets.size(), 1u);
    EXPECT_EQ(f.module->complexSets[0], std::make_pair(1, std::string(bytes, 8)));

    f.module->sets.clear();
    f.manager().setParameterValueComplex(f.index(2), bytes, 8);
    EXPECT_EQ(std::memcmp(f.module->complexStorage[2].data(), bytes, 8), 0);
    // The first entry is still the one from the parameter without storage. With flag 0x80 the
    // owner gets the data and also an ordinary set call, whose value is 0 because the data has no
    // float form.
    ASSERT_EQ(f.module->complexSets.size(), 2u);
    ASSERT_EQ(f.module->sets.size(), 1u);
    EXPECT_EQ(f.module->sets[0].local, 2);
    EXPECT_EQ(f.module->sets[0].value, 0.0f);

    // Null data and an index past the end both return after a log line, without touching any
    // parameter.
    f.manager().setParameterValueComplex(f.index(0), nullptr, 4);
    f.manager().setParameterValueComplex(f.manager().getNumParams(), bytes, 4);
    EXPECT_TRUE(log.contains("AM_ParaMan::setParameterValueComplex with NULL data"));
    EXPECT_TRUE(log.contains("WTF? AM_ParaMan::setParameterValueComplex Param"));
}

TEST(ParaManComplex, PresetFileNameTellsTheHostAllValuesChanged) {
    ModuleFixture f;
    f.start();
    f.instance.engine.callbacks.clear();
    const char name[] = "My Preset.h2p";
    // sizeof includes the terminator, matching the way text sizes are counted.
    f.manager().setParameterValueComplex(f.instance.fixed(Fixed::PatchFileName), name, sizeof name);
    EXPECT_STREQ(f.manager().getPresetFileName(), "My Preset.h2p");
    // Exactly one callback is expected, which is why those from engaging were cleared above.
    ASSERT_EQ(f.instance.engine.callbacks.size(), 1u);
    EXPECT_EQ(f.instance.engine.callbacks[0].first, kHostCallbackAllValuesChanged);
    f.manager().setDefaultPresetName();
    EXPECT_STREQ(f.manager().getPresetFileName(), "initialize.h2p");
}

TEST(ParaManComplex, MidiLearnCommandsReachTheEngine) {
    ModuleFixture f;
    f.start();
    struct Case {
        int32_t target;
        int32_t command;
        const char* journal;
    };
    // Learning accepts -1 as a target, adding ignores it. Clearing needs no target, and the
    // unassigned commands 2 and 9 must leave the engine alone.
    const Case cases[] = {
        {7, 1, "learn 7"},  {-1, 1, "learn -1"}, {5, 3, "add 5"}, {-1, 3, nullptr},
        {3, 0, "remove 3"}, {0, 4, "clear"},     {1, 2, nullptr}, {1, 9, nullptr},
    };
    for (const Case& c : cases) {
        f.instance.engine.journal.clear();
        // The command travels as two int32_t values in a binary parameter, target first and
        // command second; swapping them would still compile.
        const int32_t data[2] = {c.target, c.command};
        f.manager().setParameterValueComplex(f.instance.fixed(Fixed::MidiLearnCommand),
                                             reinterpret_cast<const char*>(data), sizeof data);
        if (c.journal == nullptr) {
            EXPECT_TRUE(f.instance.engine.journal.empty()) << c.command;
        } else {
            ASSERT_EQ(f.instance.engine.journal.size(), 1u) << c.command;
            EXPECT_EQ(f.instance.engine.journal[0], c.journal);
        }
    }
}

TEST(ParaManComplex, ControllerChoicesTellTheHost) {
    ModuleFixture f;
    f.start();
    f.instance.engine.callbacks.clear();
    // The choice goes through the ordinary setParam, not the complex path, and still has to
    // produce its own kind of host callback.
    f.manager().setParam(f.instance.fixed(Fixed::ControlA), 7, 44100, false);
    ASSERT_EQ(f.instance.engine.callbacks.size(), 1u);
    EXPECT_EQ(f.instance.engine.callbacks[0].first, kHostCallbackControllerAssignChanged);
}

TEST(ParaManComplex, UpdateQueueKeepsThirtyTwoObjects) {
    ModuleFixture f;
    f.start();
    AM_ParaMan& manager = f.manager();
    // One more than the queue holds, so that the last object meets a full queue.
    int objects[33];
    for (int32_t k = 0; k < 32; ++k)
        EXPECT_EQ(manager.registerComplexUpdate(&objects[k]), -1);
    EXPECT_EQ(manager.registerComplexUpdate(&objects[5]), 5);
    // With all 32 places taken, the new object replaces the oldest one in place 0, as the repeated
    // call shows by answering 0. objects[0] is lost and never taken below.
    EXPECT_EQ(manager.registerComplexUpdate(&objects[32]), -1);
    EXPECT_EQ(manager.registerComplexUpdate(&objects[32]), 0);
    EXPECT_EQ(manager.registerComplexUpdate(nullptr), -1);

    const int32_t local = manager.fixedIndex(Fixed::UpdateComplex) - manager.firstParameterIndex;
    // getParameterData hands out the address of a pointer, hence the cast and the dereference. For
    // this parameter reading is not passive: each call removes one object from the queue, so it
    // must not be used just to look.
    const auto take = [&] { return *static_cast<void**>(manager.getParameterData(local)); };
    // The late object comes out first because it took over the oldest place; the others follow in
    // the order they were queued.
    EXPECT_EQ(take(), &objects[32]);
    EXPECT_EQ(take(), &objects[1]);
    for (int32_t k = 2; k < 32; ++k)
        EXPECT_EQ(take(), &objects[k]);
    EXPECT_EQ(take(), nullptr);

    LogCapture log;
    EXPECT_EQ(manager.getParameterData(0), nullptr);
    EXPECT_TRUE(log.contains("AM_ParaMan::getParameterData ( int id ) wrong id!!!"));
}

// The flag an idle editor reads instead of taking from the queue: up while an object waits, down once a
// take finds the queue empty, up again for an object queued after that.
TEST(ParaManComplex, TheQueuedFlagFollowsTheUpdateQueue) {
    ModuleFixture f;
    f.start();
    AM_ParaMan& manager = f.manager();
    const int32_t local = manager.fixedIndex(Fixed::UpdateComplex) - manager.firstParameterIndex;
    const auto take = [&] { return *static_cast<void**>(manager.getParameterData(local)); };
    EXPECT_FALSE(manager.hasQueuedComplexUpdate());

    int objects[2];
    manager.registerComplexUpdate(&objects[0]);
    manager.registerComplexUpdate(&objects[1]);
    EXPECT_TRUE(manager.hasQueuedComplexUpdate());
    EXPECT_EQ(take(), &objects[0]);
    EXPECT_TRUE(manager.hasQueuedComplexUpdate()) << "one still waits";
    EXPECT_EQ(take(), &objects[1]);
    // This take is what lowers the flag. An editor that stops after the last object finds the flag
    // no longer guaranteed to be down, so it should take until it gets null.
    EXPECT_EQ(take(), nullptr);
    EXPECT_FALSE(manager.hasQueuedComplexUpdate());

    // This object was queued and taken before; once taken it counts as new and can wait again.
    manager.registerComplexUpdate(&objects[1]);
    EXPECT_TRUE(manager.hasQueuedComplexUpdate());
    // Null is not queued, so just one object comes out below, and the flag raised by it stays
    // valid.
    manager.registerComplexUpdate(nullptr);
    EXPECT_EQ(take(), &objects[1]);
    EXPECT_EQ(take(), nullptr);
    EXPECT_FALSE(manager.hasQueuedComplexUpdate());
}

TEST(ParaManComplex, LevelsPackInputAndOutputCodesPerChannel) {
    ModuleFixture f;
    f.start();
    AM_EngineMeters& meters = f.instance.engine.meters;
    const float inputs[] = {-1.0f, 0.0f, 0.0005f, 0.001f, 0.5f, 1.0f, 4.0f};
    const float outputs[] = {0.5f, -1.0f, 1.0f, 0.0f, 0.08f, 0.999f, 0.0f};
    // Each byte holds the input code in the high four bits and the output code in the low four. In
    // these samples -1 gives 0, 0 and 0.0005 give 1, 0.001 gives 2, 0.5 gives 8, 0.999 gives 14,
    // and 1 or more gives 15. So the fifth channel, with 0.5 in and 0.08 out, reads 0x83.
    const uint8_t expected[] = {0x08, 0x10, 0x1F, 0x21, 0x83, 0xFE, 0xF1};
    for (std::size_t c = 0; c < std::size(inputs); ++c) {
        meters.inputLevels[c] = inputs[c];
        meters.outputLevels[c] = outputs[c];
    }
    const int32_t local = f.manager().fixedIndex(Fixed::Levels) - f.manager().firstParameterIndex;
    const auto* levels = static_cast<const uint8_t*>(f.manager().getParameterData(local));
    for (std::size_t c = 0; c < std::size(expected); ++c)
        EXPECT_EQ(levels[c], expected[c]) << c;
    // Fetching the levels is more than a read: afterwards the engine's keep-alive count for the
    // channel meters stands at 2000.
    EXPECT_EQ(meters.channelMeterKeepAlive, 2000);
}

// ---------------------------------------------------------------------------------------------------------
// Meters, locks and messages

struct RecordingListener : AM_ParameterChangeListener {
    void parameterChanged(int32_t index, float value) override { changes.emplace_back(index, value); }
    // Kept in the order of the calls, so a comparison checks the sequence as well as the values.
    std::vector<std::pair<int32_t, float>> changes;
};

TEST(ParaManMeters, ChangedMetersAreReportedOncePerInterval) {
    ModuleFixture f;
    f.module->declare(ParamInfo("Gr", "Gain Reduction", ParamKind::Display, 0, 1, 0));
    f.start();
    AM_ParaMan& manager = f.manager();
    RecordingListener listener;
    manager.setParameterChangeListener(&listener);
    // Reports the starting values, so that only changes made from here on appear later.
    manager.updateMeters(2048);
    listener.changes.clear();

    f.instance.engine.meters.outputPeak = -3.0f;
    manager.setCpuLoad(12.5f);
    // The result is the number of frames counted since the last full interval. 1000 stays below
    // the interval of 2048 and reports nothing; 1100 more make 2100, which reports and leaves 52.
    EXPECT_EQ(manager.updateMeters(1000), 1000u);
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_EQ(manager.updateMeters(1100), 52u);
    const std::vector<std::pair<int32_t, float>> expected = {{f.instance.fixed(Fixed::OutputPeak), -3.0f},
                                                             {f.instance.fixed(Fixed::CpuLoad), 12.5f}};
    EXPECT_EQ(listener.changes, expected);

    listener.changes.clear();
    // 52 + 5000 = 5052 frames hold two whole intervals and leave 956. Nothing is reported because
    // no meter has changed since the last report.
    EXPECT_EQ(manager.updateMeters(5000), 956u);
    EXPECT_TRUE(listener.changes.empty());

    manager.setMeterInterval(64);
    f.instance.engine.meters.outputPeak = -4.0f;
    // The 956 frames carry over into the shorter interval: 966 = 15 * 64 + 6. Although fifteen
    // intervals have passed, the changed peak is reported once.
    EXPECT_EQ(manager.updateMeters(10), 6u);
    EXPECT_EQ(listener.changes.size(), 1u);
}

TEST(ParaManMeters, EverySetValueIsReportedToTheListenerAfterClamping) {
    ModuleFixture f;
    f.module->declare(ParamInfo("Drv", "Drive", ParamKind::Continuous, 0, 1, 0));
    f.start();
    AM_ParaMan& manager = f.manager();
    RecordingListener listener;
    manager.setParameterChangeListener(&listener);
    const int32_t drive = f.index(0);
    manager.setParameter(drive, 0.25f, 0.0f, true);
    manager.setParameter(drive, 7.0f, 0.0f, true);
    const std::vector<std::pair<int32_t, float>> expected = {{drive, 0.25f}, {drive, 1.0f}};
    // Both reports arrive without a chunk in between, and the second carries the clamped 1 instead
    // of the requested 7.
    EXPECT_EQ(listener.changes, expected);
}

TEST(ParaManLocks, LockAndUnlockByIndex) {
    ModuleFixture f;
    f.module->declare(ParamInfo("Drv", "Drive", ParamKind::Continuous, 0, 1, 0));
    f.start();
    LogCapture log;
    const std::string index = std::to_string(f.index(0));
    f.manager().receiveCom("lock Parameter", index.c_str());
    EXPECT_NE(f.manager().getParamInfo(f.index(0))->flags & kParamFlagLocked, 0u);
    // Has to be checked before unlocking, since "unlocked Drive" contains this text too.
    EXPECT_TRUE(log.contains("locked Drive"));
    f.manager().receiveCom("unlock Parameter", index.c_str());
    EXPECT_EQ(f.manager().getParamInfo(f.index(0))->flags & kParamFlagLocked, 0u);
    EXPECT_TRUE(log.contains("unlocked Drive"));
    // From here the log must stay empty. "x" is the delicate case: a lenient conversion would turn
    // it into 0 and lock the first parameter. The last call has a valid index but an unknown
    // command.
    log.clear();
    f.manager().receiveCom("lock Parameter", "99999");
    f.manager().receiveCom("lock Parameter", "-1");
    f.manager().receiveCom("lock Parameter", "x");
    f.manager().receiveCom("lock Something", index.c_str());
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(f.manager().getParamInfo(f.index(0))->flags & kParamFlagLocked, 0u);
}

TEST(ParaManMessages, PatchVersionIsBroadcastOnlyWhenItChanges) {
    ModuleFixture f;
    f.start();
    f.listener->messages.clear();
    f.manager().setPatchVersion(0x00010001, false);
    EXPECT_EQ(f.instance.ctx->patchVersion, 0x00010001);
    // Repeating the same version must not send a second message; the count of one below covers
    // both calls.
    f.manager().setPatchVersion(0x00010001, false);
    ASSERT_EQ(f.listener->messages.size(), 1u);
    EXPECT_EQ(f.listener->messages[0], std::make_pair(kMessagePatchVersion, 0x00010001));

    f.listener->messages.clear();
    // A version that arrives as a message is taken over but not sent on, or modules could keep
    // passing it back and forth.
    f.manager().receiveMessage(nullptr, kMessagePatchVersion, 7, nullptr);
    EXPECT_EQ(f.instance.ctx->patchVersion, 7);
    EXPECT_TRUE(f.listener->messages.empty());
}

TEST(ParaManBuffers, MetaTextBuffersOnlyGrow) {
    ModuleFixture f;
    f.start();
    AM_ParaMan& manager = f.manager();
    const int32_t description = manager.fixedIndex(Fixed::MetaDescription) - manager.firstParameterIndex;
    const int32_t bank = manager.fixedIndex(Fixed::MetaBank) - manager.firstParameterIndex;
    void* before = manager.getParameterPointer(description);
    void* bankBefore = manager.getParameterPointer(bank);
    // The second argument is the size wanted for the description. A request for 256 bytes leaves
    // the buffer where it is, so pointers handed out earlier still hold.
    manager.allocateWorkBuffers(64, 256, 512, 512, 512, 512, 4096);
    EXPECT_EQ(manager.getParameterPointer(description), before);
    EXPECT_EQ(manager.getParameterPointer(bank), bankBefore);
    manager.allocateWorkBuffers(64, 2048, 512, 512, 512, 512, 128);
    // Growing may move the buffer, so the pointer has to be fetched again. Its last byte, 2047, is
    // read to show that all 2048 bytes are there, and it has to be zero like the first.
    auto* grown = static_cast<char*>(manager.getParameterPointer(description));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], '\0');
    EXPECT_EQ(grown[2047], '\0');
}

} // namespace
