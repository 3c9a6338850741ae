/*
 * Checks how a setting given as text (module, parameter, value) becomes an index and a value, and
 * how the engine's parameters are listed. The tests build a small parameter manager, Instance,
 * whose set() resolves the names first and then writes the value, while refusalOf() turns the
 * exception of a refused setting into its message. Entry names come from a callback, because the
 * resolver and the listing both ask for them by parameter index.
 */
#include "render/EngineParameters.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "render/RenderFailure.h"
#include "support/ParaManInstance.h"

namespace {

// A parameter manager with a delay-like module "Dly" (stepped "TimeB", continuous "Regen", a meter and a
// data parameter) and a module "LFO" with "Rate".
struct Instance {
    // The order of the declarations gives the local indices the tests use: TimeB is 0 and Regen is
    // 1 in the delay, Rate is 0 in the LFO. Everything is declared before engage(), and the
    // listing test relies on the same order.
    Instance() {
        delay->declare(ParamInfo("TimeB", "Time Base", ParamKind::Integer, 0, 20, 8));
        delay->declare(ParamInfo("Regen", "Regeneration", ParamKind::Continuous, 0, 100, 50));
        delay->declare(ParamInfo("InMet", "Input Meter", ParamKind::Display, 0, 1, 0));
        delay->declareComplex(ParamInfo("SDisp", "Sync Display", kParamTypeComplexBinary, 0, 328, 0), 0,
                              true);
        lfo->declare(ParamInfo("Rate", "Rate", ParamKind::Continuous, -3, 3.5f, 0));
        instance.engage();
    }

    // Takes the module's local index and looks up the engine-wide one, so the tests don't depend
    // on how many parameters come before the module.
    float value(TestModule* module, int32_t local) { return instance.value(instance.indexOf(module, local)); }

    // "TimeB" has entry names (for its values 0 to 20) as a list-owning module hands them in.
    EntryNames entryNames() {
        // The function keeps a pointer to this Instance and must not outlive it.
        return [this](int32_t index) {
            std::vector<std::string> names;
            // The index test sits in the loop condition, so any other parameter gets an empty
            // list. For TimeB the 21 names are three runs of seven: i = 9 gives 1 << (9 % 7) = 4
            // and the second run's suffix, "1/4 dot".
            for (int32_t i = 0; index == instance.indexOf(delay, 0) && i <= 20; ++i)
                names.push_back("1/" + std::to_string(1 << (i % 7)) +
                                (i >= 7 ? (i >= 14 ? " trip" : " dot") : ""));
            return names;
        };
    }

    void set(const std::string& module, const std::string& parameter, const std::string& v) {
        // A refusal is thrown here, before the engine is touched, which is why a refused setting
        // leaves the old value in place.
        const ParameterChange change =
            resolveParameterByName(instance.engine, entryNames(), module, parameter, v);
        instance.engine.setParameterValue(change.index, change.value, false);
    }

    // The message of the refusal of a setting; empty when it was taken.
    std::string refusalOf(const std::string& module, const std::string& parameter, const std::string& v) {
        // A setting that is wrongly accepted gives an empty string, which then fails the
        // comparison with the expected message. The failure kind is checked here once for each
        // refusal.
        try {
            set(module, parameter, v);
        } catch (const RenderFailure& failure) {
            EXPECT_EQ(failure.kind(), FailureKind::CommandLine);
            return failure.what();
        }
        return {};
    }

    // The members are initialised in this order, and the modules are made from `instance`, so it
    // has to stay first. The order of the two modules is also the order in the "modules:" messages
    // and in the listing.
    ParaManInstance instance;
    TestModule* delay = instance.addModule("Dly: Delay Test");
    TestModule* lfo = instance.addModule("LFO: LFO Test");
};

} // namespace

TEST(EngineParameters, SetsValuesByModuleAndParameterShortNameInTheirOwnUnits) {
    Instance f;
    f.set("Dly", "TimeB", "9");
    f.set("Dly", "Regen", "72.5");
    f.set("LFO", "Rate", "-3");
    EXPECT_EQ(f.value(f.delay, 0), 9.0f);
    // The module's own integer cell has to follow the engine's value, as a stepped parameter is
    // read there as a whole number.
    EXPECT_EQ(f.delay->intCell(0), 9);
    EXPECT_EQ(f.value(f.delay, 1), 72.5f);
    EXPECT_EQ(f.value(f.lfo, 0), -3.0f);
}

// An entry name stands for its value; a number still means the index, whatever the entries are called.
TEST(EngineParameters, AStepParameterTakesItsEntryNameOrItsIndex) {
    Instance f;
    const struct {
        const char* value;
        float expected;
    } cases[] = {{"1/4", 2}, {"1/4 dot", 9}, {"1/2 trip", 15}, {"1/64 trip", 20}, {"12", 12}, {"1e1", 10}};
    // One instance serves all cases, so each value replaces the one before. "1/2 trip" is entry 14
    // + 1 = 15, while "12" and "1e1" are read as numbers, giving 12 and 10.
    for (const auto& c : cases) {
        f.set("Dly", "TimeB", c.value);
        EXPECT_EQ(f.value(f.delay, 0), c.expected) << c.value;
    }
}

TEST(EngineParameters, RefusalsNameTheValidChoicesAndChangeNothing) {
    Instance f;
    const struct {
        std::string module;
        std::string parameter;
        std::string value;
        std::string message;
    } cases[] = {
        {"Delay", "TimeB", "9", "unknown module \"Delay\"; modules: PCore, Dly, LFO"},
        {"dly", "TimeB", "9", "unknown module \"dly\"; modules: PCore, Dly, LFO"},
        {"Dly", "Time", "9", "module Dly has no parameter \"Time\"; its parameters: TimeB, Regen"},
        {"Dly", "Rate", "1", "module Dly has no parameter \"Rate\"; its parameters: TimeB, Regen"},
        {"Dly", "InMet", "0.5", "Dly:InMet is read-only (a display or data parameter)"},
        {"Dly", "SDisp", "0", "Dly:SDisp is read-only (a display or data parameter)"},
        {"Dly", "TimeB", "2.5", "Dly:TimeB takes a whole number from 0 to 20, not 2.5"},
        {"Dly", "TimeB", "21", "Dly:TimeB takes a whole number from 0 to 20, not 21"},
        {"Dly", "TimeB", "-1", "Dly:TimeB takes a whole number from 0 to 20, not -1"},
        {"Dly", "Regen", "100.5", "Dly:Regen takes a value from 0 to 100, not 100.5"},
        {"LFO", "Rate", "-3.01", "LFO:Rate takes a value from -3 to 3.5, not -3.01"},
        {"Dly", "TimeB", "1/3",
         "Dly:TimeB has no entry \"1/3\"; its entries: 1/1, 1/2, 1/4, 1/8, 1/16, 1/32, 1/64, 1/1 dot, 1/2 "
         "dot, "
         "1/4 dot, 1/8 dot, 1/16 dot, 1/32 dot, 1/64 dot, 1/1 trip, 1/2 trip, 1/4 trip, 1/8 trip, 1/16 trip, "
         "1/32 trip, 1/64 trip"},
        {"Dly", "Regen", "half", "Dly:Regen takes a number, not \"half\""},
    };
    // The cases cover each stage of the lookup: module, parameter, read-only, then value. Names
    // match by exact case ("dly" is refused), and the list of a module's parameters leaves out the
    // read-only ones, though naming one of those gets its own message. A value just past a bound,
    // such as 100.5 or -3.01, is refused rather than clamped.
    for (const auto& c : cases)
        EXPECT_EQ(f.refusalOf(c.module, c.parameter, c.value), c.message) << c.module << ":" << c.parameter;
    // After all the refusals the values are still the declared defaults: 8, 50 and 0.
    EXPECT_EQ(f.value(f.delay, 0), 8.0f);
    EXPECT_EQ(f.value(f.delay, 1), 50.0f);
    EXPECT_EQ(f.value(f.lfo, 0), 0.0f);
}

TEST(EngineParameters, AnUnengagedEngineHasNothingToSetOrList) {
    // Never engaged, so it has no parameter manager to search. Setting is refused as Unavailable,
    // not as a mistake on the command line, while listing just returns nothing.
    AM_AudioMan engine;
    try {
        resolveParameterByName(
            engine, [](int32_t) { return std::vector<std::string>{}; }, "Delay", "TimeB", "9");
        FAIL() << "no refusal";
    } catch (const RenderFailure& failure) {
        EXPECT_EQ(failure.kind(), FailureKind::Unavailable);
        EXPECT_STREQ(failure.what(), "the engine has no parameters");
    }
    EXPECT_TRUE(listEngineParameters(engine, [](int32_t) { return std::vector<std::string>{}; }).empty());
}

TEST(EngineParameters, TheListingShowsEachParameterWithItsModuleRangeDefaultAndValue) {
    Instance f;
    // Moves the value away from the default of 8, so the listing can't pass by showing one in
    // place of the other.
    f.set("Dly", "TimeB", "12");
    const std::vector<ParameterListing> listing = listEngineParameters(f.instance.engine, f.entryNames());
    EXPECT_EQ(listing.front().module, "PCore");
    // Searched by name because the framework's own PCore parameters come first, and their number
    // is not part of this test.
    const auto timeBase = std::find_if(listing.begin(), listing.end(), [](const ParameterListing& entry) {
        return entry.shortName == "TimeB";
    });
    ASSERT_NE(timeBase, listing.end());
    EXPECT_EQ(timeBase->module, "Dly");
    EXPECT_EQ(timeBase->longName, "Time Base");
    EXPECT_EQ(timeBase->kind, ParamKind::Integer);
    EXPECT_EQ(timeBase->minimum, 0.0f);
    EXPECT_EQ(timeBase->maximum, 20.0f);
    EXPECT_EQ(timeBase->defaultValue, 8.0f);
    EXPECT_EQ(timeBase->value, 12.0f);
    // 21 entries for the values 0 to 20, so an entry's position is its value: entries[2] is "1/4".
    ASSERT_EQ(timeBase->entries.size(), 21u);
    EXPECT_EQ(timeBase->entries[2], "1/4");
    EXPECT_TRUE((timeBase + 1)->entries.empty()) << "a continuous parameter has no entries";
    const std::vector<std::string> following{(timeBase + 1)->shortName, (timeBase + 2)->shortName,
                                             (timeBase + 3)->shortName,
                                             (timeBase + 4)->module + ":" + (timeBase + 4)->shortName};
    // The listing keeps the order of declaration across modules and, unlike the refusal messages,
    // includes the read-only parameters.
    EXPECT_EQ(following, (std::vector<std::string>{"Regen", "InMet", "SDisp", "LFO:Rate"}));
}
