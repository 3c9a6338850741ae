/*
 * Runs preset scripts against an engaged product engine and reads the outcome back as parameter
 * values. Each test builds a ProductScript, hands script text to its program, checks lastError and
 * then asks the engine, so a script is judged by what reached the parameters. One test covers
 * assignments, arithmetic, a loop and a branch; the other covers range limits, refused parameters
 * and the log.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AudioModulesFrame/engine/AM_ParamKeyWords.h"
#include "AudioModulesFrame/script/AM_PScript.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/LogCapture.h"

namespace {

// The product engine, engaged, with the script program of one preset over it.
struct ProductScript {
    // The comma expression runs engage() before keywords is built from the engine. Members
    // initialise in declaration order, so engine already exists by then, and program comes last
    // because it takes the address of keywords.
    ProductScript() : engine(Wendelgram_AudioMan::kPluginID), keywords((engage(), engine)) {}

    void engage() {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.engage();
    }
    float value(const char* module, const char* parameter) {
        return engine.getParameterValue(engine.getParameterIndex(module, parameter), false);
    }

    Wendelgram_AudioMan engine;
    ParamKeyWords keywords;
    std::unique_ptr<AM_PScript> program = std::make_unique<AM_PScript>(&keywords);
};

} // namespace

TEST(WendelgramScript, PresetScriptsSetTheDelayAndTheModulators) {
    ProductScript p;
    // The blocks of a preset, each run as soon as it is read.
    const char* blocks[] = {
        "// tempo-synced dub echo\n"
        "float feedback = 62.5;\n"
        "Delay.Regen = feedback;\n"
        "Delay.Mix = Delay.Mix.max * 0.35;\n"
        "Delay.TimeB = 9;\n"
        "?>",
        "int i;\n"
        "float wet = 0;\n"
        "for (i = 0; i < 4; i++) { wet += 5; }\n"
        "if (Delay.Regen > 60) { Delay.Sat = wet * 2; } else { Delay.Sat = 0; }\n"
        "LFO.Rate = clamp(Delay.Regen, 40.0);\n"
        "LFO.Stereo = -(-45);\n"
        "?>",
    };
    // Order matters: the second block reads Delay.Regen as the first left it, so 62.5 > 60 takes
    // the first branch.
    for (const char* block : blocks) {
        p.program->compileAndRun(block, 1);
        ASSERT_EQ(p.program->lastError(), 0) << block;
    }
    EXPECT_EQ(p.value("Delay", "Regen"), 62.5f);
    EXPECT_EQ(p.value("Delay", "Mix"), 35.0f);
    EXPECT_EQ(p.value("Delay", "TimeB"), 9.0f);
    // The loop adds 5 four times, so wet is 20 and Sat becomes twice that.
    EXPECT_EQ(p.value("Delay", "Sat"), 40.0f);
    // With a single limit, clamp caps from above: 62.5 comes out as 40.
    EXPECT_EQ(p.value("LFO", "Rate"), 40.0f);
    EXPECT_EQ(p.value("LFO", "Stereo"), 45.0f);
}

TEST(WendelgramScript, ValuesOutsideTheRangeAreClampedAndMetersStayUntouched) {
    ProductScript p;
    LogCapture log;
    p.program->compileAndRun(
        "Delay.Mix = 250; Delay.InMet = 1; Delay.Bypass = 1; ENV.Ampl = -25; float n = Global.numModules; ?>",
        1);
    ASSERT_EQ(p.program->lastError(), 0);
    EXPECT_EQ(p.value("Delay", "Mix"), 100.0f);
    EXPECT_EQ(p.value("Delay", "InMet"), 0.0f) << "meters are written by the signal path only";
    EXPECT_EQ(p.value("Delay", "Bypass"), 0.0f) << "flag 0x8000 keeps scripts out";
    EXPECT_EQ(p.value("ENV", "Ampl"), 100.0f) << "flag 0x100 keeps scripts out";
    EXPECT_TRUE(log.contains("setting Parameter")) << log.text();
    p.program->dumpAndFreeVariables();
    EXPECT_TRUE(log.contains("n = ")) << log.text();
}
