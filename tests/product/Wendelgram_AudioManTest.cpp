/*
 * Runs the complete product engine the way a host does and checks what the host, a preset or a
 * controller would see. The Product fixture names the host, registers a callback, engages the
 * engine and then leaves time to the test: rendering happens in silent blocks and idle work on
 * explicit ticks. Parameters are addressed by module and parameter name and then by index. The
 * tests go from the module circuit and its modulation wiring through latency reports and notes to
 * state texts with script blocks, controller pages and the skipping of modules nobody reads.
 */
#include "product/Wendelgram_AudioMan.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "ObjectLibrary/AM_MIDI_Hold.h"
#include "ObjectLibrary/AM_StickerData.h"
#include "platform/posix/TimerService.h"
#include "presets/nks/AM_ControllerLayout.h"
#include "product/Wendelgram_Delay.h"
#include "product/Wendelgram_EnvFollower.h"
#include "product/Wendelgram_LFO.h"
#include "support/GoldenFile.h"
#include "support/LogCapture.h"
#include "support/SilentBlock.h"

namespace {

// An id for which no product definition exists. In ASCII its letters are 54 65 73 74, the number
// that appears in the log message about the missing definition.
constexpr uint32_t kOtherID = fourCharCode("Test");

using Callbacks = std::vector<std::pair<int32_t, int32_t>>;

// A product engine as a host adapter sets it up, with its idle timer ticked by the test and its host
// callbacks recorded.
struct Product {
    explicit Product(uint32_t id = Wendelgram_AudioMan::kPluginID) : engine(id) {
        // The timer service is one shared instance. In this mode idle work happens when tick() is
        // called, so a test knows exactly before which line a latency report can arrive.
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.setHostName("Test Host");
        engine.setPluginAPI("VST3");
        // The engine keeps a pointer to this object, so a Product must stay where it was built.
        // Registration happens in the constructor body, when the callbacks list already exists,
        // and before engage, so reports made while engaging are recorded too.
        engine.setHostCallback(&Product::record, this);
        engine.engage();
    }

    // A static function fits the plain callback signature, and the user pointer leads back to the
    // fixture. Opcodes are stored unfiltered and in order of arrival.
    static int32_t record(int32_t opcode, int32_t value, void* user) {
        static_cast<Product*>(user)->callbacks.emplace_back(opcode, value);
        return 0;
    }

    void setRate(double rate) {
        // The rate goes into the render context first, because the reset that follows has to find
        // the new value there.
        ASSERT_TRUE(storeSampleRateDouble(*engine.getRenderContext(), rate));
        engine.reset();
    }
    void tick() { platform::TimerService::instance().tickAll(); }
    int32_t latency() { return engine.getProcessDescription()->latency; }
    // Keeps the latency opcode and leaves out the other callbacks, so that a comparison with an
    // exact list is not disturbed by unrelated host traffic.
    Callbacks latencyReports() const {
        Callbacks reports;
        for (const auto& callback : callbacks)
            if (callback.first == kHostCallbackLatencyChanged) reports.push_back(callback);
        return reports;
    }
    void set(const char* module, const char* parameter, float value) {
        const int32_t index = engine.getParameterIndex(module, parameter);
        // A negative index means that no such parameter exists. The assertion leaves the function
        // before the index is used.
        ASSERT_GE(index, 0) << module << ":" << parameter;
        engine.setParameterValue(index, value, false);
    }
    const ParamInfo& info(const char* module, const char* parameter) {
        const ParamInfo* found = engine.findParameter(module, parameter);
        EXPECT_NE(found, nullptr) << module << ":" << parameter;
        // An unknown name records a failure and yields the empty placeholder, so the caller can go
        // on reading fields without dereferencing null.
        return found != nullptr ? *found : empty;
    }
    void render(int32_t frames) { renderSilentBlock(engine, frames); }

    Wendelgram_AudioMan engine;
    Callbacks callbacks;
    ParamInfo empty;
};

// Walks the module numbering, which also covers "main" and "iCom"; neither of them shows up among
// the root circuit's audio children listed by rootChildren.
std::vector<std::string> moduleNames(AM_AudioMan& engine) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < engine.getNumModules(); ++i)
        names.emplace_back(engine.getModuleInfo(i)->shortName);
    return names;
}

std::vector<std::string> rootChildren(AM_AudioMan& engine) {
    std::vector<std::string> names;
    // Follows the sibling chain from the first child, so the names come out in the circuit's own
    // order.
    for (AM_AudioObject* child = engine.getRootCircuit()->firstAudioChild(); child != nullptr;
         child = child->nextAudioSibling())
        names.emplace_back(child->shortName);
    return names;
}

// Both conditions count: the automation flag and a published index, where a negative index means
// that the host does not get the parameter.
bool published(const ParamInfo& info) {
    return (info.flags & kParamFlagAutomatable) != 0 && info.publishedIndex >= 0;
}

bool learnable(const ParamInfo& info) {
    return (info.flags & kParamFlagAssignable) != 0;
}

// Kept out of MIDI learn: not assignable, and marked so.
bool keptFromLearn(const ParamInfo& info) {
    constexpr uint32_t kNotLearnable = 0x1000000;
    return !learnable(info) && (info.flags & kNotLearnable) != 0;
}

} // namespace

TEST(WendelgramAudioMan, TheCircuitRunsTheProductsModulesInOrderAfterTheParameterManager) {
    Product product;
    Wendelgram_AudioMan& engine = product.engine;
    EXPECT_EQ(rootChildren(engine),
              (std::vector<std::string>{"PCore", "Hold", "ENV", "LFO", "Delay", "LMem", "Sticker"}));
    EXPECT_EQ(moduleNames(engine), (std::vector<std::string>{"main", "PCore", "iCom", "Hold", "ENV", "LFO",
                                                             "Delay", "LMem", "Sticker"}));

    // The flags column is a mask of bits that must be present, and others may be set as well:
    // 0x20010 asks for 0x20000 and 0x10. The 0 in the LMem row asks for nothing.
    const struct {
        AM_AudioObject* module;
        const char* name;
        int32_t flags;
        int32_t parameters;
        int32_t channels;
        int32_t sources;
    } modules[] = {
        {engine.getMidiHold(), "Hold: MIDI Hold", 0x20010, 2, 1, 0},
        {engine.getEnvFollower(), "ENV: ENV", 0x20, 2, 2, 1},
        {engine.getLFO(), "LFO: LFO", 0x20, 4, 0, 2},
        {engine.getDelay(), "Delay: Delay", 0x20010, kNumDelayParameters, 1, 0},
        {engine.getLayerMemory(), "LMem: LayerMem", 0, 1, 0, 0},
        {engine.getSticker(), "Sticker: Sticker", 0x20, 4, 1, 0},
    };
    for (const auto& m : modules) {
        SCOPED_TRACE(m.name);
        ASSERT_NE(m.module, nullptr);
        EXPECT_STREQ(m.module->name, m.name);
        EXPECT_EQ(m.module->flags & m.flags, m.flags);
        EXPECT_EQ(m.module->numParameters, m.parameters);
        EXPECT_EQ(m.module->numChannels, m.channels);
        EXPECT_EQ(m.module->numModSources, m.sources);
        // A module has as many modulation rows as sources, hence one column for both. The LFO with
        // its two sources must own two rows.
        EXPECT_EQ(m.module->numModRows, m.sources);
    }
    EXPECT_EQ(engine.getMidiHold()->holdMode, 1) << "the product holds notes with the hold logic";
    EXPECT_TRUE(engine.getLayerMemory()->hasCharacteristics());
}

TEST(WendelgramAudioMan, TheEnvelopeAndLfoSourcesAreWiredIntoTheLfoAndTheDelay) {
    Product product;
    Wendelgram_AudioMan& engine = product.engine;
    // The numbers come from the modules and are then compared with a lookup by name, so a source
    // registered under another name or in another order is noticed.
    const int32_t env = engine.getEnvFollower()->firstModSource;
    const int32_t lfo = engine.getLFO()->firstModSource;
    EXPECT_EQ(env, engine.findModSource("Env"));
    EXPECT_EQ(lfo, engine.findModSource("LFO L"));
    EXPECT_EQ(engine.getEnvFollower()->firstModRow, env) << "the readers take the number as the row";
    EXPECT_EQ(engine.getLFO()->firstModRow, lfo);
    // The LFO reads the envelope, and the delay reads both. They store the source number and use
    // it directly as the row, so if the two numberings drifted apart, they would read some other
    // module's output.
    EXPECT_EQ(engine.getLFO()->envSourceIndex, env);
    EXPECT_EQ(engine.getDelay()->envSourceIndex, env);
    EXPECT_EQ(engine.getDelay()->lfoSourceIndex, lfo);
}

TEST(WendelgramAudioMan, AFewFrameworkParametersAreHiddenFromTheHostOrFromMidiLearn) {
    Product product;
    // The second engine is the control: the same framework parameters stay published and learnable
    // there, which shows that the hiding is done by the product and not by the framework.
    Product other(kOtherID);
    for (const auto& [module, parameter] : std::vector<std::pair<const char*, const char*>>{
             {"main", "CcOp"}, {"ENV", "Ampl"}, {"ENV", "Meter"}}) {
        SCOPED_TRACE(std::string(module) + ":" + parameter);
        EXPECT_FALSE(published(product.info(module, parameter)));
        EXPECT_FALSE(learnable(product.info(module, parameter)));
    }
    for (const auto& [module, parameter] :
         std::vector<std::pair<const char*, const char*>>{{"main", "CcOp"},
                                                          {"PCore", "SBase"},
                                                          {"PCore", "Swing"},
                                                          {"Sticker", "posx"},
                                                          {"Sticker", "posy"}}) {
        SCOPED_TRACE(std::string(module) + ":" + parameter);
        EXPECT_TRUE(keptFromLearn(product.info(module, parameter)));
    }
    EXPECT_TRUE(published(other.info("main", "CcOp"))) << "only the product hides it";
    EXPECT_FALSE(keptFromLearn(other.info("PCore", "Swing")));
    EXPECT_TRUE(published(product.info("Delay", "Mix")));
    EXPECT_TRUE(learnable(product.info("Delay", "Mix")));
}

TEST(WendelgramAudioMan, TheProductNamesItselfAndTakesItsDefinitionsBusLayout) {
    Product product;
    const ProcessDescription& description = *product.engine.getProcessDescription();
    EXPECT_STREQ(description.displayName, "Wendelgram 1.0.1");
    EXPECT_STREQ(description.productName, "Wendelgram");
    EXPECT_STREQ(description.componentName, "Wendelgram");
    EXPECT_STREQ(description.makerName, "zivo");
    EXPECT_STREQ(wendelgramVersionText(), "1.0.1");
    EXPECT_EQ(description.inputBusses, 1) << "one stereo input, no side chain";
    EXPECT_EQ(description.outputBusses, 1);
    EXPECT_EQ(description.channelsPerBus, 2);
    EXPECT_EQ(description.isInstrument, 0) << "a delay";
    // The render context carries the version as a number besides the text "1.0.1". The other
    // plug-in id leaves this number at 0, and the state text below repeats its digits.
    EXPECT_EQ(product.engine.getRenderContext()->patchVersion, 0x00010001);
    EXPECT_EQ(product.engine.getInstanceCount(), 1);
}

TEST(WendelgramAudioMan, AnotherPluginIdGetsTheFrameworkModulesAndNoResamplingLatency) {
    LogCapture log;
    Product other(kOtherID);
    EXPECT_TRUE(log.contains("ALERT! No plug-in definition for Plug-In ID 54657374"));
    EXPECT_EQ(moduleNames(other.engine), (std::vector<std::string>{"main", "PCore", "iCom"}));
    EXPECT_EQ(other.engine.getDelay(), nullptr);
    EXPECT_STREQ(other.engine.getProcessDescription()->productName, "AM_Plugin");
    EXPECT_EQ(other.engine.getRenderContext()->patchVersion, 0);
    std::vector<AM_ControllerLayoutPage> pages;
    // The arguments are the same as in the product's layout test, but without the delay and LFO
    // modules no page is added.
    other.engine.createControllerLayout(5, 8, pages);
    EXPECT_TRUE(pages.empty());

    other.setRate(44100.0);
    // Two ticks, so that a report arriving one tick late would be caught as well.
    other.tick();
    other.tick();
    EXPECT_EQ(other.latency(), 16) << "the construction's latency stays until the root's latency changes";
    EXPECT_TRUE(other.latencyReports().empty());
}

TEST(WendelgramAudioMan, TheFirstIdleTickReportsTheLatencyAndQualityHighAddsThreeFramesAt44100) {
    Product product;
    product.setRate(44100.0);
    EXPECT_EQ(product.latency(), 16) << "the default preferences switch the 16-frame carry-over on at engage";
    product.tick();
    EXPECT_EQ(product.latency(), 16);
    // The delay's own share is 0 at normal quality, so the 16 frames come entirely from the
    // carry-over.
    EXPECT_EQ(product.engine.getDelay()->lastReportedLatency, 0);
    EXPECT_EQ(product.latencyReports(), Callbacks{}) << "the latency the host read at set-up never changed";

    // High quality adds 3 frames to the 16, which gives 19. No block has been rendered yet, and
    // the tick alone is enough to take the new setting over; once rendering has begun, a block has
    // to run first, as the next test shows.
    product.set("Delay", "HQ", 1.0f);
    product.tick();
    EXPECT_EQ(product.latency(), 19);
    product.set("Delay", "HQ", 0.0f);
    product.tick();
    EXPECT_EQ(product.latency(), 16);
    // The list is compared as a whole, so a repeated report of an unchanged latency would fail
    // just like a missing one.
    EXPECT_EQ(product.latencyReports(),
              (Callbacks{{kHostCallbackLatencyChanged, 19}, {kHostCallbackLatencyChanged, 16}}));
}

TEST(WendelgramAudioMan, TheResamplingLatencyFollowsTheRateAndAddsToTheBaseLatency) {
    // The extra 3 frames of high quality occur at 44100 and 48000; from 88200 upwards both
    // settings add nothing. At 44100 the steps below give 0, 3, 19, 19 and 16 in turn, the 16
    // coming in with the first uneven block.
    const struct {
        double rate;
        int32_t normal;
        int32_t high;
    } cases[] = {{44100.0, 0, 3}, {48000.0, 0, 3}, {88200.0, 0, 0}, {96000.0, 0, 0}, {192000.0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Product product;
        product.setRate(c.rate);
        // Switching the preference off removes the 16 frames that are there by default, so the
        // delay's share can be read by itself until the first render.
        product.engine.setPreference("BaseLatencyBuffer16", "NO");
        product.tick();
        EXPECT_EQ(product.latency(), c.normal);
        product.set("Delay", "HQ", 1.0f);
        product.tick();
        EXPECT_EQ(product.latency(), c.high);
        // 100 frames are six groups of 16 with 4 left over, and this remainder is what brings the
        // carry-over in, even though the preference is off.
        product.render(100); // not a multiple of 16: the carry-over adds its 16 frames from now on
        EXPECT_EQ(product.latency(), c.high + 16);
        product.set("Delay", "HQ", 0.0f);
        product.tick(); // the render has not taken the new quality over yet
        EXPECT_EQ(product.latency(), c.high + 16);
        // This block lets the render take over the normal quality, and the tick after it publishes
        // the result. The carry-over stays on although 64 is a multiple of 16.
        product.render(64);
        product.tick();
        EXPECT_EQ(product.latency(), c.normal + 16);
    }
}

TEST(WendelgramAudioMan, NotesReachTheDelayThroughTheMidiHold) {
    Product product;
    product.setRate(48000.0);
    // Plain MIDI bytes: note on for key 64 with velocity 100, then note off for the same key on
    // the same channel.
    const uint8_t on[] = {0x90, 64, 100};
    const uint8_t off[] = {0x80, 64, 0};
    product.engine.processMidiMessage(on, 10);
    product.render(64);
    EXPECT_EQ(product.engine.getDelay()->lastHeldNote(), 64);
    product.engine.processMidiMessage(off, 0);
    // After the release the delay reports no note at all, which is an empty optional and not key
    // 0, since 0 is a valid MIDI key.
    product.render(64);
    EXPECT_FALSE(product.engine.getDelay()->lastHeldNote().has_value());
}

TEST(WendelgramAudioMan, TheInputMakeupLayerShowsOffAndOn) {
    Product product;
    const int32_t index = product.engine.getParameterIndex("LMem", "LayMem1");
    ASSERT_GE(index, 0);
    const ParamInfo& info = *product.engine.getParameterInfo(index, false);
    EXPECT_STREQ(info.longName, "Input Makeup");
    EXPECT_EQ(info.minValue, 0.0f);
    EXPECT_EQ(info.maxValue, 1.0f);
    // The default lies below the minimum of 0, so it is neither "Off" nor "On", and clamping it
    // into the range would change it.
    EXPECT_EQ(info.defaultValue, -1.0f);
    // Both bits of the mask have to be set, 0x1000000 and 0x8000. The first has the same value as
    // the mark that keptFromLearn looks for.
    EXPECT_EQ(info.flags & 0x1008000u, 0x1008000u);
    product.engine.setParameterValue(index, 0.0f, false);
    EXPECT_STREQ(product.engine.getParameterValueString(index, false), "Off");
    EXPECT_EQ(product.engine.getLayerMemory()->value(0), 0);
    product.engine.setParameterValue(index, 1.0f, false);
    EXPECT_STREQ(product.engine.getParameterValueString(index, false), "On");
    EXPECT_EQ(product.engine.getLayerMemory()->value(0), 1);
}

TEST(WendelgramAudioMan, TheStateTextOfADefaultEngineMatchesItsGoldenText) {
    Product product;
    int32_t size = 0;
    const char* text = product.engine.getParameterManager()->getStateInfo(&size, 0, nullptr);
    ASSERT_NE(text, nullptr);
    const std::string state(text);
    // The version line has the digits of the patch version 0x00010001 without its leading zeros.
    // Checking the header by itself gives a clear failure before the long comparison with the
    // golden text.
    EXPECT_NE(state.find("#AM=Wendelgram\n#Vers=10001\n"), std::string::npos);
    expectMatchesGolden("Wendelgram.default.state.h2p", state);
}

// Every saved parameter of the product away from its default, read into a fresh engine and written again:
// the same text, byte for byte.
TEST(WendelgramAudioMan, AStateTextReadIntoAFreshEngineIsWrittenAgainByteForByte) {
    // The string is built from the reported size and not up to the first zero byte, so the
    // comparison covers every byte the state hands out.
    auto stateOf = [](Product& product) {
        int32_t size = 0;
        const char* text = product.engine.getParameterManager()->getStateInfo(&size, 0, nullptr);
        return std::string(text, static_cast<std::size_t>(size));
    };
    Product changed;
    AM_ParaMan& manager = *changed.engine.getParameterManager();
    for (int32_t i = 0; i < manager.getNumParams(); ++i) {
        const ParamInfo& info = *manager.getParamInfo(i);
        // Parameters of other kinds, and those flagged as absent from the preset or the state, are
        // skipped: a nudge by a numeric step does not suit the former, and the latter would not
        // travel in the text.
        if (info.kind() != ParamKind::Integer && info.kind() != ParamKind::Continuous) continue;
        if ((info.flags & (kParamFlagNotInPreset | kParamFlagNotInState)) != 0) continue;
        // An integer moves by 1 and a continuous parameter by 37 percent of its range. For 0 to
        // 100 a default of 50 gives 87, while a default of 80 would give 117, above the maximum,
        // so the minimum 0 is used instead. Either way the value is one the parameter can hold.
        const float step = info.kind() == ParamKind::Integer ? 1.0f : (info.maxValue - info.minValue) * 0.37f;
        const float value =
            info.defaultValue + step <= info.maxValue ? info.defaultValue + step : info.minValue;
        manager.setParam(i, value, 44100, true);
    }
    const std::string written = stateOf(changed);
    // Without this check the round trip would prove nothing, since two default engines agree in
    // any case.
    EXPECT_NE(written, stateOf(*std::make_unique<Product>()));

    Product fresh;
    fresh.engine.getParameterManager()->setStateInfo(written.c_str(), static_cast<int32_t>(written.size()),
                                                     1);
    EXPECT_EQ(stateOf(fresh), written);

    // The golden default text reads back into the same text.
    const std::string golden = readGolden("Wendelgram.default.state.h2p");
    // The engine still holds the changed values at this point, so reading the golden text has to
    // bring every saved value back and not merely leave defaults alone.
    fresh.engine.getParameterManager()->setStateInfo(golden.c_str(), static_cast<int32_t>(golden.size()), 1);
    // Going through c_str() cuts the state at its first zero byte, so a terminator counted in the
    // size does not spoil the comparison with the text from the file.
    EXPECT_EQ(std::string(stateOf(fresh).c_str()), golden);
}

// A script block in a preset runs through the script machine; what it changes stays after the read, while
// the parameters neither a line nor a script named go back to their defaults.
TEST(WendelgramAudioMan, AScriptBlockInAPresetRunsAndItsChangesApply) {
    Product product;
    AM_ParaMan& manager = *product.engine.getParameterManager();
    auto value = [&](const char* module, const char* parameter) {
        return manager.getParam(product.engine.getParameterIndex(module, parameter), false);
    };
    // Regen is moved to 80 and then named nowhere in the preset, so its return to the default
    // shows that the read resets what it does not mention.
    manager.setParam(product.engine.getParameterIndex("Delay", "Regen"), 80, 44100, true);
    // Ordinary lines belong to the module chosen by #cm, while the script spells out Delay itself.
    // The block runs across a line break with a local variable, x = 2, so Width becomes 2 * 10 =
    // 20. Invert follows the block and must still be read as a Delay line.
    const std::string text = "#AM=Wendelgram\n#cm=Delay\nTimeB=9\n<? Delay.Mix = 33; float x = 2;\n"
                             "Delay.Width = x * 10; ?>\nInvert=1\n";
    manager.setStateInfo(text.c_str(), static_cast<int32_t>(text.size()), 0);
    EXPECT_EQ(value("Delay", "TimeB"), 9.0f);
    EXPECT_EQ(value("Delay", "Mix"), 33.0f);
    EXPECT_EQ(value("Delay", "Width"), 20.0f);
    EXPECT_EQ(value("Delay", "Invert"), 1.0f) << "the line after the block";
    const ParamInfo& regen = *manager.getParamInfo(product.engine.getParameterIndex("Delay", "Regen"));
    EXPECT_EQ(value("Delay", "Regen"), regen.defaultValue);
}

// What a script writes counts as written: the same preset gives the same state on any instance, whether
// the parameter held the written value before or not, and wherever the block stands.
TEST(WendelgramAudioMan, WhatAScriptWritesStaysWhateverTheInstanceHeldAndWhereverTheBlockStands) {
    // The same preset in two arrangements, plus a state that already has Mix at 30. With that
    // state loaded first, the script writes 30 over 30, so a reader that recognised script writes
    // by a changed value would miss it and put Mix back to its default.
    const std::string scriptAfterLines = "#AM=Wendelgram\n#cm=Delay\nRegen=20\n<? Delay.Mix = 30; ?>\n";
    // Here the block runs before any module is selected, and the lines after it must not undo its
    // write when the remaining parameters go to their defaults.
    const std::string scriptFirst = "#AM=Wendelgram\n<? Delay.Mix = 30; ?>\n#cm=Delay\nRegen=20\n";
    const std::string mixAlready30 = "#AM=Wendelgram\n#cm=Delay\nMix=30\n";
    const struct {
        const char* name;
        std::string before;
        std::string preset;
    } cases[] = {
        {"fresh instance", "", scriptAfterLines},
        {"the value was already 30", mixAlready30, scriptAfterLines},
        {"the block before the first module line", "", scriptFirst},
        {"both", mixAlready30, scriptFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Product product;
        AM_ParaMan& manager = *product.engine.getParameterManager();
        auto value = [&](const char* parameter) {
            return manager.getParam(product.engine.getParameterIndex("Delay", parameter), false);
        };
        // The earlier state is loaded into the same engine, so the preset meets the values it left
        // behind. An empty string marks a fresh instance and skips this step.
        if (!c.before.empty())
            manager.setStateInfo(c.before.c_str(), static_cast<int32_t>(c.before.size()), 1);
        manager.setStateInfo(c.preset.c_str(), static_cast<int32_t>(c.preset.size()), 0);
        EXPECT_EQ(value("Mix"), 30.0f);
        EXPECT_EQ(value("Regen"), 20.0f);
        EXPECT_EQ(value("Width"), product.info("Delay", "Width").defaultValue) << "named by neither";
    }
}

// The script caps bound one block, and all the blocks of one text share them: a text of many endless
// blocks runs two of them at most, skips the rest with one log line and still reads its lines. Through
// the preset reader and the host's state restore alike.
TEST(WendelgramAudioMan, TheScriptBlocksOfOneTextShareOneBudget) {
    std::string text = "#AM=Wendelgram\n#cm=Delay\n";
    // Each of these blocks would run forever without a cap. If the cap applied to each block
    // separately, the read would take 500 times its length.
    for (int block = 0; block < 500; ++block)
        text += "<? for(;;){} ?>\n";
    // The plain line after the endless blocks must still be read, while the last block, harmless
    // in itself, has to be skipped because the shared budget is gone.
    text += "Mix=12\n<? Delay.Regen = 3; ?>\n";
    auto count = [](const std::string& log, const std::string& needle) {
        int n = 0;
        // The search goes on one character after each hit, so the end of the text is reached even
        // when hits overlap.
        for (std::size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
            ++n;
        return n;
    };
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Product product;
        // The capture starts after the engine is built, so the counts below concern the reading of
        // this text.
        LogCapture log;
        if (mode == 0)
            product.engine.getParameterManager()->setStateInfo(text.c_str(),
                                                               static_cast<int32_t>(text.size()), 0);
        else
            product.engine.setStateInfo(text.data(), static_cast<int32_t>(text.size()), 1);
        // Two is an upper bound, not an exact count, so a budget used up by the first block passes
        // as well. A failure prints no more than the first 2000 characters of the log.
        EXPECT_LE(count(log.text(), "stopped machine after"), 2) << log.text().substr(0, 2000);
        EXPECT_EQ(count(log.text(), "the remaining script blocks are skipped"), 1);
        EXPECT_EQ(product.engine.getParameterValue(product.engine.getParameterIndex("Delay", "Mix"), false),
                  12.0f);
        EXPECT_EQ(product.engine.getParameterValue(product.engine.getParameterIndex("Delay", "Regen"), false),
                  product.info("Delay", "Regen").defaultValue)
            << "the last block is skipped too";
    }
}

// Numbers are read whole, exponent included; an infinity is clamped at its own end like any value out of
// range; a value that is no number, or more than one, leaves the parameter alone.
TEST(WendelgramAudioMan, PresetNumbersAreReadWholeWithTheirExponent) {
    // The same text goes to both parameters. "+12.5" stays 12.5 for Mix but becomes 13 for the
    // stepped TimeB. "1e400" is beyond what a double can hold and ends at the maximum like an
    // infinity. "1e-44" is still above zero as a subnormal float, yet has to arrive as exactly 0.
    const struct {
        const char* written;
        float mix;      // Delay:Mix, 0 to 100, set to 44 before
        float timeBase; // Delay:TimeB, stepped 0 to 20, set to 3 before
    } cases[] = {
        {"5e1", 50.0f, 20.0f},  {"7.5E1", 75.0f, 20.0f}, {"1e-44", 0.0f, 0.0f},   {"+inf", 100.0f, 20.0f},
        {"-inf", 0.0f, 0.0f},   {"inf", 100.0f, 20.0f},  {"150", 100.0f, 20.0f},  {"1e400", 100.0f, 20.0f},
        {"-1e400", 0.0f, 0.0f}, {"+12.5", 12.5f, 13.0f}, {"1.2e1", 12.0f, 12.0f}, {"12", 12.0f, 12.0f},
        {"nan", 44.0f, 3.0f},   {"5e", 44.0f, 3.0f},     {"12abc", 44.0f, 3.0f},  {"1.2.3", 44.0f, 3.0f},
        {"+-4", 44.0f, 3.0f},   {"x", 44.0f, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        Product product;
        // The starting values 44 and 3 are what the malformed rows expect to find afterwards. No
        // valid row results in them, so a refused number cannot be mistaken for an accepted one.
        product.set("Delay", "Mix", 44.0f);
        product.set("Delay", "TimeB", 3.0f);
        // The line #defaults=no keeps parameters at their present values. Without it a refused
        // line could leave the default behind instead of 44 or 3.
        const std::string text = std::string("#AM=Wendelgram\n#defaults=no\n#cm=Delay\nMix=") + c.written +
                                 "\nTimeB=" + c.written + "\n";
        product.engine.getParameterManager()->setStateInfo(text.c_str(), static_cast<int32_t>(text.size()),
                                                           0);
        EXPECT_EQ(product.engine.getParameterValue(product.engine.getParameterIndex("Delay", "Mix"), false),
                  c.mix);
        EXPECT_EQ(product.engine.getParameterValue(product.engine.getParameterIndex("Delay", "TimeB"), false),
                  c.timeBase);
    }
}

// A text cell is cleared as a whole: no byte of an earlier, longer text survives behind a shorter one,
// where it would travel on in every saved state.
TEST(WendelgramAudioMan, AShorterTextLeavesNoOldBytesInItsCell) {
    Product product;
    AM_ParaMan& manager = *product.engine.getParameterManager();
    const ParamInfo& file = product.info("PCore", "PFile");
    // For this text parameter the maximum value is the size of its cell in bytes.
    const auto cellSize = static_cast<std::size_t>(file.maxValue);
    auto cell = [&] {
        // The whole cell is copied, zeros included, because a string built up to the first zero
        // would hide exactly the leftovers this test looks for.
        const auto* bytes = static_cast<const char*>(product.engine.getParameterValueComplex(file.ParamID));
        return std::string(bytes, cellSize);
    };
    // The text must not be longer than the cell, since the unsigned subtraction would otherwise
    // wrap round to a huge count.
    auto padded = [&](const std::string& text) { return text + std::string(cellSize - text.size(), '\0'); };
    const std::string longName = "background-long-name.png";
    manager.setParameterValueComplex(file.ParamID, longName.c_str(),
                                     static_cast<uint32_t>(longName.size() + 1));
    // Three bytes are the two letters and the terminating zero. The longer name before it filled
    // 25 bytes with its own zero, so the bytes behind "bg" have to be wiped.
    manager.setParameterValueComplex(file.ParamID, "bg", 3);
    EXPECT_EQ(cell(), padded("bg"));

    // The long name is written again so that the preset, too, starts from a cell full of old text.
    manager.setParameterValueComplex(file.ParamID, longName.c_str(),
                                     static_cast<uint32_t>(longName.size() + 1));
    const std::string preset = "#AM=Wendelgram\n#cm=Delay\nMix=20\n";
    manager.setStateInfo(preset.c_str(), static_cast<int32_t>(preset.size()), 0);
    EXPECT_EQ(cell(), padded("")) << "a preset that names no file empties the whole cell";
}

TEST(WendelgramAudioMan, TheNksControllerPagesNameTheDelayAndLfoParameters) {
    Product product;
    std::vector<AM_ControllerLayoutPage> pages;
    // A page that is already in the list must stay, so the product's pages are expected from index
    // 1 onwards.
    pages.emplace_back("Earlier", 8);
    product.engine.createControllerLayout(5, 8, pages);
    ASSERT_EQ(pages.size(), 5u) << "four pages appended";

    // Per page: its sections, and per control "label=Module:Parameter" ("-" for an empty place).
    auto describe = [&](const AM_ControllerLayoutPage& page) {
        std::vector<std::string> lines;
        for (const AM_ControllerLayoutPageSection& section : page.sections) {
            std::string line = section.name + ":";
            for (const AM_ControllerLayoutParameter& control : section.parameters) {
                std::string target = "-";
                // A control without a parameter is a place left free on purpose: it keeps the
                // controls after it in position. On "Routing" the sixth place is empty and
                // "Freeze" stays seventh.
                if (control.info != nullptr)
                    target = std::string(product.engine.getModuleInfo(control.info->moduleIndex)->shortName) +
                             ":" + control.info->shortName;
                line += " " + control.name + "=" + target;
            }
            lines.push_back(line);
        }
        return lines;
    };
    // The count runs over all sections of a page and includes empty places: "Colour" has four
    // controls under "Ducking", one of them empty, and four under "Colour", which makes 8.
    const struct {
        const char* name;
        int32_t count;
        std::vector<std::string> sections;
    } expected[] = {
        {"Main",
         8,
         {"Main: In Gain=Delay:InG Rate=Delay:DlyRate Time Base=Delay:TimeB Regen=Delay:Regen "
          "Width=Delay:Width "
          "Mix=Delay:Mix Out Gain=Delay:OutG Bypass=Delay:Bypass"}},
        {"Routing",
         8,
         {"Routing: Tap L=Delay:TapL Tap R=Delay:TapR IN Rout=Delay:RoutIN FB Rout=Delay:RoutFB "
          "Inv FB=Delay:Invert =- Freeze=Delay:Freeze Key Ctrl=Delay:NoteCtr"}},
        {"Colour",
         8,
         {"Ducking: Mode=Delay:Duck Target=Delay:DuckTrg Thres=Delay:DuckThr =-",
          "Colour: Colour=Delay:Colour Floor=Delay:Floor Bright=Delay:Bright Satur=Delay:Sat"}},
        {"Modulation",
         7,
         {"Modulation: Target=Delay:LFOTrg Waveform=LFO:Wave Frequency=LFO:Rate FreqDyn=LFO:FMod "
          "Depth=Delay:LFODpt DepthDyn=Delay:LFODyn Phase=LFO:Stereo"}},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const AM_ControllerLayoutPage& page = pages[i + 1];
        SCOPED_TRACE(page.name);
        EXPECT_EQ(page.name, expected[i].name);
        EXPECT_EQ(page.count, expected[i].count);
        EXPECT_EQ(page.maximum, 8);
        EXPECT_EQ(describe(page), expected[i].sections);
    }
}

TEST(WendelgramAudioMan, ControllerPagesTakeTheCallersMaximumAndWarnWhenItIsExceeded) {
    LogCapture log;
    Product product;
    std::vector<AM_ControllerLayoutPage> pages;
    // A maximum of 7 is one too few for the first page with its 8 controls. The first argument is
    // 0 here and 5 in the test above, and four pages are added both times.
    product.engine.createControllerLayout(0, 7, pages);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].maximum, 7);
    EXPECT_EQ(pages[0].count, 8) << "the controls stay";
    EXPECT_TRUE(log.contains("Warning!!! AM_ControllerLayoutPage::addSection: More parameters set than "
                             "expected! Count=8, Max=7"));
    // Seven controls with a maximum of seven give no warning: the limit itself is allowed, and
    // just the eighth control exceeds it.
    EXPECT_FALSE(log.contains("Count=7, Max=7")) << "the Modulation page fits";
}

// The envelope follower and the LFO run only while something reads them: a source selector, or the delay
// (LFO depth or depth dynamics) and the LFO ("FMod"), which read their rows directly. Held back, the LFO's
// phase stands and the envelope's meter is not written.
TEST(WendelgramAudioMan, TheEnvelopeAndTheLfoRunOnlyWhileTheirOutputsAreRead) {
    Product product;
    product.setRate(48000.0);
    const auto lfoPhase = [&] {
        // The voice state is raw storage and is read here as the LFO's voice, so the cast is valid
        // only as long as LfoVoice is what the module keeps at its start.
        return reinterpret_cast<LfoVoice*>(product.engine.getLFO()->voiceState)->phase;
    };
    const auto renderALittle = [&] {
        // 60 blocks of 64 frames are 3840 frames. At 48000 the run list is rebuilt every 48000 /
        // 16 = 3000 frames, so each call covers at least one rebuild.
        for (int32_t i = 0; i < 60; ++i) // beyond the run list's rebuild every sampleRate / 16 frames
            product.render(64);
    };
    // The steps build on one another in one engine. FMod makes the LFO read the envelope, but once
    // LFODpt returns to 0 nobody reads the LFO, so both stop although FMod is still 50. LFODyn
    // reads both by itself, which is why the envelope keeps running after FMod goes to 0.
    struct Step {
        const char* module;
        const char* parameter;
        float value;
        bool lfoRuns;
        bool envRuns;
    } steps[] = {
        {"Delay", "LFODpt", 0.0f, false, false}, {"Delay", "LFODpt", 40.0f, true, false},
        {"LFO", "FMod", 50.0f, true, true},      {"Delay", "LFODpt", 0.0f, false, false},
        {"Delay", "LFODyn", -30.0f, true, true}, {"LFO", "FMod", 0.0f, true, true},
        {"Delay", "LFODyn", 0.0f, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.module << ":" << step.parameter << "=" << step.value);
        product.set(step.module, step.parameter, step.value);
        renderALittle(); // the parameter's own smoothing ends, then the run list is rebuilt
        renderALittle();
        const double phase = lfoPhase();
        // A value put into the meter beforehand reveals whether the follower ran: with silent
        // input a written meter could look the same as one left alone.
        constexpr float kUnwritten = 123.0f; // the envelope follower writes its meter whenever it runs
        product.engine.getEnvFollower()->meter = kUnwritten;
        renderALittle();
        // Exact comparison is intended: a module that is held back does not touch its phase, so
        // the number has to be identical.
        EXPECT_EQ(lfoPhase() != phase, step.lfoRuns);
        EXPECT_EQ(product.engine.getEnvFollower()->meter != kUnwritten, step.envRuns);
    }
}
