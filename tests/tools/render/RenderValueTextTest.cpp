/*
 * Checks the text that accompanies each parameter value, first as the engine supplies it in its
 * list of parameters and then as the listing prints it. The first half asks a real engine at its
 * default settings; the second prints one entry made by hand.
 */
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "render/AudioManRenderEngine.h"
#include "render/RenderEngine.h"
#include "render/RenderTool.h"

// The listing shows each value as a host shows it: the engine's value text, from the entry names of stepped
// parameters and from the formatters for the others.
TEST(RenderValueText, TheListingShowsTheEnginesValueTexts) {
    std::unique_ptr<RenderEngine> engine = createRenderEngine(kWendelgramPluginId);
    engine->setHost("wendelgram-render", "Render");
    engine->engage();
    engine->reset(44100.0);
    // The key holds the module as well as the short name, because a short name is only looked up
    // within its module.
    std::map<std::pair<std::string, std::string>, std::string> texts;
    for (const ParameterListing& entry : engine->listParameters())
        texts[{entry.module, entry.shortName}] = entry.valueText;

    struct Case {
        const char* module;
        const char* parameter;
        const char* expected;
    };
    // Continuous values come with two decimals and stepped ones as their entry name. The level
    // display and the data parameter have no text.
    const Case cases[] = {
        {"Delay", "Regen", "50.00"}, {"Delay", "Bypass", "Off"}, {"Delay", "TimeB", "1/8 dot"},
        {"LFO", "Rate", "50.00"},    {"Delay", "InMet", ""},     {"Delay", "SDisp", ""},
    };
    for (const Case& c : cases) {
        const std::string& text = texts[{c.module, c.parameter}];
        EXPECT_EQ(text, c.expected) << c.module << ":" << c.parameter;
    }

    // The members not set here keep their defaults, which print as a continuous kind, a minimum of
    // 0 and a default of 0.
    ParameterListing regen;
    regen.module = "Delay";
    regen.shortName = "Regen";
    regen.longName = "Regeneration";
    regen.maximum = 100.0f;
    regen.value = 72.5f;
    regen.valueText = "72.50";
    std::ostringstream out;
    printParameterListing({regen}, out);
    // The number and the engine's text stand on separate lines, so 72.5 and 72.50 both appear.
    EXPECT_EQ(out.str(), "Delay\n"
                         "  Regen    Regeneration             continuous 0 to 100, default 0, value 72.5\n"
                         "           shown as 72.50\n");
}
