/*
 * Exercises the parameter manager's modulation side on a small engine: use counts of sources,
 * selectors, XY controllers and matrix slots. Modules declare parameters and sources first, engage
 * builds the tables, and later changes go through setParam. XY targets, smoothed depths and usage
 * words can depend on the audio thread, so several tests run a chunk before they look at the
 * result. The manager's own parameters follow one another from firstParameterIndex, and the
 * fixtures compute their indices from that layout.
 */
#include "AudioModulesFrame/params/AM_ParaMan.h"

#include <bit>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/ParaManInstance.h"

namespace {

// The usage words are floats that carry 23 flags in the fraction bits. The mask cuts off sign and
// exponent, so a word of exactly 1.0 gives 0.
uint32_t mantissa(float word) {
    return std::bit_cast<uint32_t>(word) & 0x7FFFFFu;
}

// ---------------------------------------------------------------------------------------------------------
// Usage counters

struct UsageFixture {
    // The instance comes first because the manager reference below is bound to an object it holds.
    ParaManInstance instance;
    AM_ParaMan& manager = *instance.manager;
    UsageFixture() { instance.engage(); }
    // Without controllers, the two usage words are the manager's first two parameters.
    float word(int32_t which) { return manager.getParam(manager.firstParameterIndex + which, false); }
};

TEST(ParaManUsage, EmptyWordsReadExactlyOne) {
    UsageFixture f;
    // With no flags set only the exponent of 1.0 remains; a word started at 0.0 would not compare
    // equal.
    EXPECT_EQ(f.word(0), 1.0f);
    EXPECT_EQ(f.word(1), 1.0f);
    EXPECT_EQ(f.instance.ctx->modUsageBits[0], 1.0f);
}

TEST(ParaManUsage, SourceNumbersMapToMantissaBits) {
    struct Case {
        int32_t source;
        uint32_t first;
        uint32_t second;
    };
    // Sources 1 to 23 use bit source - 1 of the first word and 24 to 46 use bit source - 24 of the
    // second, so 24 is 0x1 and 46 is 0x400000. Other numbers must leave both words alone.
    const Case cases[] = {
        {1, 0x1, 0}, {23, 0x400000, 0}, {24, 0, 0x1}, {46, 0, 0x400000},
        {47, 0, 0},  {64, 0, 0},        {0, 0, 0},    {65, 0, 0},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the bits of earlier sources out of the comparison.
        UsageFixture f;
        f.manager.changeModSourceUsage(c.source, true);
        EXPECT_EQ(mantissa(f.word(0)), c.first) << c.source;
        EXPECT_EQ(mantissa(f.word(1)), c.second) << c.source;
        // Setting flags may change only the fraction, so the words stay at or above 1 and below 2.
        EXPECT_GE(f.word(0), 1.0f);
        EXPECT_LT(f.word(1), 2.0f);
    }
}

TEST(ParaManUsage, AcquireAndReleaseCountUses) {
    UsageFixture f;
    f.manager.changeModSourceUsage(3, true);
    f.manager.changeModSourceUsage(3, true);
    // Two uses minus one release leave one, so bit 2 of source 3 stays set.
    f.manager.changeModSourceUsage(3, false);
    EXPECT_EQ(mantissa(f.word(0)), 0x4u);
    f.manager.changeModSourceUsage(3, false);
    EXPECT_EQ(mantissa(f.word(0)), 0u);
    // This release comes at a count of zero and must not go below it. With a count of -1 the next
    // acquire would only reach 0 and the bit would stay clear.
    f.manager.changeModSourceUsage(3, false);
    f.manager.changeModSourceUsage(3, true);
    EXPECT_EQ(mantissa(f.word(0)), 0x4u);

    f.manager.markModSourceUsed(30);
    // Source 30 is bit 30 - 24 = 6 of the second word. It was marked as used for good, so releases
    // do not clear it.
    f.manager.changeModSourceUsage(30, false);
    f.manager.changeModSourceUsage(30, false);
    EXPECT_EQ(mantissa(f.word(1)), 1u << 6);
    // The recount keeps source 30 but drops source 3, whose use was counted by hand and belongs to
    // no selector.
    f.manager.updateModSourceUsage(false);
    EXPECT_EQ(mantissa(f.word(1)), 1u << 6);
    EXPECT_EQ(mantissa(f.word(0)), 0u);
}

// ---------------------------------------------------------------------------------------------------------
// Source table and selectors

// Sources: "Src1" class 6 selectable, "Src2" always running and selectable, "Src3" flagged default but not
// selectable, "Src4" not filled by its module's descriptor (undefined-like 0); "Voc1"/"Voc2" voice
// modulators, the second one the voice default.
struct SourceFixture {
    // Sources are numbered in the order the modules are added: 0 is "none", 1 to 4 are Src1 to
    // Src4, and 5 and 6 are Voc1 and Voc2.
    ParaManInstance instance;
    TestModule* sources = instance.addModule("Src: Sources");
    TestModule* voices = instance.addModule("Voc: Voices");
    TestModule* user = instance.addModule("Usr: User");
    int32_t plain = 0;
    int32_t classSix = 0;
    int32_t allowed = 0;
    int32_t voice = 0;
    int32_t flaggedDefault = 0;
    int32_t ranged = 0;

    SourceFixture() {
        // The descriptors must be given before engage, which builds the source table and the
        // selector ranges from them.
        sources->provideSources({0x60002, 0x3, kSourceDefault, 0});
        voices->provideSources({0x400002, 0x400002 | kSourceVoiceModDefault});
        // The selectors are declared with a maximum of 0 and get their range from the sources;
        // only "Rng" brings its own.
        plain = user->declare(ParamInfo("Sel", "Select", ParamKind::Integer, 0, 0, 0), 0x14);
        classSix = user->declare(ParamInfo("Cls", "Class", ParamKind::Integer, 0, 0, 0), 0x14 | 0x60000);
        allowed = user->declare(ParamInfo("Alw", "Allowed", ParamKind::Integer, 0, 0, 0), 0x14 | 0xE0000);
        voice = user->declare(ParamInfo("Voc", "Voice", ParamKind::Integer, 0, 0, 0), 0x14 | 0x500000);
        flaggedDefault =
            user->declare(ParamInfo("Def", "Default", ParamKind::Integer, 0, 0, 0), 0x14 | 0x800000);
        ranged = user->declare(ParamInfo("Rng", "Ranged", ParamKind::Integer, 0, 3, 0), 0x14);
        instance.engage();
    }
    // Takes the parameter's number within the user module, not the manager's index.
    const ParamInfo& info(int32_t local) {
        return *instance.manager->getParamInfo(instance.indexOf(user, local));
    }
    float value(int32_t local) { return instance.value(instance.indexOf(user, local)); }
};

TEST(ParaManSources, TableIsFilledByTheModules) {
    SourceFixture f;
    AM_ParaMan& manager = *f.instance.manager;
    ASSERT_EQ(manager.getNumModSourceNames(), 7);
    const ModSourceName* names = manager.getModSourceNames();
    EXPECT_STREQ(names[0].name, "none");
    EXPECT_EQ(names[0].descriptor, kSourceSelectable);
    EXPECT_STREQ(names[1].name, "Src1");
    EXPECT_STREQ(names[6].name, "Voc2");
    // "none" takes no room, so each source of size 1 lies one position before its number: Src1 at
    // 0, Voc2 at 5.
    for (int32_t n = 0; n < 7; ++n) {
        EXPECT_EQ(f.instance.ctx->modSourcePositions[n], n == 0 ? 0 : n - 1) << n;
        EXPECT_EQ(f.instance.ctx->modSourceSizes[n], n == 0 ? 0 : 1) << n;
    }
    // The running mask uses the source number itself as the bit, here 2 for Src2, while the usage
    // words use the number minus one.
    EXPECT_EQ(f.instance.ctx->runningMasks[0], 1 << 2);
    EXPECT_EQ(f.instance.ctx->runningMasks[1], 0);
    ASSERT_EQ(f.instance.ctx->numVoiceModulators, 2);
    EXPECT_EQ(f.instance.ctx->voiceModulatorSources[0], 5);
    EXPECT_EQ(f.instance.ctx->voiceModulatorSources[1], 6);
}

TEST(ParaManSources, SelectorsGetTheirRangeAndDefault) {
    SourceFixture f;
    struct Case {
        int32_t local;
        float maximum;
        float defaultValue;
    };
    // Six is the last source number. Class six picks Src1 as its default and the flagged selector
    // picks Src3. The voice selector counts the voice modulators alone, so its range is 0 to 1 and
    // its default 1 means Voc2.
    const Case cases[] = {
        {f.plain, 6, 0}, {f.classSix, 6, 1},       {f.allowed, 6, 0},
        {f.voice, 1, 1}, {f.flaggedDefault, 6, 3}, {f.ranged, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.info(c.local).minValue, 0.0f) << c.local;
        EXPECT_EQ(f.info(c.local).maxValue, c.maximum) << c.local;
        EXPECT_EQ(f.info(c.local).defaultValue, c.defaultValue) << c.local;
        EXPECT_EQ(f.value(c.local), c.defaultValue) << c.local;
    }
    // Class 14: the allowed sources are the selectable ones (none, Src1, Src2, Voc1, Voc2).
    EXPECT_EQ(f.info(f.allowed).hasSourceMask, 1);
    // The bits are source numbers: 0, 1, 2, 5 and 6 are set, and Src3 and Src4 are left out.
    EXPECT_EQ(f.info(f.allowed).sourceMask[0], 0b1100111u);
    EXPECT_EQ(f.info(f.plain).hasSourceMask, 0);
    EXPECT_EQ(f.info(f.plain).sourceMask[0], 0xFFFFFFFFu);
}

TEST(ParaManSources, SelectorValueListsNameTheSources) {
    SourceFixture f;
    AM_ParaMan& manager = *f.instance.manager;
    const AM_Name32* list = nullptr;
    // The length is the maximum plus one: 7 for sources 0 to 6, 4 for the selector limited to 3.
    ASSERT_EQ(manager.getValueStrings(f.instance.indexOf(f.user, f.plain), &list), 7);
    EXPECT_STREQ(list[0].text, "none");
    EXPECT_STREQ(list[3].text, "Src3");
    ASSERT_EQ(manager.getValueStrings(f.instance.indexOf(f.user, f.ranged), &list), 4);
    ASSERT_EQ(manager.getValueStrings(f.instance.indexOf(f.user, f.voice), &list), 2);
    EXPECT_STREQ(list[1].text, "Voc2");
}

TEST(ParaManSources, SelectorsInUseAcquireTheirSources) {
    SourceFixture f;
    const auto words = [&] {
        return std::pair(mantissa(f.instance.ctx->modUsageBits[0]),
                         mantissa(f.instance.ctx->modUsageBits[1]));
    };
    // Defaults in use: Src1 (class six), Src3 (flagged default), Voc2 through the voice selector.
    EXPECT_EQ(words().first, (1u << 0) | (1u << 2) | (1u << 5));
    // The change releases Src1 and acquires Src2, so bit 0 goes and bit 1 comes.
    f.instance.manager->setParam(f.instance.indexOf(f.user, f.classSix), 2, 44100, false);
    EXPECT_EQ(words().first, (1u << 1) | (1u << 2) | (1u << 5));
    // A selector set to 0 uses "none", which has no bit, so Src3 is released without a
    // replacement.
    f.instance.manager->setParam(f.instance.indexOf(f.user, f.flaggedDefault), 0, 44100, false);
    EXPECT_EQ(words().first, (1u << 1) | (1u << 5));

    // A recount skips the selectors of an inactive module. With false the selector keeps its value
    // of 2; with true it also returns to its default of 1, in the manager and in the module's own
    // cell.
    f.user->active = false;
    f.instance.manager->updateModSourceUsage(false);
    EXPECT_EQ(words().first, 0u);
    EXPECT_EQ(f.value(f.classSix), 2.0f);
    f.instance.manager->updateModSourceUsage(true);
    EXPECT_EQ(f.value(f.classSix), 1.0f);
    EXPECT_EQ(f.user->intCell(f.classSix), 1);
}

TEST(ParaManSources, ForcedModulesUseTheirSourcesForGood) {
    ParaManInstance instance;
    TestModule* forced = instance.addModule("Frc: Forced");
    forced->provideSources({0x2, 0x2});
    // The flag must be set before engage, where the module's sources are marked as used for good.
    // Neither the release nor the recount below may clear bits 0 and 1.
    forced->flags |= kFlagForcedActive;
    instance.engage();
    EXPECT_EQ(mantissa(instance.ctx->modUsageBits[0]), 0x3u);
    instance.manager->changeModSourceUsage(1, false);
    instance.manager->updateModSourceUsage(true);
    EXPECT_EQ(mantissa(instance.ctx->modUsageBits[0]), 0x3u);
}

TEST(ParaManSources, SelectorsWithoutDeclaredSourcesAreReported) {
    ParaManInstance instance(0, 0, 0,
                             [](TestParaManEngine& engine) { engine.description.hasModSources = 0; });
    TestModule* user = instance.addModule("Usr: User");
    user->declare(ParamInfo("Sel", "Select", ParamKind::Integer, 0, 0, 0), 0x14);
    // The capture starts before engage, since the report is made while the instance is engaged.
    LogCapture log;
    instance.engage();
    EXPECT_TRUE(
        log.contains("TestProduct has Modsoucres, please add\nProcessDescription.hasModSources = true;"));
}

// ---------------------------------------------------------------------------------------------------------
// XY controllers

// Two controllers (X_1, Y_1) with one target record each, and a module of float targets.
struct XYFixture {
    ParaManInstance instance{2, 1, 0};
    TestModule* module = instance.addModule("Mod: Module");
    AM_ParaMan& manager = *instance.manager;

    XYFixture() {
        module->declare(ParamInfo("Cut", "Cutoff", ParamKind::Continuous, -50, 50, 0), 0x8);
        module->declare(ParamInfo("Res", "Resonance", ParamKind::Continuous, 0, 10, 2), 0x8);
        module->declare(ParamInfo("Mode", "Mode", ParamKind::Integer, 0, 3, 0), 0x8);
        instance.engage();
        // The first chunk sets the audio side going, so later target changes take the path by way
        // of a request and the next chunk.
        instance.runChunk();
    }
    int32_t controller(int32_t c) const { return manager.firstParameterIndex + c; }
    // The two controllers come first, then three parameters for each: target, positive depth and
    // negative depth. For controller 1 the target is at offset 2 + 3 = 5.
    int32_t targetRecord(int32_t c) const { return manager.firstParameterIndex + 2 + c * 3; }
    int32_t positiveDepth(int32_t c) const { return targetRecord(c) + 1; }
    int32_t negativeDepth(int32_t c) const { return targetRecord(c) + 2; }
    int32_t param(int32_t local) const { return instance.indexOf(module, local); }
    void set(int32_t index, float value) { manager.setParam(index, value, 44100, true); }
};

TEST(ParaManXY, DeflectionMovesTheTargetByTheSideDepth) {
    XYFixture f;
    // The target has to be set before the depths, because their limits follow the target's span;
    // Cutoff runs from -50 to 50 and allows 30 and -40.
    f.set(f.targetRecord(0), static_cast<float>(f.param(0)));
    f.instance.runChunk();
    EXPECT_EQ(f.manager.getMetaTarget(0, 0)->target, f.param(0));
    f.set(f.positiveDepth(0), 30);
    f.set(f.negativeDepth(0), -40);
    struct Case {
        float position;
        float expected;
    };
    // A position counts as a percentage of the depth on its side: 50 gives 0.5 * 30 = 15, and -50
    // gives 0.5 * -40 = -20.
    const Case cases[] = {{100, 30}, {50, 15}, {0, 0}, {-50, -20}, {-100, -40}};
    for (const Case& c : cases) {
        f.set(f.controller(0), c.position);
        f.instance.runChunk();
        EXPECT_FLOAT_EQ(f.module->floatCell(0), c.expected) << c.position;
        // Only the module's cell moves. The manager keeps the plain value, so the deflection never
        // becomes part of the setting.
        EXPECT_EQ(f.manager.getParam(f.param(0), false), 0.0f);
    }
}

TEST(ParaManXY, TwoControllersOnOneTargetAddAndAreClamped) {
    XYFixture f;
    f.set(f.param(0), 10);
    f.set(f.targetRecord(0), static_cast<float>(f.param(0)));
    f.set(f.targetRecord(1), static_cast<float>(f.param(0)));
    f.set(f.positiveDepth(0), 30);
    f.set(f.positiveDepth(1), 5);
    f.set(f.controller(0), 100);
    f.set(f.controller(1), 100);
    f.instance.runChunk();
    // 10 plain, 30 from the first controller and 5 from the second give 45.
    EXPECT_FLOAT_EQ(f.module->floatCell(0), 45.0f);
    // The sum is now 10 + 30 + 20 = 60 and is limited to the parameter's maximum of 50.
    f.set(f.positiveDepth(1), 20);
    f.instance.runChunk();
    EXPECT_FLOAT_EQ(f.module->floatCell(0), 50.0f);
}

// Once the audio thread runs, the record the render reads changes only when its process function takes the
// request over; the target asked for and its range are set at once.
TEST(ParaManXY, ANewTargetReachesTheRecordAtTheNextChunk) {
    XYFixture f;
    f.set(f.targetRecord(0), static_cast<float>(f.param(1)));
    EXPECT_EQ(f.manager.getMetaTarget(0, 0)->target, -1);
    EXPECT_EQ(f.manager.getParam(f.targetRecord(0), false), static_cast<float>(f.param(1)));
    EXPECT_EQ(f.manager.getParamInfo(f.positiveDepth(0))->maxValue, 10.0f);
    f.instance.runChunk();
    EXPECT_EQ(f.manager.getMetaTarget(0, 0)->target, f.param(1));
}

TEST(ParaManXY, NewTargetRestoresTheOldOnesPlainValue) {
    XYFixture f;
    f.set(f.param(0), 10);
    f.set(f.targetRecord(0), static_cast<float>(f.param(0)));
    f.set(f.positiveDepth(0), 30);
    f.set(f.controller(0), 100);
    f.instance.runChunk();
    ASSERT_FLOAT_EQ(f.module->floatCell(0), 40.0f);

    // The controller stays fully deflected, so the new target must move at once while the old one
    // falls back from 40 to its plain 10.
    f.set(f.targetRecord(0), static_cast<float>(f.param(1)));
    f.instance.runChunk();
    EXPECT_FLOAT_EQ(f.module->floatCell(0), 10.0f);
    // The resonance spans 10, so the depths are limited to +-10.
    EXPECT_EQ(f.manager.getParamInfo(f.positiveDepth(0))->maxValue, 10.0f);
    EXPECT_EQ(f.manager.getParamInfo(f.negativeDepth(0))->minValue, -10.0f);
    // The old depth of 30 no longer fits and is cut to 10, in the record as well as in the
    // parameter.
    EXPECT_EQ(f.manager.getMetaTarget(0, 0)->positiveDepth, 10.0f);
    EXPECT_EQ(f.manager.getParam(f.positiveDepth(0), false), 10.0f);
    // The plain 2 plus 10 is 12, limited to the maximum of 10.
    EXPECT_FLOAT_EQ(f.module->floatCell(1), 10.0f);
}

TEST(ParaManXY, InvalidTargetsBecomeNone) {
    XYFixture f;
    // In order: an integer parameter, a controller of the manager itself, the index just before
    // the manager's first parameter (3 - 4 = -1 from it), and one past the last parameter.
    const int32_t invalid[] = {f.param(2), f.controller(1), f.positiveDepth(0) - 4, f.manager.getNumParams()};
    for (const int32_t target : invalid) {
        // A valid target goes in first, so that the -1 below shows a change and not a value left
        // from the start.
        f.set(f.targetRecord(0), static_cast<float>(f.param(0)));
        f.instance.runChunk();
        ASSERT_EQ(f.manager.getMetaTarget(0, 0)->target, f.param(0));
        f.set(f.targetRecord(0), static_cast<float>(target));
        f.instance.runChunk();
        EXPECT_EQ(f.manager.getMetaTarget(0, 0)->target, -1) << target;
        EXPECT_EQ(f.manager.getParam(f.targetRecord(0), false), -1.0f) << target;
    }
    // There are controllers 0 and 1 with one target each, so both of these lookups lie just
    // outside.
    EXPECT_EQ(f.manager.getMetaTarget(2, 0), nullptr);
    EXPECT_EQ(f.manager.getMetaTarget(0, 1), nullptr);
}

TEST(ParaManXY, ClearingTargetsRestoresPlainValues) {
    XYFixture f;
    f.set(f.targetRecord(0), static_cast<float>(f.param(1)));
    f.set(f.positiveDepth(0), 5);
    f.set(f.controller(0), 100);
    f.instance.runChunk();
    ASSERT_FLOAT_EQ(f.module->floatCell(1), 7.0f);
    // The record is cleared and the plain 2 written back by the next chunk, although the
    // controller is still at 100.
    f.manager.clearMetaTargets();
    f.instance.runChunk();
    EXPECT_FLOAT_EQ(f.module->floatCell(1), 2.0f);
    EXPECT_EQ(f.manager.getMetaTarget(0, 0)->target, -1);
}

TEST(ParaManXY, MetaParametersGetTheirPlainValuesBack) {
    ParaManInstance instance;
    TestModule* module = instance.addModule("Mod: Module");
    module->declare(ParamInfo("Cut", "Cutoff", ParamKind::Continuous, 0, 10, 4), 0x8);
    // Declared without a cell in the module, so the update finds no pointer and must log it
    // instead of writing.
    module->declare(ParamInfo("Gone", "Gone", ParamKind::Continuous, 0, 10, 4), 0x8, false);
    instance.engage();
    *static_cast<float*>(module->getParameterPointer(0)) = 9.0f;
    LogCapture log;
    // The test wrote 9 straight into the module's cell; the manager still holds 4, writes it back
    // and logs both values.
    instance.manager->updateMetaParameters();
    EXPECT_EQ(module->floatCell(0), 4.0f);
    EXPECT_TRUE(log.contains("Updating Cutoff 9.00 -> 4.00"));
    EXPECT_TRUE(log.contains("ALERT! Metaparam has nullptr " + std::to_string(instance.indexOf(module, 1)) +
                             ": Gone"));
}

// ---------------------------------------------------------------------------------------------------------
// Modulation matrix

struct MatrixFixture {
    ParaManInstance instance{0, 0, 2};
    TestModule* module = instance.addModule("Mod: Module");
    AM_ParaMan& manager = *instance.manager;

    MatrixFixture() {
        // Gives the table a float parameter at index 0, which serves as an invalid target later.
        instance.root->declare(ParamInfo("Out", "Output", ParamKind::Continuous, 0, 200, 100), 0x8);
        module->provideSources({0x2, 0x2});
        module->declare(ParamInfo("Cut", "Cutoff", ParamKind::Continuous, 0, 100, 50), 0x8);
        module->declare(ParamInfo("Mode", "Mode", ParamKind::Integer, 0, 3, 0), 0x8);
        instance.engage();
        instance.runChunk();
    }
    int32_t record(int32_t slot, int32_t field) const {
        // The usage words take the first two places; each slot then has five fields: target,
        // source, depth, via source and via amount. Slot 1, field 2 is offset 2 + 5 + 2 = 9.
        return manager.firstParameterIndex + 2 + slot * 5 + field;
    }
    ModAssignment& assignment(int32_t slot) { return instance.ctx->modAssignments[slot]; }
};

TEST(ParaManMatrix, SlotRecordsWriteTheModAssignment) {
    MatrixFixture f;
    EXPECT_EQ(f.assignment(0).parameter, -1);
    // Engaging may have left entries; clearing them makes the journal show what the five changes
    // below cause, a single "invalidate".
    f.instance.engine.journal.clear();
    f.manager.setParam(f.record(1, 0), static_cast<float>(f.instance.indexOf(f.module, 0)), 44100, false);
    f.manager.setParam(f.record(1, 1), 2, 44100, false);
    f.manager.setParam(f.record(1, 2), -40, 44100, true);
    f.manager.setParam(f.record(1, 3), 1, 44100, false);
    f.manager.setParam(f.record(1, 4), 25, 44100, true);
    f.instance.runChunk(); // the smoothed depths and the usage words are written by the audio thread
    const ModAssignment& slot = f.assignment(1);
    EXPECT_EQ(slot.parameter, f.instance.indexOf(f.module, 0));
    EXPECT_EQ(slot.source, 2);
    EXPECT_EQ(slot.depth, -40.0f);
    EXPECT_EQ(slot.viaSource, 1);
    EXPECT_EQ(slot.viaAmount, 25.0f);
    EXPECT_EQ(f.instance.engine.journal, std::vector<std::string>{"invalidate"});
    // Source 2 and via source 1 are both in use, which sets bits 1 and 0.
    EXPECT_EQ(mantissa(f.instance.ctx->modUsageBits[0]), 0x3u);
    EXPECT_EQ(f.assignment(0).parameter, -1);
}

TEST(ParaManMatrix, InvalidTargetsBecomeNone) {
    MatrixFixture f;
    // An integer, a float before the slot, a meter, and indices outside the table.
    const int32_t invalid[] = {f.instance.indexOf(f.module, 1), 0, f.manager.firstParameterIndex,
                               f.manager.getNumParams(), -7};
    for (const int32_t target : invalid) {
        // Each round starts from a valid target, so the -1 must come from the refused one. Unlike
        // an XY target, it shows in the assignment without a chunk in between.
        f.manager.setParam(f.record(0, 0), static_cast<float>(f.instance.indexOf(f.module, 0)), 44100, false);
        f.manager.setParam(f.record(0, 0), static_cast<float>(target), 44100, false);
        EXPECT_EQ(f.assignment(0).parameter, -1) << target;
        EXPECT_EQ(f.manager.getParam(f.record(0, 0), false), -1.0f) << target;
    }
}

} // namespace
