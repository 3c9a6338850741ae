/*
 * Runs small scripts against an engine with known modules and checks how dotted paths such as
 * Osc1.Cut.max are resolved to modules, parameters and properties. A script block is compiled and
 * run in one call; its effect is then read from the engine's parameters or from the script's
 * variables. Refused writes are ignored without an error, whereas a path that names nothing stops
 * the block with one.
 */
#include "AudioModulesFrame/engine/AM_ParamKeyWords.h"

#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/script/AM_PScript.h"
#include "support/LogCapture.h"
#include "support/TestAudioMan.h"

namespace {

// An engine with the modules Osc1 and Osc2, each with a continuous "Cut", a stepped "Wave", a numbered
// family "Amp1" to "Amp3", a meter and a minimum-flagged "Lock"; and a plain module "Mix".
struct OscEngine {
    // The modules declare all their parameters before engageWith takes them over. Mix is added
    // last, which the tests rely on to find it by position.
    OscEngine() {
        for (const char* name : {"Osc1: Oscillator 1", "Osc2: Oscillator 2"}) {
            auto* osc = new RecordingModule(&engine, name);
            osc->declare(ParamInfo("Cut", "Cutoff", ParamKind::Continuous, 0.0f, 100.0f, 50.0f));
            osc->declare(ParamInfo("Wave", "Wave", ParamKind::Integer, 0.0f, 3.0f, 0.0f));
            for (int k = 1; k <= 3; ++k)
                osc->declare(ParamInfo(fmt::format("Amp{}", k).c_str(), "Amp", ParamKind::Continuous, 0.0f,
                                       1.0f, 0.0f));
            osc->declare(ParamInfo("Meter", "Meter", ParamKind::Display, 0.0f, 1.0f, 0.0f));
            osc->declare(ParamInfo("Lock", "Lock", ParamKind::Continuous, 0.0f, 1.0f, 0.0f), 0x100);
            modules.push_back(osc);
        }
        auto* mix = new RecordingModule(&engine, "Mix: Mixer");
        mix->declare(ParamInfo("Level", "Level", ParamKind::Continuous, -24.0f, 24.0f, 0.0f));
        modules.push_back(mix);
        engine.engageWith(modules);
    }

    float value(const char* module, const char* parameter) {
        return engine.getParameterValue(engine.getParameterIndex(module, parameter), false);
    }

    TestAudioMan engine;
    std::vector<AM_AudioObject*> modules;
};

struct Script {
    explicit Script(AM_AudioMan& engine) : keywords(engine) {}
    // Compiles and runs one block and returns the error, 0 for none. The program is kept between
    // calls, so a later block can use the variables of an earlier one.
    int block(const std::string& text) {
        program->compileAndRun(text.c_str(), 1);
        return program->lastError();
    }
    // An unknown variable gives -12345, a value that no test expects, so a misspelt name fails the
    // comparison instead of passing as 0. Any type but float is read as an integer.
    double value(const char* name) const {
        const ScriptVariable* v = program->findVariable(name);
        if (v == nullptr) return -12345;
        if (v->type == ScriptType::kFloat) return program->floatScalar(v->index);
        return program->intScalar(v->index);
    }

    // Must stand before program, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse, so the keywords outlive the program.
    ParamKeyWords keywords;
    std::unique_ptr<AM_PScript> program = std::make_unique<AM_PScript>(&keywords);
};

} // namespace

TEST(ParamKeyWords, SplitsPathsIntoAtMostEightComponents) {
    ParamKeyWords::Components c;
    EXPECT_EQ(ParamKeyWords::splitObjectPath("Osc@.Cut", c), 2);
    EXPECT_STREQ(c[0].data(), "Osc@");
    EXPECT_STREQ(c[1].data(), "Cut");
    LogCapture log;
    // Ten components do not fit into eight, so the last one keeps the rest of the path with its
    // dots, "h.i.j", and the overflow is logged.
    EXPECT_EQ(ParamKeyWords::splitObjectPath("a.b.c.d.e.f.g.h.i.j", c), 8);
    EXPECT_STREQ(c[7].data(), "h.i.j");
    EXPECT_TRUE(log.contains("Eeeek, more than 7 dots"));
    EXPECT_EQ(ParamKeyWords::splitObjectPath(std::string(100, 'x').c_str(), c), 1);
    EXPECT_EQ(std::string(c[0].data()).size(), 31u);
    EXPECT_EQ(ParamKeyWords::propertyKind("modSource"), 6);
    EXPECT_EQ(ParamKeyWords::propertyKind("value"), -1);
}

TEST(ParamKeyWords, ScriptsReadAndWriteParametersByPath) {
    OscEngine e;
    Script s(e.engine);
    ASSERT_EQ(s.block("Osc1.Cut = 25; Osc2.Wave = 2; Mix.Level = -6.5; ?>"), 0);
    EXPECT_EQ(e.value("Osc1", "Cut"), 25.0f);
    EXPECT_EQ(e.value("Osc2", "Wave"), 2.0f);
    EXPECT_EQ(e.value("Mix", "Level"), -6.5f);

    ASSERT_EQ(
        s.block("float c = Osc1.Cut * 2; int w = Osc2.Wave; float hi = Osc1.Cut.max; int id = Mix.Level.id;"
                "int kind = Osc2.Wave.type; int n = Global.numModules; ?>"),
        0);
    // Reads the 25 written by the first block, doubled.
    EXPECT_EQ(s.value("c"), 50.0);
    EXPECT_EQ(s.value("w"), 2);
    EXPECT_EQ(s.value("hi"), 100.0);
    EXPECT_EQ(s.value("id"), e.engine.getParameterIndex("Mix", "Level"));
    EXPECT_EQ(s.value("kind"), 0);
    EXPECT_EQ(s.value("n"), e.engine.getNumModules());
}

// An index after a family name completes the name, so Osc[2] is Osc2 and Amp[3] is Amp3. Module[]
// and Parameter[] count positions from 0 instead. An index beyond the family is no error: the
// write is ignored and the read gives 0.
TEST(ParamKeyWords, FamiliesAreIndexedFromOneAndAnyModuleFromZero) {
    OscEngine e;
    Script s(e.engine);
    ASSERT_EQ(
        s.block("Osc[2].Cut = 75; Osc[3].Cut = 10; Osc1.Amp[3] = 0.5; Osc[2].Amp[2] = 0.25; Osc1.Amp[4] = 1;"
                "float past = Osc[3].Cut; ?>"),
        0);
    EXPECT_EQ(e.value("Osc2", "Cut"), 75.0f);
    EXPECT_EQ(e.value("Osc1", "Cut"), 50.0f) << "index 3 of two modules names nothing";
    EXPECT_EQ(e.value("Osc1", "Amp3"), 0.5f);
    EXPECT_EQ(e.value("Osc2", "Amp2"), 0.25f);
    EXPECT_EQ(s.value("past"), 0.0);

    // Mix was engaged last, so it has the highest position, one below the number of modules.
    const int32_t mixPosition = e.engine.getNumModules() - 1;
    LogCapture log;
    ASSERT_EQ(s.block(fmt::format("int id = Module[{}].id; int count = Module[{}].numParameters; int none = "
                                  "Module[99].id; float level = Mix.Parameter[0]; Mix.Parameter[0] = 3; ?>",
                                  mixPosition, mixPosition)),
              0);
    EXPECT_EQ(s.value("id"), e.engine.getModuleInfo(mixPosition)->moduleIndex);
    EXPECT_EQ(s.value("count"), 1);
    EXPECT_EQ(s.value("none"), 0);
    EXPECT_TRUE(log.contains("NO MODULE FOUND! 99"));
    // The script read the level before it wrote 3, so the variable still holds the initial 0.
    EXPECT_EQ(s.value("level"), 0.0);
    EXPECT_EQ(e.value("Mix", "Level"), 3.0f);
}

TEST(ParamKeyWords, ReadOnlyValuesAndUnknownPathsChangeNothing) {
    OscEngine e;
    Script s(e.engine);
    const int32_t modules = e.engine.getNumModules();
    // Writing to a count, a property, a meter or a locked parameter still returns 0: the script
    // runs on and the value stays as it was.
    ASSERT_EQ(s.block("Global.numModules = 1; Osc1.Cut.min = 7; Osc1.Meter = 1; Osc1.Lock = 1; ?>"), 0);
    EXPECT_EQ(e.engine.getNumModules(), modules);
    EXPECT_EQ(e.value("Osc1", "Cut"), 50.0f);
    EXPECT_EQ(e.value("Osc1", "Meter"), 0.0f);
    EXPECT_EQ(e.value("Osc1", "Lock"), 0.0f) << "flag 0x100 keeps scripts out";
    // Each path fails at a different place: an unknown parameter, module, property or family, a
    // property of a property, and a parameter name after a module index.
    const char* refused[] = {
        "x = Osc1.Nothing;",  "x = Nope.Cut;",        "x = Module[0].Parameter[1].id.min;",
        "x = Module[0].Cut;", "x = Osc1.Cut.colour;", "x = Synth[1].Cut;"};
    // Declares x beforehand, so that the blocks below can fail only because of their paths.
    ASSERT_EQ(s.block("float x; ?>"), 0);
    for (const char* source : refused)
        EXPECT_EQ(s.block(source), -68) << source;
}
