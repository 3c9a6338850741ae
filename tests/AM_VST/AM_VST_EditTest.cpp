// The effect in this process, driven through its operations by a fake host: what reaches the engine from
// the host's blocks (time information, MIDI, process level) and what the effect answers and sends.

#include "AM_VST/common/AM_VST_Edit.h"
#include "AM_VST/common/AM_VST_View_Interface.h"

#include <cstddef>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/midi/AM_MidiEvent.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/FreshProcess.h"
#include "support/Vst2FakeHost.h"

namespace {

constexpr int32_t kFrames = 64;

// An effect as VSTPluginMain makes it, started as a host starts it, with a stereo block at hand.
struct Rig {
    Rig() {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        effect = std::make_unique<AM_VST_Edit>(Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID);
        effect->setSampleRate(44100.0f);
        effect->resume();
    }
    void processBlock(int32_t frames = kFrames) { effect->processReplacing12092(inputs, outputs, frames); }
    // One call of the host's user-interface thread through the effect record, as a host idles the effect:
    // the host calls collected since go out.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
        AEffect* record = effect->getAEffect();
        return record->dispatcher(record, opcode, index, value, ptr, 0.0f);
    }
    void idle() { dispatch(vst2::effEditIdle); }
    Wendelgram_AudioMan& engine() { return *effect->getEngine(); }
    RenderContext& context() { return *engine().getRenderContext(); }

    Vst2FakeHost host;
    std::unique_ptr<AM_VST_Edit> effect;
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    std::vector<float> outLeft = std::vector<float>(kFrames), outRight = std::vector<float>(kFrames);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
};

VstMidiEvent midi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frame) {
    VstMidiEvent event{};
    event.type = vst2::kEventTypeMidi;
    event.byteSize = sizeof event;
    event.deltaFrames = frame;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    return event;
}

// A VstEvents list of any length, laid out as hosts lay it out.
struct Vst2EventList {
    explicit Vst2EventList(std::vector<VstMidiEvent> midiEvents) : events(std::move(midiEvents)) {
        storage.resize(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
        auto* list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = static_cast<int32_t>(events.size());
        // The pointers run on past the array the declaration names, into the storage's tail.
        auto** slots = reinterpret_cast<VstEvent**>(storage.data() + offsetof(VstEvents, events));
        for (std::size_t i = 0; i < events.size(); ++i)
            slots[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
    const VstEvents* get() const { return reinterpret_cast<const VstEvents*>(storage.data()); }

    std::vector<VstMidiEvent> events;
    std::vector<unsigned char> storage;
};

} // namespace

TEST(Vst2Effect, TheHostsTimeInformationReachesTheRenderContext) {
    Rig rig;
    VstTimeInfo& time = rig.host.timeInfo;
    time.ppqPos = 10.5;
    time.barStartPos = 9.0;
    time.tempo = 90.0;
    time.timeSigNumerator = 3;
    time.timeSigDenominator = 4;
    time.cycleStartPos = 4.0;
    time.cycleEndPos = 12.0;
    time.flags = vst2::kTransportPlaying | vst2::kTransportCycleActive | vst2::kTransportChanged;
    rig.processBlock();
    EXPECT_EQ(rig.host.lastTimeFilter, 0xAE06);
    EXPECT_EQ(rig.context().tempo, 90.0);
    EXPECT_EQ(rig.context().quartersPerBar, 3.0f);
    EXPECT_EQ(rig.context().loopStart, 4.0);
    EXPECT_EQ(rig.context().loopEnd, 12.0);
    EXPECT_EQ(rig.context().loopActive, 1);
    EXPECT_EQ(rig.context().hostPlaying, 1);
    EXPECT_EQ(rig.context().numSamples, kFrames);

    // A tempo of 0 is no tempo, and neither is one that is not a number; without an answer the transport
    // stands at 120 in 4/4.
    for (const double tempo : {0.0, std::nan(""), HUGE_VAL}) {
        time.tempo = tempo;
        time.ppqPos = tempo;
        rig.processBlock();
        EXPECT_EQ(rig.context().tempo, 120.0);
        EXPECT_TRUE(std::isfinite(rig.context().currentQuarter));
    }
    rig.host.hasTimeInfo = false;
    rig.processBlock();
    EXPECT_EQ(rig.context().tempo, 120.0);
    EXPECT_EQ(rig.context().quartersPerBar, 4.0f);
    EXPECT_EQ(rig.context().hostPlaying, 0);
}

TEST(Vst2Effect, TheRenderModeFollowsTheHostsProcessLevel) {
    Rig rig;
    rig.host.processLevel = vst2::kProcessLevelOffline;
    rig.processBlock();
    EXPECT_EQ(rig.engine().getRenderMode(), kRenderModeOffline);
    // An offline engine asks in every block, so it leaves offline as soon as the host does.
    rig.host.processLevel = 2;
    rig.processBlock();
    EXPECT_EQ(rig.engine().getRenderMode(), 0);
    // A real-time engine asks again only after suspend, resume, start or stop.
    rig.host.processLevel = 0;
    rig.processBlock();
    EXPECT_EQ(rig.engine().getRenderMode(), 0);
    rig.effect->suspend();
    rig.processBlock();
    EXPECT_EQ(rig.engine().getRenderMode(), -1);
}

TEST(Vst2Effect, MidiEventsArriveAsEngineEvents) {
    Rig rig;
    const Vst2EventList list({midi(0x90, 60, 100, 3), midi(0x91, 61, 0, 4), midi(0x82, 62, 50, 5),
                              midi(0xE0, 0x00, 0x40, 6), midi(0xE0, 0x00, 0x00, 7), midi(0xE0, 0x7F, 0x7F, 8),
                              midi(0xD3, 64, 0, 9), midi(0xA0, 65, 127, 10), midi(0xF0, 1, 2, 11),
                              midi(0x40, 1, 2, 12)});
    EXPECT_EQ(rig.effect->processEvents(list.get()), 1);
    EXPECT_EQ(rig.effect->processEvents(nullptr), 1);
    AM_MidiEventFifo& queue = rig.engine().getMidiQueue();
    queue.swapBuffers();
    const std::vector<AM_MidiEvent> received(queue.begin(), queue.end());

    struct Expected {
        int32_t type, channel;
        float field1, field2;
        int32_t frame;
    };
    const Expected expected[] = {{kEventNote, 0, 60.0f, 100.0f, 3},
                                 {kEventNote, 1, 61.0f, 0.0f, 4},
                                 {kEventNote, 2, 62.0f, 0.0f, 5},
                                 {2, 0, 0.0f, 0.0f, 6},
                                 {2, 0, 0.0f, -1.0f, 7},
                                 {2, 0, 0.0f, 8191.0f / 8192.0f, 8},
                                 {kEventAftertouch, 3, -1.0f, 64 / 127.0f, 9},
                                 {kEventAftertouch, 0, 65.0f, 1.0f, 10}};
    ASSERT_EQ(received.size(), std::size(expected));
    for (std::size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].type, expected[i].type);
        EXPECT_EQ(received[i].id, expected[i].channel);
        EXPECT_FLOAT_EQ(received[i].field1, expected[i].field1);
        EXPECT_FLOAT_EQ(received[i].field2, expected[i].field2);
        EXPECT_EQ(received[i].timestamp, expected[i].frame);
    }
}

// The first chunk within two seconds of creation and before the second block comes from the project being
// opened; once one did, every later instance's chunks count as coming from a project too (so the test
// runs in a process that has seen none).
TEST(Vst2Effect, AChunkBeforeTheSecondBlockIsAProjectLoad) {
    expectInFreshProcess([] {
        Rig playing;
        playing.processBlock(0); // an empty block still counts
        playing.processBlock();
        int32_t size = 0;
        const std::string state = playing.engine().getStateInfo(&size, 0, nullptr);
        ASSERT_GT(state.size(), 8u);
        EXPECT_EQ(playing.effect->setChunk(state.data(), static_cast<int32_t>(state.size()), true), 1);
        EXPECT_EQ(playing.engine().getProcessDescription()->projectLoad, 0);

        Rig opened;
        opened.processBlock();
        EXPECT_EQ(opened.effect->setChunk(state.data(), static_cast<int32_t>(state.size()), true), 1);
        EXPECT_EQ(opened.engine().getProcessDescription()->projectLoad, 1);

        playing.effect->setChunk(state.data(), static_cast<int32_t>(state.size()), true);
        EXPECT_EQ(playing.engine().getProcessDescription()->projectLoad, 1);
    });
}

// Bypass is an instance setting. Once the project is open, a program chunk (a preset the host loads into the
// running instance) leaves it as it is; a bank chunk (the host's own state of the instance) brings it back
// with the rest, so that the host reads back what it saved.
TEST(Vst2Effect, ABankChunkRestoresInstanceSettingsAProgramChunkLeavesThem) {
    Rig rig;
    rig.processBlock();
    rig.processBlock();
    const ParamInfo* bypass = rig.engine().findParameter("Delay", "Bypass");
    ASSERT_NE(bypass, nullptr);
    rig.engine().setParameterValue(bypass->ParamID, 1.0f, false);
    void* data = nullptr;
    const auto size = static_cast<int32_t>(rig.dispatch(vst2::effGetChunk, 0, 0, &data));
    ASSERT_GT(size, 8);
    std::string bank(static_cast<const char*>(data), static_cast<std::size_t>(size));

    rig.engine().setParameterValue(bypass->ParamID, 0.0f, false);
    rig.dispatch(vst2::effSetChunk, 1, size, bank.data());
    EXPECT_EQ(rig.engine().getParameterValue(bypass->ParamID, false), 0.0f) << "a program chunk";
    rig.dispatch(vst2::effSetChunk, 0, size, bank.data());
    EXPECT_EQ(rig.engine().getParameterValue(bypass->ParamID, false), 1.0f) << "a bank chunk";
}

// A host that runs the editor on a thread of its own (Ardour) asks for the program name or the chunk on its
// user-interface thread without calling the effect there in between: both name the preset the editor
// loaded all the same, whichever the host asks for first. A restored state that names no preset is
// "initialize" again.
TEST(Vst2Effect, TheProgramNameAndTheChunkNameThePresetTheEditorLoaded) {
    for (const bool chunkFirst : {true, false}) {
        SCOPED_TRACE(chunkFirst ? "the chunk first" : "the program name first");
        Rig rig;
        const std::string unnamed = rig.effect->getEngine()->copyStateInfo(1, "#pgm=initialize");
        const ParamInfo* file = rig.engine().findParameter("PCore", "PFile");
        ASSERT_NE(file, nullptr);
        AM_VST_View_Interface bridge(*rig.effect);
        bridge.connectViewMan(nullptr);
        // As the preset list tells the engine of the preset it loaded.
        std::thread([&] { bridge.setStringParameter(file, "Dub Feedback.h2p"); }).join();

        const auto programName = [&] {
            char name[vst2::kMaxProgramNameLength] = {};
            rig.dispatch(vst2::effGetProgramName, 0, 0, name);
            return std::string(name);
        };
        const auto chunk = [&] {
            void* data = nullptr;
            const auto size = static_cast<std::size_t>(rig.dispatch(vst2::effGetChunk, 0, 0, &data));
            return data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
        };
        if (!chunkFirst) {
            EXPECT_EQ(programName(), "Dub Feedback");
        }
        EXPECT_TRUE(chunk().starts_with("#pgm=Dub Feedback\n")) << chunk().substr(0, 40);
        EXPECT_EQ(programName(), "Dub Feedback");

        rig.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(unnamed.size()),
                     const_cast<char*>(unnamed.data()));
        EXPECT_EQ(programName(), "initialize");
        EXPECT_TRUE(chunk().starts_with("#pgm=initialize\n")) << chunk().substr(0, 40);
    }
}

TEST(Vst2Effect, SpeakerArrangementsBeyondTheProductsChannelsAreRefused) {
    Rig rig;
    VstSpeakerArrangement six{};
    six.type = vst2::kArrangement51;
    six.numChannels = 6;
    VstSpeakerArrangement stereo{};
    stereo.type = vst2::kArrangementStereo;
    stereo.numChannels = 2;
    EXPECT_FALSE(rig.effect->setSpeakerArrangement(&six, &stereo));
    VstSpeakerArrangement* input = nullptr;
    VstSpeakerArrangement* output = nullptr;
    EXPECT_TRUE(rig.effect->getSpeakerArrangement(&input, &output));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(input->type, vst2::kArrangementStereo);
    EXPECT_EQ(input->numChannels, 2);
    EXPECT_EQ(output->numChannels, 2);
    EXPECT_TRUE(rig.effect->setSpeakerArrangement(&stereo, &stereo));
    EXPECT_FALSE(rig.effect->setSpeakerArrangement(nullptr, &stereo));

    // Surround-aware processing still renders into the host's two outputs.
    rig.left[0] = 0.5f;
    rig.processBlock();
    VstPinProperties pin{};
    EXPECT_TRUE(rig.effect->getInputProperties(1, &pin));
    EXPECT_STREQ(pin.label, "Wendelgram-In1");
    EXPECT_STREQ(pin.shortLabel, "Wendel1");
    EXPECT_EQ(pin.flags, vst2::kPinIsActive | vst2::kPinIsStereo);
    EXPECT_TRUE(rig.effect->getOutputProperties(0, &pin));
    EXPECT_STREQ(pin.label, "Wendelgram-Out1");
    EXPECT_FALSE(rig.effect->getInputProperties(2, &pin));
}

TEST(Vst2Effect, InternalIndicesReachTheSameParametersAsPublishedOnes) {
    Rig rig;
    const int32_t internal = rig.engine().getInternalParameterIndex(0);
    ASSERT_GE(internal, 0);
    rig.effect->setParameter(AM_VST_base::kInternalIndexOffset + internal, 1.0f);
    EXPECT_FLOAT_EQ(rig.effect->getParameter(0), 1.0f);
    rig.effect->setParameter(0, 0.0f);
    EXPECT_FLOAT_EQ(rig.effect->getParameter(AM_VST_base::kInternalIndexOffset + internal), 0.0f);
}

TEST(Vst2Effect, NksPropertyQueriesAreAnsweredAsTheProtocolSays) {
    Rig rig;
    struct Query {
        int32_t index;
        intptr_t value;
        bool withPointer;
        intptr_t result;
        std::vector<uint8_t> written; // the first bytes of the answer
    };
    const Query queries[] = {
        {0x4E49000C, 0, true, 1, {3, 0, 0, 0}},
        {0x4E49000D, 0, true, 1, {0, 0, 0, 0}},
        {0x4E49001C, 0, true, 1, {1, 0xEE}},
        {0x4E490020, 0, true, 1, {1, 0, 0, 0}},
        {0x4E490022, 0, true, 0, {0xEE}},
        {0x4E49000C, 0, false, 0, {}},
        {0x4E69000C, 0, true, 1, {4, 0, 0, 0, 0}},
        {0x4E69000D, 0, true, 1, {4, 0, 0, 0, 1}},
        {0x4E69001C, 0, true, 1, {1, 0, 0, 0, 0}},
        {0x4E690020, 0, true, 1, {4, 0, 0, 0, 1}},
        {0x4E69000D, 0, false, 1, {}},
        {0x4E690005, 0, true, 0, {0xEE}},
        {0x6E69000D, 4, true, 1, {}},
        {0x6E69000D, 3, true, 0, {}},
        {0x6E690020, 4, true, 1, {}},
        {0x6E690020, 4, false, 0, {}},
        {0x6E690022, 7, false, 1, {}},
        {0x6E69000C, 4, true, 0, {}},
        {0x12340001, 0, true, 0, {0xEE}},
    };
    for (const Query& query : queries) {
        SCOPED_TRACE(query.index);
        uint8_t answer[8];
        std::memset(answer, 0xEE, sizeof answer);
        if (query.index >> 16 == 0x6E69) answer[0] = 2; // a view mode or version to set
        EXPECT_EQ(
            rig.effect->vendorSpecific(query.index, query.value, query.withPointer ? answer : nullptr, 0.0f),
            query.result);
        for (std::size_t i = 0; i < query.written.size(); ++i)
            EXPECT_EQ(answer[i], query.written[i]) << "byte " << i;
    }
}

TEST(Vst2Effect, KeyValuesGoOnlyToAHostThatTakesTheNksCallbacks) {
    Rig rig;
    rig.effect->engineCallback(4, 100);
    rig.effect->engineCallback(5, 0);
    rig.idle();
    EXPECT_TRUE(rig.host.vendorMessages.empty());

    rig.host.canDoNks = true;
    rig.effect->engineCallback(4, 100);
    EXPECT_TRUE(rig.host.vendorMessages.empty()) << "nothing before the host's own thread calls";
    rig.idle();
    ASSERT_EQ(rig.host.vendorMessages.size(), 128u);
    for (int32_t key = 0; key < 128; ++key) {
        const Vst2FakeHost::VendorMessage& message = rig.host.vendorMessages[static_cast<std::size_t>(key)];
        EXPECT_EQ(message.index, AM_VST_Edit::kMessageKeyValue);
        EXPECT_EQ(message.value, 2);
        EXPECT_EQ(message.bytes, std::string({static_cast<char>(key), 15}));
    }
}

TEST(Vst2Effect, TheTailSizeIsTheEchoesDecayAndEndlessWhileTheyCanSustain) {
    Rig rig;
    const auto set = [&](const char* name, float value) {
        const ParamInfo* info = rig.engine().findParameter("Delay", name);
        ASSERT_NE(info, nullptr) << name;
        rig.engine().setParameterValue(info->ParamID, value, false);
    };
    set("Freeze", 0.0f);
    set("Regen", 0.0f);
    rig.processBlock();
    const intptr_t onePass = rig.dispatch(vst2::effGetTailSize);
    EXPECT_GT(onePass, 1) << "1 would say: no tail";
    set("Regen", 50.0f);
    EXPECT_GT(rig.dispatch(vst2::effGetTailSize), 5 * onePass);
    set("Freeze", 1.0f);
    EXPECT_EQ(rig.dispatch(vst2::effGetTailSize), std::numeric_limits<int32_t>::max());
}

// An NKS host learns the controller pages and the key values when it opens the effect and again when it
// tells its NKS version; a host without the callbacks hears nothing of them.
TEST(Vst2Effect, AnNksHostLearnsThePagesWhenItOpensTheEffectOrTellsItsVersion) {
    Rig rig;
    rig.dispatch(vst2::effOpen);
    EXPECT_TRUE(rig.host.vendorMessages.empty());

    rig.host.canDoNks = true;
    const auto countOf = [&](int32_t index) {
        return std::count_if(rig.host.vendorMessages.begin(), rig.host.vendorMessages.end(),
                             [&](const Vst2FakeHost::VendorMessage& m) { return m.index == index; });
    };
    rig.dispatch(vst2::effOpen);
    EXPECT_EQ(countOf(AM_VST_Edit::kMessageControllerAssignments), 1);
    EXPECT_EQ(countOf(AM_VST_Edit::kMessageKeyValue), 128);
    EXPECT_EQ(rig.host.vendorMessages.back().bytes, rig.effect->getControllerAssignments());

    rig.host.vendorMessages.clear();
    int32_t version = 2;
    rig.dispatch(vst2::effVendorSpecific, 0x6E690000 | 32, 4, &version);
    EXPECT_EQ(countOf(AM_VST_Edit::kMessageControllerAssignments), 1);
}
