// The built bundle loaded as a host loads it (dlopen, GetPluginFactory) and driven through the VST3
// interfaces only: factory and class information, life cycle, buses, processing, parameters, programs and
// state.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "product/Wendelgram_AudioMan.h"
#include "render/AudioManRenderEngine.h"
#include "render/RenderEngine.h"
#include "support/StereoSignal.h"
#include "support/TemporaryPluginFolder.h"
#include "support/Vst3TestHost.h"

using namespace vst3test;

namespace {

// The setup, the transport and both renders share this rate; comparing their samples makes sense
// only while they agree.
constexpr double kRate = 48000.0;
// 130 controllers (0 to 129) on 16 channels each: 130 * 16 = 2080 entries.
constexpr int32_t kControllerEntries = 2080;

std::string text16(const vst3::char16* text, std::size_t capacity) {
    return vst3::toUtf8(text, capacity);
}

// One instance of the loaded plug-in with its interfaces, initialized for a host named `hostName`.
class Instance {
public:
    // The host's name is fixed here, before initialize receives the host object, because the
    // plug-in's parameter list depends on it. Tests check initialized themselves, since a
    // constructor cannot stop a test with ASSERT.
    Instance(LoadedBundle& bundle, const std::string& hostName = "Wendelgram Test Host") : host(hostName) {
        component = bundle.createComponent();
        processor = query<vst3::IAudioProcessor>(component, vst3::kIAudioProcessorIid);
        controller = query<vst3::IEditController>(component, vst3::kIEditControllerIid);
        initialized = component != nullptr && component->initialize(&host) == vst3::kResultOk;
    }
    // terminate comes before the references are given back, and the component's own reference is
    // released last.
    ~Instance() {
        if (component != nullptr) component->terminate();
        if (controller != nullptr) controller->release();
        if (processor != nullptr) processor->release();
        if (component != nullptr) component->release();
    }

    // maxBlock is an upper bound: the blocks rendered later may be shorter but not longer. The
    // result is returned so that each test can check it.
    vst3::tresult setup(int32_t maxBlock, int32_t mode = vst3::kRealtime) {
        vst3::ProcessSetup setup{mode, vst3::kSample32, maxBlock, kRate};
        return processor->setupProcessing(setup);
    }

    // A failed getState is recorded without ending the test, and whatever bytes were written are
    // still returned.
    std::vector<char> state() {
        MemoryStream stream;
        EXPECT_EQ(component->getState(&stream), vst3::kResultOk);
        return stream.bytes;
    }

    // Handed to the plug-in by address, so it has to live as long as the instance; as a member it
    // is still there when the destructor calls terminate.
    HostApplication host;
    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;
    bool initialized = false;
};

// The bundle's library and where it lies inside a bundle.
const char* const kBundleLibraryFolder = "Wendelgram.vst3/Contents/x86_64-linux";
// The macro must be a string literal, as it is joined to the path by literal concatenation.
const char* const kBuiltLibrary = WENDELGRAM_VST3_BUNDLE "/Contents/x86_64-linux/Wendelgram.so";

// The bundle, loaded once per test from a temporary folder with a data folder of its own.
class Vst3Plugin : public ::testing::Test {
protected:
    // Must stay above bundle, whose path is built from it. Destruction runs the other way, so the
    // library is let go before its folder is removed, and the instances local to a test are gone
    // before both.
    TemporaryPluginFolder installed{kBuiltLibrary, kBundleLibraryFolder};
    LoadedBundle bundle{installed.path().native() + "/Wendelgram.vst3"};
};

// The playing transport of block `frame` at 120 BPM in 4/4, as the render tool's loop gives it.
vst3::ProcessContext transportAt(int64_t frame) {
    vst3::ProcessContext context{};
    context.state = vst3::ProcessContext::kPlaying;
    context.sampleRate = kRate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    // 120 BPM is 2 quarter notes a second, so frame 48000 lies at quarter 2.0.
    context.projectTimeMusic = static_cast<double>(frame) * 2.0 / kRate;
    // A 4/4 bar has 4 quarters, and the position is rounded down to the bar's start: frame 120000
    // is quarter 5.0, in the bar that starts at 4.0.
    context.barPositionMusic = std::floor(context.projectTimeMusic / 4.0) * 4.0;
    return context;
}

// Renders `input` through the plug-in in blocks of `block` frames with the playing transport.
StereoSignal renderThroughPlugin(Instance& instance, const StereoSignal& input, int32_t block,
                                 ParameterChanges* firstBlockChanges = nullptr) {
    StereoSignal output(static_cast<std::size_t>(input.frames()));
    for (int32_t start = 0; start < input.frames(); start += block) {
        // The last block takes what is left: 12000 frames in blocks of 4096 give 4096, 4096 and
        // 3808.
        const int32_t frames = std::min(block, input.frames() - start);
        // A new block each time, so no samples written for one block can be mistaken for the
        // output of the next.
        StereoBlock io(frames);
        std::copy_n(input.left.begin() + start, frames, io.inLeft.begin());
        std::copy_n(input.right.begin() + start, frames, io.inRight.begin());
        vst3::ProcessContext context = transportAt(start);
        io.data.processContext = &context;
        // The changes go with the first block alone, so they hold from the first frame on and are
        // not applied again. With the default null the render runs on the instance's current
        // values.
        if (start == 0) io.data.inputParameterChanges = firstBlockChanges;
        EXPECT_EQ(instance.processor->process(io.data), vst3::kResultOk);
        std::copy_n(io.outLeft.begin(), frames, output.left.begin() + start);
        std::copy_n(io.outRight.begin(), frames, output.right.begin() + start);
    }
    return output;
}

TEST_F(Vst3Plugin, FactoryOffersOneEffectNamedWendelgramByZivo) {
    // The remaining checks call through this pointer, so the test ends here if the library gave no
    // factory.
    ASSERT_NE(bundle.factory, nullptr);
    vst3::PFactoryInfo factoryInfo{};
    ASSERT_EQ(bundle.factory->getFactoryInfo(&factoryInfo), vst3::kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "zivo");
    EXPECT_EQ(factoryInfo.flags, vst3::PFactoryInfo::kUnicode);
    EXPECT_EQ(bundle.factory->countClasses(), 1);

    // The later factory interfaces are asked for on the same object. Each successful query is
    // paired with a release once its checks are done.
    auto* factory2 = query<vst3::IPluginFactory2>(bundle.factory, vst3::kIPluginFactory2Iid);
    ASSERT_NE(factory2, nullptr);
    vst3::PClassInfo2 info{};
    ASSERT_EQ(factory2->getClassInfo2(0, &info), vst3::kResultOk);
    EXPECT_STREQ(info.name, "Wendelgram");
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.subCategories, "Fx|zivo");
    EXPECT_STREQ(info.version, "1.0.1");
    EXPECT_STREQ(info.sdkVersion, "VST 3.7.0");
    EXPECT_EQ(info.cardinality, vst3::PClassInfo::kManyInstances);
    EXPECT_EQ(info.classFlags, 2u);
    EXPECT_EQ(std::string(info.cid + 12, 4), "Qmvk");
    // The factory has one class, so index 1 is the first one past the end.
    EXPECT_EQ(factory2->getClassInfo2(1, &info), vst3::kInvalidArgument);
    factory2->release();

    auto* factory3 = query<vst3::IPluginFactory3>(bundle.factory, vst3::kIPluginFactory3Iid);
    ASSERT_NE(factory3, nullptr);
    // The same class described in 16-bit text; name and version must agree with the 8-bit record
    // above.
    vst3::PClassInfoW wide{};
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), vst3::kResultOk);
    EXPECT_EQ(text16(wide.name, 64), "Wendelgram");
    EXPECT_EQ(text16(wide.version, 64), "1.0.1");
    factory3->release();

    void* object = nullptr;
    // A class id the factory does not know. The call must refuse it and leave the caller's pointer
    // null, so that a host cannot take a failed creation for an object.
    const vst3::Uid otherClass = vst3::makeUid(1, 2, 3, 4);
    EXPECT_EQ(bundle.factory->createInstance(otherClass.bytes, vst3::kIComponentIid.bytes, &object),
              vst3::kNoInterface);
    EXPECT_EQ(object, nullptr);
}

TEST_F(Vst3Plugin, LifeCycleInitializesOnceDeclaresBusesAndInitializesAgainAfterTerminate) {
    Instance instance(bundle);
    ASSERT_TRUE(instance.initialized);
    // Component and controller are two interfaces of one object. The constructor has already
    // initialized it through the component, so the second call is answered with kResultFalse
    // rather than setting it up again.
    EXPECT_EQ(instance.controller->initialize(&instance.host), vst3::kResultFalse); // the same object

    // One row for each media type and direction. A null name marks a direction without a bus: its
    // count is 0, and asking for bus 0 must be refused.
    struct BusCase {
        vst3::MediaType type;
        vst3::BusDirection dir;
        int32_t count;
        const char* name;
        int32_t channels;
    };
    const BusCase cases[] = {{vst3::kAudio, vst3::kInput, 1, "Audio Input", 2},
                             {vst3::kAudio, vst3::kOutput, 1, "Audio Output", 2},
                             {vst3::kEvent, vst3::kInput, 1, "Midi In", 16},
                             {vst3::kEvent, vst3::kOutput, 0, nullptr, 0}};
    for (const BusCase& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "event output");
        EXPECT_EQ(instance.component->getBusCount(c.type, c.dir), c.count);
        vst3::BusInfo info{};
        const vst3::tresult result = instance.component->getBusInfo(c.type, c.dir, 0, info);
        // Nothing more can be checked where no bus exists, since info was not filled in.
        if (c.name == nullptr) {
            EXPECT_EQ(result, vst3::kInvalidArgument);
            continue;
        }
        ASSERT_EQ(result, vst3::kResultOk);
        EXPECT_EQ(text16(info.name, 128), c.name);
        EXPECT_EQ(info.channelCount, c.channels);
        EXPECT_EQ(info.busType, vst3::kMain);
        EXPECT_EQ(info.flags, vst3::BusInfo::kDefaultActive);
    }

    // Three entries, so that the refused call below, which claims three inputs, still points at as
    // many valid arrangements.
    vst3::SpeakerArrangement stereo[3] = {vst3::kSpeakerArrStereo, vst3::kSpeakerArrStereo,
                                          vst3::kSpeakerArrStereo};
    EXPECT_EQ(instance.processor->setBusArrangements(stereo, 1, stereo, 1), vst3::kResultOk);
    // Stereo is the right arrangement, but three inputs do not match the one input bus, so the
    // count alone leads to the refusal.
    EXPECT_EQ(instance.processor->setBusArrangements(stereo, 3, stereo, 1), vst3::kResultFalse);
    vst3::SpeakerArrangement arrangement = 0;
    EXPECT_EQ(instance.processor->getBusArrangement(vst3::kOutput, 0, arrangement), vst3::kResultOk);
    EXPECT_EQ(arrangement, vst3::kSpeakerArrStereo);
    EXPECT_EQ(instance.processor->canProcessSampleSize(vst3::kSample64), vst3::kResultFalse);
    EXPECT_EQ(instance.setup(512, vst3::kRealtime), vst3::kResultOk);
    // Differs from the accepted setup only in its sample size. setupProcessing must refuse the
    // 64-bit samples that canProcessSampleSize has just denied.
    vst3::ProcessSetup doubles{vst3::kRealtime, vst3::kSample64, 512, kRate};
    EXPECT_EQ(instance.processor->setupProcessing(doubles), vst3::kResultFalse);

    // After terminate the same object can be initialized again and must declare its buses anew.
    // The count has to be 1: 0 would mean they were not restored, 2 that the old ones were kept.
    EXPECT_EQ(instance.component->terminate(), vst3::kResultOk);
    EXPECT_EQ(instance.component->initialize(&instance.host), vst3::kResultOk);
    EXPECT_EQ(instance.component->getBusCount(vst3::kAudio, vst3::kOutput), 1);
}

TEST_F(Vst3Plugin, ParameterListHasThePublishedParametersThenTheControllersThenTheProgram) {
    Instance instance(bundle);
    ASSERT_TRUE(instance.initialized);
    // An engine built into the test program supplies the expected names, units and counts, so the
    // test follows the parameter table instead of repeating it.
    Wendelgram_AudioMan reference(Wendelgram_AudioMan::kPluginID);
    reference.engage();
    const int32_t published = reference.getNumParameters(true);
    ASSERT_GT(published, 0);
    // The list has three stretches: the published parameters, the controller entries and one
    // program entry. With 40 published parameters, for example, the controllers would take indices
    // 40 to 2119 and the program 2120.
    ASSERT_EQ(instance.controller->getParameterCount(), published + kControllerEntries + 1);

    for (int32_t i = 0; i < published; ++i) {
        vst3::ParameterInfo info{};
        ASSERT_EQ(instance.controller->getParameterInfo(i, info), vst3::kResultOk);
        const ParamInfo* record = reference.getParameterInfo(i, true);
        ASSERT_NE(record, nullptr);
        // In the first stretch the id equals the list index; the later stretches have id ranges of
        // their own.
        EXPECT_EQ(info.id, static_cast<vst3::ParamID>(i));
        EXPECT_EQ(text16(info.title, 128), record->longName);
        // Masked, so other flags may be set beside it.
        EXPECT_EQ(info.flags & vst3::ParameterInfo::kCanAutomate, vst3::ParameterInfo::kCanAutomate);
        // Shifted by one because unit 0 is the root unit in VST3: module 0 becomes unit 1.
        EXPECT_EQ(info.unitId, record->moduleIndex + 1);
        EXPECT_GE(info.defaultNormalizedValue, 0.0);
        EXPECT_LE(info.defaultNormalizedValue, 1.0);
        // The unit beside the host's value text, as the VST 2.4 effect labels it: percentages for the
        // 0 to 100 controls, none for a list.
        EXPECT_EQ(text16(info.units, 128), record->hostUnitLabel());
        if (std::string(record->longName) == "Mix") {
            EXPECT_EQ(text16(info.units, 128), "%");
        }
        if (std::string(record->longName) == "Time Base") {
            EXPECT_EQ(text16(info.units, 128), "");
        }
    }
    reference.shutdown();

    // The edges of the later stretches: the first and last controller entry and the program entry
    // behind them.
    struct EntryCase {
        int32_t index;
        vst3::ParamID id;
        const char* title;
        int32_t flags;
    };
    // A controller's id is 200000 + controller * 16 + channel, with both counted from 0. The last
    // is 129 * 16 + 15 = 2079, while its title counts channels from 1 and so says CH 16.
    const EntryCase entries[] = {{published, 200000, "CC 0, CH 1", 0},
                                 {published + kControllerEntries - 1, 200000 + 2079, "CC 129, CH 16", 0},
                                 {published + kControllerEntries, 400001, "Program", 0x8000}};
    for (const EntryCase& entry : entries) {
        SCOPED_TRACE(entry.title);
        vst3::ParameterInfo info{};
        ASSERT_EQ(instance.controller->getParameterInfo(entry.index, info), vst3::kResultOk);
        EXPECT_EQ(info.id, entry.id);
        EXPECT_EQ(text16(info.title, 128), entry.title);
        EXPECT_EQ(info.flags, entry.flags);
        // 127 steps means 128 values, 0 to 127.
        EXPECT_EQ(info.stepCount, 127);
        EXPECT_EQ(text16(info.units, 128), "");
    }
    vst3::ParameterInfo beyond{};
    // The program entry is at published + kControllerEntries, so this is the first index past the
    // end. Together with -1 it checks both sides of the range.
    EXPECT_EQ(instance.controller->getParameterInfo(published + kControllerEntries + 1, beyond),
              vst3::kInvalidArgument);
    EXPECT_EQ(instance.controller->getParameterInfo(-1, beyond), vst3::kInvalidArgument);
}

TEST_F(Vst3Plugin, UnderCubaseThereIsNoProgramParameterAndNoProgramList) {
    // The host's name is the only difference from the other tests, and the plug-in reads it from
    // the host object.
    Instance instance(bundle, "Cubase 12");
    ASSERT_TRUE(instance.initialized);
    auto* units = query<vst3::IUnitInfo>(instance.component, vst3::kIUnitInfoIid);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->getProgramListCount(), 0);
    vst3::String128 name{};
    EXPECT_EQ(units->getProgramName(0, 1, name), vst3::kNotImplemented);
    units->release();
    // A second instance under the default name, alive at the same time in the same library. The
    // choice must therefore belong to the instance and not to the library: this one has exactly
    // one parameter more, the program.
    Instance other(bundle);
    EXPECT_EQ(instance.controller->getParameterCount() + 1, other.controller->getParameterCount());
}

TEST_F(Vst3Plugin, MidiMappingAnswersOnlyForBusZeroChannelsZeroToFifteenAndControllersZeroTo129) {
    Instance instance(bundle);
    auto* mapping = query<vst3::IMidiMapping>(instance.component, vst3::kIMidiMappingIid);
    ASSERT_NE(mapping, nullptr);
    struct MappingCase {
        int32_t bus;
        int16_t channel;
        int16_t controller;
        vst3::tresult result;
        vst3::ParamID id;
    };
    // The refused rows lie just outside each accepted range: bus 1, channels -1 and 16,
    // controllers -1 and 130. Among the accepted ones, controller 7 on channel 2 gives 200000 +
    // 112 + 2 = 200114.
    const MappingCase cases[] = {{0, 0, 7, vst3::kResultOk, 200000 + 7 * 16},
                                 {0, 2, 7, vst3::kResultOk, 200000 + 7 * 16 + 2},
                                 {0, 0, 128, vst3::kResultOk, 200000 + 128 * 16},
                                 {0, 15, 129, vst3::kResultOk, 200000 + 129 * 16 + 15},
                                 {1, 0, 7, vst3::kResultFalse, 0},
                                 {0, 16, 7, vst3::kResultFalse, 0},
                                 {0, -1, 7, vst3::kResultFalse, 0},
                                 {0, 0, 130, vst3::kResultFalse, 0},
                                 {0, 0, -1, vst3::kResultFalse, 0}};
    for (const MappingCase& c : cases) {
        vst3::ParamID id = 0;
        EXPECT_EQ(mapping->getMidiControllerAssignment(c.bus, c.channel, c.controller, id), c.result)
            << c.bus << " " << c.channel << " " << c.controller;
        // The id means something only after kResultOk; the 0 in the refused rows is a filler and
        // is not compared.
        if (c.result == vst3::kResultOk) {
            EXPECT_EQ(id, c.id);
        }
    }
    mapping->release();
}

TEST_F(Vst3Plugin, ValueConversionsGoThroughTheParameterRangesAndValueTexts) {
    Instance instance(bundle);
    ASSERT_TRUE(instance.initialized);
    vst3::String128 text{};
    // Half of 127 is 63.5, which the text shows rounded up to 64.
    ASSERT_EQ(instance.controller->getParamStringByValue(200000, 0.5, text), vst3::kResultOk);
    EXPECT_EQ(text16(text, 128), "64");
    vst3::ParamValue value = 0.0;
    vst3::toUtf16("127", text, 128);
    // The way back for the program entry: 127 / 127 gives 1.0.
    ASSERT_EQ(instance.controller->getParamValueByString(400001, text, value), vst3::kResultOk);
    EXPECT_DOUBLE_EQ(value, 1.0);
    vst3::toUtf16("", text, 128);
    // An empty text holds no number, so it is refused instead of being read as 0.
    EXPECT_EQ(instance.controller->getParamValueByString(400001, text, value), vst3::kInvalidArgument);
    // No parameter has this id, so it must be refused rather than mapped to a neighbour.
    EXPECT_EQ(instance.controller->getParamStringByValue(99999, 0.5, text), vst3::kInvalidArgument);
    // Controller 7 on channel 0, id 200112, which reads 0 until something is set. After the set
    // below, 100 / 127 must come back at double precision.
    EXPECT_EQ(instance.controller->getParamNormalized(200000 + 7 * 16), 0.0);
    EXPECT_EQ(instance.controller->setParamNormalized(200000 + 7 * 16, 100.0 / 127.0), vst3::kResultOk);
    EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(200000 + 7 * 16), 100.0 / 127.0);

    // Every published parameter: the text of a value shows that value, and plain and normalized agree.
    Wendelgram_AudioMan reference(Wendelgram_AudioMan::kPluginID);
    reference.engage();
    for (int32_t i = 0; i < reference.getNumParameters(true); ++i) {
        const ParamInfo* record = reference.getParameterInfo(i, true);
        // With an empty range every normalized value gives the same plain one, so there is no way
        // back to 0.25.
        if (record->minValue == record->maxValue) continue;
        const auto id = static_cast<vst3::ParamID>(i);
        // A quarter of the way up the range: for 0 to 100 that is 25. The plain value is then
        // converted back, so a slip in either direction shows.
        const double plain = instance.controller->normalizedParamToPlain(id, 0.25);
        EXPECT_NEAR(plain, record->minValue + (record->maxValue - record->minValue) * 0.25, 1e-3)
            << record->longName;
        EXPECT_NEAR(instance.controller->plainParamToNormalized(id, plain), 0.25, 1e-6) << record->longName;
        // Normalized 1.0 is the top of the range, so the text must be the last list entry or the
        // largest value.
        ASSERT_EQ(instance.controller->getParamStringByValue(id, 1.0, text), vst3::kResultOk);
        const AM_Name32* list = nullptr;
        const int32_t entries = reference.getParameterValueStrings(record->ParamID, &list, false);
        if (record->kind() == ParamKind::Integer && entries > 0) {
            // List entries count from 0 at the range's minimum, so the top value's entry is max -
            // min: a range of 1 to 4 ends at entry 3. The check against entries keeps the look-up
            // inside the list when the range is longer.
            const auto last = static_cast<int32_t>(record->maxValue - record->minValue);
            if (last < entries) {
                EXPECT_EQ(text16(text, 128), list[last].text) << record->longName;
            }
        } else if (record->kind() == ParamKind::Continuous) {
            char expected[32];
            // Continuous values show two decimals, so a maximum of 100 reads 100.00.
            std::snprintf(expected, sizeof expected, "%.2f", static_cast<double>(record->maxValue));
            EXPECT_EQ(text16(text, 128), expected) << record->longName;
        }
    }
    reference.shutdown();
}

// The internal index and published index of a parameter of the delay found by its long name.
const ParamInfo* findPublished(Wendelgram_AudioMan& engine, const char* longName) {
    // Walks the published indices only, so a parameter that is not published is not found. The
    // first exact match wins, and null tells the caller that there is none.
    for (int32_t i = 0; i < engine.getNumParameters(true); ++i) {
        const ParamInfo* record = engine.getParameterInfo(i, true);
        if (record != nullptr && std::strcmp(record->longName, longName) == 0) return record;
    }
    return nullptr;
}

// Renders `input` through the render tool's engine with the same transport as renderThroughPlugin.
StereoSignal renderThroughTool(const StereoSignal& input, int32_t block, const ParameterChange& change) {
    AudioManRenderEngine tool(Wendelgram_AudioMan::kPluginID);
    tool.setHost("wendelgram_tests_unit", "VST3");
    tool.engage();
    tool.reset(kRate);
    // Set before the first block, to match the plug-in, which receives its change together with
    // its first block. Both must start rendering with the same value.
    tool.changeParameter(change);
    StereoSignal output(static_cast<std::size_t>(input.frames()));
    for (int32_t start = 0; start < input.frames(); start += block) {
        const int32_t frames = std::min(block, input.frames() - start);
        // The engine takes pointers to writable samples and the input is const, so each block
        // works on a copy. The output needs none: its pointers lead straight into the result at
        // the block's offset.
        std::vector<float> inLeft(input.left.begin() + start, input.left.begin() + start + frames);
        std::vector<float> inRight(input.right.begin() + start, input.right.begin() + start + frames);
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {output.left.data() + start, output.right.data() + start};
        // The positions come from the same function the plug-in's render uses, so tempo-synced
        // processing sees identical numbers on both sides.
        const vst3::ProcessContext context = transportAt(start);
        BlockTransport transport;
        transport.quarter = context.projectTimeMusic;
        transport.barStart = context.barPositionMusic;
        tool.renderBlock(inputs, outputs, frames, transport);
    }
    return output;
}

// Each case renders through the plug-in and through the render tool's engine one after the other: the tape's
// flutter and hiss draw from a process-wide random sequence, which the plug-in's library and this program
// each keep, so both sides stay in step only when every plug-in render has its tool render. Offline
// processing (which hosts use for export) must give what real-time processing gives: both equal the tool's.
TEST_F(Vst3Plugin, ProcessingRendersWhatTheRenderToolRendersInRealTimeAndOfflineForEveryBlockSize) {
    const StereoSignal input = noiseSignal(12000, 0.5f, 7);
    Wendelgram_AudioMan reference(Wendelgram_AudioMan::kPluginID);
    reference.engage();
    const ParamInfo* mix = findPublished(reference, "Mix");
    ASSERT_NE(mix, nullptr);
    // The tool takes the engine's ParamID and a plain value, the plug-in the published index and a
    // normalized one: 75 on the 0 to 100 scale is 0.75. Both ids are copied out of the record
    // before the engine that supplied it is shut down.
    const ParameterChange change{mix->ParamID, 75.0f};
    const auto mixId = static_cast<vst3::ParamID>(mix->publishedIndex);
    reference.shutdown();

    const struct {
        int32_t block;
        int32_t mode;
    } cases[] = {{64, vst3::kRealtime}, {64, vst3::kOffline},   {100, vst3::kRealtime},
                 {1, vst3::kRealtime},  {4096, vst3::kOffline}, {4096, vst3::kRealtime}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << " mode " << c.mode);
        // A new instance for each case, so no delay tail of the case before reaches the
        // comparison.
        Instance instance(bundle);
        ASSERT_TRUE(instance.initialized);
        // The largest block is 4096 in every case, so the small sizes also check blocks far below
        // the announced limit.
        ASSERT_EQ(instance.setup(4096, c.mode), vst3::kResultOk);
        ParameterChanges changes;
        // If the first point counted, the plug-in would render at 20 and the tool at 75, and the
        // comparison would fail.
        changes.add(mixId, 0, 0.2);
        changes.add(mixId, 10, 0.75); // only the last point of a queue counts
        const StereoSignal plugin = renderThroughPlugin(instance, input, c.block, &changes);
        const StereoSignal tool = renderThroughTool(input, c.block, change);
        // Sample for sample with no tolerance: the wrapper may not alter the engine's result,
        // whatever the block size or mode.
        EXPECT_EQ(plugin.left, tool.left);
        EXPECT_EQ(plugin.right, tool.right);
    }
}

TEST_F(Vst3Plugin, EmptyBlocksAndBlocksWithoutBuffersAreTakenWithoutRendering) {
    Instance instance(bundle);
    ASSERT_TRUE(instance.initialized);
    ASSERT_EQ(instance.setup(1024), vst3::kResultOk);
    // Zeroed, so the frame count, the bus counts and the pointers are all 0 or null.
    vst3::ProcessData empty{};
    empty.symbolicSampleSize = vst3::kSample32;
    EXPECT_EQ(instance.processor->process(empty), vst3::kResultOk); // 0 frames, no buses, no buffers
    StereoBlock noChannels(16);
    // The buses are declared and 16 frames are asked for, but the channel pointer arrays are
    // missing.
    noChannels.output.channelBuffers32 = nullptr;
    noChannels.input.channelBuffers32 = nullptr;
    EXPECT_EQ(instance.processor->process(noChannels.data), vst3::kResultOk);
    StereoBlock noBuses(16);
    // The opposite case: frames are asked for, but there is no bus to read from or write to.
    noBuses.data.numInputs = 0;
    noBuses.data.numOutputs = 0;
    noBuses.data.inputs = nullptr;
    noBuses.data.outputs = nullptr;
    EXPECT_EQ(instance.processor->process(noBuses.data), vst3::kResultOk);
    // The same instance must still render afterwards. A peak above 0 shows that the skipped blocks
    // have not left it silent.
    const StereoSignal output = renderThroughPlugin(instance, noiseSignal(2048, 0.5f, 3), 512);
    EXPECT_GT(*std::max_element(output.left.begin(), output.left.end()), 0.0f);
}

TEST_F(Vst3Plugin, StateRoundTripGivesIdenticalBytesInAFreshInstance) {
    Instance first(bundle);
    ASSERT_TRUE(first.initialized);
    // Set to a value of the test's own before saving, so that the comparison at the end covers a
    // parameter that was changed and restored.
    ASSERT_EQ(first.controller->setParamNormalized(0, 0.3), vst3::kResultOk);
    const std::vector<char> saved = first.state();
    ASSERT_GT(saved.size(), 4u);
    int32_t length = 0;
    // The state opens with a 4-byte length that counts the bytes behind it: a state of 104 bytes
    // in all would hold 100. memcpy reads it without assuming any alignment of the buffer.
    std::memcpy(&length, saved.data(), 4);
    EXPECT_EQ(static_cast<std::size_t>(length) + 4, saved.size());
    EXPECT_EQ(std::string(saved.data() + 4, 5), "#pgm=");

    Instance second(bundle);
    MemoryStream stream(saved);
    stream.chunk = 7; // a host's stream may deliver the bytes in pieces
    ASSERT_EQ(second.component->setState(&stream), vst3::kResultOk);
    // Saving again must give the same bytes, so restoring neither loses nor adds anything.
    EXPECT_EQ(second.state(), saved);
    EXPECT_DOUBLE_EQ(second.controller->getParamNormalized(0), first.controller->getParamNormalized(0));
}

TEST_F(Vst3Plugin, BadStatesAreRefusedAndChangeNothing) {
    Instance instance(bundle);
    ASSERT_TRUE(instance.initialized);
    const std::vector<char> before = instance.state();
    // Builds a state whose length field is independent of the bytes that really follow, which are
    // filler. With 8 and 8 the length is right and only the content is wrong.
    auto withLength = [](int32_t length, std::size_t bytes) {
        std::vector<char> data(4 + bytes, 'x');
        std::memcpy(data.data(), &length, 4);
        return data;
    };
    struct StateCase {
        const char* what;
        std::vector<char> bytes;
        vst3::tresult result;
    };
    // Keeps the original length in front but half the bytes, so the stream ends before the
    // promised end.
    std::vector<char> truncated = before;
    truncated.resize(before.size() / 2);
    // Two kinds of refusal are told apart. A stream that ends too early gives kResultFalse; an
    // impossible length or unusable content gives kInvalidArgument. The huge length belongs to the
    // second kind although its bytes are missing too.
    const StateCase cases[] = {{"empty stream", {}, vst3::kResultFalse},
                               {"two bytes", {1, 0}, vst3::kResultFalse},
                               {"eight bytes", withLength(8, 8), vst3::kInvalidArgument},
                               {"negative length", withLength(-5, 8), vst3::kInvalidArgument},
                               {"huge length", withLength(0x7FFFFFFF, 8), vst3::kInvalidArgument},
                               {"truncated state", truncated, vst3::kResultFalse}};
    for (const StateCase& c : cases) {
        MemoryStream stream(c.bytes);
        EXPECT_EQ(instance.component->setState(&stream), c.result) << c.what;
        // Compared after each case, so a state applied in part before its refusal is caught at the
        // case that caused it.
        EXPECT_EQ(instance.state(), before) << c.what;
    }
    EXPECT_EQ(instance.component->setState(nullptr), vst3::kInvalidArgument);
    EXPECT_EQ(instance.component->getState(nullptr), vst3::kInvalidArgument);
    MemoryStream failing;
    // The stream refuses to take the bytes, and getState must report that instead of claiming a
    // saved state.
    failing.failWrites = true;
    EXPECT_EQ(instance.component->getState(&failing), vst3::kInternalError);
}

TEST_F(Vst3Plugin, LatencyIsTheEnginesAndAQualityChangeMakesTheHostAskAgain) {
    Instance instance(bundle);
    ASSERT_TRUE(instance.initialized);
    // Declared after the instance and so destroyed before it, which is why the test takes it back
    // from the controller at the end.
    ComponentHandler handler;
    ASSERT_EQ(instance.controller->setComponentHandler(&handler), vst3::kResultOk);
    ASSERT_EQ(instance.setup(512), vst3::kResultOk);
    Wendelgram_AudioMan reference(Wendelgram_AudioMan::kPluginID);
    reference.engage();
    const ParamInfo* quality = reference.findParameter("Delay", "HQ");
    ASSERT_NE(quality, nullptr);
    // "Quality" is not published: the host reaches it by its internal index.
    const auto qualityId = static_cast<vst3::ParamID>(quality->ParamID + 100000);
    reference.shutdown();

    // The base latency holds from the start, so the host knows it before the first block. A change is
    // noticed on the engine's idle tick; the host hears of it at its next call on its user-interface thread
    // that changes something (here setActive), never from inside one of its questions.
    EXPECT_EQ(instance.processor->getLatencySamples(), 16u) << "the base latency";
    // Waits for the restart request for up to 400 rounds of 10 ms, about 4 seconds of sleep. Each
    // round first asks a question and then makes a changing call, and looks at the handler after
    // both. A request that shows up after the question ends the wait with false, so the test fails
    // on the wrong moment as well as on a missing request.
    auto waitForLatencyRestart = [&] {
        for (int i = 0; i < 400; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            instance.controller->getParamNormalized(qualityId);
            if ((handler.allFlags() & vst3::kLatencyChanged) != 0) return false;
            instance.component->setActive(1);
            if ((handler.allFlags() & vst3::kLatencyChanged) != 0) return true;
        }
        return false;
    };
    ASSERT_EQ(instance.controller->setParamNormalized(qualityId, 1.0), vst3::kResultOk);
    ASSERT_TRUE(waitForLatencyRestart());
    // The oversampling adds 3 samples to the base latency of 16.
    EXPECT_EQ(instance.processor->getLatencySamples(), 19u) << "with the oversampling's latency at 48 kHz";
    // The handler is about to go out of scope while the instance lives on until its own
    // destructor, so the controller must not keep its address.
    instance.controller->setComponentHandler(nullptr);
}

} // namespace
